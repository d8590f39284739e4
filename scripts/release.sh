#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release tool: checks that a commit can be released, makes the release, finishes a release
# folder, and checks a downloaded release by building it again. docs/release.md says what each
# file of a release is and how to check it.
#
# Usage: scripts/release.sh COMMAND [ARGUMENTS]
#   check                 HEAD is tagged vVERSION, the tree is clean, the changelog's newest
#                         entry and project(VERSION) agree and the entry is dated, and the
#                         Debian mirror can be reached; names every fault found
#   build [--reuse-chroots]
#                         check, then make the release of HEAD into dist/formulon-VERSION/:
#                         the source tarball, then in fresh chroots, all at once, the .deb of
#                         each Debian release and architecture and the Windows files, each
#                         chroot's .buildinfo, then what finish writes. Needs root or sudo.
#                         --reuse-chroots builds in the last release's chroots (quicker; for
#                         trying the tool, not for a release)
#   verify DIR [--against REBUILT] [--reuse-chroots]
#                         checks a downloaded release in DIR (its tarball, SHA256SUMS,
#                         SHA256SUMS.asc with formulon-archive-keyring.gpg, windows-signatures/
#                         and whatever else was downloaded): the signature and the sums, then
#                         builds it again from the tarball, in fresh chroots, into
#                         DIR-rebuilt/, with the release's Windows signatures attached, and
#                         compares every file to the byte. --against compares with a rebuild
#                         made before instead. Needs neither the gpg key nor the certificate
#   finish DIR            writes into a folder of built files the release notes, the apt
#                         repository, the download page index.html, SHA256SUMS and, given a
#                         key, the signatures
#   tarball OUT           writes the source tarball of HEAD into the folder OUT
#   -h, --help            prints this
# Environment:
#   FORMULON_GPG_KEY      a key in gpg's keyring (GNUPGHOME is respected): signs SHA256SUMS
#                         (SHA256SUMS.asc) and the apt repository (InRelease, Release.gpg), and
#                         is exported beside them as formulon-archive-keyring.gpg
#   FORMULON_SIGN_P12, FORMULON_SIGN_PASSWORD, FORMULON_SIGN_TIMESTAMP_URL
#                         sign the Windows files; their signatures go to windows-signatures/
#   FORMULON_RELEASE_WORK where the chroots and their caches live (default
#                         /var/tmp/formulon-release)
#   FORMULON_MIRROR       the Debian mirror of the chroots (default: the host's)
#   SOURCE_DATE_EPOCH     for finish: the release's time (default: the changelog entry's)
# Exit status:
#   0  done: the commit can be released, the release is made, or every file is the same
#   1  a check failed, a build failed, or a file of the release differs from its rebuild
#   2  wrong usage, or no root for the chroots
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
# What is published is readable by everyone, whatever the caller's umask.
umask 022

changelog=$root/data/package/changelog
# The builds of a release: a Debian release and an architecture each. The Debian 13 amd64 one
# builds the Windows files too: its Qt 6.8 is supported longer than Debian 12's 6.4.
builds=()
for arch in amd64 arm64; do
    for suite in "${release_suites[@]}"; do builds+=("$suite-$arch"); done
done
windows_build=trixie-amd64

# ---- check

