#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks packages the way Debian's archive does: a source package (.dsc) and each .deb with
# lintian (no error and no warning allowed, pedantic included), and each .deb's program's
# hardening with hardening-check. Given a build folder instead, it checks the .deb that cpack
# makes of it.
# Usage: check_package.sh BUILD_DIR | FILE.dsc|FILE.deb...
# Exit status: 0 passed, 1 failed, 2 wrong usage
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
[ $# -ge 1 ] || usage
scratch_folder
files=("$@") suppressed=()
if [ -d "$1" ]; then
    files=("$(build_deb "$1" "$scratch")")
    # cpack installs no lintian overrides, as dh_lintian does for the package of debian/.
    suppressed=(--suppress-tags "$(sed -n 's/^formulon: //p' \
        "$(dirname "$0")/../../debian/formulon.lintian-overrides" | paste -sd,)")
fi
for file in "${files[@]}"; do
    case $file in
    *.deb)
        echo "$(basename "$file"):"
        dpkg-deb --contents "$file" | awk '{ print "  " $6 }' | grep -E 'bin/|doc/|man/'
        ;;
    *.dsc) ;;
    *) usage ;;
    esac
done

echo "lintian --pedantic:"
status=0
lintian --pedantic --display-info --fail-on error,warning "${suppressed[@]}" "${files[@]}" \
    >"$scratch/lintian.log" 2>&1 || status=$?
sed 's/^/  /' "$scratch/lintian.log"
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' "$scratch/lintian.log"; then
    echo "lintian found errors or warnings (status $status)"
    exit 1
fi

failed=no
for deb in "${files[@]}"; do
    case $deb in *.deb) ;; *) continue ;; esac
    rm -rf "$scratch/root"
    dpkg-deb --extract "$deb" "$scratch/root"
    binary=$scratch/root/usr/bin/formulon
    echo "hardening-check of $(basename "$deb"):"
    hardening-check "$binary" >"$scratch/hardening.log" || true
    sed 's/^/  /' "$scratch/hardening.log"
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
done
[ "$failed" = no ]
