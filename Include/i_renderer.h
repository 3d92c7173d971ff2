#pragma once

#include <string>

namespace lorvane {

class ImageData;
class IRendererObserver;
class IRenderResources;
class ITextureRenderResources;
class IMaterialRenderResources;
class IMeshRenderResources;
struct Lighting;
class IRenderTargetResources;

class IRenderer {
public:
    virtual void InitializeRenderer() = 0;
    // Renders and presents a frame that only clears the screen.
    virtual void DrawFrame() = 0;
    // False when the swap chain had to be rebuilt instead; the caller skips the frame.
    virtual bool BeginFrame() = 0;
    virtual void BeginRenderPass() = 0;
    virtual void EndRenderPass() = 0;
    virtual void EndFrame() = 0;
    virtual void WaitIdle() = 0;
    // The last presented frame as the window shows it: RGBA, top row first, the framebuffer's
    // size. Waits for the GPU. Throws std::runtime_error when there is no frame to read.
    virtual ImageData CaptureFrame() = 0;
    // Whether CaptureFrame can read the last presented frame. When it cannot (a renderer that
    // copies frames for capture only once asked), the call asks for it, and the next frame
    // presented can be captured.
    virtual bool PrepareCapture() { return true; }
    // How finished frames reach the window, as a phrase for logs ("the Vulkan swap chain").
    virtual std::string DescribePresentation() const { return "the host's own renderer"; }
    // The lights lit materials use from now on; the scene hands them over every frame before
    // its 3D draws. A renderer without lit materials ignores them.
    virtual void SetLighting(const Lighting& /*lighting*/) {}
    // Every backend object must have released its GPU objects before.
    virtual void ShutdownRenderer() = 0;
    virtual void RegisterObserver(IRendererObserver* observer) = 0;
    virtual void UnregisterObserver(IRendererObserver* observer) = 0;

    // Each returns a new backend object owned by the caller.
    virtual IRenderResources* ProvideRenderResources() const = 0;
    virtual ITextureRenderResources* ProvideTextureRenderResources() const = 0;
    virtual IMaterialRenderResources* ProvideMaterialRenderResources() const = 0;
    virtual IMeshRenderResources* ProvideMeshRenderResources() const = 0;
    // Null from a renderer that cannot draw into textures. Owned by the caller.
    virtual IRenderTargetResources* ProvideRenderTargetResources() const { return nullptr; }

    virtual ~IRenderer() = default;
};

} // namespace lorvane
