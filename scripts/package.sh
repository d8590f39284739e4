#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source package of Формулон №1 and, from it, the .deb for the Debian release
# and architecture it runs on, with dpkg-buildpackage (debian/rules), and checks both the way
# Debian's archive does (lintian --pedantic, hardening-check; tests/install/check_package.sh).
# This is a developer's package of the tree as it is; a release builds its packages from the
# same source package with sbuild (scripts/release.sh).
#
# Usage: scripts/package.sh [OPTIONS] OUT_DIR
#   OUT_DIR        where the source package (.dsc, .debian.tar.xz), the .deb, its .buildinfo
#                  and its .changes are written
#   --orig TAR     the upstream tarball (formulon-VERSION.tar.xz, as release.sh makes it);
#                  without it, one is made of the files in this tree
#   --test         runs the tests labelled unit and window in the build (tests/CMakeLists.txt);
#                  without it the build has DEB_BUILD_OPTIONS=nocheck
#   --timeout-multiplier N
#                  with --test, each test may take N times its time limit (a whole number;
#                  for an emulated architecture)
#   --jobs N       build jobs (default: the number of processors)
#   -h, --help     prints this and exits
# Exit status: 0 when the packages were made and passed their checks (and the tests, with
# --test); 1 when the build, a check or a test failed; 2 for a wrong command line.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

test=no multiplier=1 jobs=$(nproc) out="" orig=""
while [ $# -gt 0 ]; do
    case $1 in
    --test) test=yes ;;
    --orig)
        [ $# -ge 2 ] || usage
        orig=$(realpath "$2")
        shift
        ;;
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
install_missing dpkg-dev debhelper file lintian devscripts distro-info-data xz-utils
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
profile=()
[ "$test" = yes ] || profile=(-Pnocheck)
install_build_deps . "${profile[@]}"

work=$PWD/build-package
rm -rf "$work"
mkdir -p "$work" "$out"
started=$SECONDS
if [ -n "$orig" ]; then
    cp "$orig" "$work/formulon_$upstream.orig.tar.xz"
else
    # The files of this tree, as a tarball of the release has them.
    if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
        git ls-files -z |
            tar --null -T - --ignore-failed-read --transform "s,^,formulon-$upstream/," -cf -
    else
        tar --exclude='./build*' --exclude=node_modules --exclude=./.git \
            --transform "s,^\.,formulon-$upstream," -cf - .
    fi | xz --threads=1 -c >"$work/formulon_$upstream.orig.tar.xz"
fi
# The source package: the tarball as it is, and debian/ beside it.
bash scripts/release/source-package.sh "$work/formulon_$upstream.orig.tar.xz" "$work" >/dev/null
# The binary packages, from the source package unpacked as any builder unpacks it.
dpkg-source --extract "$work/formulon_$version.dsc" "$work/build"
options="parallel=$jobs noautodbgsym formulon-timeout-multiplier=$multiplier"
[ "$test" = yes ] || options="$options nocheck"
(cd "$work/build" && DEB_BUILD_OPTIONS="$options" \
    dpkg-buildpackage --build=binary --no-sign "${profile[@]}")
echo "== built in $((SECONDS - started)) s"
files=("$work/formulon_$version.dsc" "$work/formulon_$version.debian.tar.xz"
    "$work"/formulon_"$version"_*.deb "$work"/formulon_"$version"_*.buildinfo
    "$work"/formulon_"$version"_*.changes)
tests/install/check_package.sh "${files[0]}" "${files[2]}"
cp "${files[@]}" "$out/"
ls -l "$out"
echo "== packaged and checked in $((SECONDS - started)) s"
