#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The steps of a release that run outside the chroots give the same bytes wherever and whenever
# they run, and release.sh tells a good release and rebuild from a bad one:
# - the source tarball, made on one processor and on all of them, under two clocks, time zones,
#   umasks and folders;
# - the finished release (notes, apt repository with the source package, page, sums) of the
#   host's own package and a second architecture's, finished twice under two clocks a year
#   apart: every file the same but the dated .buildinfo records and the sums of them;
# - each architecture's Packages lists its packages alone; every SHA-256 the page shows is the
#   file's whole; finish refuses a package that no .buildinfo names, and write-buildinfo.sh
#   names every file it is given;
# - verify --against the second: every file the same, every record the same packages; a file
#   missing from the rebuild, a changed byte in a package or under apt/, and a record of other
#   package versions each name the file and end 1;
# - check ends 1, naming it, for a missing tag and for an untracked file, and 0 for a tagged,
#   clean commit;
# - sources, with two local mirrors, takes a version that only the snapshot mirror has from
#   there, naming it, and fails, naming it, for a version neither has or with no snapshot.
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

# ---- a release of the host's package and of a second architecture, finished twice.
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
suffix=$(package_suffix)
if ! released_for "$version$suffix" >/dev/null; then
    echo "SKIPPED the finished release: a release has no repository for this system's packages"
    exit 77
fi
made=$scratch/made
deb=$(build_deb "$build" "$made" -D CPACK_DEBIAN_PACKAGE_VERSION="$version$suffix")
arch=$(dpkg-deb --field "$deb" Architecture)
other=arm64
[ "$arch" != arm64 ] || other=amd64
# The same package, called another architecture's.
dpkg-deb --raw-extract "$deb" "$made/other"
sed -i "s/^Architecture: .*/Architecture: $other/" "$made/other/DEBIAN/control"
other_deb=$made/formulon_${version}${suffix}_$other.deb
dpkg-deb --root-owner-group -Zgzip --build "$made/other" "$other_deb" >/dev/null
bash "$root/scripts/release/source-package.sh" "${one[0]}" "$made/source" >/dev/null
# A .buildinfo as dpkg-genbuildinfo writes one, dated by its build, naming DEB.
buildinfo() { # buildinfo DEB DATE QT_VERSION
    printf 'Format: 1.0\nSource: formulon (%s)\nBuild-Date: %s\nChecksums-Sha256:\n' "$version" "$2"
    printf ' %s %s %s\n' "$(sha256sum <"$1" | cut -d' ' -f1)" "$(stat -c %s "$1")" "${1##*/}"
    printf 'Installed-Build-Depends:\n'
    printf ' %s,\n' "cmake (= 3.25.1-1)" "g++ (= 4:12.2.0-3)"
    printf ' qt6-base-dev (= %s)\n' "$3"
}
for copy in release rebuilt; do
    mkdir -p "$scratch/$copy"
    cp "$deb" "$other_deb" "${one[0]}" "$made/source"/*.dsc "$made/source"/*.debian.tar.xz \
        "$scratch/$copy/"
    for file in "$deb" "$other_deb"; do
        name=${file##*/}
        buildinfo "$file" "$(date -u -R -d "$([ $copy = release ] && echo now || echo tomorrow)")" \
            6.4.2+dfsg-10 >"$scratch/$copy/${name%.deb}.buildinfo"
    done
done
(TZ=UTC bash "$release" finish "$scratch/release") >/dev/null
(umask 077 && cd / && TZ=America/Los_Angeles LC_ALL=C "${later[@]}" \
    bash "$release" finish "$scratch/rebuilt") >/dev/null
differ=$({ diff -rq "$scratch/release" "$scratch/rebuilt" || true; } |
    sed "s,$scratch/release/,,; s, and .*,," |
    awk '{ print $2 }' | LC_ALL=C sort | tr '\n' ' ')
