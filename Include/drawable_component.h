#pragma once

#include "i_render_resources.h"
#include "material_types.h"
#include "render_resource_context.h"

#include <memory>
#include <string>

namespace lorvane {

class Material;
class MeshDataGpu;

// A scene object that ends up on screen: a material and a mesh resolved by name through the
// caches, the material's parameters packed once, and the per-drawable GPU resources.
class DrawableComponent {
public:
    // Creates the per-drawable GPU resources object (nothing on the GPU yet).
    explicit DrawableComponent(RenderResourceContext context);
    virtual ~DrawableComponent() = default;
    DrawableComponent(const DrawableComponent&) = delete;
    DrawableComponent& operator=(const DrawableComponent&) = delete;

    // Resolves the material and mesh, packs the parameters and builds the GPU resources.
    // Throws std::runtime_error naming a material or mesh that is not in its cache.
    virtual void Initialize();
    virtual void Update(float deltaTime) = 0;
    // Releases the GPU resources; harmless when repeated.
    virtual void Shutdown();

protected:
    // Take effect at the next Initialize.
    void SetMaterialName(const std::string& materialName);
    void SetMeshName(const std::string& meshName);
    // Throws std::runtime_error when the drawable is drawn before Initialize.
    void RequireInitialized() const;
    // Looks mMaterialName up and packs its parameters; throws std::runtime_error naming a
    // material that is not in the cache.
    void ResolveMaterial();

    RenderResourceContext mRenderContext;
    std::unique_ptr<IRenderResources> mRenderResources;
    std::string mMaterialName;
    std::string mMeshName;
    Material* mMaterial = nullptr;
    PackedMaterialData mMaterialParameters;
    MeshDataGpu* mMeshData = nullptr;
    // Draws many instances: the material's instanced variant is used.
    bool bInstanced = false;
};

} // namespace lorvane
