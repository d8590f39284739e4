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
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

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

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// ProcKb() reads the "Key:   1234 kB" lines of a /proc file at once.
std::map<std::string, double> ProcKb(const std::string& path) {
    std::map<std::string, double> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        std::istringstream fields(line.substr(colon + 1));
        double kb = 0;
        if (colon != std::string::npos && fields >> kb) {
            values[line.substr(0, colon)] = kb;
        }
    }
    return values;
}

// CpuMs() returns the CPU time of all the process's threads, in ms. It adds up the first field
// of each thread's schedstat, in ns.
double CpuMs(const std::string& proc) {
    const std::string tasks = proc + "task/";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return -1;
    }
    double ns = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream in(tasks + entry->d_name + "/schedstat");
        double onCpu = 0;
        if (in >> onCpu) {
            ns += onCpu;
        }
    }
    closedir(dir);
    return ns / 1e6;
}

// ReadMaps() notes the shared objects the process maps, and whether GTK 3 is among them.
void ReadMaps(const std::string& proc, Run& run) {
    std::ifstream in(proc + "maps");
    std::string line;
    std::set<std::string> objects;
    while (std::getline(in, line)) {
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
            objects.insert(line.substr(path));
        }
    }
    run.libraries = static_cast<double>(objects.size());
    run.gtk = std::any_of(objects.begin(), objects.end(), [](const std::string& object) {
        return object.find("/libgtk-3.so") != std::string::npos;
    });
}

// SettleAndEnd() notes what the program holds after one idle second. Then it ends the
// program.
void SettleAndEnd(pid_t pid, Run& run) {
    const std::string proc = "/proc/" + std::to_string(pid) + "/";
    auto rollup = ProcKb(proc + "smaps_rollup");
    if (rollup.count("Pss") > 0) {
        run.pssMb = rollup["Pss"] / 1024.0;
    }
    auto counts = ProcKb(proc + "status");
    if (counts.count("VmRSS") > 0) {
        run.rssMb = counts["VmRSS"] / 1024.0;
    }
    run.cpuMs = CpuMs(proc);
    ReadMaps(proc, run);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Spawn() starts COMMAND through the shell with ENV, its standard output on /dev/null and its
// standard error on ERRORS.
pid_t Spawn(const std::string& command, const std::vector<std::string>& env, int errors) {
    // Everything the child needs is built before fork, which leaves it only system calls.
    const std::string script = "exec " + command;
    std::vector<char*> envp;
    for (const std::string& assignment : env) {
        envp.push_back(const_cast<char*>(assignment.c_str()));
    }
    envp.push_back(nullptr);
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(null, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        execve("/bin/sh", const_cast<char* const*>(argv), envp.data());
        _exit(127);
    }
    close(null);
    return pid;
}

bool HasContent(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return false;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const unsigned long first = XGetPixel(image, 0, 0);
    bool content = false;
    for (int y = 0; y < image->height && !content; y += 1) {
        for (int x = 0; x < image->width; x += 1) {
            if (XGetPixel(image, x, y) != first) {
                content = true;
                break;
            }
        }
    }
    XDestroyImage(image);
    return content;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

Run MeasureX11(const Session& session, const std::string& command) {
    Display* display = session.display;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); // drop anything left from the previous run

    Run run;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const Clock::time_point started = Clock::now();
    const pid_t pid = Spawn(command, session.env, null);
    close(null);

    Window window = 0;
    Damage damage = 0;
    const Clock::time_point deadline = started + std::chrono::seconds(20);
    while (run.paintedMs < 0 && Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && window == 0 && !event.xmap.override_redirect &&
                event.xmap.event == root) {
                run.shownMs = Ms(started, Clock::now());
                window = event.xmap.window;
                damage = XDamageCreate(display, window, XDamageReportNonEmpty);
            } else if (event.type == session.damageEvent + XDamageNotify) {
                XDamageSubtract(display, damage, None, None);
                if (HasContent(display, window)) {
                    run.paintedMs = Ms(started, Clock::now());
                }
            }
        }
        if (window != 0 && run.paintedMs < 0 && HasContent(display, window)) {
            run.paintedMs = Ms(started, Clock::now());
        }
        usleep(200);
    }
    if (damage != 0) {
        XDamageDestroy(display, damage);
    }
    XSync(display, False);
    sleep(1);
    SettleAndEnd(pid, run);
    return run;
}

// Request is one request in libwayland's log. Its stamp is CLOCK_REALTIME in microseconds, cut to
// 32 bits and printed as milliseconds with three decimals ("[1372094.758]", "[   1234.567]"). The
// arrow marks a request. Newer releases may write a thread or queue name before it, and name
// objects as wl_surface#7 rather than wl_surface@7.
struct Request {
    std::uint32_t stampUs = 0;
    std::string interface;
    unsigned long id = 0;
    std::string name;
    std::vector<std::string> arguments;
};

