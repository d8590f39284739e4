// SPDX-License-Identifier: GPL-3.0-or-later
#include "Streams.h"

#include <cerrno>

namespace platform {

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
        return "ошибка " + std::to_string(error);
    }
}

} // namespace platform
