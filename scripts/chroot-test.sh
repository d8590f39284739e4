#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the test command (scripts/test.sh), or another command, on another Debian release or
# architecture: in a minbase chroot of SUITE made with debootstrap, as root, with CI=true and no
# standard input. A release and the test command's arm64 stage use chroots that mmdebstrap
# makes instead (scripts/in-chroot.sh), which need no root.
#
# Usage: scripts/chroot-test.sh [OPTIONS] SUITE [DIR] [-- COMMAND]
#   SUITE         a Debian suite debootstrap knows: bookworm, trixie, sid, ...
#   DIR           where the chroot lives (default /var/tmp/formulon-chroot/SUITE-ARCH). A
#                 finished chroot of SUITE and ARCH made here before is reused, with whatever
#                 the last run installed.
#   COMMAND       a program and its arguments, run in the tree instead of the test command
#   --arch ARCH   the chroot's Debian architecture (default the host's). Another one than the
#                 host's runs emulated by qemu-user-static through binfmt_misc, which the
#                 script installs and enables on the host (docs/release.md#arm64)
#   --fresh       make the chroot anew even when DIR holds a finished one
#   --worktree    copy the tracked files as they are on disk, uncommitted changes included;
#                 without it the committed tree (git archive HEAD) is copied
#   --source TAR  copy the tree from a source tarball with one top folder instead
#   --out DIR     the host's DIR, seen inside as /root/out
#   --cache DIR   keeps what a fresh chroot would fetch or build again, in DIR/SUITE-ARCH: the
#                 Debian packages (debs) and the Windows Qt (formulon, seen inside as
#                 ~/.cache/formulon). Chroots of other suites or architectures may share DIR.
#   -h, --help    prints this and exits
# Environment:
#   FORMULON_MIRROR        the Debian mirror to use; by default the one the host's apt sources
#                          name for Debian, else Debian's default
#   FORMULON_FUZZ_SECONDS  passed on to the test command
#   SOURCE_DATE_EPOCH      passed on
#   FORMULON_SIGN_P12, FORMULON_SIGN_PASSWORD, FORMULON_SIGN_TIMESTAMP_URL
#                          passed on; the certificate is copied in, readable by root alone
#   NODE_EXTRA_CA_CERTS    the CAs npm is to trust besides its own, for a network that
#                          inspects TLS: the file is copied in and named there
# Every fetch is retried: debootstrap's three times, apt's in the chroot five times
# (/etc/apt/apt.conf.d/80formulon-retries); one that still fails is named, to run again.
# The chroot is made and used under umask 022 whatever the caller's, and DIR may hold spaces.
# Exit status: the command's; 2 for a wrong command line or a chroot that could not be set up
# (a fetch that failed, emulation that is not available, DIR in use or holding another chroot).
set -euo pipefail

# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# A chroot that cannot be set up ends with 2, the command's own status being the rest.
fail_status=2

