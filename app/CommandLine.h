// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace app {

// Answers --help and --version on standard output, with no window and no display, and gives
// the exit status then; for any other command line, nothing: the program starts and ignores
// its arguments, the toolkit's own options included. Only the four words -h, --help, -v and
// --version are options, anywhere before a "--"; -hv, --help=x and -version are other
// arguments. An answer that cannot be written ends with a line on standard error and a
// failure status.
std::optional<int> AnswerCommandLine(int argc, const char* const argv[]);

} // namespace app
