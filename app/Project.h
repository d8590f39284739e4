// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Program.h"

namespace app {

// The program as the run-time starts it: Form1 and the three click bindings.
const runtime::ProjectDescriptor& Formulon();

} // namespace app
