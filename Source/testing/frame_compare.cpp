/*
 * Compares a captured frame with a reference PNG and reports how far they differ, writing pictures
 * that help explain a failure. CompareFrame checks that the reference exists, decodes and matches
 * the frame in size. It then has Measure find the largest channel difference, the mean difference,
 * the count and bounding box of pixels past the per-channel tolerance, and the worst pixel. The
 * test passes when the mean and the share of differing pixels stay within their limits;
 * maxChannelDelta only decides which pixels count as differing. With the update variable set, the
 * frame replaces the reference and the result passes. On failure the frame goes to the output
 * folder, along with a difference picture when both images could be compared, and Describe turns
 * the result into one paragraph.
 */
#include "testing/frame_compare.h"

#include "image_pixel_access.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace lorvane::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUpdateVariable = "LORVANE_UPDATE_REFERENCES";

bool UpdateRequested() {
    const char* value = std::getenv(kUpdateVariable);
    // Only exactly "1" requests an update; "true" or "yes" leave references untouched.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Every format is handed three doubles, and one with fewer conversions ignores the extras; text
// beyond 127 characters is cut off.
std::string Format(const char* format, double a, double b = 0.0, double c = 0.0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::string SizeText(unsigned width, unsigned height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string ColorText(Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", " + std::to_string(c.a) + ")";
}

// Writes a copy: ImageData writes only from a non-const image.
void WritePng(ImageData image, const fs::path& path) {
    // A bare file name has an empty parent, and then no folder is created.
    if (!path.parent_path().empty()) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) {
            throw std::runtime_error("cannot create the folder " + path.parent_path().string() +
                                     " for " + path.filename().string() + ": " + error.message());
        }
    }
    image.WritePngFile(path.string().c_str());
}

struct Figures {
    // maxDelta is the largest channel difference, deltaSum the sum over every channel, differing
    // the count of pixels past the tolerance, and worst the index y * width + x of the first pixel
    // reaching maxDelta.
    int maxDelta = 0;
    uint64_t deltaSum = 0;
    size_t differing = 0;
    size_t worst = 0;
    // Bounding box of the pixels past the tolerance.
    unsigned minX = ~0u, minY = ~0u, maxX = 0, maxY = 0;
};

// Rows are summed first in a loop the compiler vectorises; only a row holding a pixel past the
// tolerance or past the worst so far is walked pixel by pixel. Frames that nearly match, the
// usual case, cost little more than reading both once.
Figures Measure(const unsigned char* a, const unsigned char* b, unsigned width, unsigned height,
                int allowed) {
    Figures figures;
    // Both buffers must hold tightly packed four-byte pixels with no row padding.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* rowA = a + y * rowBytes;
        const unsigned char* rowB = b + y * rowBytes;
        unsigned rowSum = 0;
        unsigned char rowMax = 0;
        for (size_t i = 0; i < rowBytes; ++i) {
            const unsigned char delta = static_cast<unsigned char>(
                rowA[i] > rowB[i] ? rowA[i] - rowB[i] : rowB[i] - rowA[i]);
            rowSum += delta;
            rowMax = std::max(rowMax, delta);
        }
        figures.deltaSum += rowSum;
        // With allowed 2 and a maximum so far of 5, a row whose largest difference is 3 is
        // skipped, since it neither fails a pixel nor raises the maximum; a row reaching 6 is
        // walked.
        if (rowMax <= allowed && rowMax <= figures.maxDelta) {
            continue;
        }
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* pa = rowA + x * 4;
            const unsigned char* pb = rowB + x * 4;
            int delta = 0;
            for (int c = 0; c < 4; ++c) {
                // A pixel's difference is the largest of its four channel differences, so one
                // channel off by 10 counts as 10.
                delta = std::max(delta, std::abs(pa[c] - pb[c]));
            }
            if (delta > figures.maxDelta) {
                figures.maxDelta = delta;
                // A strict comparison keeps the first pixel in reading order that reaches the
                // maximum.
                figures.worst = static_cast<size_t>(y) * width + x;
            }
            if (delta > allowed) {
                ++figures.differing;
                figures.minX = std::min(figures.minX, x);
                figures.minY = std::min(figures.minY, y);
                figures.maxX = std::max(figures.maxX, x);
                figures.maxY = std::max(figures.maxY, y);
            }
        }
    }
    return figures;
}

