#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release tool: checks that a commit can be released, makes the release, finishes a release
# folder, and checks a downloaded release by building it again. docs/release.md says what each
# file of a release is and how to check it.
#
# Usage: scripts/release.sh COMMAND [ARGUMENTS]
#   check                 HEAD is tagged vUPSTREAM, the tree is clean (no untracked file
#                         either), the changelog's newest entry and project(VERSION) agree and
#                         the entry is dated, and the Debian mirror can be reached; names every
#                         fault found
#   build [--reuse-chroots]
#                         check, then make the release of HEAD into dist/formulon-UPSTREAM/:
#                         the source tarball; the source package made of it (dpkg-source);
#                         from that, with sbuild in unshare mode, the .deb, .buildinfo and
#                         .changes of each Debian release and architecture, all at once with
#                         the Windows files, built in a chroot made by mmdebstrap; then what
#                         finish writes; then each package installed from the release's
#                         repository in a fresh chroot. Needs no root (in_namespaces in
#                         lib.sh). --reuse-chroots builds in the last release's chroot
#                         tarballs (quicker; for trying the tool, not for a release)
#   verify DIR [--against REBUILT] [--reuse-chroots]
#                         checks a downloaded release in DIR (its tarball, SHA256SUMS,
#                         SHA256SUMS.asc with formulon-archive-keyring.gpg, windows-signatures/
#                         and whatever else was downloaded): the signature and the sums, then
#                         has the tarball's own release.sh rebuild it. --against compares with
#                         a rebuild made before instead. Needs neither the gpg key nor the
#                         certificate
#   rebuild DIR [--reuse-chroots]
#                         builds the release in DIR again from its tarball into DIR-rebuilt/,
#                         each build with the packages its .buildinfo names, at their
#                         versions (see sources), and the release's Windows signatures
#                         attached; then compares every file to the byte, and each Debian
#                         .buildinfo, which is dated, as a record: the same packages, the same
#                         files
#   sources BUILDINFO SUITE ARCH
#                         where a rebuild takes each package the build had: the mirror, else
#                         FORMULON_SNAPSHOT_MIRROR, naming what it takes from there; fails,
#                         naming them, when no mirror has some
#   finish DIR            writes into a folder of built files the release notes, the apt
#                         repository (binary packages and the source package), the download
#                         page index.html, SHA256SUMS and, given a key, the signatures
#   tarball OUT           writes the source tarball of HEAD into the folder OUT
#   -h, --help            prints this
# Environment:
#   FORMULON_GPG_KEY      a key in gpg's keyring (GNUPGHOME is respected): signs SHA256SUMS
#                         (SHA256SUMS.asc) and the apt repository (InRelease, Release.gpg), and
#                         is exported beside them as formulon-archive-keyring.gpg
#   FORMULON_SIGN_P12, FORMULON_SIGN_PASSWORD, FORMULON_SIGN_TIMESTAMP_URL
#                         sign the Windows files; their signatures go to windows-signatures/
#   FORMULON_RELEASE_WORK where the chroot tarballs and caches live (default
#                         ~/.cache/formulon/release)
#   FORMULON_MIRROR       the Debian mirror of the chroots (default: the host's)
#   FORMULON_SNAPSHOT_MIRROR
#                         for rebuild and sources: an archive of Debian as it was when the
#                         release was made, for the packages the mirror no longer has
#   SOURCE_DATE_EPOCH     for finish: the release's time (default: the changelog entry's)
# Exit status:
#   0  done: the commit can be released, the release is made, or every file is the same
#   1  a check failed, a build failed, a package is to be had from no mirror, or a file of the
#      release differs from its rebuild
#   2  wrong usage, or no user namespaces and no root for the chroots
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
# What is published is readable by everyone, whatever the caller's umask.
umask 022

changelog=$root/debian/changelog
# The builds of a release: a Debian release and an architecture each, each built by sbuild from
# the one source package. The Windows files are built on Debian 13: its Qt 6.8 is supported
# longer than Debian 12's 6.4.
builds=()
for arch in amd64 arm64; do
    for suite in "${release_suites[@]}"; do builds+=("$suite-$arch"); done
done
windows_suite=trixie

# ---- check

# release_version: the Debian version of the changelog's newest entry (1.0.0-1).
release_version() {
    dpkg-parsechangelog -l "$changelog" -S Version
}

# upstream_version: its upstream part (1.0.0), which the tag, the tarball and the program say.
upstream_version() {
    local version
    version=$(release_version)
    version=${version%-*}
    echo "${version#*:}"
}

# mirror_reachable SUITE: the mirror's Release file of SUITE can be fetched, retried as every
# fetch of a release is.
mirror_reachable() {
    local mirror scratch status=0
    mirror=$(debian_mirror)
    scratch=$(mktemp -d)
    /usr/lib/apt/apt-helper -o Acquire::Retries=3 download-file \
        "$mirror/dists/$1/Release" "$scratch/Release" >"$scratch/log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || sed 's/^/  /' "$scratch/log" >&2
    rm -rf "$scratch"
    return "$status"
}

