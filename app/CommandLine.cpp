// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "Project.h"
#include "platform/Streams.h"
#include "runtime/ExitStatus.h"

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

// `what` names the text in the line that says it could not be written.
int Answer(std::string_view text, const char* what) {
    const std::string failed = platform::WriteToStandardOutput(text);
    if (failed.empty()) {
        return runtime::ExitNormal;
    }
    platform::ShowLine(FormulonDescriptor().programName,
                       std::string("не удалось вывести ") + what + ": " + failed);
    return runtime::ExitRuntimeError;
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const argv[]) {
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
        return Answer(usage, "справку");
    }
    if (showVersion) {
        return Answer(version, "версию");
    }
    return std::nullopt;
}

} // namespace app
