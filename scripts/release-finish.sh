#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Finishes a release folder that holds the release's files (the source tarball, a .deb for
# each Debian release, the Windows zip and installer): it writes the release notes, the apt
# repository, SHA256SUMS and, given a key, the signatures. scripts/release.sh calls it last;
# the suite's release test calls it on the host's own package.
#
# Usage: scripts/release-finish.sh DIR
# Environment:
#   FORMULON_GPG_KEY   a key in gpg's keyring (GNUPGHOME is respected): signs SHA256SUMS
#                      (SHA256SUMS.asc) and the repository (InRelease, Release.gpg), and is
#                      exported beside them as formulon-archive-keyring.gpg
#   FORMULON_SIGN_P12  set when the Windows files were signed; the notes say whether they are
#   SOURCE_DATE_EPOCH  the release's time, which the repository's Release files carry; by
#                      default the changelog's newest entry's
#   FORMULON_WINDOWS_QT_VERSION  the Qt the Windows files carry, for the notes
#   FORMULON_RELEASE_COMMIT      the commit the release is of, for the notes
set -euo pipefail
[ $# -eq 1 ] || { sed -n '8,18s/^# \{0,1\}//p' "$0" >&2; exit 2; }
dir=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
changelog=$root/data/package/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$changelog" -S Timestamp)}
key=${FORMULON_GPG_KEY:-}
gpg_sign=(gpg --batch --yes --local-user "$key")
say() { echo "release-finish: $*" >&2; }


cd "$dir"
rm -rf apt SHA256SUMS SHA256SUMS.asc formulon-archive-keyring.gpg RELEASE-NOTES.md
shopt -s nullglob
debs=(formulon_*.deb)
shopt -u nullglob
[ ${#debs[@]} -gt 0 ] || { say "no .deb in $dir"; exit 1; }

# ---- the apt repository: one pool, a distribution for each Debian release.
pool=apt/pool/main/f/formulon
mkdir -p "$pool"
date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
codenames=()
for deb in "${debs[@]}"; do
    deb_version=$(dpkg-deb --field "$deb" Version)
    codename=$(codename_of "$deb_version") ||
        { say "$deb is for no Debian release this repository has (~deb12, ~deb13)"; exit 1; }
    cp "$deb" "$pool/"
    packages=apt/dists/$codename/main/binary-amd64
    mkdir -p "$packages"
    (cd apt && apt-ftparchive packages "pool/main/f/formulon/$deb") >"$packages/Packages"
    gzip -9nc "$packages/Packages" >"$packages/Packages.gz"
    codenames+=("$codename")
done
for codename in "${codenames[@]}"; do
    release=apt/dists/$codename/Release
    apt-ftparchive -o APT::FTPArchive::Release::Origin=Formulon \
        -o APT::FTPArchive::Release::Label=Formulon \
        -o APT::FTPArchive::Release::Suite="$codename" \
        -o APT::FTPArchive::Release::Codename="$codename" \
        -o APT::FTPArchive::Release::Architectures=amd64 \
        -o APT::FTPArchive::Release::Components=main \
        -o APT::FTPArchive::Release::Date="$date" \
        -o APT::FTPArchive::Release::Description="Формулон №1 for Debian $codename" \
        release "apt/dists/$codename" >"$release.part"
    mv "$release.part" "$release"
    if [ -n "$key" ]; then
        "${gpg_sign[@]}" --clearsign -o "apt/dists/$codename/InRelease" "$release"
        "${gpg_sign[@]}" --armor --detach-sign -o "apt/dists/$codename/Release.gpg" "$release"
    fi
done
[ -z "$key" ] || gpg --batch --export "$key" >formulon-archive-keyring.gpg

# ---- the notes: the changelog's newest entry, and what the files are.
windows_signing="unsigned: no code-signing certificate was given"
[ -z "${FORMULON_SIGN_P12:-}" ] || windows_signing="signed with Authenticode (osslsigncode)"
{
    echo "# Формулон №1 $version"
    echo
    made="Released $(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)"
    [ -z "${FORMULON_RELEASE_COMMIT:-}" ] ||
        made+=", from commit $FORMULON_RELEASE_COMMIT, built with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
    echo "$made."
    echo
    dpkg-parsechangelog -l "$changelog" -S Changes | sed -n '4,$p' | sed 's/^ \{0,2\}//'
    echo
    echo "## Files"
    echo
    for file in formulon-*.tar.xz "${debs[@]}" formulon-*-win64.zip formulon-*-win64-setup.exe; do
        [ -f "$file" ] || continue
        case $file in
        *.tar.xz) what="the source" ;;
        *.deb) what="the package for Debian $(codename_of "$(dpkg-deb --field "$file" Version)")" ;;
        *.zip) what="Windows, portable" ;;
        *) what="Windows, the installer" ;;
        esac
        echo "- \`$file\` ($(stat -c %s "$file") bytes): $what"
    done
    echo
    if [ -n "${FORMULON_WINDOWS_QT_VERSION:-}" ]; then
        echo "The Windows files carry Qt ${FORMULON_WINDOWS_QT_VERSION%%+*} (Debian's qt6-base" \
            "$FORMULON_WINDOWS_QT_VERSION), linked in. They are $windows_signing."
    fi
    if [ -n "$key" ]; then
        echo "SHA256SUMS is signed (SHA256SUMS.asc), and so is the apt repository, with the key" \
            "in formulon-archive-keyring.gpg."
    else
        echo "Neither SHA256SUMS nor the apt repository is signed: no key was given."
    fi
} >RELEASE-NOTES.md

# ---- the download page, index.html, which the sums cover too. Debian's python3, which has
# python3-markdown, rather than the first python3 on PATH.
/usr/bin/python3 "$root/scripts/release_page.py" "$dir"

# ---- the sums over every file but the signatures, which differ each time they are made.
find . -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc ! -name InRelease ! -name Release.gpg \
    -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS
if [ -n "$key" ]; then
    "${gpg_sign[@]}" --armor --detach-sign -o SHA256SUMS.asc SHA256SUMS
fi
say "$dir: $(wc -l <SHA256SUMS) files in SHA256SUMS${key:+, signed by $key}"
