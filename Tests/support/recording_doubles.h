#pragma once

#include "i_renderer.h"
#include "i_window_system.h"

#include <deque>
#include <string>
#include <vector>

namespace lorvane::test {

// One ordered log shared by the doubles, so tests can check the order across objects.
using CallLog = std::vector<std::string>;

// A window that asks to close after a set number of ShouldClose calls returned false.
class RecordingWindow : public IWindowSystem {
public:
    RecordingWindow(CallLog& log, IApplication* app = nullptr) : mLog(log), mApp(app) {}

    void CreateAppWindow(unsigned int width, unsigned int height,
                         const std::string& title) override {
        mLog.push_back("CreateAppWindow " + std::to_string(width) + "x" +
                       std::to_string(height) + " " + title);
    }
    void PollEvents() override { mLog.push_back("PollEvents"); }
    bool ShouldClose() const override { return mOpenIterations-- <= 0; }
    void* GetNativeHandle() const override { return nullptr; }
    bool IsFramebufferResized() const override { return false; }
    void ResetFramebufferResizedFlag() override {}
    void Shutdown() override { mLog.push_back("Window::Shutdown"); }
    const IApplication& GetApplication() override { return *mApp; }
    WindowResolution GetFullScreenResolution() const override { return mFullScreen; }

    mutable int mOpenIterations = 0;
    WindowResolution mFullScreen{1920, 1080};

private:
    CallLog& mLog;
    IApplication* mApp;
};

// A renderer whose BeginFrame answers come from a queue (true once it is empty).
class RecordingRenderer : public IRenderer {
public:
    explicit RecordingRenderer(CallLog& log) : mLog(log) {}

    void InitializeRenderer() override { mLog.push_back("InitializeRenderer"); }
    void DrawFrame() override { mLog.push_back("DrawFrame"); }
    bool BeginFrame() override {
        mLog.push_back("BeginFrame");
        if (mBeginFrameResults.empty()) {
            return true;
        }
        const bool result = mBeginFrameResults.front();
        mBeginFrameResults.pop_front();
        return result;
    }
    void BeginRenderPass() override { mLog.push_back("BeginRenderPass"); }
    void EndRenderPass() override { mLog.push_back("EndRenderPass"); }
    void EndFrame() override { mLog.push_back("EndFrame"); }
    void WaitIdle() override { mLog.push_back("WaitIdle"); }
    void ShutdownRenderer() override { mLog.push_back("ShutdownRenderer"); }
    void RegisterObserver(IRendererObserver*) override { mLog.push_back("RegisterObserver"); }
    void UnregisterObserver(IRendererObserver*) override { mLog.push_back("UnregisterObserver"); }
    IRenderResources* ProvideRenderResources() const override { return nullptr; }
    ITextureRenderResources* ProvideTextureRenderResources() const override { return nullptr; }
    IMaterialRenderResources* ProvideMaterialRenderResources() const override { return nullptr; }
    IMeshRenderResources* ProvideMeshRenderResources() const override { return nullptr; }

    std::deque<bool> mBeginFrameResults;

private:
    CallLog& mLog;
};

} // namespace lorvane::test
