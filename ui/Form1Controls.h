// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Controls.h"

#include <array>

namespace ui {

// Command1 to Label2 are the controls of Form1 that the program's code names, each by its name
// in Form1.ui.
inline constexpr runtime::Control Command1{"Command1"};
inline constexpr runtime::Control Command2{"Command2"};
inline constexpr runtime::Control Command3{"Command3"};
inline constexpr runtime::Control TextX{"TextX"};
inline constexpr runtime::Control TextY{"TextY"};
inline constexpr runtime::Control Textx1{"Textx1"};
inline constexpr runtime::Control Textx2{"Textx2"};
inline constexpr runtime::Control Texty1{"Texty1"};
inline constexpr runtime::Control Texty2{"Texty2"};
inline constexpr runtime::Control Label1{"Label1"};
inline constexpr runtime::Control Label2{"Label2"};

// form1Controls lists all of them. Form1::ControlBindings() binds each to its widget. The
// program does not start while one of them is missing or another control is bound.
inline constexpr auto form1Controls = std::to_array<runtime::Control>(
    {Command1, Command2, Command3, TextX, TextY, Textx1, Textx2, Texty1, Texty2, Label1, Label2});

} // namespace ui
