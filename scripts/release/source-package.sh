#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian source package of a release from its upstream tarball, with dpkg-source:
# formulon_VERSION.dsc and formulon_VERSION.debian.tar.xz, the tarball itself being the orig
# tarball (formulon_UPSTREAM.orig.tar.xz, the same bytes). scripts/release.sh runs it in a
# chroot of the newest Debian release, so that every machine makes the same files;
# scripts/package.sh runs it here.
#
# Usage: scripts/release/source-package.sh TARBALL OUT
#   TARBALL  formulon-UPSTREAM.tar.xz, one top folder holding debian/
#   OUT      where the .dsc, the .debian.tar.xz and the orig tarball are written
# Exit status: 0 made, 1 dpkg-source failed, 2 wrong usage
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"
[ $# -eq 2 ] || usage
tarball=$(realpath "$1")
out=$(realpath -m "$2")
install_missing dpkg-dev xz-utils
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
tar -xf "$tarball" -C "$work/tree" --strip-components=1
version=$(dpkg-parsechangelog -l "$work/tree/debian/changelog" -S Version)
upstream=${version%-*}
upstream=${upstream#*:}
mv "$work/tree" "$work/formulon-$upstream"
cp "$tarball" "$work/formulon_$upstream.orig.tar.xz"
(cd "$work" && dpkg-source --build "formulon-$upstream") >&2
mkdir -p "$out"
cp "$work/formulon_$upstream.orig.tar.xz" "$work/formulon_$version.dsc" \
    "$work/formulon_$version.debian.tar.xz" "$out/"
echo "$out/formulon_$version.dsc"
