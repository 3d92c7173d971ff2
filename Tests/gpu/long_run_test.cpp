#include "core_application.h"

#include "i_renderer.h"
#include "i_renderer_observer.h"
#include "image_data.h"
#include "long_run.h"
#include "material_cache.h"
#include "model_cache.h"
#include "scene_fixtures.h"
#include "scene_manager.h"
#include "test_support.h"
#include "texture_cache.h"
#include "utility.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// Long runs of the whole engine on a real window with validation on: hundreds of window size
// changes, scene switches and cache rebuilds. Each ends with no validation message, frames
// still reaching the screen, and resident memory that stopped growing after a warm-up. A
// watchdog ends the process with a message when frames stop coming.

namespace lorvane {
namespace {

using test::TestApp;
using test::TestScene;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr int kSizeChanges = 500;
constexpr int kSceneSwitches = 500;
constexpr int kCacheCycles = 500;
// Frames drawn after the last change, before the window is read back.
constexpr int kClosingFrames = 20;
// No frame for this long means the run hangs.
constexpr std::chrono::seconds kStallLimit{60};
// Every run is 500 steps; the first 100 are its warm-up, after which resident memory may rise
// at most this much above its peak during the warm-up (the heap in use under AddressSanitizer,
// see TrackedMemoryKiB). Measured: under 3 MiB for the size
// changes (a one-time shift as freed large blocks return to the heap; 2000 changes end at the
// same figure) and under 0.5 MiB for the others. A leak of 32 KiB per step would exceed it.
constexpr int kWarmUpSteps = 100;
constexpr uint64_t kAllowedGrowthKiB = 8 * 1024;

// Counts swap-chain rebuilds as every other observer sees them.
class RebuildCounter : public IRendererObserver {
public:
    void OnRenderResourcesRelease() override { ++releases; }
    void OnRenderResourcesRebuild() override { ++rebuilds; }
    int releases = 0;
    int rebuilds = 0;
};

// What a run reports for the README: steps, rebuilds, frames and memory.
struct RunFigures {
    const char* name = "";
    int steps = 0;
    int rebuilds = 0;
    int framesDrawn = 0;
    // Peak tracked memory (resident, or heap under AddressSanitizer) during the warm-up, and at
    // the end.
    uint64_t warmKiB = 0;
    uint64_t endKiB = 0;

    // Called after every step.
    void CountStep() {
        if (++steps <= kWarmUpSteps) {
            warmKiB = std::max(warmKiB, test::TrackedMemoryKiB());
        }
    }