expected=$(cd "$scratch/release" && printf '%s\n' ./*.buildinfo SHA256SUMS | sed 's,^\./,,' |
    LC_ALL=C sort | tr '\n' ' ')
[ "$differ" = "$expected" ] ||
    fail "two finishes differ in «$differ», not only in the dated records «$expected»"
commit=$(xz -dc "${one[0]}" | git get-tar-commit-id) || true
grep -q "^Released [0-9-]*, from commit $commit, " "$scratch/release/RELEASE-NOTES.md" ||
    fail "the notes do not name the tarball's commit $commit"
echo "the finished release: the same files a year apart, the records apart" \
    "($(wc -l <"$scratch/release/SHA256SUMS") files)"

# Each architecture's list of packages names its own alone; the source is served too.
codename=$(codename_of "$version$suffix")
for a in "$arch" "$other"; do
    listed=$(sed -n 's/^Architecture: //p' \
        "$scratch/release/apt/dists/$codename/main/binary-$a/Packages" | sort -u | tr '\n' ' ')
    [ "$listed" = "$a " ] || fail "binary-$a/Packages lists the architectures «$listed»"
done
grep -qx "Package: formulon" "$scratch/release/apt/dists/$codename/main/source/Sources" ||
    fail "the repository serves no source package"
echo "the repository: each architecture's packages in its own list, the source package served"

# Every SHA-256 the page shows is that of the whole file it names, as SHA256SUMS has it; the
# package is larger than a block that a partial reader would sum.
/usr/bin/python3 - "$scratch/release" <<'PYTHON' || fail "the page shows a wrong SHA-256"
import re, sys
folder = sys.argv[1]
page = open(f"{folder}/index.html", encoding="utf-8").read()
sums = dict(reversed(line.split()) for line in open(f"{folder}/SHA256SUMS"))
shown = re.findall(r'<a href="([^"]+)">[^<]*</a>[^<]*<br>'
                   r'SHA-256: <code class="sum">([0-9a-f]+)</code>', page)
assert shown, "the page shows no SHA-256"
for name, digest in shown:
    assert sums.get(name) == digest, f"{name}: the page shows {digest}, SHA256SUMS {sums.get(name)}"
    assert ".buildinfo" not in name, f"{name} is dated by its build: no sum of it holds"
print(f"the page: {len(shown)} SHA-256 sums, each the whole file's")
PYTHON

# A built file that no .buildinfo names is refused; the writer of the Windows record names
# every file it is given.
mkdir "$scratch/unrecorded"
cp -r "$scratch/release/." "$scratch/unrecorded/"
rm "$scratch/unrecorded/$(basename "${other_deb%.deb}").buildinfo"
status=0
bash "$release" finish "$scratch/unrecorded" >"$scratch/unrecorded.log" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -qF "no .buildinfo names ${other_deb##*/}" "$scratch/unrecorded.log" ||
    { cat "$scratch/unrecorded.log"; fail "finish took a package that no .buildinfo names"; }
bash "$root/scripts/release/write-buildinfo.sh" "$made/two.buildinfo" win64 "$version" \
    "$deb" "$other_deb"
for kind in Md5 Sha1 Sha256; do
    [ "$(sed -n "/^Checksums-$kind:/,/^[^ ]/p" "$made/two.buildinfo" | grep -c '\.deb$')" -eq 2 ] ||
        fail "write-buildinfo.sh's Checksums-$kind does not name both files"
done
echo "records: a package no .buildinfo names is refused; the Windows record names every file"

# ---- verify, against a rebuild that matches, then against rebuilds with one fault each.
bash "$release" verify "$scratch/release" --against "$scratch/rebuilt" >"$scratch/verify.log" \
    2>&1 || { cat "$scratch/verify.log"; fail "verify found a matching rebuild different"; }
for line in "^same  *${deb##*/}$" "^same  *apt/dists/$codename/Release$" \
    "^record  *formulon_.*\.buildinfo: the same packages, the same files$"; do
    grep -q "$line" "$scratch/verify.log" ||
        { cat "$scratch/verify.log"; fail "verify did not say «$line»"; }
done
echo "verify: every file the same, every record the same packages"
packages=apt/dists/$codename/main/binary-$arch/Packages.gz
fault=$scratch/fault
# rebuilt_with_fault NAME COMMAND...: verify of a copy of the rebuild that COMMAND changed, in it,
# ends 1 and says a line that matches NAME.
rebuilt_with_fault() {
    local name=$1 status=0
    shift
    rm -rf "$fault"
    cp -r "$scratch/rebuilt" "$fault"
    (cd "$fault" && "$@")
    bash "$release" verify "$scratch/release" --against "$fault" >"$scratch/verify.log" 2>&1 ||
        status=$?
    [ "$status" -eq 1 ] && grep -q "$name" "$scratch/verify.log" ||
            { cat "$scratch/verify.log"; fail "verify ended with $status, not 1 naming «$name»"; }
}
changed_byte() { printf 'X' | dd of="$1" bs=1 seek=40 conv=notrunc status=none; }
rebuilt_with_fault "^DIFFERS  *$packages: not rebuilt" rm "$packages"
rebuilt_with_fault "^DIFFERS  *${deb##*/}: " changed_byte "${deb##*/}"
rebuilt_with_fault "^DIFFERS  *apt/dists/$codename/Release: " \
    changed_byte "apt/dists/$codename/Release"
rebuilt_with_fault "in the rebuild: qt6-base-dev 6.4.2+dfsg-10+deb12u1" bash -c \
    'sed -i "s/qt6-base-dev (= .*)/qt6-base-dev (= 6.4.2+dfsg-10+deb12u1)/" ./*.buildinfo'
echo "verify: a missing file, a changed byte in a package and under apt/, and other packages" \
    "each end 1, named"

