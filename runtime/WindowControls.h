// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Controls.h"

#include <map>
#include <span>

class QWidget;

namespace runtime {

// WindowControls performs the control operations on a real window. Each control the code names
// is bound once, when the window is built, to the window's widget of its name. Each call then
// performs one property operation on that widget.
class WindowControls final : public Controls {
public:
    // The constructor throws a RuntimeError naming the first of `named` that the window has
    // no widget of, or more than one.
    WindowControls(QWidget& window, std::span<const Control> named);

    std::string Text(Control field) override;
    void SetText(Control field, const std::string& text) override;
    void SetCaption(Control label, const std::string& caption) override;
    void SetVisible(Control label, bool visible) override;

    // Widget() returns the widget bound to the control. A control the window lacks raises a
    // RuntimeError.
    QWidget& Widget(Control control) const;

private:
    template <typename Kind>
    Kind& Obtain(Control control, const char* interface, const char* operation) const;

    std::map<Control, QWidget*> widgets_;
};

} // namespace runtime
