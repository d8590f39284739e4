#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the test command (scripts/test.sh) on another Debian release: in a minbase chroot of
# SUITE made with debootstrap, as root, with CI=true and no standard input. Not part of CI.
#
# Usage: scripts/chroot-test.sh [--fresh] [--worktree] SUITE [DIR]
#   SUITE       a Debian suite debootstrap knows: bookworm, trixie, sid, ...
#   DIR         where the chroot lives (default /var/tmp/formulon-chroot/SUITE). A finished
#               chroot of SUITE made here before is reused, with whatever the last run installed.
#   --fresh     make the chroot anew even when DIR holds a finished one
#   --worktree  copy the tracked files as they are on disk, uncommitted changes included;
#               without it the committed tree (git archive HEAD) is copied
# Environment:
#   FORMULON_MIRROR        the Debian mirror to use; by default the one the host's apt sources
#                          name for Debian, else debootstrap's own default
#   FORMULON_FUZZ_SECONDS  passed on to the test command
# Ends with the test command's status; with another non-zero one when the chroot could not be
# set up.
set -euo pipefail

usage() {
    sed -n '6,18s/^# \{0,1\}//p' "$0" >&2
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
    args=()
    while [ $# -gt 0 ]; do
        case $1 in
        --fresh) fresh=yes ;;
        --worktree) rev=worktree ;;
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
    tree=$(mktemp --suffix=.tar)
    trap 'rm -f "$tree"' EXIT
    git -C "$root" archive --format=tar -o "$tree" "$rev"
    if [ "$rev" = HEAD ]; then
        echo "tree: the committed $(git -C "$root" rev-parse --short HEAD)"
    else
        echo "tree: $(git -C "$root" rev-parse --short HEAD) with its uncommitted changes"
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
        unshare --mount --pid --fork --kill-child --propagation private \
        bash "$0" --inside "$dir" "$suite" "$fresh" "$tree" "$mirror" || status=$?
    exit "$status"
fi

# ---- inside the private namespaces, as root: --inside DIR SUITE FRESH TREE MIRROR
dir=$2
suite=$3
fresh=$4
tree=$5
mirror=$6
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
    debootstrap --variant=minbase "${include[@]}" "$suite" "$dir" ${mirror:+"$mirror"}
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
tar -x -f "$tree" -C "$dir/root/formulon"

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

echo "== bash scripts/test.sh in the $suite chroot"
test_started=$SECONDS
status=0
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
    TERM="$TERM" CI=true)
[ -z "$FORMULON_FUZZ_SECONDS" ] || environment+=(FORMULON_FUZZ_SECONDS="$FORMULON_FUZZ_SECONDS")
chroot "$dir" /usr/bin/env -i "${environment[@]}" \
    /bin/bash -c 'cd /root/formulon && exec bash scripts/test.sh' </dev/null || status=$?
echo "== the test command ended with status $status after $((SECONDS - test_started)) s" \
    "($((SECONDS - started)) s in all)"
exit "$status"
