/*
 * Drives the application from setup to teardown. A constructor either reads the configuration or
 * takes sizes and an optional injected window system and renderer. Initialize creates whatever is
 * missing and brings up the window, renderer, scene manager and, optionally, hot reload, in that
 * order. RunLoop runs frames until the window closes or the frame limit is met; each frame
 * advances time, polls events, reloads settled content, follows the framebuffer size, then updates
 * and draws. Shutdown and the destructor take things down with the reloader and scene manager
 * before the renderer and window system.
 */
#include "core_application.h"

#include "app_clock.h"
#include "app_time.h"
#include "content_reloader.h"
#include "i_renderer.h"
#include "i_window_system.h"
#include "image_data.h"
#include "scene_manager.h"
#include "standalone_window_system.h"
#include "utility.h"
#include "vulkan_renderer.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace lorvane {

namespace {

// A configured size that is negative, not finite or beyond 32 bits falls back to the default
// instead of wrapping into a nonsense window size.
uint32_t ToScreenSize(float configured, float fallback) {
    // A configured 1920.5 is truncated to 1920, while -5, NaN or 5e9 take the default; the bound
    // is compared as a float, 2^32, so every accepted value fits in 32 bits.
    if (!std::isfinite(configured) || configured < 0.0f ||
        configured >= static_cast<float>(std::numeric_limits<uint32_t>::max())) {
        configured = fallback;
    }
    return static_cast<uint32_t>(configured);
}

} // namespace

// Only the two sizes are checked; the other configured values are taken as read.
CoreApplication::CoreApplication() : mAppTime(std::make_shared<AppTime>()) {
    const AppConfig defaults;
    const AppConfig config = Utility::ReadConfigFile();
    bIsFullScreen = config.isFullScreen;
    mWidth = ToScreenSize(config.screenWidth, defaults.screenWidth);
    mHeight = ToScreenSize(config.screenHeight, defaults.screenHeight);
    mAppName = config.appName;
    mMsaaSamples = config.msaaSamples;
    bGammaCorrect = config.gammaCorrect;
    mAnisotropy = config.anisotropy;
    bAutoBatch = config.autoBatch;
    bHotReload = config.hotReload;
}

// Full screen: the width and height keep their member defaults until Initialize asks the window
// system for its full-screen resolution.
CoreApplication::CoreApplication(const char* appName)
    : bIsFullScreen(true), mAppName(appName), mAppTime(std::make_shared<AppTime>()) {}

CoreApplication::CoreApplication(unsigned width, unsigned height, const char* appName)
    : bIsFullScreen(false), mWidth(width), mHeight(height), mAppName(appName),
      mAppTime(std::make_shared<AppTime>()) {}

// An injected window system or renderer is used as given; Initialize creates only the ones that
// are null.
CoreApplication::CoreApplication(unsigned width, unsigned height, const char* appName,
                                 std::shared_ptr<IWindowSystem> windowSystem,
                                 std::shared_ptr<IRenderer> renderer)
    : bIsFullScreen(false), mWidth(width), mHeight(height), mAppName(appName),
      mAppTime(std::make_shared<AppTime>()), mWindowSystem(std::move(windowSystem)),
      mRenderer(std::move(renderer)) {}

CoreApplication::CoreApplication(const char* appName, std::shared_ptr<IWindowSystem> windowSystem,
                                 std::shared_ptr<IRenderer> renderer)
    : bIsFullScreen(true), mAppName(appName), mAppTime(std::make_shared<AppTime>()),
      mWindowSystem(std::move(windowSystem)), mRenderer(std::move(renderer)) {}

// The scene manager goes first: its caches and drawables unregister from the renderer.
CoreApplication::~CoreApplication() {
    // An injected window may outlive the application; it must not write into a dead Input.
    if (mWindowSystem) {
        mWindowSystem->SetInput(nullptr);
    }
    // The reloader goes first because it holds pointers to the scene's caches, then the scene
    // manager, the renderer and the window system.
    mReloader.reset();
    mSceneManager.reset();
    mRenderer.reset();
    mWindowSystem.reset();
    mAppTime.reset();
    mAppName.clear();
}

void CoreApplication::Initialize() {
    // The environment turns it on for any constructor, without editing the configuration.
    const char* hotReload = std::getenv("LORVANE_HOT_RELOAD");
    // Only the exact value "1" turns hot reload on; the environment cannot turn off a configured
    // one.
    if (hotReload != nullptr && std::string(hotReload) == "1") {
        bHotReload = true;
    }
    if (!mWindowSystem) {
        // The window system must exist before the renderer, which is built on it.
        mWindowSystem = std::make_shared<StandaloneDesktopWindow>(*this);
    }
    if (!mRenderer) {
        mRenderer = std::make_shared<VulkanRenderer>(*mWindowSystem);
    }
    mWindowSystem->SetInput(&mInput);
    // Created with the constructed size; in full screen that size is then replaced by the window
    // system's resolution.
    mWindowSystem->CreateAppWindow(mWidth, mHeight, mAppName);
    if (bIsFullScreen) {
        const WindowResolution resolution = mWindowSystem->GetFullScreenResolution();
        mWidth = resolution.width;
        mHeight = resolution.height;
    }
    mRenderer->InitializeRenderer();
    // Built on an initialized renderer and given this application.
    mSceneManager = std::make_shared<SceneManager>(mRenderer.get(), this);
    mSceneManager->Initialize();
    // An archive is shipped content: never watched.
    if (bHotReload && !Utility::IsPackageProvided()) {
        mReloader = std::make_unique<ContentReloader>();
        // Start may throw when inotify refuses, and that exception leaves Initialize.
        mReloader->Start(mSceneManager->GetRenderResourceContext());
    }
}

