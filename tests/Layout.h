// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Layout.h holds the window's layout as the tests expect it. It gives every control's place in
// twips, its starting text and font, and the part of it that no other control covers. The
// layout is written out here, apart from Form1.ui, so that the tests hold the window to it.

#include <QRect>
#include <QSize>
#include <QString>

#include <array>

namespace layout {

inline constexpr int twipsPerPixel = 15; // at 96 dots per inch

enum class Kind { Field, Input, Button, Label };

struct Control {
    const char* name;
    Kind kind;
    QRect twips;
    const char* text;
    double points;
    bool boldItalic;
    bool enabled;
    Qt::Alignment alignment; // horizontal, none for buttons and labels
    // visibleFrom and visibleTo give the span along the top edge that no other control covers,
    // in twips. 0 and 0 mean all of it.
    int visibleFrom;
    int visibleTo;
    // inset is the frame, in pixels between the visible part's edge and where its text may
    // show.
    int inset;
};

inline constexpr QSize windowTwips(2490, 2520);

// controls lists the controls top to bottom, as the window lists them. tst_form1 holds the
// window to one row a child.
// clang-format off
inline const auto controls = std::to_array<Control>({
//   name       kind          left  top   width height  text        points bold-   enabled alignment        visible    inset
//                                                                          italic                           from  to
    {"Text1",    Kind::Field,  {120,  120,  255,  285}, "S=",         11.25, false, false, Qt::AlignLeft,    120,  360,  0},
    {"Text2",    Kind::Field,  {360,  120,  375,  285}, "(2*",        11.25, false, false, Qt::AlignLeft,    360,  720,  0},
    {"Textx1",   Kind::Field,  {720,  120,  225,  285}, "x",          11.25, false, false, Qt::AlignLeft,    720,  840,  0},
    {"Text4",    Kind::Field,  {840,  120,  180,  285}, "+",          11.25, false, false, Qt::AlignLeft,    840,  960,  0},
    {"Texty1",   Kind::Field,  {960,  120,  135,  285}, "y",          11.25, false, false, Qt::AlignLeft,    960,  1080, 0},
    {"Text6",    Kind::Field,  {1080, 120,  225,  285}, ")*",         11.25, false, false, Qt::AlignLeft,    1080, 1305, 0},
    {"Text7",    Kind::Field,  {1320, 120,  150,  285}, "(",          11.25, false, false, Qt::AlignLeft,    1320, 1440, 0},
    {"Textx2",   Kind::Field,  {1440, 120,  300,  285}, "x",          11.25, false, false, Qt::AlignLeft,    1440, 1560, 0},
    {"Text9",    Kind::Field,  {1560, 120,  150,  285}, "-",          11.25, false, false, Qt::AlignLeft,    1560, 1680, 0},
    {"Texty2",   Kind::Field,  {1680, 120,  255,  285}, "y",          11.25, false, false, Qt::AlignLeft,    1680, 1800, 0},
    {"Text11",   Kind::Field,  {1800, 120,  150,  285}, ")",          11.25, false, false, Qt::AlignLeft,    1800, 1950, 0},
    {"Command3", Kind::Button, {2040, 120,  375,  2295}, "ВЫХОД",     11.25, true,  true,  {},               0,    0,    1},
    {"Text12",   Kind::Field,  {120,  480,  975,  330}, "Введите X",  9.75,  false, false, Qt::AlignRight,   120,  1080, 0},
    {"TextX",    Kind::Input,  {1080, 480,  855,  330}, "",           9.75,  false, true,  Qt::AlignHCenter, 1080, 1935, 3},
    {"Text13",   Kind::Field,  {120,  840,  975,  330}, "Введите Y",  9.75,  false, false, Qt::AlignRight,   120,  1080, 0},
    {"TextY",    Kind::Input,  {1080, 840,  855,  330}, "",           9.75,  false, true,  Qt::AlignHCenter, 1080, 1935, 3},
    {"Command1", Kind::Button, {120,  1200, 1815, 375}, "Подсчитать", 9.75,  false, true,  {},               0,    0,    3},
    {"Label2",   Kind::Label,  {120,  1680, 255,  255}, "S=",         9.75,  false, true,  {},               120,  375,  0},
    {"Label1",   Kind::Label,  {360,  1680, 1575, 255}, "",           9.75,  false, true,  {},               375,  1935, 0},
    {"Command2", Kind::Button, {120,  2040, 1815, 375}, "Очистить",   9.75,  true,  true,  {},               0,    0,    3},
});
// clang-format on

inline QRect Pixels(const QRect& twips) {
    return {twips.x() / twipsPerPixel, twips.y() / twipsPerPixel, twips.width() / twipsPerPixel,
            twips.height() / twipsPerPixel};
}

inline QSize WindowPixels() {
    return windowTwips / twipsPerPixel;
}

// Named() returns the control of that name, or nullptr.
inline const Control* Named(const QString& name) {
    for (const Control& control : controls) {
        if (name == QLatin1String(control.name)) {
            return &control;
        }
    }
    return nullptr;
}

// VisiblePixels() returns the part no other control covers, in pixels.
inline QRect VisiblePixels(const Control& control) {
    if (control.visibleFrom == 0 && control.visibleTo == 0) {
        return Pixels(control.twips);
    }
    return Pixels({control.visibleFrom, control.twips.y(), control.visibleTo - control.visibleFrom,
                   control.twips.height()});
}

// TextSlot() returns where the control's text shows. That is its visible part inside its
// frame.
inline QRect TextSlot(const Control& control) {
    const int inset = control.inset;
    return VisiblePixels(control).adjusted(inset, inset, -inset, -inset);
}

} // namespace layout
