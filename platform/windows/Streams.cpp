// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Streams.h"
#include "platform/Output.h"

#include <Facts.h>

#include <algorithm>
#include <cerrno>
#include <windows.h>

namespace platform {

namespace {

// The standard handle `which` (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE). A program of the GUI
// subsystem started from cmd.exe or PowerShell has none, and then gets the console of the
// process that started it. Null where there is neither.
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
    SetStdHandle(which, console);
    return console;
}

// Writes UTF-8 `text` whole. A console takes it as UTF-16, whatever its code page; a file or a
// pipe takes the bytes. Returns ERROR_SUCCESS or the error that stopped it.
DWORD WriteText(HANDLE handle, std::string_view text) {
    DWORD mode = 0;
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

// The usual causes by the C library's numbers, any other by Windows' own.
std::string Reason(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return WriteFailure(ENOSPC);
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return WriteFailure(EPIPE);
    case ERROR_INVALID_HANDLE:
        return WriteFailure(EBADF);
    default:
        return NumberedFailure(error);
    }
}

} // namespace

// A handle Windows does not give has no number a file could take later, as a POSIX
// descriptor does, so nothing is opened in its place.
void OpenClosedStandardStreams() {}

std::string WriteToStandardOutput(std::string_view text) {
    const HANDLE output = StandardHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr) {
        return "нет консоли и стандартный вывод закрыт";
    }
    const DWORD error = WriteText(output, text);
    return error == ERROR_SUCCESS ? std::string() : Reason(error);
}

// Without standard error or a console, a message box titled with the program's name shows the
// text, its line feed left out. Allocates nothing: a failed start shows its line here where no
// memory may be left.
void WriteToStandardError(std::string_view text) {
    if (const HANDLE error = StandardHandle(STD_ERROR_HANDLE)) {
        WriteText(error, text);
        return;
    }
    wchar_t wide[1024];
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                   int(std::min(text.size(), size_t(1023))), wide, 1023);
    while (size > 0 && wide[size - 1] == L'\n') {
        --size;
    }
    wide[size] = L'\0';
    wchar_t title[64];
    const int titleSize = MultiByteToWideChar(CP_UTF8, 0, facts::name, -1, title, 64);
    MessageBoxW(nullptr, wide, titleSize > 0 ? title : nullptr,
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

} // namespace platform
