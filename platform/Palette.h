// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

namespace platform {

// Gives the roles that only some Qt versions have the colour they stand beside, so that a
// palette spelled out role by role leaves none of them to the desktop.
void SetNewerRoles(QPalette& palette, QPalette::ColorGroup group);

} // namespace platform
