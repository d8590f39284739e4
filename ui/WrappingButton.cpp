// SPDX-License-Identifier: GPL-3.0-or-later
#include "WrappingButton.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace ui {

// The caption is wrapped afresh at each paint, so no line breaks are stored that a resize could
// make stale. paintEvent() has the style draw the button without text, then passes the contents
// width to WrapCaption() and draws the returned lines centred over it.
QStringList WrapCaption(const QString& caption, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    const auto flush = [&] {
        if (!line.isEmpty()) {
            lines.append(line);
            line.clear();
        }
    };
    for (const QString& word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(joined) <= width) {
            line = joined;
            continue;
        }
        flush();
        if (metrics.horizontalAdvance(word) <= width) {
            line = word;
            continue;
        }
        // If each letter is 10 wide and width is 30, ABCDEFG gives ABC and DEF, and G stays in
        // line for the next word to join. A letter wider than width still gets a line.
        for (const QChar letter : word) {
            if (!line.isEmpty() && metrics.horizontalAdvance(line + letter) > width) {
                flush();
            }
            line += letter;
        }
    }
    flush();
    return lines;
}

void WrappingButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Without this the style would also draw the unwrapped caption beneath the wrapped one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // A pressed or checked button moves its caption by the style's own shift.
    if ((option.state & (QStyle::State_Sunken | QStyle::State_On)) != 0) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const QStringList lines = WrapCaption(caption, option.fontMetrics, area.width());
    painter.drawItemText(area, Qt::AlignCenter, option.palette, isEnabled(),
                         lines.join(QLatin1Char('\n')), QPalette::ButtonText);
}

} // namespace ui
