#pragma once

#include "model.h"
#include "vertex_declarations.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lorvane {

class IMeshRenderResources;
class IRenderer;

// Which vertex format a mesh is interleaved into when it goes to the GPU.
enum class MeshType : int {
    None = 0,      // nothing is uploaded
    Sprite2D = 1,  // Vertex2D
    Billboard = 2, // VertexPositionColorTexture
    Surface = 3    // VertexPositionColorTextureNormalTangent
};

// The material a model file gives its first mesh, as drawables that use the model's own
// materials take it.
struct MeshFileMaterial {
    // False when the file gives the mesh no material.
    bool present = false;
    glm::vec4 baseColor{1.0f};
    // The base colour texture as the file names it; empty when none.
    std::string texturePath;
    // Its image bytes when the file carries it; released once decoded.
    std::vector<unsigned char> embeddedTexture;
    // The texture cache's name for it ("<model stem>/<texture stem>") once the model cache has
    // loaded it; empty while it is not loaded (none, missing or refused).
    std::string textureName;
};

// One drawable mesh: separate vertex streams and indices on the CPU, interleaved into the
// mesh type's vertex format on upload, and the renderer's mesh resources while on the GPU.
// An empty attribute stream stands for its default value at every vertex.
class MeshDataGpu {
public:
    // Meshes made without a renderer never reach the GPU.
    MeshDataGpu(IRenderer* renderer);
    // Both load the first mesh of the model; import failures throw std::runtime_error.
    MeshDataGpu(const std::string& filename, IRenderer* renderer);
    // The bytes are read as FBX.
    MeshDataGpu(const std::vector<unsigned char>& fileBytes, IRenderer* renderer);
    // The bytes are read in the format of `fileName`'s extension, their neighbours through
    // `neighbours` (see Model).
    MeshDataGpu(const std::string& fileName, const std::vector<unsigned char>& fileBytes,
                const ModelNeighbourReader& neighbours, IRenderer* renderer);
    ~MeshDataGpu();

    MeshDataGpu(const MeshDataGpu&) = delete;
    MeshDataGpu& operator=(const MeshDataGpu&) = delete;

    // Puts the mesh on the GPU, replacing what was there. A mesh without vertices gets no
    // buffers and stays off the GPU.
    void UploadToGPU();
    void ReleaseFromGPU();
    bool IsOnGPU() const;

    // Replaces the 2D streams and indices with the unit quad centred on the origin.
    void CreateQuad2D();

    // Takes `fresh`'s streams, file material and GPU buffers in place of this mesh's, so whoever
    // holds this mesh draws the new one from its next draw; this mesh's old contents go to
    // `fresh` (its buffers leave the GPU once no frame in flight reads them). When this mesh was
    // on the GPU, `fresh` is uploaded first, so a failed upload throws and changes nothing.
    void TakeContents(MeshDataGpu& fresh);
    // Counts TakeContents calls, so holders notice a replaced mesh with one comparison.
    uint64_t GetChanges() const { return mChanges; }

    size_t GetGpuVertexBufferSize() const;
    size_t GetGpuIndexBufferSize() const;
    // Bytes of the separate CPU streams, not of the interleaved GPU buffer.
    size_t GetCpuVertexBufferSize() const;
    size_t GetCpuIndexBufferSize() const;

    // Uploads first when the mesh is not on the GPU; null without a renderer. Not owned by
    // the caller.
    IMeshRenderResources* GetMeshRenderResources();

    const std::vector<glm::vec2>& GetPositions2D() const;
    const std::vector<glm::vec3>& GetPositions() const;
    const std::vector<glm::vec4>& GetColors() const;
    const std::vector<glm::vec3>& GetNormals() const;
    const std::vector<glm::vec2>& GetTexCoords() const;
    const std::vector<glm::vec3>& GetTangents() const;
    const std::vector<unsigned int>& GetIndices() const;
    const MeshFileMaterial& GetFileMaterial() const { return mFileMaterial; }
    MeshFileMaterial& GetFileMaterial() { return mFileMaterial; }

protected:
    void LoadModel(std::string filename);
    void LoadModel(const std::vector<unsigned char>& fileBytes);
    void CalculateMeshParameters();
    std::vector<Vertex2D> ComposeVertex2DBuffer() const;
    std::vector<VertexPositionColorTexture> ComposeUnlitBuffer() const;
    std::vector<VertexPositionColorTextureNormalTangent> ComposeLitBuffer() const;

private:
    void CopyFirstMesh(const Model& model);
    // Vertex count of the position stream that drives the mesh type's format.
    size_t VertexCount() const;

    IRenderer* mRenderer = nullptr;
    MeshType mMeshType = MeshType::None;
    std::vector<glm::vec2> mPositions2D;
    std::vector<glm::vec3> mPositions;
    std::vector<glm::vec4> mColor;
    std::vector<glm::vec3> mNormals;
    std::vector<glm::vec2> mTexCoords;
    std::vector<glm::vec3> mTangents;
    std::vector<unsigned int> mIndices;
    size_t mSizeOfVerticesBytes = 0;
    size_t mSizeOfIndicesBytes = 0;
    std::unique_ptr<IMeshRenderResources> mGpuHandle;
    MeshFileMaterial mFileMaterial;
    uint64_t mChanges = 0;
};

} // namespace lorvane
