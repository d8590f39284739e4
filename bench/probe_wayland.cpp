// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up probe on Wayland: when the program makes its xdg toplevel and when it first
// attaches a buffer to that toplevel's surface and commits it. Both are read from libwayland's
// own log of the requests it sends (WAYLAND_DEBUG=client, on the program's standard error).
#include "probe.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <unistd.h>

namespace {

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

} // namespace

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
