#pragma once

#include "drawable_2d.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <vector>

namespace lorvane {

// One sprite of a SpriteBatch2D.
struct SpriteInstance {
    glm::vec2 position{0.0f};                 // centre, in the batch's own 2D space (world units)
    glm::vec2 size{1.0f};                     // width and height in world units
    float rotation = 0.0f;                    // degrees about +Z, as Drawable2D::SetRotation
    glm::vec4 color{1.0f};                    // multiplies the texture; alpha is opacity
    glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f}; // u0, v0, u1, v1 of the texture to show
};

// Any number of sprites drawn with one draw call: their corners are written on the CPU every
// frame straight into the renderer's per-frame vertex memory. The batch's own position,
// rotation and scale apply on top of each sprite's; sprites are drawn in index order, later
// over earlier. All sprites share the material and its texture.
class SpriteBatch2D : public Drawable2D {
public:
    // Material "Quad2D" unless SetMaterialName names another Sprite2D material.
    explicit SpriteBatch2D(RenderResourceContext context);

    // Resolves the material (no mesh: the batch brings its own quads). Throws
    // std::runtime_error naming a material that is not in the cache or not of the Sprite2D
    // domain.
    void Initialize() override;
    void Update(float deltaTime) override;
    // Records the batch's one draw; nothing at all when it holds no sprite.
    void Draw(const Camera2D& camera) override;

    // Takes effect at the next Initialize. MaterialCache::ProvideSpriteTintMaterial gives a
    // material whose texture the sprites' colours tint.
    using DrawableComponent::SetMaterialName;

    void Clear();
    // Index of the new sprite.
    size_t Add(const SpriteInstance& sprite);
    // Throws std::out_of_range past Count().
    SpriteInstance& At(size_t index);
    const SpriteInstance& At(size_t index) const;
    size_t Count() const;

private:
    std::vector<SpriteInstance> mSprites;
};

} // namespace lorvane
