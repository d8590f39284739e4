// SPDX-License-Identifier: GPL-3.0-or-later
#include "Actions.h"

#include "calc/Formula.h"

#include <cstdint>

namespace ui {

using runtime::Control;

void Calculate(runtime::Controls& form) {
    const std::int16_t x = calc::ReadInteger(form.Text(Control::TextX));
    const std::int16_t y = calc::ReadInteger(form.Text(Control::TextY));
    form.SetVisible(Control::Label2, true);
    const std::int16_t s = calc::EvaluateS(x, y);
    form.SetText(Control::Textx1, calc::IntegerText(x));
    form.SetText(Control::Textx2, calc::IntegerText(x));
    form.SetText(Control::Texty1, calc::IntegerText(y));
    form.SetText(Control::Texty2, calc::IntegerText(y));
    form.SetCaption(Control::Label1, calc::IntegerText(s));
}

void Clear(runtime::Controls& form) {
    form.SetVisible(Control::Label2, false);
    form.SetCaption(Control::Label1, "");
    form.SetText(Control::TextX, "");
    form.SetText(Control::TextY, "");
    form.SetText(Control::Textx1, "x");
    form.SetText(Control::Texty1, "y");
    form.SetText(Control::Textx2, "x");
    form.SetText(Control::Texty2, "y");
}

void Exit(runtime::Controls& /*form*/) {
    runtime::EndProgram(0);
}

} // namespace ui
