#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up benchmark: formulon against a bare Qt window, a bare client of the display system
# and xcalc, interleaved round by round in four sessions, each with its own server and D-Bus
# session bus: bare X11 (Xvfb), GNOME on X11 (the same with XDG_CURRENT_DESKTOP=GNOME and Qt's
# GTK 3 platform theme installed), bare Wayland (weston's headless backend) and GNOME on
# Wayland.
#
# Usage: bench/run.sh [ROUNDS]
#   ROUNDS  how many rounds (default 9)
# Exit status: 0 measured, non-zero when a build or a measure failed
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
rounds=${1:-9}
# weston ships weston-simple-shm, the Wayland floor.
install_missing xvfb x11-apps libx11-dev libxdamage-dev dbus-daemon python3 weston qt6-wayland \
    qt6-gtk-platformtheme
scripts/deps.sh run

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFORMULON_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target formulon startup_probe floor_window bare_qt_window bench_click

work=$(mktemp -d)
servers=()
trap 'kill "${servers[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
# Programs find the Wayland sockets here; each session's bus and server are its own.
export XDG_RUNTIME_DIR="$work"
# The session decides these, and formulon follows a platform theme the user names.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE

session_bus() { # sets bus to the address of a new session bus
    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    servers+=("${out##*$'\n'}")
    bus=${out%%$'\n'*}
}
start_xvfb() { # sets display; the X server is started as the end-to-end tests start it
    python3 tests/e2e/session.py xvfb --screen 1024x768x24 >"$work/display$1" &
    servers+=($!)
    for _ in $(seq 200); do [ -s "$work/display$1" ] && break; sleep 0.05; done
    display=$(head -n1 "$work/display$1")
    [ -n "$display" ] || fail "Xvfb did not start"
}
# weston 10 (Debian 12) names its backends by module file, newer ones by short name.
backend=headless
weston --help 2>&1 | grep -q headless-backend.so && backend=headless-backend.so
start_weston() { # SOCKET
    weston --backend="$backend" --socket="$1" --idle-time=0 --no-config >"$work/$1.log" 2>&1 &
    servers+=($!)
    for _ in $(seq 100); do [ -S "$work/$1" ] && break; sleep 0.05; done
    [ -S "$work/$1" ] || fail "weston did not start: $(cat "$work/$1.log")"
}

start_xvfb 1
session_bus
first_display=$display
bare_x11=(--session "bare X11" x11 "DISPLAY=$display" "DBUS_SESSION_BUS_ADDRESS=$bus")
start_xvfb 2
session_bus
gnome_x11=(--session "GNOME X11" x11 "DISPLAY=$display" XDG_SESSION_TYPE=x11
           XDG_CURRENT_DESKTOP=GNOME "DBUS_SESSION_BUS_ADDRESS=$bus")
# No DISPLAY and no QT_QPA_PLATFORM: Qt picks its Wayland platform itself.
start_weston wayland-bench-bare
session_bus
bare_wayland=(--session "bare Wayland" wayland WAYLAND_DISPLAY=wayland-bench-bare
              XDG_SESSION_TYPE=wayland "DBUS_SESSION_BUS_ADDRESS=$bus")
start_weston wayland-bench-gnome
session_bus
gnome_wayland=(--session "GNOME Wayland" wayland WAYLAND_DISPLAY=wayland-bench-gnome
               XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
               "DBUS_SESSION_BUS_ADDRESS=$bus")

programs=(--program formulon build-bench/app/formulon build-bench/app/formulon
          --program "bare Qt" build-bench/bench/bare_qt_window build-bench/bench/bare_qt_window
          --program floor build-bench/bench/floor_window weston-simple-shm)
command -v xcalc >/dev/null && programs+=(--program xcalc xcalc -)
log=build-bench/startup-runs.log
echo "== start-up: $rounds interleaved rounds (each run: $log)"
build-bench/bench/startup_probe "$rounds" --debug-cost "${bare_x11[@]}" "${gnome_x11[@]}" \
    "${bare_wayland[@]}" "${gnome_wayland[@]}" "${programs[@]}" 2>"$log"
echo
echo "== a click on «Подсчитать» and the repaint it causes"
DISPLAY=$first_display build-bench/bench/bench_click 2>/dev/null | grep -A1 '^RESULT'
