// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <string_view>
#include <windows.h>

namespace platform {

// The standard handle `which` (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE). A program of the GUI
// subsystem started from cmd.exe or PowerShell has none, and then gets the console of the
// process that started it. Null where there is neither.
HANDLE StandardHandle(DWORD which);

// Writes UTF-8 `text` whole. A console takes it as UTF-16, whatever its code page; a file or a
// pipe takes the bytes. Returns ERROR_SUCCESS or the error that stopped it.
DWORD WriteText(HANDLE handle, std::string_view text);

// Writes the UTF-8 `parts` to standard error or the console StandardHandle() finds, or else
// shows them in a message box titled with the program's name, the last line feed left out.
// Allocates nothing, for a failed start shows its line here where no memory is left.
void ShowText(std::initializer_list<std::string_view> parts);

} // namespace platform
