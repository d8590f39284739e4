// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Control is a control of the window that the program's code names. Control::name is its name
// in the window's stored layout, so two controls of the same name are the same control. The
// window's own code defines its controls. The run-time knows none of them.
struct Control {
    std::string_view name;

    friend constexpr bool operator==(const Control&, const Control&) = default;
    // operator< orders controls by name, so that they can key a map.
    friend constexpr bool operator<(const Control& a, const Control& b) { return a.name < b.name; }
};

// Controls holds the property operations a handler performs on the window, one control and one
// property at a time. Texts are UTF-8. A failed operation raises a RuntimeError.
class Controls {
public:
    virtual ~Controls() = default;

    virtual std::string Text(Control field) = 0;
    virtual void SetText(Control field, const std::string& text) = 0;
    virtual void SetCaption(Control label, const std::string& caption) = 0;
    virtual void SetVisible(Control label, bool visible) = 0;
};

// CheckControlCall() turns a property operation that reported failure into a run-time error.
// The error names the control, its interface and the operation.
void CheckControlCall(bool succeeded, Control control, std::string_view interface,
                      std::string_view operation);

// EndProgram() throws ProgramEnd. The handler's edge, Dispatcher::Run(), catches it and then
// leaves the event loop.
struct ProgramEnd {
    int status;
};

// EndProgram() ends the program at once with the given status. It does not return.
[[noreturn]] void EndProgram(int status);

} // namespace runtime