std::optional<std::pair<std::string, unsigned long>> ParseObject(std::string_view text) {
    const std::size_t sign = text.find_last_of("@#");
    if (sign == std::string_view::npos || sign == 0) {
        return std::nullopt;
    }
    return std::make_pair(std::string(text.substr(0, sign)),
                          std::strtoul(std::string(text.substr(sign + 1)).c_str(), nullptr, 10));
}

std::optional<Request> ParseRequest(const std::string& line) {
    const std::size_t closing = line.find(']');
    const std::size_t dot = line.find('.');
    if (line.empty() || line[0] != '[' || closing == std::string::npos || dot > closing) {
        return std::nullopt;
    }
    const std::size_t arrow = line.find(" -> ", closing);
    const std::size_t open = line.find('(', closing);
    if (arrow == std::string::npos || open == std::string::npos || open < arrow) {
        return std::nullopt;
    }
    Request request;
    const unsigned long ms = std::strtoul(line.substr(1, dot - 1).c_str(), nullptr, 10);
    const unsigned long us =
        std::strtoul(line.substr(dot + 1, closing - dot - 1).c_str(), nullptr, 10);
    request.stampUs = static_cast<std::uint32_t>(ms * 1000 + us);
    const std::string target = line.substr(arrow + 4, open - arrow - 4);
    const std::size_t period = target.rfind('.');
    if (period == std::string::npos) {
        return std::nullopt;
    }
    const auto object = ParseObject(std::string_view(target).substr(0, period));
    if (!object) {
        return std::nullopt;
    }
    request.interface = object->first;
    request.id = object->second;
    request.name = target.substr(period + 1);
    const std::size_t end = line.rfind(')');
    std::string arguments = end > open ? line.substr(open + 1, end - open - 1) : std::string();
    for (std::size_t from = 0; from < arguments.size();) {
        std::size_t comma = arguments.find(", ", from);
        if (comma == std::string::npos) {
            comma = arguments.size();
        }
        request.arguments.push_back(arguments.substr(from, comma - from));
        from = comma + 2;
    }
    return request;
}

// FrameLog follows one run's requests to the first buffer committed on its toplevel's surface.
// Qt's GTK 3 theme opens a second connection of its own, whose object numbers the log does not
// tell apart from Qt's. That connection makes no toplevel, so only the toplevel's surface
// counts.
class FrameLog {
public:
    explicit FrameLog(std::uint32_t startUs) : startUs_(startUs) {}

    void Take(const Request& request) {
        if (request.interface == "xdg_wm_base" && request.name == "get_xdg_surface" &&
            request.arguments.size() == 2) {
            const std::string& made = request.arguments[0];
            const auto xdgSurface = ParseObject(made.substr(made.rfind(' ') + 1));
            const auto surface = ParseObject(request.arguments[1]);
            if (xdgSurface && surface) {
                surfaceOf_[xdgSurface->second] = surface->second;
            }
        } else if (request.interface == "xdg_surface" && request.name == "get_toplevel" &&
                   toplevelMs < 0 && surfaceOf_.count(request.id) > 0) {
            toplevel_ = surfaceOf_[request.id];
            toplevelMs = Since(request);
        } else if (request.interface == "wl_surface" && toplevelMs >= 0 &&
                   request.id == toplevel_) {
            if (request.name == "attach" && !request.arguments.empty()) {
                attached_ = request.arguments[0] != "nil";
            } else if (request.name == "commit" && attached_ && frameMs < 0) {
                frameMs = Since(request);
            }
        }
    }

    double toplevelMs = -1;
    double frameMs = -1;

private:
    double Since(const Request& request) const {
        return static_cast<std::uint32_t>(request.stampUs - startUs_) / 1000.0;
    }

    std::uint32_t startUs_;
    std::map<unsigned long, unsigned long> surfaceOf_; // xdg_surface → wl_surface
    unsigned long toplevel_ = 0;
    bool attached_ = false;
};

