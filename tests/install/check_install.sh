#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix and validates what the desktop reads from it.
# Usage: check_install.sh BUILD_DIR APP_ID COMMAND
# Exit status: 0 passed, 1 failed, 2 wrong usage
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
[ $# -eq 3 ] || usage
build=$1
id=$2
command=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/$command"
for size in scalable 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
    ls "$prefix/share/icons/hicolor/$size/apps/$id."* >/dev/null
done
grep -qx "Exec=$command" "$prefix/share/applications/$id.desktop"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop"
echo "desktop-file-validate:"
desktop-file-validate "$prefix/share/applications/$id.desktop"
echo "  no complaints"
echo "appstreamcli validate --no-net:"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
