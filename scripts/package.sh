#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb of Формулон №1 for the Debian release and architecture it runs on, against
# that release's Qt, and checks it the way Debian's archive does (lintian, hardening-check).
# The package's version carries the release (formulon_1.0.0~deb13_amd64.deb). scripts/release.sh
# runs it in a clean chroot of each release and architecture.
#
# Usage: scripts/package.sh [OPTIONS] OUT_DIR
#   OUT_DIR        where the .deb is written
#   --test         then also builds the tests of the same build and runs those labelled unit
#                  and window (tests/CMakeLists.txt), as the emulated arm64 builds of a
#                  release do
#   --timeout-multiplier N
#                  with --test, each test may take N times its time limit (a whole number;
#                  for an emulated architecture)
#   --jobs N       compile jobs (default: the number of processors)
#   -h, --help     prints this and exits
# Exit status: 0 when the package was made and passed its checks (and the tests, with --test);
# 1 when the build, a check or a test failed; 2 for a wrong command line.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

test=no multiplier=1 jobs=$(nproc) out=""
while [ $# -gt 0 ]; do
    case $1 in
    --test) test=yes ;;
    --timeout-multiplier | --jobs)
        if [ $# -lt 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then usage; fi
        if [ "$1" = --jobs ]; then jobs=$2; else multiplier=$2; fi
        shift
        ;;
    -*) say "unknown option $1" && usage ;;
    *) [ -z "$out" ] || usage; out=$1 ;;
    esac
    shift
done
[ -n "$out" ] || usage
out=$(realpath -m "$out")
cd "$(dirname "$0")/.."
if [ "$test" = yes ]; then scripts/deps.sh unit; else scripts/deps.sh run; fi
install_missing dpkg-dev file lintian devscripts distro-info-data
build="build-package"
rm -rf "$build"
started=$SECONDS
# The release build, as the suite's default preset makes it, without the tests and with no
# warning turned into an error: a packager's build.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DBUILD_TESTING=OFF \
    -DFORMULON_PACKAGE_SUFFIX="$(package_suffix)"
cmake --build "$build" -j"$jobs"
echo "== built in $((SECONDS - started)) s"
tests/install/check_package.sh "$build"
ls -l "$(build_deb "$build" "$out")"
echo "== packaged and checked in $((SECONDS - started)) s"

[ "$test" = yes ] || exit 0
# The tests are added to the same build: what they link is what was packaged, not built again.
echo "== the unit and window tests of this build"
cmake -S . -B "$build" -DBUILD_TESTING=ON -DFORMULON_TEST_TIMEOUT_MULTIPLIER="$multiplier"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" -L '^(unit|window)$' -j"$jobs" --output-on-failure
echo "== tested in $((SECONDS - started)) s"
