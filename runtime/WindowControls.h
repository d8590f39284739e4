// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Controls.h"

#include <array>
#include <span>

class QWidget;

namespace runtime {

// One control of the window and the widget that is it, as the window's own code knows it.
struct ControlBinding {
    Control control;
    QWidget* widget;
};

// The control operations on a real window. Each control is bound to its widget once, when the
// window is built; each call then performs one property operation on that widget.
class WindowControls final : public Controls {
public:
    // Throws a RuntimeError naming the first control that is not bound, bound twice, or bound
    // to no widget.
    explicit WindowControls(std::span<const ControlBinding> bindings);

    std::string Text(Control field) override;
    void SetText(Control field, const std::string& text) override;
    void SetCaption(Control label, const std::string& caption) override;
    void SetVisible(Control label, bool visible) override;

    // The widget bound to the control.
    QWidget& Widget(Control control) const { return *widgets_[IndexOf(control)]; }

private:
    template <typename Kind>
    Kind& Obtain(Control control, const char* interface, const char* operation) const;

    std::array<QWidget*, controlCount> widgets_{};
};

} // namespace runtime
