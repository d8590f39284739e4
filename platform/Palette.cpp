// SPDX-License-Identifier: GPL-3.0-or-later
#include "Palette.h"

#include <QtGlobal>

namespace platform {

void SetNewerRoles([[maybe_unused]] QPalette& palette,
                   [[maybe_unused]] QPalette::ColorGroup group) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // Qt 6.6 added the accent (seen on Debian 13's Qt 6.8); left unset it comes from the
    // desktop's palette. Goes when Qt 6.6 is the oldest Qt the program builds with: then the
    // role is set with the others.
    palette.setColor(group, QPalette::Accent, palette.color(group, QPalette::Highlight));
#endif
}

} // namespace platform
