/*
 * A 3D drawable that draws many copies of one mesh in a single submit, using the Lit3D material
 * and at most one texture. Draw copies the instance list into the buffer mapped by the render
 * resources, then submits the instance count with one shared model, view and projection.
 */
#include "instanced_mesh.h"

#include "camera.h"
#include "vertex_declarations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace lorvane {

InstancedMesh::InstancedMesh(RenderResourceContext context) : Drawable3D(context) {
    SetMaterialName("Lit3D");
    bInstanced = true;
}

void InstancedMesh::Initialize() {
    mRenderResources->SetTextures(mTexture.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{mTexture});
    Drawable3D::Initialize();
}

void InstancedMesh::Update(float deltaTime) {
    Drawable3D::Update(deltaTime);
}

void InstancedMesh::Draw(const Camera& camera) {
    RequireInitialized();
    MeshInstance* out = mRenderResources->MapInstances(mInstances.size());
    // A failed mapping skips this frame's draw entirely.
    if (out == nullptr) {
        return;
    }
    std::copy(mInstances.begin(), mInstances.end(), out);
    Transformations3D transformations;
    transformations.model = mSceneComponent.GetWorldMatrix();
    transformations.view = camera.ViewMatrix();
    transformations.proj = camera.ProjectionMatrix();
    mRenderResources->SubmitInstances(transformations, mMaterialParameters, mInstances.size());
}

} // namespace lorvane
