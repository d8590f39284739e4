// SPDX-License-Identifier: GPL-3.0-or-later
#include "Project.h"

#include "ui/Actions.h"
#include "ui/Form1.h"

#include <Facts.h>

#include <array>

namespace app {

namespace {

// The array's length is deduced from the rows, so another binding needs only another row.
constexpr auto bindings = std::to_array<runtime::EventBinding>({
    {ui::Command1, ui::Calculate},
    {ui::Command2, ui::Clear},
    {ui::Command3, ui::Exit},
});

} // namespace

runtime::StartupForm CreateForm1() {
    auto form = std::make_unique<ui::Form1>();
    // Taken before the move below, which leaves `form` null. The pointer doesn't own the form and
    // is good only while the window lives.
    runtime::ActionListener* listener = form.get();
    return {.window = std::move(form), .named = ui::form1Controls, .listener = listener};
}

const runtime::ProjectDescriptor& FormulonDescriptor() {
    // Built on the first call; later calls return the same object.
    static const runtime::ProjectDescriptor project{
        .programName = facts::command,
        .bindings = bindings,
        .language = "ru",
        .desktopEntry = facts::appId,
        .builtInIcons = ":/icons",
    };
    return project;
}

} // namespace app