// MeasureWayland() runs the program with libwayland's log when TRACED, and reads the log for
// the frame times. Without the log, the run is ended as long after its start as WAIT_MS and
// one second, so its CPU time covers the same span.
Run MeasureWayland(const Session& session, const std::string& command, bool traced, double waitMs) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return {};
    }
    std::vector<std::string> env = session.env;
    if (traced) {
        env.emplace_back("WAYLAND_DEBUG=client");
    }
    Run run;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const Clock::time_point started = Clock::now();
    FrameLog log(static_cast<std::uint32_t>(wall.tv_sec * 1000000L + wall.tv_nsec / 1000));
    const pid_t pid = Spawn(command, env, output[1]);
    close(output[1]);

    // readSome() reads what the program wrote, for at most TIMEOUT_MS. It returns false once
    // the program has closed its end.
    std::string pending;
    double lines = 0;
    const auto readSome = [&](int timeoutMs) {
        pollfd ready{output[0], POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) {
            return true;
        }
        char buffer[65536];
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        lines += static_cast<double>(std::count(buffer, buffer + got, '\n'));
        if (traced && log.frameMs < 0) {
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t from = 0;
            for (std::size_t end; (end = pending.find('\n', from)) != std::string::npos;
                 from = end + 1) {
                if (const auto request = ParseRequest(pending.substr(from, end - from))) {
                    log.Take(*request);
                }
            }
            pending.erase(0, from);
        }
        return true;
    };

    bool writing = true;
    const Clock::time_point deadline = started + std::chrono::seconds(20);
    while (writing && traced && log.frameMs < 0 && Clock::now() < deadline) {
        writing = readSome(5);
    }
    run.shownMs = log.toplevelMs;
    run.paintedMs = log.frameMs;
    // linesToFrame is counted by the chunk read, so it may take in a few lines past the
    // frame.
    const double linesToFrame = lines;
    const double settleMs = (traced ? std::max(log.frameMs, 0.0) : waitMs) + 1000;
    for (Clock::time_point now = Clock::now(); writing && Ms(started, now) < settleMs;
         now = Clock::now()) {
        writing = readSome(std::max(1, static_cast<int>(settleMs - Ms(started, now))));
    }
    if (!writing) { // it wrote nothing more, but it may still be running
        const double left = settleMs - Ms(started, Clock::now());
        if (left > 0) {
            usleep(static_cast<useconds_t>(left * 1000));
        }
    }
    SettleAndEnd(pid, run);
    close(output[0]);
    if (traced) {
        run.logLinesToFrame = linesToFrame;
        run.logLines = lines;
    }
    return run;
}

struct Summary {
    std::size_t count = 0;
    double median = -1, low = -1, high = -1;
};

// Summarize() takes the runs that have the figure (a run whose window never showed has no
// frame times).
Summary Summarize(const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& run : runs) {
        if (run.*field >= 0) {
            values.push_back(run.*field);
        }
    }
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {n, median, values.front(), values.back()};
}

