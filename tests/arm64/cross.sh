#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The quick check of the arm64 build: the program and its unit tests cross-built with Debian's
# multiarch cross toolchain (g++-aarch64-linux-gnu against qt6-base-dev:arm64), and the unit
# tests run under qemu-user. The released arm64 packages are built natively in emulated
# chroots instead (docs/release.md); this finds what breaks on arm64 in minutes.
#
# Usage: tests/arm64/cross.sh [BUILD_DIR]
#   BUILD_DIR   the build folder (default build-arm64)
#   -h, --help  prints this and exits
# It adds arm64 to dpkg's architectures and installs the :arm64 packages it needs. Those must
# be of the versions the machine's own packages are: where the machine is behind its mirror, apt
# would upgrade its own packages with them, and the check is skipped, saying so. The test
# command runs it in a fresh chroot of the machine's Debian release, which is never behind.
# Exit status: 0 when the build and the unit tests passed, or the check was skipped (it says
# so); 1 when either failed; 2 for a wrong command line.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
case ${1:-} in -*) say "unknown option $1" && usage ;; esac
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-arm64}")
cd "$root"
scripts/deps.sh unit
started=$SECONDS

if [ "$(dpkg --print-architecture)" = arm64 ]; then
    echo "SKIPPED: this machine is arm64 itself; its own build is the check"
    exit 0
fi
packages=(g++-aarch64-linux-gnu qemu-user-static qt6-base-dev qt6-base-dev:arm64
    libfontconfig-dev:arm64 libgl-dev:arm64)
added=no
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    apt_waiting as_root dpkg --add-architecture arm64
    added=yes
fi
apt_waiting as_root apt-get update -q >/dev/null
apt_updated=yes
# apt's simulation lists a package it would upgrade as "Inst NAME [OLD] (NEW ...)", and one
# it would remove as "Remv NAME"; one without :arm64 is the host's own.
upgrades=$(apt-get install -s -q --no-install-recommends "${packages[@]}" |
    awk '(($1 == "Inst" && $3 ~ /^\[/) || $1 == "Remv") && $2 !~ /:arm64$/ { print $2 }')
if [ -n "$upgrades" ]; then
    echo "SKIPPED: the :arm64 packages would upgrade $(wc -l <<<"$upgrades") of this" \
        "machine's own packages ($(head -n 5 <<<"$upgrades" | tr '\n' ' ')...);" \
        "upgrade them first (apt-get upgrade), or run it in a chroot as scripts/test.sh does"
    # The machine is left as it was found.
    if [ "$added" = yes ]; then
        apt_waiting as_root dpkg --remove-architecture arm64
        apt_waiting as_root apt-get update -q >/dev/null
    fi
    exit 0
fi
install_missing "${packages[@]}"
echo "== the arm64 packages installed in $((SECONDS - started)) s"

# Qt's tools (moc, uic, rcc) are the host's: QT_HOST_PATH finds their CMake files, which are in
# the host's multiarch folder.
# qemu-user-static's emulator up to Debian 13; from Debian 14 qemu-user holds the static ones,
# without the suffix (and provides qemu-user-static).
emulator=$(command -v qemu-aarch64-static || command -v qemu-aarch64) ||
    fail "no qemu-aarch64-static or qemu-aarch64 after installing qemu-user-static"
cmake -S . -B "$build" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
    -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++ -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(g++ -dumpmachine)/cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build" -j"$(nproc)"
readelf --file-header "$build/app/formulon" | grep -q 'Machine: *AArch64' ||
    { echo "$build/app/formulon is not an arm64 program"; exit 1; }
echo "== cross-built in $((SECONDS - started)) s"
ctest --test-dir "$build" -L '^unit$' -j"$(nproc)" --output-on-failure
echo "== the unit tests passed under qemu-user in $((SECONDS - started)) s in all"
