// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Controls.h"

#include <QString>
#include <QWidget>

namespace runtime {

// The named control among the window's own children, or nullptr when there is no such control
// of that kind.
template <typename Widget> Widget* FindControl(QWidget& window, Control control) {
    const std::string_view name = ControlName(control);
    return window.findChild<Widget*>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
        Qt::FindDirectChildrenOnly);
}

// The control operations on a real window: each call looks the control up among the window's
// children by name, performs one property operation on it and lets it go again.
class WindowControls final : public Controls {
public:
    explicit WindowControls(QWidget& window) : window_(window) {}

    std::string Text(Control field) override;
    void SetText(Control field, const std::string& text) override;
    void SetCaption(Control label, const std::string& caption) override;
    void SetVisible(Control label, bool visible) override;

private:
    template <typename Widget>
    Widget& Obtain(Control control, const char* interface, const char* operation);

    QWidget& window_;
};

} // namespace runtime
