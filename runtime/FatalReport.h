// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RuntimeError.h"

class QWidget;

namespace runtime {

// ShowFatalReport() is the platform's report of a fatal run-time error. It is a modal message
// box owned by the window.
void ShowFatalReport(QWidget& owner, const RuntimeError& error);

} // namespace runtime
