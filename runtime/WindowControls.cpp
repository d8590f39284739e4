// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowControls.h"

#include "RuntimeError.h"

#include <QLabel>
#include <QLineEdit>

namespace runtime {

WindowControls::WindowControls(std::span<const ControlBinding> bindings) {
    for (const ControlBinding& binding : bindings) {
        QWidget*& bound = widgets_.at(IndexOf(binding.control));
        if (bound != nullptr || binding.widget == nullptr) {
            throw RuntimeError("Элемент управления " + std::string(ControlName(binding.control)) +
                               " привязан неверно");
        }
        bound = binding.widget;
    }
    for (std::size_t i = 0; i < controlCount; ++i) {
        if (widgets_[i] == nullptr) {
            throw RuntimeError("В окне нет элемента управления " + std::string(controlNames[i]));
        }
    }
}

template <typename Kind>
Kind& WindowControls::Obtain(Control control, const char* interface, const char* operation) const {
    auto* widget = qobject_cast<Kind*>(&Widget(control));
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
