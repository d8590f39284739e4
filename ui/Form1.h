// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Form1Controls.h"
#include "runtime/Dispatcher.h"
#include "runtime/WindowControls.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <memory>

class QLineEdit;

namespace Ui {
class Form1;
}

namespace ui {

// Form1 is the calculator's one window, built from Form1.ui. What it computes lives in its
// controls alone. Form1 keeps only its drawn wallpaper (wallpaper_) and whether a screen
// reader's description of the formula row is due (describing_). The actions reach the controls
// of form1Controls by their names in Form1.ui.
class Form1 : public QWidget, public runtime::ActionListener {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    void ActionDone(runtime::Control button, runtime::ActionEnd end) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // FormulaChanged() and DescribeFormula() let screen readers read the formula row as one
    // formula, with the values in their places. DescribeFormula() makes the row the window's
    // accessible description. Newer screen readers (Orca 45 and later) no longer read a
    // window's description when it becomes active, only the focused control's. So TextX, where
    // the user starts, is described by the formula it feeds (in Form1.ui).
    void FormulaChanged();
    void DescribeFormula();
    // AnnounceResult() has a screen reader speak the result after «Подсчитать». It speaks S=
    // and its value, even when the result is the same as before. The focus stays where it is.
    void AnnounceResult();
    std::array<QLineEdit*, 11> FormulaRow() const;

    std::unique_ptr<Ui::Form1> ui_;
    QImage wallpaper_;
    bool describing_ = false; // a description of FormulaRow() is on its way
};

} // namespace ui
