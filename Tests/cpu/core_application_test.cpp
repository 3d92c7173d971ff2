/*
 * Tests CoreApplication against a recording window and renderer that append each call they get to
 * one shared CallLog, so call order can be compared as a list of strings. TestApplication exposes
 * the protected members and records every delta passed to Update together with the step the
 * application's clock held at that moment. The tests cover screen settings from the constructors
 * and the configuration file, the order of Initialize, Run, RunFrames and Shutdown, and how a
 * failed BeginFrame or a minimised window cuts a frame short. They also cover how the screen size
 * follows the framebuffer, the input link, frame capture and the fixed time step.
 */
#include "core_application.h"

#include "app_time.h"
#include "image_data.h"
#include "recording_doubles.h"
#include "scene.h"
#include "scene_manager.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>

namespace lorvane {
namespace {

using test::CallLog;
using test::RecordingRenderer;
using test::RecordingWindow;

// Exposes the protected state a host's derived application can see.
class TestApplication : public CoreApplication {
public:
    using CoreApplication::CoreApplication;
    using CoreApplication::mAppTime;
    using CoreApplication::mRenderer;
    using CoreApplication::mSceneManager;
    using CoreApplication::mWindowSystem;

    // Logs before calling the base, so "Update" comes before the scene's entries in the log; the
    // base initializes a loaded scene on its first update and then updates it.
    void Update(float deltaTime) override {
        mDeltas.push_back(deltaTime);
        // The clock's step read here is what the delta is compared against in seconds.
        mClockSteps.push_back(mAppTime->ElapsedAppDuration());
        if (mLog != nullptr) {
            mLog->push_back("Update");
        }
        CoreApplication::Update(deltaTime);
    }

