#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two runs of one kind at once, of this clone's current commit, from two clones of it, while a
# third process holds apt's and dpkg's locks for the first LOCKED seconds of each round, as an
# apt-get of the user's or unattended-upgrades would: the test command (scripts/test.sh), or
# `release.sh build` with a work folder each. Says how each run ended, how long it took and the
# load average meanwhile (sampled every 5 s). Ends with 1 when a run failed. Holding the host's
# locks takes root; a user with sudo runs it through sudo.
# The clones are /var/tmp/NAME-side-A and -B, NAME being this folder's; for releases each is
# tagged with the changelog's version, and works in /var/tmp/NAME-side-A-work and -B-work.
# Usage: tests/load/side-by-side.sh [tests|releases] [ROUNDS] [LOCKED]
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
kind=${1:-tests}
rounds=${2:-3}
locked=${3:-120}
case $kind in tests | releases) ;; *) usage ;; esac
can_be_root || fail "holding apt's locks takes root, or sudo without a password"

base=/var/tmp/$(basename "$PWD")-side
commit=$(git rev-parse HEAD)
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
version=${version%-*}
for clone in A B; do
    dir=$base-$clone
    [ -d "$dir/.git" ] || git clone -q --no-checkout "$PWD" "$dir"
    git -C "$dir" fetch -q "$PWD" "$commit"
    git -C "$dir" checkout -q --detach "$commit"
    [ "$kind" = tests ] || git -C "$dir" tag -f "v$version" >/dev/null
    echo "== $dir at $(git -C "$dir" log -1 --format=%h)"
done
logs=$base-logs-$kind
rm -rf "$logs"
mkdir -p "$logs"
failed=0

for round in $(seq "$rounds"); do
    # The locks apt-get install holds, taken as apt and dpkg take them (fcntl).
    as_root python3 -c '
import fcntl, sys, time
held = [open(path, "a") for path in sys.argv[2:]]
for file in held:
    fcntl.lockf(file, fcntl.LOCK_EX)
time.sleep(float(sys.argv[1]))' "$locked" /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock \
        /var/lib/apt/lists/lock /var/cache/apt/archives/lock &
    holder=$!
    (while sleep 5; do cut -d' ' -f1 /proc/loadavg; done) >"$logs/load-$round" &
    sampler=$!
    for clone in A B; do
        if [ "$kind" = tests ]; then
            run_logged "$logs" "$clone-$round" "$base-$clone" env CI=true bash scripts/test.sh
        else
            run_logged "$logs" "$clone-$round" "$base-$clone" \
                env FORMULON_RELEASE_WORK="$base-$clone-work" bash scripts/release.sh build
        fi
    done
    for clone in A B; do
        while [ ! -s "$logs/$clone-$round.end" ]; do sleep 1; done
    done
    kill "$sampler"
    wait "$holder" "$sampler" 2>/dev/null || true
    load=$(sort -n "$logs/load-$round" | awk '{ sum += $1; n++; max = $1 }
        END { printf "mean %.1f, max %.1f", sum / n, max }')
    echo "== $kind, round $round, the locks held for the first $locked s: load average $load"
    for clone in A B; do
        read -r status seconds <"$logs/$clone-$round.end"
        waited=$(grep -c 'waiting for' "$logs/$clone-$round.log" || true)
        if [ "$status" -eq 0 ]; then
            echo "   $clone: passed in $seconds s, waited for a lock $waited time(s)"
        else
            failed=1
            echo "   $clone: FAILED (status $status) in $seconds s, log $logs/$clone-$round.log"
            tail -n 20 "$logs/$clone-$round.log"
        fi
    done
done
exit "$failed"
