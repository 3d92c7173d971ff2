/*
 * Times two implementations side by side, and optionally a third peer, then reports their ratios
 * as a Markdown table and as JSON. Compare sizes each side's samples from one warm-up call and
 * swaps which side goes first in every other repetition. It also announces the row to the progress
 * display, and Report::Add passes the judged median to the progress line. Ratios pair the i-th
 * sample of each side: ours over against for time, against over ours for AtLeast goals or rate
 * rows. SilencedStdout points descriptor 1 at /dev/null for its lifetime.
 */
#include "ratio_harness.h"

#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace lorvane::bench {

// CPU clocks count only this process's or this thread's CPU time; the monotonic clock counts
// elapsed time.
double Now(Clock clock) {
    timespec time{};
    switch (clock) {
    case Clock::ProcessCpu:
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        break;
    case Clock::ThreadCpu:
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        break;
    case Clock::Wall:
        clock_gettime(CLOCK_MONOTONIC, &time);
        break;
    }
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
    return Quantile(std::move(values), 0.5);
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return std::nan("");
    }
    std::sort(values.begin(), values.end());
    // Linear interpolation between ranks: for sorted {1, 2, 4, 8} and q = 0.25, position 0.75
    // gives 1 × 0.25 + 2 × 0.75 = 1.75; a single value returns itself.
    const double position = q * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(position));
    // Clamped so that q = 1 reads the last element rather than one past it.
    const size_t above = std::min(below + 1, values.size() - 1);
    const double weight = position - static_cast<double>(below);
    return values[below] * (1.0 - weight) + values[above] * weight;
}

std::vector<double> PairRatios(const std::vector<double>& ours,
                               const std::vector<double>& against) {
    std::vector<double> ratios;
    // Extra samples on the longer side are ignored.
    for (size_t i = 0; i < std::min(ours.size(), against.size()); ++i) {
        ratios.push_back(ours[i] / against[i]);
    }
    return ratios;
}

