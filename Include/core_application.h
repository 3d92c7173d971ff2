#pragma once

#include "i_application.h"
#include "input.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lorvane {

class AppTime;
class ContentReloader;
class ImageData;
class IRenderer;
class IWindowSystem;
class SceneManager;

// The object a host creates to run the engine: Initialize, Run until the window closes,
// Shutdown. Nothing is caught here; failures reach the host as exceptions.
class CoreApplication : public IApplication {
public:
    // Window settings from Config/app_config.json under the project root, or the defaults.
    CoreApplication();
    // Full screen on the primary monitor; the size is known after Initialize.
    explicit CoreApplication(const char* appName);
    CoreApplication(unsigned width, unsigned height, const char* appName);
    // Injected window system and renderer; a host may keep its own references to them.
    CoreApplication(unsigned width, unsigned height, const char* appName,
                    std::shared_ptr<IWindowSystem> windowSystem,
                    std::shared_ptr<IRenderer> renderer);
    CoreApplication(const char* appName, std::shared_ptr<IWindowSystem> windowSystem,
                    std::shared_ptr<IRenderer> renderer);
    ~CoreApplication() override;

    void Initialize() override;
    void Run() override;
    // Runs count frames of the same loop as Run (fewer when the window closes first) and
    // returns; the application stays initialized, so it may be called again.
    void RunFrames(int count);
    // seconds > 0: every frame of Run and RunFrames advances Update by exactly this step, so a
    // run is the same frame for frame on any machine. 0 (the default) follows the real time.
    // Throws std::invalid_argument for a negative or non-finite step.
    void SetFixedTimeStep(double seconds);
    double GetFixedTimeStep() const { return mFixedTimeStep; }
    void Update(float deltaTime) override;
    // Skips the frame when the renderer had to rebuild its swap chain instead.
    void Draw() override;
    // GPU idle, scenes shut down, renderer released, window destroyed; in that order.
    void Shutdown() override;
    // Follows the framebuffer: after a resize, from the next frame of Run on.
    ScreenSettings GetScreenSettings() const override;

    // Keyboard and mouse as of this frame; fed by the window, renewed at every PollEvents of Run.
    const Input& GetInput() const { return mInput; }

    // The last presented frame as the window shows it (RGBA, top row first, the framebuffer's
    // size), read back from the GPU; see IRenderer::CaptureFrame for what it throws.
    ImageData CaptureFrame();

    // With hot reload on ("hotReload"), what the frames so far reloaded, oldest first, and
    // empties the list: "reloaded NAME" or "failed NAME: reason", NAME the file's path below the
    // content root ("Textures/ui/button.png"). Always empty with hot reload off.
    std::vector<std::string> TakeReloadEvents();

protected:
    // Takes the framebuffer's size as the screen size; a minimised window keeps the last one.
    void FollowFramebufferSize();
    // The loop of Run and RunFrames; frameLimit < 0 runs until the window closes.
    void RunLoop(long frameLimit);

    bool bIsFullScreen = false;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    // From the configuration; 0 lets the renderer take the device's maximum.
    uint32_t mMsaaSamples = 0;
    // From the configuration's "gammaCorrect".
    bool bGammaCorrect = true;
    // From the configuration's "anisotropy"; 0 lets the renderer choose.
    uint32_t mAnisotropy = 0;
    // From the configuration's "autoBatch".
    bool bAutoBatch = true;
    // From the configuration's "hotReload" or LORVANE_HOT_RELOAD=1; read at Initialize.
    bool bHotReload = false;
    // Seconds per frame; 0 follows the clock.
    double mFixedTimeStep = 0.0;
    // Steps taken so far under a fixed step, the total time AppTime reports then.
    std::chrono::microseconds mFixedTotalTime{0};
    std::string mAppName;
    std::shared_ptr<AppTime> mAppTime;
    std::shared_ptr<IWindowSystem> mWindowSystem;
    std::shared_ptr<IRenderer> mRenderer;
    std::shared_ptr<SceneManager> mSceneManager;
    Input mInput;
    // Only with hot reload on, and loose content folders.
    std::unique_ptr<ContentReloader> mReloader;
    std::vector<std::string> mReloadEvents;
};

} // namespace lorvane
