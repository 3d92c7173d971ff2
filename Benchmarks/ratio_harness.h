#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace lorvane::bench {

// Which clock a ratio is timed with. Process CPU time keeps single-threaded ratios meaningful on
// a machine shared with other work; the renderer's own thread is timed alone where the driver
// renders on threads of its own; wall time where waiting is part of the cost.
enum class Clock { ProcessCpu, ThreadCpu, Wall };

double Now(Clock clock);

// How a ratio is judged: ours / against at most `limit`, throughput of ours / against at least
// `limit`, or only reported.
enum class Goal { AtMost, AtLeast, Reported };

// One row of the table: what is compared, on what, against which target.
struct RatioSetup {
    std::string ratio;
    std::string inputs;
    std::string ours;
    std::string against;
    std::string peer; // empty when there is no peer column
    Goal goal = Goal::Reported;
    double limit = 0.0;
    // Reported rows show against / ours as well, as AtLeast rows do (rates: frames a second).
    bool reportRate = false;
    Clock clock = Clock::ProcessCpu;
    int repetitions = 15;
    // Each sample runs a side this long at least, in whole calls.
    double minSampleSeconds = 0.05;
    // Work units per call (vertices, drawables, bytes...) and their name, for the per-unit
    // figures; 1 "call" by default. "resident byte" rows hold memory figures, not times.
    double unitsPerCall = 1.0;
    std::string unit = "call";
    // Samples are counts (allocations, messages), shown as whole numbers.
    bool counts = false;
};

// Seconds per call of each side, one entry per repetition.
struct RatioResult {
    RatioSetup setup;
    std::vector<double> ours;
    std::vector<double> against;
    std::vector<double> peer;
    std::string note;
    // Rows whose target is not a bound on the median ratio (a count, the spread between runs)
    // judge themselves and fill both; they replace the computed ones.
    std::string target;
    std::string verdict;
};

using Work = std::function<void()>;

// Runs the sides alternately (the order turns every repetition) on the same inputs and keeps
// seconds per call. `peer` may be empty.
RatioResult Compare(const RatioSetup& setup, const Work& ours, const Work& against,
                    const Work& peer = Work());

// A result measured elsewhere (whole processes, frames): the caller fills the samples.
class Report {
public:
    void Add(RatioResult result);
    void PrintTable() const;
    nlohmann::json ToJson() const;
    const std::vector<RatioResult>& Results() const { return mResults; }

private:
    std::vector<RatioResult> mResults;
};

double Median(std::vector<double> values);
// Quantile q in [0, 1] by linear interpolation.
double Quantile(std::vector<double> values, double q);
// ours[i] / against[i] for every repetition.
std::vector<double> PairRatios(const std::vector<double>& ours, const std::vector<double>& against);

// Keeps the engine's informational lines out of the table while a side runs.
class SilencedStdout {
public:
    SilencedStdout();
    ~SilencedStdout();
    SilencedStdout(const SilencedStdout&) = delete;
    SilencedStdout& operator=(const SilencedStdout&) = delete;

private:
    int mSaved = -1;
};

} // namespace lorvane::bench
