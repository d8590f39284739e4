#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command as root in a fresh minbase chroot of a Debian release, made by mmdebstrap and
# removed when the command ends, in unshare mode: a normal user needs no root for it
# (in_namespaces in scripts/lib.sh). scripts/release.sh builds the Windows files and installs the
# release's packages in such chroots.
#
# Usage: scripts/in-chroot.sh [OPTIONS] SUITE -- COMMAND...
#   SUITE          a Debian suite: bookworm, trixie, forky, ...
#   COMMAND        a program and its arguments, run in the tree (/root/formulon), with CI=true
#                  and no standard input
#   --arch ARCH    the chroot's architecture (default the host's); another one runs emulated
#                  (emulate in scripts/lib.sh)
#   --source TAR   the tree, from a tarball with one top folder (default: git archive HEAD)
#   --in DIR       the host's DIR, copied in as /root/in, read by the command
#   --out DIR      the host's DIR, copied in as /root/out before and back after the command
#   --cache DIR    DIR/SUITE-ARCH/debs holds the Debian packages fetched and DIR/SUITE-ARCH/formulon
#                  is ~/.cache/formulon (the Windows Qt): copied in before, back after
#   --pin FILE     apt preferences the chroot has from the start, before any package is
#                  chosen (a rebuild's: every package at the version a build had)
#   --also-from URL  a second Debian archive besides the mirror (a snapshot mirror); none if empty
#   -h, --help     prints this and exits
# Environment:
#   FORMULON_MIRROR  the Debian mirror (default: the host's, see debian_mirror in lib.sh)
#   SOURCE_DATE_EPOCH, FORMULON_SIGN_P12, FORMULON_SIGN_PASSWORD, FORMULON_SIGN_TIMESTAMP_URL
#                  passed on; the certificate is copied in, readable by root alone, and the
#                  password reaches the command in a file, never on a command line
# Exit status: the command's; 2 for a wrong command line or a chroot that could not be made
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
fail_status=2

# ---- the customize hook, in mmdebstrap's namespaces: --hook CHROOT SETTINGS
if [ "${1:-}" = --hook ]; then
    chroot=$2
    # What the settings file below gives.
    tree="" in="" out="" cache="" status_file="" epoch="" p12="" password="" timestamp_url=""
    command=()
    # shellcheck disable=SC1090
    . "$3"
    # No init runs in a chroot: packages must not start their services there.
    printf '#!/bin/sh\nexit 101\n' >"$chroot/usr/sbin/policy-rc.d"
    chmod 755 "$chroot/usr/sbin/policy-rc.d"
    mkdir -p "$chroot/root/formulon" "$chroot/root/in" "$chroot/root/out" \
        "$chroot/root/.cache/formulon"
    tar -xf "$tree" -C "$chroot/root/formulon" --strip-components=1
    [ -z "$in" ] || cp -a "$in/." "$chroot/root/in/"
    [ -z "$out" ] || cp -a "$out/." "$chroot/root/out/"
    if [ -n "$cache" ]; then
        cp -a "$cache/debs/." "$chroot/var/cache/apt/archives/"
        cp -a "$cache/formulon/." "$chroot/root/.cache/formulon/"
    fi
    settings=$chroot/root/.formulon-settings
    install -m 600 /dev/null "$settings"
    setting() { printf 'export %s=%q\n' "$1" "$2" >>"$settings"; }
    [ -z "$epoch" ] || setting SOURCE_DATE_EPOCH "$epoch"
    if [ -n "$p12" ]; then
        install -m 600 "$p12" "$chroot/root/sign.p12"
        setting FORMULON_SIGN_P12 /root/sign.p12
        setting FORMULON_SIGN_PASSWORD "$password"
        [ -z "$timestamp_url" ] || setting FORMULON_SIGN_TIMESTAMP_URL "$timestamp_url"
    fi
    status=0
    chroot "$chroot" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root TERM=dumb CI=true /bin/bash -c \
        '. /root/.formulon-settings && rm /root/.formulon-settings && cd /root/formulon &&
        exec "$@"' command "${command[@]}" </dev/null || status=$?
    rm -f "$chroot/root/sign.p12"
    # What the command made goes back, whatever its status.
    [ -z "$out" ] || cp -a "$chroot/root/out/." "$out/"
    if [ -n "$cache" ]; then
        cp -a "$chroot/var/cache/apt/archives/." "$cache/debs/"
        rm -rf "$cache/debs/partial" "$cache/debs/lock"
        cp -a "$chroot/root/.cache/formulon/." "$cache/formulon/"
    fi
    echo "$status" >"$status_file"
    exit 0
