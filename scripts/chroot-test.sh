#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the test command (scripts/test.sh), or another command, on another Debian release: in a
# minbase chroot of SUITE made with debootstrap, as root, with CI=true and no standard input.
# Not part of CI; scripts/release.sh builds the release's packages with it.
#
# Usage: scripts/chroot-test.sh [OPTIONS] SUITE [DIR] [-- COMMAND]
#   SUITE         a Debian suite debootstrap knows: bookworm, trixie, sid, ...
#   DIR           where the chroot lives (default /var/tmp/formulon-chroot/SUITE). A finished
#                 chroot of SUITE made here before is reused, with whatever the last run
#                 installed.
#   COMMAND       run by bash in the tree instead of the test command
#   --fresh       make the chroot anew even when DIR holds a finished one
#   --worktree    copy the tracked files as they are on disk, uncommitted changes included;
#                 without it the committed tree (git archive HEAD) is copied
#   --source TAR  copy the tree from a source tarball with one top folder instead
#   --out DIR     the host's DIR, seen inside as /root/out
#   --cache DIR   keeps what a fresh chroot would fetch or build again: the Debian packages
#                 (DIR/debs) and the Windows Qt (DIR/formulon, seen inside as ~/.cache/formulon)
# Environment:
#   FORMULON_MIRROR        the Debian mirror to use; by default the one the host's apt sources
#                          name for Debian, else debootstrap's own default
#   FORMULON_FUZZ_SECONDS  passed on to the test command
#   SOURCE_DATE_EPOCH      passed on
#   FORMULON_SIGN_P12, FORMULON_SIGN_PASSWORD, FORMULON_SIGN_TIMESTAMP_URL
#                          passed on; the certificate is copied in, readable by root alone
# Ends with the command's status; with another non-zero one when the chroot could not be set
# up.
set -euo pipefail

usage() {
    sed -n '7,29s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

# The URI of the host's Debian archive: the first of its sources whose path ends in /debian.
# Security and third-party archives have other paths.
host_mirror() {
    host_deb_sources | awk '{
        for (i = 2; i <= NF; i++)
            if ($i ~ /^https?:\/\/.*\/debian\/?$/) { print $i; exit }
    }'
}

# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

if [ "${1:-}" != --inside ]; then
    fresh=no
    rev=HEAD
    source_tar="" out="" cache="" command=""
    args=()
    while [ $# -gt 0 ]; do
        case $1 in
        --fresh) fresh=yes ;;
        --worktree) rev=worktree ;;
        --source | --out | --cache)
            [ $# -ge 2 ] || usage
            case $1 in
            --source) source_tar=$(realpath "$2") ;;
            --out) out=$(realpath -m "$2") ;;
            --cache) cache=$(realpath -m "$2") ;;
            esac
            shift
            ;;
        --)
            shift
            command="$*"
            [ -n "$command" ] || usage
            break
            ;;
        -h | --help) usage ;;
        -*) echo "unknown option $1" >&2 && usage ;;
        *) args+=("$1") ;;
        esac
        shift
    done
    if [ ${#args[@]} -lt 1 ] || [ ${#args[@]} -gt 2 ]; then usage; fi
    suite=${args[0]}
    dir=${args[1]:-/var/tmp/formulon-chroot/$suite}
    case $suite in *[!a-z0-9.-]* | "") echo "not a suite name: $suite" >&2 && exit 2 ;; esac
    mkdir -p "$dir" 2>/dev/null || true
    dir=$(realpath -m "$dir")
    [ "$dir" != / ] || { echo "refusing to use / as the chroot" >&2 && exit 2; }

    [ -x /usr/sbin/debootstrap ] || install_missing debootstrap

    # The tree is taken here, as the calling user, who owns the repository.
    root=$(cd "$(dirname "$0")/.." && pwd)
    if [ "$rev" = worktree ]; then
        rev=$(git -C "$root" stash create)
        rev=${rev:-HEAD}
    fi
    if [ -n "$source_tar" ]; then
        tree=$source_tar
        echo "tree: $tree"
    else
        tree=$(mktemp --suffix=.tar)
        trap 'rm -f "$tree"' EXIT
        git -C "$root" archive --format=tar -o "$tree" "$rev"
        if [ "$rev" = HEAD ]; then
            echo "tree: the committed $(git -C "$root" rev-parse --short HEAD)"
        else
            echo "tree: $(git -C "$root" rev-parse --short HEAD) with its uncommitted changes"
        fi
    fi

    mirror=${FORMULON_MIRROR:-$(host_mirror | head -n 1)}
    mirror=${mirror%/}
    echo "mirror: ${mirror:-the default of debootstrap}"

    # A private mount namespace keeps every mount out of the host's view and drops them all
    # when the last process in it ends, however the script ends; a private PID namespace ends
    # whatever the tests leave running (Xvfb, D-Bus) with it.
    # The second run is told what the first found out on its command line; the fuzzing time is
    # the user's own setting, passed on as it came.
    status=0
    as_root env FORMULON_FUZZ_SECONDS="${FORMULON_FUZZ_SECONDS:-}" TERM="${TERM:-dumb}" \
        SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-}" FORMULON_SIGN_P12="${FORMULON_SIGN_P12:-}" \
        FORMULON_SIGN_PASSWORD="${FORMULON_SIGN_PASSWORD:-}" \
        FORMULON_SIGN_TIMESTAMP_URL="${FORMULON_SIGN_TIMESTAMP_URL:-}" \
        unshare --mount --pid --fork --kill-child --propagation private \
        bash "$0" --inside "$dir" "$suite" "$fresh" "$tree" "$mirror" "$out" "$cache" \
        "$command" || status=$?
    exit "$status"
fi

