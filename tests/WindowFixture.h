// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Project.h"

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// WindowFixture is the window tests' fixture. It holds the program started as main() starts
// it, with its window active, and looks its controls up by name.
class WindowFixture {
protected:
    // StartProgram() starts the program anew. By default a fatal report and the program's end
    // are recorded in reported_ and ended_ instead of being shown and acted on.
    void StartProgram(runtime::FatalReporter report = {}, runtime::Ending end = {}) {
        reported_.reset();
        ended_.reset();
        if (!report) {
            report = [this](QWidget&, const runtime::RuntimeError& error) {
                reported_ = QString::fromUtf8(error.what());
            };
        }
        if (!end) {
            end = [this](int status) { ended_ = status; };
        }
        program_ = std::make_unique<runtime::RunningProgram>(
            app::FormulonDescriptor(), app::CreateForm1(), std::move(report), std::move(end));
    }

    // ActivateWindow() tells whether the window came up active, as it does on a desktop.
    bool ActivateWindow() {
        QWidget& window = program_->Window();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    void StopProgram() {
        program_.reset();
        standIns_.clear();
    }

    QWidget& Window() const { return program_->Window(); }

    // Find() returns the window's control of that name and kind. Where there is none, the
    // calling test fails there and goes on with a stand-in. One missing control is thus one
    // failure, not the end of the whole run.
    // (The call's place comes from the compilers' builtins. clang 14 with GCC 12's library has
    // no std::source_location.)
    template <typename Widget = QWidget>
    Widget* Find(const QString& name, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE()) {
        if (auto* widget = Window().findChild<Widget*>(name, Qt::FindDirectChildrenOnly)) {
            return widget;
        }
        QTest::qFail(qPrintable(QStringLiteral("the window has no %1 of that kind").arg(name)),
                     file, line);
        auto standIn = std::make_unique<Widget>();
        Widget* stand = standIn.get();
        standIns_.push_back(std::move(standIn));
        return stand;
    }

    QLineEdit* Field(const QString& name, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE()) {
        return Find<QLineEdit>(name, file, line);
    }

    void Click(const QString& button, const char* file = __builtin_FILE(),
               int line = __builtin_LINE()) {
        QTest::mouseClick(Find(button, file, line), Qt::LeftButton);
    }

    void Type(const QString& field, const QString& text, const char* file = __builtin_FILE(),
              int line = __builtin_LINE()) {
        QLineEdit* edit = Field(field, file, line);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    std::unique_ptr<runtime::RunningProgram> program_;
    std::optional<QString> reported_; // the error a fatal report named
    std::optional<int> ended_;

private:
    std::vector<std::unique_ptr<QWidget>> standIns_;
};