fi

arch=$(dpkg --print-architecture) source_tar="" in="" out="" pin="" also_from="" cache="" suite=""
while [ $# -gt 0 ]; do
    case $1 in
    --arch | --source | --in | --out | --cache | --pin | --also-from)
        [ $# -ge 2 ] || usage
        case $1 in
        --arch) arch=$2 ;;
        --source) source_tar=$(realpath "$2") ;;
        --in) in=$(realpath "$2") ;;
        --pin) pin=$(realpath "$2") ;;
        --also-from) also_from=$2 ;;
        --out) out=$(realpath -m "$2") ;;
        --cache) cache=$(realpath -m "$2") ;;
        esac
        shift
        ;;
    --)
        shift
        break
        ;;
    -*) say "unknown option $1" && usage ;;
    *) [ -z "$suite" ] || usage; suite=$1 ;;
    esac
    shift
done
[ -n "$suite" ] && [ $# -gt 0 ] || usage
case $suite in *[!a-z0-9.-]*) fail "not a suite name: $suite" ;; esac
case $arch in *[!a-z0-9]* | "") fail "not an architecture: $arch" ;; esac
[ "$arch" = "$(dpkg --print-architecture)" ] || emulate "$arch"
install_missing mmdebstrap uidmap distro-info-data

scratch_folder
chmod 700 "$scratch"
if [ -z "$source_tar" ]; then
    source_tar=$scratch/tree.tar
    git -C "$(dirname "$0")/.." archive --format=tar --prefix=formulon/ -o "$source_tar" HEAD
fi
if [ -n "$out" ]; then mkdir -p "$out"; fi
if [ -n "$cache" ]; then
    cache=$cache/$suite-$arch
    mkdir -p "$cache/debs" "$cache/formulon"
fi
status_file=$scratch/status
# Every setting the hook reads, in a file the caller alone can read: the signing password is
# on no command line.
{
    printf 'tree=%q in=%q out=%q cache=%q status_file=%q\n' "$source_tar" "$in" "$out" "$cache" \
        "$status_file"
    printf 'epoch=%q p12=%q password=%q timestamp_url=%q\n' "${SOURCE_DATE_EPOCH:-}" \
        "$(realpath -e "${FORMULON_SIGN_P12:-/nonexistent}" 2>/dev/null || true)" \
        "${FORMULON_SIGN_PASSWORD:-}" "${FORMULON_SIGN_TIMESTAMP_URL:-}"
    printf 'command=('
    printf '%q ' "$@"
    printf ')\n'
} >"$scratch/settings"

mirror=$(debian_mirror)
options=(--variant=minbase --arch="$arch" --aptopt='Acquire::Retries "5"'
    --skip=essential/unlink --customize-hook="bash $(printf %q "$(realpath "$0")") --hook \"\$1\" $(printf %q "$scratch/settings")")
case $mirror in https:*) options+=(--include=ca-certificates) ;; esac
# Testing and unstable get new indexes every day, and a mirror that lags behind serves them past
# their Valid-Until date, which apt then refuses; a stable release's carry no such date.
is_released "$suite" || options+=(--aptopt='Acquire::Check-Valid-Until "false"')
if [ -n "$cache" ]; then
    options+=(--setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && cp -a $(printf %q "$cache/debs")/. \"\$1/var/cache/apt/archives/\"")
fi
if [ -n "$pin" ]; then
    options+=(--setup-hook="mkdir -p \"\$1/etc/apt/preferences.d\" && cp $(printf %q "$pin") \"\$1/etc/apt/preferences.d/formulon-pins\"")
fi
echo "== mmdebstrap $suite $arch from $mirror${also_from:+ and $also_from}"
started=$SECONDS
in_namespaces_owned=()
[ -z "$out" ] || in_namespaces_owned+=("$out")
[ -z "$cache" ] || in_namespaces_owned+=("$cache")
in_namespaces mmdebstrap --mode=unshare "${options[@]}" "$suite" /dev/null "deb $mirror $suite main" \
    ${also_from:+"deb $also_from $suite main"} ||
    fail "mmdebstrap could not make the $suite $arch chroot (above): if a fetch failed, run again"
[ -s "$status_file" ] || fail "the command did not run in the $suite $arch chroot"
status=$(cat "$status_file")
echo "== $* ended with status $status in the $suite $arch chroot after $((SECONDS - started)) s"
exit "$status"
