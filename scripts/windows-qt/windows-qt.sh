#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a static Qt (qtbase only) for 64-bit Windows with MinGW-w64, from Debian's own source
# package of the Qt the host has installed, and installs it into a cache folder outside the
# clone. A later run with the same Qt, compiler and options finds it there at once. Prints the
# folder on standard output, and nothing else there; progress goes to standard error.
#
# Usage: scripts/windows-qt/windows-qt.sh [--rebuild] [--key]
#   --rebuild  build anew even when the cache holds this Qt
#   --key      print the folder this Qt is (or would be) in, and do nothing else
# Environment:
#   FORMULON_CACHE        the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/formulon)
#   FORMULON_JOBS         parallel compile jobs (default the processors, at most 8)
#   FORMULON_QT_OPTIONS   more options for Qt's configure, e.g. -DFEATURE_xxx=OFF; they are
#                         part of the cache key
# Exit status: 0 the Qt is there, 1 fetching or building it failed, 2 wrong usage
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"

rebuild=no
key_only=no
while [ $# -gt 0 ]; do
    case $1 in
    --rebuild) rebuild=yes ;;
    --key) key_only=yes ;;
    -h | --help) usage 0 ;;
    *) echo "unknown argument $1" >&2 && usage ;;
    esac
    shift
done

started=$SECONDS

# dpkg-source comes with dpkg-dev; the host's Qt tools (moc, rcc, uic, syncqt) build the target.
install_missing "${mingw_packages[@]}" cmake ninja-build dpkg-dev qt6-base-dev \
    qt6-base-dev-tools >&2

# The Qt the host has: its tools run during the build, so the target must be the same release.
qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
# The compiler calls itself "12-posix", with minor version 0: the package knows better.
gcc_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
gcc_version=${gcc_version%%-*}
toolchain=$root/cmake/mingw-w64.cmake

# Qt's bundled libraries are linked in, so the program needs no DLL of them. Debian's +dfsg
# source has no src/3rdparty/wintab, which tablet events need. Dynamic GL must go with OpenGL,
# or Qt 6.4's Windows platform does not compile; Direct2D stays, or Qt 6.4 does not link.
#
# The rest keeps formulon.exe small (docs/windows.md has the figures): Qt optimised for size,
# in sections of a function each, and without the modules, widgets and features the program
# does not use. The style sheet style and the MIME database go too. Windows draws the text
# (DirectWrite, else GDI), so the Windows platform goes without FreeType
# (scripts/windows-qt/windows-fonts-alone.patch) and Qt without HarfBuzz: the program's
# Russian text needs no shaping, only the font's glyphs. Nothing takes a regular expression,
# so PCRE2 goes too (scripts/windows-qt/pcre2-optional.patch). Qt 6.4 does not build with
# mainwindow, toolbar, menubar or inputdialog off, nor with graphicsview off unless its
# graphics effects stay.
unused=(sql network dbus xml printsupport concurrent opengl dynamicgl vulkan tabletevent
    calendarwidget colordialog filedialog fontdialog fontcombobox errormessage progressdialog
    wizard mdiarea dockwidget statusbar toolbox datetimeedit lcdnumber dial keysequenceedit
    undoview columnview datawidgetmapper graphicsview splashscreen commandlinkbutton
    syntaxhighlighter tablewidget treewidget textmarkdownreader textmarkdownwriter
    textodfwriter pdf movie jpeg gif ico systemtrayicon mimetype style_stylesheet
    harfbuzz regularexpression filesystemmodel)
# From Qt 6.7 the plugin of the Vista style holds the Windows 11 style too, which uses
# QGraphicsView, QCommandLinkButton and QApplication::styleSheet() whatever the features. The
# program's message box and menus take the Vista style, so the plugin stays, without the
# Windows 11 style (scripts/windows-qt/vista-style-alone.patch).
patches=("$root/scripts/windows-qt/windows-fonts-alone.patch"
    "$root/scripts/windows-qt/pcre2-optional.patch")
if dpkg --compare-versions "$qt_version" ge 6.7~; then
    patches+=("$root/scripts/windows-qt/vista-style-alone.patch")
fi
# Qt 6.11 does not compile without style sheets (scripts/windows-qt/tooltip-without-stylesheets.patch).
if dpkg --compare-versions "$qt_version" ge 6.11~; then
    patches+=("$root/scripts/windows-qt/tooltip-without-stylesheets.patch")
fi
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF
    -DQT_HOST_PATH=/usr
    "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$multiarch/cmake"
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DFEATURE_optimize_size=ON
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF
)
for feature in "${unused[@]}"; do
    qt_options+=("-DFEATURE_$feature=OFF")
done
# Qt 6.8 writes a bill of materials of its bundled libraries, PCRE2 among them whether built or
# not; the program has no use for it.
if dpkg --compare-versions "$qt_version" ge 6.8~; then
    qt_options+=(-DQT_GENERATE_SBOM=OFF)
fi
# Set when configuring, with the folders' names mapped to fixed ones (see below).
compile_flags="-ffunction-sections -fdata-sections"
# The user's own, split on blanks as a shell would.
read -r -a extra_options <<<"${FORMULON_QT_OPTIONS:-}"
qt_options+=("${extra_options[@]}")

