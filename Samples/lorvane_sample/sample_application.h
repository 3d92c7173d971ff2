#pragma once

#include "core_application.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// How long the sample runs and what it leaves behind.
struct SampleOptions {
    std::optional<long> frames;
    std::optional<double> seconds;
    std::string screenshotPath;
    bool usePackage = false;
};

// The engine's application with a frame budget, keyboard controls and frame-time statistics.
class SampleApplication : public lorvane::CoreApplication {
public:
    explicit SampleApplication(SampleOptions options);

    void Update(float deltaTime) override;
    void Draw() override;

    // "frames N, mean X ms, p99 Y ms" over every presented frame.
    std::string FrameTimeSummary() const;

    // Reads back what the window shows (call it after Run, before Shutdown) and writes it as a
    // PNG. Throws std::runtime_error when the window cannot be read or the file written.
    void WriteScreenshot(const std::string& path);

private:
    void RequestClose();

    SampleOptions mOptions;
    long mFrameCount = 0;
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point mLastFrame{};
    std::vector<double> mFrameTimesMs;
};
