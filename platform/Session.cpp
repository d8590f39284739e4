// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

#include <Facts.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The window uses one family, and a metric-compatible face stands in for it where it is not
// installed. Reading the system's whole font configuration and listing every installed face is
// most of the start-up time of a small Qt window, so the program gives fontconfig a
// configuration of its own that accepts only these two families; every other family, the
// toolkit's default and monospace ones included, falls back to them. The faces are looked for
// where fontconfig looks by default, the user's folders included, and chosen by family,
// whatever their file names. The caches are the system's and the user's, as fc-cache writes
// them. Measured on Debian 12 with 139 faces: 12–14 ms against 0.3 ms. It stays while Qt reads
// the whole configuration at start.
QByteArray OwnFontConfiguration(const QByteArray& family, const QByteArray& standIn) {
    return R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <selectfont>
    <acceptfont>
      <pattern><patelt name="family"><string>)" +
           family + R"(</string></patelt></pattern>
      <pattern><patelt name="family"><string>)" +
           standIn + R"(</string></patelt></pattern>
    </acceptfont>
    <rejectfont><pattern/></rejectfont>
  </selectfont>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <alias binding="same">
    <family>)" +
           family + R"(</family>
    <accept><family>)" +
           standIn + R"(</family></accept>
  </alias>
</fontconfig>
)";
}

bool HasFamily(FcConfig* config, const char* family) {
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

void UseOwnFontConfiguration() {
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) {
        return;
    }
    const QByteArray conf = OwnFontConfiguration(facts::fontFamily, facts::fontStandIn);
    const auto* xml = reinterpret_cast<const FcChar8*>(conf.constData());
    const bool usable =
        FcConfigParseAndLoadFromMemory(config, xml, FcTrue) == FcTrue &&
        FcConfigBuildFonts(config) == FcTrue &&
        (HasFamily(config, facts::fontFamily) || HasFamily(config, facts::fontStandIn));
    // Where neither face is in the usual places, the system's configuration finds what it can.
    if (usable) {
        FcConfigSetCurrent(config); // takes its own reference
    }
    FcConfigDestroy(config);
}

void SetDefault(const char* name, const char* value) {
    if (!qEnvironmentVariableIsSet(name)) {
        qputenv(name, QByteArray(value));
    }
}

// The session's D-Bus, as libdbus finds it: the address in DBUS_SESSION_BUS_ADDRESS, or the
// user's bus, a socket of the user's own at $XDG_RUNTIME_DIR/bus.
bool HasSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    return !runtime.isEmpty() && stat((runtime + "/bus").constData(), &bus) == 0 &&
           S_ISSOCK(bus.st_mode) && bus.st_uid == getuid();
}

// Where libdbus finds no session bus it launches one (`dbus-launch --autolaunch`, from
// dbus-x11), and the window waits for it: 3.1 s instead of 0.05 s on Debian 12 with HOME
// unusable, and a bus daemon left running where it works. Qt asks for the session bus as the
// window is made, to find the accessibility bus on it; without a session, only
// AT_SPI_BUS_ADDRESS, which names that bus itself and is read first, lets a screen reader
// reach the window. "disabled:" is no address libdbus can open, so it gives up at once.
// libdbus launches a bus by design, so this stays.
void LaunchNoSessionBus() {
    if (!HasSessionBus()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("disabled:"));
    }
}

} // namespace

void PrepareSession() {
    UseOwnFontConfiguration();
    LaunchNoSessionBus();
    // Qt's own event dispatcher: the GLib one serves toolkits this program does not embed, and
    // Debian's Qt picks it whenever GLib is there. Stays as long as it does.
    SetDefault("QT_NO_GLIB", "1");
    // In a GNOME, Xfce, Cinnamon or MATE session Qt would load the GTK 3 platform theme, some
    // sixty libraries, for colours, fonts and a style the window replaces with its own; KDE's
    // theme reads the desktop's settings files for the same. Without the desktop's settings
    // Qt uses its generic theme. A theme the user names is still loaded and followed. Seen on
    // Debian 12 and 13 with qt6-gtk-platformtheme (a Recommends of libqt6gui6); it stays while
    // the window pins its own look.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) {
        QGuiApplication::setDesktopSettingsAware(false);
    }
    // On Wayland Qt draws the title bar. In a GNOME session Qt 6.8 picks its Adwaita
    // decoration whatever the desktop-settings choice, and before the first frame it loads Qt's
    // SVG support and searches two icon themes for four button icons (some 16,500 file-system
    // calls, about 28 ms and 0.9 MB on Debian 13); Qt's plain decoration, the one Qt 6.4 always
    // uses, draws the same controls. A decoration the user names is still used. It can go when
    // Qt's Adwaita decoration starts as lightly as its plain one.
    SetDefault("QT_WAYLAND_DECORATION", "bradient");
}

} // namespace platform
