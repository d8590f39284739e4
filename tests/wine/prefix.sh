#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a Wine prefix the Windows program is tested in, once; a second call finds it made.
# Usage: tests/wine/prefix.sh PREFIX [COMMAND [ARGUMENT...]]
# With a command, runs it in the prefix, in wine_environment's environment, and ends with its
# status; the command may be start_session HELPER or stop_session. Every prefix of the tests and
# of the benchmark is made here: the QtTest suites' (tests/wine/run.sh), tests/wine/wine.py's
# and bench/wine.sh's. Source this file for wine_environment, make_prefix and the session's
# functions.
set -euo pipefail

# wine_environment PREFIX: what every Wine command of the tests runs with.
wine_environment() {
    # The caller's own Wine (WINESERVER, WINELOADER, WINEDLLPATH) would not be the system's
    # Wine the prefix is made with, and its WINEQT_* would reach the program as QT_*.
    local name
    for name in $(compgen -e); do
        case $name in WINE*) unset "$name" ;; esac
    done
    export WINEPREFIX=$1 WINEARCH=win64
    # Debian's Wine 10 in unstable (10.0~repack-12) keeps wineserver in its own folder alone.
    if ! command -v wineserver >/dev/null; then
        local folder
        for folder in /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine; do
            [ ! -x "$folder/wineserver" ] || PATH=$PATH:$folder
        done
    fi
    # Wine links the Windows user's folders to the home folder and writes menu folders there.
    # A home of its own keeps the user's out of the tests.
    export HOME=$WINEPREFIX/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache
    # Wine's messages off but the loader's errors, which name a missing DLL. No Mono or Gecko
    # installer, which would wait for a click, and no menu entries or file associations.
    export WINEDEBUG=-all,err+module
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # Without a bus address Wine would launch a session bus of its own.
    export DBUS_SESSION_BUS_ADDRESS=disabled:
    # Wine takes the Windows user's locale from these.
    export LANG=C.UTF-8
    unset LANGUAGE LC_ALL LC_CTYPE LC_NUMERIC LC_MESSAGES
    # A TMPDIR of the caller's own would keep Debian 12's Wine from leaving a /tmp/wine-XXXXXX
    # folder behind, but Debian 13's Wine 10 aborts at start with one ("double free or
    # corruption"), so the system's is used.
    unset TMPDIR
}

# The prefix is made, and made again, when this file is not the one it was made by.
prefix_stamp=$(sha256sum <"${BASH_SOURCE[0]}")

make_prefix() {
    local prefix=$1
    wine_environment "$prefix"
    # The lock is held while the prefix is made and by no process started afterwards. Held by
    # the Wine server a program starts, it would keep every other caller waiting until the
    # prefix's Wine session ended.
    {
        flock 8
        [ "$(cat "$prefix/.formulon-ready" 2>/dev/null)" = "$prefix_stamp" ] ||
            fill_prefix "$prefix"
    } 8>"$prefix.lock"
}

# step WHAT COMMAND...: runs a step of making a prefix, its output kept apart; one that fails
# says which it was, with its status and the end of what it wrote, and fails.
step() {
    local what=$1 log status=0
    shift
    log=$(mktemp)
    "$@" >"$log" 2>&1 </dev/null || status=$?
    if [ "$status" -ne 0 ]; then
        echo "prefix.sh: $what failed with status $status in $WINEPREFIX:" >&2
        tail -n 20 "$log" >&2
    fi
    rm -f "$log"
    return "$status"
}

