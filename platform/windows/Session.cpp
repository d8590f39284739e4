// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Session.h"

#include <QString>

namespace platform {

// Windows has Times New Roman, a session with no bus to launch and one event dispatcher. The
// desktop's settings stay on, so that the message box and the context menus take the style
// and colours of the user's Windows; the window pins its own look either way.
void PrepareSession() {}

// No Qt is installed beside the program on Windows. platform/CMakeLists.txt builds the
// translations into it.
QString ToolkitTranslations() {
    return QStringLiteral(":/qt/translations");
}

} // namespace platform
