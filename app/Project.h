// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Program.h"

namespace app {

// The program as the run-time starts it: its names and the three click bindings.
const runtime::ProjectDescriptor& FormulonDescriptor();

// Form1 with its controls bound, the start-up window. It needs a QApplication.
runtime::StartupForm CreateForm1();

} // namespace app
