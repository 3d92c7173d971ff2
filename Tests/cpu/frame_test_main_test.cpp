/*
 * Checks ParseFrameTestArguments, which reads the --frame-test options into FrameTestOptions. It
 * passes every other argument through to hostArguments as the same char pointers, in their
 * original order, and throws std::invalid_argument with a message naming the offending argument
 * when one is malformed.
 */
#include "testing/frame_test_main.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// The command line a frame test's host receives: lorvane_add_frame_test's arguments are taken
// out, the host's own are left for it in their order.

namespace lorvane::testing {
namespace {

// Builds argv from the strings' own buffers, because the parser takes char** just as main receives
// it.
FrameTestOptions Parse(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    const FrameTestOptions options =
        ParseFrameTestArguments(static_cast<int>(argv.size()), argv.data());
    return options;
}

TEST(FrameTestMainTest, FrameTestArgumentsAreReadAndTheRestLeftToTheHost) {
    std::vector<std::string> arguments = {"game",
                                          "--level",
                                          "3",
                                          "--frame-test",
                                          "refs/title.png",
                                          "--frame-test-frames",
                                          "90",
                                          "--frame-test-step",
                                          "0.02",
                                          "--frame-test-tolerance",
                                          "2",
                                          "0.5",
                                          "1.25",
                                          "--frame-test-output",
                                          "out",
                                          "--mute"};
    // argv is built here rather than through Parse, so the pointers in hostArguments still point
    // into arguments when they are compared below.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    const FrameTestOptions options =
        ParseFrameTestArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.reference, "refs/title.png");
    EXPECT_EQ(options.frames, 90);
    EXPECT_EQ(options.timeStep, 0.02);
    EXPECT_EQ(options.tolerance.maxChannelDelta, 2);
    EXPECT_EQ(options.tolerance.maxMeanDelta, 0.5);
    EXPECT_EQ(options.tolerance.maxDifferingPercent, 1.25);
    EXPECT_EQ(options.outputFolder, "out");
    // Indices 3 to 14 hold the frame-test options and their values. That leaves the program name,
    // --level 3 and --mute (index 15) for the host.
    const std::vector<char*> host = {argv[0], argv[1], argv[2], argv[15]};
    EXPECT_EQ(options.hostArguments, host);

    // Without them the host runs as usual.
    const FrameTestOptions plain = Parse({"game", "--mute"});
    EXPECT_TRUE(plain.reference.empty());
    // With no --frame-test, the reference stays empty and the frame count keeps its default of 60.
    EXPECT_EQ(plain.frames, 60);
    EXPECT_EQ(plain.hostArguments.size(), 2u);
}

TEST(FrameTestMainTest, MalformedArgumentsAreNamed) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each case covers one check: a missing value, too few tolerance values, range and
    // whole-number checks, and an unknown spelling. The unknown spelling is rejected rather than
    // left for the host.
    const Case cases[] = {
        {{"game", "--frame-test"}, "--frame-test needs a value"},
        {{"game", "--frame-test-tolerance", "1", "2"},
         "--frame-test-tolerance needs three values: MAX MEAN PERCENT"},
        {{"game", "--frame-test-frames", "0"},
         "--frame-test-frames needs a number of at least 1, not \"0\""},
        {{"game", "--frame-test-frames", "2.5"},
         "--frame-test-frames needs a whole number of frames, not \"2.5\""},
        {{"game", "--frame-test-step", "0"},
         "--frame-test-step needs a positive number of seconds"},
        {{"game", "--frame-test-tolerance", "256", "0", "0"},
         "--frame-test-tolerance needs a whole MAX from 0 to 255, not \"256\""},
        {{"game", "--frame-test-tolerance", "1", "x", "0"},
         "--frame-test-tolerance needs a number of at least 0, not \"x\""},
        {{"game", "--frame-test-frame", "3"}, "unknown frame-test argument --frame-test-frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            Parse(c.arguments);
            // A missing throw is reported here. Any exception other than std::invalid_argument
            // escapes the loop and fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
} // namespace lorvane::testing
