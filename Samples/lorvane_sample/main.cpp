/*
 * Starts the sample program. Frame-test arguments are parsed out first, and the remaining host
 * arguments go through ParseOptions into SampleOptions. The screenshot path is then made absolute,
 * --package may change the working directory, and paths are initialised. The application either
 * runs as a frame test, or initialises, runs, writes any screenshot, shuts down and prints its
 * frame timing. Exit codes are 0 for success or help, 2 for bad arguments, and 1 for a failure to
 * enter the package or any exception while running.
 */
#include "sample_application.h"
#include "testing/frame_test_main.h"
#include "utility.h"

#include <cerrno>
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
    std::cout
        << "Usage: lorvane_sample [--frames N | --seconds S] [--screenshot FILE.png] [--package]\n"
           "                      [--fixed-step] [--switch-at FRAME]... [--switch-every S]\n"
           "                      [--resize-at FRAME WxH]... [--frame-test REFERENCE.png ...]\n"
           "  --frames N             quit after N frames\n"
           "  --seconds S            quit after S seconds\n"
           "  --screenshot FILE      save the last presented frame as a PNG\n"
           "  --package              load content from the packed archive root: the working\n"
           "                         directory becomes SampleProjectPacked/Binaries/Release\n"
           "                         beside this program's project root, whose Content holds\n"
           "                         only Pack.json and Pack.bin\n"
           "  --fixed-step           advance the animations by 1/30 s per frame instead of the\n"
           "                         measured time, so a run of N frames always ends in the\n"
           "                         same pose; every animation loops in 4 s (120 steps)\n"
           "  --switch-at FRAME      switch to the next scene once FRAME frames have been drawn\n"
           "                         (may be given more than once)\n"
           "  --switch-every S       switch to the next scene every S seconds\n"
           "  --resize-at FRAME WxH  resize the window to W x H pixels once FRAME frames have\n"
           "                         been drawn (may be given more than once)\n"
           "  --frame-test FILE.png  run as a frame test: a fixed number of frames, the last one\n"
           "                         compared with FILE.png (lorvane_add_frame_test passes\n"
           "                         this and the other arguments of frame_test_main.h)\n"
           "Without --package the project root is found from the working directory, so run\n"
           "the program from SampleProject/Binaries/Release.\n"
           "Space switches scenes (Sprites, Cube, Field), Escape quits; in the Sprites scene a\n"
           "marker follows the mouse once it moves. At exit the program prints\n"
           "\"frames N, mean X ms, p99 Y ms\" over the presented frames.\n";
}

// A whole number >= minimum, and nothing else.
bool ParseCount(const char* text, long minimum, long& value) {
    // errno is reset because strtol sets it only on a range error, so a stale value would reject a
    // good number.
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    // end != text rejects empty or digit-less text, and *end == '\0' rejects trailing characters:
    // "12x" fails, and "-1" fails when minimum is 0.
    return end != text && *end == '\0' && errno == 0 && value >= minimum;
}

// "WxH" with both sides positive whole numbers of at most 16384.
bool ParseSize(const std::string& text, int& width, int& height) {
    // Splits at the first 'x': "800x600" gives "800" and "600"; "800x" leaves an empty right side
    // and "1x2x3" leaves "2x3", both rejected by ParseCount.
    const size_t x = text.find('x');
    long w = 0;
    long h = 0;
    if (x == std::string::npos || !ParseCount(text.substr(0, x).c_str(), 1, w) ||
        !ParseCount(text.substr(x + 1).c_str(), 1, h) || w > 16384 || h > 16384) {
        return false;
    }
    // Both values are at most 16384 here, so they fit in int.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// The packed root is staged as a sibling of the loose one:
//   <Samples>/SampleProject/Binaries/Release/lorvane_sample
//   <Samples>/SampleProjectPacked/{Binaries/Release, Config, Content/Pack.json, Content/Pack.bin}
// and is found from the program's own path, so --package works from any working directory.
bool EnterPackedRoot() {
    namespace fs = std::filesystem;
    std::error_code error;
    // On Linux this link names the running executable, independent of the working directory.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::cerr << "--package: cannot locate this program: " << error.message() << "\n";
        return false;
    }
    // Four steps up from .../Samples/SampleProject/Binaries/Release/lorvane_sample: Release,
    // Binaries, SampleProject, then Samples.
    const fs::path samples = program.parent_path().parent_path().parent_path().parent_path();
    const fs::path packedRoot = samples / "SampleProjectPacked";
    const fs::path workingDirectory = packedRoot / "Binaries" / "Release";
    // Everything is checked before the directory changes, so a failure leaves the working
    // directory as it was.
    if (!fs::is_regular_file(packedRoot / "Content" / "Pack.json") ||
        !fs::is_regular_file(packedRoot / "Content" / "Pack.bin") ||
        !fs::is_directory(workingDirectory)) {
        std::cerr << "--package: no packed project root at " << packedRoot.string()
                  << "; build the target lorvane_sample_packed first\n";
        return false;
    }
    // The error_code overload reports a failure instead of throwing, so it becomes a message and a
    // false return.
    fs::current_path(workingDirectory, error);
    if (error) {
        std::cerr << "--package: cannot enter " << workingDirectory.string() << ": "
                  << error.message() << "\n";
        return false;
    }
    return true;
}

