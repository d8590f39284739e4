#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Формулон №1 for 64-bit Windows on Debian 12 or 13. It installs what is missing,
# builds this release's Qt for Windows once (scripts/windows-qt/windows-qt.sh caches it outside the
# clone), then the program and its tests in build-windows/, and writes there
# formulon-VERSION-win64.zip and formulon-VERSION-win64-setup.exe.
# `ctest --preset windows` then runs the tests under Wine; scripts/test.sh does.
# With FORMULON_SIGN_P12 (a PKCS#12 file of a code-signing certificate and its key),
# FORMULON_SIGN_PASSWORD and, optionally, FORMULON_SIGN_TIMESTAMP_URL in the environment, the
# exe, the uninstaller and the installer are signed (data/windows/sign.sh); with
# FORMULON_SIGN_ATTACH naming a folder of a release's signatures, those are attached instead.
#
# Usage: scripts/windows.sh
# Exit status: 0 built, non-zero when installing or building failed, 2 an unreadable certificate
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
if [ -n "${FORMULON_SIGN_P12:-}" ] && [ ! -r "$FORMULON_SIGN_P12" ]; then
    fail_status=2 fail "FORMULON_SIGN_P12 names no readable file: $FORMULON_SIGN_P12"
fi
scripts/deps.sh windows
started=$SECONDS
FORMULON_WINDOWS_QT=$(scripts/windows-qt/windows-qt.sh)
export FORMULON_WINDOWS_QT
echo "== Qt for Windows in $((SECONDS - started)) s: $FORMULON_WINDOWS_QT"
# CMake reads the toolchain file only when a build folder is new. One made with another Qt is
# configured afresh.
fresh=()
if [ -f build-windows/CMakeCache.txt ] &&
    ! grep -qxF "Qt6_DIR:PATH=$FORMULON_WINDOWS_QT/lib/cmake/Qt6" build-windows/CMakeCache.txt; then
    fresh=(--fresh)
fi
# The time stamp of the zip's files is the commit's (cmake/Reproducible.cmake), unless one is
# given. Outside a clone of its own the tree's changelog gives it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
fi
cmake --preset windows "${fresh[@]}"
cmake --build --preset windows -j"$(nproc)" --target all windows_packages
ls -l build-windows/formulon-*-win64.zip build-windows/formulon-*-win64-setup.exe
