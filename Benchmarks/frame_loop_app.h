#pragma once

#include "core_application.h"
#include "i_window_system.h"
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
};

} // namespace lorvane::bench
