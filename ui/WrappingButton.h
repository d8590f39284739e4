// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>
#include <QStringList>

class QFontMetrics;

namespace ui {

// WrapCaption() breaks a caption into lines no wider than width. It breaks between words. A
// word that is wider than the width on its own is broken between its letters.
QStringList WrapCaption(const QString& caption, const QFontMetrics& metrics, int width);

// WrappingButton is a push button whose caption wraps inside it the way a platform button's
// does. A tall narrow button thus reads its caption downwards instead of cutting it. The text
// is unchanged.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ui
