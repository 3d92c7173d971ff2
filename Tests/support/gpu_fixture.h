#pragma once

#include "i_application.h"
#include "recording_doubles.h"
#include "standalone_window_system.h"
#include "test_support.h"
#include "vulkan_renderer.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct GLFWwindow;

namespace lorvane::test {

ScreenSettings WindowedSettings(uint32_t width, uint32_t height,
                                const std::string& name = "Lorvane GPU test");

// Polls window events until the condition holds or about two seconds have passed; the X server
// answers asynchronously. Returns the condition's last value.
bool PumpEventsUntil(IWindowSystem& window, const std::function<bool()>& condition);

// Paints the whole window in one colour straight through X, so that a later read-back can prove
// the renderer presented over it. Returns whether the colour could be read back.
bool FillWindow(GLFWwindow* window, uint8_t red, uint8_t green, uint8_t blue);

// Reads the window's last presented frame (ReadWindowPixels) until the predicate accepts the
// pixels or about two seconds have passed, polling events between reads. Returns the last read.
WindowPixels ReadWindowPixelsUntil(GLFWwindow* window,
                                   const std::function<bool(const WindowPixels&)>& accept);
// The same over what the X server shows (ReadXServerPixels): presentation reaches it
// asynchronously.
WindowPixels ReadXServerPixelsUntil(GLFWwindow* window,
                                    const std::function<bool(const WindowPixels&)>& accept);

// Opens a window, brings a VulkanRenderer up on it and captures standard error (fd 2) for the
// whole test. TearDown waits for the device, shuts the renderer and the window down, writes the
// captured text back to the real standard error and fails the test on any validation message,
// including the leak reports of vkDestroyDevice and vkDestroyInstance.
//
// Derive a fixture and override WindowSettings() for another window. Objects holding GPU
// resources must release them before TearDown (or be released in an overridden TearDown before
// calling GpuTest::TearDown()).
class GpuTest : public ::testing::Test {
protected:
    virtual ScreenSettings WindowSettings() const { return WindowedSettings(320, 240); }
    // Tests that force the swap chain's acquire and present results need the driver's own
    // presentation, not the shared-memory one lavapipe takes on Xvfb.
    virtual bool UsesSwapChain() const { return false; }

    void SetUp() override;
    void TearDown() override;

    VulkanRenderer& Renderer() { return *mRenderer; }
    StandaloneDesktopWindow& Window() { return *mWindow; }
    GLFWwindow* NativeWindow() const;
    // What InitializeRenderer wrote to standard output.
    const std::string& InitializationOutput() const { return mInitOutput; }

    // One frame through BeginFrame ... EndFrame; `record` adds commands inside the render pass.
    // Returns false when BeginFrame rebuilt the swap chain instead.
    bool DrawOneFrame(const std::function<void(VkCommandBuffer)>& record = {});

    // Waits for the device and shuts the renderer down now instead of in TearDown, for tests that
    // look at what shutdown reports. Returns standard error captured so far and ends the capture.
    std::string ShutdownRendererAndStopCapture();

private:
    void ShutdownRendererOnce();

    std::unique_ptr<ScreenSettingsApp> mApp;
    std::unique_ptr<StandaloneDesktopWindow> mWindow;
    std::unique_ptr<VulkanRenderer> mRenderer;
    std::unique_ptr<CapturedOutput> mStderr;
    std::string mInitOutput;
    bool bRendererDown = false;
    bool bWindowOpen = false;
};

} // namespace lorvane::test