# ---- inside the private namespaces, as root:
# --inside DIR SUITE FRESH TREE MIRROR OUT CACHE COMMAND
dir=$2
suite=$3
fresh=$4
tree=$5
mirror=$6
out=$7
cache=$8
command=$9
marker=$dir/.formulon-chroot
started=$SECONDS

mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}" || true
    done
    mounted=()
}
trap unmount_all EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "chroot-test: $*" >&2
    exit 2
}

mkdir -p "$dir"
exec 9<"$dir"
flock -n 9 || fail "$dir is in use by another run"

# Nothing may be mounted below DIR before its contents are removed.
mounts_below() {
    findmnt -rn -o TARGET | awk -v d="$dir/" 'index($0 "/", d) == 1'
}
clear_dir() {
    [ -z "$(mounts_below)" ] || fail "something is mounted below $dir: $(mounts_below | head -n 1)"
    find "$dir" -mindepth 1 -maxdepth 1 -exec rm -rf --one-file-system {} +
}

state=$(cat "$marker" 2>/dev/null || true)
if [ "$state" = "$suite" ] && [ "$fresh" = no ]; then
    echo "== reusing the $suite chroot in $dir"
else
    if [ -n "$state" ] && [ "$state" != "$suite" ] && [ "$state" != "$suite incomplete" ] &&
        [ "$fresh" = no ]; then
        fail "$dir holds a chroot of ${state% incomplete}; give --fresh to replace it"
    fi
    if [ -z "$state" ] && [ -n "$(ls -A "$dir")" ]; then
        fail "$dir is not empty and was not made by this script"
    fi
    clear_dir
    echo "$suite incomplete" >"$marker"
    echo "== debootstrap --variant=minbase $suite $dir ${mirror:-(default mirror)}"
    include=()
    case $mirror in https:*) include=(--include=ca-certificates) ;; esac
    cache_dir=()
    if [ -n "$cache" ]; then
        mkdir -p "$cache/debs"
        cache_dir=(--cache-dir="$cache/debs")
    fi
    debootstrap --variant=minbase "${include[@]}" "${cache_dir[@]}" "$suite" "$dir" \
        ${mirror:+"$mirror"}
    # No init runs in a chroot: packages must not start their services there.
    printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
    chmod 755 "$dir/usr/sbin/policy-rc.d"
    echo "$suite" >"$marker"
    echo "== chroot made in $((SECONDS - started)) s"
fi
echo "apt sources in the chroot:"
sed 's/^/  /' "$dir/etc/apt/sources.list"

rm -f "$dir/etc/resolv.conf"
cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
rm -rf --one-file-system "$dir/root/formulon"
mkdir -p "$dir/root/formulon"
case $tree in
*.tar) tar -x -f "$tree" -C "$dir/root/formulon" ;;
*) tar -x -f "$tree" -C "$dir/root/formulon" --strip-components=1 ;;
esac

mount_at() { # mount_at TARGET mount-arguments...
    local target=$dir$1
    shift
    [ -e "$target" ] || mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
}
mount_at /proc -t proc -o nosuid,nodev,noexec proc
mount_at /sys -t sysfs -o ro,nosuid,nodev,noexec sysfs
# A /dev of its own with only the usual nodes, bound from the host's.
mount_at /dev -t tmpfs -o nosuid,mode=0755 dev
for node in null zero full random urandom tty; do
    touch "$dir/dev/$node"
    mount_at "/dev/$node" --bind "/dev/$node"
done
ln -s /proc/self/fd "$dir/dev/fd"
ln -s /proc/self/fd/0 "$dir/dev/stdin"
ln -s /proc/self/fd/1 "$dir/dev/stdout"
ln -s /proc/self/fd/2 "$dir/dev/stderr"
ln -s pts/ptmx "$dir/dev/ptmx"
mount_at /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5,nosuid,noexec devpts
mount_at /dev/shm -t tmpfs -o nosuid,nodev,mode=1777 shm
mount_at /run -t tmpfs -o nosuid,nodev,mode=0755 run
mkdir -m 1777 "$dir/run/lock"
mount_at /tmp -t tmpfs -o nosuid,nodev,mode=1777 tmp
if [ -n "$out" ]; then
    mkdir -p "$out"
    mount_at /root/out --bind "$out"
fi
if [ -n "$cache" ]; then
    mkdir -p "$cache/formulon" "$cache/debs/partial"
    mount_at /root/.cache/formulon --bind "$cache/formulon"
    mount_at /var/cache/apt/archives --bind "$cache/debs"
fi

command=${command:-bash scripts/test.sh}
echo "== $command in the $suite chroot"
test_started=$SECONDS
status=0
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
    TERM="$TERM" CI=true)
[ -z "$FORMULON_FUZZ_SECONDS" ] || environment+=(FORMULON_FUZZ_SECONDS="$FORMULON_FUZZ_SECONDS")
[ -z "$SOURCE_DATE_EPOCH" ] || environment+=(SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH")
rm -f "$dir/root/sign.p12"
if [ -n "$FORMULON_SIGN_P12" ]; then
    install -m 600 "$FORMULON_SIGN_P12" "$dir/root/sign.p12"
    environment+=(FORMULON_SIGN_P12=/root/sign.p12 FORMULON_SIGN_PASSWORD="$FORMULON_SIGN_PASSWORD"
        FORMULON_SIGN_TIMESTAMP_URL="$FORMULON_SIGN_TIMESTAMP_URL")
fi
chroot "$dir" /usr/bin/env -i "${environment[@]}" \
    /bin/bash -c "cd /root/formulon && $command" </dev/null || status=$?
rm -f "$dir/root/sign.p12"
echo "== $command ended with status $status after $((SECONDS - test_started)) s" \
    "($((SECONDS - started)) s in all)"
exit "$status"
