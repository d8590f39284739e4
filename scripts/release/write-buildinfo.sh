#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a record of a build that no Debian tool makes (the Windows files), in the form of
# Debian's .buildinfo: the sums of every file built and the exact version of every package
# installed where it was built. Nothing in it depends on the time or the machine of the build.
#
# Usage: scripts/release/write-buildinfo.sh BUILDINFO ARCHITECTURE VERSION FILE...
#   FILE   each file built, named in the record by its path relative to BUILDINFO's folder
# Exit status: 0 written, 1 a file cannot be read, 2 wrong usage
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"
[ $# -ge 4 ] || usage
buildinfo=$(realpath -m "$1")
arch=$2 version=$3
shift 3
folder=${buildinfo%/*}
for file in "$@"; do
    [ -r "$file" ] || fail "cannot read $file"
done
{
    echo "Format: 1.0"
    echo "Source: formulon"
    echo "Architecture: $arch"
    echo "Version: $version"
    for sum in md5sum:Md5 sha1sum:Sha1 sha256sum:Sha256; do
        echo "Checksums-${sum#*:}:"
        for file in "$@"; do
            file=$(realpath "$file")
            echo " $(${sum%:*} <"$file" | cut -d' ' -f1) $(stat -c %s "$file") ${file#"$folder"/}"
        done
    done
    echo "Build-Origin: $(dpkg-vendor --query Vendor)"
    echo "Build-Architecture: $(dpkg --print-architecture)"
    echo "Installed-Build-Depends:"
    dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} (= ${Version})\n' |
        awk '$1 == "ii" { $1 = ""; print }' | LC_ALL=C sort | sed '$!s/$/,/'
    echo "Environment:"
    echo " SOURCE_DATE_EPOCH=\"${SOURCE_DATE_EPOCH:-}\""
} >"$buildinfo.part"
mv "$buildinfo.part" "$buildinfo"