    void Print() const {
        std::printf("[long run] %s: %d steps, %d swap-chain rebuilds, %d frames drawn; %s "
                    "peak %llu KiB in the warm-up, %llu KiB at the end (%+lld KiB)\n",
                    name, steps, rebuilds, framesDrawn, test::TrackedMemoryName(),
                    static_cast<unsigned long long>(warmKiB),
                    static_cast<unsigned long long>(endKiB),
                    static_cast<long long>(endKiB) - static_cast<long long>(warmKiB));
        std::fflush(stdout);
    }
};

// Window coordinates (y down) of a point in the 2D camera's pixel units (y up, origin centred).
uint32_t ScreenX(float x) {
    return static_cast<uint32_t>(kWidth / 2.0f + x);
}
uint32_t ScreenY(float y) {
    return static_cast<uint32_t>(kHeight / 2.0f - y);
}

// The quadrant sprite of the 100 x 100 centred quad still shows upright: frames reach the
// screen at the window's final size. Sampled inside the quadrants, away from MSAA edges.
void ExpectCentredQuadrants(const test::WindowPixels& pixels) {
    ASSERT_EQ(pixels.width, kWidth);
    ASSERT_EQ(pixels.height, kHeight);
    struct Sample {
        float x, y;
        Color expected;
    };
    const Sample samples[] = {{-25, 25, Color(255, 0, 0)},
                              {25, 25, Color(0, 255, 0)},
                              {-25, -25, Color(0, 0, 255)},
                              {25, -25, Color(255, 255, 255)}};
    for (const Sample& s : samples) {
        SCOPED_TRACE("sample (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ")");
        const uint8_t* p = pixels.At(ScreenX(s.x), ScreenY(s.y));
        EXPECT_NEAR(p[0], s.expected.r, 6);
        EXPECT_NEAR(p[1], s.expected.g, 6);
        EXPECT_NEAR(p[2], s.expected.b, 6);
    }
}

void AddCentredQuadrants(TestScene& scene) {
    scene.UseCamera2D();
    scene.AddSprite("Quad2D", {0.0f, 0.0f}, {100.0f, 100.0f});
}

class LongRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Before the capture, so its message reaches the real standard error.
        mWatchdog = std::make_unique<test::Watchdog>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name(), kStallLimit);
        mCwd = std::make_unique<test::ScopedCurrentPath>(mProject.WorkingDirectory());
        mStderr = std::make_unique<test::CapturedOutput>(2);
    }

    void TearDown() override {
        const std::string text = mStderr->Text();
        std::fwrite(text.data(), 1, text.size(), stderr);
        const size_t messages = test::ValidationMessages(text).size();
        std::printf("[long run] validation errors and warnings: %zu\n", messages);
        EXPECT_EQ(messages, 0u) << "validation messages reported";
        mWatchdog.reset();
    }

    // Starts the app on the named scene with a rebuild counter registered after the caches.
    void Start(TestApp& app, const std::string& scene) {
        app.framesToRun = INT_MAX;
        app.Initialize();
        app.Renderer().RegisterObserver(&mRebuilds);
        app.Scenes().LoadScene(scene);
    }

    // Called at every update: feeds the watchdog whenever a frame was drawn since the last call.
    void NoteProgress(const TestApp& app) {
        if (app.scenesDrawn != mLastDrawn) {
            mLastDrawn = app.scenesDrawn;
            mWatchdog->Progress();
        }
    }

    // Draws kClosingFrames more frames, then closes the window.
    void CloseAfterClosingFrames(TestApp& app) {
        if (mClosingFrom < 0) {
            mClosingFrom = app.scenesDrawn;
        }
        if (app.scenesDrawn - mClosingFrom >= kClosingFrames) {
            glfwSetWindowShouldClose(app.Window(), GLFW_TRUE);
        }
    }

    // Reads the window and the figures, then shuts down; the device's leak report at shutdown
    // lands in the captured standard error.
    test::WindowPixels Finish(TestApp& app, RunFigures& figures) {
        figures.endKiB = test::TrackedMemoryKiB();
        figures.rebuilds = mRebuilds.rebuilds;
        figures.framesDrawn = app.scenesDrawn;
        test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
        app.Renderer().UnregisterObserver(&mRebuilds);
        app.Shutdown();
        figures.Print();
        return pixels;
    }

    void ExpectFlatMemory(const RunFigures& figures) {
        ASSERT_GT(figures.warmKiB, 0u) << "no " << test::TrackedMemoryName() << " figure";
        EXPECT_LT(figures.endKiB, figures.warmKiB + kAllowedGrowthKiB)
            << test::TrackedMemoryName() << " grew by " << figures.endKiB - figures.warmKiB
            << " KiB past its warm-up peak";
    }

    test::ProjectRoot mProject;
    std::unique_ptr<test::Watchdog> mWatchdog;
    std::unique_ptr<test::ScopedCurrentPath> mCwd;
    std::unique_ptr<test::CapturedOutput> mStderr;
    RebuildCounter mRebuilds;
    int mLastDrawn = 0;
    int mClosingFrom = -1;
};

// Sizes between 160 x 120 and 320 x 240 in a fixed scatter; the last one is the start size.
void SizeForChange(int change, int& width, int& height) {
    if (change == kSizeChanges - 1) {
        width = kWidth;
        height = kHeight;
        return;
    }
    width = 160 + (change * 37) % 161;
    height = 120 + (change * 53) % 121;
}

TEST_F(LongRunTest, WindowSizeChangesInBurstsKeepFramesComing) {
    test::RegisterTestScene("LongRunResize", [](TestScene& scene) {
        AddCentredQuadrants(scene);
        scene.UseCamera3D();
        scene.AddCube(1.0f);
    });
    TestApp app(kWidth, kHeight, "Lorvane long run");
    RunFigures figures;
    figures.name = "window size changes";
    int round = 0;
    app.onFrame = [&](int iteration) {
        NoteProgress(app);
        if (figures.steps < kSizeChanges) {
            // A frame between bursts; inside a burst 1 to 6 changes follow each other with no
            // frame between them, every other burst also handing each one to GLFW at once.
            if (iteration % 2 != 0) {
                return;
            }
            const int burst = 1 + round % 6;
            for (int i = 0; i < burst && figures.steps < kSizeChanges; ++i) {
                int width = 0;
                int height = 0;
                SizeForChange(figures.steps, width, height);
                glfwSetWindowSize(app.Window(), width, height);
                if (round % 2 != 0) {
                    glfwPollEvents();
                }
                figures.CountStep();
            }
            ++round;
            return;
        }
        // The window is back at its start size once the framebuffer says so.
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(app.Window(), &width, &height);
        if (width == static_cast<int>(kWidth) && height == static_cast<int>(kHeight)) {
            CloseAfterClosingFrames(app);
        }
    };
    Start(app, "LongRunResize");
    app.Run();
    const test::WindowPixels pixels = Finish(app, figures);

    EXPECT_EQ(figures.steps, kSizeChanges);
    // The bursts coalesce, but the changes did reach the renderer many times over.
    EXPECT_GE(mRebuilds.rebuilds, kSizeChanges / 10);
    EXPECT_EQ(mRebuilds.releases, mRebuilds.rebuilds);
    ExpectCentredQuadrants(pixels);
    ExpectFlatMemory(figures);
}

