/*
 * FrameStatsText rewrites its text from a smoothed frame time on each Update, then lets Text2D
 * update. LiveText owns that text and a fixed sample line; Attach styles both, initialises them
 * and hands them to the scene's 2D drawables.
 */
#include "live_text.h"

#include "sample_layout.h"

#include <cstdio>

namespace sample {

FrameStatsText::FrameStatsText(lorvane::RenderResourceContext context) : Text2D(context) {}

void FrameStatsText::Update(float deltaTime) {
    // Exponential average seeded by the first frame; average 0.016 and new 0.026 give 0.017.
    mFrameSeconds = mFrameSeconds == 0.0f ? deltaTime : 0.9f * mFrameSeconds + 0.1f * deltaTime;
    char line[64];
    std::snprintf(line, sizeof(line), "%.1f fps, %.2f ms per frame",
                  mFrameSeconds > 0.0f ? 1.0f / mFrameSeconds : 0.0f, 1000.0f * mFrameSeconds);
    SetText(line);
    Text2D::Update(deltaTime);
}

LiveText::LiveText(lorvane::RenderResourceContext context)
    : mStats(context), mSampleLine(context) {}

void LiveText::Attach(std::vector<lorvane::Drawable2D*>& drawables) {
    using namespace layout;
    mStats.SetFont(kLiveTextFont, kLiveTextPixelSize);
    mStats.SetColor({1.0f, 0.85f, 0.3f, 1.0f});
    mStats.SetPosition(kLiveTextPosition);
    mSampleLine.SetFont(kLiveTextFont, kLiveTextPixelSize);
    mSampleLine.SetText(u8"Glyphs: gjpqy \u00c0\u00c9\u00ce\u00d5\u00dc \u00e7\u00f1\u00df \u00e0\u00e9\u00ee\u00f5\u00fc");
    // Placed one measured line height plus 4 below, so the font must be set before Measure.
    mSampleLine.SetPosition(kLiveTextPosition - glm::vec2(0.0f, mSampleLine.Measure().y + 4.0f));
    for (lorvane::Text2D* text : {static_cast<lorvane::Text2D*>(&mStats), &mSampleLine}) {
        text->Initialize();
        drawables.push_back(text);
    }
}

} // namespace sample
