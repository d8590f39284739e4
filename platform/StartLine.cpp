// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartLine.h"

#include <QString>

namespace platform {

namespace {

// A name from the environment as the user can read it on one line. Invalid UTF-8 and control
// characters become U+FFFD.
QByteArray Readable(const QByteArray& name) {
    QString text = QString::fromUtf8(name);
    // A line feed in DISPLAY would otherwise break the one-line message: ":1" followed by a line
    // feed comes out as ":1" and U+FFFD.
    for (QChar& character : text) {
        if (character.category() == QChar::Other_Control) {
            character = QChar::ReplacementCharacter;
        }
    }
    return text.toUtf8();
}

// The display of a platform in the user's words. "wayland-0" is Wayland's own default.
QByteArray DisplayOf(const QByteArray& platform, const StartRequest& request) {
    // Whatever does not start with "wayland" is worded as X11, so callers check
    // IsDisplayPlatform() first.
    if (platform.startsWith("wayland")) {
        return "Wayland «" +
               Readable(request.waylandDisplay.isEmpty() ? "wayland-0" : request.waylandDisplay) +
               "»";
    }
    return request.x11Display.isEmpty() ? QByteArray("X11: переменная DISPLAY не задана")
                                        : "X11 «" + Readable(request.x11Display) + "»";
}

QByteArray PlatformLine(const QList<QByteArray>& platforms) {
    QList<QByteArray> shown;
    for (const QByteArray& platform : platforms) {
        shown.append("«" + Readable(platform) + "»");
    }
    return shown.isEmpty() ? QByteArray("не удалось запустить платформу Qt")
                           : "не удалось запустить платформу Qt " + shown.join(", ");
}

// An empty result means that no shortage was found; WithCause() and ToolkitFailedLine() both test
// for that.
QByteArray ShortageText(const StartFacts& facts) {
    switch (facts.shortage) {
    case Shortage::Nothing:
        return {};
    case Shortage::Descriptors:
        return "не хватает файловых дескрипторов (предел — " +
               QByteArray::number(facts.descriptorLimit) + ")";
    case Shortage::SystemDescriptors:
        return "не хватает файловых дескрипторов в системе";
    case Shortage::Memory:
        return "не хватает памяти";
    }
    return {};
}

QByteArray WithCause(const QByteArray& what, const QByteArray& shortage) {
    return shortage.isEmpty() ? what : what + ": " + shortage;
}

// The platform that started, or before one has, those that were asked for.
QList<QByteArray> TriedPlatforms(const StartFacts& facts) {
    return facts.startedPlatform.isEmpty() ? AskedPlatforms(facts.request)
                                           : QList<QByteArray>{facts.startedPlatform};
}

// A fatal message says nothing reliable about its cause in its text. What is missing when it
// comes decides: the event loop, the window, the platform, a display that takes no connection,
// or what the process is short of.
QByteArray ToolkitFailedLine(const StartFacts& facts) {
    const QByteArray shortage = ShortageText(facts);
    // Comes before the phase tests because CollectFacts() can set it in any phase, for instance
    // for a thread other than the main one that has no event dispatcher.
    if (facts.eventLoopMissing) {
        return WithCause("не удалось запустить цикл событий", shortage);
    }
    if (facts.phase == Phase::MakingWindow) {
        return WithCause("не удалось создать окно программы", shortage);
    }
    // Only Running and Done are left here: the toolkit had started and the window was made, so
    // neither is named.
    if (facts.phase != Phase::MakingApplication) {
        return WithCause("сбой библиотеки Qt", shortage);
    }
    const QList<QByteArray> tried = TriedPlatforms(facts);
    // The display is blamed only where nothing started, nothing is short and something was asked
    // for. CollectFacts() probes displays under the same first two conditions. With an empty list
    // the loop below would add nothing, and the line would end without a display's name.
    if (!facts.startedPlatform.isEmpty() || !shortage.isEmpty() || tried.isEmpty()) {
        return WithCause(PlatformLine(tried), shortage);
    }
    QList<QByteArray> displays;
    for (const QByteArray& platform : tried) {
        // One platform that needs no display, or whose display was not found unreachable, is
        // enough to clear the displays. For "wayland;xcb" with only wayland unreachable, the line
        // names both platforms instead.
        if (!IsDisplayPlatform(platform) || !facts.unreachable.contains(platform)) {
            return PlatformLine(tried);
        }
        displays.append(DisplayOf(platform, facts.request));
    }
    return "не удалось открыть дисплей " + displays.join("; ");
}

} // namespace

QList<QByteArray> AskedPlatforms(const StartRequest& request) {
    QList<QByteArray> platforms;
    if (request.platforms.isEmpty()) {
        const bool wayland = !request.waylandDisplay.isEmpty();
        if (wayland) {
            platforms.append("wayland");
        }
        // With neither variable set, xcb is still listed, so this branch never returns an empty
        // list. With both set the result is wayland, then xcb; with WAYLAND_DISPLAY alone, just
        // wayland.
        if (!wayland || !request.x11Display.isEmpty()) {
            platforms.append("xcb");
        }
        return platforms;
    }
    for (const QByteArray& entry : request.platforms.split(';')) {
        // Options after the colon are cut off and case is evened out, so that the prefix tests
        // match: "XCB:name=value" gives "xcb". An empty entry, as after the semicolon in "xcb;",
        // is dropped below.
        const QByteArray name = entry.split(':').constFirst().toLower();
        if (!name.isEmpty()) {
            platforms.append(name);
        }
    }
    return platforms;
}

bool IsDisplayPlatform(const QByteArray& platform) {
    return platform.startsWith("xcb") || platform.startsWith("wayland");
}

// The text carries neither program name nor full stop, which MakeLine() adds. It allocates, so the
// GuardedApplication constructor calls it beforehand for each phase to have the out-of-memory
// lines ready.
QByteArray StartLine(Trouble trouble, const StartFacts& facts) {
    switch (trouble) {
    case Trouble::ToolkitFailed:
        return ToolkitFailedLine(facts);
    case Trouble::Uncaught:
        return WithCause("сбой библиотеки Qt", ShortageText(facts));
    case Trouble::ThreadRefused:
        return WithCause("не удалось запустить поток для библиотеки Qt", ShortageText(facts));
    case Trouble::NoScreen:
        // The cause is fixed here; a shortage in the facts is not shown.
        return WithCause(PlatformLine(TriedPlatforms(facts)), "нет экрана");
    case Trouble::TooFewDescriptors:
        return WithCause(PlatformLine(TriedPlatforms(facts)), ShortageText(facts));
    case Trouble::DisplayLost: {
        const QByteArray& platform = facts.startedPlatform;
        // DisplayOf() would call any other platform X11, so such a platform is quoted by its own
        // name.
        return "соединение с дисплеем " +
               (IsDisplayPlatform(platform) ? DisplayOf(platform, facts.request)
                                            : "«" + Readable(platform) + "»") +
               " потеряно";
    }
    }
    return {};
}

} // namespace platform
