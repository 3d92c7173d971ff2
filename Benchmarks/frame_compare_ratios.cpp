// CompareFrame on two 1920 x 1080 frames beside ImageMagick's Magick++ doing the same work: read
// the reference PNG, take the frame from memory, count the pixels past a tolerance (absolute-error
// metric) and, when they fail, write the frame and a difference picture. Magick++ runs on one
// thread, as CompareFrame does; its OpenMP threads would only add CPU time on a shared machine.

#include "suite.h"

#include "image_data.h"
#include "testing/frame_compare.h"

#include <Magick++.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane::bench {
namespace {

namespace fs = boost::filesystem;

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;
// The comparison target, per call of the whole comparison.
constexpr double kTargetSeconds = 0.010;

uint8_t Clamp(int value) {
    return static_cast<uint8_t>(std::min(255, std::max(0, value)));
}

// What a 2D frame looks like: a sky gradient, flat ground, and soft-edged discs and flat
// rectangles standing in for sprites, so the PNG compresses as a rendered frame does.
ImageData RenderedFrame() {
    ImageData frame(kWidth, kHeight);
    for (unsigned y = 0; y < kHeight; ++y) {
        const float v = static_cast<float>(y) / kHeight;
        for (unsigned x = 0; x < kWidth; ++x) {
            frame.SetPixel(x, y,
                           y > kHeight * 3 / 4 ? Color(70, 120, 50)
                                               : Color(Clamp(static_cast<int>(40 + 120 * v)),
                                                       Clamp(static_cast<int>(80 + 100 * v)), 200));
        }
    }
    for (int i = 0; i < 24; ++i) {
        const int cx = 80 + (i * 577) % (kWidth - 160);
        const int cy = 80 + (i * 331) % (kHeight - 160);
        const int radius = 20 + (i * 13) % 50;
        const Color colour(Clamp(60 + i * 37 % 190), Clamp(200 - i * 23 % 150),
                           Clamp(i * 53 % 255));
        for (int y = cy - radius - 1; y <= cy + radius + 1; ++y) {
            for (int x = cx - radius - 1; x <= cx + radius + 1; ++x) {
                const float distance =
                    std::hypot(static_cast<float>(x - cx), static_cast<float>(y - cy));
                const float cover = std::min(1.0f, std::max(0.0f, radius + 0.5f - distance));
                if (cover <= 0.0f) {
                    continue;
                }
                const Color under = frame.GetPixel(x, y);
                const auto mix = [cover](uint8_t a, uint8_t b) {
                    return static_cast<uint8_t>(a + (b - a) * cover + 0.5f);
                };
                frame.SetPixel(
                    x, y,
                    Color(mix(under.r, colour.r), mix(under.g, colour.g), mix(under.b, colour.b)));
            }
        }
        for (int y = cy + radius; y < cy + radius + 16 && y < static_cast<int>(kHeight); ++y) {
            for (int x = cx - 30; x < cx + 30; ++x) {
                frame.SetPixel(x, y, Color(colour.b, colour.r, colour.g));
            }
        }
    }
    return frame;
}

struct Case {
    const char* name;
    testing::FrameTolerance tolerance;
    // Magick++'s fuzz: pixels nearer than this (in 16-bit units) count as equal.
    double fuzz;
    bool passes;
};

} // namespace

