// SPDX-License-Identifier: GPL-3.0-or-later
#include "RuntimeError.h"

namespace runtime {

void RaiseOverflow() {
    throw OverflowError();
}

} // namespace runtime
