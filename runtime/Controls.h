// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

// The controls of the window that the program's code names.
enum class Control {
    Command1,
    Command2,
    Command3,
    TextX,
    TextY,
    Textx1,
    Textx2,
    Texty1,
    Texty2,
    Label1,
    Label2
};

// Their names in the stored layout, in the order of the enumeration.
inline constexpr auto controlNames =
    std::to_array<std::string_view>({"Command1", "Command2", "Command3", "TextX", "TextY", "Textx1",
                                     "Textx2", "Texty1", "Texty2", "Label1", "Label2"});
inline constexpr std::size_t controlCount = controlNames.size();
static_assert(static_cast<std::size_t>(Control::Label2) + 1 == controlCount,
              "every control has its name");

constexpr std::size_t IndexOf(Control control) {
    return static_cast<std::size_t>(control);
}

constexpr std::string_view ControlName(Control control) {
    return controlNames.at(IndexOf(control));
}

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
[[noreturn]] void EndProgram(int status = 0);

} // namespace runtime
