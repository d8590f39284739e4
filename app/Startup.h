// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace app {

// Choices the program makes for itself before the application object exists, so that the
// start does only the work the window needs. Runs once, before RunProgram.
void PrepareStartup();

} // namespace app
