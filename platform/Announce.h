// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QWidget;

namespace platform {

// Has a screen reader speak a message now, without moving the focus and with nothing new
// drawn. Qt 6.8 and later send it as an AT-SPI announcement from `source`. Older Qt has no
// such event; there the message becomes the name of an empty child of `source` with the
// notification role, shown anew each time, and Orca speaks a notification when it is shown.
void Announce(QWidget& source, const QString& message);

// Whether the announcement goes to the accessibility bridge alone (Qt 6.8 and later), where a
// platform without a bridge, as the offscreen one, shows nothing of it.
bool AnnouncesThroughBridgeOnly();

} // namespace platform
