#pragma once

#include <cstdint>
#include <string>

namespace lorvane {

// What the window and the renderer need to know about the application's screen.
struct ScreenSettings {
    std::string name;
    bool isFullScreen = false;
    uint32_t width = 0;
    uint32_t height = 0;
    // Requested MSAA sample count (1, 2, 4, 8 or 16), capped at the device's maximum; 0 means
    // the device's maximum.
    uint32_t msaaSamples = 0;
    // False: linear colour target and textures, blending in gamma space ("gammaCorrect").
    bool gammaCorrect = true;
    // Largest anisotropy of texture sampling ("anisotropy"): 1 is off, higher values are capped
    // at the device's limit; 0 means off on CPU devices and the device's limit elsewhere.
    uint32_t anisotropy = 0;
    // Consecutive 2D draws that can share one draw call are merged ("autoBatch").
    bool autoBatch = true;
    // Loose content folders are watched and changed files reloaded ("hotReload").
    bool hotReload = false;
};

class IApplication {
public:
    virtual void Initialize() = 0;
    virtual void Run() = 0;
    // deltaTime is the frame's elapsed time in seconds.
    virtual void Update(float deltaTime) = 0;
    virtual void Draw() = 0;
    virtual void Shutdown() = 0;
    virtual ~IApplication() = default;
    virtual ScreenSettings GetScreenSettings() const = 0;
};

} // namespace lorvane
