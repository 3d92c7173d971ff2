#include "vulkan_renderer.h"

#include "gpu_fixture.h"
#include "standalone_window_system.h"
#include "test_support.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace lorvane {
namespace {

// Run in a fresh child process: the loader must see the layer search path before it first
// looks for layers. Prints what happened to standard error and exits 0 only when the failure
// came before any instance existed.
[[noreturn]] void InitializeWithoutLayers(const std::string& emptyLayerFolder) {
    setenv("VK_LAYER_PATH", emptyLayerFolder.c_str(), 1);
    unsetenv("VK_ADD_LAYER_PATH");
    unsetenv("VK_INSTANCE_LAYERS");

    test::ScreenSettingsApp app(test::WindowedSettings(200, 100));
    StandaloneDesktopWindow window(app);
    window.CreateAppWindow(200, 100, "no layers");
    VulkanRenderer renderer(window);

    std::string message = "no exception";
    std::string out;
    {
        test::CapturedOutput stdoutCapture(1);
        try {
            renderer.InitializeRenderer();
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        out = stdoutCapture.Text();
    }
    // Nothing was created, so there is nothing to destroy: shutdown is harmless.
    renderer.ShutdownRenderer();
    window.Shutdown();

    const bool noInstance = out.find("Vulkan instance created") == std::string::npos;
    std::fprintf(stderr, "%s%s\n", message.c_str(), noInstance ? "" : " (after an instance)");
    std::fflush(stderr);
    std::_Exit(noInstance ? 0 : 1);
}

TEST(VulkanInstanceTest, MissingValidationLayerStopsBeforeAnyInstance) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir emptyLayerFolder;
    EXPECT_EXIT(InitializeWithoutLayers(emptyLayerFolder.Path().string()),
                ::testing::ExitedWithCode(0),
                "^validation layers requested, but not available!\n$");
}

// Run in a fresh child process, like InitializeWithoutLayers, with LORVANE_VALIDATION set to
// `value`: starts without any layer installed, presents a few frames over a white window and
// exits 0 once the window shows them (black), printing what happened.
[[noreturn]] void DrawWithValidationOff(const std::string& emptyLayerFolder, const char* value) {
    setenv("VK_LAYER_PATH", emptyLayerFolder.c_str(), 1);
    unsetenv("VK_ADD_LAYER_PATH");
    unsetenv("VK_INSTANCE_LAYERS");
    setenv("LORVANE_VALIDATION", value, 1);

    test::ScreenSettingsApp app(test::WindowedSettings(200, 100));
    StandaloneDesktopWindow window(app);
    window.CreateAppWindow(200, 100, "validation off");
    VulkanRenderer renderer(window);
    std::string outcome;
    try {
        renderer.InitializeRenderer();
        const bool painted =
            test::FillWindow(static_cast<GLFWwindow*>(window.GetNativeHandle()), 255, 255, 255);
        for (int frame = 0; frame < 4; ++frame) {
            if (renderer.BeginFrame()) {
                renderer.BeginRenderPass();
                renderer.EndRenderPass();
                renderer.EndFrame();
            }
        }
        renderer.WaitIdle();
        // What the X server shows, since the white was painted there.
        const test::WindowPixels pixels = test::ReadXServerPixelsUntil(
            static_cast<GLFWwindow*>(window.GetNativeHandle()), [](const test::WindowPixels& p) {
                return !p.rgba.empty() && p.At(p.width / 2, p.height / 2)[0] == 0;
            });
        const bool black = !pixels.rgba.empty() && pixels.At(100, 50)[0] == 0 &&
                           pixels.At(100, 50)[1] == 0 && pixels.At(100, 50)[2] == 0;
        outcome = !painted                         ? "window could not be painted"
                  : renderer.IsValidationEnabled() ? "validation still on"
                  : black                          ? "drew"
                                                   : "frames not shown";
    } catch (const std::exception& e) {
        outcome = e.what();
    }
    renderer.ShutdownRenderer();
    window.Shutdown();
    std::fprintf(stderr, "%s\n", outcome.c_str());
    std::fflush(stderr);
    std::_Exit(outcome == "drew" ? 0 : 1);
}

TEST(VulkanInstanceTest, ValidationOffStartsAndDrawsWithoutAnyLayerInstalled) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir emptyLayerFolder;
    for (const char* value : {"0", "off", "false", "OFF"}) {
        SCOPED_TRACE(value);
        EXPECT_EXIT(DrawWithValidationOff(emptyLayerFolder.Path().string(), value),
                    ::testing::ExitedWithCode(0), "^drew\n$");
    }
}

// Any other value keeps the layer required, exactly as when the variable is unset.
TEST(VulkanInstanceTest, OtherValidationValuesStillRequireTheLayer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir emptyLayerFolder;
    for (const char* value : {"1", "on", "no", ""}) {
        SCOPED_TRACE(value);
        EXPECT_EXIT(
            {
                setenv("LORVANE_VALIDATION", value, 1);
                InitializeWithoutLayers(emptyLayerFolder.Path().string());
            },
            ::testing::ExitedWithCode(0), "^validation layers requested, but not available!\n$");
    }
}

// The GPU tests rely on the validation layer reporting objects left alive at shutdown; this
// proves that it does, so "no message" means "no leak".
TEST(VulkanInstanceTest, ValidationLayerReportsObjectsLeftAtShutdown) {
    test::ScreenSettingsApp app(test::WindowedSettings(200, 100));
    StandaloneDesktopWindow window(app);
    window.CreateAppWindow(200, 100, "leak");
    VulkanRenderer renderer(window);

    std::string text;
    {
        test::CapturedOutput stderrCapture(2);
        renderer.InitializeRenderer();
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        renderer.CreateBuffer(64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, buffer, memory);
        renderer.WaitIdle();
        renderer.ShutdownRenderer(); // the buffer and its memory are deliberately left alive
        text = stderrCapture.Text();
    }
    window.Shutdown();

    const auto messages = test::ValidationMessages(text);
    bool bufferReported = false;
    for (const std::string& line : messages) {
        bufferReported |= line.find("VkBuffer") != std::string::npos &&
                          line.find("has not been destroyed") != std::string::npos;
    }
    EXPECT_TRUE(bufferReported) << text;
}

// Every message of the debug messenger is one line on standard error with the fixed prefix.
using VulkanDebugMessengerTest = test::GpuTest;

TEST_F(VulkanDebugMessengerTest, MessagesAreStandardErrorLinesWithThePrefix) {
    const std::string text = ShutdownRendererAndStopCapture();
    // The loader's informational messages pass through the same callback.
    EXPECT_NE(text.find("validation layer: "), std::string::npos);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (!line.empty()) {
            EXPECT_EQ(line.rfind("validation layer: ", 0), 0u) << line;
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
}

} // namespace
} // namespace lorvane
