#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs COMMAND as root in a throwaway copy of this system: the root, /usr, /var, /etc and /opt
# seen through overlays whose changes are kept in memory and dropped when COMMAND ends, in
# mount and PID namespaces of their own. COMMAND may install and remove packages with apt and
# start programs: the system's files, its package database and its apt locks stay as they
# were, and nothing COMMAND starts outlives it. The folder it is run in is the system's own,
# bound at the same place, so COMMAND finds the tree it was started from, and so is /tmp, so
# that it finds the caller's scratch files. /dev and /sys are the system's, /proc and /run its
# own, and no service is started (policy-rc.d).
#
# Usage: scripts/throwaway-root.sh COMMAND [ARGUMENT...]
# Needs root.
# Exit status: COMMAND's; 2 for a wrong command line or a copy that could not be set up
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
fail_status=2

if [ "${1:-}" != --inside ]; then
    [ $# -gt 0 ] || usage
    [ "$(id -u)" -eq 0 ] || fail "a throwaway root needs root"
    exec bash "$(dirname "$0")/private-root.sh" \
        unshare --mount --pid --fork --kill-child --propagation private \
        bash "$(realpath "$0")" --inside "$PWD" "$@"
fi

# ---- in the private namespaces
here=$2
shift 2
layers=$(mktemp -d)
mount -t tmpfs -o mode=755 throwaway "$layers"
copy=$layers/root
mkdir "$copy"
# overlay FOLDER: FOLDER's file system, written to in memory alone.
overlay() {
    local name=${1//\//_}
    mkdir -p "$layers/upper$name" "$layers/work$name"
    mount -t overlay -o "lowerdir=$1,upperdir=$layers/upper$name,workdir=$layers/work$name" \
        throwaway "$copy$1" || fail "no overlay could be laid over $1"
}
overlay /
for folder in /usr /var /etc /opt; do
    ! mountpoint -q "$folder" || overlay "$folder"
done
# What dpkg knows is copied in whole, at a moment when no dpkg is changing it: through the
# overlay, another apt's work (the user's, unattended-upgrades', another test's) would show
# half done, and apt in the copy would find "dpkg was interrupted".
dpkg_state=/var/lib/dpkg
# dpkg_at_rest: dpkg's journal of a change under way is empty; prints the database's sum.
dpkg_at_rest() {
    [ -z "$(ls -A "$dpkg_state/updates")" ] && sha256sum <"$dpkg_state/status"
}
deadline=$((SECONDS + apt_lock_wait))
said=no
while :; do
    if before=$(dpkg_at_rest); then
        rm -rf "$copy$dpkg_state"
        cp -a "$dpkg_state" "$copy$dpkg_state"
        # The same before and after the copy: no dpkg changed it meanwhile.
        [ "$(dpkg_at_rest || true)" != "$before" ] || break
    fi
    [ "$SECONDS" -lt "$deadline" ] ||
        fail "the system's dpkg was still at work after $apt_lock_wait s"
    [ "$said" = yes ] || say "waiting for the system's dpkg to finish its work"
    said=yes
    sleep 2
done
mount --rbind /dev "$copy/dev"
mount --rbind /sys "$copy/sys"
mount -t proc -o nosuid,nodev,noexec proc "$copy/proc"
mount -t tmpfs -o nosuid,nodev,mode=755 run "$copy/run"
mkdir -m 1777 "$copy/run/lock"
mount --rbind /tmp "$copy/tmp"
mkdir -p "$copy$here"
mount --bind "$here" "$copy$here"
# The system's resolver may live in its /run, which the copy has not.
rm -f "$copy/etc/resolv.conf"
cat /etc/resolv.conf >"$copy/etc/resolv.conf" 2>/dev/null || true
printf '#!/bin/sh\nexit 101\n' >"$copy/usr/sbin/policy-rc.d"
chmod 755 "$copy/usr/sbin/policy-rc.d"
cd "$copy"
exec chroot . /bin/sh -c 'cd "$0" && exec "$@"' "$here" "$@"