if [ "${1:-}" != --inside ]; then
    fresh=no
    rev=HEAD
    source_tar="" out="" cache="" command=()
    arch=$(dpkg --print-architecture)
    args=()
    while [ $# -gt 0 ]; do
        case $1 in
        --fresh) fresh=yes ;;
        --worktree) rev=worktree ;;
        --source | --out | --cache | --arch)
            [ $# -ge 2 ] || usage
            case $1 in
            --arch) arch=$2 ;;
            --source) source_tar=$(realpath "$2") ;;
            --out) out=$(realpath -m "$2") ;;
            --cache) cache=$(realpath -m "$2") ;;
            esac
            shift
            ;;
        --)
            shift
            command=("$@")
            [ ${#command[@]} -gt 0 ] || usage
            break
            ;;
        -*) say "unknown option $1" && usage ;;
        *) args+=("$1") ;;
        esac
        shift
    done
    if [ ${#args[@]} -lt 1 ] || [ ${#args[@]} -gt 2 ]; then usage; fi
    suite=${args[0]}
    dir=${args[1]:-/var/tmp/formulon-chroot/$suite-$arch}
    case $suite in *[!a-z0-9.-]* | "") fail "not a suite name: $suite" ;; esac
    case $arch in *[!a-z0-9]* | "") fail "not an architecture: $arch" ;; esac
    mkdir -p "$dir" 2>/dev/null || true
    dir=$(realpath -m "$dir")
    [ "$dir" != / ] || fail "refusing to use / as the chroot"

    [ -x /usr/sbin/debootstrap ] || install_missing debootstrap
    # An amd64 host runs i386 programs itself; other architectures are emulated.
    case $(dpkg --print-architecture):$arch in
    "$arch:$arch" | amd64:i386) ;;
    *) emulate "$arch" ;;
    esac

    # The tree is taken here, as the calling user, who owns the repository.
    root=$(cd "$(dirname "$0")/.." && pwd)
    if [ "$rev" = worktree ]; then
        rev=$(git -C "$root" stash create)
        rev=${rev:-HEAD}
    fi
    # What the run takes from the caller's environment reaches it in a file only the caller and
    # root can read: sudo resets the environment, and what is put on its command line instead
    # is shown by ps to every user, the signing password among it.
    passed=$(mktemp)
    made=("$passed")
    trap 'rm -f "${made[@]}"' EXIT
    [ -z "${FORMULON_SIGN_P12:-}" ] || FORMULON_SIGN_P12=$(realpath "$FORMULON_SIGN_P12")
    for name in TERM FORMULON_FUZZ_SECONDS SOURCE_DATE_EPOCH FORMULON_SIGN_P12 \
        FORMULON_SIGN_PASSWORD FORMULON_SIGN_TIMESTAMP_URL NODE_EXTRA_CA_CERTS; do
        [ -z "${!name:-}" ] || printf '%s=%s\0' "$name" "${!name}" >>"$passed"
    done
    if [ -n "$source_tar" ]; then
        tree=$source_tar
        echo "tree: $tree"
    else
        tree=$(mktemp --suffix=.tar)
        made+=("$tree")
        git -C "$root" archive --format=tar --prefix=formulon/ -o "$tree" "$rev"
        if [ "$rev" = HEAD ]; then
            echo "tree: the committed $(git -C "$root" rev-parse --short HEAD)"
        else
            echo "tree: $(git -C "$root" rev-parse --short HEAD) with its uncommitted changes"
        fi
    fi

    mirror=$(debian_mirror)
    echo "mirror: $mirror"

    # A private mount namespace keeps every mount out of the host's view and drops them all
    # when the last process in it ends, however the script ends; a private PID namespace ends
    # whatever the tests leave running (Xvfb, D-Bus) with it. Run in a plain chroot, whose
    # root is no mount point, private-root.sh makes it one first.
    # The second run is told what the first found out on its command line, the command's words
    # last, and reads the caller's settings from the file.
    status=0
    as_root bash "$(dirname "$0")/private-root.sh" \
        unshare --mount --pid --fork --kill-child --propagation private \
        bash "$0" --inside "$dir" "$suite" "$arch" "$fresh" "$tree" "$mirror" "$out" "$cache" \
        "$passed" "${command[@]}" || status=$?
    exit "$status"
fi

# ---- inside the private namespaces, as root:
# --inside DIR SUITE ARCH FRESH TREE MIRROR OUT CACHE PASSED [COMMAND...]
TERM=dumb FORMULON_FUZZ_SECONDS="" SOURCE_DATE_EPOCH="" FORMULON_SIGN_P12=""
FORMULON_SIGN_PASSWORD="" FORMULON_SIGN_TIMESTAMP_URL="" NODE_EXTRA_CA_CERTS=""
while IFS= read -r -d '' setting; do
    printf -v "${setting%%=*}" '%s' "${setting#*=}"
done <"${10}"
dir=$2
suite=$3
arch=$4
fresh=$5
tree=$6
mirror=$7
out=$8
cache=$9
command=("${@:11}")
started=$SECONDS
# What is made here, and what dpkg and the command make in the chroot, is readable by all, as
# on an installed system: apt fetches as its _apt user, which must read resolv.conf and the
# CA certificates, and a package built under another umask would differ.
umask 022
# The packages a fresh chroot fetches, kept apart for each suite and architecture.
[ -z "$cache" ] || cache=$cache/$suite-$arch

