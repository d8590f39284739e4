// SPDX-License-Identifier: GPL-3.0-or-later
// startup_probe launches programs in the sessions bench/run.sh has set up (X servers and
// Wayland compositors, each with its own variables). It runs one at a time, interleaved round
// by round with every program in every session. For each run it notes
//   - on X11, when its first top-level window is mapped and when that window first holds
//     painted content (more than one colour, checked on every DAMAGE event).
//   - on Wayland, when it makes its xdg toplevel and when it first attaches a buffer to that
//     toplevel's surface and commits it. Both are read from libwayland's own log of the
//     requests it sends (WAYLAND_DEBUG=client, on the program's standard error).
//   - its proportional and resident memory after one idle second, the CPU time its threads
//     have used by then (what start-up cost, with the machine's load and the other programs'
//     waits left out) and the shared objects it has mapped.
// Then it ends the run. It prints per session the medians and min-max per program and the
// ratios of the first program to the others. Then it prints how each program's figures move
// from the first session of a display system to the others on the same one.
//
//   startup_probe ROUNDS [--debug-cost] SESSION... PROGRAM...
//     SESSION  --session NAME x11|wayland [VAR=VALUE]...  the variables its programs get,
//              DISPLAY or WAYLAND_DISPLAY among them
//     PROGRAM  --program NAME X11_COMMAND WAYLAND_COMMAND  "-" where it is not run
//     --debug-cost  on Wayland, also runs each program without WAYLAND_DEBUG (so with no
//              frame times), and counts the lines of the log, to show what writing it costs
#include "probe.h"

#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

extern char** environ;

namespace {

// sessionVariables are the variables that say which session a program is in. Each session
// sets its own.
constexpr const char* sessionVariables[] = {"DISPLAY",
                                            "WAYLAND_DISPLAY",
                                            "XDG_SESSION_TYPE",
                                            "XDG_CURRENT_DESKTOP",
                                            "XDG_SESSION_DESKTOP",
                                            "DESKTOP_SESSION",
                                            "DBUS_SESSION_BUS_ADDRESS",
                                            "WAYLAND_DEBUG"};

std::vector<std::string> BaseEnvironment() {
    std::vector<std::string> env;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string assignment = *variable;
        const std::string name = assignment.substr(0, assignment.find('='));
        if (std::none_of(std::begin(sessionVariables), std::end(sessionVariables),
                         [&](const char* own) { return name == own; })) {
            env.push_back(assignment);
        }
    }
    return env;
}

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s ROUNDS [--debug-cost] (--session NAME x11|wayland [VAR=VALUE]...)... "
                 "(--program NAME X11_COMMAND WAYLAND_COMMAND)...\n",
                 self);
    return 2;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// Options are what the command line asks for.
struct Options {
    int rounds = 1;
    bool debugCost = false;
    std::vector<Session> sessions;
    std::vector<Program> programs;
};

