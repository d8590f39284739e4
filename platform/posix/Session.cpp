// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Session.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

#include <Facts.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The window uses facts::fontFamily, and facts::fontStandIn where that is not installed.
// Reading the system's whole font configuration and listing every face is most of a small Qt
// window's start. So OwnFontConfiguration() accepts only these two families, and every other
// family falls back to them, the toolkit's default and monospace ones included. The faces are
// looked for where fontconfig looks by default, the user's folders included, and chosen by
// family, whatever their file names. The caches are those fc-cache writes. On Debian 12 with
// 139 faces this took the configuration from 12–14 ms to 0.3 ms. It stays while Qt reads the
// whole configuration at start.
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

// libdbus finds the session bus at DBUS_SESSION_BUS_ADDRESS, or else at the user's own
// socket $XDG_RUNTIME_DIR/bus.
bool HasSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    return !runtime.isEmpty() && stat((runtime + "/bus").constData(), &bus) == 0 &&
           S_ISSOCK(bus.st_mode) && bus.st_uid == getuid();
}

// Where libdbus finds no session bus it launches one with /usr/bin/dbus-launch (from
// dbus-x11), and the window waits for it. On Debian 12 with HOME unusable the window took
// 3.1 s instead of 0.05 s, and where the launch works a bus daemon is left running. Qt asks
// for the session bus as the window is made, to find the accessibility bus on it. Without a
// session, AT_SPI_BUS_ADDRESS still lets a screen reader reach the window, as Qt reads it
// first. "disabled:" is no address libdbus can open, so it gives up at once. libdbus
// launches a bus by design, so this stays.
void LaunchNoSessionBus() {
    if (!HasSessionBus()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("disabled:"));
    }
}

} // namespace

void PrepareSession() {
    UseOwnFontConfiguration();
    LaunchNoSessionBus();
    // Debian's Qt picks the GLib event dispatcher whenever GLib is there. It serves toolkits
    // this program does not embed, so Qt's own dispatcher is asked for. Stays while Debian's
    // Qt does that.
    SetDefault("QT_NO_GLIB", "1");
    // Qt's X11 backing store would take a shared-memory segment from the server as a
    // descriptor. Where none is free as it arrives, the kernel drops it and libxcb waits for
    // it for ever, in the first paint: with few descriptors left, the toolkit's threads,
    // which start late on a loaded machine, take the last ones between the check of
    // descriptors and that paint. The window is small; its pixels go over the connection
    // instead, which needs no descriptor.
    SetDefault("QT_XCB_NO_MITSHM", "1");
    // In a GNOME, Xfce, Cinnamon or MATE session Qt would load the GTK 3 platform theme, some
    // sixty libraries, for colours, fonts and a style the window replaces with its own. KDE's
    // theme reads the desktop's settings files for the same. Without the desktop's settings
    // Qt uses its generic theme. A theme named in QT_QPA_PLATFORMTHEME is still loaded and
    // followed. Seen on Debian 12 and 13 with qt6-gtk-platformtheme, a Recommends of
    // libqt6gui6. Stays while the window pins its own look.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) {
        QGuiApplication::setDesktopSettingsAware(false);
    }
    // On Wayland Qt draws the title bar. In a GNOME session Qt 6.8 picks its Adwaita
    // decoration whatever the desktop-settings choice. Before the first frame that loads Qt's
    // SVG support and searches two icon themes for four button icons, some 16,500 file-system
    // calls, about 28 ms and 0.9 MB on Debian 13. The plain bradient decoration, which Qt 6.4
    // always uses, draws the same controls. A QT_WAYLAND_DECORATION the user sets is still
    // used. It can go when Adwaita starts as lightly as bradient.
    SetDefault("QT_WAYLAND_DECORATION", "bradient");
}

// The distribution's, as qt6-translations-l10n installs them.
QString ToolkitTranslations() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

} // namespace platform