# release_version: the version of the changelog's newest entry.
release_version() {
    dpkg-parsechangelog -l "$changelog" -S Version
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
    version=$(release_version)
    project_version=$(sed -n -E 's/^project\(formulon VERSION ([^ )]+).*/\1/p' CMakeLists.txt)
    if [ "$version" != "$project_version" ]; then
        say "the changelog's newest entry is $version, project(VERSION) is ${project_version:-missing}"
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
    name=formulon-$(git -C "$root" show "$1:data/package/changelog" |
        dpkg-parsechangelog -l- -S Version)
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

# ---- the builds, in chroots

# tarball_epoch TARBALL: the time of the tarball's entries, which is its commit's.
tarball_epoch() {
    local first
    # tar ends with SIGPIPE once the first line is read: that is not a failure.
    first=$({ tar -tvf "$1" --full-time --utc --numeric-owner || true; } | head -n 1)
    date -u -d "$(awk '{ print $4 " " $5 }' <<<"$first")" +%s
}

# in_chroots STEP TARBALL LOGS FRESH...: STEP BUILD TARBALL LOG FRESH... for every build of the
# release at once, each in the chroot of its Debian release and architecture, with its log
# LOGS/BUILD-STEP.log; fails when one failed, after the end of its log.
in_chroots() {
    local step=$1 tarball=$2 logs=$3 build failed=no
    shift 3
    declare -A pids
    for build in "${builds[@]}"; do
        "$step" "$build" "$tarball" "$logs/$build-$step.log" "$@" &
        pids[$build]=$!
    done
    for build in "${builds[@]}"; do
        if wait "${pids[$build]}"; then
            say "$build: $step done"
        else
            say "$build: $step FAILED; the end of $logs/$build-$step.log:"
            tail -n 30 "$logs/$build-$step.log" >&2
            failed=yes
        fi
    done
    as_root chown -R "$(id -u):$(id -g)" "$logs"
    [ "$failed" = no ]
}

# in_chroot BUILD TARBALL LOG OUT [FRESH] -- COMMAND...: COMMAND run in BUILD's chroot, in the
# tree of TARBALL, with the host's folder OUT as /root/out.
in_chroot() {
    local build=$1 tarball=$2 log=$3 out=$4 options=()
    shift 4
    while [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    shift
    local work=${FORMULON_RELEASE_WORK:-/var/tmp/formulon-release}
    # chroot-test.sh becomes root itself, and takes the signing settings along in a file.
    SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH bash "$root/scripts/chroot-test.sh" "${options[@]}" \
        --arch "${build#*-}" --source "$tarball" --out "$out" --cache "$work/cache" \
        "${build%-*}" "$work/$build" -- "$@" >"$log" 2>&1
}

# on_the_next_debian TARBALL LOGS RELEASE: the newest Debian release's amd64 package installed and
# started on the Debian after it (Debian 13's on forky), whose users have it until a release
# builds for theirs. Skipped, saying why, where Debian's list names no next release or the
# mirror does not have it yet.
on_the_next_debian() {
    local newest=${release_suites[-1]} number next
    number=$(awk -F, -v codename="$newest" '$3 == codename { print $1 }' "$debian_releases")
    next=$(awk -F, -v number="$((number + 1))" '$1 == number { print $3 }' "$debian_releases")
    if [ -z "$next" ] || ! mirror_reachable "$next" 2>/dev/null; then
        say "the Debian after $newest${next:+ ($next)} is not to be had: its packages are not tried there"
        return 0
    fi
    if installed "$next-amd64" "$1" "$2/$next-amd64-installed.log" "$3" "$newest"; then
        say "$next-amd64: the package of $newest installed and started"
    else
        say "$next-amd64: the package of $newest FAILED; the end of $2/$next-amd64-installed.log:"
        tail -n 30 "$2/$next-amd64-installed.log" >&2
        exit 1
    fi
}

# build BUILD TARBALL LOG FRESH...: the release's files of one chroot, into LOG's folder/BUILD/.
# A windows-signatures/ folder beside it is attached to the Windows files instead of signing.
build() {
    local build=$1 tarball=$2 log=$3 command=(bash scripts/release.sh inside /root/out)
    local out=${log%/*}/$build
    shift 3
    mkdir -p "$out"
    if [ "$build" = "$windows_build" ]; then
        command+=(--windows)
        [ ! -d "${log%/*}/windows-signatures" ] || cp -r "${log%/*}/windows-signatures" "$out/"
    fi
    in_chroot "$build" "$tarball" "$log" "$out" "$@" -- "${command[@]}"
}

# installed BUILD TARBALL LOG RELEASE [CODENAME]: the finished release's package installed from
# its apt repository in BUILD's chroot, run and removed again (release.sh installed); with
# CODENAME, the package of that Debian release.
installed() {
    in_chroot "$1" "$2" "$3" "$4" -- bash scripts/release.sh installed /root/out ${5:+"$5"}
}

# collect BUILDS_DIR DEST: the files the builds made, into the release folder.
collect() {
    local build
    for build in "${builds[@]}"; do
        find "$1/$build" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.buildinfo' \
            -o -name '*.zip' -o -name '*-setup.exe' \) -exec cp {} "$2/" \;
    done
    if [ -d "$1/$windows_build/windows-signatures" ]; then
        mkdir -p "$2/windows-signatures"
        cp "$1/$windows_build"/windows-signatures/*.p7 "$2/windows-signatures/"
    fi
}

cmd_build() {
    local fresh=(--fresh) version commit name out builds_dir tarball started=$SECONDS
    case ${1:-} in
    "") ;;
    --reuse-chroots) fresh=() ;;
    *) usage ;;
    esac
    can_be_root || { say "the chroots need root: run as root or with sudo"; exit 2; }
    install_missing git xz-utils dpkg-dev apt-utils gnupg debootstrap distro-info-data python3 \
        python3-markdown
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
    # The commit's time is the release's: in the tarball, the packages and the repository.
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")
    export SOURCE_DATE_EPOCH
    name=formulon-$version
    out=$root/dist/$name
    builds_dir=$root/dist/$name-build
    rm -rf "$out" "$builds_dir"
    mkdir -p "$out" "$builds_dir"
    say "release $version of $commit into $out"
    tarball=$(make_tarball "$commit" "$out")
    in_chroots build "$tarball" "$builds_dir" "${fresh[@]}" || exit 1
    # A signing that was asked for and did not happen makes no release.
    if [ -n "${FORMULON_SIGN_P12:-}" ] && ! [ -d "$builds_dir/$windows_build/windows-signatures" ]; then
        fail "FORMULON_SIGN_P12 was given, but the Windows files came back unsigned:" \
            "the release is not made"
    fi
    collect "$builds_dir" "$out"
    finish "$out"
    in_chroots installed "$tarball" "$builds_dir" "$out" || exit 1
    on_the_next_debian "$tarball" "$builds_dir" "$out"
    say "release $version made in $((SECONDS - started)) s:"
    cat "$out/SHA256SUMS"
}

# ---- inside a build's chroot, in the unpacked tarball

# write_buildinfo OUT ARCH FILE...: OUT/formulon_VERSION_ARCH.buildinfo in Debian's format:
# the files built and the exact version of every package installed in the chroot. Nothing in
# it depends on the time or the machine of the build.
write_buildinfo() {
    local out=$1 arch=$2 version file
    shift 2
    version=$(release_version)$(package_suffix)
    {
        echo "Format: 1.0"
        echo "Source: formulon"
        echo "Binary: formulon"
        echo "Architecture: $arch"
        echo "Version: $version"
        for sum in md5sum:Md5 sha1sum:Sha1 sha256sum:Sha256; do
            echo "Checksums-${sum#*:}:"
            for file in "$@"; do
                echo " $(${sum%:*} <"$file" | cut -d' ' -f1) $(stat -c %s "$file") ${file##*/}"
            done
        done
        echo "Build-Origin: $(dpkg-vendor --query Vendor)"
        echo "Build-Architecture: $(dpkg --print-architecture)"
        echo "Build-Path: $root"
        echo "Installed-Build-Depends:"
        dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} (= ${Version})\n' |
            awk '$1 == "ii" { $1 = ""; print }' | LC_ALL=C sort | sed '$!s/$/,/'
        echo "Environment:"
        echo " SOURCE_DATE_EPOCH=\"${SOURCE_DATE_EPOCH:-}\""
    } >"$out/formulon_${version}_$arch.buildinfo"
}

