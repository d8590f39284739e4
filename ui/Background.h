// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace ui {

// MakeWallpaper() makes a light, mostly white wallpaper with a fine grey texture. It is made at
// the given size in device pixels, so that it is drawn one image pixel to one device pixel at
// any scale.
QImage MakeWallpaper(QSize devicePixels);

} // namespace ui