// ReadOptions() reads the command line, or gives nothing where it is not understood.
std::optional<Options> ReadOptions(int argc, char** argv) {
    if (argc < 2) {
        return std::nullopt;
    }
    Options options;
    options.rounds = std::max(1, std::atoi(argv[1]));
    const std::vector<std::string> base = BaseEnvironment();
    for (int i = 2; i < argc;) {
        const std::string option = argv[i];
        if (option == "--debug-cost") {
            options.debugCost = true;
            i += 1;
        } else if (option == "--session" && i + 2 < argc) {
            Session session;
            session.name = argv[i + 1];
            const std::string kind = argv[i + 2];
            if (kind != "x11" && kind != "wayland") {
                return std::nullopt;
            }
            session.kind = kind == "x11" ? Kind::X11 : Kind::Wayland;
            session.env = base;
            for (i += 3; i < argc && std::strncmp(argv[i], "--", 2) != 0; ++i) {
                session.env.emplace_back(argv[i]);
            }
            options.sessions.push_back(std::move(session));
        } else if (option == "--program" && i + 3 < argc) {
            const auto command = [](const char* text) {
                return std::string(text) == "-" ? std::string() : std::string(text);
            };
            options.programs.push_back({argv[i + 1], command(argv[i + 2]), command(argv[i + 3])});
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    if (options.sessions.empty() || options.programs.empty()) {
        return std::nullopt;
    }
    return options;
}

// OpenDisplays() connects to each X11 session's display, with its DAMAGE extension. It returns
// the probe's exit status where one cannot be had, or 0.
int OpenDisplays(std::vector<Session>& sessions) {
    XSetErrorHandler(ignoreErrors);
    for (Session& session : sessions) {
        if (session.kind != Kind::X11) {
            continue;
        }
        const auto display = std::find_if(
            session.env.rbegin(), session.env.rend(),
            [](const std::string& assignment) { return assignment.rfind("DISPLAY=", 0) == 0; });
        if (display == session.env.rend()) {
            std::fprintf(stderr, "session %s has no DISPLAY\n", session.name.c_str());
            return 2;
        }
        session.display = XOpenDisplay(display->substr(8).c_str());
        int damageError = 0;
        if (session.display == nullptr) {
            std::fprintf(stderr, "cannot open the display of %s\n", session.name.c_str());
            return 1;
        }
        if (!XDamageQueryExtension(session.display, &session.damageEvent, &damageError)) {
            std::fprintf(stderr, "the X server of %s has no DAMAGE extension\n",
                         session.name.c_str());
            return 1;
        }
    }
    return 0;
}

// RunRounds() runs every program in every session, round by round, and notes each run on
// standard error as it ends.
Runs RunRounds(const Options& options) {
    const std::vector<Session>& sessions = options.sessions;
    const std::vector<Program>& programs = options.programs;
    const int rounds = options.rounds;
    const bool debugCost = options.debugCost;
    Runs runs{std::vector<std::vector<std::string>>(sessions.size()),
              std::vector<std::map<std::string, std::vector<Run>>>(sessions.size())};
    const auto note = [&](std::size_t s, const std::string& row, int round, const Run& run) {
        if (runs.byRow[s].count(row) == 0) {
            runs.rows[s].push_back(row);
        }
        runs.byRow[s][row].push_back(run);
        std::fprintf(stderr,
                     "round %d %-14s %-32s shown %7.1f ms  painted %7.1f ms  CPU %6.1f ms  "
                     "PSS %5.1f MB  RSS %5.1f MB  %3.0f objects%s\n",
                     round + 1, sessions[s].name.c_str(), row.c_str(), run.shownMs, run.paintedMs,
                     run.cpuMs, run.pssMb, run.rssMb, run.libraries, run.gtk ? "  GTK 3" : "");
    };
    std::map<std::pair<std::size_t, std::string>, double> lastFrameMs;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t s = 0; s < sessions.size(); ++s) {
            const Session& session = sessions[s];
            for (const Program& program : programs) {
                if (session.kind == Kind::X11 && !program.x11.empty()) {
                    note(s, program.name, round, MeasureX11(session, program.x11));
                } else if (session.kind == Kind::Wayland && !program.wayland.empty()) {
                    // The run without the log goes second and first by turns, so neither
                    // gains from following the other. It lasts as long as the last run with
                    // the log.
                    double& frameMs = lastFrameMs[{s, program.name}];
                    const auto untraced = [&] {
                        note(s, program.name + std::string(withoutLog), round,
                             MeasureWayland(session, program.wayland, false, frameMs));
                    };
                    if (debugCost && round % 2 == 1) {
                        untraced();
                    }
                    const Run traced = MeasureWayland(session, program.wayland, true, 0);
                    note(s, program.name, round, traced);
                    frameMs = std::max(traced.paintedMs, 0.0);
                    if (debugCost && round % 2 == 0) {
                        untraced();
                    }
                }
            }
        }
    }
    return runs;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = ReadOptions(argc, argv);
    if (!options) {
        return Usage(argv[0]);
    }
    if (const int status = OpenDisplays(options->sessions); status != 0) {
        return status;
    }
    PrintReport(options->sessions, RunRounds(*options), options->rounds);
    for (Session& session : options->sessions) {
        if (session.display != nullptr) {
            XCloseDisplay(session.display);
        }
    }
    return 0;
}
