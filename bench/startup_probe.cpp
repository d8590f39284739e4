// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up probe: launches programs under the X server named by DISPLAY, one at a time and
// interleaved, and for each run notes
//   - when its first top-level window is mapped,
//   - when that window first holds painted content (more than one colour),
//   - its proportional and resident memory after one idle second,
//   - the CPU time its threads have used by then (what start-up cost, with the machine's load
//     and the other programs' waits left out),
// then ends it. Prints medians and min-max per program, and the ratios of the first program to
// the others.
//
//   startup_probe ROUNDS NAME=COMMAND [NAME=COMMAND ...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double mappedMs = -1;
    double paintedMs = -1;
    double pssMb = -1;
    double rssMb = -1;
    double cpuMs = -1;
};

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Reads "Key:   1234 kB" from a /proc file.
double ProcKb(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            std::istringstream fields(line.substr(key.size()));
            double kb = -1;
            fields >> kb;
            return kb;
        }
    }
    return -1;
}

// CPU time of all the process's threads: the first field of each thread's schedstat, in ns.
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

Run Measure(Display* display, int damageEvent, const std::string& command) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); // drop anything left from the previous run

    Run run;
    const Clock::time_point started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    Window window = 0;
    Damage damage = 0;
    const Clock::time_point deadline = started + std::chrono::seconds(20);
    while (run.paintedMs < 0 && Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && window == 0 && !event.xmap.override_redirect &&
                event.xmap.event == root) {
                run.mappedMs = Ms(started, Clock::now());
                window = event.xmap.window;
                damage = XDamageCreate(display, window, XDamageReportNonEmpty);
            } else if (event.type == damageEvent + XDamageNotify) {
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
    const std::string proc = "/proc/" + std::to_string(pid) + "/";
    run.pssMb = ProcKb(proc + "smaps_rollup", "Pss:") / 1024.0;
    run.rssMb = ProcKb(proc + "status", "VmRSS:") / 1024.0;
    run.cpuMs = CpuMs(proc);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

struct Summary {
    double median, low, high;
};

Summary Summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROUNDS NAME=COMMAND [NAME=COMMAND ...]\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    std::vector<std::pair<std::string, std::string>> programs;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t eq = argument.find('=');
        programs.emplace_back(argument.substr(0, eq), argument.substr(eq + 1));
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }

    std::map<std::string, std::vector<Run>> runs;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [name, command] : programs) {
            const Run run = Measure(display, damageEvent, command);
            runs[name].push_back(run);
            std::fprintf(stderr,
                         "round %d %-9s mapped %7.1f ms  painted %7.1f ms  CPU %6.1f ms  PSS %6.1f "
                         "MB  RSS %6.1f MB\n",
                         round + 1, name.c_str(), run.mappedMs, run.paintedMs, run.cpuMs, run.pssMb,
                         run.rssMb);
        }
    }

    std::map<std::string, Summary> painted;
    std::map<std::string, Summary> cpu;
    std::map<std::string, Summary> pss;
    std::printf(
        "| program | first map, ms | first paint, ms | CPU after 1 s, ms | PSS after 1 s, MB "
        "| RSS, MB |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const auto& [name, command] : programs) {
        std::vector<double> mapped, paint, c, p, r;
        for (const Run& run : runs[name]) {
            mapped.push_back(run.mappedMs);
            paint.push_back(run.paintedMs);
            c.push_back(run.cpuMs);
            p.push_back(run.pssMb);
            r.push_back(run.rssMb);
        }
        const Summary m = Summarize(mapped);
        painted[name] = Summarize(paint);
        cpu[name] = Summarize(c);
        pss[name] = Summarize(p);
        const Summary rs = Summarize(r);
        const auto cell = [](const Summary& v) {
            char text[64];
            std::snprintf(text, sizeof text, "%.1f (%.1f–%.1f)", v.median, v.low, v.high);
            return std::string(text);
        };
        std::printf("| %s | %s | %s | %s | %s | %s |\n", name.c_str(), cell(m).c_str(),
                    cell(painted[name]).c_str(), cell(cpu[name]).c_str(), cell(pss[name]).c_str(),
                    cell(rs).c_str());
    }
    const std::string& first = programs.front().first;
    for (std::size_t i = 1; i < programs.size(); ++i) {
        const std::string& other = programs[i].first;
        std::printf("\n%s / %s: first paint %.2f, CPU %.2f, PSS %.2f", first.c_str(), other.c_str(),
                    painted[first].median / painted[other].median,
                    cpu[first].median / cpu[other].median, pss[first].median / pss[other].median);
    }
    std::printf("\n(%d rounds, medians with min–max)\n", rounds);
    XCloseDisplay(display);
    return 0;
}
