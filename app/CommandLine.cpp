// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "Project.h"
#include "runtime/ExitStatus.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace app {

namespace {

// Written out rather than taken from QCommandLineParser::helpText(), whose headings are
// translated only once an application object exists; there is none yet at this point.
constexpr char usage[] = "Использование: formulon [--help] [--version]\n"
                         "\n"
                         "Формулон №1 — калькулятор формулы S=(2*x+y)*(x-y) в 16-битных целых.\n"
                         "Открывает окно программы; прочие аргументы не учитываются.\n"
                         "\n"
                         "  -h, --help     показать эту справку и выйти\n"
                         "  -v, --version  показать название и версию и выйти\n";

constexpr char version[] = "Формулон №1 " FORMULON_VERSION "\n";

// Why standard output took no text, in the user's language: the usual causes by name, any
// other by its number.
std::string Reason(int error) {
    switch (error) {
    case ENOSPC:
        return "нет места на устройстве";
    case EDQUOT:
        return "превышена дисковая квота";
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

// `what` names the text in the line that says it could not be written.
int Answer(const char* text, const char* what, bool outputClosed) {
    errno = 0;
    if (!outputClosed && std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) {
        return runtime::ExitNormal;
    }
    const std::string line = std::string(Formulon().programName) + ": не удалось вывести " + what +
                             ": " + Reason(outputClosed ? EBADF : errno) + ".\n";
    static_cast<void>(std::fputs(line.c_str(), stderr));
    return runtime::ExitRuntimeError;
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const argv[], bool outputClosed) {
    bool help = false;
    bool showVersion = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        help = help || argument == "-h" || argument == "--help";
        showVersion = showVersion || argument == "-v" || argument == "--version";
    }
    if (help) {
        return Answer(usage, "справку", outputClosed);
    }
    if (showVersion) {
        return Answer(version, "версию", outputClosed);
    }
    return std::nullopt;
}

} // namespace app
