// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Controls.h"

#include <map>
#include <span>

class QWidget;

namespace runtime {

// ControlBinding pairs one control of the window with the widget that is it, as the window's
// own code knows it.
struct ControlBinding {
    Control control;
    QWidget* widget;
};

// WindowControls performs the control operations on a real window. Each control the code names
// is bound to its widget once, when the window is built. Each call then performs one property
// operation on that widget.
class WindowControls final : public Controls {
public:
    // The constructor throws a RuntimeError naming the first binding of a control that is not
    // among the named, is bound twice or is bound to no widget. Failing that, it throws one
    // naming the first named control left unbound.
    WindowControls(std::span<const Control> named, std::span<const ControlBinding> bindings);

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
