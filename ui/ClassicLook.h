// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPalette;
class QWidget;

namespace ui {

// ClassicPalette() holds the window's own light colours, every role of every group spelled
// out. They are chosen against the light wallpaper, so none may come from the desktop's theme.
QPalette ClassicPalette();

// PinClassicLook() gives the window and its controls the Fusion style and ClassicPalette(),
// whatever style or colours the desktop asks for. Call it after the controls are created.
void PinClassicLook(QWidget& window);

} // namespace ui
