// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controls.h"

#include "RuntimeError.h"

#include <array>

namespace runtime {

std::string_view ControlName(Control control) {
    static constexpr std::array<std::string_view, 11> names = {
        "Command1", "Command2", "Command3", "TextX",  "TextY", "Textx1",
        "Textx2",   "Texty1",   "Texty2",   "Label1", "Label2"};
    return names.at(static_cast<std::size_t>(control));
}

void CheckControlCall(bool succeeded, Control control, std::string_view interface,
                      std::string_view operation) {
    if (!succeeded) {
        throw RuntimeError("Ошибка обращения к элементу управления " +
                           std::string(ControlName(control)) + " (" + std::string(interface) +
                           "::" + std::string(operation) + ")");
    }
}

void EndProgram(int status) {
    throw ProgramEnd{status};
}

} // namespace runtime
