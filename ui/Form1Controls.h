// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Controls.h"

#include <array>

namespace ui {

// FORM1_CONTROLS is the one list of the controls of Form1 that the program's code names, each
// by its name in Form1.ui. It makes a constant for each, and form1Controls of them all. The
// program does not start while one of them is missing from the window.
#define FORM1_CONTROLS(CONTROL)                                                                    \
    CONTROL(Command1)                                                                              \
    CONTROL(Command2)                                                                              \
    CONTROL(Command3)                                                                              \
    CONTROL(TextX)                                                                                 \
    CONTROL(TextY)                                                                                 \
    CONTROL(Textx1)                                                                                \
    CONTROL(Textx2)                                                                                \
    CONTROL(Texty1)                                                                                \
    CONTROL(Texty2)                                                                                \
    CONTROL(Label1)                                                                                \
    CONTROL(Label2)

#define FORM1_CONSTANT(name) inline constexpr runtime::Control name{#name};
FORM1_CONTROLS(FORM1_CONSTANT)
#undef FORM1_CONSTANT

#define FORM1_ENTRY(name) name,
inline constexpr auto form1Controls =
    std::to_array<runtime::Control>({FORM1_CONTROLS(FORM1_ENTRY)});
#undef FORM1_ENTRY

} // namespace ui
