#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb of Формулон №1 for the Debian release it runs on, against that release's Qt,
# and checks it the way Debian's archive does (lintian, hardening-check). The package's version
# carries the release (formulon_1.0.0~deb13_amd64.deb). scripts/release.sh runs it in a clean
# chroot of each release.
# Usage: scripts/package.sh OUT_DIR
set -euo pipefail
[ $# -eq 1 ] || { sed -n '8s/^# //p' "$0" >&2; exit 2; }
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."
scripts/deps.sh run
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
install_missing dpkg-dev file lintian devscripts
build=build-package
rm -rf "$build"
# The release build, as the suite's default preset makes it, without the tests and with no
# warning turned into an error: a packager's build.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DBUILD_TESTING=OFF \
    -DFORMULON_PACKAGE_SUFFIX="$(package_suffix)"
cmake --build "$build" -j"$(nproc)"
tests/install/check_package.sh "$build"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls -l "$out"/formulon_*.deb
