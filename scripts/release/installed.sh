#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# In a fresh chroot (scripts/release.sh runs it through scripts/in-chroot.sh): the package of
# this Debian release (or of CODENAME) and architecture installed from a finished release's
# apt repository, with signed-by its key where it is signed; --version and a start that waits
# for the user; removed again. What it depends on comes from the system's own archive first,
# as on a user's system. With --source, the source package is fetched too with apt-get source,
# which checks every file against the .dsc, and what it needs to build installed with apt-get
# build-dep.
#
# Usage: scripts/release/installed.sh [--source] RELEASE [CODENAME]
#   RELEASE   the release folder
#   CODENAME  the Debian release whose package is installed (default this system's)
# Exit status: 0 installed and started, 1 failed, 2 wrong usage
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
source=no
if [ "${1:-}" = --source ]; then
    source=yes
    shift
fi
[ $# -ge 1 ] && [ $# -le 2 ] || usage
release=$(realpath "$1")
install_missing dpkg-dev distro-info-data
version=$(dpkg-parsechangelog -S Version)
codename=${2:-$(released_for "$version$(package_suffix)")}
# The release's repository holds formulon alone.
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
keyring=""
if [ -f "$release/formulon-archive-keyring.gpg" ]; then
    keyring=$state/release/formulon-archive-keyring.gpg
    cp "$release/formulon-archive-keyring.gpg" "$keyring"
else
    say "the release is not signed: its repository is taken as trusted"
fi
release=$state/release
status=0
apt_from_release "$state/apt" "$release" "$codename" "$keyring" update
# An emulated start takes several times as long.
installed_and_started "${version%-*}" 30 \
    apt_from_release "$state/apt" "$release" "$codename" "$keyring" install -y formulon ||
    status=1
apt_from_release "$state/apt" "$release" "$codename" "$keyring" purge -y formulon >/dev/null
if [ "$source" = yes ]; then
    # As a user does: the repository among the system's sources, with its deb-src line, in
    # this chroot that is thrown away after.
    options=${keyring:+signed-by=$keyring}
    for kind in deb deb-src; do
        echo "$kind [${options:-trusted=yes}] file:$release/apt $codename main"
    done >/etc/apt/sources.list.d/formulon.list
    apt_waiting apt-get update -q >/dev/null
    mkdir "$state/source"
    chmod 777 "$state/source"
    (cd "$state/source" && apt_waiting apt-get source -q formulon) >/dev/null ||
        fail "apt-get source formulon failed"
    apt_waiting env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q formulon >/dev/null ||
        fail "apt-get build-dep formulon failed"
    (cd "$state/source"/formulon-*/ && dpkg-checkbuilddeps) ||
        fail "apt-get build-dep left the build dependencies unmet"
    rm /etc/apt/sources.list.d/formulon.list
    say "apt-get source formulon $version and apt-get build-dep from the repository of $codename"
fi
rm -rf "$state"
[ "$status" -eq 0 ] || exit 1
say "formulon $version $(dpkg --print-architecture) from the repository of $codename:" \
    "installed, started and waited"
