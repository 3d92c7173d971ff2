#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lorvane::bench {

// Console output as usual, plus the CPU time per iteration of every benchmark by name (the
// median over repetitions), so that ratios can be printed once all have run. CPU time keeps
// the ratios meaningful on a machine shared with other work.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    name += "/" + run.run_name.args;
                }
                mSeconds[name].push_back(run.cpu_accumulated_time /
                                         static_cast<double>(run.iterations));
            }
        }
    }

    // Prints "label: numerator / denominator = ratio" for every pair that ran.
    void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs,
                     const std::vector<std::string>& labels) const {
        std::printf("\nRatios (CPU time per iteration):\n");
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto numerator = mSeconds.find(pairs[i].first);
            const auto denominator = mSeconds.find(pairs[i].second);
            if (numerator == mSeconds.end() || denominator == mSeconds.end()) {
                continue;
            }
            std::printf("  %-48s %8.2fx  (%s / %s)\n", labels[i].c_str(),
                        Median(numerator->second) / Median(denominator->second),
                        pairs[i].first.c_str(), pairs[i].second.c_str());
        }
    }

private:
    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::map<std::string, std::vector<double>> mSeconds;
};

} // namespace lorvane::bench
