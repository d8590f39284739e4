#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A release made from the host's own package, as `release.sh finish` makes every release,
# checked the way a user checks a download: SHA256SUMS with sha256sum -c, its signature with
# gpg --verify, and a changed byte failing each. As root or through sudo, apt then installs the
# package from the release's repository through a file: source with signed-by, and the program
# starts; with another key, apt refuses the repository. That is done in a throwaway root
# (scripts/throwaway-root.sh): the system's packages, its own formulon too, are not touched.
# Usage: check_release.sh BUILD_DIR
# Exit status: 0 passed, or parts skipped with the reason; 77 skipped on a Debian release that
# a release does not cover; 1 failed, 2 wrong usage
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"

# apt_checks SCRATCH DIST CODENAME VERSION: apt refuses the release's repository with another
# key, and installs its formulon with the release's key, which then starts.
apt_checks() {
    local scratch=$1 dist=$2 codename=$3 version=$4 keyring got state
    # apt's lists and caches, root's, stay in the throwaway root: in the caller's scratch
    # folder, which is not, the caller could not remove them.
    state=$(mktemp -d /var/tmp/formulon-release-apt.XXXXXX)
    chmod 755 "$state"
    # apt_release NAME KEYRING ARGUMENTS...: apt-get with the release's repository as its only
    # source, signed by KEYRING.
    apt_release() {
        apt_from_release "$state/$1" "$dist" "$codename" "$2" "${@:3}"
    }
    if apt_release stranger "$scratch/stranger.gpg" update >"$scratch/stranger.log" 2>&1 &&
        ! grep -q '^[EW]:' "$scratch/stranger.log"; then
        cat "$scratch/stranger.log"
        fail "apt took the repository with another key"
    fi
    grep -E 'NO_PUBKEY|not signed' "$scratch/stranger.log" | head -2 | sed 's/^/  /'
    apt_release stranger "$scratch/stranger.gpg" install -y formulon >/dev/null 2>&1 &&
        fail "apt installed formulon from a repository signed by another key"
    echo "with another key, apt refuses the repository"

    keyring=$dist/formulon-archive-keyring.gpg
    apt_release release "$keyring" update >"$scratch/update.log" 2>&1 ||
        { cat "$scratch/update.log"; fail "apt-get update with the release's key"; }
    grep -q '^[EW]:' "$scratch/update.log" && { cat "$scratch/update.log"; fail "apt warns"; }
    local upstream=${version%~*}
    installed_and_started "${upstream%-*}" 3 apt_release release "$keyring" install -y formulon ||
        fail "formulon from the release's repository"
    got=$(dpkg-query -W -f='${Version}' formulon)
    [ "$got" = "$version" ] || fail "apt installed formulon $got, not $version"
    echo "apt installed formulon $got from file:$dist/apt $codename, signed-by its key; it started"
}

# Inside the throwaway root.
if [ "${1:-}" = --apt ]; then
    apt_checks "${@:2}"
    exit
fi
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

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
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

# ---- apt, which installs into the system: as root (through sudo), and in a throwaway root, so
# that the system's own packages, a formulon among them, stay as they are.
if ! can_be_root; then
    echo "SKIPPED apt: installing needs root, or sudo without a password"
    exit 0
fi
as_root bash "$root/scripts/throwaway-root.sh" bash "$0" --apt "$scratch" "$dist" \
    "$(codename_of "$version$suffix")" "$version$suffix"
