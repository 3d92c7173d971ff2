#include "vulkan_renderer.h"

#include "gpu_fixture.h"
#include "i_renderer_observer.h"
#include "standalone_window_system.h"
#include "test_support.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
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

    void Frame(bool useDrawFrame, GpuTest* /*unused*/, const std::function<bool()>& bracket) {
        const size_t before = mRenderer.GetCurrentFrame();
        EXPECT_EQ(before, mExpected);
        if (useDrawFrame) {
            mRenderer.DrawFrame();
            // DrawFrame does not say whether it presented; a rebuild at acquire keeps the slot.
            if (mRenderer.GetCurrentFrame() != before) {
                Advance();
            } else {
                ++mAcquireRebuilds;
            }
        } else if (bracket()) {
            Advance();
            EXPECT_EQ(mRenderer.GetCurrentFrame(), mExpected);
        } else {
            ++mAcquireRebuilds;
            EXPECT_EQ(mRenderer.GetCurrentFrame(), before);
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
    test::FillWindow(NativeWindow(), 255, 255, 255);
    const WindowPixels before = test::ReadWindowPixels(NativeWindow());
    ASSERT_FALSE(before.rgba.empty());
    EXPECT_EQ(before.At(before.width / 2, before.height / 2)[0], 255);

    SlotTracker slots(Renderer());
    for (int i = 0; i < 150; ++i) {
        slots.Frame(false, this, [&] { return DrawOneFrame(); });
    }
    for (int i = 0; i < 150; ++i) {
        slots.Frame(true, this, {});
    }
    EXPECT_EQ(slots.Presented() + slots.AcquireRebuilds(), 300);
    EXPECT_GE(slots.Presented(), 290);

    Renderer().WaitIdle();
    const WindowPixels after = test::ReadWindowPixelsUntil(NativeWindow(), AllBlack);
    EXPECT_EQ(after.width, static_cast<uint32_t>(width));
    EXPECT_TRUE(AllBlack(after)) << "centre pixel "
                                 << int(after.At(after.width / 2, after.height / 2)[0]);

    const std::string text = ShutdownRendererAndStopCapture();
    EXPECT_TRUE(test::ValidationMessages(text).empty());
    // Everything is gone; a second shutdown finds nothing to destroy.
    Renderer().ShutdownRenderer();
}

} // namespace
} // namespace lorvane
