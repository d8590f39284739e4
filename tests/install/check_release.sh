#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A release made from the host's own package, as `release.sh finish` makes every release,
# checked the way a user checks a download: SHA256SUMS with sha256sum -c, its signature with
# gpg --verify, and a changed byte failing each. As root, apt then installs the package from
# the release's repository through a file: source with signed-by, and the program starts; with
# another key, apt refuses the repository.
# Usage: check_release.sh BUILD_DIR
# Exit status: 0 passed, or parts skipped with the reason; 77 skipped on a Debian release that
# a release does not cover; 1 failed, 2 wrong usage
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
[ $# -eq 1 ] || usage
build=$(realpath "$1")
scratch=$(mktemp -d)
export GNUPGHOME=$scratch/gnupg
cleanup() {
    gpgconf --kill all 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# apt reads the repository and its key as the _apt user.
chmod 755 "$scratch"

version=$(dpkg-parsechangelog -l "$root/data/package/changelog" -S Version)
suffix=$(package_suffix)
if ! released_for "$version$suffix" >/dev/null; then
    echo "SKIPPED: a release has no repository for this system's packages"
    exit 77
fi
dist=$scratch/dist
mkdir -p "$dist"
build_deb "$build" "$dist" -D CPACK_DEBIAN_PACKAGE_VERSION="$version$suffix" >/dev/null

# Two keys made for the test: the release's, and a stranger's.
mkdir -m 700 "$GNUPGHOME"
for who in release stranger; do
    gpg --batch --quiet --passphrase '' --quick-gen-key "Формулон test $who <$who@test.invalid>" \
        ed25519 sign never 2>/dev/null
done
gpg --batch --export stranger@test.invalid >"$scratch/stranger.gpg"

FORMULON_GPG_KEY=release@test.invalid bash "$root/scripts/release.sh" finish "$dist"
chmod -R a+rX "$dist"

(cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "sha256sum -c rejects the release"
gpg --batch --quiet --verify "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS" 2>/dev/null ||
    fail "gpg --verify rejects SHA256SUMS.asc"
echo "sha256sum -c and gpg --verify accept the release"

# A byte changed: in the package, sha256sum -c fails; in SHA256SUMS, its signature does.
tampered=$scratch/tampered
cp -r "$dist" "$tampered"
deb=$(cd "$tampered" && ls formulon_*.deb)
printf 'X' | dd of="$tampered/$deb" bs=1 seek=100 conv=notrunc status=none
! (cd "$tampered" && sha256sum --check --quiet SHA256SUMS >/dev/null 2>&1) ||
    fail "sha256sum -c accepts a changed package"
first=$(head -c 1 "$tampered/SHA256SUMS")
[ "$first" = 0 ] && other=1 || other=0
sed -i "1s/^./$other/" "$tampered/SHA256SUMS"
! gpg --batch --quiet --verify "$tampered/SHA256SUMS.asc" "$tampered/SHA256SUMS" 2>/dev/null ||
    fail "gpg --verify accepts a changed SHA256SUMS"
echo "a changed package fails sha256sum -c, a changed SHA256SUMS fails gpg --verify"

# ---- apt, which installs into the system: root alone, and never over a formulon already there.
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED apt: installing needs root"
    exit 0
fi
# A second suite on this machine waits here, so that neither removes the other's formulon.
exec 7>/run/lock/formulon-release-test.lock
flock 7
if dpkg-query -W -f='${Status}' formulon 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIPPED apt: formulon is installed on this system, and the test would replace it"
    exit 0
fi
codename=$(codename_of "$version$suffix")

# apt_private NAME KEYRING ARGUMENTS...: apt-get with the release's repository as its only
# source, signed by KEYRING.
apt_private() {
    apt_from_release "$scratch/apt-$1" "$dist" "$codename" "$2" "${@:3}"
}

if apt_private stranger "$scratch/stranger.gpg" update >"$scratch/stranger.log" 2>&1 &&
    ! grep -q '^[EW]:' "$scratch/stranger.log"; then
    cat "$scratch/stranger.log"
    fail "apt took the repository with another key"
fi
grep -E 'NO_PUBKEY|not signed' "$scratch/stranger.log" | head -2 | sed 's/^/  /'
apt_private stranger "$scratch/stranger.gpg" install -y formulon >/dev/null 2>&1 &&
    fail "apt installed formulon from a repository signed by another key"
echo "with another key, apt refuses the repository"

keyring=$dist/formulon-archive-keyring.gpg
apt_private release "$keyring" update >"$scratch/update.log" 2>&1 ||
    { cat "$scratch/update.log"; fail "apt-get update with the release's key"; }
grep -q '^[EW]:' "$scratch/update.log" && { cat "$scratch/update.log"; fail "apt warns"; }
installed=no
remove() {
    [ "$installed" = no ] ||
        apt_private release "$keyring" purge -y formulon >/dev/null 2>&1 || true
    cleanup
}
trap remove EXIT
apt_private release "$keyring" install -y formulon >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; fail "apt-get install formulon"; }
installed=yes
got=$(dpkg-query -W -f='${Version}' formulon)
[ "$got" = "$version$suffix" ] || fail "apt installed formulon $got, not $version$suffix"
smoke_start /usr/bin/formulon || fail "the installed formulon did not wait for the user"
echo "apt installed formulon $got from file:$dist/apt $codename, signed-by its key; it started"
