// Runs every ratio, prints the table and writes the raw figures as JSON.
// Usage: lorvane_benchmarks [--json FILE]
//                           [--only image|model|text|archive|gpu|love|2d|3d|frame|testing|
//                                   reload]...
//                           [--match TEXT]
// --match keeps only the image, gpu, love, 2d, frame and reload rows whose ratio and inputs
// contain TEXT.
// `lorvane_benchmarks --child ...` is one run of the frame family, started by the family itself.

#include "progress.h"
#include "suite.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = boost::filesystem;
using namespace lorvane::bench;

// Parses the options, plans which families run for the progress display, and runs each chosen
// family in a fixed order into one Report inside a fresh temporary directory. It then prints the
// machine line and the table, and writes the JSON. A first argument of `--child` bypasses all of
// this and hands the remaining arguments to RunFrameChild. If a family throws, the later families
// are skipped, but the directory is still removed and the rows already added are still printed and
// written; the exit status is then 1.
std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // rfind at position 0 can only match at the start of the line, so this is a prefix test.
        // The first matching line wins, so on a machine with many cores only the first core's
        // model is reported.
        if (line.rfind("model name", 0) == 0) {
            // Adding 2 to the colon's position skips the colon and the space after it, so "model
            // name\t: X" yields "X".
            return line.substr(line.find(':') + 2);
        }
    }
    // Returned when the file cannot be opened or holds no such line.
    return "unknown CPU";
}

std::string LoadAverage() {
    std::ifstream load("/proc/loadavg");
    std::string one;
    // /proc/loadavg begins with the one-minute average, and reading one whitespace-delimited token
    // keeps only that figure; the result is empty if the file cannot be opened.
    load >> one;
    return one;
}

} // namespace