# ---- check: a tag that is missing, an untracked file, then a commit that can be released.
# The tree as it is, committed in a repository of its own.
repository=$scratch/check
mkdir "$repository"
tar -C "$root" --exclude='./build*' --exclude=node_modules --exclude=.git -cf - . |
    tar -C "$repository" -xf -
git -C "$repository" init -q
git -C "$repository" add -A
git -C "$repository" -c user.name=formulon -c user.email=formulon@localhost commit -q -m tree
mirror=$scratch/mirror
for suite in "${release_suites[@]}"; do
    mkdir -p "$mirror/dists/$suite"
    echo "Suite: $suite" >"$mirror/dists/$suite/Release"
done
check() { # check STATUS LINE: release.sh check ends with STATUS and says LINE
    local status=0
    FORMULON_MIRROR=file://$mirror bash "$repository/scripts/release.sh" check \
        >"$scratch/check.log" 2>&1 || status=$?
    [ "$status" -eq "$1" ] && grep -q "$2" "$scratch/check.log" ||
        { cat "$scratch/check.log"; fail "check ended with $status, not $1 saying «$2»"; }
}
upstream=${version%-*}
git -C "$repository" tag -d "v$upstream" >/dev/null 2>&1 || true
check 1 "there is no tag v$upstream"
git -C "$repository" tag "v$upstream"
touch "$repository/left-behind"
check 1 "the tree is not clean: ?? left-behind"
rm "$repository/left-behind"
check 0 "can be released as $upstream"
echo "check: a missing tag and an untracked file end 1, named; a tagged clean commit 0"

# ---- sources: where a rebuild takes each package a build had. Two local mirrors: today's has
# pkg-a 2.0 and pkg-b 1.0, the snapshot only pkg-a 1.0, the version the build had.
fake_deb() { # fake_deb MIRROR NAME VERSION
    local tree=$scratch/deb-$2-$3
    mkdir -p "$tree/DEBIAN" "$1/pool"
    printf 'Package: %s\nVersion: %s\nArchitecture: all\n' "$2" "$3" >"$tree/DEBIAN/control"
    printf 'Maintainer: t <t@test.invalid>\nDescription: t\n' >>"$tree/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$tree" "$1/pool/${2}_${3}_all.deb" >/dev/null
}
fake_mirror() { # fake_mirror MIRROR NAME=VERSION...
    local mirror=$1 package
    shift
    for package in "$@"; do fake_deb "$mirror" "${package%=*}" "${package#*=}"; done
    mkdir -p "$mirror/dists/bookworm/main/binary-$arch"
    (cd "$mirror" && apt-ftparchive packages pool) |
        gzip -9n >"$mirror/dists/bookworm/main/binary-$arch/Packages.gz"
}
fake_mirror "$scratch/today" pkg-a=2.0 pkg-b=1.0
fake_mirror "$scratch/snapshot" pkg-a=1.0
printf 'Format: 1.0\nInstalled-Build-Depends:\n pkg-a (= 1.0),\n pkg-b (= 1.0)\n' \
    >"$scratch/old.buildinfo"
printf 'Format: 1.0\nInstalled-Build-Depends:\n pkg-c (= 3.0)\n' >"$scratch/none.buildinfo"
sources() { # sources STATUS BUILDINFO [SNAPSHOT]: release.sh sources ends with STATUS
    local status=0
    FORMULON_MIRROR=file://$scratch/today FORMULON_SNAPSHOT_MIRROR=${3:-} bash "$release" \
        sources "$scratch/$2" bookworm "$arch" >"$scratch/sources.out" 2>"$scratch/sources.err" ||
        status=$?
    [ "$status" -eq "$1" ] ||
        { cat "$scratch/sources.err"; fail "sources ended with $status, not $1"; }
}
sources 1 old.buildinfo
grep -q "no mirror has 1 of its packages: pkg-a 1.0" "$scratch/sources.err" ||
    { cat "$scratch/sources.err"; fail "sources did not name pkg-a 1.0, which the mirror lacks"; }
sources 0 old.buildinfo "file://$scratch/snapshot"
[ "$(cat "$scratch/sources.out")" = "file://$scratch/snapshot" ] &&
    grep -q "from the snapshot mirror file://$scratch/snapshot: pkg-a 1.0 $" \
        "$scratch/sources.err" || { cat "$scratch/sources.out" "$scratch/sources.err"
    fail "sources did not take pkg-a 1.0 from the snapshot"; }
sources 1 none.buildinfo "file://$scratch/snapshot"
grep -q "no mirror has 1 of its packages: pkg-c 3.0" "$scratch/sources.err" ||
    { cat "$scratch/sources.err"; fail "sources did not name pkg-c 3.0, which no mirror has"; }
echo "sources: a version only the snapshot has is taken there and named; one none has fails, named"
