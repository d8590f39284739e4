// SPDX-License-Identifier: GPL-3.0-or-later
#include "Cursor.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>

namespace platform {

namespace {

// QLineEdit (Qt 6.4 and 6.8) measures its whole text anew each time it paints (a QFontMetrics
// bounding rectangle of text and preedit, laid out from scratch), and the cursor's blink
// repaints the field twice a second. Idle with the focus in a field holding 1,000,000
// characters, that took 0.28 s of CPU a second on Debian 12, with 10,000,000 a whole core;
// up to 50,000, which still blink, it takes at most about 15 ms a second (docs/benchmark.md).
// This can go once QLineEdit paints without measuring the whole text.
constexpr qsizetype longText = 50000;

class SteadyCursor : public QObject {
public:
    explicit SteadyCursor(QWidget& window) : QObject(&window), window_(window) {
        connect(qApp, &QApplication::focusChanged, this, &SteadyCursor::Follow);
        for (const QLineEdit* field : window.findChildren<QLineEdit*>()) {
            connect(field, &QLineEdit::textChanged, this, &SteadyCursor::Follow);
        }
    }

    ~SteadyCursor() override { Blink(true); }

    SteadyCursor(const SteadyCursor&) = delete;
    SteadyCursor& operator=(const SteadyCursor&) = delete;

private:
    void Follow() {
        const auto* field = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
        Blink(field == nullptr || !window_.isAncestorOf(field) || field->text().size() <= longText);
    }

    // The flash time is the application's; a field reads it whenever it changes.
    void Blink(bool blink) {
        if (blink == !steady_ || qGuiApp == nullptr) {
            return;
        }
        QStyleHints* hints = QGuiApplication::styleHints();
        if (blink) {
            hints->setCursorFlashTime(flashTime_);
        } else {
            flashTime_ = hints->cursorFlashTime();
            hints->setCursorFlashTime(0);
        }
        steady_ = !blink;
    }

    QWidget& window_;
    bool steady_ = false;
    int flashTime_ = 0;
};

} // namespace

void SteadyCursorOnLongTexts(QWidget& window) {
    new SteadyCursor(window); // owned by the window
}

} // namespace platform
