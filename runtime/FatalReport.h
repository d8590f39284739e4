// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RuntimeError.h"

class QWidget;

namespace runtime {

// ShowFatalReport() tells the user of a fatal run-time error in a modal message box owned by the
// window, which also carries its text as its accessible description.
void ShowFatalReport(QWidget& owner, const RuntimeError& error);

} // namespace runtime
