// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// A control of the window that the program's code names, by its name in the window's stored
// layout: two controls of the same name are the same control. The window's own code defines
// its controls; the run-time knows none of them.
struct Control {
    std::string_view name;

    friend constexpr bool operator==(const Control&, const Control&) = default;
    // By name, so that controls can key a map.
    friend constexpr bool operator<(const Control& a, const Control& b) { return a.name < b.name; }
};

// The property operations a handler performs on the window, one control and one property at a
// time. Texts are UTF-8. A failed operation raises a RuntimeError.
class Controls {
public:
    virtual ~Controls() = default;

    virtual std::string Text(Control field) = 0;
    virtual void SetText(Control field, const std::string& text) = 0;
    virtual void SetCaption(Control label, const std::string& caption) = 0;
    virtual void SetVisible(Control label, bool visible) = 0;
};

// Turns a property operation that reported failure into a run-time error naming the control,
// its interface and the operation.
void CheckControlCall(bool succeeded, Control control, std::string_view interface,
                      std::string_view operation);

// Thrown by EndProgram and caught at the handler's edge, which then leaves the event loop.
struct ProgramEnd {
    int status;
};

// Ends the program at once with the given status; does not return.
[[noreturn]] void EndProgram(int status);

} // namespace runtime
