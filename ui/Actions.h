// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Controls.h"

namespace ui {

// Calculate(), Clear() and Exit() are the click handlers of the three buttons. Each is a
// straight sequence of property operations on the window. Errors leave the handler untouched.
void Calculate(runtime::Controls& form);         // "Подсчитать"
void Clear(runtime::Controls& form);             // "Очистить"
[[noreturn]] void Exit(runtime::Controls& form); // "ВЫХОД"

} // namespace ui
