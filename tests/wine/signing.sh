#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Signs the Windows files the way a build given FORMULON_SIGN_P12 does, with a self-signed
# code-signing certificate made here, and checks the signatures: formulon.exe's, the
# installer's and that of the uninstaller the installer writes, taken from a silent install
# under Wine. A signed exe without its signature is the unsigned one, and a changed byte
# fails verification. The signatures kept apart, attached to the unsigned files again as a
# rebuild of a signed release does, give the signed files to the byte.
# The Windows programs run under EMULATOR, the tests' (tests/wine/run.sh PREFIX).
# Usage: tests/wine/signing.sh formulon.exe installer.nsi EMULATOR...
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
[ $# -ge 3 ] || usage
sign=$(realpath "$(dirname "$0")/../../data/windows/sign.sh")
exe=$(realpath "$1")
nsi=$(realpath "$2")
shift 2
emulator=("$@")
scratch=$(mktemp -d)
install=$scratch/install
install_windows="Z:${install//\//\\}"

cleanup() {
    # A silent uninstall takes the entry and the shortcut out of the shared prefix again.
    if [ -f "$install/uninstall.exe" ]; then
        "${emulator[@]}" "$install/uninstall.exe" /S "_?=$install_windows" >/dev/null 2>&1 ||
            true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

verify() {
    osslsigncode verify -CAfile "$scratch/cert.pem" -in "$1" >"$scratch/verify.log" 2>&1
}

password=$(openssl rand -hex 16)
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Формулон test" -utf8 \
    -addext keyUsage=digitalSignature -addext extendedKeyUsage=codeSigning \
    -keyout "$scratch/key.pem" -out "$scratch/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" \
    -out "$scratch/cert.p12" -passout fd:3 3< <(printf '%s' "$password")
export FORMULON_SIGN_P12=$scratch/cert.p12 FORMULON_SIGN_PASSWORD=$password
unset FORMULON_SIGN_TIMESTAMP_URL

# The exe, as the build signs it; from a signed build, its unsigned self first.
unsigned=$scratch/unsigned.exe
if osslsigncode extract-signature -in "$exe" -out "$scratch/signature" >/dev/null 2>&1; then
    osslsigncode remove-signature -in "$exe" -out "$unsigned" >/dev/null
else
    cp "$exe" "$unsigned"
fi
cp "$unsigned" "$scratch/formulon.exe"
signatures=$scratch/signatures
"$sign" "$scratch/formulon.exe" "Формулон №1" "$signatures/formulon.exe.p7" >"$scratch/sign.log" 2>&1 ||
    fail "sign.sh: $(cat "$scratch/sign.log")"
verify "$scratch/formulon.exe" || fail "formulon.exe: $(cat "$scratch/verify.log")"
echo "formulon.exe: signed and verified"
osslsigncode remove-signature -in "$scratch/formulon.exe" -out "$scratch/stripped.exe" >/dev/null
cmp "$unsigned" "$scratch/stripped.exe" || fail "without its signature, formulon.exe differs"
echo "formulon.exe: without its signature, the unsigned file to the byte"

# A byte of the code changed, halfway through the file.
cp "$scratch/formulon.exe" "$scratch/changed.exe"
middle=$(($(stat -c %s "$unsigned") / 2))
byte=$(od -An -tu1 -j "$middle" -N1 "$unsigned" | tr -d ' ')
printf '%b' "\\$(printf %03o $(((byte + 1) % 256)))" |
    dd of="$scratch/changed.exe" bs=1 seek="$middle" conv=notrunc status=none
! cmp -s "$scratch/formulon.exe" "$scratch/changed.exe" && ! verify "$scratch/changed.exe" ||
    fail "formulon.exe with a changed byte passed verification"
echo "formulon.exe: a changed byte fails verification"

# The installer, signed by makensis with the uninstaller in it, in a UTF-8 locale as the build
# runs it (data/windows/CMakeLists.txt).
# makensis SIGNATURES OUTFILE: the installer, signed into OUTFILE, its signatures kept in
# SIGNATURES.
makensis_signed() {
    LC_ALL=C.UTF-8 makensis -V2 -INPUTCHARSET UTF8 "-DSIGN=$sign" "-DSIGNATURES=$1" \
        "-DOUTFILE=$2" "$nsi" >"$scratch/makensis.log" 2>&1 ||
        fail "makensis: $(cat "$scratch/makensis.log")"
}
makensis_signed "$signatures" "$scratch/setup.exe"
! grep -rqF "$password" "$scratch"/*.log || fail "the password is in a log"
verify "$scratch/setup.exe" || fail "the installer: $(cat "$scratch/verify.log")"
echo "the installer: signed and verified"
"${emulator[@]}" "$scratch/setup.exe" /S "/D=$install_windows" >/dev/null 2>&1 ||
    fail "the silent install ended with $?"
[ -f "$install/uninstall.exe" ] || fail "the silent install wrote no uninstall.exe"
cp "$install/uninstall.exe" "$scratch/uninstall.exe"
verify "$scratch/uninstall.exe" || fail "the uninstaller: $(cat "$scratch/verify.log")"
echo "the uninstaller it writes: signed and verified"

# The round trip of a rebuild: the same files unsigned, the kept signatures attached in the
# order the build signs (the exe, then the installer with its uninstaller), no certificate.
for kept in formulon.exe uninstall.exe formulon-*-setup.exe; do
    compgen -G "$signatures/$kept.p7" >/dev/null || fail "no signature of $kept was kept"
done
(
    unset FORMULON_SIGN_P12 FORMULON_SIGN_PASSWORD
    export FORMULON_SIGN_ATTACH=$signatures
    cp "$unsigned" "$scratch/attached.exe"
    "$sign" "$scratch/attached.exe" "Формулон №1" "$scratch/again/formulon.exe.p7" \
        >"$scratch/sign.log" 2>&1 || fail "attaching: $(cat "$scratch/sign.log")"
    cmp "$scratch/formulon.exe" "$scratch/attached.exe" ||
        fail "formulon.exe with its signature attached is not the signed one"
    makensis_signed "$scratch/again" "$scratch/setup-attached.exe"
    cmp "$scratch/setup.exe" "$scratch/setup-attached.exe" ||
        fail "the installer with the signatures attached is not the signed one"
    diff -r "$signatures" "$scratch/again" || fail "the signatures kept differ"
)
echo "formulon.exe and the installer: the signatures attached again give them to the byte"
