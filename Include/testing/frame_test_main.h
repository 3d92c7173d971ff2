#pragma once

#include "frame_compare.h"

#include <string>
#include <vector>

namespace lorvane {
class CoreApplication;
}

namespace lorvane::testing {

// What the frame-test arguments of a command line ask for.
struct FrameTestOptions {
    // The reference PNG; empty when the command line asks for no frame test.
    std::string reference;
    int frames = 60;
    // Used when the application has no fixed time step of its own.
    double timeStep = 1.0 / 60.0;
    FrameTolerance tolerance;
    std::string outputFolder = ".";
    // The command line without the frame-test arguments, argv[0] first, for the host's own
    // parsing; the pointers are argv's.
    std::vector<char*> hostArguments;
};

// Reads the arguments lorvane_add_frame_test passes, and nothing else:
//   --frame-test REFERENCE.png       run as a frame test against this picture
//   --frame-test-frames N            frames to run before the capture (default 60)
//   --frame-test-step SECONDS        the fixed time step when the host set none (default 1/60)
//   --frame-test-tolerance MAX MEAN PERCENT   FrameTolerance's three limits (default 0 0 0)
//   --frame-test-output FOLDER       where a failed test writes its pictures (default ".")
// Throws std::invalid_argument naming the argument when one is incomplete or malformed.
FrameTestOptions ParseFrameTestArguments(int argc, char** argv);

// A host's whole main: Initialize, Run, Shutdown; or, when the command line holds --frame-test,
// Initialize, a fixed time step, RunFrames, CaptureFrame, Shutdown and CompareFrame, printing
// the comparison. Returns the process's exit code (0 when the run or the frame test passed);
// exceptions are caught and printed to standard error.
int FrameTestMain(CoreApplication& app, int argc, char** argv);

} // namespace lorvane::testing
