// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Controls.h"

namespace ui {

// The click handlers of the three buttons. Each is a straight sequence of property operations
// on the window; errors leave the handler untouched.
void Calculate(runtime::Controls& form);         // "Подсчитать"
void Clear(runtime::Controls& form);             // "Очистить"
[[noreturn]] void Exit(runtime::Controls& form); // "ВЫХОД"

} // namespace ui
