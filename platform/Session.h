// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;

namespace platform {

// Choices about the session and the toolkit that the program makes for itself before the
// application object exists, so that the start does only the work the window needs. Runs
// once, before the application object is made.
void PrepareSession();

// The folder that holds Qt's own translations, qtbase_LANGUAGE.qm.
QString ToolkitTranslations();

} // namespace platform
