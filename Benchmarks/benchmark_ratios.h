#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lorvane::bench {

// Console output as usual, plus the mean real time per iteration of every benchmark by name,
// so that ratios between benchmarks can be printed once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                mSeconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }

    // Prints "label: numerator / denominator = ratio" for every pair that ran.
    void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs,
                     const std::vector<std::string>& labels) const {
        std::printf("\nRatios (real time per iteration):\n");
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto numerator = mSeconds.find(pairs[i].first);
            const auto denominator = mSeconds.find(pairs[i].second);
            if (numerator == mSeconds.end() || denominator == mSeconds.end()) {
                continue;
            }
            std::printf("  %-48s %8.2fx  (%s / %s)\n", labels[i].c_str(),
                        numerator->second / denominator->second, pairs[i].first.c_str(),
                        pairs[i].second.c_str());
        }
    }

private:
    std::map<std::string, double> mSeconds;
};

} // namespace lorvane::bench
