/*
 * Runs a host application either normally or as a frame test that renders a set number of frames,
 * captures the last and compares it with a reference PNG. ParseFrameTestArguments takes the
 * arguments starting with --frame-test, with their values, out of argv and passes all others
 * through in hostArguments. FrameTestMain drives the application and turns the comparison into an
 * exit code. Any exception from parsing or running is printed with the program name and fails the
 * run.
 */
#include "testing/frame_test_main.h"

#include "core_application.h"
#include "image_data.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace lorvane::testing {

namespace {

double ParseNumber(const std::string& argument, const char* text, double minimum) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Rejects empty text, trailing characters such as "3x", infinities, NaN and values below the
    // minimum.
    if (end == text || *end != '\0' || !std::isfinite(value) || value < minimum) {
        std::ostringstream message;
        message << argument << " needs a number of at least " << minimum << ", not \"" << text
                << "\"";
        throw std::invalid_argument(message.str());
    }
    return value;
}

} // namespace

FrameTestOptions ParseFrameTestArguments(int argc, char** argv) {
    FrameTestOptions options;
    if (argc > 0) {
        options.hostArguments.push_back(argv[0]);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A prefix test, so "--frame-testing" also counts as a frame-test argument and ends at the
        // unknown-argument error.
        if (argument.rfind("--frame-test", 0) != 0) {
            options.hostArguments.push_back(argv[i]);
            continue;
        }
        const int count = argument == "--frame-test-tolerance" ? 3 : 1;
        // With argc 5 and the tolerance flag at i = 3, only one value follows, so it throws before
        // reading past argv.
        if (argc - 1 - i < count) {
            throw std::invalid_argument(argument + " needs " +
                                        (count == 3 ? std::string("three values: MAX MEAN PERCENT")
                                                    : std::string("a value")));
        }
        if (argument == "--frame-test") {
            options.reference = argv[++i];
        } else if (argument == "--frame-test-frames") {
            const double frames = ParseNumber(argument, argv[++i], 1.0);
            // The upper bound keeps the cast to int in range.
            if (frames != std::floor(frames) || frames > 1.0e9) {
                throw std::invalid_argument(argument + " needs a whole number of frames, not \"" +
                                            argv[i] + "\"");
            }
            options.frames = static_cast<int>(frames);
        } else if (argument == "--frame-test-step") {
            options.timeStep = ParseNumber(argument, argv[++i], 0.0);
            // A minimum of 0 admits zero, so zero is refused separately.
            if (options.timeStep == 0.0) {
                throw std::invalid_argument(argument + " needs a positive number of seconds");
            }
        } else if (argument == "--frame-test-tolerance") {
            const double channel = ParseNumber(argument, argv[++i], 0.0);
            if (channel != std::floor(channel) || channel > 255.0) {
                throw std::invalid_argument(argument + " needs a whole MAX from 0 to 255, not \"" +
                                            argv[i] + "\"");
            }
            options.tolerance.maxChannelDelta = static_cast<int>(channel);
            // The three values must follow in the order MAX, MEAN, PERCENT.
            options.tolerance.maxMeanDelta = ParseNumber(argument, argv[++i], 0.0);
            options.tolerance.maxDifferingPercent = ParseNumber(argument, argv[++i], 0.0);
        } else if (argument == "--frame-test-output") {
            options.outputFolder = argv[++i];
        } else {
            throw std::invalid_argument("unknown frame-test argument " + argument);
        }
    }
    return options;
}

int FrameTestMain(CoreApplication& app, int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "host";
    try {
        const FrameTestOptions options = ParseFrameTestArguments(argc, argv);
        if (options.reference.empty()) {
            app.Initialize();
            app.Run();
            app.Shutdown();
            return EXIT_SUCCESS;
        }
        // A fixed step the application already set is kept; the option fills in only when none is
        // set.
        if (app.GetFixedTimeStep() == 0.0) {
            app.SetFixedTimeStep(options.timeStep);
        }
        app.Initialize();
        app.RunFrames(options.frames);
        // Captured before Shutdown, while the renderer still holds the frame.
        const ImageData frame = app.CaptureFrame();
        app.Shutdown();
        const FrameComparison comparison =
            CompareFrame(frame, options.reference, options.tolerance, options.outputFolder);
        (comparison.passed ? std::cout : std::cerr) << comparison.Describe() << std::endl;
        return comparison.passed ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << std::endl;
        return EXIT_FAILURE;
    }
}

} // namespace lorvane::testing
