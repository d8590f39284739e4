#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the test command (scripts/test.sh), or another command, on another Debian release or
# architecture: in a fresh minbase chroot of SUITE that scripts/in-chroot.sh makes with
# mmdebstrap, with CI=true and no standard input. It runs as the host's root, through sudo
# for a normal user: the test command registers the arm64 emulator with the host's kernel and
# makes namespaces of its own, which a chroot in a user namespace cannot.
#
# Usage: scripts/chroot-test.sh [OPTIONS] SUITE [-- COMMAND]
#   SUITE         a Debian suite: bookworm, trixie, forky, sid, ...
#   COMMAND       a program and its arguments, run in the tree instead of the test command
#   --arch ARCH   the chroot's Debian architecture (default the host's); another one runs
#                 emulated (docs/release.md#arm64)
#   --worktree    the tracked files as they are on disk, uncommitted changes included; without
#                 it the committed tree (git archive HEAD)
#   --source TAR  the tree from a source tarball with one top folder instead
#   --out DIR     the host's DIR, copied in as /root/out and back when the command ends
#   --cache DIR   keeps what a fresh chroot would fetch or build again, in DIR/SUITE-ARCH: the
#                 Debian packages and the Windows Qt. Other suites and architectures share DIR.
#   -h, --help    prints this and exits
# Environment: what scripts/in-chroot.sh passes on (the mirror, the signing settings, npm's CA
# file, SOURCE_DATE_EPOCH, FORMULON_FUZZ_SECONDS) reaches it through sudo in a file that only
# the caller and root can read: sudo resets the environment, and its command line is shown by
# ps to every user, the signing password among it.
# Exit status: the command's; 2 for a wrong command line or a chroot that could not be made
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
fail_status=2
here=$(cd "$(dirname "$0")" && pwd)
passed_on=(FORMULON_MIRROR SOURCE_DATE_EPOCH FORMULON_FUZZ_SECONDS FORMULON_SIGN_P12
    FORMULON_SIGN_PASSWORD FORMULON_SIGN_TIMESTAMP_URL NODE_EXTRA_CA_CERTS)

# As root, through sudo: the caller's settings from the file, then the chroot.
if [ "${1:-}" = --settings ]; then
    while IFS= read -r -d '' setting; do
        export "${setting%%=*}=${setting#*=}"
    done <"$2"
    shift 2
    exec bash "$here/in-chroot.sh" "$@"
fi

rev=HEAD source_tar="" options=() command=(bash scripts/test.sh) out="" cache=""
while [ $# -gt 0 ]; do
    case $1 in
    --worktree) rev=worktree ;;
    --source) [ $# -ge 2 ] || usage; source_tar=$(realpath "$2") && shift ;;
    --arch) [ $# -ge 2 ] || usage; options+=("$1" "$2") && shift ;;
    --out | --cache)
        [ $# -ge 2 ] || usage
        options+=("$1" "$2")
        if [ "$1" = --out ]; then out=$2; else cache=$2; fi
        shift
        ;;
    --)
        shift
        [ $# -gt 0 ] || usage
        command=("$@")
        break
        ;;
    -*) say "unknown option $1" && usage ;;
    *) [ -z "${suite:-}" ] || usage; suite=$1 ;;
    esac
    shift
done
[ -n "${suite:-}" ] || usage

scratch_folder
if [ -z "$source_tar" ]; then
    root=$(cd "$here/.." && pwd)
    [ "$rev" = HEAD ] || rev=$(git -C "$root" stash create)
    source_tar=$scratch/tree.tar
    git -C "$root" archive --format=tar --prefix=formulon/ -o "$source_tar" "${rev:-HEAD}"
    case $rev in
    HEAD | "") echo "tree: the committed $(git -C "$root" rev-parse --short HEAD)" ;;
    *) echo "tree: $(git -C "$root" rev-parse --short HEAD) with its uncommitted changes" ;;
    esac
else
    echo "tree: $source_tar"
fi
[ -z "${FORMULON_SIGN_P12:-}" ] || FORMULON_SIGN_P12=$(realpath "$FORMULON_SIGN_P12")
[ -z "${NODE_EXTRA_CA_CERTS:-}" ] || NODE_EXTRA_CA_CERTS=$(realpath "$NODE_EXTRA_CA_CERTS")
: >"$scratch/settings"
for name in "${passed_on[@]}"; do
    [ -z "${!name:-}" ] || printf '%s=%s\0' "$name" "${!name}" >>"$scratch/settings"
done
status=0
as_root bash "$here/chroot-test.sh" --settings "$scratch/settings" \
    --source "$source_tar" "${options[@]}" "$suite" -- "${command[@]}" || status=$?
# What root made there is the caller's.
for folder in ${out:+"$out"} ${cache:+"$cache"}; do
    [ ! -d "$folder" ] || as_root chown -R "$(id -u):$(id -g)" "$folder"
done
exit "$status"
