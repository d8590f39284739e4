#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a release's Windows files (scripts/windows.sh) in the tree it is run from, in a fresh
# chroot (scripts/release.sh runs it through scripts/in-chroot.sh), and writes into OUT the
# zip, the installer, their Authenticode signatures apart (windows-signatures/), the version of
# Debian's qt6-base they carry (windows-qt.txt), and formulon-UPSTREAM-win64.buildinfo: the
# files' sums and every package the chroot had, in the form of a Debian .buildinfo. A
# windows-signatures/ folder already in OUT is attached in the place of signing.
#
# Usage: scripts/release/windows-files.sh OUT
# Exit status: 0 built, non-zero when the build failed, 2 wrong usage
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
[ $# -eq 1 ] || usage
out=$(realpath "$1")
install_missing dpkg-dev
version=$(dpkg-parsechangelog -S Version)
name=formulon-${version%-*}
if [ -d "$out/windows-signatures" ] && [ -z "${FORMULON_SIGN_P12:-}" ]; then
    export FORMULON_SIGN_ATTACH=$out/windows-signatures
fi
bash scripts/windows.sh
cp "build-windows/$name-win64.zip" "build-windows/$name-win64-setup.exe" "$out/"
files=("$out/$name-win64.zip" "$out/$name-win64-setup.exe")
if [ -d build-windows/signatures ]; then
    rm -rf "$out/windows-signatures"
    cp -r build-windows/signatures "$out/windows-signatures"
    files+=("$out"/windows-signatures/*.p7)
fi
dpkg-query -W -f='${source:Version}' qt6-base-dev >"$out/windows-qt.txt"
bash scripts/release/write-buildinfo.sh "$out/$name-win64.buildinfo" win64 "$version" "${files[@]}"
