/*
 * A 2D drawable that renders one coloured, optionally textured rectangle. Initialize passes the
 * texture name to the render resources before the base class initializes. It then records whether
 * the mesh is four corners indexed as two triangles. Only such a mesh takes Draw's batched path,
 * which writes four vertices into memory returned by MapDrawQuads; any other mesh, or a null
 * mapping, falls back to SubmitResources. In the code here, mTexture is read only in Initialize,
 * so a SetTexture call after that has no visible effect.
 */
#include "quad_2d.h"

#include "camera_2d.h"
#include "mesh_data_gpu.h"
#include "vertex_declarations.h"

#include <vector>

namespace lorvane {

Quad2D::Quad2D(RenderResourceContext context) : Drawable2D(context) {}

void Quad2D::Initialize() {
    // An empty name sends an empty list rather than a list holding one empty string.
    mRenderResources->SetTextures(mTexture.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{mTexture});
    Drawable2D::Initialize();
    // Corners 0,1,2 and 2,3,0: Draw writes exactly four vertices and relies on this order.
    const std::vector<unsigned int> quadIndices{0, 1, 2, 2, 3, 0};
    bQuadShaped = mMeshData != nullptr && mMeshData->GetPositions2D().size() == 4 &&
                  mMeshData->GetIndices() == quadIndices;
}

void Quad2D::Update(float deltaTime) {
    Drawable2D::Update(deltaTime);
}

void Quad2D::Draw(const Camera2D& camera) {
    RequireInitialized();
    Transformations2D transformations;
    transformations.model = mSceneComponent.GetModelMatrix();
    transformations.view = camera.GetWorldView();
    transformations.proj = camera.GetProjectionMatrix();
    // MapDrawQuads sets worldSpace. When it is true the corners are transformed here; otherwise
    // they are written in the mesh's local space.
    if (bQuadShaped) {
        bool worldSpace = false;
        Vertex2D* out =
            mRenderResources->MapDrawQuads(1, transformations, mMaterialParameters, worldSpace);
        // A null mapping skips the loop and falls through to the regular submission below.
        if (out != nullptr) {
            const std::vector<glm::vec2>& positions = mMeshData->GetPositions2D();
            const std::vector<glm::vec4>& colors = mMeshData->GetColors();
            const std::vector<glm::vec2>& texCoords = mMeshData->GetTexCoords();
            for (size_t i = 0; i < 4; ++i) {
                // In world space the quad merges with its neighbours of the same material.
                const glm::vec4 corner =
                    worldSpace ? transformations.model * glm::vec4(positions[i], 0.0f, 1.0f)
                               : glm::vec4(positions[i], 0.0f, 1.0f);
                // The mesh's corner colours only mark its orientation: their alpha counts, and
                // the quad's own colour tints it.
                const float alpha = colors.empty() ? 1.0f : colors[i].a;
                // Without texture coordinates, every corner gets (0,0).
                const glm::vec2 uv = texCoords.empty() ? glm::vec2(0.0f) : texCoords[i];
                out[i] = Vertex2D({corner.x, corner.y},
                                  {mColor.r, mColor.g, mColor.b, mColor.a * alpha}, uv);
            }
            return;
        }
    }
    mRenderResources->SubmitResources(transformations, mMaterialParameters);
}

void Quad2D::SetTexture(const std::string& textureName) {
    mTexture = textureName;
}

} // namespace lorvane
