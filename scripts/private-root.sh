#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs COMMAND where the root is a mount point, so that a mount namespace made there
# (`unshare --propagation private`, `unshare --mount-proc`) can have its mounts made private.
# On a host the root is one, and COMMAND runs as it is. In a plain chroot (`chroot DIR`) it is
# not, and unshare fails with "cannot change root filesystem propagation". There the chroot's
# root is bound, in a mount namespace of its own, below a tmpfs laid over /proc, whose mount
# is made private first: so nothing mounted from here on shows outside, even where the
# chroot's own mount is shared with the host's. COMMAND runs in that bind, with a /proc of
# its own, in the folder it was started in.
#
# Usage: scripts/private-root.sh COMMAND [ARGUMENT...]
# Binding the root needs root, and the chroot's /proc mounted.
# Exit status: COMMAND's; 2 for a wrong command line or a root that could not be bound
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
fail_status=2

case ${1:-} in
--bound)
    # In the new mount namespace, the chroot's root still not a mount point.
    shift
    mount --make-private /proc
    mount -n -t tmpfs -o mode=700 formulon-root /proc
    mkdir /proc/root
    mount -n -c --rbind / /proc/root
    mount -n -c --make-rprivate /proc/root
    cd /proc/root
    exec chroot . /bin/bash "$0" --entered "$@"
    ;;
--entered)
    # In the bind, now the root.
    shift
    mount -n -t proc -o nosuid,nodev,noexec proc /proc
    cd "$1"
    shift
    exec "$@"
    ;;
"") usage ;;
esac

if mountpoint -q /; then
    exec "$@"
fi
[ "$(id -u)" -eq 0 ] || fail "the root is not a mount point here, and binding it needs root"
mountpoint -q /proc || fail "the root is not a mount point here, and /proc is not mounted"
exec unshare --mount --propagation unchanged /bin/bash "$(realpath "$0")" --bound "$PWD" "$@"
