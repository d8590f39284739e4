// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Streams.h"

#include "Console.h"

#include <cerrno>

namespace platform {

namespace {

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
        return "ошибка " + std::to_string(error);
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

void WriteToStandardError(std::string_view text) {
    ShowText({text});
}

} // namespace platform
