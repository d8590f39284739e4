// SPDX-License-Identifier: GPL-3.0-or-later
#include "Display.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The display of a platform (as QT_QPA_PLATFORM names it; empty: any) in the user's words:
// X11's DISPLAY, Wayland's WAYLAND_DISPLAY, or the platform itself.
QByteArray DisplaysOf(const QByteArray& platform) {
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    QList<QByteArray> tried;
    if (platform.isEmpty() ? !x11.isEmpty() || wayland.isEmpty() : platform.startsWith("xcb")) {
        tried.append(x11.isEmpty() ? "X11: переменная DISPLAY не задана" : "X11 «" + x11 + "»");
    }
    if (platform.isEmpty() ? !wayland.isEmpty() : platform.startsWith("wayland")) {
        // Wayland's own default when the variable is not set.
        tried.append("Wayland «" + (wayland.isEmpty() ? QByteArray("wayland-0") : wayland) + "»");
    }
    if (tried.isEmpty()) {
        tried.append("платформы «" + platform + "»");
    }
    return tried.join("; ");
}

[[noreturn]] void EndWith(const QByteArray& line, int status) {
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    std::_Exit(status);
}

DisplayOpening* opening = nullptr;
QByteArray noDisplayLine;
int noDisplayStatus = 0;

// Set while the watch lives. The toolkit ends the process with exit(1) from inside the event
// loop when the display goes away, which is the only way the process can end while the loop
// still runs: every ending of the program's own leaves the loop first.
QByteArray lostDisplayLine;
int lostDisplayStatus = 0;

void EndOnLostDisplay() {
    if (!lostDisplayLine.isEmpty()) {
        EndWith(lostDisplayLine, lostDisplayStatus);
    }
}

} // namespace

struct DisplayOpening::Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};

DisplayOpening::DisplayOpening(const char* program, int status)
    : previous_(qInstallMessageHandler(&Hold)) {
    noDisplayLine = QByteArray(program) + ": не удалось открыть дисплей ";
    noDisplayStatus = status;
    opening = this;
}

DisplayOpening::~DisplayOpening() {
    opening = nullptr;
    qInstallMessageHandler(previous_);
    for (const Held& message : held_) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

void DisplayOpening::Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        EndWith(noDisplayLine + DisplaysOf(qgetenv("QT_QPA_PLATFORM")) + ".\n", noDisplayStatus);
    }
    if (opening != nullptr) {
        opening->held_.push_back({type, QByteArray(context.category), text});
    }
}

LostDisplayWatch::LostDisplayWatch(const char* program, int status) {
    lostDisplayLine = QByteArray(program) + ": соединение с дисплеем " +
                      DisplaysOf(QGuiApplication::platformName().toUtf8()) + " потеряно.\n";
    lostDisplayStatus = status;
    static const bool registered = std::atexit(EndOnLostDisplay) == 0;
    static_cast<void>(registered);
}

LostDisplayWatch::~LostDisplayWatch() {
    lostDisplayLine.clear();
}

} // namespace platform
