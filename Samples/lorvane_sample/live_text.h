#pragma once

#include "text_2d.h"

#include <vector>

namespace lorvane {
class Drawable2D;
} // namespace lorvane

namespace sample {

// The frame rate and frame time, written anew every frame.
class FrameStatsText : public lorvane::Text2D {
public:
    explicit FrameStatsText(lorvane::RenderResourceContext context);
    void Update(float deltaTime) override;

private:
    // Smoothed, so the figures can be read while they change.
    float mFrameSeconds = 0.0f;
};

// Two lines of run-time text in the window's top-left corner: live frame statistics and a line
// with descenders and accented letters.
class LiveText {
public:
    explicit LiveText(lorvane::RenderResourceContext context);
    // Sets the font, initialises both texts and adds them to the scene's 2D drawables.
    void Attach(std::vector<lorvane::Drawable2D*>& drawables);

private:
    FrameStatsText mStats;
    lorvane::Text2D mSampleLine;
};

} // namespace sample