TEST_F(LongRunTest, SceneSwitchesKeepFramesComing) {
    int initialised = 0;
    // A 2D scene of several sprites and a mixed scene with a cube, alternating.
    test::RegisterTestScene("LongRunSprites", [&initialised](TestScene& scene) {
        ++initialised;
        AddCentredQuadrants(scene);
        for (float x : {-120.0f, -80.0f, 80.0f, 120.0f}) {
            scene.AddSprite("Quad2D", {x, 80.0f}, {30.0f, 30.0f});
        }
    });
    test::RegisterTestScene("LongRunMixed", [&initialised](TestScene& scene) {
        ++initialised;
        scene.UseCamera2D();
        scene.AddSprite("Quad2D", {-100.0f, -60.0f}, {40.0f, 40.0f});
        scene.UseCamera3D();
        scene.AddCube(1.5f);
    });
    TestApp app(kWidth, kHeight, "Lorvane long run");
    RunFigures figures;
    figures.name = "scene switches";
    app.onFrame = [&](int iteration) {
        NoteProgress(app);
        if (figures.steps < kSceneSwitches) {
            if (iteration > 0 && iteration % 2 == 0) {
                // The last switch lands on the sprites, whose quadrants are read back.
                app.Scenes().LoadScene(figures.steps % 2 != 0 ? "LongRunSprites" : "LongRunMixed");
                figures.CountStep();
            }
            return;
        }
        CloseAfterClosingFrames(app);
    };
    Start(app, "LongRunSprites");
    app.Run();
    const test::WindowPixels pixels = Finish(app, figures);

    EXPECT_EQ(figures.steps, kSceneSwitches);
    EXPECT_EQ(initialised, kSceneSwitches + 1);
    ExpectCentredQuadrants(pixels);
    ExpectFlatMemory(figures);
}

// Content totals of the caches, equal after every full cycle.
struct CacheTotals {
    size_t texturesRAM = 0;
    size_t texturesGPU = 0;
    size_t modelsRAM = 0;

    bool operator==(const CacheTotals& other) const {
        return texturesRAM == other.texturesRAM && texturesGPU == other.texturesGPU &&
               modelsRAM == other.modelsRAM;
    }
};

CacheTotals TotalsOf(const RenderResourceContext& context) {
    return {context.textureCache->GetSizeInRAM(), context.textureCache->GetSizeInGPU(),
            context.meshCache->GetSizeInRAM()};
}

// Between the outgoing scene's shutdown and the new scene's drawables: a full release of every
// cache (GPU objects released while frames are still in flight) followed by a reload of the
// content folders and the built-in materials.
void CycleCaches(const RenderResourceContext& context) {
    context.materialCache->ReleaseAll();
    context.meshCache->ReleaseAll();
    context.textureCache->ReleaseAll();
    context.textureCache->LoadTexturesFromFolder(Utility::GetTextureFolderPath().string());
    context.meshCache->CreateQuad2D();
    context.meshCache->LoadModelsFromFolder(Utility::GetModelsFolderPath().string());
    context.materialCache->CreateBuildInMaterials();
}

TEST_F(LongRunTest, RepeatedReleaseAndRebuildOfEveryCacheKeepsFramesComing) {
    TestApp app(kWidth, kHeight, "Lorvane long run");
    RunFigures figures;
    figures.name = "cache release and rebuild cycles";
    CacheTotals loaded;
    int totalsChanged = 0;
    bool cycling = false;
    test::RegisterTestScene("LongRunCaches", [&](TestScene& scene) {
        const RenderResourceContext context = scene.Context();
        if (!cycling) {
            loaded = TotalsOf(context);
        } else {
            CycleCaches(context);
            if (!(TotalsOf(context) == loaded)) {
                ++totalsChanged;
            }
            figures.CountStep();
        }
        AddCentredQuadrants(scene);
        scene.UseCamera3D();
        scene.AddCube(1.0f);
    });
    int requested = 0;
    app.onFrame = [&](int iteration) {
        NoteProgress(app);
        if (requested < kCacheCycles) {
            // After the start scene's first update, the same scene again every other frame: the
            // new one cycles the caches before its drawables take their resources.
            if (iteration > 0 && iteration % 2 == 0) {
                cycling = true;
                ++requested;
                app.Scenes().LoadScene("LongRunCaches");
            }
            return;
        }
        CloseAfterClosingFrames(app);
    };
    Start(app, "LongRunCaches");
    app.Run();
    const test::WindowPixels pixels = Finish(app, figures);

    EXPECT_EQ(figures.steps, kCacheCycles);
    EXPECT_EQ(totalsChanged, 0) << "cache totals drifted across release and rebuild";
    EXPECT_GT(loaded.texturesGPU, 0u);
    ExpectCentredQuadrants(pixels);
    ExpectFlatMemory(figures);
}

} // namespace
} // namespace lorvane
