// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace platform {

// While the focused field of the window holds a text longer than a field can repaint at no
// cost, its cursor stays on instead of blinking. The text itself is neither cut nor capped.
void SteadyCursorOnLongTexts(QWidget& window);

} // namespace platform