# fill_prefix PREFIX: makes the prefix from nothing, under make_prefix's lock.
fill_prefix() {
    local prefix=$1
    # Left over from an unfinished or an older making, the prefix is made anew.
    rm -rf "$prefix"
    mkdir -p "$HOME"
    # Wine finds the prefix's server by the folder's device and inode, which a new folder can
    # take over from a deleted one: the server of a run killed before its end, of the same user,
    # would still be serving the deleted folder's registry and drive C:.
    wineserver -k 2>/dev/null || true
    # Made with no display, so that no window of Wine's opens on the user's screen. Each step
    # ends when the Wine session does, so that the next step's program starts a server of its
    # own: one that starts while the last one's server is on its way out meets it there ("wine
    # client error: recvmsg: Connection reset by peer"), as two settings made one after the
    # other, seconds apart on a busy machine, could. The session of the tests then starts on
    # their display.
    (
        unset DISPLAY WAYLAND_DISPLAY
        step "wineboot --init" sh -c 'wineboot --init && wineserver --wait'
        # Wine has no Times New Roman, and its fallback cuts «Введите X». Liberation Serif has
        # the same metrics. The Windows platform finds it by the substitute's name; the
        # offscreen one reads the faces of QT_QPA_FONTDIR alone (tests/wine/run.sh names
        # C:\fonts). fonts-liberation2 has them in liberation2/ on Debian 12. On Debian 13 it
        # is a transitional package, and fonts-liberation has the same faces in liberation/.
        local fonts
        for fonts in /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation
        do
            [ -f "$fonts/LiberationSerif-Regular.ttf" ] && break
        done
        mkdir -p "$prefix/drive_c/fonts"
        cp "$fonts"/LiberationSerif-*.ttf "$prefix/drive_c/windows/Fonts/"
        cp "$fonts"/LiberationSerif-*.ttf "$prefix/drive_c/fonts/"
        # The program's start loads Wine's Direct3D (d3d9, d3d11, dxgi), which is Mesa's OpenGL:
        # llvmpipe, with a thread per core and one for its disk cache. The program draws with
        # GDI alone. Mesa's exit handlers join those threads after the program has left Wine's
        # server, and the server kills a process still there a second later, so under load an
        # ending came back as SIGKILL's. Without a 3D renderer no Mesa is loaded. And a program
        # that crashes ends at once instead of waiting behind Wine's crash dialog. One program
        # makes the three settings.
        cat >"$prefix/drive_c/formulon-settings.reg" <<'EOF'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"Times New Roman"="Liberation Serif"

[HKEY_CURRENT_USER\Software\Wine\Direct3D]
"renderer"="no3d"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
EOF
        step "the settings" sh -c 'wine reg import "C:\\formulon-settings.reg" && wineserver --wait'
        rm -f "$prefix/drive_c/formulon-settings.reg"
        if ! grep -q '"Times New Roman"="Liberation Serif"' "$prefix/system.reg" ||
            ! grep -q '"renderer"="no3d"' "$prefix/user.reg"; then
            fail "the settings are not in the registry of $prefix"
        fi
    )
    echo "$prefix_stamp" >"$prefix/.formulon-ready"
}

# start_session HELPER: the prefix's Wine session, which its tests share until stop_session. A
# server that ends with its last program is met on its way out by the next one to start ("wine
# client error: recvmsg: Connection reset by peer"), so this one is kept (-p). Wine's services,
# which keep the first program's standard error until the session ends, start here, apart. So
# does the desktop, which HELPER's desktop mode (tests/wine/helper.cpp) holds open: Wine closes
# it a second after the last program on it has ended and starts it again for the next window,
# waiting 10 s at most, which on a busy machine was too little.
start_session() {
    local helper=$1 ready=$WINEPREFIX/.formulon-desktop
    # A session left behind by a killed run is ended first; -p would keep that server.
    stop_session
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    rm -f "$ready" "$ready.pid"
    wine "$helper" desktop </dev/null >"$ready" 2>/dev/null &
    # tests/wine/wine.py checks that the keeper is still there.
    echo $! >"$ready.pid"
    # Wine waits for the desktop 10 s at most, and the helper says whether it came.
    for _ in $(seq 1200); do
        grep -qx ready "$ready" 2>/dev/null && return 0
        kill -0 $! 2>/dev/null || break
        sleep 0.1
    done
    echo "prefix.sh: the desktop of $WINEPREFIX did not start" >&2
    return 1
}

# stop_session: ends every process of the prefix's session, its server last.
stop_session() {
    wineserver -k 2>/dev/null || true
    wineserver -w
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    # shellcheck source=scripts/lib.sh
    . "$(dirname "$0")/../../scripts/lib.sh"
    [ $# -ge 1 ] || usage
    make_prefix "$(realpath -m "$1")"
    shift
    case ${1:-} in
    '') ;;
    start_session | stop_session) "$@" ;;
    *) exec "$@" ;;
    esac
fi