cmd_inside() {
    local out=${1:?} windows=${2:-} arch name files=()
    cd "$root"
    # A fresh chroot has no dpkg-parsechangelog yet, which reads the version.
    install_missing dpkg-dev
    arch=$(dpkg --print-architecture)
    name=formulon-$(release_version)
    # The unit and window tests of what is shipped run too; emulated, given longer.
    local slower=()
    [ "$arch" = amd64 ] || slower=(--timeout-multiplier 5)
    bash scripts/package.sh --test "${slower[@]}" "$out"
    files+=("$out"/formulon_*.deb)
    if [ "$windows" = --windows ]; then
        # Signatures given are attached in the place of signing (data/windows/sign.sh).
        if [ -d "$out/windows-signatures" ] && [ -z "${FORMULON_SIGN_P12:-}" ]; then
            export FORMULON_SIGN_ATTACH=$out/windows-signatures
        fi
        bash scripts/windows.sh
        cp "build-windows/$name-win64.zip" "build-windows/$name-win64-setup.exe" "$out/"
        files+=("$out/$name-win64.zip" "$out/$name-win64-setup.exe")
        if [ -d build-windows/signatures ]; then
            rm -rf "$out/windows-signatures"
            cp -r build-windows/signatures "$out/windows-signatures"
            files+=("$out"/windows-signatures/*.p7)
        fi
        dpkg-query -W -f='${source:Version}' qt6-base-dev >"$out/windows-qt.txt"
    fi
    write_buildinfo "$out" "$arch" "${files[@]}"
}

# cmd_installed RELEASE [CODENAME]: in a build's chroot, the package of this Debian release (or
# of CODENAME) and architecture installed from the finished release's apt repository, with
# signed-by its key where it is signed; --version and a start that waits for the user; removed
# again.
cmd_installed() {
    local release=${1:?} version codename depends keyring="" state status=0
    cd "$root"
    # A chroot that built nothing has no dpkg-parsechangelog yet, which reads the version.
    install_missing dpkg-dev
    version=$(release_version)
    if [ -n "${2:-}" ]; then
        codename=$2
    else
        codename=$(released_for "$version$(package_suffix)")
    fi
    # The release's repository holds formulon alone. What it depends on comes from the
    # system's own archive first, as on a user's system, which a chroot made for this alone
    # does not have yet.
    depends=$(sed -n 's/^Depends: //p' \
        "$release/apt/dists/$codename/main/binary-$(dpkg --print-architecture)/Packages")
    [ -n "$depends" ] || fail "the release's repository has no formulon for $codename here"
    apt_waiting env DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -q "${apt_retries[@]}" \
        "$depends" >/dev/null
    # apt reads the repository and its key as the _apt user, who cannot enter /root: a copy.
    state=$(mktemp -d)
    chmod 755 "$state"
    mkdir "$state/release"
    cp -r "$release/apt" "$state/release/"
    if [ -f "$release/formulon-archive-keyring.gpg" ]; then
        keyring=$state/release/formulon-archive-keyring.gpg
        cp "$release/formulon-archive-keyring.gpg" "$keyring"
    else
        say "the release is not signed: its repository is taken as trusted"
    fi
    release=$state/release
    apt_from_release "$state/apt" "$release" "$codename" "$keyring" update
    # An emulated start takes several times as long.
    installed_and_started "$version" 30 \
        apt_from_release "$state/apt" "$release" "$codename" "$keyring" install -y formulon ||
        status=1
    apt_from_release "$state/apt" "$release" "$codename" "$keyring" purge -y formulon >/dev/null
    rm -rf "$state"
    [ "$status" -eq 0 ] || return 1
    say "formulon $version $(dpkg --print-architecture) from the repository of $codename:" \
        "installed, started and waited"
}

# ---- finishing a release folder

# key_fingerprint KEYRING: the primary key's fingerprint of an exported public key, as the
# release's notes and page give it.
key_fingerprint() {
    /usr/bin/python3 "$root/scripts/release_page.py" --fingerprint "$1" ||
        fail "$1 holds no public key gpg can read"
}

# write_apt_repository: apt/ with one pool and a distribution for each Debian release, holding
# each architecture's packages.
write_apt_repository() {
    local pool=apt/pool/main/f/formulon deb codename arch date dist architectures
    mkdir -p "$pool"
    date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
    for deb in formulon_*.deb; do
        codename=$(released_for "$(dpkg-deb --field "$deb" Version)") || exit 1
        arch=$(dpkg-deb --field "$deb" Architecture)
        cp "$deb" "$pool/"
        mkdir -p "apt/dists/$codename/main/binary-$arch"
    done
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

# buildinfo_packages FILE: "name version" of each package a .buildinfo names.
buildinfo_packages() {
    sed -n '/^Installed-Build-Depends:/,/^[^ ]/{ s/^ \([^ ]*\) (= \([^)]*\)),\{0,1\}$/\1 \2/p }' "$1"
}

# compare_buildinfo RELEASE REBUILT: names the packages whose versions differ between the two
# builds of each .buildinfo.
compare_buildinfo() {
    local file name differ=no
    for file in "$1"/formulon_*.buildinfo; do
        [ -f "$file" ] || { say "the release's .buildinfo files are not here: no packages compared"; return; }
        name=${file##*/}
        [ -f "$2/$name" ] || { echo "  $name: not rebuilt"; continue; }
        join -a1 -a2 -e '(none)' -o 0,1.2,2.2 <(buildinfo_packages "$file" | LC_ALL=C sort) \
            <(buildinfo_packages "$2/$name" | LC_ALL=C sort) |
            awk -v n="$name" '$2 != $3 { print "  " n ": " $1 " " $2 " in the release, " $3 " here"; d = 1 }
                END { exit !d }' && differ=yes
    done
    [ "$differ" = yes ] || say "every .buildinfo names the same packages: the difference is not theirs"
}