int main(int argc, char** argv) {
    // Checked before option parsing, because the parser would reject the child's arguments; argv +
    // 2 skips the program name and "--child".
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
        return RunFrameChild(argc - 2, argv + 2);
    }
    std::string jsonPath = "results.json";
    std::set<std::string> only;
    // Every option takes a value. An option left at the end without its value, or any unknown
    // word, falls through to the usage message and exit status 2. `--only` may repeat, and the set
    // makes duplicates harmless.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
            jsonPath = argv[++i];
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only.insert(argv[++i]);
        } else if (std::strcmp(argv[i], "--match") == 0 && i + 1 < argc) {
            gRowMatch = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--json FILE] [--only image|model|text|archive|gpu|love|2d|3d|frame|"
                "testing|reload]... [--match TEXT]\n",
                argv[0]);
            return 2;
        }
    }
    // An empty set means no `--only` was given, so every family is wanted.
    auto wanted = [&](const char* family) { return only.empty() || only.count(family) > 0; };
    // The texture-creation ratios reuse the image files, so the image family runs before the
    // GPU one when they do.
    auto runs = [&](const std::string& family) {
        // For example, `--only gpu` also runs the image family whenever RowWanted accepts the
        // "Texture creation" row.
        return wanted(family.c_str()) ||
               (family == "image" && wanted("gpu") && RowWanted("Texture creation"));
    };
    // Rows of each family in the whole suite, for runs without a history of their times.
    const FamilyPlan kFamilies[] = {{"image", 29}, {"model", 3},   {"text", 4},  {"archive", 2},
                                    {"gpu", 8},    {"love", 19},   {"2d", 42},   {"3d", 4},
                                    {"frame", 4},  {"testing", 3}, {"reload", 4}};
    // --match picks rows of these families only.
    auto picksByText = [](const std::string& family) {
        return family == "gpu" || family == "love" || family == "2d" || family == "3d" ||
               family == "frame" || family == "reload";
    };
    std::vector<FamilyPlan> plan;
    // The family is copied by value, so changing its marks leaves kFamilies untouched. A family
    // that --match may cut down gets -1 and complete = false instead of its full-suite row count.
    for (FamilyPlan family : kFamilies) {
        if (runs(family.family)) {
            if (!gRowMatch.empty() && picksByText(family.family)) {
                family.rowsWithoutHistory = -1;
                family.complete = false;
            }
            plan.push_back(family);
        }
    }
    // The row predicate mirrors picksByText: families outside that list count every row, and the
    // others count only rows RowWanted accepts. The history file sits beside the JSON output, and
    // the path is made absolute first so a bare `--json` file name still has a parent directory.
    StartProgress(
        plan,
        [&](const std::string& family, const std::string& row) {
            return !picksByText(family) || RowWanted(row);
        },
        fs::absolute(jsonPath).parent_path() / "row-times.json");

    // Value-initialised, so the fields stay empty strings if uname fails.
    utsname system{};
    uname(&system);
    const std::string machine = CpuModel() + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) +
                                " cores, " + system.sysname + " " + system.release;
    const std::string loadBefore = LoadAverage();
    char date[32];
    const std::time_t now = std::time(nullptr);
    // The date is taken before any family runs, so it records when the run began, in local time.
    std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M", std::localtime(&now));

    // Each % becomes a random hex digit, so concurrent runs are unlikely to share a directory.
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("lorvane-bench-%%%%-%%%%");
    fs::create_directories(dir);
    Report report;
    int status = 0;
    bool ranToEnd = true;
    try {
        if (runs("image")) {
            BeginFamily("image", "Image decode...");
            RunImageRatios(report, dir);
        }
        if (runs("model")) {
            BeginFamily("model", "Model import and vertex composition...");
            RunModelRatios(report, dir);
        }
        if (runs("text")) {
            BeginFamily("text", "Glyph atlas...");
            RunTextRatios(report, dir);
        }
        if (runs("archive")) {
            BeginFamily("archive", "Archive read...");
            RunArchiveRatios(report, dir);
        }
        if (runs("gpu")) {
            BeginFamily("gpu", "Renderer (texture creation, drawables, frames)...");
            RunGpuRatios(report, dir, LORVANE_SHADERS_DIR);
        }
        if (runs("love")) {
            BeginFamily("love", "Frames beside LOVE (sprite batches, empty frame, drawables)...");
            RunLoveRatios(report, dir, LORVANE_SHADERS_DIR);
        }
        if (runs("2d")) {
            BeginFamily("2d", "Frames beside SDL2 and SFML (sprites, empty frame)...");
            Run2DPeerRatios(report, dir, LORVANE_SHADERS_DIR);
        }
        if (runs("3d")) {
            BeginFamily("3d", "Frames beside Irrlicht (textured cubes, one drawable each)...");
            Run3DPeerRatios(report, dir, LORVANE_SHADERS_DIR);
        }
        if (runs("frame")) {
            BeginFamily("frame", "Frame machinery (allocations, resizes, steadiness, best "
                                 "practices)...");
            RunFrameRatios(report, dir, LORVANE_SHADERS_DIR);
        }
        if (runs("testing")) {
            BeginFamily("testing", "Frame comparison (CompareFrame beside Magick++)...");
            RunFrameCompareRatios(report, dir);
        }
        if (runs("reload")) {
            BeginFamily("reload", "Hot reload (latency beside a restart, watch cost)...");
            RunReloadRatios(report, dir, LORVANE_SHADERS_DIR);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
        ranToEnd = false;
    }
    // Told whether every planned family finished.
    FinishProgress(ranToEnd);
    // Removed before printing, so the temporary inputs are gone even when a family failed.
    fs::remove_all(dir);

    std::printf("\nMachine: %s; Vulkan device: %s; load average %s at the start, %s at the end; "
                "%s\n",
                machine.c_str(), gDeviceName.empty() ? "not used" : gDeviceName.c_str(),
                loadBefore.c_str(), LoadAverage().c_str(), date);
    std::printf("Ratios are ours / against in time (for Archive read: throughput of ours / "
                "against), per repetition, both sides alternating in this process.\n");
    report.PrintTable();

    nlohmann::json json;
    json["machine"] = machine;
    json["vulkan_device"] = gDeviceName;
    // LoadAverage is read again here, so the end figure in the JSON is a separate reading from the
    // one printed above.
    json["load_average"] = {loadBefore, LoadAverage()};
    json["date"] = date;
    json["ratios"] = report.ToJson();
    // The temporary stream is flushed and closed at the end of this statement. A path that cannot
    // be opened writes nothing and leaves the exit status unchanged.
    std::ofstream(jsonPath) << json.dump(2) << "\n";
    std::printf("\nRaw figures: %s\n", jsonPath.c_str());
    return status;
}
