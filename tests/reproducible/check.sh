#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds what a user downloads more than once, and compares the builds byte for byte:
# - the Debian package, from the source package of this tree, with reprotest, which builds it
#   twice with dpkg-buildpackage, the second time varying the environment, the build path,
#   the kernel version uname gives, address space randomisation, the number of CPUs, the time
#   (faketime), HOME, the locale, PATH, the time zone and the umask. Not varied: the user and
#   group (reprotest needs a second user with sudo for it), the order of directory entries
#   (disorderfs, a FUSE mount) and the host and domain name (a namespace of root's);
# - the same source package built twice with sbuild in unshare mode, as a release builds it;
# - when FORMULON_WINDOWS_QT names the static Qt (scripts/windows-qt/windows-qt.sh prints it),
#   formulon.exe, the zip and the installer, from two copies of this tree, the second in
#   another folder with a longer name, its files dated long ago, under another time zone,
#   umask and locale and with one job: reprotest knows no build of them.
# A difference names the file, with what diffoscope says of it.
#
# Usage: tests/reproducible/check.sh
# Environment:
#   FORMULON_WINDOWS_QT        the static Qt for Windows; without it the Windows files are not
#                              compared
#   FORMULON_REPRODUCIBLE_DIR  the scratch folder, made anew at each run (default
#                              build-reproducible/ in the tree)
# Exit status: 0 the builds are the same, 1 they differ or a build failed
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
work=${FORMULON_REPRODUCIBLE_DIR:-$root/build-reproducible}
rm -rf "$work"
mkdir -p "$work"
# Nothing from outside sets the time: the builds take it from the tree.
unset SOURCE_DATE_EPOCH
install_missing sbuild mmdebstrap uidmap reprotest faketime debhelper dpkg-dev

# copy_tree DEST: the tree's files as a fresh clone would have them: modified at the time of
# the copy, with the modes the umask gives. Uncommitted changes to tracked files come along;
# outside git, everything but the build folders.
copy_tree() {
    mkdir -p "$1"
    if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
        git -C "$root" ls-files -z | tar -C "$root" --null -T - --ignore-failed-read -cf -
    else
        tar -C "$root" --exclude='./build*' --exclude=node_modules -cf - .
    fi | tar -xmf - --no-same-permissions -C "$1"
}

# build NAME TZ UMASK LOCALE JOBS: the Windows files of the copy in $work/NAME built under those
# settings. The umask is the copy's too.
build() {
    local name=$1 zone=$2 mask=$3 locale=$4 jobs=$5 started=$SECONDS
    echo "== build $name: TZ=$zone umask $mask LC_ALL=$locale -j$jobs"
    # One chain: a shell ignores set -e in a subshell whose status it tests.
    (
        umask "$mask" && export TZ=$zone LC_ALL=$locale && cd "$work/$name" &&
            cmake --preset windows -DBUILD_TESTING=OFF &&
            cmake --build --preset windows -j"$jobs" --target windows_packages
    ) >"$work/$name.log" 2>&1 || {
        tail -n 40 "$work/$name.log"
        echo "the build $name failed; its log is $work/$name.log"
        exit 1
    }
    echo "built in $((SECONDS - started)) s"
}

differ=0 same=0
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# ---- the Debian package: reprotest, then sbuild twice.
(umask 022 && copy_tree "$work/tree")
version=$(dpkg-parsechangelog -l "$work/tree/debian/changelog" -S Version)
upstream=${version%-*}
mkdir "$work/debian"
tar -C "$work/tree" --transform "s,^\.,formulon-$upstream," -cf - . |
    xz --threads=1 -c >"$work/debian/formulon_$upstream.orig.tar.xz"
bash "$root/scripts/release/source-package.sh" "$work/debian/formulon_$upstream.orig.tar.xz" \
    "$work/debian" >/dev/null 2>&1
dsc=$work/debian/formulon_$version.dsc
# The builds leave the tests out, and so need none of what they take.
install_build_deps "$work/tree" -Pnocheck
variations=+environment,+build_path,+kernel,+aslr,+num_cpus,+time,+home,+locales,+exec_path
variations=$variations,+timezone,+umask,-user_group,-fileordering,-domain_host
echo "== reprotest of $(basename "$dsc"): $variations"
if (cd "$work/debian" && DEB_BUILD_PROFILES=nocheck \
    DEB_BUILD_OPTIONS="nocheck noautodbgsym parallel=$jobs" \
    reprotest --variations="$variations" --store-dir="$work/reprotest" "$dsc" -- null \
    >"$work/reprotest.log" 2>&1); then
    echo "same formulon_${version}_$(dpkg --print-architecture).deb, built twice by reprotest"
    same=$((same + 1))
else
    grep -v '^ *\(cd\|/usr/bin\|make\|\[\)' "$work/reprotest.log" | tail -n 60
    echo "FAIL reprotest: the two builds differ, or one failed; its log is $work/reprotest.log"
    differ=$((differ + 1))
