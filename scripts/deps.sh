#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing need on Debian 12, 13 or Ubuntu, when it is missing.
#
# Usage: scripts/deps.sh [run|unit|test|windows]
#   run      what building and running need (the default)
#   unit     and what the unit and window tests need
#   test     and what every test of the suite needs
#   windows  and what building and testing the Windows program needs
# Exit status: 0 when everything is installed, 1 when installing failed, 2 wrong usage
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
mode=${1:-run}
case $mode in run | unit | test | windows) ;; *) usage ;; esac

install_missing cmake g++ make libfontconfig-dev qt6-base-dev qt6-base-dev-tools libgl-dev \
    fonts-liberation2 qt6-translations-l10n locales
if [ "$mode" = windows ]; then
    # The cross compiler of the posix thread model, Qt's build tools, Pillow for the icon,
    # NSIS for the installer and osslsigncode to sign them; Xvfb and xdotool for the tests of
    # the exe, and OpenSSL for the signing test's certificate.
    install_missing "${mingw_packages[@]}" ninja-build dpkg-dev python3 python3-pil nsis \
        osslsigncode xvfb xdotool unzip openssl
    # Wine runs those tests. Debian's testing release goes without it while Wine is out of
    # testing (forky in 2026), and there the program is built and its tests are not run.
    if is_available wine; then
        install_missing wine wine64
    else
        echo "This Debian release has no Wine package: the Windows tests cannot run here"
    fi
    exit 0
fi
[ "$mode" = unit ] || [ "$mode" = test ] || exit 0

# The Adwaita-Dark style the window is tested in (Windows is Qt's own).
install_missing adwaita-qt6
# The locale tests read numbers the way a Russian user's session does.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
    echo "Generating the ru_RU.UTF-8 locale"
    if [ -f /etc/locale.gen ]; then # Debian
        as_root sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen ||
            echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
        as_root locale-gen
    else # Ubuntu
        as_root locale-gen ru_RU.UTF-8
    fi
fi
[ "$mode" = test ] || exit 0

install_missing xvfb xdotool python3 python3-pyatspi python3-xlib at-spi2-core dbus clang \
    desktop-file-utils appstream dpkg-dev file
# The screen reader the end-to-end tests listen to.
install_missing orca
# A real window manager for the end-to-end tests.
install_missing openbox
# The user-font test renames a face's family; the icon-theme test writes a PNG.
install_missing python3-fonttools python3-pil
# A Wayland compositor (headless) and Qt's Wayland platform for the end-to-end tests.
install_missing weston qt6-wayland
# Mesa's DRI drivers and EGL vendor library, which desktops have (Qt's GUI library brings them
# today, through libglvnd): Qt 6.4's Wayland platform brings up EGL when the window is first
# shown, and the Wayland tests are to run the way it does for users.
install_missing libgl1-mesa-dri libegl-mesa0
# libFuzzer's runtime comes with the compiler-rt package of the distribution's clang.
install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
# The package is checked the way Debian's archive checks one (hardening-check is in devscripts);
# a release is summed, signed and made into an apt repository with Debian's own tools, its
# tarball made from a commit with git, and its packages named for their Debian release from
# Debian's list of releases (distro-info-data).
install_missing lintian devscripts apt-utils gnupg xz-utils git distro-info-data
# The dark GTK theme the window is tested in; xauth writes the cookies of the refused-display
# test.
install_missing qt6-gtk-platformtheme xauth
# A test has a throwaway user run the release's chroots through sudo; the test command's arm64
# stage makes a chroot with debootstrap.
install_missing sudo debootstrap
# The Debian package is built from its source package with debhelper, and checked as Debian
# checks one: with reprotest, and built twice by sbuild in unshare mode in a chroot that
# mmdebstrap makes (uidmap maps the ids).
install_missing debhelper reprotest sbuild mmdebstrap uidmap
# What debian/control says the package needs to build and test.
install_build_deps "$(dirname "$0")/.."
# The reproducibility tests say with diffoscope where two builds differ, and run a release's
# steps under another clock with faketime.
install_missing diffoscope faketime
# The download page is written with python3-markdown and read in Debian's Chromium, into which
# its test injects axe-core, from npm. Node.js from elsewhere often brings its own npm, which
# Debian's npm package would conflict with.
install_missing chromium python3-markdown
# Chromium's setuid sandbox, which Chromium recommends: it runs where no user namespace can be
# made, as for a user who is not root in a chroot.
install_missing chromium-sandbox
command -v npm >/dev/null || install_missing npm
page_test=$(dirname "$0")/../tests/release
npm ls --prefix "$page_test" >/dev/null 2>&1 || npm ci --prefix "$page_test" --no-audit --no-fund

