#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command as root in a fresh minbase chroot of a Debian release, made by mmdebstrap and
# removed when the command ends, in unshare mode: a normal user needs no root for it
# (in_namespaces in scripts/lib.sh). scripts/release.sh builds the Windows files and installs the
# release's packages in such chroots; the test command runs its arm64 stage in one, and
# scripts/chroot-test.sh the whole test command on another release.
#
# Usage: scripts/in-chroot.sh [OPTIONS] SUITE -- COMMAND...
#   SUITE          a Debian suite: bookworm, trixie, forky, ...
#   COMMAND        a program and its arguments, run in the tree (/root/formulon), with CI=true
#                  and no standard input
#   --arch ARCH    the chroot's architecture (default the host's); another one runs emulated
#                  (emulate in scripts/lib.sh)
#   --source TAR   the tree, from a tarball with one top folder (default: git archive HEAD)
#   --in DIR       the host's DIR, copied in as /root/in, read by the command
#   --out DIR      the host's DIR, copied in as /root/out before and back after the command,
#                  whatever its status
#   --cache DIR    DIR/SUITE-ARCH/debs holds the Debian packages fetched and DIR/SUITE-ARCH/formulon
#                  is ~/.cache/formulon (the Windows Qt): copied in before, back after
#   --pin FILE     apt preferences the chroot has from the start, before any package is
#                  chosen (a rebuild's: every package at the version a build had); every
#                  package it names is installed
#   --also-from URL  a second Debian archive besides the mirror (a snapshot mirror); none if empty
#   -h, --help     prints this and exits
# Environment:
#   FORMULON_MIRROR  the Debian mirror (default: the host's, see debian_mirror in lib.sh)
#   SOURCE_DATE_EPOCH, FORMULON_FUZZ_SECONDS, FORMULON_SIGN_P12, FORMULON_SIGN_PASSWORD,
#   FORMULON_SIGN_TIMESTAMP_URL
#                  passed on; the certificate is copied in, readable by root alone, and the
#                  password reaches the command in a file, never on a command line
#   NODE_EXTRA_CA_CERTS  the CAs npm is to trust besides its own, for a network that inspects
#                  TLS: the file is copied in and named there
#   TMPDIR         where mmdebstrap makes the chroot (default /var/tmp: a build may outgrow a
#                  /tmp in memory)
# Exit status: the command's; 2 for a wrong command line or a chroot that could not be made
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
fail_status=2

arch=$(dpkg --print-architecture) source_tar="" in="" out="" pin="" also_from="" cache="" suite=""
while [ $# -gt 0 ]; do
    case $1 in
    --arch | --source | --in | --out | --cache | --pin | --also-from)
        [ $# -ge 2 ] || usage
        case $1 in
        --arch) arch=$2 ;;
        --source) source_tar=$(realpath "$2") ;;
        --in) in=$(realpath "$2") ;;
        --pin) pin=$(realpath "$2") ;;
        --also-from) also_from=$2 ;;
        --out) out=$(realpath -m "$2") ;;
        --cache) cache=$(realpath -m "$2") ;;
        esac
        shift
        ;;
    --)
        shift
        break
        ;;
    -*) say "unknown option $1" && usage ;;
    *) [ -z "$suite" ] || usage; suite=$1 ;;
    esac
    shift
done
[ -n "$suite" ] && [ $# -gt 0 ] || usage
case $suite in *[!a-z0-9.-]*) fail "not a suite name: $suite" ;; esac
case $arch in *[!a-z0-9]* | "") fail "not an architecture: $arch" ;; esac
[ "$arch" = "$(dpkg --print-architecture)" ] || emulate "$arch"
install_missing mmdebstrap uidmap distro-info-data

scratch_folder
chmod 700 "$scratch"
if [ -z "$source_tar" ]; then
    source_tar=$scratch/head.tar
    git -C "$(dirname "$0")/.." archive --format=tar --prefix=formulon/ -o "$source_tar" HEAD
fi
if [ -n "$out" ]; then mkdir -p "$out"; fi
if [ -n "$cache" ]; then
    cache=$cache/$suite-$arch
    mkdir -p "$cache/debs" "$cache/formulon"
