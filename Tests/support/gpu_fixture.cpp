/*
 * Shared support for GPU tests on an X display: event polling, direct Xlib painting and pixel
 * re-reads, each bounded by 200 attempts of 10 ms, plus the GpuTest fixture. SetUp builds the
 * application, window and VulkanRenderer with standard error captured from the start. TearDown
 * undoes them in reverse, then checks the captured text for validation messages. Renderer shutdown
 * always goes through ShutdownRendererOnce, so a test that shuts the renderer down early does not
 * get a second shutdown.
 */
#include "gpu_fixture.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <thread>
#include <unistd.h>

namespace lorvane::test {

namespace {

constexpr int kPollAttempts = 200;
constexpr std::chrono::milliseconds kPollInterval{10};

} // namespace

ScreenSettings WindowedSettings(uint32_t width, uint32_t height, const std::string& name) {
    ScreenSettings settings;
    settings.name = name;
    settings.isFullScreen = false;
    settings.width = width;
    settings.height = height;
    return settings;
}

// The condition is tested once more after the loop, so the result reflects the state after the
// last poll; a condition that is already true returns without polling.
bool PumpEventsUntil(IWindowSystem& window, const std::function<bool()>& condition) {
    for (int i = 0; i < kPollAttempts && !condition(); ++i) {
        window.PollEvents();
        std::this_thread::sleep_for(kPollInterval);
    }
    return condition();
}

bool FillWindow(GLFWwindow* window, uint8_t red, uint8_t green, uint8_t blue) {
    Display* display = glfwGetX11Display();
    const Window xWindow = glfwGetX11Window(window);
    auto filled = [&](const WindowPixels& pixels) {
        const uint8_t* centre = pixels.At(pixels.width / 2, pixels.height / 2);
        return !pixels.rgba.empty() && centre[0] == red && centre[1] == green && centre[2] == blue;
    };
    // Painting before the window is mapped, or before its first expose, is lost: repeat until
    // the colour shows.
    for (int i = 0; i < kPollAttempts; ++i) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, xWindow, &attributes);
        // A fresh graphics context is made each attempt, and the foreground packs the colour as
        // 0xRRGGBB, so (255, 128, 0) gives 0xFF8000.
        GC gc = XCreateGC(display, xWindow, 0, nullptr);
        // The test display is a 24-bit TrueColor visual.
        XSetForeground(display, gc,
                       (static_cast<unsigned long>(red) << 16) |
                           (static_cast<unsigned long>(green) << 8) | blue);
        XFillRectangle(display, xWindow, gc, 0, 0, static_cast<unsigned>(attributes.width),
                       static_cast<unsigned>(attributes.height));
        XFreeGC(display, gc);
        // XSync waits until the server has handled the fill, so the read-back below sees it
        // instead of racing the request.
        XSync(display, False);
        if (filled(ReadXServerPixels(window))) {
            return true;
        }
        glfwPollEvents();
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

namespace {

WindowPixels ReadUntil(GLFWwindow* window, WindowPixels (*read)(GLFWwindow*),
                       const std::function<bool(const WindowPixels&)>& accept) {
    // The last read is returned even if it was never accepted, so callers must test it again.
    WindowPixels pixels = read(window);
    for (int i = 0; i < kPollAttempts && !accept(pixels); ++i) {
        std::this_thread::sleep_for(kPollInterval);
        glfwPollEvents();
        pixels = read(window);
    }
    return pixels;
}

} // namespace

WindowPixels ReadWindowPixelsUntil(GLFWwindow* window,
                                   const std::function<bool(const WindowPixels&)>& accept) {
    return ReadUntil(window, ReadWindowPixels, accept);
}

WindowPixels ReadXServerPixelsUntil(GLFWwindow* window,
                                    const std::function<bool(const WindowPixels&)>& accept) {
    return ReadUntil(window, ReadXServerPixels, accept);
}

void GpuTest::SetUp() {
    // Captured first, so that messages of instance creation are seen too.
    mStderr = std::make_unique<CapturedOutput>(2);
    mApp = std::make_unique<ScreenSettingsApp>(WindowSettings());
    mWindow = std::make_unique<StandaloneDesktopWindow>(*mApp);
    mRenderer = std::make_unique<VulkanRenderer>(*mWindow);

    const ScreenSettings settings = mApp->GetScreenSettings();
    mWindow->CreateAppWindow(settings.width, settings.height, settings.name);
    // Set before initialising so that TearDown still closes the window when InitializeRenderer
    // fails.
    bWindowOpen = true;

    CapturedOutput stdoutCapture(1);
    if (UsesSwapChain()) {
        // Removed on both the throwing and the normal path, so the setting does not outlive SetUp.
        setenv("LORVANE_SHARED_MEMORY_PRESENT", "0", 1);
    }
    try {
        mRenderer->InitializeRenderer();
    } catch (const std::exception& e) {
        unsetenv("LORVANE_SHARED_MEMORY_PRESENT");
        mInitOutput = stdoutCapture.Text();
        FAIL() << "InitializeRenderer threw: " << e.what();
    }
    unsetenv("LORVANE_SHARED_MEMORY_PRESENT");
    mInitOutput = stdoutCapture.Text();
    if (UsesSwapChain()) {
        ASSERT_FALSE(mRenderer->PresentsThroughSharedMemory());
    }
    // Registered only after initialisation succeeds, because FAIL above returns from SetUp.
    RegisterFrameCapture(NativeWindow(), [this] { return mRenderer->CaptureFrame(); });
}

GLFWwindow* GpuTest::NativeWindow() const {
    return static_cast<GLFWwindow*>(mWindow->GetNativeHandle());
}

bool GpuTest::DrawOneFrame(const std::function<void(VkCommandBuffer)>& record) {
    // A failed BeginFrame is followed by no render pass and no EndFrame.
    if (!mRenderer->BeginFrame()) {
        return false;
    }
    mRenderer->BeginRenderPass();
    if (record) {
        record(mRenderer->GetCurrentCommandBuffer());
    }
    mRenderer->EndRenderPass();
    mRenderer->EndFrame();
    return true;
}

void GpuTest::ShutdownRendererOnce() {
    // WaitIdle comes first, so no submitted work still uses what ShutdownRenderer destroys.
    if (bRendererDown || !mRenderer) {
        return;
    }
    bRendererDown = true;
    mRenderer->WaitIdle();
    mRenderer->ShutdownRenderer();
}

std::string GpuTest::ShutdownRendererAndStopCapture() {
    ShutdownRendererOnce();
    // The capture stays open, so TearDown still replays and checks this text together with
    // anything written later.
    return mStderr->Text();
}

// The frame capture that calls into the renderer is removed first, and the renderer is shut down
// before the window it was built on. Standard error is read last, so shutdown's leak reports are
// included.
void GpuTest::TearDown() {
    if (bWindowOpen) {
        UnregisterFrameCapture(NativeWindow());
    }
    ShutdownRendererOnce();
    if (bWindowOpen) {
        mWindow->Shutdown();
        bWindowOpen = false;
    }
    if (!mStderr) {
        return;
    }
    // The text is shown after the test so that a failure can be read in context.
    const std::string text = mStderr->Text();
    // Released before writing, so the text reaches the real standard error instead of the capture.
    mStderr.reset();
    if (!text.empty()) {
        ssize_t ignored = write(2, text.data(), text.size());
        (void)ignored;
    }
    const std::vector<std::string> messages = ValidationMessages(text);
    EXPECT_TRUE(messages.empty()) << messages.size() << " validation message(s), first: "
                                  << (messages.empty() ? std::string() : messages.front());
}

} // namespace lorvane::test
