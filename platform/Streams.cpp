// SPDX-License-Identifier: GPL-3.0-or-later
#include "Streams.h"

#include "Output.h"

#include <algorithm>
#include <cerrno>

namespace platform {

// Words the Russian reason for a failed write, with NumberedFailure() for an errno that has no
// phrase, and builds the "PROGRAM: WHAT." line that ShowLine() sends to standard error.
std::string WriteFailure(int error) {
    switch (error) {
    case ENOSPC:
        return "нет места на устройстве";
#ifdef EDQUOT // MinGW has none
    case EDQUOT:
        return "превышена дисковая квота";
#endif
    case EFBIG:
        return "файл слишком велик";
    case EIO:
        return "ошибка ввода-вывода";
    case EPIPE:
        return "канал закрыт";
    case EBADF:
        return "стандартный вывод закрыт";
    default:
        return NumberedFailure(error);
    }
}

// long long holds both an int errno and a Windows DWORD without changing the value.
std::string NumberedFailure(long long number) {
    return "ошибка " + std::to_string(number);
}

// The view returned points into `buffer` and is valid only as long as it is.
std::string_view MakeLine(std::span<char> buffer, std::string_view program, std::string_view what) {
    size_t size = 0;
    for (const std::string_view part :
         {program, std::string_view(": "), what, std::string_view(".\n")}) {
        // Capped at the room left: with 1020 of 1024 bytes used, a part of 10 gives 4 and later
        // parts 0, so the subtraction never wraps.
        const size_t taken = std::min(part.size(), buffer.size() - size);
        std::copy_n(part.data(), taken, buffer.data() + size);
        size += taken;
    }
    return {buffer.data(), size};
}

// The line is made on the stack, for memory may be what ran out.
void ShowLine(std::string_view program, std::string_view what) {
    char line[1024];
    WriteToStandardError(MakeLine(line, program, what));
}

} // namespace platform