enum class Parsed { Run, Help, Error };

// Arguments are read from index 1. valuesLeft counts those after the current one, so an option
// lacking its value fails its test and falls to the final else, e.g. a trailing "--frames".
Parsed ParseOptions(int argc, char** argv, SampleOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const int valuesLeft = argc - 1 - i;
        char* end = nullptr;
        long count = 0;
        if (arg == "-h" || arg == "--help") {
            PrintUsage();
            return Parsed::Help;
        } else if (arg == "--frames" && valuesLeft >= 1) {
            if (!ParseCount(argv[++i], 1, count)) {
                std::cerr << "--frames needs a positive whole number\n";
                return Parsed::Error;
            }
            options.frames = count;
        } else if ((arg == "--seconds" || arg == "--switch-every") && valuesLeft >= 1) {
            // An empty value leaves end at text and parses as 0, which !(seconds > 0.0) rejects,
            // along with negatives and NaN.
            const double seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(seconds > 0.0)) {
                std::cerr << arg << " needs a positive number of seconds\n";
                return Parsed::Error;
            }
            (arg == "--seconds" ? options.seconds : options.switchEverySeconds) = seconds;
        } else if (arg == "--screenshot" && valuesLeft >= 1) {
            options.screenshotPath = argv[++i];
        } else if (arg == "--package") {
            options.usePackage = true;
        } else if (arg == "--fixed-step") {
            options.fixedStep = true;
        } else if (arg == "--switch-at" && valuesLeft >= 1) {
            // 0 is allowed, meaning before any frame; each occurrence adds another switch.
            if (!ParseCount(argv[++i], 0, count)) {
                std::cerr << "--switch-at needs a frame count (a whole number, 0 or more)\n";
                return Parsed::Error;
            }
            options.switchAfterFrames.push_back(count);
        } else if (arg == "--resize-at" && valuesLeft >= 2) {
            ScheduledResize resize;
            if (!ParseCount(argv[++i], 0, resize.afterFrames)) {
                std::cerr << "--resize-at needs a frame count (a whole number, 0 or more)\n";
                return Parsed::Error;
            }
            if (!ParseSize(argv[++i], resize.width, resize.height)) {
                std::cerr << "--resize-at needs a size WxH, for example 800x600\n";
                return Parsed::Error;
            }
            options.resizes.push_back(resize);
        } else {
            // Both unknown arguments and options missing their values end here.
            PrintUsage();
            return Parsed::Error;
        }
    }
    return Parsed::Run;
}

} // namespace

int main(int argc, char** argv) {
    lorvane::testing::FrameTestOptions frameTest;
    try {
        // Runs first, and a malformed frame-test argument exits with 2, like a bad host option.
        frameTest = lorvane::testing::ParseFrameTestArguments(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
    SampleOptions options;
    // ParseOptions sees only frameTest.hostArguments, read from index 1 as with argv.
    switch (ParseOptions(static_cast<int>(frameTest.hostArguments.size()),
                         frameTest.hostArguments.data(), options)) {
    case Parsed::Help:
        return 0;
    case Parsed::Error:
        return 2;
    case Parsed::Run:
        break;
    }
    // Before anything reads the configuration or content; a relative screenshot path still
    // means the directory the program was started in.
    if (!options.screenshotPath.empty()) {
        options.screenshotPath = std::filesystem::absolute(options.screenshotPath).string();
    }
    if (options.usePackage && !EnterPackedRoot()) {
        return 1;
    }
    // Called after any working-directory change made by EnterPackedRoot.
    lorvane::Utility::InitializePaths(argc, argv);
    try {
        SampleApplication app(options);
        if (!frameTest.reference.empty()) {
            // A frame test returns FrameTestMain's result directly; Initialize, Run and Shutdown
            // are not called here on that path.
            return lorvane::testing::FrameTestMain(app, argc, argv);
        }
        app.Initialize();
        std::cout << app.PresentationSummary() << std::endl;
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
        // Runs whether or not the screenshot failed; the saved message is then rethrown, reaches
        // the handler below and exits with 1.
        app.Shutdown();
        if (!screenshotError.empty()) {
            throw std::runtime_error(screenshotError);
        }
        if (!options.screenshotPath.empty()) {
            std::cout << "Screenshot written to " << options.screenshotPath << "\n";
        }
        // Printed only when the run, screenshot and shutdown all succeeded.
        std::cout << app.FrameTimeSummary() << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "lorvane_sample: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
