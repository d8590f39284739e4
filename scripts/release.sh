#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a release of the commit checked out, into dist/formulon-VERSION/: the source tarball,
# a .deb for Debian 12 and one for Debian 13, each built in a clean chroot of its release, the
# Windows zip and installer, built once in the Debian 13 chroot, then the release notes, the apt
# repository, SHA256SUMS and the signatures (scripts/release-finish.sh). Every file but the
# signatures is the same bit for bit when the same commit is released again. Needs root, or
# sudo; docs/release.md says what each file is and how to check it.
#
# Usage: scripts/release.sh [--reuse-chroots]
#   --reuse-chroots  build in the chroots of the last release instead of new ones (quicker;
#                    for trying the script, not for a release)
# Environment:
#   FORMULON_GPG_KEY                  signs SHA256SUMS and the apt repository
#   FORMULON_SIGN_P12, FORMULON_SIGN_PASSWORD, FORMULON_SIGN_TIMESTAMP_URL
#                                     sign the Windows files (docs/windows.md)
#   FORMULON_RELEASE_WORK             where the chroots and their caches live (default
#                                     /var/tmp/formulon-release)
#   FORMULON_MIRROR                   the Debian mirror the chroots use
set -euo pipefail

usage() {
    sed -n '10,20s/^# \{0,1\}//p' "$0" >&2
    exit 2
}
fresh=(--fresh)
case ${1:-} in
"") ;;
--reuse-chroots) fresh=() ;;
*) usage ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    echo "release: the chroots need root: run as root or with sudo" >&2
    exit 2
fi
install_missing git xz-utils dpkg-dev apt-utils gnupg debootstrap
started=$SECONDS

version=$(dpkg-parsechangelog -l data/package/changelog -S Version)
commit=$(git rev-parse HEAD)
# The commit's time is the release's: in the tarball, the packages and the repository.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release: uncommitted changes are left out; the release is of $commit" >&2
fi
if [ -n "${FORMULON_GPG_KEY:-}" ]; then
    gpg --batch --list-secret-keys "$FORMULON_GPG_KEY" >/dev/null ||
        { echo "release: gpg has no secret key $FORMULON_GPG_KEY" >&2; exit 2; }
fi
if [ -n "${FORMULON_SIGN_P12:-}" ]; then
    [ -r "$FORMULON_SIGN_P12" ] || { echo "release: cannot read $FORMULON_SIGN_P12" >&2; exit 2; }
fi

name=formulon-$version
out=$root/dist/$name
build=$root/dist/$name-build
work=${FORMULON_RELEASE_WORK:-/var/tmp/formulon-release}
rm -rf "$out" "$build"
mkdir -p "$out" "$build"
echo "== release $version of $commit into $out"

# ---- the source: the commit's tree under one top folder. git archive gives every entry the
# commit's time and fixed owners and modes; xz with one thread compresses the same each time.
tarball=$out/$name.tar.xz
git archive --format=tar --prefix="$name/" "$commit" | xz -T1 -9 -c >"$tarball"

# ---- the packages, each release in a chroot of its own, both at once. The Debian 13 chroot
# also builds the Windows files: its Qt 6.8 is supported longer than Debian 12's 6.4
# (docs/release.md).
windows="bash scripts/windows.sh && cp build-windows/$name-win64.zip"
windows+=" build-windows/$name-win64-setup.exe /root/out/ &&"
windows+=" dpkg-query -W -f='\${source:Version}' qt6-base-dev >/root/out/windows-qt.txt"
declare -A pids
for suite in bookworm trixie; do
    command="bash scripts/package.sh /root/out"
    [ "$suite" != trixie ] || command+=" && $windows"
    echo "== $suite: building in $work/$suite (log: $build/$suite.log)"
    as_root env SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" \
        bash scripts/chroot-test.sh "${fresh[@]}" --source "$tarball" --out "$build/$suite" \
        --cache "$work/cache-$suite" "$suite" "$work/$suite" -- "$command" \
        >"$build/$suite.log" 2>&1 &
    pids[$suite]=$!
done
failed=no
for suite in "${!pids[@]}"; do
    if wait "${pids[$suite]}"; then
        echo "== $suite: done"
    else
        echo "== $suite: FAILED; the end of $build/$suite.log:"
        tail -n 30 "$build/$suite.log"
        failed=yes
    fi
done
[ "$failed" = no ] || exit 1
as_root chown -R "$(id -u):$(id -g)" "$build"

cp "$build"/bookworm/formulon_*.deb "$build"/trixie/formulon_*.deb "$out/"
cp "$build/trixie/$name-win64.zip" "$build/trixie/$name-win64-setup.exe" "$out/"
FORMULON_WINDOWS_QT_VERSION=$(cat "$build/trixie/windows-qt.txt")
FORMULON_RELEASE_COMMIT=$commit
export FORMULON_WINDOWS_QT_VERSION FORMULON_RELEASE_COMMIT
bash scripts/release-finish.sh "$out"
echo "== release $version made in $((SECONDS - started)) s:"
(cd "$out" && cat SHA256SUMS)
