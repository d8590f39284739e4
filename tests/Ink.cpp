// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ink.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ink {

namespace {

// Measures text in a picture by how far its pixels stand out from their background. Read() takes
// the median pixel as background, then the pixel of highest contrast to it as ink, and last scans
// the rows for pixels far enough from the background. The first two steps compare by Luminance(),
// while the last uses the simpler qGray().
double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb colour) {
    return 0.2126 * Linear(qRed(colour)) + 0.7152 * Linear(qGreen(colour)) +
           0.0722 * Linear(qBlue(colour));
}

} // namespace

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Putting the lighter colour on top makes the argument order irrelevant. White and black give
    // 1.05 / 0.05 = 21, and the 0.05 keeps black from causing a division by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Reading Read(const QImage& image, const QRect& area) {
    const QImage picture = image.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area & picture.rect();
    Reading reading;
    // An area wholly outside the picture yields the defaults, contrast 1 and no lines. The median
    // below needs at least one pixel.
    if (inside.isEmpty()) {
        return reading;
    }
    QList<QRgb> pixels;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            pixels.append(picture.pixel(x, y));
        }
    }
    const auto median = pixels.begin() + pixels.size() / 2;
    // nth_element() reorders pixels, so their positions are lost and the row scan below reads
    // picture again.
    std::nth_element(pixels.begin(), median, pixels.end(),
                     [](QRgb a, QRgb b) { return Luminance(a) < Luminance(b); });
    reading.background = *median;
    reading.ink = reading.background;
    for (const QRgb pixel : pixels) {
        const double contrast = Contrast(pixel, reading.background);
        if (contrast > reading.contrast) {
            reading.contrast = contrast;
            reading.ink = pixel;
        }
    }
    if (reading.ink == reading.background) {
        return reading;
    }
    const int background = qGray(reading.background);
    // Black on white gives 255 / 4 = 63, so a grey of 191, 64 away, counts as ink and 192 does
    // not.
    const int threshold = std::abs(qGray(reading.ink) - background) / 4;
    bool previousRowInked = false;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        bool rowInked = false;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (std::abs(qGray(picture.pixel(x, y)) - background) > threshold) {
                reading.box |= QRect(x, y, 1, 1);
                rowInked = true;
            }
        }
        if (rowInked && !previousRowInked) {
            ++reading.lines;
        }
        previousRowInked = rowInked;
    }
    return reading;
}

} // namespace ink
