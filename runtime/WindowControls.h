// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Controls.h"

#include <map>
#include <span>

class QWidget;

namespace runtime {

// One control of the window and the widget that is it, as the window's own code knows it.
struct ControlBinding {
    Control control;
    QWidget* widget;
};

// The control operations on a real window. Each control the code names is bound to its widget
// once, when the window is built; each call then performs one property operation on that
// widget.
class WindowControls final : public Controls {
public:
    // Throws a RuntimeError naming the first binding of a control that is not among the named,
    // is bound twice or is bound to no widget, and then the first named control left unbound.
    WindowControls(std::span<const Control> named, std::span<const ControlBinding> bindings);

    std::string Text(Control field) override;
    void SetText(Control field, const std::string& text) override;
    void SetCaption(Control label, const std::string& caption) override;
    void SetVisible(Control label, bool visible) override;

    // The widget bound to the control. A control the window lacks raises a RuntimeError.
    QWidget& Widget(Control control) const;

private:
    template <typename Kind>
    Kind& Obtain(Control control, const char* interface, const char* operation) const;

    std::map<Control, QWidget*> widgets_;
};

} // namespace runtime