cmd_check() {
    local faults=0 version project_version date suite
    cd "$root"
    version=$(upstream_version)
    project_version=$(sed -n -E 's/^project\(formulon VERSION ([^ )]+).*/\1/p' CMakeLists.txt)
    if [ "$version" != "$project_version" ]; then
        say "the changelog's newest entry is $(release_version), project(VERSION) is" \
            "${project_version:-missing}"
        faults=$((faults + 1))
    fi
    date=$(dpkg-parsechangelog -l "$changelog" -S Date 2>/dev/null || true)
    if [ -z "$date" ] || ! date -d "$date" >/dev/null 2>&1; then
        say "the changelog's entry $version has no date that can be read: «$date»"
        faults=$((faults + 1))
    fi
    if ! git rev-parse --verify -q "refs/tags/v$version^{commit}" >/dev/null; then
        say "there is no tag v$version: tag the commit to release (git tag v$version)"
        faults=$((faults + 1))
    elif [ "$(git rev-parse "v$version^{commit}")" != "$(git rev-parse HEAD)" ]; then
        say "the tag v$version is $(git rev-parse --short "v$version^{commit}"), not HEAD" \
            "$(git rev-parse --short HEAD)"
        faults=$((faults + 1))
    fi
    if [ -n "$(git status --porcelain)" ]; then
        say "the tree is not clean: $(git status --porcelain | head -n 3 | tr '\n' ' ')"
        faults=$((faults + 1))
    fi
    for suite in "${release_suites[@]}"; do
        if ! mirror_reachable "$suite"; then
            say "the mirror $(debian_mirror) gives no $suite: check the network or" \
                "FORMULON_MIRROR, and run again"
            faults=$((faults + 1))
        fi
    done
    if [ "$faults" -gt 0 ]; then
        say "$faults fault(s): $(git rev-parse --short HEAD) is not released"
        return 1
    fi
    say "$(git rev-parse --short HEAD) can be released as $version"
}

# ---- the source tarball

