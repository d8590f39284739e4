// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RuntimeError.h"
#include "WindowControls.h"

#include <functional>

class QWidget;

namespace runtime {

using Handler = void (*)(Controls&);

// FatalReporter shows the user a run-time error that left a handler. The program ends after it
// returns.
using FatalReporter = std::function<void(QWidget& owner, const RuntimeError& error)>;

// Ending leaves the event loop with an exit status.
using Ending = std::function<void(int status)>;

// ActionEnd tells how a bound action ended, short of ending the program.
enum class ActionEnd {
    Finished,
    Failed, // left by a run-time error, which is then about to be reported
};

// Dispatcher tells its ActionListener how each bound action ended. An action that ends the
// program is not told.
class ActionListener {
public:
    virtual void ActionDone(Control button, ActionEnd end) = 0;

protected:
    ~ActionListener() = default;
};

// Dispatcher runs click handlers on the window and is their edge. No exception ever reaches
// Qt's event loop. After a run-time error or EndProgram() no further handler runs.
class Dispatcher {
public:
    Dispatcher(QWidget& window, WindowControls& controls, FatalReporter report, Ending end);

    // Bind() runs the handler on each click of the button.
    void Bind(Control button, Handler handler);
    void Listen(ActionListener& listener) { listener_ = &listener; }

    void Run(Control button, Handler handler) noexcept;

private:
    void Fail(Control button, const RuntimeError& error) noexcept;
    void Finish(int status) noexcept;

    QWidget& window_;
    WindowControls& controls_;
    FatalReporter report_;
    Ending end_;
    ActionListener* listener_ = nullptr;
    bool ended_ = false;
};

} // namespace runtime
