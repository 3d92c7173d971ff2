#pragma once

#include "image_data.h"
#include "render_resource_context.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

namespace lorvane {

class Camera2D;
class Drawable2D;
class IRenderTargetResources;

// A texture that 2D drawables are drawn into every frame, in a pass of its own before the
// window's (a minimap, a split screen, a low-resolution game scaled up). The texture cache
// knows it by its name, so any material samples it (Material::AddTexture, Quad2D::SetTexture,
// a batch's tinting material). It has the window's colour format and sample count, lives
// through window resizes untouched, and is rebuilt only when its own size changes.
class RenderTarget2D {
public:
    RenderTarget2D(RenderResourceContext context, std::string textureName, glm::uvec2 size);
    ~RenderTarget2D();
    RenderTarget2D(const RenderTarget2D&) = delete;
    RenderTarget2D& operator=(const RenderTarget2D&) = delete;

    // From here on the texture cache knows it as textureName (replacing any texture of that
    // name); cleared to transparent black until first drawn. Throws std::runtime_error for a
    // zero size or a renderer that cannot draw into textures.
    void Initialize();
    // Takes the texture off the GPU (the cache keeps its name); harmless when repeated. The
    // drawables stay listed and are not shut down.
    void Shutdown();
    // Default transparent black.
    void SetClearColor(const glm::vec4& rgba);
    // Null: centred on the target, one world unit one pixel. The target gives the camera its
    // own size as the viewport every frame.
    void SetCamera(std::shared_ptr<Camera2D> camera);
    // Drawn into the target every frame, in this order; not owned. Their Update runs with the
    // scene's (Scene::mRenderTargets2D).
    void Add(Drawable2D* drawable);
    // Forgets the drawables.
    void Clear();
    glm::uvec2 GetSize() const { return mSize; }
    // A new size rebuilds the texture (drawables showing it follow from their next draw) and
    // its content is drawn anew in the next frame. Throws like Initialize.
    void SetSize(glm::uvec2 size);
    const std::string& GetTextureName() const { return mTextureName; }
    // Its last contents, RGBA, top row first; waits for the GPU. Throws std::runtime_error
    // before Initialize.
    ImageData Capture();

    // Called by the scene every frame, before the window's pass.
    void Update(float deltaTime);
    // Records the target's pass. Throws std::runtime_error naming the target when one of its
    // drawables samples the target itself.
    void Draw();

private:
    const Camera2D& ActiveCamera() const;

    RenderResourceContext mContext;
    std::string mTextureName;
    glm::uvec2 mSize{0u};
    glm::vec4 mClearColor{0.0f};
    std::shared_ptr<Camera2D> mCamera;
    std::unique_ptr<Camera2D> mDefaultCamera;
    std::vector<Drawable2D*> mDrawables;
    std::unique_ptr<IRenderTargetResources> mResources;
};

} // namespace lorvane
