// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

// The ink namespace reads text back from a grabbed picture. It tells what colour the text is
// drawn in, against what, and where its ink lies.
namespace ink {

// Contrast() gives WCAG's contrast ratio of two opaque colours, 1 to 21.
double Contrast(QRgb a, QRgb b);

struct Reading {
    QRgb background = 0; // the area's median colour, as text covers less than half of it
    QRgb ink = 0;        // the pixel that contrasts most with the background
    double contrast = 1; // of ink and background
    QRect box;           // the pixels at least a quarter of the way from the background to the ink
    int lines = 0;       // runs of rows holding such pixels, with blank rows between them
};

Reading Read(const QImage& image, const QRect& area);

} // namespace ink
