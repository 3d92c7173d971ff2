/*
 * SampleApplication layers the sample's behaviour over the engine's CoreApplication. Initialize
 * lets the engine start up, then registers two translucent sprite materials. Each Update handles
 * keys, runs the option-driven schedule of scene switches and window resizes, and shows the newest
 * hot-reload event before handing over to the engine's update. Draw lets the engine draw, then
 * records the time between frames and asks the window to close once the frame or seconds budget is
 * used up. The schedule reads mFrameCount, which only Draw raises, so an entry of N fires in the
 * update that follows the Nth drawn frame.
 */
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

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <numeric>
#include <utility>

namespace {

namespace layout = sample::layout;

} // namespace

// With fixedStep set, animations advance by kFixedStepSeconds every frame, so runs at different
// real frame rates reach the same poses.
SampleApplication::SampleApplication(SampleOptions options) : mOptions(std::move(options)) {
    if (mOptions.fixedStep) {
        SetFixedTimeStep(layout::kFixedStepSeconds);
    }
}

void SampleApplication::Initialize() {
    CoreApplication::Initialize();
    // Runs after the engine's start-up, because it reaches the material cache through
    // mSceneManager.
    AddHostMaterials();
}

void SampleApplication::Update(float deltaTime) {
    HandleKeys();
    // Switches and resizes come before the engine's update, so a scene loaded here is already
    // current in this frame's update.
    RunSchedule();
    ShowReloads();
    CoreApplication::Update(deltaTime);
}

// With hot reload on, the last file reloaded (a texture, shader, model or font, or one refused,
// and why) shows in the title bar.
void SampleApplication::ShowReloads() {
    // Only the newest event reaches the title; any earlier ones taken in the same frame are not
    // shown.
    const std::vector<std::string> events = TakeReloadEvents();
    if (!events.empty()) {
        const std::string title = mAppName + ": " + events.back();
        glfwSetWindowTitle(static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle()),
                           title.c_str());
    }
}

// Sprites blended by their texture's alpha. The engine loads a material's shaders from a folder
// named after it; the build stages the built-in sprite shaders under these names.
void SampleApplication::AddHostMaterials() {
    lorvane::MaterialCache& materials = *mSceneManager->GetRenderResourceContext().materialCache;
    const std::pair<const char*, const char*> hostMaterials[] = {
        {layout::kTranslucentSpriteMaterial, layout::kSpriteTexture},
        {layout::kTextLineMaterial, layout::kTextLineTexture},
    };
    // Each pair is a material name and the single texture it samples; every one gets the same
    // sprite domain, translucent blending and unlit shading.
    for (const auto& [name, texture] : hostMaterials) {
        lorvane::MaterialSettings settings;
        settings.materialName = name;
        settings.materialDomain = lorvane::MaterialDomain::Sprite2D;
        settings.blendMode = lorvane::BlendMode::Translucent;
        settings.shadingModel = lorvane::ShadingModel::Unlit;
        materials.AddMaterial(settings);
        // Dereferenced unchecked: it relies on AddMaterial having just stored a material under
        // this name.
        lorvane::Material& material = *materials.GetMaterial(name);
        material.AddTexture(texture);
        material.InitializeRenderResources();
    }
}

void SampleApplication::HandleKeys() {
    const lorvane::Input& input = GetInput();
    if (input.WasKeyPressed(GLFW_KEY_ESCAPE)) {
        RequestClose();
    }
    // One switch per press, however long the key is held.
    if (input.WasKeyPressed(GLFW_KEY_SPACE)) {
        SwitchScene();
    }
}

void SampleApplication::RunSchedule() {
    // Each listed frame equal to the count switches once, so a count listed twice moves two scenes
    // on in one update.
    for (const long frame : mOptions.switchAfterFrames) {
        if (frame == mFrameCount) {
            SwitchScene();
        }
    }
    // Measured from mLastSwitch, which every switch resets, Space included: with 5 s set, a press
    // at 3 s pushes the next automatic switch to 8 s.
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
    // Wraps through the four names in kSceneOrder: from index 3 the next is 0. The index starts at
    // 0, the start scene, so the first switch loads Cube.
    mSceneIndex = (mSceneIndex + 1) % std::size(layout::kSceneOrder);
    mSceneManager->LoadScene(layout::kSceneOrder[mSceneIndex]);
    mLastSwitch = std::chrono::steady_clock::now();
}

void SampleApplication::Draw() {
    CoreApplication::Draw();

    const auto now = std::chrono::steady_clock::now();
    // Before the first frame there is no interval to measure, so N frames give N-1 samples.
    if (mFrameCount > 0) {
        mFrameTimesMs.push_back(
            std::chrono::duration<double, std::milli>(now - mLastFrame).count());
    }
    mLastFrame = now;
    ++mFrameCount;

    // mStart is set at construction, so the seconds budget also counts start-up time.
    const double elapsed = std::chrono::duration<double>(now - mStart).count();
    // Either budget ends the run; with neither set, the sample itself closes only on Escape.
    if ((mOptions.frames && mFrameCount >= *mOptions.frames) ||
        (mOptions.seconds && elapsed >= *mOptions.seconds)) {
        RequestClose();
    }
}

std::string SampleApplication::PresentationSummary() const {
    return "frames reach the window through " + mRenderer->DescribePresentation();
}

std::string SampleApplication::FrameTimeSummary() const {
    if (mFrameTimesMs.empty()) {
        return "frames " + std::to_string(mFrameCount);
    }
    std::vector<double> sorted = mFrameTimesMs;
    std::sort(sorted.begin(), sorted.end());
    const double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / sorted.size();
    // The sample at 99 percent of the sorted count: 250 frame times give index 247, and a single
    // one gives index 0.
    const size_t p99Index = std::min(sorted.size() - 1, (sorted.size() * 99) / 100);
    char summary[128];
    std::snprintf(summary, sizeof summary, "frames %ld, mean %.2f ms, p99 %.2f ms", mFrameCount,
                  mean, sorted[p99Index]);
    return summary;
}

void SampleApplication::WriteScreenshot(const std::string& path) {
    CaptureFrame().WritePngFile(path.c_str());
}

void SampleApplication::RequestClose() {
    // Only raises GLFW's should-close flag on the native window; the current frame still finishes.
    glfwSetWindowShouldClose(static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle()), GLFW_TRUE);
}
