// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

// What each system's guard does at the steps of RunGuardedApplication() (platform/Start.cpp).
// Only the start includes this.
namespace platform::guard {

// Before anything of the toolkit: the hooks through which every failure comes in.
void Begin(const char* program, int failedStatus);
// Once the application object is made: ends the process where it lacks what the window needs.
void Check(QApplication& application);
// Before the application object goes.
void Leave();
// Once it is gone: the toolkit's own hooks back.
void Finish();

} // namespace platform::guard
