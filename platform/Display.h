// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

namespace platform {

// While the application object opens the display, the toolkit's messages are held back. When
// it cannot open one, the toolkit would end the process with a fatal message of its own; that
// ends instead with one line, "PROGRAM: не удалось открыть дисплей …", naming the display that
// was tried, and the given status. When it can, the held messages are passed on as they came.
class DisplayOpening {
public:
    DisplayOpening(const char* program, int noDisplayStatus);
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;

private:
    struct Held;
    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler previous_;
    std::vector<Held> held_;
};

// While it lives, the display going away under the window ends the process with one line,
// "PROGRAM: соединение с дисплеем … потеряно.", and the given status. Make it once the display
// is open.
class LostDisplayWatch {
public:
    LostDisplayWatch(const char* program, int lostStatus);
    ~LostDisplayWatch();
    LostDisplayWatch(const LostDisplayWatch&) = delete;
    LostDisplayWatch& operator=(const LostDisplayWatch&) = delete;
};

} // namespace platform