std::string Cell(const Summary& value) {
    if (value.count == 0) {
        return "—";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f (%.1f–%.1f)", value.median, value.low, value.high);
    return text;
}

std::string Ratio(const Summary& a, const Summary& b) {
    if (a.count == 0 || b.count == 0 || b.median <= 0) {
        return "—";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a.median / b.median);
    return text;
}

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

constexpr std::string_view withoutLog = ", no WAYLAND_DEBUG";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage(argv[0]);
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    bool debugCost = false;
    std::vector<Session> sessions;
    std::vector<Program> programs;
    const std::vector<std::string> base = BaseEnvironment();
    for (int i = 2; i < argc;) {
        const std::string option = argv[i];
        if (option == "--debug-cost") {
            debugCost = true;
            i += 1;
        } else if (option == "--session" && i + 2 < argc) {
            Session session;
            session.name = argv[i + 1];
            const std::string kind = argv[i + 2];
            if (kind != "x11" && kind != "wayland") {
                return Usage(argv[0]);
            }
            session.kind = kind == "x11" ? Kind::X11 : Kind::Wayland;
            session.env = base;
            for (i += 3; i < argc && std::strncmp(argv[i], "--", 2) != 0; ++i) {
                session.env.emplace_back(argv[i]);
            }
            sessions.push_back(std::move(session));
        } else if (option == "--program" && i + 3 < argc) {
            const auto command = [](const char* text) {
                return std::string(text) == "-" ? std::string() : std::string(text);
            };
            programs.push_back({argv[i + 1], command(argv[i + 2]), command(argv[i + 3])});
            i += 4;
        } else {
            return Usage(argv[0]);
        }
    }
    if (sessions.empty() || programs.empty()) {
        return Usage(argv[0]);
    }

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

    // rows holds the rows of each session's table, in order, and runs holds their runs.
    std::vector<std::vector<std::string>> rows(sessions.size());
    std::vector<std::map<std::string, std::vector<Run>>> runs(sessions.size());
    const auto note = [&](std::size_t s, const std::string& row, int round, const Run& run) {
        if (runs[s].count(row) == 0) {
            rows[s].push_back(row);
        }
        runs[s][row].push_back(run);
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

    std::map<std::pair<std::size_t, std::string>, std::map<std::string, Summary>> summaries;
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        const Session& session = sessions[s];
        const bool x11 = session.kind == Kind::X11;
        std::printf("\n== %s (%s)\n\n", session.name.c_str(), x11 ? "X11" : "Wayland");
        std::printf("| program | %s | %s | CPU after 1 s, ms | PSS after 1 s, MB | RSS, MB | "
                    "shared objects |\n",
                    x11 ? "first map, ms" : "toplevel made, ms",
                    x11 ? "first paint, ms" : "first frame, ms");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (const std::string& row : rows[s]) {
            const std::vector<Run>& all = runs[s][row];
            auto& summary = summaries[{s, row}];
            summary["shown"] = Summarize(all, &Run::shownMs);
            summary["painted"] = Summarize(all, &Run::paintedMs);
            summary["cpu"] = Summarize(all, &Run::cpuMs);
            summary["pss"] = Summarize(all, &Run::pssMb);
            summary["rss"] = Summarize(all, &Run::rssMb);
            const Summary libraries = Summarize(all, &Run::libraries);
            std::printf("| %s | %s | %s | %s | %s | %s | %.0f |\n", row.c_str(),
                        Cell(summary["shown"]).c_str(), Cell(summary["painted"]).c_str(),
                        Cell(summary["cpu"]).c_str(), Cell(summary["pss"]).c_str(),
                        Cell(summary["rss"]).c_str(), libraries.median);
        }
        std::printf("\n");
        const std::string& first = rows[s].front();
        for (const std::string& row : rows[s]) {
            if (row == first || EndsWith(row, withoutLog)) {
                continue;
            }
            auto& a = summaries[{s, first}];
            auto& b = summaries[{s, row}];
            std::printf("%s / %s: %s %s, CPU %s, PSS %s\n", first.c_str(), row.c_str(),
                        x11 ? "first paint" : "first frame",
                        Ratio(a["painted"], b["painted"]).c_str(),
                        Ratio(a["cpu"], b["cpu"]).c_str(), Ratio(a["pss"], b["pss"]).c_str());
        }
        std::printf("runs that mapped libgtk-3:");
        for (const std::string& row : rows[s]) {
            const std::vector<Run>& all = runs[s][row];
            const auto gtk =
                std::count_if(all.begin(), all.end(), [](const Run& run) { return run.gtk; });
            std::printf("%s %s %ld of %zu", row == rows[s].front() ? "" : ",", row.c_str(),
                        static_cast<long>(gtk), all.size());
        }
        std::printf("\n");
        for (const std::string& row : rows[s]) {
            const std::vector<Run>& all = runs[s][row];
            const auto unseen = std::count_if(all.begin(), all.end(),
                                              [](const Run& run) { return run.paintedMs < 0; });
            if (unseen > 0 && !EndsWith(row, withoutLog)) {
                std::printf("%s showed nothing within 20 s in %ld of %zu runs\n", row.c_str(),
                            static_cast<long>(unseen), all.size());
            }
            if (EndsWith(row, withoutLog)) {
                const std::string logged = row.substr(0, row.size() - withoutLog.size());
                auto& with = summaries[{s, logged}];
                auto& without = summaries[{s, row}];
                std::printf("%s, WAYLAND_DEBUG: %.0f lines up to the first frame, %.0f in the run; "
                            "CPU %.1f ms with it, %.1f without (medians of separate runs)\n",
                            logged.c_str(),
                            Summarize(runs[s][logged], &Run::logLinesToFrame).median,
                            Summarize(runs[s][logged], &Run::logLines).median, with["cpu"].median,
                            without["cpu"].median);
            }
        }
    }

    // Each session is set against the first one on the same display system.
    std::printf("\n== against the first session on the same display system (medians)\n\n");
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        std::size_t reference = 0;
        while (sessions[reference].kind != sessions[s].kind) {
            reference += 1;
        }
        if (reference == s) {
            continue;
        }
        for (const std::string& row : rows[s]) {
            if (summaries.count({reference, row}) == 0 || EndsWith(row, withoutLog)) {
                continue;
            }
            auto& here = summaries[{s, row}];
            auto& there = summaries[{reference, row}];
            // PSS shares each page out among the processes that map it at the moment, so it
            // drops while other programs using the same libraries run on the machine. RSS does
            // not move with the rest of the machine.
            std::printf("%s, %s against %s: PSS %+.1f MB (%.1f → %.1f), RSS %+.1f MB, %s "
                        "%s, CPU %s\n",
                        row.c_str(), sessions[s].name.c_str(), sessions[reference].name.c_str(),
                        here["pss"].median - there["pss"].median, there["pss"].median,
                        here["pss"].median, here["rss"].median - there["rss"].median,
                        sessions[s].kind == Kind::X11 ? "first paint" : "first frame",
                        Ratio(here["painted"], there["painted"]).c_str(),
                        Ratio(here["cpu"], there["cpu"]).c_str());
        }
    }
    std::printf("\n(%d rounds, medians with min–max)\n", rounds);
    for (Session& session : sessions) {
        if (session.display != nullptr) {
            XCloseDisplay(session.display);
        }
    }
    return 0;
}
