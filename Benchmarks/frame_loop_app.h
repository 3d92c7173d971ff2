#pragma once

#include "core_application.h"
#include "i_window_system.h"
#include "ratio_harness.h"
#include "scene_manager.h"
#include "vulkan_renderer.h"

#include <cstdint>

namespace lorvane::bench {

// An application whose frames a benchmark drives one at a time, as Run would.
class FrameLoopApp : public CoreApplication {
public:
    // `samples` as the configuration's "msaaSamples"; 0 takes the device's maximum.
    FrameLoopApp(uint32_t width, uint32_t height, const char* name, uint32_t samples)
        : CoreApplication(width, height, name) {
        mMsaaSamples = samples;
    }

    // One iteration of the main loop, as Run performs it.
    void Frame() {
        mWindowSystem->PollEvents();
        FollowFramebufferSize();
        Update(1.0f / 60.0f);
        Draw();
    }
    VulkanRenderer& Renderer() { return *static_cast<VulkanRenderer*>(mRenderer.get()); }
    SceneManager& Scenes() { return *mSceneManager; }
    IWindowSystem& Window() { return *mWindowSystem; }

    struct Timing {
        double frameSeconds = 0.0;
        // Process CPU seconds a frame, which a busy machine disturbs less than wall time.
        double cpuSeconds = 0.0;
    };
    // Whole frames for about `measureSeconds` (3 at least), after a warm-up of `warmUpSeconds`
    // as long as a peer program's.
    Timing TimeFrames(double warmUpSeconds, double measureSeconds) {
        const double warmUpStart = Now(Clock::Wall);
        for (int i = 0; i < 3 || Now(Clock::Wall) - warmUpStart < warmUpSeconds; ++i) {
            Frame();
        }
        const double start = Now(Clock::Wall);
        const double cpuStart = Now(Clock::ProcessCpu);
        int frames = 0;
        double elapsed = 0.0;
        while (elapsed < measureSeconds || frames < 3) {
            Frame();
            ++frames;
            elapsed = Now(Clock::Wall) - start;
        }
        return {elapsed / frames, (Now(Clock::ProcessCpu) - cpuStart) / frames};
    }
};

} // namespace lorvane::bench
