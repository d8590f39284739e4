// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"

#include <Facts.h>

#include <algorithm>

namespace platform {

// Gets UTF-8 text to the user through whatever output the process has. ShowText() asks
// StandardHandle() for a handle. If there is one, WriteText() sends each part to it, as UTF-16 for
// a console and as bytes otherwise; if not, the parts are joined in a fixed buffer for a message
// box.
HANDLE StandardHandle(DWORD which) {
    const HANDLE given = GetStdHandle(which);
    if (given != nullptr && given != INVALID_HANDLE_VALUE) {
        return given;
    }
    // ERROR_ACCESS_DENIED: the process has a console already.
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0 && GetLastError() != ERROR_ACCESS_DENIED) {
        return nullptr;
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // The next call finds this handle in its first check and opens no second one, so it has to
    // stay open.
    SetStdHandle(which, console);
    return console;
}

DWORD WriteText(HANDLE handle, std::string_view text) {
    DWORD mode = 0;
    // GetConsoleMode() fails for a handle that is not a console, and that selects the byte path.
    if (GetConsoleMode(handle, &mode) == 0) {
        while (!text.empty()) {
            DWORD written = 0;
            if (WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr) == 0) {
                return GetLastError();
            }
            text.remove_prefix(written);
        }
        return ERROR_SUCCESS;
    }
    // In chunks of the stack, for a failed start writes here where no memory is left. A chunk
    // ends on a character's first byte, so that no character is split.
    wchar_t wide[1024];
    while (!text.empty()) {
        size_t size = std::min(text.size(), size_t(1024));
        // With a two-byte character at bytes 1023 and 1024, size drops from 1024 to 1023 and the
        // character starts the next chunk. A UTF-8 byte gives at most one UTF-16 unit, so wide has
        // room for the chunk.
        while (size < text.size() && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
            --size;
        }
        const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(size), wide, 1024);
        DWORD written = 0;
        if (count == 0 || WriteConsoleW(handle, wide, DWORD(count), &written, nullptr) == 0) {
            return GetLastError();
        }
        text.remove_prefix(size);
    }
    return ERROR_SUCCESS;
}

void ShowText(std::initializer_list<std::string_view> parts) {
    if (const HANDLE error = StandardHandle(STD_ERROR_HANDLE)) {
        for (const std::string_view part : parts) {
            WriteText(error, part);
        }
        return;
    }
    wchar_t text[1024];
    int size = 0;
    for (const std::string_view part : parts) {
        size += MultiByteToWideChar(CP_UTF8, 0, part.data(), int(part.size()), text + size,
                                    1023 - size);
    }
    while (size > 0 && text[size - 1] == L'\n') {
        --size;
    }
    text[size] = L'\0';
    wchar_t title[64];
    // Length -1 converts the terminating null as well, so title needs none added.
    const int titleSize = MultiByteToWideChar(CP_UTF8, 0, facts::name, -1, title, 64);
    MessageBoxW(nullptr, text, titleSize > 0 ? title : nullptr,
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

} // namespace platform
