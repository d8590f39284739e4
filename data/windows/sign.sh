#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Signs a Windows exe in place (Authenticode, with osslsigncode) by the code-signing
# certificate and key in FORMULON_SIGN_P12, a PKCS#12 file, opened with FORMULON_SIGN_PASSWORD.
# FORMULON_SIGN_TIMESTAMP_URL, where given, names the RFC 3161 time-stamp server.
# The build runs it on formulon.exe, and makensis on the uninstaller and the installer.
# Usage: data/windows/sign.sh FILE.exe DESCRIPTION
set -euo pipefail
[ $# -eq 2 ] || { sed -n '7s/^# //p' "$0" >&2; exit 2; }
file=$1
if [ -z "${FORMULON_SIGN_P12:-}" ]; then
    echo "sign.sh: FORMULON_SIGN_P12 names no certificate" >&2
    exit 2
fi
args=(sign -pkcs12 "$FORMULON_SIGN_P12" -h sha256 -n "$2" -in "$file" -out "$file.signed")
# The password comes through a pipe: a command line can be read by every user.
[ -z "${FORMULON_SIGN_PASSWORD+set}" ] || args+=(-readpass /dev/fd/3)
[ -z "${FORMULON_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$FORMULON_SIGN_TIMESTAMP_URL")
rm -f "$file.signed"
if ! osslsigncode "${args[@]}" 3< <(printf '%s' "${FORMULON_SIGN_PASSWORD:-}") >"$file.log" 2>&1
then
    cat "$file.log" >&2
    rm -f "$file.log" "$file.signed"
    exit 1
fi
rm -f "$file.log"
mv "$file.signed" "$file"
