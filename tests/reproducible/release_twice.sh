#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The steps of a release that run outside the chroots give the same bytes wherever and whenever
# they run, and `release.sh verify` tells a rebuild that matches from one that does not:
# - the source tarball, made on one processor and on all of them, under two clocks, time zones,
#   umasks and folders;
# - the finished release (notes, apt repository, page, sums) of the host's own package,
#   finished twice under two clocks a year apart;
# - verify --against the second finds every file the same; with one byte changed in a rebuilt
#   file it names that file, and the package whose version differs in the .buildinfo.
# Usage: tests/reproducible/release_twice.sh BUILD_DIR
# Exit status: 0 passed, 77 the tarball passed and the rest was skipped on a Debian release
# that a release does not cover, 1 failed, 2 wrong usage
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
[ $# -eq 1 ] || usage
build=$(realpath "$1")
scratch_folder
release=$root/scripts/release.sh
later=(faketime -f '+400d')

# The tarball is made from a commit. A tree without one, unpacked from a tarball, is committed
# first in a scratch repository, as a maintainer's clone holds it.
if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" != "$root" ]; then
    copy=$scratch/repository
    mkdir "$copy"
    tar -C "$root" --exclude='./build*' --exclude=node_modules -cf - . | tar -C "$copy" -xf -
    git -C "$copy" init -q
    git -C "$copy" add -A
    git -C "$copy" -c user.name=formulon -c user.email=formulon@localhost commit -q -m tree
    release=$copy/scripts/release.sh
    echo "the tree is not a git checkout: committed in a scratch repository"
fi

# ---- the tarball of HEAD, twice, the second with a user's own xz settings.
(umask 022 && TZ=UTC taskset -c 0 bash "$release" tarball "$scratch/tar one")
(umask 077 && cd / && export TZ=Asia/Vladivostok XZ_DEFAULTS=--check=sha256 XZ_OPT=-e &&
    "${later[@]}" bash "$release" tarball "$scratch/tar two")
one=("$scratch/tar one"/formulon-*.tar.xz)
two=("$scratch/tar two"/formulon-*.tar.xz)
cmp "${one[0]}" "${two[0]}" || fail "two tarballs of one commit differ"
# A block header that carries its sizes is the multi-threaded format, which xz writes only where
# memory allows: on a smaller machine the same command writes other bytes.
xz -lvv --robot "${one[0]}" | awk -F'\t' '$1 == "block" && $13 != "--" { exit 1 }' ||
    fail "the tarball is in xz's multi-threaded format, which differs with the machine's memory"
echo "the tarball: the same on one processor and on $(nproc), a year apart, in one format"

# ---- a release of the host's package, finished twice.
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
if ! released_for "$version$(package_suffix)" >/dev/null; then
    echo "SKIPPED the finished release: a release has no repository for this system's packages"
    exit 77
fi
made=$scratch/made
deb=$(build_deb "$build" "$made" -D CPACK_DEBIAN_PACKAGE_VERSION="$version$(package_suffix)")
# A .buildinfo as the chroot's build writes it, of a few packages.
buildinfo() {
    printf 'Format: 1.0\nSource: formulon\nInstalled-Build-Depends:\n'
    printf ' %s,\n' "cmake (= 3.25.1-1)" "g++ (= 4:12.2.0-3)" | sed '$s/,$//'
    printf ' qt6-base-dev (= %s)\n' "$1"
}
for copy in release rebuilt; do
    mkdir -p "$scratch/$copy"
    cp "$deb" "${one[0]}" "$scratch/$copy/"
    buildinfo 6.4.2+dfsg-10 >"$scratch/$copy/formulon_$version$(package_suffix)_amd64.buildinfo"
done
(TZ=UTC bash "$release" finish "$scratch/release") >/dev/null
(umask 077 && cd / && TZ=America/Los_Angeles LC_ALL=C "${later[@]}" \
    bash "$release" finish "$scratch/rebuilt") >/dev/null
diff -r "$scratch/release" "$scratch/rebuilt" || fail "a release finished twice differs"
commit=$(xz -dc "${one[0]}" | git get-tar-commit-id) || true
grep -q "^Released [0-9-]*, from commit $commit, " "$scratch/release/RELEASE-NOTES.md" ||
    fail "the notes do not name the tarball's commit $commit"
echo "the finished release: the same files a year apart ($(wc -l <"$scratch/release/SHA256SUMS") files)"

# ---- verify, against a rebuild that matches and one that does not.
bash "$release" verify "$scratch/release" --against "$scratch/rebuilt" >"$scratch/verify.log" 2>&1 ||
    { cat "$scratch/verify.log"; fail "verify found a matching rebuild different"; }
grep -q '^same  *formulon_.*\.deb$' "$scratch/verify.log" ||
    { cat "$scratch/verify.log"; fail "verify did not name the package the same"; }
echo "verify: every file the same"
changed=$(basename "$deb")
printf 'X' | dd of="$scratch/rebuilt/$changed" bs=1 seek=200 conv=notrunc status=none
buildinfo 6.4.2+dfsg-10+deb12u1 >"$scratch/rebuilt/formulon_$version$(package_suffix)_amd64.buildinfo"
status=0
bash "$release" verify "$scratch/release" --against "$scratch/rebuilt" >"$scratch/verify.log" 2>&1 ||
    status=$?
[ "$status" -eq 1 ] || { cat "$scratch/verify.log"; fail "verify ended with $status, not 1"; }
grep -q "^DIFFERS  *$changed" "$scratch/verify.log" ||
    { cat "$scratch/verify.log"; fail "verify did not name $changed"; }
grep -q 'qt6-base-dev 6.4.2+dfsg-10 in the release, 6.4.2+dfsg-10+deb12u1 here' \
    "$scratch/verify.log" || { cat "$scratch/verify.log"; fail "verify did not name qt6-base-dev"; }
echo "verify: one changed byte names $changed, and the package whose version differs"
