#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Signs a Windows exe in place (Authenticode, with osslsigncode) and keeps its signature apart in
# SIGNATURE, a PKCS#7 file in PEM, as a release publishes it. PEM, for Debian 12's osslsigncode
# 2.5 writes its DER with a header of its own and attaches no plain DER, where 2.9 writes and
# attaches plain DER; both write the same PEM and attach it to the same bytes. Either the
# code-signing certificate and key in FORMULON_SIGN_P12, a PKCS#12 file opened with
# FORMULON_SIGN_PASSWORD, sign it (and FORMULON_SIGN_TIMESTAMP_URL, where given, names the
# RFC 3161 time-stamp server), or, without a certificate, the signature of the same name in
# the folder FORMULON_SIGN_ATTACH is attached: that is how a rebuild of a signed release gets
# its signed files to the byte.
# The build runs it on formulon.exe, and makensis on the uninstaller and the installer.
#
# Usage: data/windows/sign.sh FILE.exe DESCRIPTION SIGNATURE
# Exit status: 0 signed, 1 osslsigncode failed, 2 wrong usage or nothing to sign with
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
fail_status=2
[ $# -eq 3 ] || usage
file=$1
signature=$3
if [ -n "${FORMULON_SIGN_P12:-}" ]; then
    args=(sign -pkcs12 "$FORMULON_SIGN_P12" -h sha256 -n "$2")
    # The password comes through a pipe: a command line can be read by every user.
    [ -z "${FORMULON_SIGN_PASSWORD+set}" ] || args+=(-readpass /dev/fd/3)
    [ -z "${FORMULON_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$FORMULON_SIGN_TIMESTAMP_URL")
elif [ -n "${FORMULON_SIGN_ATTACH:-}" ]; then
    given=$FORMULON_SIGN_ATTACH/${signature##*/}
    [ -f "$given" ] || fail "no signature $given to attach"
    openssl pkcs7 -in "$given" -print_certs -out "$file.chain" ||
        fail "$given is not a PKCS#7 signature"
    args=(attach-signature -sigin "$given")
    # osslsigncode up to 2.9 checks the signature's chain before it attaches it. Whether to
    # trust the signer is the user's to judge, not the rebuild's, so the chain is taken from
    # the signature itself. 2.14 (Debian 14) checks only that the signature is the file's,
    # and its attach-signature takes no -CAfile: it would read the option as the input.
    if grep -q -- -CAfile <<<"$(osslsigncode attach-signature --help 2>&1)"; then
        args+=(-CAfile "$file.chain")
    fi
else
    fail "FORMULON_SIGN_P12 names no certificate, FORMULON_SIGN_ATTACH no signatures"
fi
rm -f "$file.signed"
mkdir -p "$(dirname "$signature")"
if ! osslsigncode "${args[@]}" -in "$file" -out "$file.signed" \
    3< <(printf '%s' "${FORMULON_SIGN_PASSWORD:-}") >"$file.log" 2>&1 ||
    ! osslsigncode extract-signature -pem -in "$file.signed" -out "$signature.part" \
        >>"$file.log" 2>&1
then
    cat "$file.log" >&2
    rm -f "$file.log" "$file.signed" "$file.chain" "$signature.part"
    exit 1
fi
rm -f "$file.log" "$file.chain"
mv "$signature.part" "$signature"
mv "$file.signed" "$file"
