#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb from the build folder into a scratch folder, checks it with lintian the way
# Debian's archive does (no error and no warning allowed, pedantic included), and checks the
# packaged program's hardening with hardening-check.
# Usage: check_package.sh BUILD_DIR
# Exit status: 0 passed, 1 failed, 2 wrong usage
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
[ $# -eq 1 ] || usage
build=$1
scratch_folder

deb=$(build_deb "$build" "$scratch")
echo "$(basename "$deb"):"
dpkg-deb --contents "$deb" | awk '{ print "  " $6 }' | grep -E 'bin/|doc/|man/'

echo "lintian --pedantic:"
status=0
lintian --pedantic --display-info --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
    status=$?
sed 's/^/  /' "$scratch/lintian.log"
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' "$scratch/lintian.log"; then
    echo "lintian found errors or warnings (status $status)"
    exit 1
fi

dpkg-deb --extract "$deb" "$scratch/root"
binary=$scratch/root/usr/bin/formulon
echo "hardening-check:"
hardening-check "$binary" >"$scratch/hardening.log" || true
sed 's/^/  /' "$scratch/hardening.log"
failed=no
for feature in "Position Independent Executable" "Stack protected" "Read-only relocations" \
    "Immediate binding"; do
    grep -q "^ $feature: yes" "$scratch/hardening.log" || { echo "not hardened: $feature"; failed=yes; }
done
# Fortified calls exist only where the compiler knows a buffer's size; a program whose only
# such calls are memcpy into buffers of unknown size has none to protect.
grep -Eq '^ Fortify Source functions: (yes|no, only unprotected|unknown, no protectable)' \
    "$scratch/hardening.log" || { echo "not hardened: Fortify Source functions"; failed=yes; }

# dh_strip's version notes, which strip alone leaves in.
if readelf --section-headers --wide "$binary" | grep -q ' \.comment '; then
    echo "the packaged binary still has a .comment section"
    failed=yes
fi
[ "$failed" = no ]