namespace {

// Seconds per call over at least `calls` calls.
double TimeCalls(const Work& work, Clock clock, int calls) {
    const double start = Now(clock);
    for (int i = 0; i < calls; ++i) {
        work();
    }
    // Dividing by calls makes samples with different call counts comparable per call.
    return (Now(clock) - start) / calls;
}

// Enough calls for one sample to last minSeconds, judged from one warm-up call.
int CallsPerSample(const Work& work, Clock clock, double minSeconds) {
    // The warm-up reading is floored at 100 ns so a near-zero reading cannot ask for a huge count;
    // for minSeconds 0.05 and a 2 µs call this gives 25000 calls.
    const double once = std::max(TimeCalls(work, clock, 1), 1e-7);
    return std::max(1, static_cast<int>(std::ceil(minSeconds / once)));
}

// What the table shows for one side: time per unit, or throughput for byte counts.
std::string Figure(const RatioSetup& setup, const std::vector<double>& seconds) {
    if (seconds.empty()) {
        return "-";
    }
    // Seconds per unit from the median sample; for byte rows 1 / perUnit / 1e6 turns 1 ns per byte
    // into 1000 MB/s.
    const double perUnit = Median(seconds) / setup.unitsPerCall;
    char text[64];
    if (setup.counts) {
        std::snprintf(text, sizeof(text), "%.0f", perUnit);
    } else if (setup.unit == "byte") {
        std::snprintf(text, sizeof(text), "%.0f MB/s", 1.0 / perUnit / 1e6);
    } else if (setup.unit == "resident byte") {
        // Samples are memory, not time.
        std::snprintf(text, sizeof(text), "%.1f MiB", perUnit / (1024.0 * 1024.0));
    } else if (setup.unit == "frame" && setup.clock == Clock::Wall) {
        std::snprintf(text, sizeof(text), "%.1f fps", 1.0 / perUnit);
    } else {
        const char* scale = "s";
        double value = perUnit;
        // Picks the largest unit in which the value is at least 1: 0.00042 s becomes "420 us",
        // with three significant digits.
        if (value < 1e-6) {
            value *= 1e9;
            scale = "ns";
        } else if (value < 1e-3) {
            value *= 1e6;
            scale = "us";
        } else if (value < 1.0) {
            value *= 1e3;
            scale = "ms";
        }
        std::snprintf(text, sizeof(text), "%.3g %s", value, scale);
        // Units other than call are appended, e.g. "3.2 ms/frame" for a frame row on a CPU clock.
        if (setup.unit != "call") {
            return std::string(text) + "/" + setup.unit;
        }
    }
    return text;
}

// The ratio as judged: time ratio, or throughput ratio (against / ours) for AtLeast goals and
// rows reported as rates.
std::vector<double> JudgedRatios(const RatioResult& result) {
    // For AtLeast, against over ours is how many times faster ours is: ours 1 s and against 2 s
    // gives 2.0, which holds against "at least 1.50x".
    return result.setup.goal == Goal::AtLeast || result.setup.reportRate
               ? PairRatios(result.against, result.ours)
               : PairRatios(result.ours, result.against);
}

std::string Target(const RatioResult& result) {
    // A result's own target or verdict text takes precedence over the one derived from setup.
    if (!result.target.empty()) {
        return result.target;
    }
    char text[32];
    switch (result.setup.goal) {
    case Goal::AtMost:
        std::snprintf(text, sizeof(text), "at most %.2fx", result.setup.limit);
        return text;
    case Goal::AtLeast:
        std::snprintf(text, sizeof(text), "at least %.2fx", result.setup.limit);
        return text;
    case Goal::Reported:
        break;
    }
    return "reported";
}

std::string Verdict(const RatioResult& result) {
    if (!result.verdict.empty()) {
        return result.verdict;
    }
    const std::vector<double> ratios = JudgedRatios(result);
    if (ratios.empty()) {
        return "no figure";
    }
    // The median of the paired ratios decides, and a median equal to the limit holds.
    const double median = Median(ratios);
    switch (result.setup.goal) {
    case Goal::AtMost:
        return median <= result.setup.limit ? "holds" : "MISSED";
    case Goal::AtLeast:
        return median >= result.setup.limit ? "holds" : "MISSED";
    case Goal::Reported:
        break;
    }
    return "-";
}

} // namespace

RatioResult Compare(const RatioSetup& setup, const Work& ours, const Work& against,
                    const Work& peer) {
    RowStarted(setup.ratio + " " + setup.inputs);
    RatioResult result;
    result.setup = setup;
    // Each side gets its own count from its own warm-up call, so a fast and a slow side each fill
    // about minSampleSeconds per sample.
    const int oursCalls = CallsPerSample(ours, setup.clock, setup.minSampleSeconds);
    const int againstCalls = CallsPerSample(against, setup.clock, setup.minSampleSeconds);
    // The peer is sized and timed only when one was given, and it always runs after both main
    // sides in each repetition.
    const int peerCalls = peer ? CallsPerSample(peer, setup.clock, setup.minSampleSeconds) : 0;
    for (int repetition = 0; repetition < setup.repetitions; ++repetition) {
        // Turning the order cancels what one side leaves behind for the next (caches, heap).
        if (repetition % 2 == 0) {
            result.ours.push_back(TimeCalls(ours, setup.clock, oursCalls));
            result.against.push_back(TimeCalls(against, setup.clock, againstCalls));
        } else {
            result.against.push_back(TimeCalls(against, setup.clock, againstCalls));
            result.ours.push_back(TimeCalls(ours, setup.clock, oursCalls));
        }
        if (peer) {
            result.peer.push_back(TimeCalls(peer, setup.clock, peerCalls));
        }
    }
    return result;
}

void Report::Add(RatioResult result) {
    const std::vector<double> ratios = JudgedRatios(result);
    // The progress line gets NaN when no ratios could be paired, as when no repetitions ran.
    RowDone(result.setup.ratio, result.setup.inputs,
            ratios.empty() ? std::nan("") : Median(ratios));
    mResults.push_back(std::move(result));
}

