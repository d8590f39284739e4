#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows test program under Wine, in the Wine prefix the Windows build's tests share:
# the emulator ctest runs them with (CMAKE_CROSSCOMPILING_EMULATOR). Ends with its status.
# Usage: tests/wine/run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# Exit status: the program's; 2 for a wrong command line
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
[ $# -ge 2 ] || usage
# shellcheck source=tests/wine/prefix.sh
. "$(dirname "$0")/prefix.sh"
prefix=$(realpath -m "$1")
program=$2
shift 2
make_prefix "$prefix"

# Wine keeps the Unix side's QT_* variables from Windows programs, and passes WINEQT_X on as
# QT_X. The tests' own QT_* settings are meant for the program.
while IFS='=' read -r name _; do
    case $name in QT_*) export "WINE$name=${!name}" ;; esac
done < <(env)
# The offscreen platform's faces, which tests/wine/prefix.sh puts there.
export WINEQT_QPA_FONTDIR='C:\fonts'
# Qt logs to the Windows debug channel unless standard error is a console, which under Wine
# it never is.
export WINEQT_FORCE_STDERR_LOGGING=1
# The test programs use the offscreen platform and need no display.
unset DISPLAY WAYLAND_DISPLAY
# ctest runs the suites in one Wine session of the prefix's, which the test wine_session_start
# starts (start_session in tests/wine/prefix.sh) and wine_session_stop ends.
exec wine "$program" "$@"
