#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 or Ubuntu, when it is missing.
# Usage: scripts/deps.sh [run|test]
set -euo pipefail

need=(cmake g++ make libfontconfig-dev qt6-base-dev qt6-base-dev-tools libgl-dev fonts-liberation2
      qt6-translations-l10n locales)
if [ "${1:-run}" = test ]; then
    need+=(xvfb xdotool python3 python3-pyatspi python3-xlib at-spi2-core
           dbus clang libclang-rt-14-dev qt6-translations-l10n desktop-file-utils appstream
           dpkg-dev file)
fi

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi

# The locale tests read numbers the way a Russian user's session does.
if [ "${1:-run}" = test ] && ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
    echo "Generating the ru_RU.UTF-8 locale"
    as_root sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen
fi
