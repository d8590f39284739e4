// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowControls.h"

#include <QLabel>
#include <QLineEdit>

namespace runtime {

template <typename Widget>
Widget& WindowControls::Obtain(Control control, const char* interface, const char* operation) {
    auto* widget = FindControl<Widget>(window_, control);
    CheckControlCall(widget != nullptr, control, interface, operation);
    return *widget;
}

std::string WindowControls::Text(Control field) {
    return Obtain<QLineEdit>(field, "QLineEdit", "text").text().toStdString();
}

void WindowControls::SetText(Control field, const std::string& text) {
    auto& edit = Obtain<QLineEdit>(field, "QLineEdit", "setText");
    edit.setText(QString::fromStdString(text));
    // A field shows its text from the first character, however narrow it is.
    edit.setCursorPosition(0);
}

void WindowControls::SetCaption(Control label, const std::string& caption) {
    Obtain<QLabel>(label, "QLabel", "setText").setText(QString::fromStdString(caption));
}

void WindowControls::SetVisible(Control label, bool visible) {
    Obtain<QLabel>(label, "QLabel", "setVisible").setVisible(visible);
}

} // namespace runtime
