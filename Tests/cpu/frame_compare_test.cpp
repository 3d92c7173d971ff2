/*
 * Checks CompareFrame against a reference PNG that SetUp writes into a fresh temporary folder. It
 * covers the pass or fail verdict, the figures (largest channel difference, mean difference, share
 * of differing pixels and the worst pixel), the pictures written when a frame fails, and the text
 * of Describe. Each test starts with LORVANE_UPDATE_REFERENCES cleared and scene.png holding
 * Frame(). A ScopedUpdateMode object switches on update mode, in which CompareFrame writes the
 * frame as the reference instead of failing.
 */
#include "testing/frame_compare.h"

#include "image_data.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// CompareFrame's verdicts and figures on small frames whose differences are known exactly:
// 10 x 10 pixels, so one pixel is 1 % of them and one channel off by d gives a mean of d / 400.

namespace lorvane::testing {
namespace {

namespace fs = boost::filesystem;

// Ten by ten gives 100 pixels and 400 channel values. One channel off by d therefore gives a mean
// of d / 400; for example, 50 / 400 = 0.125.
constexpr unsigned kSize = 10;

// Sets LORVANE_UPDATE_REFERENCES for the lifetime of the object.
class ScopedUpdateMode {
public:
    // setenv is called with overwrite 1, so any earlier value is replaced. The destructor unsets
    // the variable rather than restoring an earlier value.
    ScopedUpdateMode() { setenv("LORVANE_UPDATE_REFERENCES", "1", 1); }
    ~ScopedUpdateMode() { unsetenv("LORVANE_UPDATE_REFERENCES"); }
};

// A frame with some variety: a gradient, and opaque everywhere as captured frames are.
ImageData Frame(unsigned width = kSize, unsigned height = kSize) {
    // Red is 100 + 10x and green is 60 + 5y. Red stays below 256 only for x up to 15, so wider
    // frames wrap through the uint8_t cast.
    ImageData image(width, height);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            image.SetPixel(
                x, y,
                Color(static_cast<uint8_t>(100 + 10 * x), static_cast<uint8_t>(60 + 5 * y), 120));
        }
    }
    return image;
}

// The frame with pixel (4, 6)'s green channel raised by delta.
ImageData FrameOffBy(int delta) {
    ImageData image = Frame();
    Color c = image.GetPixel(4, 6);
    // Green at (4, 6) starts at 60 + 5 * 6 = 90. A delta of 50 makes it 140, with no wrap, so the
    // difference is exactly delta.
    c.g = static_cast<uint8_t>(c.g + delta);
    image.SetPixel(4, 6, c);
    return image;
}

class FrameCompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A value left over from the environment would turn every comparison into a reference
        // update.
        unsetenv("LORVANE_UPDATE_REFERENCES");
        ImageData reference = Frame();
        // The reference is rewritten in every test, because the update-mode test replaces it.
        reference.WritePngFile(ReferencePath().c_str());
    }

    std::string ReferencePath() const { return (mDir.Path() / "scene.png").string(); }
    // CompareFrame creates this folder only when a frame fails, which is what the fs::exists check
    // in the first test relies on.
    std::string Output() const { return (mDir.Path() / "out").string(); }

    test::TempDir mDir;
};