cmd_verify() {
    local dir="" against="" fresh=(--fresh) tarball keyring signer version status=0 file sum
    local rebuilt_sum
    while [ $# -gt 0 ]; do
        case $1 in
        --against) [ $# -ge 2 ] || usage; against=$(realpath "$2"); shift ;;
        --reuse-chroots) fresh=() ;;
        -*) usage ;;
        *) [ -z "$dir" ] || usage; dir=$(realpath "$1") ;;
        esac
        shift
    done
    [ -n "$dir" ] || usage
    [ -f "$dir/SHA256SUMS" ] || fail "$dir has no SHA256SUMS"
    cd "$dir"
    # ---- the signature, then the files downloaded; the tool of the tarball, once they passed here,
    # need not check them again.
    keyring=$dir/formulon-archive-keyring.gpg
    if [ "${FORMULON_VERIFY_TREE:-}" = "$root" ]; then
        :
    elif [ -f SHA256SUMS.asc ]; then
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
    [ "${FORMULON_VERIFY_TREE:-}" = "$root" ] ||
        sha256sum --quiet --check --ignore-missing SHA256SUMS >&2 ||
        fail "a downloaded file is not the one SHA256SUMS names"
    tarball=$(awk '$2 ~ /^formulon-[^\/]*\.tar\.xz$/ { print $2 }' SHA256SUMS)
    [ -n "$tarball" ] && [ -f "$tarball" ] || fail "the source tarball is not here"
    # ---- the rebuild, from the tarball, as the release was built, by the tarball's own tool.
    if [ -z "$against" ] && [ "${FORMULON_VERIFY_TREE:-}" != "$root" ]; then
        local tree
        tree=$(mktemp -d)
        tar -xf "$tarball" -C "$tree"
        tree=$tree/${tarball%.tar.xz}
        [ -f "$tree/scripts/release.sh" ] || fail "$tarball holds no scripts/release.sh"
        local again=("$dir")
        [ ${#fresh[@]} -gt 0 ] || again+=(--reuse-chroots)
        status=0
        FORMULON_VERIFY_TREE=$tree bash "$tree/scripts/release.sh" verify "${again[@]}" ||
            status=$?
        rm -rf "${tree%/*}"
        return "$status"
    fi
    if [ -z "$against" ]; then
        against=$dir-rebuilt
        can_be_root || { say "the chroots need root: run as root or with sudo"; exit 2; }
        install_missing git xz-utils dpkg-dev apt-utils gnupg debootstrap distro-info-data \
            diffoscope python3 python3-markdown
        SOURCE_DATE_EPOCH=$(tarball_epoch "$tarball")
        export SOURCE_DATE_EPOCH
        rm -rf "$against" "$against-build"
        mkdir -p "$against" "$against-build"
        cp "$tarball" "$against/"
        [ ! -d windows-signatures ] || cp -r windows-signatures "$against-build/"
        say "rebuilding $tarball with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH into $against"
        in_chroots build "$against/$tarball" "$against-build" "${fresh[@]}" || exit 1
        rm -rf "$against-build/windows-signatures"
        collect "$against-build" "$against"
        [ ! -f "$keyring" ] || cp "$keyring" "$against/"
        finish "$against"
    fi
    # ---- every file, to the byte.
    while read -r sum file; do
        rebuilt_sum=""
        [ ! -f "$against/$file" ] || rebuilt_sum=$(sha256sum <"$against/$file" | cut -d' ' -f1)
        if [ "$rebuilt_sum" = "$sum" ]; then
            echo "same     $file"
        else
            echo "DIFFERS  $file${rebuilt_sum:+: $rebuilt_sum in the rebuild}${rebuilt_sum:-: not rebuilt}"
            status=1
        fi
    done <SHA256SUMS
    while read -r file; do
        awk -v f="$file" '$2 == f { found = 1 } END { exit !found }' SHA256SUMS ||
            { echo "EXTRA    $file: only in the rebuild"; status=1; }
    done < <(cd "$against" && summed_files)
    if [ "$status" -ne 0 ]; then
        compare_buildinfo "$dir" "$against"
        while read -r sum file; do
            [ -f "$file" ] && [ -f "$against/$file" ] && ! cmp -s "$file" "$against/$file" || continue
            echo "== $file, as diffoscope sees it:"
            timeout 300 diffoscope --no-progress --text - "$file" "$against/$file" 2>&1 |
                head -n 30 || true
        done <SHA256SUMS
        say "the release differs from its rebuild"
    else
        say "every file of the release is the same as its rebuild ($against)"
    fi
    return "$status"
}

case ${1:-} in
check | build | verify | finish | tarball | inside | installed)
    command=$1
    shift
    "cmd_$command" "$@"
    ;;
-h | --help) usage 0 ;;
*) usage ;;
esac
