// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPalette;
class QWidget;

namespace ui {

// The window's own light colours, every role of every group spelled out: they are chosen
// against the light wallpaper, so none may come from the desktop's theme.
QPalette ClassicPalette();

// Gives the window and its controls the Fusion style and the classic palette, whatever style
// or colours the desktop asks for. Call after the controls are created.
void PinClassicLook(QWidget& window);

} // namespace ui
