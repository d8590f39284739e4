// SPDX-License-Identifier: GPL-3.0-or-later
#include "Start.h"

#include "Guard.h"
#include "Session.h"

#include <QApplication>

#include <string>

namespace platform {

int RunGuardedApplication(const char* program, int failedStatus, const std::function<int()>& run) {
    guard::Begin(program, failedStatus);
    PrepareSession();
    // Qt takes options from the command line it is given. None reach it.
    std::string name = program;
    char* arguments[] = {name.data(), nullptr};
    int count = 1;
    int status = 0;
    {
        QApplication application(count, arguments);
        guard::Check(application);
        status = run();
        guard::Leave();
    }
    guard::Finish();
    return status;
}

} // namespace platform
