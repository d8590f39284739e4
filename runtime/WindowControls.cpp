// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowControls.h"

#include "RuntimeError.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace runtime {

namespace {

// The constructor and Widget() share this error, so a missing control reads the same at start and
// in a handler.
[[noreturn]] void RaiseMissing(Control control) {
    throw RuntimeError("В окне нет элемента управления " + std::string(control.name));
}

} // namespace

WindowControls::WindowControls(QWidget& window, std::span<const Control> named) {
    for (const Control& control : named) {
        // The size is passed because a string_view need not end in a null. The search is
        // recursive, so nested widgets count as matches too.
        const QList<QWidget*> found = window.findChildren<QWidget*>(
            QString::fromUtf8(control.name.data(), qsizetype(control.name.size())));
        if (found.isEmpty()) {
            RaiseMissing(control);
        }
        // A name listed twice in `named` finds one widget each time, but the second try_emplace()
        // inserts nothing and so raises this error.
        if (found.size() > 1 || !widgets_.try_emplace(control, found.front()).second) {
            throw RuntimeError("Элемент управления " + std::string(control.name) +
                               " привязан неверно");
        }
    }
}

// Only the map is searched, so a widget the window has but `named` left out counts as missing.
QWidget& WindowControls::Widget(Control control) const {
    const auto bound = widgets_.find(control);
    if (bound == widgets_.end()) {
        RaiseMissing(control);
    }
    return *bound->second;
}

// qobject_cast gives null for a widget of another class, and CheckControlCall() must throw on that
// before the dereference.
template <typename Kind>
Kind& WindowControls::Obtain(Control control, const char* interface, const char* operation) const {
    auto* widget = qobject_cast<Kind*>(&Widget(control));
    CheckControlCall(widget != nullptr, control, interface, operation);
    return *widget;
}

std::string WindowControls::Text(Control field) {
    return Obtain<QLineEdit>(field, "QLineEdit", "text").text().toStdString();
}

// The cursor is moved last, because QLineEdit::setText() leaves it at the end.
void WindowControls::SetText(Control field, const std::string& text) {
    auto& edit = Obtain<QLineEdit>(field, "QLineEdit", "setText");
    edit.setText(QString::fromStdString(text));
    // setCursorPosition(0) makes the field show its text from the first character, however
    // narrow the field is.
    edit.setCursorPosition(0);
}

void WindowControls::SetCaption(Control label, const std::string& caption) {
    Obtain<QLabel>(label, "QLabel", "setText").setText(QString::fromStdString(caption));
}

// Any QWidget can be hidden, but a control that is no QLabel raises an error here.
void WindowControls::SetVisible(Control label, bool visible) {
    Obtain<QLabel>(label, "QLabel", "setVisible").setVisible(visible);
}

} // namespace runtime
