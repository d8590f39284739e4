// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dispatcher.h"

#include "ExitStatus.h"

#include <QAbstractButton>
#include <QWidget>

#include <exception>
#include <utility>

namespace runtime {

// Binds buttons to handlers and decides what follows each way a handler can end. A click goes
// through Run(): a normal return is told to the listener and the program goes on, ProgramEnd leads
// to Finish(), and other exceptions lead to Fail(), which reports and then calls Finish(). Both
// ending paths set ended_, and from then on Run() returns at once.
Dispatcher::Dispatcher(QWidget& window, WindowControls& controls, FatalReporter report, Ending end)
    : window_(window), controls_(controls), report_(std::move(report)), end_(std::move(end)) {}

void Dispatcher::Bind(Control button, Handler handler) {
    auto* widget = qobject_cast<QAbstractButton*>(&controls_.Widget(button));
    CheckControlCall(widget != nullptr, button, "QAbstractButton", "clicked");
    // With the widget as context, the connection ends with the button. The lambda holds this, so
    // the Dispatcher has to outlive the last click.
    QObject::connect(widget, &QAbstractButton::clicked, widget,
                     [this, button, handler] { Run(button, handler); });
}

void Dispatcher::Run(Control button, Handler handler) noexcept {
    if (ended_) {
        return;
    }
    try {
        handler(controls_);
    } catch (const ProgramEnd& end) {
        Finish(end.status);
        return;
    } catch (const RuntimeError& error) {
        Fail(button, error);
        return;
    } catch (const std::exception& error) {
        Fail(button, RuntimeError(error.what()));
        return;
    } catch (...) {
        Fail(button, RuntimeError("Неизвестная ошибка"));
        return;
    }
    if (listener_ != nullptr) {
        listener_->ActionDone(button, ActionEnd::Finished);
    }
}

void Dispatcher::Fail(Control button, const RuntimeError& error) noexcept {
    // ended_ is set first. The report is modal, and nothing may be dispatched while it is
    // shown.
    ended_ = true;
    // The listener hears of the failure before the modal report blocks.
    if (listener_ != nullptr) {
        listener_->ActionDone(button, ActionEnd::Failed);
    }
    try {
        report_(window_, error);
    } catch (...) {
        // The program ends with ExitRuntimeError whether or not the report could be shown.
    }
    Finish(ExitRuntimeError);
}

void Dispatcher::Finish(int status) noexcept {
    ended_ = true;
    end_(status);
}

} // namespace runtime
