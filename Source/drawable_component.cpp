/*
 * Ties a drawable to render resources: the constructor asks the context's renderer for a
 * render-resource object. Initialize looks up the named material and mesh in the context's caches
 * and hands both, with the texture cache, to that object. The names and the instanced flag must be
 * set before Initialize, since only Initialize reads them, and Shutdown releases the render
 * resources.
 */
#include "drawable_component.h"

#include "i_renderer.h"
#include "material.h"
#include "material_cache.h"
#include "mesh_data_gpu.h"
#include "model_cache.h"

#include <stdexcept>

namespace lorvane {

DrawableComponent::DrawableComponent(RenderResourceContext context)
    : mRenderContext(context),
      mRenderResources(context.renderer->ProvideRenderResources()) {}

void DrawableComponent::Initialize() {
    // The material is resolved first, so a missing material is reported before a missing mesh.
    ResolveMaterial();
    mMeshData = mRenderContext.meshCache->GetMeshResources(mMeshName).get();
    if (mMeshData == nullptr) {
        throw std::runtime_error("drawable mesh \"" + mMeshName +
                                 "\" is not in the model cache: load a model of that name "
                                 "(Content/Models/" + mMeshName + ".fbx) before initialising "
                                 "the drawable");
    }
    mRenderResources->Initialize(mMaterial, mMeshData, mRenderContext.textureCache);
}

void DrawableComponent::ResolveMaterial() {
    mMaterial = mRenderContext.materialCache->ProvideMaterial(
        mMaterialName, mRenderContext.textureCache, bInstanced);
    if (mMaterial == nullptr) {
        throw std::runtime_error("drawable material \"" + mMaterialName +
                                 "\" is not in the material cache: add it before initialising "
                                 "the drawable");
    }
    mMaterialParameters = mMaterial->PackMaterialParameters();
}

void DrawableComponent::Shutdown() {
    if (mRenderResources) {
        mRenderResources->Shutdown();
    }
}

void DrawableComponent::SetMaterialName(const std::string& materialName) {
    mMaterialName = materialName;
}

void DrawableComponent::SetMeshName(const std::string& meshName) { mMeshName = meshName; }

void DrawableComponent::RequireInitialized() const {
    // The material is set once its lookup succeeds and the mesh once its own does, so either
    // pointer being null means Initialize never ran or threw before finishing.
    if (mMaterial == nullptr || mMeshData == nullptr) {
        throw std::runtime_error("drawable with material \"" + mMaterialName + "\" and mesh \"" +
                                 mMeshName + "\" was drawn before Initialize");
    }
}

} // namespace lorvane
