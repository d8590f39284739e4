#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up benchmark: formulon against a bare Qt window, a bare Xlib window and xcalc,
# interleaved under one Xvfb with a D-Bus session as on a desktop. Usage: bench/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for package in xvfb x11-apps libx11-dev libxdamage-dev dbus-daemon; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
scripts/deps.sh run

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFORMULON_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target formulon startup_probe floor_window bare_qt_window bench_click

work=$(mktemp -d)
exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_RUNTIME_DIR="$work"
programs=("formulon=build-bench/app/formulon" "bare Qt=build-bench/bench/bare_qt_window"
          "floor=build-bench/bench/floor_window")
command -v xcalc >/dev/null && programs+=("xcalc=xcalc")
echo "== start-up: $rounds interleaved rounds"
dbus-run-session -- build-bench/bench/startup_probe "$rounds" "${programs[@]}" 2>/dev/null
echo
echo "== a click on «Подсчитать» and the repaint it causes"
build-bench/bench/bench_click 2>/dev/null | grep -A1 '^RESULT'

