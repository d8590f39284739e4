#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The version suffix of a release's packages, from /etc/os-release as each release writes it,
# and back: a stable Debian by its number, testing and unstable (no VERSION_ID) by their
# codename's number in Debian's list, so that a later release's suffix sorts after an earlier
# one's; a release that no list knows is named, and fails. A release's repository has its
# Debian releases alone.
# Usage: tests/install/suffix.sh
# Exit status: 0 passed, 1 failed, 2 wrong usage
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
[ $# -eq 0 ] || usage
scratch_folder
faults=0
# case OS-RELEASE EXPECTED: package_suffix's answer, or "fails: LINE" for its failure.
case_of() {
    local got status=0
    printf '%b\n' "$1" >"$scratch/os-release"
    got=$(os_release=$scratch/os-release package_suffix 2>"$scratch/err") || status=$?
    [ "$status" -eq 0 ] || got="fails: $(cat "$scratch/err")"
    if [ "$got" != "$2" ]; then
        echo "FAIL for «$1»: «$got», not «$2»"
        faults=$((faults + 1))
    fi
}
case_of 'ID=debian\nVERSION_ID="12"\nVERSION_CODENAME=bookworm' "~deb12"
case_of 'ID=debian\nVERSION_ID="13"\nVERSION_CODENAME=trixie' "~deb13"
case_of 'ID=debian\nVERSION_CODENAME=forky' "~deb14"
case_of 'ID=debian\nVERSION_CODENAME=nowhere' \
    "fails: suffix: Debian «nowhere» has no release number in $scratch/os-release or in $debian_releases (distro-info-data)"
case_of 'ID=ubuntu\nVERSION_ID="24.04"' "~ubuntu2404"
dpkg --compare-versions "1.0.0~deb14" gt "1.0.0~deb13" || fail "~deb14 does not sort after ~deb13"

# check WHAT GOT EXPECTED
check() {
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: «$2», not «$3»"
        faults=$((faults + 1))
    fi
}
check "codename_of ~deb14" "$(codename_of 1.0.0~deb14)" forky
check "codename_of ~deb12" "$(codename_of 1.0.0~deb12)" bookworm
check "codename_of ~ubuntu2404" "$(codename_of 1.0.0~ubuntu2404 || echo none)" none
check "released_for ~deb13" "$(released_for 1.0.0~deb13)" trixie
check "released_for ~deb14" "$(released_for 1.0.0~deb14 2>&1 || true)" \
    "suffix: 1.0.0~deb14 is for Debian forky, which a release does not cover (it has ${release_suites[*]})"
[ "$faults" -eq 0 ] || fail "$faults fault(s)"
echo "the suffixes of Debian 12, 13 and 14 (by its codename) and Ubuntu, and back"