# The key: what makes two builds differ. The recipe is this script and its patches, so a
# change to either builds Qt anew; compiler packages are in the hash, so a Debian update of
# MinGW does too.
recipe=$(cat "$root/scripts/windows-qt/windows-qt.sh" "${patches[@]}" | sha256sum | cut -c1-12)
patched=$(cat "${patches[@]}" </dev/null | sha256sum | cut -c1-12)
hash=$({
    echo "$recipe"
    printf '%s\n' "${qt_options[@]}" "$compile_flags"
    cat "$toolchain"
    dpkg-query -W -f='${Package} ${Version}\n' "${mingw_packages[@]}"
} | sha256sum | cut -c1-12)
cache=${FORMULON_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/formulon}
name=qt-${qt_version//:/_}-mingw$gcc_version-$hash
prefix=$cache/$name
stamp=$prefix/formulon-qt.txt
if [ "$key_only" = yes ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# One build at a time in a cache: a second run waits, then finds the first one's Qt.
exec 9>"$cache/.lock"
flock 9

if [ "$rebuild" = no ] && [ -f "$stamp" ]; then
    say "cached: $prefix ($((SECONDS - started)) s)"
    echo "$prefix"
    exit 0
fi

# ---- the source: Debian's, with Debian's patches and this script's applied, kept for other
# option sets and named after the patches.
source_tree=$cache/src/qt6-base-${qt_version//:/_}-$patched
if [ ! -f "$source_tree/.formulon-complete" ]; then
    say "fetching the source of qt6-base $qt_version"
    rm -rf "$source_tree"
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    chmod 755 "$scratch"
    apt_folders "$scratch"
    mkdir -p "$scratch/download"
    # The host's own archives as source archives.
    host_deb_sources | sed 's/^deb /deb-src /' >"$scratch/sources.list"
    # apt fetches as the _apt user when it runs as root.
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
        chown -R _apt "$scratch/lists" "$scratch/download"
    fi
    apt_in_folder "$scratch" -o Acquire::Languages=none "${apt_retries[@]}" update >&2 ||
        fail "fetching the source archives' lists failed (the address is above): run again"
    (cd "$scratch/download" &&
        apt_in_folder "$scratch" "${apt_retries[@]}" source --download-only \
            "qt6-base=$qt_version") >&2 ||
        fail "fetching the source of qt6-base $qt_version failed (the address is above): run again"
    mkdir -p "$cache/src"
    dsc=("$scratch"/download/qt6-base_*.dsc)
    dpkg-source -x "${dsc[0]}" "$source_tree.part" >&2
    for patch in "${patches[@]}"; do
        patch -d "$source_tree.part" -p1 --no-backup-if-mismatch <"$patch" >&2
    done
    # The files a patch changed have the time of the extraction, and Qt's rcc stores the times
    # of the files it takes in. Every file newer than the package's changelog entry gets the
    # entry's time, so that the tree is the same at whatever time it was made.
    released=$(dpkg-parsechangelog -l "$source_tree.part/debian/changelog" -S Timestamp)
    find "$source_tree.part" -newermt "@$released" -exec touch -h -d "@$released" {} +
    mv "$source_tree.part" "$source_tree"
    touch "$source_tree/.formulon-complete"
    rm -rf "$scratch"
    trap - EXIT
    say "source ready in $((SECONDS - started)) s: $source_tree"
fi

# ---- the build, in the cache's scratch folder; installed into the keyed folder.
# QtCore keeps its install prefix (QLibraryInfo): configured with a fixed one, the program's
# bytes do not depend on the cache's folder. Qt's CMake packages find their files relative to
# themselves, so the keyed folder serves as well.
configured_prefix=/formulon-qt
jobs=${FORMULON_JOBS:-$(nproc)}
[ "$jobs" -le 8 ] || jobs=8
build=$cache/build/$name
rm -rf "$build" "$prefix"
mkdir -p "$build" "$prefix/share/formulon"
# Qt's toolchain file names the one it was built with: a copy inside the prefix keeps the
# cache independent of where the clone is.
cp "$toolchain" "$prefix/share/formulon/mingw-w64.cmake"
say "configuring Qt $qt_version for x86_64-w64-mingw32 (GCC $gcc_version), log in $build/log"
build_started=$SECONDS
log=$build/log
# The compiler writes source files' names into the objects (assertions, __FILE__): mapped, they
# do not name the cache folder.
maps="-ffile-prefix-map=$source_tree=qtbase -ffile-prefix-map=$build=qtbase-build"
if ! nice -n 10 cmake -S "$source_tree" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/share/formulon/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$configured_prefix" "${qt_options[@]}" \
    "-DCMAKE_C_FLAGS=$compile_flags $maps" "-DCMAKE_CXX_FLAGS=$compile_flags $maps" \
    >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    rm -rf "$prefix"
    say "configure failed; the whole log is $log"
    exit 1
fi
say "building with $jobs jobs"
if ! nice -n 10 cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1 ||
    ! cmake --install "$build" --prefix "$prefix" >>"$log" 2>&1; then
    grep -m 20 -E 'error:|FAILED:' "$log" >&2 || tail -n 40 "$log" >&2
    rm -rf "$prefix"
    say "build failed; the whole log is $log"
    exit 1
fi
build_seconds=$((SECONDS - build_started))
size=$(du -sh "$prefix" | cut -f1)
{
    echo "qt6-base $qt_version, static, for x86_64-w64-mingw32 with GCC $gcc_version"
    echo "built in $build_seconds s with $jobs jobs on $(date -u +%Y-%m-%d); $size installed"
    printf '%s\n' "${qt_options[@]}"
} >"$prefix/formulon-qt.txt.part"
mv "$prefix/formulon-qt.txt.part" "$stamp"
rm -rf "$build"
rmdir "$cache/build" 2>/dev/null || true
say "built in $build_seconds s ($((SECONDS - started)) s in all), $size: $prefix"
echo "$prefix"
