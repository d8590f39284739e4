// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up probe's tables: per session, then each session against the first one on the
// same display system.
#include "probe.h"

#include <algorithm>
#include <cstdio>

namespace {

// Turns the raw runs into text on standard output. For each session it condenses a row's runs to
// medians with their low and high, prints them as a Markdown table, and adds ratios, GTK counts
// and log notes under it. The summaries go into one map keyed by session index and row name, which
// the first pass fills and the second reads to set each session against the first of its kind. A
// figure of -1 means not measured; a summary without figures has count 0, which Cell() and Ratio()
// print as a dash.
struct Summary {
    std::size_t count = 0;
    double median = -1, low = -1, high = -1;
};

// Summarize() takes the runs that have the figure (a run whose window never showed has no
// frame times).
Summary Summarize(const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& run : runs) {
        // Figures start at -1 in Run, so a negative one was not measured, while a measured 0 still
        // counts.
        if (run.*field >= 0) {
            values.push_back(run.*field);
        }
    }
    if (values.empty()) {
        return {};
    }
    // The median needs the order, and so do front() and back(), which become the low and the high.
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An odd count takes the middle value, so 90, 110, 130 gives 110; an even one averages the
    // middle two, so 90, 110, 130, 200 gives 120.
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

// Divides a's median by b's, so 120 ms against 240 ms gives 0.50, and less than 1 means a took
// less. The check on b's median also keeps a zero out of the divisor.
std::string Ratio(const Summary& a, const Summary& b) {
    if (a.count == 0 || b.count == 0 || b.median <= 0) {
        return "—";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a.median / b.median);
    return text;
}

// The size check comes first, because the subtraction would wrap around for a text shorter than
// the ending.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Summaries holds the summary of each figure of each session's row.
using Summaries = std::map<std::pair<std::size_t, std::string>, std::map<std::string, Summary>>;

// The medians and min-max per program and the ratios of the first program to the others.
void PrintSessions(const std::vector<Session>& sessions, Runs& runs, Summaries& summaries) {
    // The index s ties the three together: sessions[s], runs.rows[s] and runs.byRow[s] describe
    // the same session.
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        const Session& session = sessions[s];
        const bool x11 = session.kind == Kind::X11;
        std::printf("\n== %s (%s)\n\n", session.name.c_str(), x11 ? "X11" : "Wayland");
        std::printf("| program | %s | %s | CPU after 1 s, ms | PSS after 1 s, MB | RSS, MB | "
                    "shared objects |\n",
                    x11 ? "first map, ms" : "toplevel made, ms",
                    x11 ? "first paint, ms" : "first frame, ms");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (const std::string& row : runs.rows[s]) {
            const std::vector<Run>& all = runs.byRow[s][row];
            // Creates the row's entry, which the ratios below and PrintAgainstFirst() look up
            // later.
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
        // The first row is the one the others are compared with, so each session needs at least
        // one row.
        const std::string& first = runs.rows[s].front();
        for (const std::string& row : runs.rows[s]) {
            if (row == first || EndsWith(row, withoutLog)) {
                continue;
            }
            // Both references stay valid together, since inserting into a std::map does not move
            // its other entries.
            auto& a = summaries[{s, first}];
            auto& b = summaries[{s, row}];
            std::printf("%s / %s: %s %s, CPU %s, PSS %s\n", first.c_str(), row.c_str(),
                        x11 ? "first paint" : "first frame",
                        Ratio(a["painted"], b["painted"]).c_str(),
                        Ratio(a["cpu"], b["cpu"]).c_str(), Ratio(a["pss"], b["pss"]).c_str());
        }
        std::printf("runs that mapped libgtk-3:");
        for (const std::string& row : runs.rows[s]) {
            const std::vector<Run>& all = runs.byRow[s][row];
            const auto gtk =
                std::count_if(all.begin(), all.end(), [](const Run& run) { return run.gtk; });
            std::printf("%s %s %ld of %zu", row == runs.rows[s].front() ? "" : ",", row.c_str(),
                        static_cast<long>(gtk), all.size());
        }
        std::printf("\n");
        for (const std::string& row : runs.rows[s]) {
            const std::vector<Run>& all = runs.byRow[s][row];
            const auto unseen = std::count_if(all.begin(), all.end(),
                                              [](const Run& run) { return run.paintedMs < 0; });
            // A run without the log never gets a frame time, so its missing figure does not mean
            // that nothing was shown.
            if (unseen > 0 && !EndsWith(row, withoutLog)) {
                std::printf("%s showed nothing within 20 s in %ld of %zu runs\n", row.c_str(),
                            static_cast<long>(unseen), all.size());
            }
            if (EndsWith(row, withoutLog)) {
                // Cutting the ending off gives the name of the logged row: "a, no WAYLAND_DEBUG"
                // is paired with "a". The two rows must otherwise be named alike.
                const std::string logged = row.substr(0, row.size() - withoutLog.size());
                auto& with = summaries[{s, logged}];
                auto& without = summaries[{s, row}];
                std::printf("%s, WAYLAND_DEBUG: %.0f lines up to the first frame, %.0f in the run; "
                            "CPU %.1f ms with it, %.1f without (medians of separate runs)\n",
                            logged.c_str(),
                            Summarize(runs.byRow[s][logged], &Run::logLinesToFrame).median,
                            Summarize(runs.byRow[s][logged], &Run::logLines).median,
                            with["cpu"].median, without["cpu"].median);
            }
        }
    }
}

// How each program's figures move from the first session of a display system to the others on
// the same one.
void PrintAgainstFirst(const std::vector<Session>& sessions, Runs& runs, Summaries& summaries) {
    std::printf("\n== against the first session on the same display system (medians)\n\n");
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        // Finds the first session of the same kind. The search stops at s at the latest, since a
        // session matches itself. With X11, Wayland, X11, the third is compared with the first,
        // and the second, being its own reference, is skipped.
        std::size_t reference = 0;
        while (sessions[reference].kind != sessions[s].kind) {
            reference += 1;
        }
        if (reference == s) {
            continue;
        }
        for (const std::string& row : runs.rows[s]) {
            // count() looks without inserting, so a row that the reference session does not have
            // is left out.
            if (summaries.count({reference, row}) == 0 || EndsWith(row, withoutLog)) {
                continue;
            }
            // Differences are this session minus the reference: 40.0 MB there and 43.0 here print
            // as +3.0 MB (40.0 → 43.0). The ratios go the same way, so more than 1 means slower or
            // costlier here.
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
}

} // namespace

// Takes its own copy of the runs, because the lookups with [] need a map that is not const.
// PrintSessions() must go first, as it fills the summaries that PrintAgainstFirst() reads. rounds
// is only printed.
void PrintReport(const std::vector<Session>& sessions, Runs runs, int rounds) {
    Summaries summaries;
    PrintSessions(sessions, runs, summaries);
    PrintAgainstFirst(sessions, runs, summaries);
    std::printf("\n(%d rounds, medians with min–max)\n", rounds);
}