fi
status_file=$scratch/status
# mmdebstrap's hooks run in the chroot's namespaces as its root, who is not this user outside
# and may read none of this user's files: what goes in and comes out goes by its upload,
# sync-in, sync-out and download hooks, which it runs as this user. Their words are split at
# spaces, so every path they name is a link in the scratch folder.
ln -s "$source_tar" "$scratch/tree.tar"
[ -z "$in" ] || ln -s "$in" "$scratch/in"
[ -z "$out" ] || ln -s "$out" "$scratch/out"
[ -z "$cache" ] || ln -s "$cache" "$scratch/cache"
# What the command is given, in a file that the caller alone can read and that becomes root's
# alone in the chroot: the signing password is on no command line.
p12="" ca=""
[ -z "${FORMULON_SIGN_P12:-}" ] || p12=$(realpath "$FORMULON_SIGN_P12")
[ ! -r "${NODE_EXTRA_CA_CERTS:-}" ] || ca=$(realpath "$NODE_EXTRA_CA_CERTS")
{
    setting() { printf 'export %s=%q\n' "$1" "$2"; }
    [ -z "${SOURCE_DATE_EPOCH:-}" ] || setting SOURCE_DATE_EPOCH "$SOURCE_DATE_EPOCH"
    [ -z "${FORMULON_FUZZ_SECONDS:-}" ] || setting FORMULON_FUZZ_SECONDS "$FORMULON_FUZZ_SECONDS"
    [ -z "$ca" ] || setting NODE_EXTRA_CA_CERTS /root/extra-ca.crt
    if [ -n "$p12" ]; then
        setting FORMULON_SIGN_P12 /root/sign.p12
        setting FORMULON_SIGN_PASSWORD "${FORMULON_SIGN_PASSWORD:-}"
        [ -z "${FORMULON_SIGN_TIMESTAMP_URL:-}" ] ||
            setting FORMULON_SIGN_TIMESTAMP_URL "$FORMULON_SIGN_TIMESTAMP_URL"
    fi
    printf 'command=('
    printf '%q ' "$@"
    printf ')\n'
} >"$scratch/settings"
# The command's run in the chroot, as root: the tree unpacked, the settings read and removed,
# the command run with them, and its status kept for download, whatever it is.
cat >"$scratch/run" <<'RUN'
set -u
# What the command installs and makes is readable by all, as on an installed system, whatever
# the caller's umask: apt fetches as its _apt user.
umask 022
# No init runs in a chroot: packages must not start their services there.
printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
chmod 755 /usr/sbin/policy-rc.d
# Where the command's users take locks, as a booted system has it.
mkdir -p -m 1777 /run/lock
chmod 600 /root/.formulon/settings
[ ! -f /root/sign.p12 ] || chmod 600 /root/sign.p12
[ ! -f /root/extra-ca.crt ] || chmod 644 /root/extra-ca.crt
mkdir -p /root/formulon
tar -xf /root/.formulon/tree.tar -C /root/formulon --strip-components=1
. /root/.formulon/settings
rm /root/.formulon/settings /root/.formulon/tree.tar
status=0
(cd /root/formulon && exec "${command[@]}") </dev/null || status=$?
rm -f /root/sign.p12
echo "$status" >/root/.formulon/status
RUN
hooks=(--customize-hook='mkdir -p "$1/root/.formulon" "$1/root/in" "$1/root/out"'
    --customize-hook='mkdir -p "$1/root/.cache/formulon"'
    --customize-hook="upload $scratch/tree.tar /root/.formulon/tree.tar"
    --customize-hook="upload $scratch/settings /root/.formulon/settings"
    --customize-hook="upload $scratch/run /root/.formulon/run")
if [ -n "$p12" ]; then
    ln -s "$p12" "$scratch/sign.p12"
    hooks+=(--customize-hook="upload $scratch/sign.p12 /root/sign.p12")
fi
if [ -n "$ca" ]; then
    ln -s "$ca" "$scratch/extra-ca.crt"
    hooks+=(--customize-hook="upload $scratch/extra-ca.crt /root/extra-ca.crt")
fi
[ -z "$in" ] || hooks+=(--customize-hook="sync-in $scratch/in /root/in")
[ -z "$out" ] || hooks+=(--customize-hook="sync-in $scratch/out /root/out")
[ -z "$cache" ] ||
    hooks+=(--customize-hook="sync-in $scratch/cache/formulon /root/.cache/formulon")
hooks+=(--customize-hook='chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb CI=true \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash /root/.formulon/run')
# What the command made comes back, whatever its status.
[ -z "$out" ] || hooks+=(--customize-hook="sync-out /root/out $scratch/out")
if [ -n "$cache" ]; then
    hooks+=(--customize-hook='rm -rf "$1"/var/cache/apt/archives/partial'
        --customize-hook='rm -f "$1"/var/cache/apt/archives/lock'
        --customize-hook="sync-out /var/cache/apt/archives $scratch/cache/debs"
        --customize-hook="sync-out /root/.cache/formulon $scratch/cache/formulon")
fi
hooks+=(--customize-hook="download /root/.formulon/status $status_file")

mirror=$(debian_mirror)
# xz-utils unpacks a source tarball.
options=(--variant=minbase --include=xz-utils --arch="$arch" --aptopt='Acquire::Retries "5"'
    --skip=essential/unlink "${hooks[@]}")
case $mirror in https:*) options+=(--include=ca-certificates) ;; esac
# Testing and unstable get new indexes every day, and a mirror that lags behind serves them past
# their Valid-Until date, which apt then refuses; a stable release's carry no such date.
is_released "$suite" || options+=(--aptopt='Acquire::Check-Valid-Until "false"')
if [ -n "$cache" ]; then
    options+=(--setup-hook='mkdir -p "$1/var/cache/apt/archives"'
        --setup-hook="sync-in $scratch/cache/debs /var/cache/apt/archives")
fi
if [ -n "$pin" ]; then
    # Every package pinned is installed from the start, and the lists kept: what the command
    # then installs is there already, and it fetches nothing, from a snapshot mirror on this
    # machine's disk neither, which the chroot would not see.
    ln -s "$pin" "$scratch/pin"
    options+=(--setup-hook='mkdir -p "$1/etc/apt/preferences.d"'
        --setup-hook="upload $scratch/pin /etc/apt/preferences.d/formulon-pins"
        --include="$(sed -n 's/^Package: //p' "$pin" | paste -sd,)" --skip=cleanup/apt/lists)
fi
echo "== mmdebstrap $suite $arch from $mirror${also_from:+ and $also_from}"
export TMPDIR=${TMPDIR:-/var/tmp}
started=$SECONDS
in_namespaces_owned=()
[ -z "$out" ] || in_namespaces_owned+=("$out")
[ -z "$cache" ] || in_namespaces_owned+=("$cache")
in_namespaces mmdebstrap --mode=unshare "${options[@]}" "$suite" /dev/null \
    "$(deb_line "$mirror" "$suite")" ${also_from:+"$(deb_line "$also_from" "$suite")"} ||
    fail "mmdebstrap could not make the $suite $arch chroot (above): if a fetch failed, run again"
[ -s "$status_file" ] || fail "the command did not run in the $suite $arch chroot"
status=$(cat "$status_file")
echo "== $* ended with status $status in the $suite $arch chroot after $((SECONDS - started)) s"
exit "$status"