// The tolerance fields are, in order, the largest allowed channel difference, the mean and the
// differing percent. The cases show that a pixel counts as differing only when a channel exceeds
// the first limit. A frame passes when the mean and that share are both within their limits,
// inclusively. For example, {0, 0.125, 1.0} passes off by 50: 50 / 400 = 0.125 and one pixel in
// 100 is 1 %.
TEST_F(FrameCompareTest, FiguresAndVerdictsAtAndPastEachLimit) {
    struct Case {
        const char* name;
        int delta;
        FrameTolerance tolerance;
        bool passed;
        double differingPercent;
    };
    const Case cases[] = {
        {"identical", 0, {}, true, 0.0},
        {"off by 1, exact", 1, {}, false, 1.0},
        {"off by 1, every limit just met", 1, {1, 0.0025, 0.0}, true, 0.0},
        {"off by 50, mean and share just met", 50, {0, 0.125, 1.0}, true, 1.0},
        {"off by 50, channel just met", 50, {50, 0.125, 0.0}, true, 0.0},
        {"off by 50, channel past", 50, {49, 1.0, 0.0}, false, 1.0},
        {"off by 50, mean past", 50, {50, 0.124, 0.0}, false, 0.0},
        {"off by 50, share past", 50, {0, 1.0, 0.99}, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case index gives each case its own folder, so pictures from one failing case can't
        // make a later passing case's fs::exists check fail.
        const std::string output = Output() + "/" + std::to_string(&c - cases);
        const FrameComparison result =
            CompareFrame(FrameOffBy(c.delta), ReferencePath(), c.tolerance, output);
        EXPECT_EQ(result.passed, c.passed) << result.Describe();
        EXPECT_EQ(result.maxChannelDelta, c.delta);
        EXPECT_DOUBLE_EQ(result.meanDelta, c.delta / 400.0);
        EXPECT_DOUBLE_EQ(result.differingPercent, c.differingPercent);
        EXPECT_TRUE(result.problem.empty());
        EXPECT_FALSE(result.referenceWritten);
        if (c.delta > 0) {
            EXPECT_EQ(result.worstX, 4);
            EXPECT_EQ(result.worstY, 6);
            EXPECT_EQ(result.worstActual, FrameOffBy(c.delta).GetPixel(4, 6));
            EXPECT_EQ(result.worstReference, Frame().GetPixel(4, 6));
        } else {
            // -1 marks that no pixel differed at all.
            EXPECT_EQ(result.worstX, -1);
        }
        if (c.passed) {
            // Nothing is written for a frame that passes.
            EXPECT_TRUE(result.actualPath.empty());
            EXPECT_TRUE(result.differencePath.empty());
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        // The frame as it was, and the differences where they are.
        ASSERT_EQ(result.actualPath, output + "/scene-actual.png");
        ASSERT_EQ(result.differencePath, output + "/scene-difference.png");
        EXPECT_EQ(ImageData(result.actualPath).GetImageDataRGBA(),
                  FrameOffBy(c.delta).GetImageDataRGBA());
        const ImageData difference(result.differencePath);
        ASSERT_EQ(difference.GetWidth(), kSize);
        const Color pixel = difference.GetPixel(4, 6);
        // Red marks a pixel counted as differing. Yellow marks one that differs but stays within
        // the channel limit.
        EXPECT_EQ(pixel, c.differingPercent > 0 ? Color(255, 0, 0) : Color(255, 220, 0));
        const Color same = difference.GetPixel(4, 5);
        // Unchanged pixels are drawn as dim grey, with equal channels below 64.
        EXPECT_TRUE(same.r == same.g && same.g == same.b && same.r < 64) << "not dim grey";
        if (c.differingPercent > 0) {
            // The box three pixels round the differing pixel.
            EXPECT_EQ(difference.GetPixel(1, 6), Color(255, 0, 255));
            EXPECT_EQ(difference.GetPixel(4, 9), Color(255, 0, 255));
            EXPECT_EQ(difference.GetPixel(7, 3), Color(255, 0, 255));
        }

        const std::string text = result.Describe();
        // Only fragments are searched for, so the wording between them and their order are free.
        for (const std::string& part :
             {"The frame differs from " + ReferencePath(),
              "differed by at most " + std::to_string(c.delta) + " (allowed " +
                  std::to_string(c.tolerance.maxChannelDelta) + ")",
              std::string("The largest difference is at pixel (4, 6)"),
              "Wrote the frame to " + result.actualPath,
              "its differences to " + result.differencePath,
              std::string("run again with LORVANE_UPDATE_REFERENCES=1 to make it the reference")}) {
            EXPECT_NE(text.find(part), std::string::npos) << part << "\nnot in: " << text;
        }
    }
}

TEST_F(FrameCompareTest, APassingComparisonRemovesThePicturesOfAnEarlierFailure) {
    // Off by 9 with the default, exact tolerance fails and writes both pictures into Output().
    const FrameComparison failed = CompareFrame(FrameOffBy(9), ReferencePath(), {}, Output());
    ASSERT_FALSE(failed.passed);
    ASSERT_TRUE(fs::exists(failed.actualPath));
    ASSERT_TRUE(fs::exists(failed.differencePath));
    // The same output folder is used, so the passing call must delete scene-actual.png and
    // scene-difference.png.
    EXPECT_TRUE(CompareFrame(Frame(), ReferencePath(), {}, Output()).passed);
    EXPECT_FALSE(fs::exists(failed.actualPath));
    EXPECT_FALSE(fs::exists(failed.differencePath));
}

// A frame decoded from a JPEG keeps three bytes a pixel; its figures are those of its RGBA export.
TEST_F(FrameCompareTest, AThreeChannelFrameIsComparedAsItsRGBAExport) {
    const std::string jpeg = (mDir.Path() / "scene.jpg").string();
    Frame().WriteJpegFile(jpeg.c_str());
    const ImageData decoded(jpeg);
    // The decoded image's RGBA export includes alpha bytes, so the expected mean below divides by
    // all 400 values, alpha included.
    const std::vector<unsigned char> frame = decoded.GetImageDataRGBA();
    const std::vector<unsigned char> reference = Frame().GetImageDataRGBA();
    ASSERT_EQ(frame.size(), reference.size());
    int largest = 0;
    double sum = 0.0;
    for (size_t i = 0; i < frame.size(); ++i) {
        largest = std::max(largest, std::abs(frame[i] - reference[i]));
        sum += std::abs(frame[i] - reference[i]);
    }
    ASSERT_GT(largest, 0) << "the JPEG came back exact; the case needs a lossy frame";
    const FrameComparison result =
        CompareFrame(decoded, ReferencePath(), {255, 255.0, 0.0}, Output());
    EXPECT_TRUE(result.passed) << result.Describe();
    EXPECT_EQ(result.maxChannelDelta, largest);
    EXPECT_DOUBLE_EQ(result.meanDelta, sum / static_cast<double>(frame.size()));
}

TEST_F(FrameCompareTest, DifferentSizesFailNamingBoth) {
    const FrameComparison result =
        CompareFrame(Frame(10, 12), ReferencePath(), {255, 255.0, 100.0}, Output());
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.problem,
              "the frame is 10 x 12 pixels but the reference " + ReferencePath() + " is 10 x 10");
    EXPECT_EQ(result.actualPath, Output() + "/scene-actual.png");
    EXPECT_TRUE(fs::exists(result.actualPath));
    EXPECT_TRUE(result.differencePath.empty());
    EXPECT_EQ(result.Describe(),
              "Frame test failed: " + result.problem + ". Wrote the frame to " + result.actualPath +
                  ". If the new frame is right, run again with LORVANE_UPDATE_REFERENCES=1 to "
                  "make it the reference.");
}

TEST_F(FrameCompareTest, AMissingReferenceFailsSayingHowToCreateIt) {
    // The references folder does not exist either. The frame's file is named after the reference's
    // stem, giving title-actual.png.
    const std::string missing = (mDir.Path() / "references" / "title.png").string();
    const FrameComparison result = CompareFrame(Frame(), missing, {}, Output());
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.Describe(),
              "Frame test failed: the reference " + missing +
                  " does not exist. Wrote the frame "
                  "to " +
                  Output() +
                  "/title-actual.png. Run again with LORVANE_UPDATE_REFERENCES=1 "
                  "to create the reference from this frame.");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(FrameCompareTest, UpdateModeWritesTheFrameAsTheReference) {
    // Both cases compare the same frame, off by 50. The missing case must also create the
    // references folder.
    ScopedUpdateMode update;
    struct Case {
        const char* name;
        std::string reference;
        std::string before;
    };
    const std::string missing = (mDir.Path() / "references" / "new.png").string();
    const Case cases[] = {
        {"missing", missing, "before, the reference " + missing + " did not exist."},
        {"different", ReferencePath(), "before, it differed by at most 50 (allowed 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameComparison result = CompareFrame(FrameOffBy(50), c.reference, {}, Output());
        EXPECT_TRUE(result.passed);
        EXPECT_TRUE(result.referenceWritten);
        EXPECT_TRUE(result.actualPath.empty());
        EXPECT_EQ(ImageData(c.reference).GetImageDataRGBA(), FrameOffBy(50).GetImageDataRGBA());
        const std::string text = result.Describe();
        // rfind with position 0 checks that the text starts with this prefix.
        EXPECT_EQ(text.rfind("The frame was written as the reference " + c.reference +
                                 " (LORVANE_UPDATE_REFERENCES=1); " + c.before,
                             0),
                  0u)
            << text;
    }
    // Only "1" asks for it; after the update the same frame passes on its own.
    setenv("LORVANE_UPDATE_REFERENCES", "yes", 1);
    const FrameComparison again = CompareFrame(FrameOffBy(50), ReferencePath(), {}, Output());
    EXPECT_TRUE(again.passed) << again.Describe();
    EXPECT_FALSE(again.referenceWritten);
    EXPECT_EQ(again.Describe().rfind("The frame matches " + ReferencePath() +
                                         ": it differed by "
                                         "at most 0 (allowed 0)",
                                     0),
              0u)
        << again.Describe();
}

} // namespace
} // namespace lorvane::testing
