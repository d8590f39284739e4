// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>
#include <QStringList>

class QFontMetrics;

namespace ui {

// Breaks a caption into lines no wider than width: between words, and a word that is wider
// than the width on its own between its letters.
QStringList WrapCaption(const QString& caption, const QFontMetrics& metrics, int width);

// A push button whose caption wraps inside it the way a platform button's does, so a tall
// narrow button reads its caption downwards instead of cutting it. The text is unchanged.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ui
