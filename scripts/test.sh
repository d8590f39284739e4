#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything and runs every test: the fuzzer for a bounded
# time, the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer, the whole
# suite built with clang, the Windows build's suite under Wine, the arm64 cross-build's unit
# tests under qemu-user, two builds of the .deb and the Windows files compared byte for byte,
# and the whole suite as released (GCC, -O3). Warnings are errors in each of these builds.
# Ends with ctest's summary of the last.
#
# Usage: scripts/test.sh
# Environment:
#   FORMULON_FUZZ_SECONDS  how long the fuzzer runs (default 60)
# Exit status: 0 when every stage passed, non-zero at the first that failed
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
scripts/deps.sh test
jobs=$(nproc)
fuzz_seconds=${FORMULON_FUZZ_SECONDS:-60}

echo "== fuzzing the reader for ${fuzz_seconds} s"
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-fuzz -j"$jobs"
found=$(mktemp -d)
mkdir "$found/new" "$found/artefacts"
trap 'rm -rf "$found"' EXIT
# New inputs and any crash go to the scratch folder, never into the tree.
if ! build-fuzz/fuzz_read_integer -max_total_time="$fuzz_seconds" -max_len=40000 -timeout=5 \
    -print_final_stats=1 -artifact_prefix="$found/artefacts/" "$found/new" fuzz/corpus \
    >"$found/log" 2>&1; then
    cat "$found/log"
    for artefact in "$found"/artefacts/*; do
        [ -e "$artefact" ] && { echo "input ${artefact##*/}:"; od -c "$artefact" | head -20; }
    done
    exit 1
fi
grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' "$found/log"

# The Debian package (scripts/package.sh: the source package, then the .deb with
# dpkg-buildpackage, checked with lintian): built, then installed with its dependencies and
# started once in a throwaway root (throwaway-root.sh), where nothing of the system's is
# changed, a formulon of the user's included. Installing needs root, so elsewhere only the
# package is built.
package() {
    echo "== the package"
    local deb version
    bash scripts/package.sh --jobs "$jobs" "$PWD/build/package"
    deb=$(ls "$PWD"/build/package/formulon_*.deb)
    dpkg-deb --field "$deb" Package Version Depends
    if ! can_be_root; then
        echo "not root and no sudo without a password: the package was built, not installed"
        return
    fi
    version=$(dpkg-parsechangelog -S Version)
    as_root bash scripts/throwaway-root.sh bash -c '. scripts/lib.sh &&
        installed_and_started "$2" 3 apt_waiting env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -q "$1"' test "$deb" "${version%-*}" || exit 1
    echo "installed and started $(basename "$deb") in a throwaway root"
}

# suite PRESET WHAT: the whole suite in one of the presets; the release build is packaged too.
suite() {
    echo "== the suite $2"
    cmake --preset "$1"
    cmake --build --preset "$1" -j"$jobs"
    [ "$1" != default ] || package
    ctest --preset "$1" -j"$jobs"
}

suite asan "with sanitizers"
suite clang "built with clang"
# The Windows build runs its tests under Wine. The release suite comes last, so that the
# command ends with the summary of the program as shipped.
echo "== the suite for Windows, under Wine"
scripts/windows.sh
if command -v wine >/dev/null; then
    ctest --preset windows -j"$jobs"
else
    echo "SKIPPED the Windows tests: this Debian release has no Wine package (built only)"
fi
# The arm64 build, cross-built, with its unit tests under qemu-user: in a fresh chroot of this
# Debian release that mmdebstrap makes (scripts/in-chroot.sh), whose packages the :arm64 ones
# match, so that none of this machine's own is upgraded or added. The packages it fetches are
# kept in the cache for the next run.
echo "== the arm64 cross-build, its unit tests under qemu-user, in a chroot"
if userns_usable || can_be_root; then
    # The tree as it is, its uncommitted changes included.
    tar -cf "$PWD/build-arm64-chroot.tar" --exclude='./build*' --exclude=./.git \
        --exclude=node_modules --transform 's,^\.,formulon,' .
    bash scripts/in-chroot.sh --source "$PWD/build-arm64-chroot.tar" \
        --cache "${XDG_CACHE_HOME:-$HOME/.cache}/formulon/chroots" \
        "$(. /etc/os-release && echo "$VERSION_CODENAME")" -- bash tests/arm64/cross.sh
    rm -f "$PWD/build-arm64-chroot.tar"
else
    echo "SKIPPED: the chroot needs user namespaces, root, or sudo without a password"
fi
# The .deb and the Windows files, built twice in two folders under other settings.
echo "== two builds of what is shipped, compared"
FORMULON_WINDOWS_QT=$(scripts/windows-qt/windows-qt.sh) tests/reproducible/check.sh
suite default "as released"
