#include "sample_application.h"
#include "utility.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace {

void PrintUsage() {
    std::cout << "Usage: lorvane_sample [--frames N | --seconds S] [--screenshot FILE.png] "
                 "[--package]\n"
                 "  --frames N         quit after N frames\n"
                 "  --seconds S        quit after S seconds\n"
                 "  --screenshot FILE  save the last presented frame as a PNG\n"
                 "  --package          load content from the packed archive root\n"
                 "Space switches scenes, Escape quits.\n";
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
    lorvane::Utility::InitializePaths(argc, argv);
    try {
        SampleApplication app(options);
        app.Initialize();
        app.Run();
        app.Shutdown();
        std::cout << app.FrameTimeSummary() << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "lorvane_sample: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
