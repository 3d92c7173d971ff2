#pragma once

#include "drawable_2d.h"

#include <glm/glm.hpp>

#include <string>

namespace lorvane {

// A textured quad. Subclasses name the material and mesh, normally "Quad2D" for both. With a
// batchable material (every built-in sprite material is one) consecutive quads that share the
// material, texture, parameters and camera are merged into one draw.
class Quad2D : public Drawable2D {
public:
    explicit Quad2D(RenderResourceContext context);

    // Throws std::runtime_error naming a material, mesh or texture that is not loaded.
    void Initialize() override;
    void Update(float deltaTime) override;
    // Records the quad's draw with the camera's world view and projection.
    void Draw(const Camera2D& camera) override;

    // Shows this texture instead of the material's, for this quad only; empty: the material's.
    // Takes effect at the next Initialize.
    void SetTexture(const std::string& textureName);
    const std::string& GetTexture() const { return mTexture; }
    // Multiplies the texture for this quad only; alpha is opacity. White by default. Takes
    // effect at once with a batchable material; other materials draw their mesh as it is.
    void SetColor(const glm::vec4& color) { mColor = color; }
    const glm::vec4& GetColor() const { return mColor; }

private:
    std::string mTexture;
    glm::vec4 mColor{1.0f};
    // The mesh is the unit quad's shape (four corners, two triangles), which merged draws take.
    bool bQuadShaped = false;
};

} // namespace lorvane
