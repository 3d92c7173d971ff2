#pragma once

#include "core_application.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A window size to set once a number of frames have been drawn.
struct ScheduledResize {
    long afterFrames = 0;
    int width = 0;
    int height = 0;
};

// How long the sample runs, what it does on its own and what it leaves behind.
struct SampleOptions {
    std::optional<long> frames;
    std::optional<double> seconds;
    std::string screenshotPath;
    bool usePackage = false;
    // Animations advance by a fixed time step per frame instead of the measured time.
    bool fixedStep = false;
    // Frame counts after which the next scene is loaded.
    std::vector<long> switchAfterFrames;
    // Seconds between automatic scene switches.
    std::optional<double> switchEverySeconds;
    std::vector<ScheduledResize> resizes;
};

// The engine's application with a frame budget, keyboard controls and frame-time statistics.
class SampleApplication : public lorvane::CoreApplication {
public:
    explicit SampleApplication(SampleOptions options);

    // The engine's start-up, then the sample's own materials.
    void Initialize() override;
    void Update(float deltaTime) override;
    void Draw() override;

    // "frames N, mean X ms, p99 Y ms" over every presented frame.
    std::string FrameTimeSummary() const;
    // How frames reach the window: the swap chain, or shared memory on an X server without
    // DRI3 when the device renders in software.
    std::string PresentationSummary() const;

    // Writes the last presented frame as a PNG (call it after Run, before Shutdown). Throws
    // std::runtime_error when the frame cannot be captured or the file written.
    void WriteScreenshot(const std::string& path);

private:
    void AddHostMaterials();
    void HandleKeys();
    void RunSchedule();
    // The last hot reload event, in the window title.
    void ShowReloads();
    void SwitchScene();
    void RequestClose();

    SampleOptions mOptions;
    size_t mSceneIndex = 0;
    std::chrono::steady_clock::time_point mLastSwitch = std::chrono::steady_clock::now();
    long mFrameCount = 0;
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point mLastFrame{};
    std::vector<double> mFrameTimesMs;
};
