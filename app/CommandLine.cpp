// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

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

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption showVersion(
        QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(showVersion);
    // Unknown options are not an error: every other argument is ignored.
    static_cast<void>(parser.parse(arguments));
    const char* answer = parser.isSet(help) ? usage : parser.isSet(showVersion) ? version : nullptr;
    if (answer == nullptr) {
        return std::nullopt;
    }
    const bool written = std::fputs(answer, stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

} // namespace app