fi
# Both sbuild builds at once, in one chroot tarball. sbuild's unshare mode makes a user
# namespace, which the kernel makes for no process in a chroot (as in scripts/chroot-test.sh).
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
if ! namespaces_here; then
    echo "SKIPPED the two sbuild builds: they need a user namespace (above)"
elif in_namespaces mmdebstrap --mode=unshare --variant=buildd --format=tar \
    --aptopt='Acquire::Retries "5"' "$suite" "$work/chroot.tar" "$(debian_mirror)" \
    >"$work/mmdebstrap.log" 2>&1; then
    for copy in one two; do
        mkdir "$work/sbuild-$copy"
        in_namespaces_owned=("$work/sbuild-$copy")
        (cd "$work/sbuild-$copy" && in_namespaces env DEB_BUILD_PROFILES=nocheck \
            DEB_BUILD_OPTIONS="nocheck noautodbgsym" sbuild --profiles=nocheck \
            --chroot-mode=unshare --chroot="$work/chroot.tar" --dist="$suite" --no-run-lintian \
            --no-run-piuparts --no-run-autopkgtest --no-source-only-changes \
            --nolog --build-dir="$work/sbuild-$copy" "$dsc" >"$work/sbuild-$copy.log" 2>&1) &
    done
    wait
    built=("$work"/sbuild-one/formulon_*.deb)
    if [ -f "${built[0]}" ] && cmp -s "${built[0]}" "$work/sbuild-two/${built[0]##*/}"; then
        echo "same ${built[0]##*/}, built twice by sbuild"
        same=$((same + 1))
    else
        tail -n 20 "$work"/sbuild-*.log
        echo "FAIL sbuild: the two builds of $(basename "$dsc") differ, or one failed"
        differ=$((differ + 1))
    fi
else
    tail -n 20 "$work/mmdebstrap.log"
    echo "FAIL mmdebstrap could not make the $suite chroot for sbuild"
    differ=$((differ + 1))
fi

# ---- the Windows files.
if [ -z "${FORMULON_WINDOWS_QT:-}" ]; then
    echo "reproducible: $same passed, $differ failed (the Windows files not built)"
    [ "$differ" -eq 0 ]
    exit
fi
ru=C.UTF-8
locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8' && ru=ru_RU.UTF-8
# Both copies first, so that both hold the same tree. The second one's files are dated long
# ago, and its longer name shifts every path.
(umask 022 && copy_tree "$work/one")
(umask 077 && copy_tree "$work/the-other-copy" &&
    find "$work/the-other-copy" -exec touch -h -d '2001-02-03 04:05:06 UTC' {} +)
build one UTC0 022 C "$jobs"
build the-other-copy '<+1345>-13:45' 077 "$ru" 1

files=(build-windows/data/windows/zip/formulon.exe build-windows/formulon-*-win64.zip
    build-windows/formulon-*-win64-setup.exe)
for pattern in "${files[@]}"; do
    first=$(cd "$work/one" && { compgen -G "$pattern" || true; })
    if [ -z "$first" ] || [ ! -f "$work/the-other-copy/$first" ]; then
        echo "FAIL $pattern: not built in both copies"
        differ=$((differ + 1))
        continue
    fi
    if cmp -s "$work/one/$first" "$work/the-other-copy/$first"; then
        echo "same $first ($(stat -c %s "$work/one/$first") bytes)"
        same=$((same + 1))
        continue
    fi
    differ=$((differ + 1))
    sizes="$(stat -c %s "$work/one/$first") and $(stat -c %s "$work/the-other-copy/$first")"
    echo "FAIL $first differs: $sizes bytes, $(cmp -l "$work/one/$first" \
        "$work/the-other-copy/$first" 2>/dev/null | wc -l) of them apart; diffoscope says:"
    # Without the disassembly, which takes minutes for formulon.exe and says no more than
    # the headers and the hex dump.
    (cd "$work" && timeout 300 diffoscope --no-progress --exclude-command=--disassemble \
        --text - "one/$first" "the-other-copy/$first" | head -n 80) || true
done
# Nor does the exe name the Qt's source tree in the cache: a source path compiled into Qt
# would differ between two machines.
exe=$work/one/build-windows/data/windows/zip/formulon.exe
if grep -qaF "$(dirname "$FORMULON_WINDOWS_QT")/src/" "$exe"; then
    echo "FAIL formulon.exe names the Qt's source: $(grep -aoF -m1 \
        "$(dirname "$FORMULON_WINDOWS_QT")/src/" "$exe" | head -n1)"
    differ=$((differ + 1))
else
    echo "same: formulon.exe names no file of the Qt's source"
    same=$((same + 1))
fi
echo "reproducible: $same passed, $differ failed"
[ "$differ" -eq 0 ]
