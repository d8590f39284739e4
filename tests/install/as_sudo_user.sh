#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a developer who is not root gives chroot-test.sh's chroots reaches them through sudo. A
# throwaway user with sudo runs chroot-test.sh, as such a developer does, with a signing
# certificate of its own (readable by that user alone), its password, a timestamp service, a
# mirror and a CA file for npm. In the chroot the command finds each of them, the certificate
# readable by root alone; the chroot's apt source is the mirror given; what comes out is the
# user's; and while it runs, no process's command line holds the password. The chroot is a
# minbase one of the host's release, fetched from the mirror.
# Usage: tests/install/as_sudo_user.sh
# Exit status: 0 passed, 77 skipped (not root, or no sudo), 1 failed, 2 wrong usage
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
[ $# -eq 0 ] || usage
if [ "$(id -u)" -ne 0 ] || ! command -v sudo >/dev/null; then
    echo "SKIPPED: making a user with sudo takes root and sudo"
    exit 77
fi
scratch=$(mktemp -d)
chmod 755 "$scratch"
user=formulon-test-$$
sudoers=/etc/sudoers.d/formulon-test-$$
cleanup() {
    rm -f "$sudoers"
    userdel "$user" 2>/dev/null || true
    rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
useradd --no-create-home --home-dir "$scratch/home" --shell /bin/bash "$user"
mkdir -m 700 "$scratch/home"
chown "$user:" "$scratch/home"
echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$sudoers.part"
chmod 440 "$sudoers.part"
mv "$sudoers.part" "$sudoers"

# The scripts, where the user can read them whatever the clone's folder allows.
mkdir -p "$scratch/tree/scripts"
cp "$root/scripts/chroot-test.sh" "$root/scripts/in-chroot.sh" "$root/scripts/lib.sh" \
    "$root/scripts/private-root.sh" "$scratch/tree/scripts/"
mkdir -p "$scratch/source/formulon"
echo tree >"$scratch/source/formulon/README"
tar -C "$scratch/source" -cf "$scratch/source.tar" formulon
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

# The user's own settings.
password=not-on-any-command-line-$$-$RANDOM
echo certificate >"$scratch/sign.p12"
echo ca >"$scratch/extra-ca.crt"
chown "$user:" "$scratch/sign.p12"
chmod 600 "$scratch/sign.p12"
# The host's mirror, its port named: the same archive, in words that only the user's setting
# gives. A mirror that names its port already is taken as it is.
mirror=$(debian_mirror | sed -E 's,^http://([^/:]+)(/|$),http://\1:80\2,;
    s,^https://([^/:]+)(/|$),https://\1:443\2,')
mkdir -m 777 "$scratch/out"
command='names="FORMULON_SIGN_P12 FORMULON_SIGN_PASSWORD FORMULON_SIGN_TIMESTAMP_URL
    NODE_EXTRA_CA_CERTS SOURCE_DATE_EPOCH"
    for name in $names; do echo "$name=${!name-unset}"; done >/root/out/seen
    echo "p12 $(stat -c "%a %u" /root/sign.p12) $(cat /root/sign.p12)" >>/root/out/seen
    echo "ca $(cat /root/extra-ca.crt)" >>/root/out/seen
    grep -h "^deb " /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        head -n 1 >/root/out/sources
    : >/root/out/running; sleep 3'
# Exported, as the user's shell would have them: on runuser's command line the password
# would be the test's own leak.
(
    export HOME=$scratch/home FORMULON_SIGN_P12=$scratch/sign.p12 \
        FORMULON_SIGN_PASSWORD=$password FORMULON_SIGN_TIMESTAMP_URL=http://timestamp.test.invalid \
        FORMULON_MIRROR=$mirror NODE_EXTRA_CA_CERTS=$scratch/extra-ca.crt \
        SOURCE_DATE_EPOCH=1234567890
    exec runuser --preserve-environment -u "$user" -- bash "$scratch/tree/scripts/chroot-test.sh" \
        --source "$scratch/source.tar" --out "$scratch/out" "$suite" -- bash -c "$command"
) >"$scratch/log" 2>&1 &
run=$!
# Every process's command line, from the start to the end, ten times a second.
while kill -0 "$run" 2>/dev/null; do
    ps -eo args >>"$scratch/command-lines"
    sleep 0.1
done
status=0
wait "$run" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/log"; fail "chroot-test.sh as $user ended with $status"; }

expected="FORMULON_SIGN_P12=/root/sign.p12
FORMULON_SIGN_PASSWORD=$password
FORMULON_SIGN_TIMESTAMP_URL=http://timestamp.test.invalid
NODE_EXTRA_CA_CERTS=/root/extra-ca.crt
SOURCE_DATE_EPOCH=1234567890
p12 600 0 certificate
ca ca"
if [ "$(cat "$scratch/out/seen")" != "$expected" ]; then
    diff <(echo "$expected") "$scratch/out/seen" || true
    fail "what arrived in the chroot is not what the user gave"
fi
grep -qF " $mirror $suite " "$scratch/out/sources" || {
    cat "$scratch/out/sources"
    fail "the chroot's mirror is not the user's FORMULON_MIRROR, $mirror"
}
[ "$(stat -c %U "$scratch/out/seen")" = "$user" ] || fail "what came out is not the user's"
if grep -F -- "$password" "$scratch/command-lines"; then
    fail "the signing password is on a command line"
fi
[ -e "$scratch/out/running" ] || fail "the command never ran"
echo "as a user with sudo: the certificate, its password, the timestamp service, the CA file" \
    "and SOURCE_DATE_EPOCH arrived, the mirror was the user's, no command line had the password"