// Passing pixels as a dim grey copy of the reference, so the differences stand out at a glance
// however small they are: yellow within the tolerance, red past it, a magenta box round the red.
ImageData DifferencePicture(const unsigned char* a, const unsigned char* b, unsigned width,
                            unsigned height, int allowed, const Figures& figures) {
    ImageData picture;
    // The loop below writes every pixel, so the uninitialised allocation never shows.
    detail::ImagePixelAccess::AllocateUninitialised(picture, width, height);
    // Written in place: a SetPixel call per pixel costs more than the rest of the loop.
    Color* out = detail::ImagePixelAccess::Pixels(picture);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x, a += 4, b += 4, ++out) {
            int delta = 0;
            for (int c = 0; c < 4; ++c) {
                delta = std::max(delta, std::abs(a[c] - b[c]));
            }
            Color colour;
            if (delta > allowed) {
                colour = Color(255, 0, 0);
            } else if (delta > 0) {
                colour = Color(255, 220, 0);
            } else {
                // The weights 2, 5 and 1 sum to 8, so dividing by 32 leaves a quarter of a
                // weighted brightness: white gives 8 * 255 / 32 = 63. The reference's alpha is
                // ignored.
                const auto grey = static_cast<uint8_t>((b[0] * 2 + b[1] * 5 + b[2]) / 32);
                colour = Color(grey, grey, grey);
            }
            *out = colour;
        }
    }
    // With no pixel past the tolerance there is nothing to box.
    if (figures.differing == 0) {
        return picture;
    }
    // A single red pixel at (10, 4) gets a box from (7, 1) to (13, 7).
    const int margin = 3;
    const int left = static_cast<int>(figures.minX) - margin;
    const int top = static_cast<int>(figures.minY) - margin;
    const int right = static_cast<int>(figures.maxX) + margin;
    const int bottom = static_cast<int>(figures.maxY) + margin;
    const Color magenta(255, 0, 255);
    // SetPixel ignores the parts of the box outside the picture.
    for (int x = left; x <= right; ++x) {
        picture.SetPixel(static_cast<unsigned>(x), static_cast<unsigned>(top), magenta);
        picture.SetPixel(static_cast<unsigned>(x), static_cast<unsigned>(bottom), magenta);
    }
    for (int y = top; y <= bottom; ++y) {
        picture.SetPixel(static_cast<unsigned>(left), static_cast<unsigned>(y), magenta);
        picture.SetPixel(static_cast<unsigned>(right), static_cast<unsigned>(y), magenta);
    }
    return picture;
}

} // namespace

FrameComparison CompareFrame(const ImageData& actual, const std::string& referencePng,
                             const FrameTolerance& tolerance, const std::string& outputFolder) {
    FrameComparison result;
    result.referencePath = referencePng;
    result.tolerance = tolerance;
    // Output names come from the reference's stem: ui/menu.png gives menu-actual.png and
    // menu-difference.png in the output folder.
    const fs::path reference(referencePng);
    const std::string stem = reference.stem().string();
    const fs::path actualPath = fs::path(outputFolder) / (stem + "-actual.png");
    const fs::path differencePath = fs::path(outputFolder) / (stem + "-difference.png");
    const bool update = UpdateRequested();
    // An update describes the reference it replaced, in the past.
    const std::string is = update ? " was " : " is ";

    ImageData expected;
    // Each check runs only while problem is empty, so the first failure found is the one reported.
    if (!fs::is_regular_file(reference)) {
        result.problem =
            "the reference " + referencePng + (update ? " did not exist" : " does not exist");
    } else {
        try {
            expected = ImageData(referencePng);
        } catch (const std::exception& error) {
            result.problem = "the reference " + referencePng + (update ? " could" : " can") +
                             " not be read: " + error.what();
        }
        // A zero width counts as a failed decode even when no exception was thrown.
        if (result.problem.empty() && expected.GetWidth() == 0) {
            result.problem = "the reference " + referencePng + (update ? " did" : " does") +
                             " not decode as a PNG";
        }
    }
    if (result.problem.empty() &&
        (expected.GetWidth() != actual.GetWidth() || expected.GetHeight() != actual.GetHeight())) {
        result.problem = "the frame is " + SizeText(actual.GetWidth(), actual.GetHeight()) +
                         " pixels but the reference " + referencePng + is +
                         SizeText(expected.GetWidth(), expected.GetHeight());
    }

    bool withinTolerance = false;
    // Both frames are read where they are; only a frame kept as three bytes a pixel (one decoded
    // from a JPEG) is widened into a copy. A copy of each would cost more than the comparison.
    std::vector<unsigned char> widenedActual;
    const unsigned char* a = detail::ImagePixelAccess::RGBABytes(actual);
    const unsigned char* b = nullptr;
    Figures figures;
    if (result.problem.empty()) {
        if (a == nullptr) {
            widenedActual = actual.GetImageDataRGBA();
            a = widenedActual.data();
        }
        // The decoded reference's Color array is read as raw bytes, which relies on Color being
        // four consecutive byte channels.
        b = reinterpret_cast<const unsigned char*>(detail::ImagePixelAccess::Pixels(expected));
        const unsigned width = actual.GetWidth();
        const unsigned height = actual.GetHeight();
        figures = Measure(a, b, width, height, tolerance.maxChannelDelta);
        // Kept as a double so that width times height cannot overflow.
        const double pixels = static_cast<double>(width) * height;
        result.maxChannelDelta = figures.maxDelta;
        // Mean per channel: 100 pixels with a deltaSum of 200 give 200 / 400 = 0.5.
        result.meanDelta = pixels > 0 ? static_cast<double>(figures.deltaSum) / (pixels * 4) : 0.0;
        result.differingPercent =
            pixels > 0 ? 100.0 * static_cast<double>(figures.differing) / pixels : 0.0;
        if (figures.maxDelta > 0) {
            // The index is split back into coordinates: 1205 with width 100 gives (5, 12).
            const auto x = static_cast<unsigned>(figures.worst % width);
            const auto y = static_cast<unsigned>(figures.worst / width);
            result.worstX = static_cast<int>(x);
            result.worstY = static_cast<int>(y);
            result.worstActual = actual.GetPixel(x, y);
            result.worstReference = expected.GetPixel(x, y);
        }
        // When a problem was found this stays false, so the result fails unless an update was
        // requested.
        withinTolerance = result.meanDelta <= tolerance.maxMeanDelta &&
                          result.differingPercent <= tolerance.maxDifferingPercent;
    }

    // An update passes even when the reference was missing or mismatched, because it is being
    // replaced.
    result.passed = update || withinTolerance;
    if (result.passed) {
        // Pictures of an earlier failure would only mislead.
        std::error_code ignored;
        // Errors are ignored, so a picture that does not exist is no failure.
        fs::remove(actualPath, ignored);
        fs::remove(differencePath, ignored);
    }
    if (update) {
        // The frame is written over the reference path, creating its folder; no actual or
        // difference picture is written.
        WritePng(actual, reference);
        result.referenceWritten = true;
    } else if (!result.passed) {
        WritePng(actual, actualPath);
        result.actualPath = actualPath.string();
        // A difference picture needs two pixel buffers of equal size, which exist only when no
        // problem was found.
        if (result.problem.empty()) {
            WritePng(DifferencePicture(a, b, actual.GetWidth(), actual.GetHeight(),
                                       tolerance.maxChannelDelta, figures),
                     differencePath);
            result.differencePath = differencePath.string();
        }
    }
    return result;
}

