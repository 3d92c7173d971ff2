#pragma once

#include "drawable_3d.h"

#include <glm/glm.hpp>

#include <string>
#include <vector>

namespace lorvane {

// One copy of an InstancedMesh's mesh: placed by `transform` (under the drawable's own
// transform) and tinted by `color`, which multiplies the material's base colour.
struct MeshInstance {
    glm::mat4 transform{1.0f};
    glm::vec4 color{1.0f};
};

static_assert(sizeof(MeshInstance) == 80, "instances are copied byte for byte to the GPU");

// One mesh drawn many times in one draw call. Subclasses name the mesh, and the material when it
// is not "Lit3D"; "Lit3D" and "BasicTexture3D" work as they are, and a host material X works
// once its project has the shader pair "XInstanced" (see docs/3d.md).
class InstancedMesh : public Drawable3D {
public:
    explicit InstancedMesh(RenderResourceContext context);

    // Throws std::runtime_error naming a material or mesh that is not loaded.
    void Initialize() override;
    void Update(float deltaTime) override;
    // Copies the instances into the frame's instance stream and records one draw of all of them;
    // none draws nothing.
    void Draw(const Camera& camera) override;

    // Read every frame: change, add or remove instances at any time; any count.
    std::vector<MeshInstance>& Instances() { return mInstances; }
    const std::vector<MeshInstance>& Instances() const { return mInstances; }

    // Samples this texture instead of the material's first, for every instance of this drawable;
    // empty: the material's. Takes effect at the next Initialize, which throws naming a texture
    // that is not loaded.
    void SetTexture(const std::string& textureName) { mTexture = textureName; }
    const std::string& GetTexture() const { return mTexture; }

private:
    std::vector<MeshInstance> mInstances;
    std::string mTexture;
};

} // namespace lorvane
