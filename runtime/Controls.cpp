// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controls.h"

#include "RuntimeError.h"

namespace runtime {

// Both functions here leave a handler by exception: a failed property operation as a RuntimeError,
// a requested end as a ProgramEnd that carries the exit status.
void CheckControlCall(bool succeeded, Control control, std::string_view interface,
                      std::string_view operation) {
    if (!succeeded) {
        throw RuntimeError("Ошибка обращения к элементу управления " + std::string(control.name) +
                           " (" + std::string(interface) + "::" + std::string(operation) + ")");
    }
}

void EndProgram(int status) {
    throw ProgramEnd{status};
}

} // namespace runtime
