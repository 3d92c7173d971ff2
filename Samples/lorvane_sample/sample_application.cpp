#include "sample_application.h"

#include "sample_layout.h"

#include "i_renderer.h"
#include "i_window_system.h"
#include "image_data.h"
#include "material.h"
#include "material_cache.h"
#include "material_types.h"
#include "scene_manager.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace {

namespace layout = sample::layout;

// The 8-bit channel held under an X11 visual's colour mask.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0) {
        ++shift;
    }
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long maximum = mask >> shift;
    return static_cast<uint8_t>((value * 255 + maximum / 2) / maximum);
}

} // namespace

SampleApplication::SampleApplication(SampleOptions options) : mOptions(std::move(options)) {}

void SampleApplication::Initialize() {
    CoreApplication::Initialize();
    AddHostMaterials();
}

void SampleApplication::Update(float deltaTime) {
    HandleKeys();
    RunSchedule();
    FollowWindowSize();
    CoreApplication::Update(mOptions.fixedStep ? layout::kFixedStepSeconds : deltaTime);
}

// Sprites blended by their texture's alpha. The engine loads a material's shaders from a folder
// named after it; the build stages the built-in sprite shaders under these names.
void SampleApplication::AddHostMaterials() {
    lorvane::MaterialCache& materials = *mSceneManager->GetRenderResourceContext().materialCache;
    const std::pair<const char*, const char*> hostMaterials[] = {
        {layout::kTranslucentSpriteMaterial, layout::kSpriteTexture},
        {layout::kTextLineMaterial, layout::kTextLineTexture},
    };
    for (const auto& [name, texture] : hostMaterials) {
        lorvane::MaterialSettings settings;
        settings.materialName = name;
        settings.materialDomain = lorvane::MaterialDomain::Sprite2D;
        settings.blendMode = lorvane::BlendMode::Translucent;
        settings.shadingModel = lorvane::ShadingModel::Unlit;
        materials.AddMaterial(settings);
        lorvane::Material& material = *materials.GetMaterial(name);
        material.AddTexture(texture);
        material.InitializeRenderResources();
    }
}

void SampleApplication::HandleKeys() {
    auto* window = static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle());
    if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
        RequestClose();
    }
    // One switch per press, however long the key is held.
    const bool spaceDown = glfwGetKey(window, GLFW_KEY_SPACE) == GLFW_PRESS;
    if (spaceDown && !bSpaceWasDown) {
        SwitchScene();
    }
    bSpaceWasDown = spaceDown;
}

void SampleApplication::RunSchedule() {
    for (const long frame : mOptions.switchAfterFrames) {
        if (frame == mFrameCount) {
            SwitchScene();
        }
    }
    if (mOptions.switchEverySeconds &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - mLastSwitch).count() >=
            *mOptions.switchEverySeconds) {
        SwitchScene();
    }
    for (const ScheduledResize& resize : mOptions.resizes) {
        if (resize.afterFrames == mFrameCount) {
            glfwSetWindowSize(static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle()),
                              resize.width, resize.height);
        }
    }
}

// The new scene is constructed now and becomes current in this frame's update.
void SampleApplication::SwitchScene() {
    mSceneIndex = (mSceneIndex + 1) % std::size(layout::kSceneOrder);
    mSceneManager->LoadScene(layout::kSceneOrder[mSceneIndex]);
    mLastSwitch = std::chrono::steady_clock::now();
}

// The cameras take the screen size from the application's settings, which the engine sets only
// at start-up; a minimised window (size 0) keeps the last real size.
void SampleApplication::FollowWindowSize() {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle()), &width,
                           &height);
    if (width > 0 && height > 0) {
        mWidth = static_cast<uint32_t>(width);
        mHeight = static_cast<uint32_t>(height);
    }
}

void SampleApplication::Draw() {
    CoreApplication::Draw();

    const auto now = std::chrono::steady_clock::now();
    if (mFrameCount > 0) {
        mFrameTimesMs.push_back(
            std::chrono::duration<double, std::milli>(now - mLastFrame).count());
    }
    mLastFrame = now;
    ++mFrameCount;

    const double elapsed = std::chrono::duration<double>(now - mStart).count();
    if ((mOptions.frames && mFrameCount >= *mOptions.frames) ||
        (mOptions.seconds && elapsed >= *mOptions.seconds)) {
        RequestClose();
    }
}

std::string SampleApplication::FrameTimeSummary() const {
    if (mFrameTimesMs.empty()) {
        return "frames " + std::to_string(mFrameCount);
    }
    std::vector<double> sorted = mFrameTimesMs;
    std::sort(sorted.begin(), sorted.end());
    const double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / sorted.size();
    const size_t p99Index = std::min(sorted.size() - 1, (sorted.size() * 99) / 100);
    char summary[128];
    std::snprintf(summary, sizeof summary, "frames %ld, mean %.2f ms, p99 %.2f ms", mFrameCount,
                  mean, sorted[p99Index]);
    return summary;
}

void SampleApplication::WriteScreenshot(const std::string& path) {
    // The last frame must have reached the window before it is read.
    mRenderer->WaitIdle();
    auto* window = static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle());
    Display* display = glfwGetX11Display();
    const Window xWindow = window != nullptr ? glfwGetX11Window(window) : 0;
    if (display == nullptr || xWindow == 0) {
        throw std::runtime_error("screenshot: no X11 window to read back");
    }
    XSync(display, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, xWindow, &attributes);
    XImage* image = XGetImage(display, xWindow, 0, 0, static_cast<unsigned int>(attributes.width),
                              static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        throw std::runtime_error("screenshot: the window could not be read back");
    }
    lorvane::ImageData shot(static_cast<unsigned int>(attributes.width),
                            static_cast<unsigned int>(attributes.height));
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.SetPixel(static_cast<unsigned int>(x), static_cast<unsigned int>(y),
                          lorvane::Color(Channel(pixel, image->red_mask),
                                         Channel(pixel, image->green_mask),
                                         Channel(pixel, image->blue_mask)));
        }
    }
    XDestroyImage(image);
    shot.WritePngFile(path.c_str());
}

void SampleApplication::RequestClose() {
    glfwSetWindowShouldClose(static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle()), GLFW_TRUE);
}