void RunFrameCompareRatios(Report& report, const fs::path& dir) {
    Magick::InitializeMagick(nullptr);
    Magick::ResourceLimits::thread(1);

    const ImageData reference = RenderedFrame();
    const std::string referencePath = (dir / "frame-reference.png").string();
    ImageData(reference).WritePngFile(referencePath.c_str());
    // A few pixels changed, as a sprite's edge that moved: 40 pixels off by 30 in red.
    ImageData actual = reference;
    for (unsigned i = 0; i < 40; ++i) {
        const unsigned x = 600 + i;
        const unsigned y = 500;
        Color c = actual.GetPixel(x, y);
        c.r = Clamp(c.r > 127 ? c.r - 30 : c.r + 30);
        actual.SetPixel(x, y, c);
    }
    const std::vector<unsigned char> actualRGBA = actual.GetImageDataRGBA();
    const std::string outputs = (dir / "frame-compare-out").string();
    fs::create_directories(outputs);

    const Case cases[] = {
        {"tolerance that passes (max 40, mean 0.01, 0.01% of pixels)",
         {40, 0.01, 0.01},
         40.0 * 257.0,
         true},
        {"exact tolerance that fails, both pictures written", {0, 0.0, 0.0}, 0.0, false},
    };
    for (const Case& c : cases) {
        RatioSetup setup;
        setup.ratio = c.passes ? "Frame comparison" : "Frame comparison, failing";
        setup.inputs = "1920x1080 rendered frame, 40 pixels changed, " + std::string(c.name);
        setup.ours = "CompareFrame(frame, reference PNG): reference decode included";
        setup.against = std::string("Magick++ ") + MagickLibVersionText +
                        ": read the PNG, Image::compare with AbsoluteErrorMetric" +
                        (c.passes ? "" : ", write frame and difference PNGs");
        setup.goal = Goal::Reported;
        setup.repetitions = 9;
        const Work ours = [&] {
            const testing::FrameComparison result =
                testing::CompareFrame(actual, referencePath, c.tolerance, outputs);
            if (result.passed != c.passes) {
                throw std::runtime_error("CompareFrame decided otherwise: " + result.Describe());
            }
        };
        const Work against = [&] {
            Magick::Image frame(kWidth, kHeight, "RGBA", Magick::CharPixel, actualRGBA.data());
            Magick::Image expected;
            expected.read(referencePath);
            frame.colorFuzz(c.fuzz);
            if (c.passes) {
                const double differing = frame.compare(expected, MagickCore::AbsoluteErrorMetric);
                if (differing != 0.0) {
                    throw std::runtime_error("Magick++ counted " + std::to_string(differing) +
                                             " pixels past the fuzz");
                }
            } else {
                double differing = 0.0;
                Magick::Image difference =
                    frame.compare(expected, MagickCore::AbsoluteErrorMetric, &differing);
                if (differing != 40.0) {
                    throw std::runtime_error("Magick++ counted " + std::to_string(differing) +
                                             " differing pixels, not 40");
                }
                frame.write(outputs + "/magick-actual.png");
                difference.write(outputs + "/magick-difference.png");
            }
        };
        RatioResult result = Compare(setup, ours, against);
        const double median = Median(result.ours);
        char verdict[64];
        if (c.passes) {
            // The target bounds our time, not the ratio.
            result.target = "CompareFrame at most 10 ms";
            std::snprintf(verdict, sizeof(verdict), "%s (%.1f ms)",
                          median <= kTargetSeconds ? "holds" : "MISSED", median * 1000.0);
        } else {
            result.target = "reported (writes two PNGs)";
            std::snprintf(verdict, sizeof(verdict), "%.1f ms", median * 1000.0);
        }
        result.verdict = verdict;
        report.Add(std::move(result));
    }

    // CompareFrame takes the reference as a file only, so its time without the decode is the
    // whole comparison less a decode of the same PNG timed beside it, repetition by repetition:
    // rows taken at different moments of a busy machine do not subtract.
    RatioSetup setup;
    setup.ratio = "Frame comparison without the reference decode";
    setup.inputs = "the passing comparison above, less ImageData(reference PNG) timed beside it";
    setup.ours = "CompareFrame(frame, reference PNG), passing";
    setup.against = "ImageData(reference PNG) alone";
    setup.peer = std::string("Magick++ ") + MagickLibVersionText + ": Image::read alone";
    setup.goal = Goal::Reported;
    setup.repetitions = 9;
    const Case& passing = cases[0];
    const Work whole = [&] {
        if (!testing::CompareFrame(actual, referencePath, passing.tolerance, outputs).passed) {
            throw std::runtime_error("CompareFrame failed a frame within its tolerance");
        }
    };
    const Work decode = [&] {
        if (ImageData(referencePath).GetWidth() != kWidth) {
            throw std::runtime_error("could not decode " + referencePath);
        }
    };
    const Work magickRead = [&] {
        Magick::Image expected;
        expected.read(referencePath);
    };
    RatioResult result = Compare(setup, whole, decode, magickRead);
    std::vector<double> withoutDecode;
    for (size_t i = 0; i < result.ours.size(); ++i) {
        withoutDecode.push_back(result.ours[i] - result.against[i]);
    }
    const double median = Median(withoutDecode);
    char verdict[96];
    std::snprintf(verdict, sizeof(verdict), "%s (%.1f ms, p25-p75 %.1f-%.1f)",
                  median <= kTargetSeconds ? "holds" : "MISSED", median * 1000.0,
                  Quantile(withoutDecode, 0.25) * 1000.0, Quantile(withoutDecode, 0.75) * 1000.0);
    result.target = "CompareFrame less the decode at most 10 ms";
    result.verdict = verdict;
    report.Add(std::move(result));
}

} // namespace lorvane::bench
