#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build's suite under Wine on a busy machine. Each round runs, all at once, the
# Windows suites of two clones at full jobs (ctest --preset windows -j$(nproc)), the Linux
# end-to-end tests of a default build (ctest --preset default -L e2e) and
# `stress-ng --cpu $(nproc) --io 2 --vm 2 --vm-bytes 1G`, and says how each run ended, how long
# it took and the load average meanwhile. With CPUS (a taskset list, 0,1 for instance)
# everything runs on those processors alone, and $(nproc) is their number. Ends with 1 when a
# run failed.
# The clones, of this clone's current commit, are /var/tmp/NAME-loop-A and -B, NAME being this
# folder's; each builds with scripts/windows.sh, and A also the default preset, unless
# FORMULON_LOOP_BUILT=1 says they are built already (the tests' scripts are read from the clones).
# Usage: tests/load/suites-under-load.sh [ROUNDS] [CPUS]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
cpus=${2:-}
jobs=$(${cpus:+taskset -c "$cpus"} nproc)
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
install_missing stress-ng

base=/var/tmp/$(basename "$PWD")-loop
commit=$(git rev-parse HEAD)
for clone in A B; do
    dir=$base-$clone
    [ -d "$dir/.git" ] || git clone -q --no-checkout "$PWD" "$dir"
    git -C "$dir" fetch -q "$PWD" "$commit"
    git -C "$dir" checkout -q --detach "$commit"
    echo "== $dir at $(git -C "$dir" log -1 --format=%h)"
    [ "${FORMULON_LOOP_BUILT:-}" = 1 ] ||
        (cd "$dir" && nice scripts/windows.sh >"$base-build-$clone.log" 2>&1) ||
        { tail -20 "$base-build-$clone.log"; exit 1; }
done
[ "${FORMULON_LOOP_BUILT:-}" = 1 ] ||
    (cd "$base-A" && cmake --preset default >/dev/null &&
        nice cmake --build --preset default -j8 >"$base-build-default.log" 2>&1) ||
    { tail -20 "$base-build-default.log"; exit 1; }

logs=$base-logs
rm -rf "$logs"
mkdir -p "$logs"
pinned=()
[ -z "$cpus" ] || pinned=(taskset -c "$cpus")
failed=0

for round in $(seq "$rounds"); do
    "${pinned[@]}" stress-ng --cpu "$jobs" --io 2 --vm 2 --vm-bytes 1G --quiet &
    stress=$!
    (while sleep 5; do cut -d' ' -f1 /proc/loadavg; done) >"$logs/load-$round" &
    sampler=$!
    run_logged "$logs" "windows-A-$round" "$base-A" "${pinned[@]}" ctest --preset windows -j"$jobs"
    run_logged "$logs" "windows-B-$round" "$base-B" "${pinned[@]}" ctest --preset windows -j"$jobs"
    run_logged "$logs" "e2e-$round" "$base-A" "${pinned[@]}" ctest --preset default -L e2e
    for name in windows-A windows-B e2e; do
        while [ ! -s "$logs/$name-$round.end" ]; do sleep 1; done
    done
    kill "$stress" "$sampler"
    wait "$stress" "$sampler" 2>/dev/null || true
    load=$(sort -n "$logs/load-$round" | awk '{ sum += $1; n++; max = $1 }
        END { printf "mean %.1f, max %.1f", sum / n, max }')
    echo "== round $round${cpus:+ on CPUs $cpus}: load average $load"
    for name in windows-A windows-B e2e; do
        read -r status seconds <"$logs/$name-$round.end"
        if [ "$status" -eq 0 ]; then
            echo "   $name: passed in $seconds s"
        else
            failed=1
            echo "   $name: FAILED (status $status) in $seconds s, log $logs/$name-$round.log"
            grep -E '\*\*\*Failed|\*\*\*Timeout|FAIL' "$logs/$name-$round.log" | head -20 || true
        fi
    done
done
exit "$failed"
