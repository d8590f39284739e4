// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dispatcher.h"

#include "WindowControls.h"

#include <QAbstractButton>
#include <QWidget>

#include <exception>
#include <utility>

namespace runtime {

Dispatcher::Dispatcher(QWidget& window, Controls& controls, FatalReporter report, Ending end)
    : window_(window), controls_(controls), report_(std::move(report)), end_(std::move(end)) {}

void Dispatcher::Bind(Control button, Handler handler) {
    auto* widget = FindControl<QAbstractButton>(window_, button);
    CheckControlCall(widget != nullptr, button, "QAbstractButton", "clicked");
    QObject::connect(widget, &QAbstractButton::clicked, widget, [this, handler] { Run(handler); });
}

void Dispatcher::Run(Handler handler) noexcept {
    if (ended_) {
        return;
    }
    try {
        handler(controls_);
    } catch (const ProgramEnd& end) {
        Finish(end.status);
    } catch (const RuntimeError& error) {
        Fail(error);
    } catch (const std::exception& error) {
        Fail(RuntimeError(error.what()));
    } catch (...) {
        Fail(RuntimeError("Неизвестная ошибка"));
    }
}

void Dispatcher::Fail(const RuntimeError& error) noexcept {
    // Set first: the report is modal, and nothing may be dispatched while it is shown.
    ended_ = true;
    try {
        report_(window_, error);
    } catch (...) {
        // The program is ending with a failure status whether or not the report could be shown.
    }
    Finish(ExitRuntimeError);
}

void Dispatcher::Finish(int status) noexcept {
    ended_ = true;
    end_(status);
}

} // namespace runtime