scratch=$(mktemp -d)
view=""
mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}" || true
    done
    mounted=()
    [ -z "$view" ] || rmdir "$view" 2>/dev/null || true
    rm -rf "$scratch"
}
trap unmount_all EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$dir"
chmod 755 "$dir"
exec 9<"$dir"
flock -n 9 || fail "$dir is in use by another run"
# debootstrap cannot make a chroot in a folder whose path holds a space, so every chroot is
# made and used through a bind mount of DIR at a path without one, in this namespace alone.
# shown is DIR as the user named it.
shown=$dir
view=$(mktemp -d /run/formulon-chroot.XXXXXX)
mount --bind "$dir" "$view"
mounted+=("$view")
dir=$view
marker=$dir/.formulon-chroot

# Nothing may be mounted below DIR before its contents are removed. findmnt writes a space
# in a path as \x20, which printf %b turns back.
mounts_below() {
    local target
    findmnt -rn -o TARGET | while read -r target; do
        target=$(printf '%b' "$target")
        case $target/ in "$dir"/?* | "$shown"/?*) printf '%s\n' "$target" ;; esac
    done
}
clear_dir() {
    [ -z "$(mounts_below)" ] ||
        fail "something is mounted below $shown: $(mounts_below | head -n 1)"
    find "$dir" -mindepth 1 -maxdepth 1 -exec rm -rf --one-file-system {} +
}

# The marker holds the suite and the architecture of the chroot, and "incomplete" until
# debootstrap has finished.
state=$(cat "$marker" 2>/dev/null || true)
if [ "$state" = "$suite $arch" ] && [ "$fresh" = no ]; then
    echo "== reusing the $suite $arch chroot in $shown"
else
    if [ -n "$state" ] && [ "${state% incomplete}" != "$suite $arch" ] && [ "$fresh" = no ]; then
        fail "$shown holds a chroot of ${state% incomplete}; give --fresh to replace it"
    fi
    if [ -z "$state" ] && [ -n "$(ls -A "$dir")" ]; then
        fail "$shown is not empty and was not made by this script"
    fi
    include=()
    case $mirror in https:*) include=(--include=ca-certificates) ;; esac
    cache_dir=()
    if [ -n "$cache" ]; then
        mkdir -p "$cache/debs"
        cache_dir=(--cache-dir="$cache/debs")
        # Another run's debootstrap may be filling the same cache: one at a time. apt in the
        # chroots takes the cache's own lock, and waits for it (lib.sh's apt_waiting).
        exec 8>"$cache/debs/.debootstrap.lock"
        if ! flock -n 8; then
            echo "== waiting for another run's debootstrap into $cache/debs"
            flock 8
        fi
    fi
    # A suite newer than this debootstrap (forky on Debian 12's) is made as sid is, which
    # debootstrap has a script for in every version.
    script=()
    [ -e "/usr/share/debootstrap/scripts/$suite" ] || script=(/usr/share/debootstrap/scripts/sid)
    # A fetch that fails is tried again from the start; what was fetched stays in the cache.
    for attempt in 1 2 3; do
        clear_dir
        echo "$suite $arch incomplete" >"$marker"
        echo "== debootstrap --variant=minbase --arch $arch $suite $shown $mirror" \
            "(attempt $attempt)"
        if debootstrap --variant=minbase --arch "$arch" "${include[@]}" "${cache_dir[@]}" \
            "$suite" "$dir" "$mirror" "${script[@]}" 2>&1 |
            tee "$scratch/debootstrap.log"; then
            break
        fi
        # The address of the last fetch that failed, if one did; wget names it in the log.
        failed_url=$(cat "$scratch/debootstrap.log" "$dir/debootstrap/debootstrap.log" \
            2>/dev/null | grep -Ei "fail|couldn't|error" | grep -Eo '(https?|ftp)://[^ ]+' |
            tail -n 1 || true)
        [ "$attempt" -lt 3 ] || fail "debootstrap failed 3 times${failed_url:+ to fetch}" \
            "${failed_url:-(see above)}; if the mirror did not answer, run again when it does"
        echo "== debootstrap failed${failed_url:+ to fetch $failed_url}; trying again in 10 s"
        sleep 10
    done
    # No init runs in a chroot: packages must not start their services there.
    printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
    chmod 755 "$dir/usr/sbin/policy-rc.d"
    echo "$suite $arch" >"$marker"
    exec 8>&-
    echo "== chroot made in $((SECONDS - started)) s"
