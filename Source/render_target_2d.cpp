/*
 * Owns an offscreen 2D drawing surface. Initialize registers a texture of mSize in the texture
 * cache and asks the renderer for resources that draw into it. Draw then clears that texture with
 * the clear colour and draws every added drawable through the set camera, or through a default
 * camera sized to the target. Drawables are raw pointers the caller keeps alive, and Clear only
 * forgets them. Shutdown releases the resources and the texture's GPU copy, while SetSize re-runs
 * Initialize only when the target is already initialised.
 */
#include "render_target_2d.h"

#include "camera_2d.h"
#include "drawable_2d.h"
#include "i_render_target_resources.h"
#include "i_renderer.h"
#include "texture_cache.h"

#include <stdexcept>
#include <utility>

namespace lorvane {

RenderTarget2D::RenderTarget2D(RenderResourceContext context, std::string textureName,
                               glm::uvec2 size)
    : mContext(context), mTextureName(std::move(textureName)), mSize(size) {}

RenderTarget2D::~RenderTarget2D() = default;

void RenderTarget2D::Initialize() {
    // Shutdown comes first so a repeated Initialize, as SetSize does, releases the old resources
    // and GPU texture before new ones are made under the same name.
    Shutdown();
    // A zero side is rejected before anything is registered; e.g. a 0 x 600 target throws and is
    // left uninitialised, since Shutdown has already reset mResources.
    if (mSize.x == 0 || mSize.y == 0) {
        throw std::runtime_error("render target \"" + mTextureName + "\" has size " +
                                 std::to_string(mSize.x) + " x " + std::to_string(mSize.y) +
                                 ": give it a width and height of at least 1");
    }
    // Held in a unique_ptr so a throw below frees it; a null renderer and a renderer that provides
    // no render-target resources both give null here.
    std::unique_ptr<IRenderTargetResources> resources(
        mContext.renderer != nullptr ? mContext.renderer->ProvideRenderTargetResources() : nullptr);
    if (!resources || mContext.textureCache == nullptr) {
        throw std::runtime_error("render target \"" + mTextureName +
                                 "\" needs a renderer that draws into textures and the texture "
                                 "cache: initialise it once the engine runs");
    }
    // The texture entry must exist before resources->Initialize, which receives the cache and the
    // name to draw into.
    mContext.textureCache->AddRenderTarget(mTextureName, mSize.x, mSize.y);
    resources->Initialize(mContext.textureCache, mTextureName);
    // Stored only after both steps succeed, so a set mResources is the "initialised" marker that
    // Shutdown, SetSize, Capture and Draw test.
    mResources = std::move(resources);
    // Rebuilt on every Initialize, so after a resize the default camera's viewport matches the new
    // size.
    mDefaultCamera = std::make_unique<Camera2D>(glm::vec2(mSize));
}

void RenderTarget2D::Shutdown() {
    // Returning early when uninitialised lets Shutdown be called any number of times.
    if (!mResources) {
        return;
    }
    mResources->Shutdown();
    mResources.reset();
    // The cache is used unchecked because Initialize only sets mResources when the cache was
    // non-null.
    mContext.textureCache->ReleaseTextureFromGPU(mTextureName);
}

void RenderTarget2D::SetClearColor(const glm::vec4& rgba) {
    mClearColor = rgba;
}

void RenderTarget2D::SetCamera(std::shared_ptr<Camera2D> camera) {
    mCamera = std::move(camera);
}

void RenderTarget2D::Add(Drawable2D* drawable) {
    mDrawables.push_back(drawable);
}

void RenderTarget2D::Clear() {
    mDrawables.clear();
}

void RenderTarget2D::SetSize(glm::uvec2 size) {
    // An equal size returns at once instead of rebuilding the GPU texture.
    if (size == mSize) {
        return;
    }
    mSize = size;
    // Before Initialize only the stored size changes, and the next Initialize uses it.
    if (mResources) {
        Initialize();
    }
}

ImageData RenderTarget2D::Capture() {
    if (!mResources) {
        throw std::runtime_error("render target \"" + mTextureName +
                                 "\" was captured before Initialize");
    }
    return mResources->Capture();
}

const Camera2D& RenderTarget2D::ActiveCamera() const {
    // A camera set with SetCamera wins; otherwise the one made by Initialize is used.
    return mCamera ? *mCamera : *mDefaultCamera;
}

void RenderTarget2D::Update(float deltaTime) {
    if (mCamera) {
        mCamera->SetViewportSize(static_cast<float>(mSize.x), static_cast<float>(mSize.y));
    }
    for (Drawable2D* drawable : mDrawables) {
        drawable->Update(deltaTime);
    }
}

void RenderTarget2D::Draw() {
    if (!mResources) {
        throw std::runtime_error("render target \"" + mTextureName +
                                 "\" was drawn before Initialize");
    }
    if (mCamera) {
        // The user camera's viewport is forced to the target size each frame, so it projects onto
        // the target rather than the window.
        mCamera->SetViewportSize(static_cast<float>(mSize.x), static_cast<float>(mSize.y));
    }
    const Camera2D& camera = ActiveCamera();
    mResources->BeginPass(mClearColor);
    try {
        for (Drawable2D* drawable : mDrawables) {
            drawable->Draw(camera);
        }
    } catch (...) {
        // The frame stays well formed for whoever handles the error.
        mResources->EndPass();
        throw;
    }
    mResources->EndPass();
}

} // namespace lorvane