void CoreApplication::Run() {
    // -1 means no frame limit.
    RunLoop(-1);
}

void CoreApplication::RunFrames(int count) {
    // A negative count runs without a limit, as Run does; 0 runs no frame.
    RunLoop(count);
}

void CoreApplication::SetFixedTimeStep(double seconds) {
    // 0 returns to measured time; NaN, infinity and negatives throw and keep the old step.
    if (!std::isfinite(seconds) || seconds < 0.0) {
        throw std::invalid_argument("SetFixedTimeStep: the step must be 0 (real time) or a "
                                    "positive number of seconds, not " +
                                    std::to_string(seconds));
    }
    mFixedTimeStep = seconds;
}

void CoreApplication::RunLoop(long frameLimit) {
    AppClock clock;
    clock.Reset();
    // frame counts iterations only: a limit of 3 runs at most three frames, fewer if the window
    // closes.
    for (long frame = 0; frameLimit < 0 || frame < frameLimit; ++frame) {
        if (mWindowSystem->ShouldClose()) {
            break;
        }
        clock.UpdateAppTime(*mAppTime);
        float deltaTime = mAppTime->ElapsedAppTimeMilliseconds();
        if (mFixedTimeStep > 0.0) {
            // The step, not the measured time; AppTime says the same to whoever reads it.
            const auto step = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::duration<double>(mFixedTimeStep));
            mAppTime->SetElapsedAppTime(step);
            mAppTime->SetTotalAppTime(mFixedTotalTime += step);
            deltaTime = static_cast<float>(mFixedTimeStep);
        }
        mWindowSystem->PollEvents();
        // Closed by these events (the close button): no update and no frame for a closed window.
        if (mWindowSystem->ShouldClose()) {
            break;
        }
        // Between frames, so the next one draws what was reloaded.
        if (mReloader) {
            mReloader->ReloadChanged(mReloadEvents);
        }
        // Runs before Update, so screen settings read during this frame give the current
        // framebuffer size.
        FollowFramebufferSize();
        Update(deltaTime);
        Draw();
    }
}

void CoreApplication::Update(float deltaTime) {
    if (mSceneManager) {
        mSceneManager->Update(deltaTime);
    }
}

void CoreApplication::Draw() {
    // When BeginFrame returns false the whole frame is skipped: nothing is drawn and no pass is
    // begun or ended.
    if (!mRenderer->BeginFrame()) {
        return;
    }
    // Off-screen targets are drawn before the main render pass begins.
    mSceneManager->DrawRenderTargets();
    mRenderer->BeginRenderPass();
    mSceneManager->Draw();
    mRenderer->EndRenderPass();
    mRenderer->EndFrame();
}

void CoreApplication::Shutdown() {
    mReloader.reset();
    // Waits for the renderer to go idle before the scene frees resources it may still be using.
    mRenderer->WaitIdle();
    mSceneManager->Shutdown();
    mRenderer->ShutdownRenderer();
    mWindowSystem->Shutdown();
}

void CoreApplication::FollowFramebufferSize() {
    const WindowResolution framebuffer = mWindowSystem->GetFramebufferSize();
    // A zero width or height keeps the previous size.
    if (framebuffer.width > 0 && framebuffer.height > 0) {
        mWidth = framebuffer.width;
        mHeight = framebuffer.height;
    }
}

ImageData CoreApplication::CaptureFrame() {
    // The scene has not moved since the last frame, so drawing it again shows the same picture.
    if (!mRenderer->PrepareCapture()) {
        Draw();
    }
    return mRenderer->CaptureFrame();
}

std::vector<std::string> CoreApplication::TakeReloadEvents() {
    // Hands over the collected events and leaves the list empty, so each event is taken once.
    return std::exchange(mReloadEvents, {});
}

ScreenSettings CoreApplication::GetScreenSettings() const {
    ScreenSettings settings;
    settings.name = mAppName;
    settings.isFullScreen = bIsFullScreen;
    settings.width = mWidth;
    settings.height = mHeight;
    settings.msaaSamples = mMsaaSamples;
    settings.gammaCorrect = bGammaCorrect;
    settings.anisotropy = mAnisotropy;
    settings.autoBatch = bAutoBatch;
    settings.hotReload = bHotReload;
    return settings;
}

} // namespace lorvane