# make_tarball COMMIT OUT: the commit's tree under one top folder. git archive gives every entry
# the commit's time and fixed owners and modes. xz with one thread writes the same bytes on every
# machine: with more it writes the multi-threaded format, but falls back to the single-threaded
# one where memory is short. The user's own xz settings are left out.
make_tarball() {
    local name
    name=$(git -C "$root" show "$1:debian/changelog" | dpkg-parsechangelog -l- -S Version)
    name=${name%-*}
    name=formulon-${name#*:}
    mkdir -p "$2"
    git -C "$root" archive --format=tar --prefix="$name/" "$1" |
        env -u XZ_DEFAULTS -u XZ_OPT xz --threads=1 -9 -c >"$2/$name.tar.xz.part"
    mv "$2/$name.tar.xz.part" "$2/$name.tar.xz"
    echo "$2/$name.tar.xz"
}

cmd_tarball() {
    [ $# -eq 1 ] || usage
    make_tarball HEAD "$(realpath -m "$1")" >/dev/null
}

# ---- the builds

# tarball_epoch TARBALL: the time of the tarball's entries, which is its commit's.
tarball_epoch() {
    local first
    # tar ends with SIGPIPE once the first line is read: that is not a failure.
    first=$({ tar -tvf "$1" --full-time --utc --numeric-owner || true; } | head -n 1)
    date -u -d "$(awk '{ print $4 " " $5 }' <<<"$first")" +%s
}

work=${FORMULON_RELEASE_WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/formulon/release}

# in_chroot SUITE ARCH TARBALL LOG IN_CHROOT_OPTION... -- COMMAND...: COMMAND in a fresh chroot
# (scripts/in-chroot.sh), in the tree of TARBALL, its output in LOG.
in_chroot() {
    local suite=$1 arch=$2 tarball=$3 log=$4 options=()
    shift 4
    while [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    bash "$root/scripts/in-chroot.sh" --arch "$arch" --source "$tarball" --cache "$work/cache" \
        "${options[@]}" "$suite" "$@" >"$log" 2>&1
}

# source_package TARBALL OUT LOG: the source package of the tarball, made in a chroot of the
# Debian release the Windows files are built on, into OUT.
source_package() {
    local out=$2
    mkdir -p "$out"
    cp "$1" "$out/"
    in_chroot "$windows_suite" amd64 "$1" "$3" --out "$out" -- \
        bash scripts/release/source-package.sh "/root/out/${1##*/}" /root/out || return 1
    rm "$out/${1##*/}"
    compgen -G "$out/formulon_*.dsc" >/dev/null
}

# build_chroot BUILD: the chroot tarball sbuild builds BUILD in, made by mmdebstrap (the buildd
# variant, as Debian's buildds have) unless the last release's is to be reused. A rebuild's
# holds every package the release's build had, installed at its version (rebuild_pins/BUILD)
# from the mirror or the snapshot mirror named beside them, with the lists of both: sbuild then
# installs nothing and fetches no list, so a snapshot mirror on this machine's disk, which it
# would not see, serves too.
rebuild_pins=""
build_chroot() {
    local suite=${1%-*} arch=${1#*-} tarball=$work/chroots/$1.tar options=() snapshot="" pins
    if [ -n "$rebuild_pins" ]; then
        tarball=$work/chroots/rebuild-$1.tar
        # Where mmdebstrap's root, who may not enter this user's folders, reads it.
        pins=$(mktemp)
        chmod 644 "$pins"
        cp "$rebuild_pins/$1" "$pins"
        options=(--setup-hook="mkdir -p \"\$1/etc/apt/preferences.d\" &&
            cp $pins \"\$1/etc/apt/preferences.d/formulon-rebuild\""
            --include="$(sed -n 's/^Package: //p' "$pins" | paste -sd,)"
            --skip=cleanup/apt/lists)
        snapshot=$(cat "$rebuild_pins/$1.snapshot")
    fi
    if [ "$reuse_chroots" = yes ] && [ -f "$tarball" ]; then
        echo "$tarball"
        return
    fi
    mkdir -p "$work/chroots"
    [ "$arch" = "$(dpkg --print-architecture)" ] || emulate "$arch" >&2
    in_namespaces mmdebstrap --mode=unshare --variant=buildd --format=tar --arch="$arch" \
        --aptopt='Acquire::Retries "5"' "${options[@]}" "$suite" "$tarball.part" \
        "$(deb_line "$(debian_mirror)" "$suite")" \
        ${snapshot:+"$(deb_line "$snapshot" "$suite")"} >&2 || return 1
    [ -z "$rebuild_pins" ] || rm -f "$pins"
    mv "$tarball.part" "$tarball"
    echo "$tarball"
}

# build_packages BUILD DSC OUT LOG: the .deb, .buildinfo and .changes of one Debian release and
# architecture, built by sbuild in unshare mode from the source package DSC into OUT. The
# version suffix (~deb12) comes in sbuild's own binary-only changelog entry, dated at the
# release's entry. The unit and window tests run in the build; emulated, given longer.
build_packages() {
    local build=$1 dsc=$2 out=$3 log=$4 suite=${1%-*} arch=${1#*-} chroot options no_update
    mkdir -p "$out"
    {
        chroot=$(build_chroot "$build") || return 1
        options="noautodbgsym parallel=$(nproc)"
        [ "$arch" = "$(dpkg --print-architecture)" ] ||
            options="$options formulon-timeout-multiplier=5"
        # A rebuild's chroot has every package and its lists already (build_chroot).
        no_update=()
        [ -z "$rebuild_pins" ] || no_update=(--no-apt-update)
        in_namespaces_owned=("$out")
        (cd "$out" && in_namespaces env DEB_BUILD_OPTIONS="$options" sbuild \
            --chroot-mode=unshare --chroot="$chroot" --dist="$suite" --arch="$arch" \
            --append-to-version="~deb$(debian_number "$suite")" \
            --binNMU-timestamp="$(dpkg-parsechangelog -l "$changelog" -S Timestamp)" \
            --maintainer="$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" \
            --no-apt-upgrade --no-apt-distupgrade "${no_update[@]}" \
            --no-run-lintian --no-run-piuparts --no-run-autopkgtest --no-source-only-changes \
            --nolog --build-dir="$out" "$dsc")
    } >"$log" 2>&1
}

# build_windows TARBALL OUT LOG: the Windows files (scripts/release/windows-files.sh), in a chroot
# of windows_suite; a rebuild's with the packages of the release's. A windows-signatures/
# folder in OUT is attached instead of signing.
build_windows() {
    local pinned=()
    [ -z "$rebuild_pins" ] || pinned=(--pin "$rebuild_pins/windows"
        --also-from "$(cat "$rebuild_pins/windows.snapshot")")
    mkdir -p "$2"
    in_chroot "$windows_suite" amd64 "$1" "$3" --out "$2" "${pinned[@]}" -- \
        bash scripts/release/windows-files.sh /root/out
}

# all_builds TARBALL SOURCE BUILDS_DIR: every build of the release at once, each into
# BUILDS_DIR/BUILD with its log BUILDS_DIR/BUILD.log; fails when one failed, after the end of
# its log.
all_builds() {
    local tarball=$1 dsc build failed=no
    local -A pids
    dsc=$(echo "$2"/formulon_*.dsc)
    for build in "${builds[@]}"; do
        build_packages "$build" "$dsc" "$3/$build" "$3/$build.log" &
        pids[$build]=$!
    done
    build_windows "$tarball" "$3/windows" "$3/windows.log" &
    pids[windows]=$!
    for build in "${builds[@]}" windows; do
        if wait "${pids[$build]}"; then
            say "$build: built"
        else
            say "$build: FAILED; the end of $3/$build.log:"
            tail -n 30 "$3/$build.log" >&2
            failed=yes
        fi
    done
    [ "$failed" = no ]
}

# collect SOURCE BUILDS_DIR DEST: the files the builds made, into the release folder, and the
# packages checked as Debian's archive checks them (tests/install/check_package.sh).
collect() {
    local build
    cp "$1"/formulon_*.dsc "$1"/formulon_*.debian.tar.xz "$3/"
    for build in "${builds[@]}"; do
        cp "$2/$build"/formulon_*.deb "$2/$build"/formulon_*.buildinfo "$3/"
    done
    cp "$2"/windows/*.zip "$2"/windows/*-setup.exe "$2"/windows/*.buildinfo \
        "$2/windows/windows-qt.txt" "$3/"
    if [ -d "$2/windows/windows-signatures" ]; then
        mkdir -p "$3/windows-signatures"
        cp "$2"/windows/windows-signatures/*.p7 "$3/windows-signatures/"
    fi
    # The .dsc beside its orig tarball, under the name Debian gives it.
    bash "$root/tests/install/check_package.sh" "$1"/formulon_*.dsc "$3"/formulon_*.deb \
        >"$2/lintian.log" 2>&1 || { cat "$2/lintian.log" >&2; fail "a package failed its checks"; }
    say "the source package and ${#builds[@]} packages passed lintian and hardening-check"
}

# installed_everywhere RELEASE TARBALL LOGS: the finished release's packages installed from its
# apt repository, started and removed, in a fresh chroot of each build's Debian release and
# architecture (scripts/release/installed.sh); in the Windows one's, the source package fetched
# with apt-get source and its build dependencies installed with apt-get build-dep.
installed_everywhere() {
    local build failed=no
    local -A pids
    local with_source
    for build in "${builds[@]}"; do
        with_source=()
        [ "$build" != "$windows_suite-amd64" ] || with_source=(--source)
        in_chroot "${build%-*}" "${build#*-}" "$2" "$3/$build-installed.log" --in "$1" -- \
            bash scripts/release/installed.sh "${with_source[@]}" /root/in &
        pids[$build]=$!
    done
    for build in "${builds[@]}"; do
        if wait "${pids[$build]}"; then
            say "$build: installed from the repository and started"
        else
            say "$build: installing FAILED; the end of $3/$build-installed.log:"
            tail -n 30 "$3/$build-installed.log" >&2
            failed=yes
        fi
    done
    [ "$failed" = no ] || exit 1
}

# on_the_next_debian TARBALL LOGS RELEASE: the newest Debian release's amd64 package installed and
# started on the Debian after it (Debian 13's on forky), whose users have it until a release
# builds for theirs. Skipped, saying why, where Debian's list names no next release or the
# mirror does not have it yet.
on_the_next_debian() {
    local newest=${release_suites[-1]} next
    next=$(awk -F, -v number="$(($(debian_number "$newest") + 1))" '$1 == number { print $3 }' \
        "$debian_releases")
    if [ -z "$next" ] || ! mirror_reachable "$next" 2>/dev/null; then
        say "the Debian after $newest${next:+ ($next)} is not to be had:" \
            "its packages are not tried there"
        return 0
    fi
    if in_chroot "$next" amd64 "$1" "$2/$next-amd64-installed.log" --in "$3" -- \
        bash scripts/release/installed.sh /root/in "$newest"; then
        say "$next-amd64: the package of $newest installed and started"
    else
        say "$next-amd64: the package of $newest FAILED; the end of $2/$next-amd64-installed.log:"
        tail -n 30 "$2/$next-amd64-installed.log" >&2
        exit 1
    fi
}

# make_release TARBALL BUILDS_DIR: the source package (BUILDS_DIR/source), then every build.
make_release() {
    source_package "$1" "$2/source" "$2/source.log" ||
        { tail -n 30 "$2/source.log" >&2; fail "the source package could not be made"; }
    all_builds "$1" "$2/source" "$2" || exit 1
}

cmd_build() {
    local version commit name out builds_dir tarball started=$SECONDS
    reuse_chroots=no
    case ${1:-} in
    "") ;;
    --reuse-chroots) reuse_chroots=yes ;;
    *) usage ;;
    esac
    install_missing git xz-utils dpkg-dev apt-utils gnupg mmdebstrap sbuild uidmap \
        distro-info-data python3 python3-markdown lintian devscripts
    namespaces_here || exit 2
    cmd_check
    if [ -n "${FORMULON_GPG_KEY:-}" ]; then
        gpg --batch --list-secret-keys "$FORMULON_GPG_KEY" >/dev/null ||
            fail "gpg has no secret key $FORMULON_GPG_KEY"
    fi
    if [ -n "${FORMULON_SIGN_P12:-}" ] && [ ! -r "$FORMULON_SIGN_P12" ]; then
        fail "cannot read $FORMULON_SIGN_P12"
    fi
    version=$(release_version)
    commit=$(git -C "$root" rev-parse HEAD)
    # The commit's time is the release's: in the tarball, the packages (sbuild passes it on to
    # dpkg-buildpackage) and the repository.
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")
    export SOURCE_DATE_EPOCH
    name=formulon-$(upstream_version)
    out=$root/dist/$name
    builds_dir=$root/dist/$name-build
    rm -rf "$out" "$builds_dir"
    mkdir -p "$out" "$builds_dir"
    say "release $version of $commit into $out"
    tarball=$(make_tarball "$commit" "$out")
    make_release "$tarball" "$builds_dir"
    # A signing that was asked for and did not happen makes no release.
    if [ -n "${FORMULON_SIGN_P12:-}" ] && ! [ -d "$builds_dir/windows/windows-signatures" ]; then
        fail "FORMULON_SIGN_P12 was given, but the Windows files came back unsigned:" \
            "the release is not made"
    fi
    collect "$builds_dir/source" "$builds_dir" "$out"
    finish "$out"
    installed_everywhere "$out" "$tarball" "$builds_dir"
    on_the_next_debian "$tarball" "$builds_dir" "$out"
    say "release $version made in $((SECONDS - started)) s:"
    cat "$out/SHA256SUMS"
}

# ---- finishing a release folder

# key_fingerprint KEYRING: the primary key's fingerprint of an exported public key, as the
# release's notes and page give it.
key_fingerprint() {
    /usr/bin/python3 "$root/scripts/release_page.py" --fingerprint "$1" ||
        fail "$1 holds no public key gpg can read"
}

# write_apt_repository: apt/ with one pool and a distribution for each Debian release, holding
# each architecture's packages and the source package (the .dsc, its debian tarball, and the
# release's tarball as its orig tarball: the same bytes under Debian's name).
write_apt_repository() {
    local pool=apt/pool/main/f/formulon deb codename arch date dist architectures dsc="" orig
    mkdir -p "$pool"
    date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
    for deb in formulon_*.deb; do
        codename=$(released_for "$(dpkg-deb --field "$deb" Version)") || exit 1
        arch=$(dpkg-deb --field "$deb" Architecture)
        cp "$deb" "$pool/"
        mkdir -p "apt/dists/$codename/main/binary-$arch"
    done
    if compgen -G 'formulon_*.dsc' >/dev/null; then
        dsc=$(echo formulon_*.dsc)
        orig=$(awk '/^Files:/ { files = 1; next } /^[^ ]/ { files = 0 }
            files && $3 ~ /\.orig\.tar\./ { print $3 }' "$dsc")
        [ -n "$orig" ] || fail "$dsc names no orig tarball"
        local upstream=${orig#formulon_}
        upstream=${upstream%.orig.tar.xz}
        [ -f "formulon-$upstream.tar.xz" ] ||
            fail "$dsc's orig tarball is formulon-$upstream.tar.xz, not here"
        cp "$dsc" "${dsc%.dsc}.debian.tar.xz" "$pool/"
        cp "formulon-$upstream.tar.xz" "$pool/$orig"
        # dpkg-source -x checks each file against the .dsc: so does this.
        (cd "$pool" && dscverify --nosigcheck "$dsc" >/dev/null) ||
            fail "$dsc does not name the files of this release" \
                "(its orig tarball is not the release's)"
    fi
    for dist in apt/dists/*; do
        codename=${dist##*/}
        architectures=()
        for packages in "$dist"/main/binary-*; do
            arch=${packages##*binary-}
            architectures+=("$arch")
            # Each architecture's list holds that release's packages of it, and no other's.
            (cd apt && for deb in pool/main/f/formulon/*_"$arch".deb; do
                codename_of "$(dpkg-deb --field "$deb" Version)" | grep -qx "$codename" || continue
                apt-ftparchive packages "$deb"
            done) >"$packages/Packages"
            gzip -9nc "$packages/Packages" >"$packages/Packages.gz"
        done
        if [ -n "$dsc" ]; then
            mkdir -p "$dist/main/source"
            (cd apt && apt-ftparchive -qq sources pool/main/f/formulon) >"$dist/main/source/Sources"
            gzip -9nc "$dist/main/source/Sources" >"$dist/main/source/Sources.gz"
        fi
        apt-ftparchive -o APT::FTPArchive::Release::Origin=Formulon \
            -o APT::FTPArchive::Release::Label=Formulon \
            -o APT::FTPArchive::Release::Suite="$codename" \
            -o APT::FTPArchive::Release::Codename="$codename" \
            -o APT::FTPArchive::Release::Architectures="${architectures[*]}" \
            -o APT::FTPArchive::Release::Components=main \
            -o APT::FTPArchive::Release::Date="$date" \
            -o APT::FTPArchive::Release::Description="Формулон №1 for Debian $codename" \
            release "$dist" >"$dist/Release.part"
        mv "$dist/Release.part" "$dist/Release"
    done
}

# check_records: where the folder holds .buildinfo files, each built file (.deb, Windows files
# and their signatures) is named in one of them, with its SHA-256.
check_records() {
    local file named
    compgen -G '*.buildinfo' >/dev/null || return 0
    named=$(for file in *.buildinfo; do buildinfo_sums "$file"; done)
    while read -r file; do
        grep -qxF "$(sha256sum <"$file" | cut -d' ' -f1) $(stat -c %s "$file") $file" <<<"$named" ||
            fail "no .buildinfo names $file with its SHA-256: the build of it is not recorded"
    done < <(find . \( -name '*.deb' -o -name '*.zip' -o -name '*-setup.exe' -o -name '*.p7' \) \
        ! -path './apt/*' -printf '%P\n' | LC_ALL=C sort)
}

# summed_files: the files of the release in the current folder that SHA256SUMS covers, sorted:
# every one but the sums and the signatures of gpg, which differ each time they are made.
summed_files() {
    find . -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc ! -name InRelease \
        ! -name Release.gpg -printf '%P\n' | LC_ALL=C sort
}

# finish DIR: see the usage. A keyring already in DIR, with no key given, is the signer named
# in the notes without signing anything: a rebuild that is to match a signed release. It works
# in DIR, in a subshell of its own, so that its caller's folder stays.
finish() (
    local dir key=${FORMULON_GPG_KEY:-} windows_qt="" codename
    dir=$(realpath "$1")
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$changelog" -S Timestamp)}
    cd "$dir"
    [ ! -f windows-qt.txt ] || windows_qt=$(cat windows-qt.txt)
    rm -rf apt SHA256SUMS SHA256SUMS.asc RELEASE-NOTES.md index.html windows-qt.txt
    compgen -G 'formulon_*.deb' >/dev/null || fail "no .deb in $dir"
    if [ -n "$key" ]; then
        gpg --batch --export "$key" >formulon-archive-keyring.gpg
    fi
    check_records
    write_apt_repository
    /usr/bin/python3 "$root/scripts/release_page.py" --notes "$dir" "$SOURCE_DATE_EPOCH" \
        ${windows_qt:+"$windows_qt"}
    /usr/bin/python3 "$root/scripts/release_page.py" "$dir"
    summed_files | xargs -d '\n' sha256sum >SHA256SUMS
    if [ -n "$key" ]; then
        local sign=(gpg --batch --yes --local-user "$key")
        for codename in apt/dists/*; do
            "${sign[@]}" --clearsign -o "$codename/InRelease" "$codename/Release"
            "${sign[@]}" --armor --detach-sign -o "$codename/Release.gpg" "$codename/Release"
        done
        "${sign[@]}" --armor --detach-sign -o SHA256SUMS.asc SHA256SUMS
    fi
    say "$dir: $(wc -l <SHA256SUMS) files in SHA256SUMS${key:+, signed by $key}"
)

cmd_finish() {
    [ $# -eq 1 ] || usage
    finish "$1"
}

# ---- verify

# What verify reads as records and does not compare to the byte: Debian's .buildinfo of each
# build, which dpkg-genbuildinfo dates, and SHA256SUMS, which holds their sums. Every other file
# of a release is the same from any machine.
is_record() {
    case $1 in formulon_*.buildinfo) return 0 ;; *) return 1 ;; esac
}

# buildinfo_packages FILE: "name version" of each package a .buildinfo names, without the
# architecture a foreign package's name carries.
buildinfo_packages() {
    sed -n -E '/^Installed-Build-Depends:/,/^[^ ]/{
        s/^ ([^ :]+)(:[a-z0-9]+)? \(= ([^)]+)\),?$/\1 \3/p }' "$1" | LC_ALL=C sort -u
}

# buildinfo_sums FILE: "sha256 size name" of each file a .buildinfo names.
buildinfo_sums() {
    sed -n -E '/^Checksums-Sha256:/,/^[^ ]/{ s/^ ([0-9a-f]{64}) ([0-9]+) (.+)$/\1 \2 \3/p }' "$1"
}

# index_versions MIRROR SUITE ARCH: "name version" of every package the mirror's SUITE has for
# ARCH (its Packages index, whichever compression it serves).
index_versions() {
    local scratch got=""
    scratch=$(mktemp -d)
    for kind in xz gz ""; do
        if /usr/lib/apt/apt-helper -o Acquire::Retries=3 download-file \
            "$1/dists/$2/main/binary-$3/Packages${kind:+.$kind}" "$scratch/Packages.$kind" \
            >/dev/null 2>&1; then
            got=$scratch/Packages.$kind
            break
        fi
    done
    if [ -n "$got" ]; then
        case $got in
        *.xz) xz -dc "$got" ;;
        *.gz) gzip -dc "$got" ;;
        *) cat "$got" ;;
        esac | awk '/^Package: / { p = $2 } /^Version: / { print p " " $2 }' | LC_ALL=C sort -u
    fi
    rm -rf "$scratch"
    [ -n "$got" ]
}

# cmd_sources BUILDINFO SUITE ARCH: where each package that a build had comes from today, as
# a rebuild takes it: the mirror (FORMULON_MIRROR), else the snapshot mirror
# (FORMULON_SNAPSHOT_MIRROR, an archive of Debian as it was, as snapshot.debian.org serves one:
# an address with dists/ and pool/ below it). Prints the snapshot mirror's address when it is
# needed, and names every package it had to take from there; names each version no mirror
# has, and fails.
cmd_sources() {
    [ $# -eq 3 ] || usage
    local buildinfo=$1 suite=$2 arch=$3 mirror snapshot=${FORMULON_SNAPSHOT_MIRROR:-} scratch
    local missing taken=""
    mirror=$(debian_mirror)
    scratch=$(mktemp -d)
    buildinfo_packages "$buildinfo" >"$scratch/needed"
    [ -s "$scratch/needed" ] || fail "$buildinfo names no installed package"
    index_versions "$mirror" "$suite" "$arch" >"$scratch/mirror" ||
        fail "the mirror $mirror has no $suite for $arch"
    missing=$(LC_ALL=C comm -23 "$scratch/needed" "$scratch/mirror")
    if [ -n "$missing" ] && [ -n "$snapshot" ]; then
        snapshot=${snapshot%/}
        index_versions "$snapshot" "$suite" "$arch" >"$scratch/snapshot" ||
            fail "the snapshot mirror $snapshot has no $suite for $arch"
        taken=$(LC_ALL=C comm -12 <(echo "$missing") "$scratch/snapshot")
        missing=$(LC_ALL=C comm -23 <(echo "$missing") "$scratch/snapshot")
    fi
    rm -rf "$scratch"
    if [ -n "$missing" ]; then
        say "${buildinfo##*/}: no mirror has $(echo "$missing" | wc -l) of its packages:" \
            "$(echo "$missing" | tr '\n' ' ')${snapshot:+}"
        [ -n "$snapshot" ] || say "give FORMULON_SNAPSHOT_MIRROR an archive of Debian as it was" \
            "when the release was made"
        return 1
    fi
    if [ -n "$taken" ]; then
        say "${buildinfo##*/}: from the snapshot mirror $snapshot:" \
            "$(echo "$taken" | tr '\n' ' ')"
        echo "$snapshot"
    fi
}

# pins BUILDINFO: apt preferences that hold every package at the version BUILDINFO names.
pins() {
    buildinfo_packages "$1" |
        awk '{ print "Package: " $1 "\nPin: version " $2 "\nPin-Priority: 1001\n" }'
}

# compare_release RELEASE REBUILT: every file of SHA256SUMS against the rebuild's, to the byte,
# and every record as a record: each .buildinfo of the rebuild names the same packages at the
# same versions, and the same files with the same sums. Files only in the rebuild count too.
compare_release() {
    local dir=$1 against=$2 sum file status=0 rebuilt_sum packages
    while read -r sum file; do
        if [ ! -f "$against/$file" ]; then
            echo "DIFFERS  $file: not rebuilt"
            status=1
        elif is_record "$file"; then
            packages=$({ diff <(buildinfo_packages "$dir/$file") \
                <(buildinfo_packages "$against/$file") || true; } |
                sed -n 's/^< /in the release: /p; s/^> /in the rebuild: /p' | head -n 20)
            if [ -z "$(buildinfo_packages "$dir/$file")" ]; then
                echo "DIFFERS  $file: names no installed package"
                status=1
            elif [ -n "$packages" ]; then
                echo "DIFFERS  $file: built with other packages:"
                echo "$packages" | sed 's/^/           /'
                status=1
            elif [ "$(buildinfo_sums "$dir/$file")" != "$(buildinfo_sums "$against/$file")" ]; then
                echo "DIFFERS  $file: the rebuild's files have other sums"
                status=1
            else
                echo "record   $file: the same packages, the same files"
            fi
        else
            rebuilt_sum=$(sha256sum <"$against/$file" | cut -d' ' -f1)
            if [ "$rebuilt_sum" = "$sum" ]; then
                echo "same     $file"
            else
                echo "DIFFERS  $file: $rebuilt_sum in the rebuild"
                status=1
            fi
        fi
    done <"$dir/SHA256SUMS"
    # Every file the release's .buildinfo files name is the release's own.
    for file in "$dir"/formulon_*.buildinfo; do
        [ -f "$file" ] || continue
        while read -r sum _ name; do
            [ "$(sha256sum <"$dir/$name" 2>/dev/null | cut -d' ' -f1)" = "$sum" ] || {
                echo "DIFFERS  ${file##*/}: names $name with a sum the release's file has not"
                status=1
            }
        done < <(buildinfo_sums "$file")
    done
    while read -r file; do
        awk -v f="$file" '$2 == f { found = 1 } END { exit !found }' "$dir/SHA256SUMS" ||
            { echo "EXTRA    $file: only in the rebuild"; status=1; }
    done < <(cd "$against" && summed_files)
    if [ "$status" -ne 0 ]; then
        while read -r sum file; do
            [ -f "$dir/$file" ] && [ -f "$against/$file" ] && ! is_record "$file" &&
                ! cmp -s "$dir/$file" "$against/$file" || continue
            echo "== $file, as diffoscope sees it:"
            timeout 300 diffoscope --no-progress --text - "$dir/$file" "$against/$file" 2>&1 |
                head -n 30 || true
        done <"$dir/SHA256SUMS"
        say "the release differs from its rebuild"
    else
        say "every file of the release is the same as its rebuild ($against), every record" \
            "names the same packages"
    fi
    return "$status"
}

cmd_verify() {
    local dir="" against="" again=() tarball keyring signer file status=0 tree
    while [ $# -gt 0 ]; do
        case $1 in
        --against) [ $# -ge 2 ] || usage; against=$(realpath "$2"); shift ;;
        --reuse-chroots) again+=(--reuse-chroots) ;;
        -*) usage ;;
        *) [ -z "$dir" ] || usage; dir=$(realpath "$1") ;;
        esac
        shift
    done
    [ -n "$dir" ] || usage
    [ -f "$dir/SHA256SUMS" ] || fail "$dir has no SHA256SUMS"
    cd "$dir"
    # ---- the signature, then the files downloaded.
    keyring=$dir/formulon-archive-keyring.gpg
    if [ -f SHA256SUMS.asc ]; then
        [ -f "$keyring" ] || fail "SHA256SUMS.asc is here, formulon-archive-keyring.gpg is not"
        gpgv --keyring "$keyring" SHA256SUMS.asc SHA256SUMS 2>&1 | sed 's/^/  /' >&2 ||
            fail "SHA256SUMS.asc is not a good signature of SHA256SUMS"
        signer=$(key_fingerprint "$keyring")
        say "SHA256SUMS is signed by $signer: check that this is the project's key"
        # The repository's signatures, where downloaded, are checked too: no rebuild makes them.
        for file in apt/dists/*/InRelease; do
            [ -f "$file" ] || continue
            gpgv --keyring "$keyring" "$file" >/dev/null 2>&1 ||
                fail "$file is not signed by that key"
        done
    else
        say "SHA256SUMS is not signed"
    fi
    sha256sum --quiet --check --ignore-missing SHA256SUMS >&2 ||
        fail "a downloaded file is not the one SHA256SUMS names"
    if [ -n "$against" ]; then
        compare_release "$dir" "$against"
        return
    fi
    # ---- the rebuild, by the tarball's own tool, as the release was built.
    tarball=$(awk '$2 ~ /^formulon-[^\/]*\.tar\.xz$/ { print $2 }' SHA256SUMS)
    [ -n "$tarball" ] && [ -f "$tarball" ] || fail "the source tarball is not here"
    tree=$(mktemp -d)
    tar -xf "$tarball" -C "$tree"
    [ -f "$tree/${tarball%.tar.xz}/scripts/release.sh" ] ||
        fail "$tarball holds no scripts/release.sh"
    bash "$tree/${tarball%.tar.xz}/scripts/release.sh" rebuild "$dir" "${again[@]}" || status=$?
    rm -rf "$tree"
    return "$status"
}

# cmd_rebuild DIR [--reuse-chroots]: see the usage.
cmd_rebuild() {
    local dir="" tarball file build against suite arch snapshot status=0
    reuse_chroots=no
    while [ $# -gt 0 ]; do
        case $1 in
        --reuse-chroots) reuse_chroots=yes ;;
        -*) usage ;;
        *) [ -z "$dir" ] || usage; dir=$(realpath "$1") ;;
        esac
        shift
    done
    [ -n "$dir" ] && [ -f "$dir/SHA256SUMS" ] || usage
    install_missing git xz-utils dpkg-dev apt-utils gnupg mmdebstrap sbuild uidmap \
        distro-info-data diffoscope python3 python3-markdown lintian devscripts
    namespaces_here || exit 2
    tarball=$(cd "$dir" && awk '$2 ~ /^formulon-[^\/]*\.tar\.xz$/ { print $2 }' SHA256SUMS)
    [ -f "$dir/$tarball" ] || fail "the source tarball is not in $dir"
    against=$dir-rebuilt
    rm -rf "$against" "$against-build"
    mkdir -p "$against" "$against-build"
    cp "$dir/$tarball" "$against/"
    SOURCE_DATE_EPOCH=$(tarball_epoch "$dir/$tarball")
    export SOURCE_DATE_EPOCH
    # Each build in a chroot of the packages its .buildinfo names, at their versions, from
    # the mirror or the snapshot mirror (cmd_sources).
    rebuild_pins=$against-build/pins
    mkdir -p "$rebuild_pins"
    for build in "${builds[@]}" windows; do
        if [ "$build" = windows ]; then
            file=$(echo "$dir"/formulon-*-win64.buildinfo)
            suite=$windows_suite arch=amd64
        else
            suite=${build%-*} arch=${build#*-}
            file=$(echo "$dir"/formulon_*~deb"$(debian_number "$suite")"_"$arch".buildinfo)
        fi
        [ -f "$file" ] || fail "the release has no .buildinfo of $build: its packages are not known"
        snapshot=$(cmd_sources "$file" "$suite" "$arch") || status=1
        pins "$file" >"$rebuild_pins/$build"
        echo "$snapshot" >"$rebuild_pins/$build.snapshot"
    done
    [ "$status" -eq 0 ] || fail "the release cannot be rebuilt with the packages it was built with"
    [ ! -d "$dir/windows-signatures" ] || {
        mkdir -p "$against-build/windows"
        cp -r "$dir/windows-signatures" "$against-build/windows/"
    }
    say "rebuilding $tarball with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH into $against"
    make_release "$against/$tarball" "$against-build"
    collect "$against-build/source" "$against-build" "$against"
    [ ! -f "$dir/formulon-archive-keyring.gpg" ] ||
        cp "$dir/formulon-archive-keyring.gpg" "$against/"
    finish "$against"
    compare_release "$dir" "$against"
}

case ${1:-} in
check | build | verify | rebuild | sources | finish | tarball)
    command=$1
    shift
    "cmd_$command" "$@"
    ;;
-h | --help) usage 0 ;;
*) usage ;;
esac
