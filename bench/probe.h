// SPDX-License-Identifier: GPL-3.0-or-later
// What the start-up probe's parts share: the sessions and programs it is given, one run's
// figures, and each measure (startup_probe.cpp has the whole story).
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

using Clock = std::chrono::steady_clock;

enum class Kind { X11, Wayland };

struct Session {
    std::string name;
    Kind kind = Kind::X11;
    std::vector<std::string> env; // the probe's own, less the session variables, plus these
    Display* display = nullptr;
    int damageEvent = 0;
};

struct Program {
    std::string name;
    std::string x11;     // empty when not run on X11
    std::string wayland; // empty when not run on Wayland
};

struct Run {
    double shownMs = -1;   // first map on X11, xdg toplevel made on Wayland
    double paintedMs = -1; // first painted content on X11, first buffer committed on Wayland
    double cpuMs = -1;
    double pssMb = -1;
    double rssMb = -1;
    double libraries = -1;
    bool gtk = false;
    double logLinesToFrame = -1; // lines written up to the first frame (Wayland, with the log)
    double logLines = -1;        // and in the whole run
};

inline double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// probe_process.cpp: the program's process.
// SettleAndEnd() notes what the program holds after one idle second. Then it ends the
// program.
void SettleAndEnd(pid_t pid, Run& run);
// Spawn() starts COMMAND through the shell with ENV, its standard output on /dev/null and its
// standard error on ERRORS.
pid_t Spawn(const std::string& command, const std::vector<std::string>& env, int errors);

// probe_x11.cpp: the first map and the first paint on X11.
Run MeasureX11(const Session& session, const std::string& command);

// probe_wayland.cpp: the toplevel and the first frame on Wayland.
// MeasureWayland() runs the program with libwayland's log when TRACED, and reads the log for
// the frame times. Without the log, the run is ended as long after its start as WAIT_MS and
// one second, so its CPU time covers the same span.
Run MeasureWayland(const Session& session, const std::string& command, bool traced, double waitMs);

// probe_report.cpp: the tables.
// Runs holds each session's runs by row, and rows the rows of each session's table, in order.
struct Runs {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::map<std::string, std::vector<Run>>> byRow;
};
// The end of the name of a Wayland row run without the log.
inline constexpr std::string_view withoutLog = ", no WAYLAND_DEBUG";
// Prints per session the medians and min-max per program and the ratios of the first program
// to the others, then how each program's figures move from the first session of a display
// system to the others on the same one.
void PrintReport(const std::vector<Session>& sessions, Runs runs, int rounds);
