// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

#include <Facts.h>
#include <fontconfig/fontconfig.h>

namespace platform {

namespace {

// The window uses one family, and a metric-compatible face stands in for it where it is not
// installed. Reading the system's whole font configuration and listing every installed face is
// most of the start-up time of a small Qt window, so the program gives fontconfig a
// configuration of its own that accepts only these two families; every other family, the
// toolkit's default and monospace ones included, falls back to them. The faces are looked for
// where fontconfig looks by default, the user's folders included, and chosen by family,
// whatever their file names. The caches are the system's and the user's, as fc-cache writes
// them.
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

} // namespace

void PrepareSession() {
    UseOwnFontConfiguration();
    // Qt's own event dispatcher: the GLib one serves toolkits this program does not embed.
    SetDefault("QT_NO_GLIB", "1");
    // In a GNOME, Xfce, Cinnamon or MATE session Qt would load the GTK 3 platform theme, some
    // sixty libraries, for colours, fonts and a style the window replaces with its own; KDE's
    // theme reads the desktop's settings files for the same. Without the desktop's settings
    // Qt uses its generic theme. A theme the user names is still loaded and followed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) {
        QGuiApplication::setDesktopSettingsAware(false);
    }
    // On Wayland Qt draws the title bar. In a GNOME session Qt 6.8 picks its Adwaita
    // decoration whatever the desktop-settings choice, and before the first frame it loads Qt's
    // SVG support and searches two icon themes for four button icons (some 16,500 file-system
    // calls, about 28 ms and 0.9 MB on Debian 13); Qt's plain decoration, the one Qt 6.4 always
    // uses, draws the same controls. A decoration the user names is still used.
    SetDefault("QT_WAYLAND_DECORATION", "bradient");
}

} // namespace platform
