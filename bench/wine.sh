#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up benchmark of the Windows program under Wine: formulon.exe against a bare window of a
# static Qt built the same way, interleaved round by round on one Xvfb. Wine's absolute times
# say nothing about Windows, so what it shows is the ratio.
#
# Usage: bench/wine.sh [ROUNDS]
#   ROUNDS  how many rounds (default 9)
# Exit status: 0 measured, non-zero when a build or a measure failed
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
rounds=${1:-9}
install_missing xvfb libx11-dev libxdamage-dev python3
scripts/windows.sh >/dev/null
cmake --preset windows -DFORMULON_BENCH=ON >/dev/null
cmake --build --preset windows --target bare_qt_window >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFORMULON_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target startup_probe >/dev/null

# The prefix and the environment of every Wine command are the tests' (tests/wine/prefix.sh).
# shellcheck source=tests/wine/prefix.sh
. tests/wine/prefix.sh
make_prefix "$PWD/build-windows/wine-bench"

work=$(mktemp -d)
xvfb=
trap 'kill $xvfb 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
python3 tests/e2e/session.py xvfb --screen 1024x768x24 >"$work/display" &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
display=$(head -n1 "$work/display")
[ -n "$display" ] || fail "Xvfb did not start"

# One Wine session for every run, started beforehand, as a user's desktop has it running.
wineserver -p
DISPLAY=$display wine cmd.exe /c exit </dev/null >/dev/null 2>&1

echo "== start-up under Wine: $rounds interleaved rounds"
build-bench/bench/startup_probe "$rounds" \
    --session "Wine on X11" x11 "DISPLAY=$display" \
    "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" \
    --program formulon.exe "wine build-windows/app/formulon.exe" - \
    --program "bare Qt" "wine build-windows/bench/bare_qt_window.exe" - \
    2>"$work/runs.log"
