#pragma once

#include "../image_data.h"

#include <string>

namespace lorvane::testing {

// How far a frame may stray from its reference before the comparison fails.
struct FrameTolerance {
    // Largest allowed |a - b| of any channel of any pixel.
    int maxChannelDelta = 0;
    // Largest allowed mean |a - b| over all channels of all pixels.
    double maxMeanDelta = 0.0;
    // Share of pixels, in percent, allowed past maxChannelDelta.
    double maxDifferingPercent = 0.0;
};

// The outcome of CompareFrame, with the figures that decided it.
struct FrameComparison {
    bool passed = false;
    // Over the RGBA channels of every pixel.
    int maxChannelDelta = 0;
    double meanDelta = 0.0;
    // Pixels with a channel past the tolerance's maxChannelDelta, in percent of all pixels.
    double differingPercent = 0.0;
    // The frame and the difference picture, written when the comparison did not pass.
    std::string actualPath;
    std::string differencePath;

    std::string referencePath;
    FrameTolerance tolerance;
    // Why no figures could be taken (a missing or unreadable reference, another size).
    std::string problem;
    // The frame was written as the reference (LORVANE_UPDATE_REFERENCES=1).
    bool referenceWritten = false;
    // The first pixel with the largest difference and its two colours; x is -1 when none differs.
    int worstX = -1;
    int worstY = -1;
    Color worstActual;
    Color worstReference;

    // One paragraph: the figures against their limits, the worst pixel and the files written.
    std::string Describe() const;
};

// Compares a frame with a reference PNG. A failed comparison writes the frame as
// <outputFolder>/<reference name>-actual.png and a picture of the differences as
// <reference name>-difference.png (passing pixels dimmed grey, pixels within the tolerance
// yellow, pixels past it red, a magenta box round them); a passing one removes those two files.
// A missing reference fails, saying how to create it. With the environment variable
// LORVANE_UPDATE_REFERENCES=1 the frame is written as the reference instead and the comparison
// passes. Throws std::runtime_error when a file cannot be written.
FrameComparison CompareFrame(const ImageData& actual, const std::string& referencePng,
                             const FrameTolerance& tolerance, const std::string& outputFolder);

} // namespace lorvane::testing
