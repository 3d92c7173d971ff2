#include "vulkan_renderer.h"

#include "gpu_fixture.h"
#include "i_renderer_observer.h"
#include "standalone_window_system.h"
#include "test_support.h"
#include "vulkan_fault_injection.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lorvane {
namespace {

using test::GpuTest;
using test::WindowPixels;

bool AllBlack(const WindowPixels& pixels) {
    for (size_t i = 0; i < pixels.rgba.size(); i += 4) {
        if (pixels.rgba[i] != 0 || pixels.rgba[i + 1] != 0 || pixels.rgba[i + 2] != 0) {
            return false;
        }
    }
    return !pixels.rgba.empty();
}

// Writes "<name> release" / "<name> rebuild" into a log shared by all observers, so the order
// across observers is visible.
class RecordingObserver : public IRendererObserver {
public:
    RecordingObserver(std::string name, std::vector<std::string>& log)
        : mName(std::move(name)), mLog(log) {}
    void OnRenderResourcesRelease() override { mLog.push_back(mName + " release"); }
    void OnRenderResourcesRebuild() override { mLog.push_back(mName + " rebuild"); }

private:
    std::string mName;
    std::vector<std::string>& mLog;
};

// Checks that successful frames visit slots 0, 1, 0, ... and that a frame rebuilt at acquire
// leaves the slot where it was.
class SlotTracker {
public:
    explicit SlotTracker(VulkanRenderer& renderer) : mRenderer(renderer) {}

    // One frame through the BeginFrame ... EndFrame bracket, run by `drawOneFrame`.
    void Bracket(const std::function<bool()>& drawOneFrame) {
        const size_t before = mRenderer.GetCurrentFrame();
        EXPECT_EQ(before, mExpected);
        if (drawOneFrame()) {
            Advance();
            EXPECT_EQ(mRenderer.GetCurrentFrame(), mExpected);
        } else {
            ++mAcquireRebuilds;
            EXPECT_EQ(mRenderer.GetCurrentFrame(), before);
        }
    }

    // One DrawFrame. It does not say whether it presented; a rebuild at acquire keeps the slot.
    void Draw() {
        const size_t before = mRenderer.GetCurrentFrame();
        EXPECT_EQ(before, mExpected);
        mRenderer.DrawFrame();
        if (mRenderer.GetCurrentFrame() != before) {
            Advance();
        } else {
            ++mAcquireRebuilds;
        }
    }

    int Presented() const { return mPresented; }
    int AcquireRebuilds() const { return mAcquireRebuilds; }

private:
    void Advance() {
        mExpected = (mExpected + 1) % MAX_FRAMES_IN_FLIGHT;
        ++mPresented;
    }

    VulkanRenderer& mRenderer;
    size_t mExpected = 0;
    int mPresented = 0;
    int mAcquireRebuilds = 0;
};

using VulkanRendererTest = GpuTest;

TEST_F(VulkanRendererTest, WholeLifePresentsBlackFramesWithoutValidationMessages) {
    EXPECT_NE(InitializationOutput().find("Vulkan instance created\n"), std::string::npos);

    int width = 0, height = 0;
    glfwGetFramebufferSize(NativeWindow(), &width, &height);
    EXPECT_EQ(Renderer().GetSwapChainExtent().width, static_cast<uint32_t>(width));
    EXPECT_EQ(Renderer().GetSwapChainExtent().height, static_cast<uint32_t>(height));
    EXPECT_EQ(Renderer().GetFramebufferCount(), Renderer().GetSwapChainImageCount());
    EXPECT_EQ(Renderer().GetComandBuffers().size(), static_cast<size_t>(MAX_FRAMES_IN_FLIGHT));

    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(Renderer().GetPhysicalDevice(), &properties);
    EXPECT_EQ(Renderer().GetMSAASamples(),
              VulkanSelection::MaxUsableSampleCount(properties.limits));

    // Paint the window first, so that black can only come from the presented frames.
    ASSERT_TRUE(test::FillWindow(NativeWindow(), 255, 255, 255));

    SlotTracker slots(Renderer());
    for (int i = 0; i < 150; ++i) {
        slots.Bracket([&] { return DrawOneFrame(); });
    }
    for (int i = 0; i < 150; ++i) {
        slots.Draw();
    }
    EXPECT_EQ(slots.Presented() + slots.AcquireRebuilds(), 300);
    EXPECT_GE(slots.Presented(), 290);

    Renderer().WaitIdle();
    // What the X server shows: the presented frames must have replaced the painted white.
    const WindowPixels after = test::ReadXServerPixelsUntil(NativeWindow(), AllBlack);
    EXPECT_EQ(after.width, static_cast<uint32_t>(width));
    EXPECT_TRUE(AllBlack(after)) << "centre pixel "
                                 << int(after.At(after.width / 2, after.height / 2)[0]);

    const std::string text = ShutdownRendererAndStopCapture();
    EXPECT_TRUE(test::ValidationMessages(text).empty());
    // Everything is gone; a second shutdown finds nothing to destroy.
    Renderer().ShutdownRenderer();
}

// The log must be whole rounds: every observer released in registration order, then every
// observer rebuilt in the same order.
void ExpectWholeRounds(const std::vector<std::string>& log, const std::vector<std::string>& names,
                       size_t expectedRounds) {
    ASSERT_EQ(log.size(), expectedRounds * names.size() * 2);
    for (size_t i = 0; i < log.size(); ++i) {
        const size_t inRound = i % (names.size() * 2);
        const std::string& name = names[inRound % names.size()];
        const char* what = inRound < names.size() ? " release" : " rebuild";
        EXPECT_EQ(log[i], name + what) << "entry " << i;
    }
}

class VulkanRendererResizeTest : public GpuTest {
protected:
    // Resizes the window and waits until GLFW has reported the new framebuffer.
    void ResizeWindow(int width, int height) {
        glfwSetWindowSize(NativeWindow(), width, height);
        EXPECT_TRUE(test::PumpEventsUntil(Window(), [&] {
            int w = 0, h = 0;
            glfwGetFramebufferSize(NativeWindow(), &w, &h);
            return w == width && h == height && Window().IsFramebufferResized();
        }));
    }

