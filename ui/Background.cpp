// SPDX-License-Identifier: GPL-3.0-or-later
#include "Background.h"

#include <cstdint>

namespace ui {

namespace {

// Hash() is a small integer hash. It gives a fixed, repeatable texture with no visible period.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1U ^ (y + 0x7F4A7C15U) * 0x85EBCA77U;
    h ^= h >> 15;
    h *= 0x2C1B3C6DU;
    h ^= h >> 12;
    return h;
}

} // namespace

QImage MakeWallpaper(QSize devicePixels) {
    QImage image(devicePixels, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t h =
                Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            // grey is mostly 244..255, with an occasional darker fleck (226..241) for the grain.
            const int grey = (h & 0xF0U) == 0 ? 226 + static_cast<int>(h >> 28)
                                              : 244 + static_cast<int>((h >> 8) % 12);
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return image;
}

} // namespace ui
