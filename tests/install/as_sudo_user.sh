#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a developer who is not root gives chroot-test.sh's chroots reaches them through sudo. A
# throwaway user with sudo runs chroot-test.sh, as such a developer does, with a signing
# certificate of its own (readable by that user alone), its password, a timestamp service, a
# mirror and a CA file for npm. In the chroot the command finds each of them, the certificate
# readable by root alone; the mirror is the one given; and while it runs, no process's
# command line holds the password. The chroot is a small one made here, of bash and a few
# programs, which chroot-test.sh takes for a finished one: nothing is fetched.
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
cp "$root/scripts/chroot-test.sh" "$root/scripts/lib.sh" "$root/scripts/private-root.sh" \
    "$scratch/tree/scripts/"
mkdir -p "$scratch/source/formulon"
echo tree >"$scratch/source/formulon/README"
tar -C "$scratch/source" -cf "$scratch/source.tar" formulon

# A chroot of bash, env, rm, sleep and stat, with their libraries, under a merged /usr.
chroot=$scratch/chroot
mkdir -p "$chroot/usr/bin" "$chroot/usr/sbin" "$chroot/usr/lib" "$chroot/usr/lib64" \
    "$chroot/etc/apt/apt.conf.d" "$chroot/root" "$chroot/tmp"
for link in bin sbin lib lib64; do ln -s "usr/$link" "$chroot/$link"; done
for program in bash env rm sleep stat cat; do
    program=$(command -v "$program")
    cp -L "$program" "$chroot/usr/bin/"
    # ldd names them under /lib (Debian 12 and 13) or /usr/lib (Debian 14).
    for library in $(ldd "$program" | grep -Eo '/[^ ]+'); do
        place=$chroot/usr${library#/usr}
        mkdir -p "${place%/*}"
        [ -e "$place" ] || cp -L "$library" "$place"
    done
done
: >"$chroot/etc/apt/sources.list"
printf 'ID=debian\nVERSION_ID="12"\n' >"$chroot/etc/os-release"
echo "bookworm $(dpkg --print-architecture)" >"$chroot/.formulon-chroot"

# The user's own settings.
password=not-on-any-command-line-$$-$RANDOM
echo certificate >"$scratch/sign.p12"
echo ca >"$scratch/extra-ca.crt"
chown "$user:" "$scratch/sign.p12"
chmod 600 "$scratch/sign.p12"
mirror=http://mirror.test.invalid/debian
mkdir -m 777 "$scratch/out"
command='names="FORMULON_SIGN_P12 FORMULON_SIGN_PASSWORD FORMULON_SIGN_TIMESTAMP_URL
    NODE_EXTRA_CA_CERTS SOURCE_DATE_EPOCH"
    for name in $names; do echo "$name=${!name-unset}"; done >/root/out/seen
    echo "p12 $(stat -c "%a %u" /root/sign.p12) $(cat /root/sign.p12)" >>/root/out/seen
    echo "ca $(cat /root/extra-ca.crt)" >>/root/out/seen
    : >/root/out/running; sleep 3'
# Exported, as the user's shell would have them: on runuser's command line the password
# would be the test's own leak.
(
    export HOME=$scratch/home FORMULON_SIGN_P12=$scratch/sign.p12 \
        FORMULON_SIGN_PASSWORD=$password FORMULON_SIGN_TIMESTAMP_URL=http://timestamp.test.invalid \
        FORMULON_MIRROR=$mirror NODE_EXTRA_CA_CERTS=$scratch/extra-ca.crt \
        SOURCE_DATE_EPOCH=1234567890
    exec runuser --preserve-environment -u "$user" -- bash "$scratch/tree/scripts/chroot-test.sh" \
        --source "$scratch/source.tar" --out "$scratch/out" bookworm "$chroot" -- bash -c "$command"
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
grep -qx "mirror: $mirror" "$scratch/log" || {
    cat "$scratch/log"
    fail "the chroot's mirror is not the user's FORMULON_MIRROR"
}
if grep -F -- "$password" "$scratch/command-lines"; then
    fail "the signing password is on a command line"
fi
[ -e "$scratch/out/running" ] || fail "the command never ran"
echo "as a user with sudo: the certificate, its password, the timestamp service, the CA file" \
    "and SOURCE_DATE_EPOCH arrived, the mirror was the user's, no command line had the password"