    ::testing::AssertionResult ExtentIs(int width, int height) {
        const VkExtent2D extent = Renderer().GetSwapChainExtent();
        int w = 0, h = 0;
        glfwGetFramebufferSize(NativeWindow(), &w, &h);
        if (extent.width == static_cast<uint32_t>(width) &&
            extent.height == static_cast<uint32_t>(height)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "extent " << extent.width << " x " << extent.height
                                             << ", framebuffer " << w << " x " << h;
    }

    // Frames alternate between the bracket and DrawFrame, both must handle resizes. Events are
    // polled before each frame, as the application's loop does.
    void Frames(SlotTracker& slots, int count) {
        for (int i = 0; i < count; ++i) {
            Window().PollEvents();
            if ((mFrame++ % 2) == 0) {
                slots.Bracket([&] { return DrawOneFrame(); });
            } else {
                slots.Draw();
            }
        }
    }

    int mFrame = 0;
};

TEST_F(VulkanRendererResizeTest, ResizesRebuildTheSwapChainAndNotifyObserversInOrder) {
    std::vector<std::string> log;
    RecordingObserver first("first", log);
    RecordingObserver second("second", log);
    RecordingObserver stranger("stranger", log);
    Renderer().RegisterObserver(&first);
    Renderer().RegisterObserver(&second);
    Renderer().RegisterObserver(&first);      // already registered: still one entry
    Renderer().UnregisterObserver(&stranger); // never registered: ignored
    const std::vector<std::string> both{"first", "second"};

    SlotTracker slots(Renderer());
    Frames(slots, 4);
    EXPECT_TRUE(log.empty()) << "no rebuild without a resize";

    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = {{400, 300}, {640, 480}, {200, 150}, {333, 517}};
    size_t rounds = 0;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ResizeWindow(size.width, size.height);
        const size_t before = log.size();
        Frames(slots, 1);
        // The flag is read at the first present, which rebuilds once; later frames do not.
        Frames(slots, 6);
        const size_t newRounds = (log.size() - before) / 4;
        EXPECT_EQ(newRounds, 1u);
        rounds += newRounds;
        EXPECT_TRUE(ExtentIs(size.width, size.height));
        EXPECT_EQ(Renderer().GetFramebufferCount(), Renderer().GetSwapChainImageCount());
        EXPECT_FALSE(Window().IsFramebufferResized());
    }
    ExpectWholeRounds(log, both, rounds);

    // A burst of resizes with frames in between: the last size wins.
    const Size burst[] = {{310, 210}, {420, 260}, {250, 350}, {500, 400}, {360, 240}};
    for (const Size& size : burst) {
        glfwSetWindowSize(NativeWindow(), size.width, size.height);
        Frames(slots, 1);
    }
    // The X server reports the sizes in its own time; frames go on until the last one is seen.
    for (int i = 0; i < 200 && !ExtentIs(360, 240); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Frames(slots, 1);
    }
    EXPECT_TRUE(ExtentIs(360, 240));
    rounds = log.size() / 4;
    ExpectWholeRounds(log, both, rounds);

