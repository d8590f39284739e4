#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a Wine prefix the Windows program is tested in, once; a second call finds it made.
# Usage: tests/wine/prefix.sh PREFIX
# The environment it is made in is wine_environment's, below; source this file for that.
set -euo pipefail

# wine_environment PREFIX: what every Wine command of the tests runs with.
wine_environment() {
    export WINEPREFIX=$1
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
}

make_prefix() {
    local prefix=$1
    wine_environment "$prefix"
    mkdir -p "$HOME"
    exec 8>"$prefix.lock"
    flock 8
    [ -f "$prefix/.formulon-ready" ] && return
    # wineboot reports what it sets up on standard error.
    wineboot --init >/dev/null 2>&1
    wineserver --wait
    # Wine has no Times New Roman, and its fallback cuts «Введите X». Liberation Serif has the
    # same metrics. The Windows platform finds it by the substitute's name; the offscreen one
    # reads the faces of QT_QPA_FONTDIR alone (tests/wine/run.sh names C:\fonts).
    # fonts-liberation2 has them in liberation2/ on Debian 12. On Debian 13 it is a transitional
    # package, and fonts-liberation has the same faces in liberation/.
    local fonts
    for fonts in /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation; do
        [ -f "$fonts/LiberationSerif-Regular.ttf" ] && break
    done
    mkdir -p "$prefix/drive_c/fonts"
    cp "$fonts"/LiberationSerif-*.ttf "$prefix/drive_c/windows/Fonts/"
    cp "$fonts"/LiberationSerif-*.ttf "$prefix/drive_c/fonts/"
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v 'Times New Roman' /t REG_SZ /d 'Liberation Serif' /f >/dev/null 2>&1
    wineserver --wait
    touch "$prefix/.formulon-ready"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    [ $# -eq 1 ] || { sed -n '4s/^# //p' "$0" >&2; exit 2; }
    make_prefix "$(realpath -m "$1")"
fi
