#pragma once

#include "Controls.h"

class QWidget;

namespace runtime {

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
