#include "sample_application.h"

#include "i_window_system.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <utility>

SampleApplication::SampleApplication(SampleOptions options) : mOptions(std::move(options)) {}

void SampleApplication::Update(float deltaTime) {
    auto* window = static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle());
    if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
        RequestClose();
    }

    CoreApplication::Update(deltaTime);
}

void SampleApplication::Draw() {
    CoreApplication::Draw();

    const auto now = std::chrono::steady_clock::now();
    if (mFrameCount > 0) {
        mFrameTimesMs.push_back(std::chrono::duration<double, std::milli>(now - mLastFrame).count());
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

void SampleApplication::RequestClose() {
    glfwSetWindowShouldClose(static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle()),
                             GLFW_TRUE);
}
