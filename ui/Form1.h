// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Form1Controls.h"
#include "runtime/Dispatcher.h"
#include "runtime/WindowControls.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QLineEdit;

namespace Ui {
class Form1;
}

namespace ui {

// The calculator's one window, built from Form1.ui. What it computes lives in its controls
// alone; it keeps only its drawn wallpaper and whether a screen reader's description of the
// formula row is due. The actions reach the controls through the bindings it gives.
class Form1 : public QWidget, public runtime::ActionListener {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The controls the code names (form1Controls), from the generated form's members: a control
    // renamed or removed in Form1.ui fails the build here.
    std::vector<runtime::ControlBinding> ControlBindings() const;

    void ActionDone(runtime::Control button, runtime::ActionEnd end) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Screen readers read the formula row as one formula, with the values in their places.
    // Newer ones (Orca 45 and later) no longer read a window's description when it becomes
    // active, only the focused control's, so TextX, where the user starts, is described by the
    // formula it feeds (in Form1.ui).
    void FormulaChanged();
    void DescribeFormula();
    // After «Подсчитать» a screen reader speaks the result, S= and its value, even when it is
    // the same as before; the focus stays where it is.
    void AnnounceResult();
    std::array<QLineEdit*, 11> FormulaRow() const;

    std::unique_ptr<Ui::Form1> ui_;
    QImage wallpaper_;
    bool describing_ = false; // a description of the row is on its way
};

} // namespace ui
