#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds what a user downloads twice, from two copies of this tree, and compares the two byte
# for byte: the .deb and, when FORMULON_WINDOWS_QT names the static Qt (scripts/windows-qt/windows-qt.sh
# prints it), formulon.exe, the zip and the installer. The second build differs from the
# first in what must not matter: the folder and the length of its name, the files'
# modification times, the time of the build, the time zone, the umask, the locale and the
# number of jobs. A difference names the file, with what diffoscope says of it.
#
# Usage: tests/reproducible/check.sh
# Environment:
#   FORMULON_WINDOWS_QT        the static Qt for Windows; without it only the .deb is compared
#   FORMULON_REPRODUCIBLE_DIR  the scratch folder, made anew at each run (default
#                              build-reproducible/ in the tree)
# Exit status: 0 the two builds are the same, 1 they differ or a build failed
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
work=${FORMULON_REPRODUCIBLE_DIR:-$root/build-reproducible}
rm -rf "$work"
mkdir -p "$work"
# Nothing from outside sets the time: the builds take it from the tree.
unset SOURCE_DATE_EPOCH

# copy_tree DEST: the tree's files as a fresh clone would have them: modified at the time of
# the copy, with the modes the umask gives. Uncommitted changes to tracked files come along;
# outside git, everything but the build folders.
copy_tree() {
    mkdir -p "$1"
    if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
        git -C "$root" ls-files -z | tar -C "$root" --null -T - --ignore-failed-read -cf -
    else
        tar -C "$root" --exclude='./build*' -cf - .
    fi | tar -xmf - --no-same-permissions -C "$1"
}

# build NAME TZ UMASK LOCALE JOBS: the copy in $work/NAME built under those settings. The
# umask is the copy's too.
build() {
    local name=$1 zone=$2 mask=$3 locale=$4 jobs=$5 started=$SECONDS
    echo "== build $name: TZ=$zone umask $mask LC_ALL=$locale -j$jobs"
    # One chain: a shell ignores set -e in a subshell whose status it tests.
    (
        umask "$mask" && export TZ=$zone LC_ALL=$locale && cd "$work/$name" &&
            cmake --preset default -DBUILD_TESTING=OFF &&
            cmake --build --preset default -j"$jobs" &&
            (cd build && cpack -G DEB) &&
            if [ -n "${FORMULON_WINDOWS_QT:-}" ]; then
                cmake --preset windows -DBUILD_TESTING=OFF &&
                    cmake --build --preset windows -j"$jobs" --target windows_packages
            fi
    ) >"$work/$name.log" 2>&1 || {
        tail -n 40 "$work/$name.log"
        echo "the build $name failed; its log is $work/$name.log"
        exit 1
    }
    echo "built in $((SECONDS - started)) s"
}

ru=C.UTF-8
locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8' && ru=ru_RU.UTF-8
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
# Both copies first, so that both hold the same tree. The second one's files are dated long
# ago, and its longer name shifts every path.
(umask 022 && copy_tree "$work/one")
(umask 077 && copy_tree "$work/the-other-copy" &&
    find "$work/the-other-copy" -exec touch -h -d '2001-02-03 04:05:06 UTC' {} +)
build one UTC0 022 C "$jobs"
build the-other-copy '<+1345>-13:45' 077 "$ru" 1

files=(build/formulon_*_amd64.deb)
if [ -n "${FORMULON_WINDOWS_QT:-}" ]; then
    files+=(build-windows/data/windows/zip/formulon.exe build-windows/formulon-*-win64.zip
        build-windows/formulon-*-win64-setup.exe)
fi
differ=0 same=0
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
if [ -n "${FORMULON_WINDOWS_QT:-}" ]; then
    exe=$work/one/build-windows/data/windows/zip/formulon.exe
    if grep -qaF "$(dirname "$FORMULON_WINDOWS_QT")/src/" "$exe"; then
        echo "FAIL formulon.exe names the Qt's source: $(grep -aoF -m1 \
            "$(dirname "$FORMULON_WINDOWS_QT")/src/" "$exe" | head -n1)"
        differ=$((differ + 1))
    else
        echo "same: formulon.exe names no file of the Qt's source"
        same=$((same + 1))
    fi
fi
echo "reproducible: $same passed, $differ failed"
[ "$differ" -eq 0 ]
