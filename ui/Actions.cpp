// SPDX-License-Identifier: GPL-3.0-or-later
#include "Actions.h"

#include "Form1Controls.h"
#include "calc/Formula.h"
#include "runtime/ExitStatus.h"

#include <cstdint>

namespace ui {

// Both fields are read before anything is written, and the formula row gets the parsed numbers
// rather than the typed text. Label2 is shown before EvaluateS(), so an error thrown there would
// leave it visible with the old row and result.
void Calculate(runtime::Controls& form) {
    const std::int16_t x = calc::ReadInteger(form.Text(TextX));
    const std::int16_t y = calc::ReadInteger(form.Text(TextY));
    form.SetVisible(Label2, true);
    const std::int16_t s = calc::EvaluateS(x, y);
    form.SetText(Textx1, calc::IntegerText(x));
    form.SetText(Textx2, calc::IntegerText(x));
    form.SetText(Texty1, calc::IntegerText(y));
    form.SetText(Texty2, calc::IntegerText(y));
    form.SetCaption(Label1, calc::IntegerText(s));
}

// Puts the letters back in the row's four places that Calculate() fills with numbers.
void Clear(runtime::Controls& form) {
    form.SetVisible(Label2, false);
    form.SetCaption(Label1, "");
    form.SetText(TextX, "");
    form.SetText(TextY, "");
    form.SetText(Textx1, "x");
    form.SetText(Texty1, "y");
    form.SetText(Textx2, "x");
    form.SetText(Texty2, "y");
}

void Exit(runtime::Controls& /*form*/) {
    runtime::EndProgram(runtime::ExitNormal);
}

} // namespace ui
