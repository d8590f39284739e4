// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up probe's program processes: started through the shell, and read in /proc
// after one idle second.
#include "probe.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

} // namespace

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
