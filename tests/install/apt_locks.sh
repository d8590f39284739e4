#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The scripts' installing waits for apt's and dpkg's locks while another process holds them,
# says once what it waits for and who holds it, and goes on when they are let go. Three runs
# of install_missing, as the test command and a release begin with it, meet one held lock
# each: apt's lists (taken by the update), dpkg's frontend lock (the install) and apt's
# archives (the download), each held by a second process for SECONDS. A fourth, allowed less
# time than its lock is held, ends naming the holder. apt works on lists, a cache and a dpkg
# database of the test's own (APT_CONFIG), installing packages made here that hold no file,
# so the host's apt is neither waited for nor held up, and nothing is installed on it.
# Usage: tests/install/apt_locks.sh [SECONDS]
# Exit status: 0 passed, 1 failed, 2 wrong usage
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
[ $# -le 1 ] || usage
held_for=${1:-60}
scratch_folder
# apt reads the repository as the _apt user when it runs as root.
chmod 755 "$scratch"

# Packages of nothing, in a repository of files.
mkdir -p "$scratch/repo"
for name in lists frontend archives gives-up; do
    mkdir -p "$scratch/package/DEBIAN"
    printf 'Package: formulon-lock-test-%s\nVersion: 1\nArchitecture: all\nMaintainer: %s\n%s\n' \
        "$name" "test <test@test.invalid>" "Description: a package of nothing" \
        >"$scratch/package/DEBIAN/control"
    dpkg-deb --root-owner-group -Zgzip -b "$scratch/package" "$scratch/repo/$name.deb" >/dev/null
done
(cd "$scratch/repo" && apt-ftparchive packages . >Packages)

# own_apt NAME: an apt of its own in $scratch/NAME, named by the APT_CONFIG it prints, without
# the host's hooks around dpkg and the update.
own_apt() {
    local state=$scratch/$1
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/dpkg/updates" \
        "$state/dpkg/info" "$state/root" "$state/parts"
    : >"$state/dpkg/status"
    echo "deb [trusted=yes] file:$scratch/repo ./" >"$state/sources.list"
    cat >"$state/apt.conf" <<EOF
Dir::Etc::SourceList "$state/sources.list";
Dir::Etc::SourceParts "$state/parts";
Dir::State::Lists "$state/lists";
Dir::State::status "$state/dpkg/status";
Dir::State::extended_states "$state/extended_states";
Dir::Cache "$state/cache";
Dir::Log "$state";
DPkg::Options { "--admindir=$state/dpkg"; "--instdir=$state/root"; "--log=$state/dpkg.log";
    "--force-not-root"; };
APT::Sandbox::User "$(id -un)";
Dir::Etc::Parts "$state/parts";
EOF
    chmod -R a+rX "$state"
    echo "$state/apt.conf"
}

# hold FILE: holds FILE's lock, as apt and dpkg take it (fcntl), for held_for seconds, in a
# second process that is named lock-holder.
hold() {
    python3 -c '
import fcntl, os, sys, time
file = open(sys.argv[1], "a")
fcntl.lockf(file, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(float(sys.argv[2]))' "$1" "$held_for" >"$1.held" &
    until [ -s "$1.held" ]; do sleep 0.1; done
}

# waiter NAME FILE [WAIT]: install_missing of NAME's package with an apt of its own, while a
# second process holds that apt's FILE; its output in $scratch/NAME.log.
waiter() {
    local config
    config=$(own_apt "$1")
    touch "$scratch/$1/$2"
    hold "$scratch/$1/$2"
    (
        export APT_CONFIG=$config
        apt_lock_wait=${3:-$((held_for * 3))}
        # As the test's own user, with the apt it was given: nothing goes through sudo.
        as_root() { "$@"; }
        apt_updated=no
        # The lists are fetched here once already, but while they are held.
        [ "$2" = lists/lock ] || apt_update_once >/dev/null
        install_missing "formulon-lock-test-$1"
    ) >"$scratch/$1.log" 2>&1 &
    waiters+=($!)
}

waiters=()
started=$SECONDS
waiter lists lists/lock
waiter frontend dpkg/lock-frontend
waiter archives cache/archives/lock
waiter gives-up cache/archives/lock $((held_for / 3))
faults=0
names=(lists frontend archives gives-up)
for i in "${!names[@]}"; do
    name=${names[i]}
    status=0
    wait "${waiters[i]}" || status=$?
    said=$(grep -c 'waiting for' "$scratch/$name.log" || true)
    if [ "$name" = gives-up ]; then
        if [ "$status" -eq 0 ] || ! grep -q "gave up after .* waiting for .*held by process [0-9]* (python3)" \
            "$scratch/$name.log"; then
            echo "FAIL $name: ended $status, without naming the holder"
            faults=$((faults + 1))
        fi
    elif [ "$status" -ne 0 ] || [ "$said" -ne 1 ] ||
        ! grep -q "waiting for .*held by process [0-9]* (python3)" "$scratch/$name.log" ||
        ! grep -q "^ii  formulon-lock-test-$name " <(dpkg --admindir="$scratch/$name/dpkg" -l); then
        echo "FAIL $name: ended $status, said it waited $said time(s), or did not install"
        faults=$((faults + 1))
    fi
    sed "s/^/  $name: /" "$scratch/$name.log" | grep -E 'waiting for|gave up|^  [a-z-]*: [EW]:' || true
done
[ "$faults" -eq 0 ] || fail "$faults fault(s)"
echo "passed in $((SECONDS - started)) s: each held lock waited for, named once, then installed"
