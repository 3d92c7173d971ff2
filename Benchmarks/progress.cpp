/*
 * Tracks a benchmark run's progress on standard error and keeps each row's time in a JSON history
 * file for later runs' estimates. All entry points share one process-wide State reached through
 * Progress(). StartProgress resets that state, reads the history and queues the rows expected to
 * be measured again. BeginFamily, RowStarted and RowDone are then called as families and rows run,
 * and FinishProgress merges the new times into the history and writes it back. Time left is the
 * recorded time of queued rows, plus the mean time of rows measured so far for each row of a
 * family with no history.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <utility>

namespace lorvane::bench {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct TimedRow {
    std::string family;
    std::string row;
    double seconds = 0.0;
};

// Shared by every entry point; started is set only between StartProgress and FinishProgress, and
// outside that span RowStarted and FinishProgress do nothing while RowDone prints a bare line.
struct State {
    bool started = false;
    // Both streams on a terminal: only then is a line rewritten in place.
    bool terminal = false;
    std::vector<FamilyPlan> families;
    // Index into families of the family running or last run; BeginFamily searches only from here
    // onward, so families have to begin in plan order to be found.
    size_t current = 0;
    bool inFamily = false;
    int doneInFamily = 0;
    boost::filesystem::path historyPath;
    std::vector<TimedRow> history;
    // Rows of the history this run should measure and has not yet, in the order they come.
    std::vector<TimedRow> pending;
    // Rows finished this run, each with the seconds since the previous event; these become the
    // next history.
    std::vector<TimedRow> measured;
    SteadyClock::time_point runStart;
    // Reset at each BeginFamily and RowDone, so a row's time covers everything since the previous
    // event, not only its own measurement.
    SteadyClock::time_point lastEvent;
    bool statusShown = false;
};

State& Progress() {
    static State state;
    return state;
}

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

std::string Duration(double seconds) {
    // Rounds to whole seconds first; 3725.4 s becomes 3725, shown as "1 h 2 min" with the seconds
    // dropped.
    const long total = std::lround(seconds);
    if (total < 60) {
        return std::to_string(total) + " s";
    }
    if (total < 3600) {
        return std::to_string(total / 60) + " min " + std::to_string(total % 60) + " s";
    }
    return std::to_string(total / 3600) + " h " + std::to_string(total % 3600 / 60) + " min";
}

// Rounded the way a forecast deserves.
std::string Estimate(double seconds) {
    const long total = std::lround(seconds);
    if (total < 10) {
        return "under 10 s";
    }
    if (total < 60) {
        // Rounds to the nearest ten: 44 s gives about 40 s, 45 s about 50 s, and 55 to 59 s give
        // about 60 s.
        return "about " + std::to_string((total + 5) / 10 * 10) + " s";
    }
    if (total < 3600) {
        // Rounds to the nearest minute: 89 s gives about 1 min, 90 s about 2 min.
        return "about " + std::to_string((total + 30) / 60) + " min";
    }
    return "about " + std::to_string(total / 3600) + " h " + std::to_string(total % 3600 / 60) +
           " min";
}

bool HasHistory(const State& state, const std::string& family) {
    return std::any_of(state.history.begin(), state.history.end(),
                       [&](const TimedRow& row) { return row.family == family; });
}

// Rows still to come and about how long they take; `known` is false when a family's row count
// is unknown, `timed` false when rows without history remain before any row was measured.
struct Outlook {
    int rows = 0;
    bool known = true;
    double seconds = 0.0;
    bool timed = true;
};

// Queued history rows count with their recorded times; families from current onward with no
// history add their planned rows, less those already done in the running family, costed at the
// mean of this run's measured rows. For example, queued rows of 2, 4 and 6 s plus 5 untimed rows
// after measured rows of 10 and 20 s give 8 rows and 12 + 5 × 15 = 87 s.
Outlook Ahead(const State& state) {
    Outlook outlook;
    outlook.rows = static_cast<int>(state.pending.size());
    for (const TimedRow& row : state.pending) {
        outlook.seconds += row.seconds;
    }
    int untimed = 0;
    for (size_t i = state.current; i < state.families.size(); ++i) {
        const FamilyPlan& plan = state.families[i];
        if (HasHistory(state, plan.family)) {
            continue;
        }
        if (plan.rowsWithoutHistory < 0) {
            outlook.known = false;
            continue;
        }
        // Only the family in progress has done rows to subtract; max keeps the count at zero if
        // more rows ran than planned.
        const bool running = state.inFamily && i == state.current;
        untimed += std::max(0, plan.rowsWithoutHistory - (running ? state.doneInFamily : 0));
    }
    outlook.rows += untimed;
    if (untimed > 0) {
        if (state.measured.empty()) {
            outlook.timed = false;
        } else {
            double spent = 0.0;
            for (const TimedRow& row : state.measured) {
                spent += row.seconds;
            }
            outlook.seconds += untimed * spent / static_cast<double>(state.measured.size());
        }
    }
    return outlook;
}

// "12 rows left, about 3 min"; `what` replaces "left".
std::string RowsAndTime(const Outlook& outlook, const std::string& what = "left") {
    if (outlook.rows == 0) {
        return outlook.known ? "no rows " + what : "rows " + what + " unknown";
    }
    // " and more" follows both the count and the estimate, e.g. "4 rows left and more, about 2 min
    // and more".
    const std::string more = outlook.known ? "" : " and more";
    std::string text =
        std::to_string(outlook.rows) + (outlook.rows == 1 ? " row " : " rows ") + what + more;
    return text + (outlook.timed ? ", " + Estimate(outlook.seconds) + more : ", time unknown");
}

void ClearStatus(State& state) {
    if (state.statusShown) {
        // A carriage return goes back to column 0 and ESC [K erases to the end of the line,
        // removing the status before an ordinary line is printed.
        std::fputs("\r\033[K", stderr);
        state.statusShown = false;
    }
}

// The line rewritten in place, cut to the terminal's width so that it never wraps.
void ShowStatus(State& state, const std::string& text) {
    if (!state.terminal) {
        return;
    }
    winsize size{};
    // One column less than the terminal's width, or 79 when the width cannot be read.
    const size_t width =
        ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
    ClearStatus(state);
    std::fputs(text.substr(0, width).c_str(), stderr);
    std::fflush(stderr);
    state.statusShown = true;
}

std::string NextRowStatus(const State& state, const std::string& row) {
    const Outlook outlook = Ahead(state);
    const int next = static_cast<int>(state.measured.size()) + 1;
    // Total is at least one more than measured, so the line never reads "row 3 of 2" even when no
    // rows are expected.
    const int total = static_cast<int>(state.measured.size()) + std::max(outlook.rows, 1);
    return "  measuring row " + std::to_string(next) + " of " + std::to_string(total) +
           (outlook.known ? "" : " or more") + (row.empty() ? "" : ": " + row) + " (" +
           RowsAndTime(outlook) + ")";
}

void EndFamily(State& state) {
    if (!state.inFamily) {
        return;
    }
    // Rows of the history that did not come are gone from the suite.
    const std::string& family = state.families[state.current].family;
    // Relies on current still naming the family that ends; BeginFamily calls this before it moves
    // current.
    state.pending.erase(std::remove_if(state.pending.begin(), state.pending.end(),
                                       [&](const TimedRow& row) { return row.family == family; }),
                        state.pending.end());
    state.inFamily = false;
}

std::vector<TimedRow> ReadHistory(const boost::filesystem::path& path) {
    std::vector<TimedRow> rows;
    std::ifstream in(path.string());
    if (!in) {
        return rows;
    }
    // A damaged history only costs the estimate.
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (!json.is_object() || !json.contains("rows") || !json["rows"].is_array()) {
        return rows;
    }
    // Entries without a string family and row and a numeric seconds are skipped one by one instead
    // of dropping the whole file.
    for (const nlohmann::json& row : json["rows"]) {
        if (row.is_object() && row.value("family", nlohmann::json()).is_string() &&
            row.value("row", nlohmann::json()).is_string() &&
            row.value("seconds", nlohmann::json()).is_number()) {
            rows.push_back({row["family"].get<std::string>(), row["row"].get<std::string>(),
                            row["seconds"].get<double>()});
        }
    }
    return rows;
}

} // namespace

void StartProgress(std::vector<FamilyPlan> families, RowFilter wanted,
                   const boost::filesystem::path& history) {
    State& state = Progress();
    state = State();
    state.started = true;
    state.terminal = isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
    state.families = std::move(families);
    state.historyPath = history;
    state.history = ReadHistory(history);
    // Queued rows keep plan order, grouped family by family as they will run, and include only
    // rows the filter wants; history of families outside the plan queues nothing.
    for (const FamilyPlan& plan : state.families) {
        for (const TimedRow& row : state.history) {
            if (row.family == plan.family && wanted(row.family, row.row)) {
                state.pending.push_back(row);
            }
        }
    }
    state.runStart = SteadyClock::now();
    state.lastEvent = state.runStart;
    std::fprintf(stderr, "%s (times of earlier runs: %s)\n",
                 RowsAndTime(Ahead(state), "to measure").c_str(), history.string().c_str());
}

void BeginFamily(const std::string& family, const std::string& title) {
    State& state = Progress();
    EndFamily(state);
    // If the family is not found from current onward, inFamily stays false and its rows are
    // recorded under an empty family name.
    for (size_t i = state.current; i < state.families.size(); ++i) {
        if (state.families[i].family == family) {
            state.current = i;
            state.inFamily = true;
            break;
        }
    }
    state.doneInFamily = 0;
    state.lastEvent = SteadyClock::now();
    ClearStatus(state);
    std::fprintf(stderr, "%s\n", title.c_str());
    ShowStatus(state, NextRowStatus(state, ""));
}

void RowStarted(const std::string& row) {
    State& state = Progress();
    if (state.started) {
        ShowStatus(state, NextRowStatus(state, row));
    }
}

void RowDone(const std::string& ratio, const std::string& inputs, double ratioMedian) {
    State& state = Progress();
    ClearStatus(state);
    if (!state.started) {
        std::fprintf(stderr, "  measured %-28s %-24s ratio %.3f\n", ratio.c_str(),
                     inputs.substr(0, 24).c_str(), ratioMedian);
        return;
    }
    // The key has the same "ratio inputs" form the history stores, so the row can be found among
    // the queued rows.
    const std::string key = ratio + " " + inputs;
    const std::string family = state.inFamily ? state.families[state.current].family : "";
    state.measured.push_back({family, key, SecondsSince(state.lastEvent)});
    state.lastEvent = SteadyClock::now();
    ++state.doneInFamily;
    const auto expected =
        std::find_if(state.pending.begin(), state.pending.end(),
                     [&](const TimedRow& row) { return row.family == family && row.row == key; });
    // Only the first match leaves the queue; a row absent from the history changes nothing there.
    if (expected != state.pending.end()) {
        state.pending.erase(expected);
    }
    const Outlook outlook = Ahead(state);
    const int done = static_cast<int>(state.measured.size());
    std::fprintf(stderr, "  [%d/%d%s] measured %-28s %-24s ratio %.3f; %s\n", done,
                 done + outlook.rows, outlook.known ? "" : "+", ratio.c_str(),
                 inputs.substr(0, 24).c_str(), ratioMedian, RowsAndTime(outlook).c_str());
    // The status line is drawn again only while work remains or its amount is unknown, so nothing
    // lingers after the last row.
    if (outlook.rows > 0 || !outlook.known) {
        ShowStatus(state, NextRowStatus(state, ""));
    }
}

void FinishProgress(bool ranToEnd) {
    State& state = Progress();
    if (!state.started) {
        return;
    }
    ClearStatus(state);
    std::fprintf(stderr, "%zu rows in %s\n", state.measured.size(),
                 Duration(SecondsSince(state.runStart)).c_str());

    // A family that ran all its rows replaces its history; rows picked by text add to it.
    std::map<std::pair<std::string, std::string>, double> merged;
    for (const TimedRow& row : state.history) {
        const auto plan = std::find_if(state.families.begin(), state.families.end(),
                                       [&](const FamilyPlan& p) { return p.family == row.family; });
        // A complete family's old rows are dropped only when the whole run reached its end;
        // otherwise they are kept, and rows measured now overwrite their keys below.
        if (!(ranToEnd && plan != state.families.end() && plan->complete)) {
            merged[{row.family, row.row}] = row.seconds;
        }
    }
    for (const TimedRow& row : state.measured) {
        merged[{row.family, row.row}] = row.seconds;
    }
    nlohmann::json rows = nlohmann::json::array();
    // std::map orders the output by family, then row, whatever order the rows ran in.
    for (const auto& [key, seconds] : merged) {
        rows.push_back({{"family", key.first}, {"row", key.second}, {"seconds", seconds}});
    }
    std::ofstream out(state.historyPath.string());
    out << nlohmann::json{{"rows", rows}}.dump(2) << "\n";
    if (!out) {
        std::fprintf(stderr, "could not keep the rows' times in %s\n",
                     state.historyPath.string().c_str());
    }
    // Cleared so that later RowDone calls print bare lines and a second FinishProgress does
    // nothing.
    state.started = false;
}

} // namespace lorvane::bench