    // Without the first observer only the second is told; without both, nobody.
    Renderer().UnregisterObserver(&first);
    log.clear();
    ResizeWindow(300, 200);
    Frames(slots, 4);
    ExpectWholeRounds(log, {"second"}, log.size() / 2);
    EXPECT_FALSE(log.empty());
    Renderer().UnregisterObserver(&second);
    log.clear();
    ResizeWindow(320, 240);
    Frames(slots, 4);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(ExtentIs(320, 240));

    Renderer().WaitIdle();
    const WindowPixels pixels = test::ReadWindowPixelsUntil(NativeWindow(), AllBlack);
    EXPECT_EQ(pixels.width, 320u);
    EXPECT_TRUE(AllBlack(pixels));
}

class VulkanRendererSwapChainResultTest : public GpuTest {
protected:
    bool UsesSwapChain() const override { return true; }
    void TearDown() override {
        test::ClearForcedResults();
        GpuTest::TearDown();
    }
};

TEST_F(VulkanRendererSwapChainResultTest, OutOfDateAcquireRebuildsAndKeepsTheSlot) {
    std::vector<std::string> log;
    RecordingObserver observer("observer", log);
    Renderer().RegisterObserver(&observer);
    SlotTracker slots(Renderer());
    const int acquiresBefore = test::InterposedAcquireCount();

    slots.Bracket([&] { return DrawOneFrame(); }); // slot 0 presented, now slot 1
    ASSERT_EQ(Renderer().GetCurrentFrame(), 1u);

    // No window event is pending here: the rebuild must not wait for one, or this would hang.
    test::ForceAcquireResult(VK_ERROR_OUT_OF_DATE_KHR);
    EXPECT_FALSE(Renderer().BeginFrame());
    EXPECT_EQ(Renderer().GetCurrentFrame(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"observer release", "observer rebuild"}));

    // The slot's fence was left signalled: the next frame neither blocks nor skips.
    slots.Bracket([&] { return DrawOneFrame(); });
    slots.Bracket([&] { return DrawOneFrame(); });
    EXPECT_EQ(slots.Presented(), 3);

    // DrawFrame takes the same path: rebuild, no present, slot kept.
    const size_t slot = Renderer().GetCurrentFrame();
    test::ForceAcquireResult(VK_ERROR_OUT_OF_DATE_KHR);
    Renderer().DrawFrame();
    EXPECT_EQ(Renderer().GetCurrentFrame(), slot);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_GT(test::InterposedAcquireCount(), acquiresBefore) << "acquire was not interposed";
    Renderer().UnregisterObserver(&observer);
}

TEST_F(VulkanRendererSwapChainResultTest, SuboptimalOrOutOfDatePresentRebuildsAndAdvances) {
    std::vector<std::string> log;
    RecordingObserver observer("observer", log);
    Renderer().RegisterObserver(&observer);

    struct Case {
        const char* name;
        VkResult result;
        bool bracket;
    };
    const Case cases[] = {
        {"suboptimal, bracket", VK_SUBOPTIMAL_KHR, true},
        {"out of date, bracket", VK_ERROR_OUT_OF_DATE_KHR, true},
        {"suboptimal, DrawFrame", VK_SUBOPTIMAL_KHR, false},
        {"out of date, DrawFrame", VK_ERROR_OUT_OF_DATE_KHR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const size_t slot = Renderer().GetCurrentFrame();
        test::ForcePresentResult(c.result);
        if (c.bracket) {
            EXPECT_TRUE(DrawOneFrame());
        } else {
            Renderer().DrawFrame();
        }
        EXPECT_EQ(Renderer().GetCurrentFrame(), (slot + 1) % MAX_FRAMES_IN_FLIGHT);
        EXPECT_EQ(log, (std::vector<std::string>{"observer release", "observer rebuild"}));
    }

    // A successful present with no resize pending rebuilds nothing.
    log.clear();
    EXPECT_TRUE(DrawOneFrame());
    Renderer().DrawFrame();
    EXPECT_TRUE(log.empty());
    EXPECT_GT(test::InterposedPresentCount(), 0) << "present was not interposed";
    Renderer().UnregisterObserver(&observer);
}

} // namespace
} // namespace lorvane
