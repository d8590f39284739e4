// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace runtime {

// RuntimeError is any error raised while a click handler runs. Nothing in the program catches
// it except the handler's edge, Dispatcher::Run(), which reports it and ends the program. At
// start Launcher::Run() catches one too, for a window that lacks a control the code names.
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const std::string& description) : std::runtime_error(description) {}
};

// OverflowError is raised by a conversion or an arithmetic step whose result left the 16-bit
// signed range.
class OverflowError : public RuntimeError {
public:
    OverflowError() : RuntimeError("Переполнение") {}
};

// RaiseOverflow() throws an OverflowError. It is kept out of line so the checked paths stay
// small.
[[noreturn]] void RaiseOverflow();

} // namespace runtime
