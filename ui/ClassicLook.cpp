// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassicLook.h"

#include "platform/Palette.h"

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace ui {

QPalette ClassicPalette() {
    const QColor face(0xEF, 0xEF, 0xEF);
    const QColor black(0x00, 0x00, 0x00);
    const QColor white(0xFF, 0xFF, 0xFF);
    QColor placeholder = black;
    placeholder.setAlpha(128);

    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, face);
        palette.setColor(group, QPalette::WindowText, black);
        palette.setColor(group, QPalette::Base, white);
        palette.setColor(group, QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
        palette.setColor(group, QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
        palette.setColor(group, QPalette::ToolTipText, black);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
        palette.setColor(group, QPalette::Text, black);
        palette.setColor(group, QPalette::Button, face);
        palette.setColor(group, QPalette::ButtonText, black);
        palette.setColor(group, QPalette::BrightText, white);
        palette.setColor(group, QPalette::Light, white);
        palette.setColor(group, QPalette::Midlight, QColor(0xCA, 0xCA, 0xCA));
        palette.setColor(group, QPalette::Mid, QColor(0xB8, 0xB8, 0xB8));
        palette.setColor(group, QPalette::Dark, QColor(0x9F, 0x9F, 0x9F));
        palette.setColor(group, QPalette::Shadow, QColor(0x76, 0x76, 0x76));
        // Highlight is dark enough for white selected text to read at 4.5:1 or more.
        palette.setColor(group, QPalette::Highlight, QColor(0x1F, 0x6A, 0xAD));
        palette.setColor(group, QPalette::HighlightedText, white);
        palette.setColor(group, QPalette::Link, QColor(0x00, 0x00, 0xFF));
        palette.setColor(group, QPalette::LinkVisited, QColor(0xFF, 0x00, 0xFF));
        platform::SetNewerRoles(palette, group);
    }
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        palette.setColor(QPalette::Disabled, colorRole, palette.color(QPalette::Active, colorRole));
    }
    // Disabled text (greyed, #666666) stays visibly grey but reads at about 5:1 on the face
    // colour. The usual light grey (#BEBEBE) reads at 1.6:1. That is too faint for the formula
    // row the user reads back.
    const QColor greyed(0x66, 0x66, 0x66);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, greyed);
    palette.setColor(QPalette::Disabled, QPalette::Text, greyed);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, greyed);
    palette.setColor(QPalette::Disabled, QPalette::Base, face);
    palette.setColor(QPalette::Disabled, QPalette::Dark, QColor(0xBE, 0xBE, 0xBE));
    palette.setColor(QPalette::Disabled, QPalette::Shadow, QColor(0xB1, 0xB1, 0xB1));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x91, 0x91, 0x91));
    return palette;
}

void PinClassicLook(QWidget& window) {
    // A style set on a widget does not reach its children, so every control gets the Fusion
    // style. The window owns the style. Dialogs and menus are windows of their own and follow
    // the desktop.
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion != nullptr) {
        fusion->setParent(&window);
        window.setStyle(fusion);
        for (QWidget* control : window.findChildren<QWidget*>()) {
            control->setStyle(fusion);
        }
    }
    window.setPalette(ClassicPalette());
}

} // namespace ui