fi
echo "apt sources in the chroot:"
sed 's/^/  /' "$dir/etc/apt/sources.list"
# apt tries a fetch that failed five more times.
printf 'Acquire::Retries "5";\n' >"$dir/etc/apt/apt.conf.d/80formulon-retries"
chmod 644 "$dir/etc/apt/apt.conf.d/80formulon-retries"
# Testing and unstable, whose os-release has no VERSION_ID, get new indexes every day, and a
# mirror that lags behind serves them past their Valid-Until date, which apt then refuses.
# A stable release's indexes carry no such date, so they are checked as always.
valid_until=$dir/etc/apt/apt.conf.d/80formulon-valid-until
if grep -q '^VERSION_ID=' "$dir/etc/os-release"; then
    rm -f "$valid_until"
else
    printf 'Acquire::Check-Valid-Until "false";\n' >"$valid_until"
    chmod 644 "$valid_until"
fi

rm -f "$dir/etc/resolv.conf"
install -m 644 "$(realpath /etc/resolv.conf)" "$dir/etc/resolv.conf"
rm -rf --one-file-system "$dir/root/formulon"
mkdir -p "$dir/root/formulon"
# Every tree comes under one top folder: a source tarball's, or git archive's formulon/.
tar -x -f "$tree" -C "$dir/root/formulon" --strip-components=1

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

[ ${#command[@]} -gt 0 ] || command=(bash scripts/test.sh)
echo "== ${command[*]} in the $suite chroot"
test_started=$SECONDS
status=0
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
    TERM="$TERM" CI=true)
# The settings are read from a file of root's in the chroot, which the command removes, so that
# the signing password is on no command line here either.
settings=$dir/root/.formulon-settings
rm -f "$dir/root/sign.p12" "$dir/root/extra-ca.crt" "$settings"
install -m 600 /dev/null "$settings"
setting() { printf 'export %s=%q\n' "$1" "$2" >>"$settings"; }
[ -z "$FORMULON_FUZZ_SECONDS" ] || setting FORMULON_FUZZ_SECONDS "$FORMULON_FUZZ_SECONDS"
[ -z "$SOURCE_DATE_EPOCH" ] || setting SOURCE_DATE_EPOCH "$SOURCE_DATE_EPOCH"
if [ -n "$FORMULON_SIGN_P12" ]; then
    install -m 600 "$FORMULON_SIGN_P12" "$dir/root/sign.p12"
    setting FORMULON_SIGN_P12 /root/sign.p12
    setting FORMULON_SIGN_PASSWORD "$FORMULON_SIGN_PASSWORD"
    [ -z "$FORMULON_SIGN_TIMESTAMP_URL" ] ||
        setting FORMULON_SIGN_TIMESTAMP_URL "$FORMULON_SIGN_TIMESTAMP_URL"
fi
if [ -n "$NODE_EXTRA_CA_CERTS" ] && [ -r "$NODE_EXTRA_CA_CERTS" ]; then
    install -m 644 "$NODE_EXTRA_CA_CERTS" "$dir/root/extra-ca.crt"
    setting NODE_EXTRA_CA_CERTS /root/extra-ca.crt
fi
# apt names a fetch that failed on standard error, which tee keeps a copy of; the status is
# the command's, by pipefail.
{
    chroot "$dir" /usr/bin/env -i "${environment[@]}" /bin/bash -c \
        '. /root/.formulon-settings && rm /root/.formulon-settings && cd /root/formulon &&
        exec "$@"' command "${command[@]}" </dev/null 2>&1 1>&3 3>&- |
        tee "$scratch/command.err" >&2
} 3>&1 || status=$?
rm -f "$settings"
rm -f "$dir/root/sign.p12"
failed_fetch=$(grep -Eo 'Failed to fetch [^ ]+' "$scratch/command.err" | tail -n 1 || true)
if [ "$status" -ne 0 ] && [ -n "$failed_fetch" ]; then
    say "apt in the chroot could not fetch ${failed_fetch#Failed to fetch }" \
        "even when tried again; when the mirror answers again, run again"
fi
echo "== ${command[*]} ended with status $status after $((SECONDS - test_started)) s" \
    "($((SECONDS - started)) s in all)"
exit "$status"