void Report::PrintTable() const {
    std::printf(
        "\n| Ratio | Inputs | Ours | Against | Peer | Ratio (median) | Spread (p25-p75) | n "
        "| Target | |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const RatioResult& result : mResults) {
        const std::vector<double> ratios = JudgedRatios(result);
        char ratio[32] = "-";
        char spread[48] = "-";
        if (!ratios.empty()) {
            std::snprintf(ratio, sizeof(ratio), "%.2fx", Median(ratios));
            std::snprintf(spread, sizeof(spread), "%.2f-%.2f", Quantile(ratios, 0.25),
                          Quantile(ratios, 0.75));
        }
        std::printf(
            "| %s | %s | %s | %s | %s | %s | %s | %zu | %s | %s |\n", result.setup.ratio.c_str(),
            result.setup.inputs.c_str(), Figure(result.setup, result.ours).c_str(),
            Figure(result.setup, result.against).c_str(), Figure(result.setup, result.peer).c_str(),
            ratio, spread, ratios.size(), Target(result).c_str(), Verdict(result).c_str());
    }
    std::printf("\nSides:\n");
    std::string previous;
    for (const RatioResult& result : mResults) {
        // Each ratio is listed once per run of consecutive rows with that ratio.
        if (result.setup.ratio == previous) {
            continue;
        }
        previous = result.setup.ratio;
        std::printf("- %s: ours = %s; against = %s%s%s\n", result.setup.ratio.c_str(),
                    result.setup.ours.c_str(), result.setup.against.c_str(),
                    result.setup.peer.empty() ? "" : "; peer = ", result.setup.peer.c_str());
    }
    for (const RatioResult& result : mResults) {
        if (!result.note.empty()) {
            std::printf("- Note (%s, %s): %s\n", result.setup.ratio.c_str(),
                        result.setup.inputs.c_str(), result.note.c_str());
        }
    }
}

nlohmann::json Report::ToJson() const {
    nlohmann::json rows = nlohmann::json::array();
    for (const RatioResult& result : mResults) {
        const RatioSetup& setup = result.setup;
        const std::vector<double> ratios = JudgedRatios(result);
        nlohmann::json row;
        row["ratio"] = setup.ratio;
        row["inputs"] = setup.inputs;
        row["ours"] = setup.ours;
        row["against"] = setup.against;
        row["peer"] = setup.peer;
        row["target"] = Target(result);
        row["verdict"] = Verdict(result);
        row["clock"] = setup.clock == Clock::Wall        ? "wall"
                       : setup.clock == Clock::ThreadCpu ? "thread cpu"
                                                         : "process cpu";
        row["units_per_call"] = setup.unitsPerCall;
        row["unit"] = setup.unit;
        // Every repetition's per-call seconds for each side go into the JSON alongside each
        // repetition's judged ratio.
        row["seconds_per_call"] = {
            {"ours", result.ours}, {"against", result.against}, {"peer", result.peer}};
        row["ratio_per_repetition"] = ratios;
        // The summary fields are left out, not null, when no ratios were paired.
        if (!ratios.empty()) {
            row["ratio_median"] = Median(ratios);
            row["ratio_p25"] = Quantile(ratios, 0.25);
            row["ratio_p75"] = Quantile(ratios, 0.75);
        }
        row["note"] = result.note;
        rows.push_back(row);
    }
    return rows;
}

// Both the C++ and C buffers are flushed first so text written earlier still reaches the real
// output; only descriptor 1 is redirected, so standard error stays visible.
SilencedStdout::SilencedStdout() {
    std::cout.flush();
    std::fflush(stdout);
    mSaved = dup(1);
    std::FILE* devNull = std::fopen("/dev/null", "w");
    dup2(fileno(devNull), 1);
    std::fclose(devNull);
}

// Flushing again sends anything written while silenced to /dev/null before the saved descriptor is
// put back.
SilencedStdout::~SilencedStdout() {
    std::cout.flush();
    std::fflush(stdout);
    dup2(mSaved, 1);
    close(mSaved);
}

} // namespace lorvane::bench
