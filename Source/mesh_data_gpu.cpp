/*
 * Holds one mesh's vertex streams in RAM and builds and owns the GPU resources for them. Data
 * comes either from the first mesh of a loaded Model (type Surface) or from CreateQuad2D (type
 * Sprite2D), and both paths end by recomputing byte sizes. Upload interleaves the separate streams
 * into the vertex struct for mMeshType, fills any empty stream with a default, and passes the
 * result and the indices to a render-resources object from the renderer. GetMeshRenderResources
 * uploads on demand, while ReleaseFromGPU and the destructor shut that object down. TakeContents
 * swaps everything with another instance, so existing holders of this object see the new data.
 */
#include "mesh_data_gpu.h"

#include "i_mesh_render_resources.h"
#include "i_renderer.h"
#include "mesh.h"
#include "model.h"
#include "model_material.h"

#include <utility>

namespace lorvane {

namespace {

// Per-vertex values used when a stream is empty: opaque white, the UV origin, a +Z normal and a +X
// tangent.
const glm::vec4 kDefaultColor(1.0f, 1.0f, 1.0f, 1.0f);
const glm::vec2 kDefaultTexCoord(0.0f, 0.0f);
const glm::vec3 kDefaultNormal(0.0f, 0.0f, 1.0f);
const glm::vec3 kDefaultTangent(1.0f, 0.0f, 0.0f);

// An empty stream counts as absent and yields the fallback for every index. For example, 4
// positions and no normals give kDefaultNormal four times. A non-empty stream is indexed directly,
// so it must have at least as many entries as there are positions.
template <typename T> const T& StreamAt(const std::vector<T>& stream, size_t i, const T& fallback) {
    return stream.empty() ? fallback : stream[i];
}

} // namespace

MeshDataGpu::MeshDataGpu(IRenderer* renderer) : mRenderer(renderer) {}

// Model throws std::runtime_error on a failed import, and the exception leaves this constructor.
MeshDataGpu::MeshDataGpu(const std::string& filename, IRenderer* renderer) : mRenderer(renderer) {
    LoadModel(filename);
}

MeshDataGpu::MeshDataGpu(const std::vector<unsigned char>& fileBytes, IRenderer* renderer)
    : mRenderer(renderer) {
    LoadModel(fileBytes);
}

// For a glTF, GLB or OBJ given as bytes, `neighbours` supplies the files it references; UVs are
// flipped, as with the other loaders.
MeshDataGpu::MeshDataGpu(const std::string& fileName, const std::vector<unsigned char>& fileBytes,
                         const ModelNeighbourReader& neighbours, IRenderer* renderer)
    : mRenderer(renderer) {
    CopyFirstMesh(Model(fileName, fileBytes, true, neighbours));
}

// When there is no renderer, ReleaseFromGPU returns at once and nothing is shut down.
MeshDataGpu::~MeshDataGpu() {
    ReleaseFromGPU();
}

void MeshDataGpu::LoadModel(std::string filename) {
    CopyFirstMesh(Model(filename, true));
}

void MeshDataGpu::LoadModel(const std::vector<unsigned char>& fileBytes) {
    CopyFirstMesh(Model(fileBytes, true));
}

void MeshDataGpu::CopyFirstMesh(const Model& model) {
    // Only the first mesh of a file is drawn; the others are ignored.
    if (model.HasMeshes()) {
        // HasMeshes guarantees front() exists.
        const Mesh& mesh = *model.Meshes().front();
        mPositions = mesh.Vertices();
        if (!mesh.VertexColors().empty()) {
            // Only the first colour channel is kept.
            mColor = mesh.VertexColors().front();
        }
        mNormals = mesh.Normals();
        if (!mesh.TextureCoordinates().empty()) {
            const std::vector<glm::vec3>& channel = mesh.TextureCoordinates().front();
            mTexCoords.reserve(channel.size());
            for (const glm::vec3& uvw : channel) {
                // The w component of each UV is dropped.
                mTexCoords.emplace_back(uvw.x, uvw.y);
            }
        }
        mTangents = mesh.Tangents();
        mIndices = mesh.Indices();
        if (const std::shared_ptr<ModelMaterial> material = mesh.GetMaterial()) {
            mFileMaterial.present = true;
            mFileMaterial.baseColor = material->BaseColor();
            mFileMaterial.texturePath = material->BaseColorTexture();
            mFileMaterial.embeddedTexture = material->EmbeddedBaseColorTexture();
        }
    }
    // This also runs when the model has no meshes, giving zero sizes; the type is still Surface,
    // but VertexCount is 0, so UploadToGPU creates no buffers.
    CalculateMeshParameters();
    mMeshType = MeshType::Surface;
}

void MeshDataGpu::CalculateMeshParameters() {
    // Sums every stream, including those the current type does not upload. With 4-byte floats, the
    // quad gives 4×8 + 4×16 + 4×8 = 128 vertex bytes and 6×4 = 24 index bytes.
    mSizeOfVerticesBytes =
        sizeof(glm::vec2) * mPositions2D.size() + sizeof(glm::vec3) * mPositions.size() +
        sizeof(glm::vec4) * mColor.size() + sizeof(glm::vec3) * mNormals.size() +
        sizeof(glm::vec2) * mTexCoords.size() + sizeof(glm::vec3) * mTangents.size();
    mSizeOfIndicesBytes = sizeof(unsigned int) * mIndices.size();
}

void MeshDataGpu::CreateQuad2D() {
    // A unit square centred on the origin, counter-clockwise from bottom-left; v is 1 along the
    // bottom edge, and the two triangles are 0-1-2 and 2-3-0.
    mPositions2D = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    mColor = {{1.0f, 0.0f, 0.0f, 1.0f},
              {0.0f, 1.0f, 0.0f, 1.0f},
              {0.0f, 0.0f, 1.0f, 1.0f},
              {1.0f, 1.0f, 1.0f, 1.0f}};
    mTexCoords = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    mIndices = {0, 1, 2, 2, 3, 0};
    CalculateMeshParameters();
    mMeshType = MeshType::Sprite2D;
}

void MeshDataGpu::TakeContents(MeshDataGpu& fresh) {
    // When this mesh is live and fresh is not, fresh is uploaded first, so after the swap this
    // object still holds working buffers and fresh holds the old handle, released later by fresh.
    if (IsOnGPU() && !fresh.IsOnGPU()) {
        fresh.UploadToGPU();
    }
    std::swap(mMeshType, fresh.mMeshType);
    std::swap(mPositions2D, fresh.mPositions2D);
    std::swap(mPositions, fresh.mPositions);
    std::swap(mColor, fresh.mColor);
    std::swap(mNormals, fresh.mNormals);
    std::swap(mTexCoords, fresh.mTexCoords);
    std::swap(mTangents, fresh.mTangents);
    std::swap(mIndices, fresh.mIndices);
    std::swap(mSizeOfVerticesBytes, fresh.mSizeOfVerticesBytes);
    std::swap(mSizeOfIndicesBytes, fresh.mSizeOfIndicesBytes);
    std::swap(mGpuHandle, fresh.mGpuHandle);
    std::swap(mFileMaterial, fresh.mFileMaterial);
    // mRenderer and mChanges are not swapped; only this object's counter records the replacement.
    ++mChanges;
}

std::vector<Vertex2D> MeshDataGpu::ComposeVertex2DBuffer() const {
    std::vector<Vertex2D> vertices;
    vertices.reserve(mPositions2D.size());
    for (size_t i = 0; i < mPositions2D.size(); ++i) {
        vertices.emplace_back(mPositions2D[i], StreamAt(mColor, i, kDefaultColor),
                              StreamAt(mTexCoords, i, kDefaultTexCoord));
    }
    return vertices;
}

std::vector<VertexPositionColorTexture> MeshDataGpu::ComposeUnlitBuffer() const {
    std::vector<VertexPositionColorTexture> vertices;
    vertices.reserve(mPositions.size());
    for (size_t i = 0; i < mPositions.size(); ++i) {
        vertices.emplace_back(mPositions[i], StreamAt(mColor, i, kDefaultColor),
                              StreamAt(mTexCoords, i, kDefaultTexCoord));
    }
    return vertices;
}

std::vector<VertexPositionColorTextureNormalTangent> MeshDataGpu::ComposeLitBuffer() const {
    std::vector<VertexPositionColorTextureNormalTangent> vertices;
    vertices.reserve(mPositions.size());
    for (size_t i = 0; i < mPositions.size(); ++i) {
        vertices.emplace_back(mPositions[i], StreamAt(mColor, i, kDefaultColor),
                              StreamAt(mTexCoords, i, kDefaultTexCoord),
                              StreamAt(mNormals, i, kDefaultNormal),
                              StreamAt(mTangents, i, kDefaultTangent));
    }
    return vertices;
}

size_t MeshDataGpu::VertexCount() const {
    switch (mMeshType) {
    case MeshType::Sprite2D:
        return mPositions2D.size();
    // Billboard and Surface both count 3D positions; None counts 0.
    case MeshType::Billboard:
    case MeshType::Surface:
        return mPositions.size();
    case MeshType::None:
        break;
    }
    return 0;
}

void MeshDataGpu::UploadToGPU() {
    // Without a renderer no handle is ever made, so the mesh never reports being on the GPU.
    if (mRenderer == nullptr) {
        return;
    }
    // Shutting down a handle that holds no buffers does nothing, so any old handle goes
    // through release and nothing it might hold is leaked.
    ReleaseFromGPU();
    // The handle takes ownership of the object the renderer returns.
    mGpuHandle.reset(mRenderer->ProvideMeshRenderResources());

    // Zero-sized buffers are never requested: a mesh without vertices keeps its empty handle
    // and stays off the GPU.
    if (VertexCount() == 0) {
        return;
    }
    switch (mMeshType) {
    case MeshType::Sprite2D:
        // Each type uploads its own vertex layout: 2D, unlit 3D, or lit 3D with normals and
        // tangents.
        mGpuHandle->CreateVertexBuffer(ComposeVertex2DBuffer());
        break;
    case MeshType::Billboard:
        mGpuHandle->CreateVertexBuffer(ComposeUnlitBuffer());
        break;
    case MeshType::Surface:
        mGpuHandle->CreateVertexBuffer(ComposeLitBuffer());
        break;
    case MeshType::None:
        // A None mesh keeps the new handle with no buffers in it.
        return;
    }
    // Without indices, only the vertex buffer exists.
    if (!mIndices.empty()) {
        mGpuHandle->CreateIndexBuffer(mIndices);
    }
}

void MeshDataGpu::ReleaseFromGPU() {
    if (mRenderer == nullptr || !mGpuHandle) {
        return;
    }
    // Shutdown runs before reset so the buffers are freed while the handle object still exists.
    mGpuHandle->Shutdown();
    mGpuHandle.reset();
}

bool MeshDataGpu::IsOnGPU() const {
    // An empty handle, such as one kept by a mesh with no vertices, reports false here.
    return mGpuHandle && mGpuHandle->IsOnGPU();
}

size_t MeshDataGpu::GetGpuVertexBufferSize() const {
    return mGpuHandle ? mGpuHandle->GetVertexBufferSize() : 0;
}

size_t MeshDataGpu::GetGpuIndexBufferSize() const {
    return mGpuHandle ? mGpuHandle->GetIndexBufferSize() : 0;
}

size_t MeshDataGpu::GetCpuVertexBufferSize() const {
    return mSizeOfVerticesBytes;
}

size_t MeshDataGpu::GetCpuIndexBufferSize() const {
    return mSizeOfIndicesBytes;
}

IMeshRenderResources* MeshDataGpu::GetMeshRenderResources() {
    // A mesh that cannot go on the GPU keeps the handle it got, so pointers handed out
    // earlier stay valid instead of being replaced on every call.
    const bool canUpload = !mGpuHandle || VertexCount() > 0;
    if (!IsOnGPU() && canUpload) {
        UploadToGPU();
    }
    return mGpuHandle.get();
}

const std::vector<glm::vec2>& MeshDataGpu::GetPositions2D() const {
    return mPositions2D;
}

const std::vector<glm::vec3>& MeshDataGpu::GetPositions() const {
    return mPositions;
}

const std::vector<glm::vec4>& MeshDataGpu::GetColors() const {
    return mColor;
}

const std::vector<glm::vec3>& MeshDataGpu::GetNormals() const {
    return mNormals;
}

const std::vector<glm::vec2>& MeshDataGpu::GetTexCoords() const {
    return mTexCoords;
}

const std::vector<glm::vec3>& MeshDataGpu::GetTangents() const {
    return mTangents;
}

const std::vector<unsigned int>& MeshDataGpu::GetIndices() const {
    return mIndices;
}

} // namespace lorvane
