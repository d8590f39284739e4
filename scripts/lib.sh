# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the project's scripts: running a command as root, and installing the Debian
# packages that are missing.

# Runs a command as root: directly when root already, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_updated=no
# install_missing PACKAGE...: installs those not installed yet, without their Recommends.
install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "Installing: ${missing[*]}"
    if [ "$apt_updated" = no ]; then
        as_root apt-get update -q
        apt_updated=yes
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# host_deb_sources: the host's enabled binary archives, one line each in the one-line format
# ("deb [OPTIONS] URI SUITE COMPONENT..."): deb822 .sources files first, then .list files.
# A deb822 stanza with several URIs or suites gives a line for each pair.
host_deb_sources() {
    local files=() existing=() file
    shopt -s nullglob
    files=(/etc/apt/sources.list.d/*.sources)
    shopt -u nullglob
    if [ ${#files[@]} -gt 0 ]; then
        awk 'BEGIN { RS = "" }
            {
                deb = 0; enabled = 1; uris = suites = components = signed = ""
                n = split($0, lines, "\n")
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^[ \t]*#/) continue
                    field = tolower(line); sub(/:.*/, "", field)
                    value = line; sub(/^[^:]*:[ \t]*/, "", value)
                    if (field == "types" && (" " value " ") ~ /[ \t]deb[ \t]/) deb = 1
                    else if (field == "enabled" && value ~ /^no/) enabled = 0
                    else if (field == "uris") uris = value
                    else if (field == "suites") suites = value
                    else if (field == "components") components = value
                    else if (field == "signed-by") signed = value
                }
                if (!deb || !enabled) next
                # A key written into the stanza itself spans lines: apt finds it there alone.
                if (signed !~ /^\//) signed = ""
                options = signed == "" ? "" : "[signed-by=" signed "] "
                nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
                for (a = 1; a <= nu; a++)
                    for (b = 1; b <= ns; b++)
                        print "deb " options u[a] " " s[b] " " components
            }' "${files[@]}"
    fi
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] && existing+=("$file")
    done
    [ ${#existing[@]} -eq 0 ] || sed -n -E 's/^[ \t]*deb[ \t]+/deb /p' "${existing[@]}"
}

# The cross compiler and the runtime headers the Windows build uses: scripts/deps.sh installs
# them, and scripts/windows-qt.sh keys its cache on their versions.
mingw_packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)

# package_suffix: what a release appends to the .deb's version on this Debian release: ~deb12
# on Debian 12, ~deb13 on Debian 13. The one of a later release sorts after an earlier one's, so
# upgrading Debian upgrades the package. Elsewhere ~ID plus the version's digits (~ubuntu2404).
package_suffix() {
    local ID="" VERSION_ID=""
    # shellcheck disable=SC1091
    . /etc/os-release
    case $ID in
    debian) echo "~deb${VERSION_ID%%.*}" ;;
    *) echo "~${ID//[!a-z0-9]/}${VERSION_ID//[!0-9]/}" ;;
    esac
}

# codename_of VERSION: the Debian release a package of that version was built for, from the
# suffix package_suffix gave it; fails for any other.
codename_of() {
    case $1 in
    *~deb12) echo bookworm ;;
    *~deb13) echo trixie ;;
    *) return 1 ;;
    esac
}
