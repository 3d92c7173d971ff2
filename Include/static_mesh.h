#pragma once

#include "drawable_3d.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace lorvane {

// A mesh from the model cache drawn with a 3D material.
class StaticMesh : public Drawable3D {
public:
    explicit StaticMesh(RenderResourceContext context);

    // Throws std::runtime_error naming a material, mesh or texture that is not loaded.
    void Initialize() override;
    void Update(float deltaTime) override;
    // Records the mesh's draw with the camera's view and projection.
    void Draw(const Camera& camera) override;

    // Samples this texture instead of the material's first, for this mesh only; empty: the
    // material's. Takes effect at the next Initialize. Drawables sharing a material and a
    // texture still share their descriptor sets.
    void SetTexture(const std::string& textureName);
    const std::string& GetTexture() const { return mTexture; }
    // Multiplies the material's vec4 parameter "baseColor" ("Lit3D" has one) for this mesh only;
    // white by default. Takes effect at once; a material without that parameter ignores it.
    void SetBaseColor(const glm::vec4& color) { mBaseColor = color; }
    const glm::vec4& GetBaseColor() const { return mBaseColor; }
    // Draws with the material the model file gives the mesh: its base colour texture (unless
    // SetTexture names another) and its base colour factor, which multiplies the material's
    // "baseColor". On by default for "Lit3D", off for other materials. A mesh whose file gives
    // no texture keeps the material's. Takes effect at the next Initialize.
    void UseModelMaterials(bool use) { mUseModelMaterials = use ? 1 : 0; }

private:
    // Whether the model file's material is used, by the setting or the material's default.
    bool UsesFileMaterial() const;
    // The model was reloaded since the drawable last looked: takes its file material's colour,
    // and its texture when that changed name.
    void FollowModel();

    std::string mTexture;
    // The texture of the file material drawn with, when it took the place of the material's.
    std::string mFileTexture;
    // SetTexture named a texture at the last Initialize: the file's never takes its place.
    bool bOwnTexture = false;
    // The mesh's change count the file material was taken at.
    uint64_t mMeshChanges = 0;
    glm::vec4 mBaseColor{1.0f};
    // -1: as the material's default.
    int mUseModelMaterials = -1;
    // The model file's base colour factor, when its materials are used.
    glm::vec4 mFileBaseColor{1.0f};
    // Where the packed parameters hold "baseColor", and the material's own value of it.
    bool bHasBaseColor = false;
    size_t mBaseColorOffset = 0;
    glm::vec4 mMaterialBaseColor{1.0f};
};

} // namespace lorvane