    std::vector<float> mDeltas;
    // The clock's step as the application's time held it during each Update.
    std::vector<std::chrono::microseconds> mClockSteps;
    // Null unless a test sets it, so only the tests that want Update in the log get it.
    CallLog* mLog = nullptr;
};

// Records its life into the shared log.
class RecordingScene : public Scene {
public:
    RecordingScene(SceneManager& manager, CallLog& log) : Scene(manager), mLog(log) {}
    void Initialize() override { mLog.push_back("Scene::Initialize"); }
    void Update(float) override { mLog.push_back("Scene::Update"); }
    void Draw() override { mLog.push_back("Scene::Draw"); }
    void Shutdown() override { mLog.push_back("Scene::Shutdown"); }

private:
    // A reference, so the log must outlive the scene.
    CallLog& mLog;
};

// The log is declared first so it exists when the window and the renderer are built with a
// reference to it.
struct Injected {
    CallLog log;
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>(log);
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>(log);
};

TEST(CoreApplicationTest, ConstructorsSetScreenSettings) {
    Injected injected;
    struct Case {
        const char* name;
        std::unique_ptr<CoreApplication> app;
        bool fullScreen;
        uint32_t width, height;
        bool injected;
    };
    // The name-only constructors ask for full screen at 0 x 0; the real size comes from the
    // monitor at Initialize.
    Case cases[] = {
        {"name only", std::make_unique<CoreApplication>("Full"), true, 0, 0, false},
        {"sized", std::make_unique<CoreApplication>(1280u, 720u, "Sized"), false, 1280, 720, false},
        {"sized, injected",
         std::make_unique<CoreApplication>(640u, 480u, "SizedInjected", injected.window,
                                           injected.renderer),
         false, 640, 480, true},
        {"name only, injected",
         std::make_unique<CoreApplication>("FullInjected", injected.window, injected.renderer),
         true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenSettings settings = c.app->GetScreenSettings();
        EXPECT_EQ(settings.isFullScreen, c.fullScreen);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
    }
    EXPECT_EQ(cases[1].app->GetScreenSettings().name, "Sized");
    // The injected objects are shared with the host, not copied.
    EXPECT_EQ(injected.window.use_count(), 3);
    EXPECT_EQ(injected.renderer.use_count(), 3);
}

TEST(CoreApplicationTest, DefaultConstructorReadsTheConfiguration) {
    struct Case {
        const char* name;
        const char* json; // nullptr: no configuration file
        std::string appName;
        bool fullScreen;
        uint32_t width, height;
    };
    // Sizes that are negative or too big for uint32_t (1e20, and 5e9 > 4294967295) fall back to
    // 800 x 600, while fractions are cut: 1280.9 becomes 1280.
    const Case cases[] = {
        {"no file", nullptr, "", false, 800, 600},
        {"all keys", R"({"appName":"Game","isFullScreen":true,"screenWidth":1024,"screenHeight":768})",
         "Game", true, 1024, 768},
        {"fraction truncated", R"({"screenWidth":1280.9,"screenHeight":720.2})", "", false, 1280,
         720},
        {"negative size falls back", R"({"screenWidth":-5,"screenHeight":-1})", "", false, 800,
         600},
        {"too large falls back", R"({"screenWidth":1e20,"screenHeight":5e9})", "", false, 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir project;
        if (c.json != nullptr) {
            project.WriteFile("Config/app_config.json", c.json);
        }
        boost::filesystem::create_directories(project.Path() / "Binaries" / "Release");
        // The configuration is found two folders above the working directory, in Config next to
        // Binaries.
        test::ScopedCurrentPath cwd(project.Path() / "Binaries" / "Release");

        const CoreApplication app;
        const ScreenSettings settings = app.GetScreenSettings();
        EXPECT_EQ(settings.name, c.appName);
        EXPECT_EQ(settings.isFullScreen, c.fullScreen);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
    }
}

TEST(CoreApplicationTest, UpdateBeforeInitializeDoesNothing) {
    CoreApplication app(800u, 600u, "Idle");
    // No scene manager exists before Initialize, and Update copes with that.
    EXPECT_NO_THROW(app.Update(0.016f));
}

TEST(CoreApplicationTest, InitializeOpensTheWindowBeforeTheRenderer) {
    Injected injected;
    TestApplication app(1280u, 720u, "Windowed", injected.window, injected.renderer);
    app.Initialize();

    // The window has to exist before the renderer is initialized.
    const CallLog expected{"CreateAppWindow 1280x720 Windowed", "InitializeRenderer"};
    EXPECT_EQ(injected.log, expected);
    EXPECT_EQ(app.GetScreenSettings().width, 1280u);
    EXPECT_EQ(app.GetScreenSettings().height, 720u);
    EXPECT_FALSE(app.GetScreenSettings().isFullScreen);
    ASSERT_NE(app.mSceneManager, nullptr);
    EXPECT_EQ(app.mSceneManager->GetApplication(), &app);
    EXPECT_EQ(app.mSceneManager->GetRenderResourceContext().renderer, injected.renderer.get());
}

TEST(CoreApplicationTest, FullScreenTakesTheMonitorSizeAtInitialize) {
    Injected injected;
    injected.window->fullScreen = {2560, 1440};
    TestApplication app("Full", injected.window, injected.renderer);
    EXPECT_EQ(app.GetScreenSettings().width, 0u);
    app.Initialize();
    // Full screen asks the window for 0 x 0 and then reads back the monitor's 2560 x 1440.
    EXPECT_EQ(injected.log.front(), "CreateAppWindow 0x0 Full");
    EXPECT_EQ(app.GetScreenSettings().width, 2560u);
    EXPECT_EQ(app.GetScreenSettings().height, 1440u);
}

TEST(CoreApplicationTest, RunSkipsTheDrawWhenBeginFrameFails) {
    Injected injected;
    TestApplication app(320u, 200u, "Loop", injected.window, injected.renderer);
    app.mLog = &injected.log;
    app.Initialize();
    SceneManager::RegisterScene("CoreApplicationTest.Loop", [&](SceneManager& manager) {
        return std::make_unique<RecordingScene>(manager, injected.log);
    });
    app.mSceneManager->LoadScene("CoreApplicationTest.Loop");

    // The window stays open for two polls and closes during the third; each BeginFrame takes the
    // next result in order.
    injected.window->openIterations = 2;
    injected.renderer->beginFrameResults = {true, false};
    // Cleared so that only Run's calls are compared.
    injected.log.clear();
    app.Run();

    const CallLog expected{
        "PollEvents", "Update", "Scene::Initialize", "Scene::Update", "BeginFrame",
        "BeginRenderPass", "Scene::Draw", "EndRenderPass", "EndFrame",
        // Second iteration: the swap chain was rebuilt, so the scene still updates but draws nothing.
        "PollEvents", "Update", "Scene::Update", "BeginFrame",
        // The window closes during the third PollEvents: nothing is updated or begun after it.
        "PollEvents"};
    EXPECT_EQ(injected.log, expected);
    ASSERT_EQ(app.mDeltas.size(), 2u);
    ASSERT_EQ(app.mClockSteps.size(), 2u);
    // Update receives the clock's step in seconds, to the microsecond.
    for (size_t i = 0; i < app.mDeltas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(app.mClockSteps[i].count(), 0);
        // Microseconds over 1e6: a step of 16667 µs gives about 0.016667 s.
        EXPECT_FLOAT_EQ(app.mDeltas[i], static_cast<float>(app.mClockSteps[i].count()) / 1.0e6f);
    }
}

// Rebuilds its swap chain in BeginFrame whenever the framebuffer is 0 x 0, the way VulkanRenderer
// does: it waits the minimised window out first and rebuilds nothing for a window closed meanwhile.
class MinimisedAwareRenderer : public RecordingRenderer {
public:
    MinimisedAwareRenderer(CallLog& log, IWindowSystem& window)
        : RecordingRenderer(log), mLog(log), mWindow(window) {}

    // Calls the base first so "BeginFrame" is logged and a queued result is used up; a framebuffer
    // of non-zero size returns that result unchanged.
    bool BeginFrame() override {
        const bool begun = RecordingRenderer::BeginFrame();
        const WindowResolution framebuffer = mWindow.GetFramebufferSize();
        if (framebuffer.width > 0 && framebuffer.height > 0) {
            return begun;
        }
        // Only a wait that ends with the window still open rebuilds; either way false is returned,
        // so the frame draws nothing.
        if (mWindow.WaitWhileMinimized()) {
            mLog.push_back("RebuildSwapChain");
        }
        return false;
    }

private:
    CallLog& mLog;
    IWindowSystem& mWindow;
};

TEST(CoreApplicationTest, AWindowClosedWhileMinimisedEndsRunWithoutAnotherFrame) {
    CallLog log;
    auto window = std::make_shared<RecordingWindow>(log);
    auto renderer = std::make_shared<MinimisedAwareRenderer>(log, *window);
    TestApplication app(320u, 200u, "Minimised", window, renderer);
    app.mLog = &log;
    app.Initialize();
    SceneManager::RegisterScene("CoreApplicationTest.Minimised", [&](SceneManager& manager) {
        return std::make_unique<RecordingScene>(manager, log);
    });
    app.mSceneManager->LoadScene("CoreApplicationTest.Minimised");

    // Minimised from the start; the close arrives during the third poll of the wait.
    window->framebuffer = {0, 0};
    // Open for three polls: one from Run and two inside the wait, so the close comes during the
    // fourth poll overall, the third of the wait, and Run returns after it.
    window->openIterations = 3;
    log.clear();
    app.Run();

    const CallLog expected{"PollEvents", "Update",     "Scene::Initialize", "Scene::Update",
                           "BeginFrame", "PollEvents", "PollEvents",        "PollEvents"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(window->ShouldClose());
    // The minimised window kept the screen size it had.
    EXPECT_EQ(app.GetScreenSettings().width, 320u);
}

TEST(CoreApplicationTest, ShutdownOrder) {
    Injected injected;
    TestApplication app(320u, 200u, "Shutdown", injected.window, injected.renderer);
    app.Initialize();
    SceneManager::RegisterScene("CoreApplicationTest.Shutdown", [&](SceneManager& manager) {
        return std::make_unique<RecordingScene>(manager, injected.log);
    });
    app.mSceneManager->LoadScene("CoreApplicationTest.Shutdown");
    // The first Update initializes the scene, so Shutdown has a live scene to shut down.
    app.Update(0.0f);
    injected.log.clear();

    app.Shutdown();
    // The renderer is waited idle before the scene shuts down, and the window goes last.
    const CallLog expected{"WaitIdle", "Scene::Shutdown", "ShutdownRenderer", "Window::Shutdown"};
    EXPECT_EQ(injected.log, expected);
}

TEST(CoreApplicationTest, ScreenSettingsFollowTheFramebufferEveryFrame) {
    struct Case {
        const char* name;
        WindowResolution framebuffer;
        uint32_t width;
        uint32_t height;
    };
    // A zero in either dimension leaves the size from before unchanged.
    const Case cases[] = {
        {"wider", {960, 480}, 960, 480},
        {"portrait", {480, 640}, 480, 640},
        {"minimised keeps the last size", {0, 0}, 640, 480},
        {"no height keeps the last size", {800, 0}, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Injected injected;
        TestApplication app(640u, 480u, "Follow", injected.window, injected.renderer);
        app.Initialize();
        injected.window->framebuffer = c.framebuffer;
        // Only the frame loop looks at the window.
        EXPECT_EQ(app.GetScreenSettings().width, 640u);
        // One poll while open, so exactly one frame runs.
        injected.window->openIterations = 1;
        app.Run();
        EXPECT_EQ(app.GetScreenSettings().width, c.width);
        EXPECT_EQ(app.GetScreenSettings().height, c.height);
    }
}

TEST(CoreApplicationTest, TheWindowFeedsTheApplicationsInputWhileItLives) {
    Injected injected;
    {
        TestApplication app(320u, 200u, "Input", injected.window, injected.renderer);
        // Initialize connects the window to the application's input, and destroying the
        // application disconnects it.
        EXPECT_EQ(injected.window->input, nullptr);
        app.Initialize();
        EXPECT_EQ(injected.window->input, &app.GetInput());
    }
    // The window was injected and outlives the application.
    EXPECT_EQ(injected.window->input, nullptr);
}

TEST(CoreApplicationTest, CaptureFrameHandsBackTheRenderersFrame) {
    Injected injected;
    injected.renderer->capturedFrame = ImageData(3, 2);
    injected.renderer->capturedFrame.SetPixel(2, 1, Color(10, 20, 30));
    TestApplication app(320u, 200u, "Capture", injected.window, injected.renderer);
    app.Initialize();
    injected.log.clear();
    const ImageData frame = app.CaptureFrame();
    // The capture is passed straight through to the renderer in a single call.
    EXPECT_EQ(injected.log, CallLog{"CaptureFrame"});
    ASSERT_EQ(frame.GetWidth(), 3u);
    ASSERT_EQ(frame.GetHeight(), 2u);
    EXPECT_EQ(frame.GetPixel(2, 1), Color(10, 20, 30));
    EXPECT_EQ(frame.GetPixel(0, 0), Color(0, 0, 0));
}

TEST(CoreApplicationTest, RunFramesRunsThatManyFramesOfTheLoopAndReturns) {
    Injected injected;
    TestApplication app(320u, 200u, "Frames", injected.window, injected.renderer);
    app.Initialize();
    // Open for five polls; the sixth poll closes the window.
    injected.window->openIterations = 5;
    injected.log.clear();

    app.RunFrames(3);
    EXPECT_EQ(app.mDeltas.size(), 3u);
    EXPECT_EQ(std::count(injected.log.begin(), injected.log.end(), "EndFrame"), 3);
    EXPECT_FALSE(injected.window->ShouldClose());

    // Again from where it stopped; the window closes during the sixth poll, two frames later.
    app.RunFrames(4);
    EXPECT_EQ(app.mDeltas.size(), 5u);
    EXPECT_EQ(std::count(injected.log.begin(), injected.log.end(), "EndFrame"), 5);
    EXPECT_TRUE(injected.window->ShouldClose());

    // A closed window runs no frame, and neither does a count of 0.
    injected.log.clear();
    app.RunFrames(2);
    app.RunFrames(0);
    EXPECT_TRUE(injected.log.empty());
}

TEST(CoreApplicationTest, AFixedTimeStepIsEveryFramesStepWhateverTheClockSays) {
    Injected injected;
    TestApplication app(320u, 200u, "Fixed", injected.window, injected.renderer);
    app.Initialize();
    EXPECT_EQ(app.GetFixedTimeStep(), 0.0);
    // With a step of 0.25, every frame gets 0.25 s and a clock step of 250000 µs, however much
    // real time passed.
    app.SetFixedTimeStep(0.25);
    EXPECT_EQ(app.GetFixedTimeStep(), 0.25);
    injected.window->openIterations = 100;

    app.RunFrames(3);
    app.RunFrames(2);
    ASSERT_EQ(app.mDeltas.size(), 5u);
    for (size_t i = 0; i < app.mDeltas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(app.mDeltas[i], 0.25f);
        EXPECT_EQ(app.mClockSteps[i], std::chrono::microseconds(250000));
    }
    // The total counts the steps across both calls.
    EXPECT_EQ(app.mAppTime->TotalAppDuration(), std::chrono::microseconds(1250000));

    // 0 turns the fixed step off, back to real time.
    app.SetFixedTimeStep(0.0);
    EXPECT_EQ(app.GetFixedTimeStep(), 0.0);
}

TEST(CoreApplicationTest, AFixedTimeStepMustBeZeroOrPositive) {
    CoreApplication app(320u, 200u, "Step");
    // A negative, infinite or NaN step throws, and the step stays at 0.
    for (const double step : {-0.01, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(step);
        try {
            app.SetFixedTimeStep(step);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            // rfind with position 0 checks that the message starts with this text.
            EXPECT_EQ(std::string(e.what()).rfind("SetFixedTimeStep: the step must be 0 (real "
                                                  "time) or a positive number of seconds, not ",
                                                  0),
                      0u)
                << e.what();
        }
        EXPECT_EQ(app.GetFixedTimeStep(), 0.0);
    }
}

} // namespace
} // namespace lorvane
