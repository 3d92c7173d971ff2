/*
 * Draws a list of sprite instances as one quad each, using a Sprite2D-domain material that
 * defaults to Quad2D. Each instance carries position, size, rotation, colour and a UV rectangle.
 * Add returns the index At uses to edit a sprite in place. Draw rebuilds every corner on each
 * call, so edits show on the next draw. Initialize must succeed before a non-empty Draw.
 */
#include "sprite_batch_2d.h"

#include "camera_2d.h"
#include "material.h"
#include "vertex_declarations.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <stdexcept>

namespace lorvane {

namespace {

const char* const kDefaultMaterial = "Quad2D";

} // namespace

SpriteBatch2D::SpriteBatch2D(RenderResourceContext context) : Drawable2D(context) {
    SetMaterialName(kDefaultMaterial);
}

void SpriteBatch2D::Initialize() {
    ResolveMaterial();
    // A material of another domain is rejected and mMaterial cleared, so a later Draw throws its
    // "before Initialize" error instead of drawing with it.
    if (mMaterial->GetMaterialSettings().materialDomain != MaterialDomain::Sprite2D) {
        const std::string name = mMaterialName;
        mMaterial = nullptr;
        throw std::runtime_error("sprite batch material \"" + name +
                                 "\" is not of the Sprite2D domain");
    }
    mMeshData = nullptr;
    mRenderResources->Initialize(mMaterial, nullptr, mRenderContext.textureCache);
}

void SpriteBatch2D::Update(float deltaTime) {
    Drawable2D::Update(deltaTime);
}

void SpriteBatch2D::Draw(const Camera2D& camera) {
    // An empty batch returns before the material check, so it draws nothing even when
    // uninitialised.
    if (mSprites.empty()) {
        return;
    }
    if (mMaterial == nullptr) {
        throw std::runtime_error("sprite batch with material \"" + mMaterialName +
                                 "\" was drawn before Initialize");
    }
    Transformations2D transformations;
    transformations.model = mSceneComponent.GetModelMatrix();
    transformations.view = camera.GetWorldView();
    transformations.proj = camera.GetProjectionMatrix();
    // With a batchable material the corners go to world space here, so the batch merges with
    // the quads around it; otherwise the shaders apply the batch's transformation.
    bool world = false;
    Vertex2D* out = mRenderResources->MapDrawQuads(mSprites.size(), transformations,
                                                   mMaterialParameters, world);
    // A null result means the quads go to a separate buffer from MapQuads and are submitted with
    // the transformations at the end.
    const bool streamed = out != nullptr;
    if (!streamed) {
        out = mRenderResources->MapQuads(mSprites.size());
    }
    const glm::mat4& model = transformations.model;
    // In world mode each corner gets the full model matrix; otherwise it stays in the batch's
    // local space.
    auto place = [&](const glm::vec2& corner) {
        if (!world) {
            return corner;
        }
        const glm::vec4 moved = model * glm::vec4(corner, 0.0f, 1.0f);
        return glm::vec2(moved.x, moved.y);
    };
    // Corners in the order of the Quad2D mesh: bottom-left, bottom-right, top-right, top-left;
    // the top edge shows v0 (image rows run top down).
    const float degreesToRadians = glm::pi<float>() / 180.0f;
    for (const SpriteInstance& sprite : mSprites) {
        const glm::vec2 half = 0.5f * sprite.size;
        // right and up are half-extent vectors; e.g. rotating a 4 x 2 sprite by 90° gives right
        // (0,2) and up (-1,0).
        glm::vec2 right{half.x, 0.0f};
        glm::vec2 up{0.0f, half.y};
        if (sprite.rotation != 0.0f) {
            const float radians = sprite.rotation * degreesToRadians;
            const float c = std::cos(radians);
            const float s = std::sin(radians);
            right = {c * half.x, s * half.x};
            up = {-s * half.y, c * half.y};
        }
        const glm::vec4& uv = sprite.uvRect;
        // E.g. uvRect (0,0,1,1) gives the top-left corner uv (0,0) and the bottom-right corner
        // (1,1).
        out[0] = Vertex2D(place(sprite.position - right - up), sprite.color, {uv.x, uv.w});
        out[1] = Vertex2D(place(sprite.position + right - up), sprite.color, {uv.z, uv.w});
        out[2] = Vertex2D(place(sprite.position + right + up), sprite.color, {uv.z, uv.y});
        out[3] = Vertex2D(place(sprite.position - right + up), sprite.color, {uv.x, uv.y});
        out += 4;
    }
    if (!streamed) {
        mRenderResources->SubmitQuads(transformations, mMaterialParameters, mSprites.size());
    }
}

void SpriteBatch2D::Clear() {
    mSprites.clear();
}

size_t SpriteBatch2D::Add(const SpriteInstance& sprite) {
    mSprites.push_back(sprite);
    // The index stays valid until Clear; At throws std::out_of_range for any index past the end.
    return mSprites.size() - 1;
}

SpriteInstance& SpriteBatch2D::At(size_t index) {
    return mSprites.at(index);
}

const SpriteInstance& SpriteBatch2D::At(size_t index) const {
    return mSprites.at(index);
}

size_t SpriteBatch2D::Count() const {
    return mSprites.size();
}

} // namespace lorvane
