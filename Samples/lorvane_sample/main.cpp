#include "sample_application.h"
#include "utility.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

void PrintUsage() {
    std::cout << "Usage: lorvane_sample [--frames N | --seconds S] [--screenshot FILE.png] "
                 "[--package]\n"
                 "  --frames N         quit after N frames\n"
                 "  --seconds S        quit after S seconds\n"
                 "  --screenshot FILE  save the last presented frame as a PNG\n"
                 "  --package          load content from the packed archive root: the working\n"
                 "                     directory becomes SampleProjectPacked/Binaries/Release\n"
                 "                     beside this program's project root, whose Content holds\n"
                 "                     only Pack.json and Pack.bin\n"
                 "Without --package the project root is found from the working directory, so run\n"
                 "the program from SampleProject/Binaries/Release.\n"
                 "Space switches scenes, Escape quits.\n";
}

// The packed root is staged as a sibling of the loose one:
//   <Samples>/SampleProject/Binaries/Release/lorvane_sample
//   <Samples>/SampleProjectPacked/{Binaries/Release, Config, Content/Pack.json, Content/Pack.bin}
// and is found from the program's own path, so --package works from any working directory.
bool EnterPackedRoot() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::cerr << "--package: cannot locate this program: " << error.message() << "\n";
        return false;
    }
    const fs::path samples = program.parent_path().parent_path().parent_path().parent_path();
    const fs::path packedRoot = samples / "SampleProjectPacked";
    const fs::path workingDirectory = packedRoot / "Binaries" / "Release";
    if (!fs::is_regular_file(packedRoot / "Content" / "Pack.json") ||
        !fs::is_regular_file(packedRoot / "Content" / "Pack.bin") ||
        !fs::is_directory(workingDirectory)) {
        std::cerr << "--package: no packed project root at " << packedRoot.string()
                  << "; build the target lorvane_sample_packed first\n";
        return false;
    }
    fs::current_path(workingDirectory, error);
    if (error) {
        std::cerr << "--package: cannot enter " << workingDirectory.string() << ": "
                  << error.message() << "\n";
        return false;
    }
    return true;
}

bool ParseOptions(int argc, char** argv, SampleOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        char* end = nullptr;
        if (arg == "--frames" && hasValue) {
            options.frames = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || *options.frames <= 0) {
                std::cerr << "--frames needs a positive whole number\n";
                return false;
            }
        } else if (arg == "--seconds" && hasValue) {
            options.seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || *options.seconds <= 0.0) {
                std::cerr << "--seconds needs a positive number\n";
                return false;
            }
        } else if (arg == "--screenshot" && hasValue) {
            options.screenshotPath = argv[++i];
        } else if (arg == "--package") {
            options.usePackage = true;
        } else {
            PrintUsage();
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    SampleOptions options;
    if (!ParseOptions(argc, argv, options)) {
        return 2;
    }
    // Before anything reads the configuration or content; a relative screenshot path still
    // means the directory the program was started in.
    if (!options.screenshotPath.empty()) {
        options.screenshotPath = std::filesystem::absolute(options.screenshotPath).string();
    }
    if (options.usePackage && !EnterPackedRoot()) {
        return 1;
    }
    lorvane::Utility::InitializePaths(argc, argv);
    try {
        SampleApplication app(options);
        app.Initialize();
        app.Run();
        // A failed screenshot still lets the engine shut down in order.
        std::string screenshotError;
        if (!options.screenshotPath.empty()) {
            try {
                app.WriteScreenshot(options.screenshotPath);
            } catch (const std::exception& error) {
                screenshotError = error.what();
            }
        }
        app.Shutdown();
        if (!screenshotError.empty()) {
            throw std::runtime_error(screenshotError);
        }
        std::cout << app.FrameTimeSummary() << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "lorvane_sample: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
