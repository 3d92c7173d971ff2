#pragma once

#include <boost/filesystem/path.hpp>

#include <functional>
#include <string>
#include <vector>

namespace lorvane::bench {

// Progress of a run on standard error: which row it is on, how many are left and about how long
// they take. Rows and their times come from earlier runs, kept in a history file beside the
// results. In a log every finished row is one line; on a terminal the row being measured also
// shows on a line rewritten in place.

struct FamilyPlan {
    std::string family;
    // The family's rows when no earlier run has timed it; -1 when unknown (rows picked by text).
    int rowsWithoutHistory = -1;
    // The family runs all its rows, so its history is replaced rather than added to.
    bool complete = true;
};

// Whether this run measures a row of the history again, by family and "ratio inputs".
using RowFilter = std::function<bool(const std::string& family, const std::string& row)>;

// The families in the order they run.
void StartProgress(std::vector<FamilyPlan> families, RowFilter wanted,
                   const boost::filesystem::path& history);
// Prints the family's title; the previous family, if any, is over.
void BeginFamily(const std::string& family, const std::string& title);
// A row starts ("ratio inputs"); only a terminal shows it before the row is done.
void RowStarted(const std::string& row);
void RowDone(const std::string& ratio, const std::string& inputs, double ratioMedian);
// Keeps the rows' times for the next run; `ranToEnd` is false when a family stopped early.
void FinishProgress(bool ranToEnd);

} // namespace lorvane::bench