std::string FrameComparison::Describe() const {
    std::string text;
    if (!problem.empty()) {
        // With a problem there are no figures to report, so only the problem sentence is given, in
        // the past tense after an update.
        text = referenceWritten ? "The frame was written as the reference " + referencePath + " (" +
                                      kUpdateVariable + "=1); before, " + problem + "."
                                : "Frame test failed: " + problem + ".";
    } else {
        text = referenceWritten ? "The frame was written as the reference " + referencePath + " (" +
                                      kUpdateVariable + "=1); before, it"
                                : std::string(passed ? "The frame matches "
                                                     : "The frame differs "
                                                       "from ") +
                                      referencePath + ": it";
        text += " differed by at most " + std::to_string(maxChannelDelta) + " (allowed " +
                std::to_string(tolerance.maxChannelDelta) + ")" +
                Format(", by %.4f on average (allowed %.4f)", meanDelta, tolerance.maxMeanDelta) +
                Format(", and %.4f%% of its pixels were past %g", differingPercent,
                       tolerance.maxChannelDelta) +
                Format(" (allowed %.4f%%)", tolerance.maxDifferingPercent) + ".";
        // worstX is negative only when no worst pixel was recorded, that is, when the frames
        // matched exactly.
        if (worstX >= 0) {
            text += " The largest difference is at pixel (" + std::to_string(worstX) + ", " +
                    std::to_string(worstY) + "): " + ColorText(worstActual) + " in the frame, " +
                    ColorText(worstReference) + " in the reference.";
        }
    }
    if (!actualPath.empty()) {
        text += " Wrote the frame to " + actualPath;
        text += differencePath.empty()
                    ? "."
                    : " and its differences to " + differencePath +
                          " (red past the tolerance, yellow within it, boxed in magenta).";
    }
    if (!passed) {
        // A missing reference gets the advice to create it; otherwise it gets the advice to
        // replace it with the new frame.
        text += problem.empty() || fs::exists(referencePath)
                    ? std::string(" If the new frame is right, run again with ") + kUpdateVariable +
                          "=1 to make it the reference."
                    : std::string(" Run again with ") + kUpdateVariable +
                          "=1 to create the reference from this frame.";
    }
    return text;
}

} // namespace lorvane::testing
