#include "recording_doubles.h"

#include "i_renderer_observer.h"

#include <algorithm>
#include <cstring>

namespace lorvane::test {

RecordingMeshResources::RecordingMeshResources(MeshBackendLog& log, int id) : mLog(log), mId(id) {}

RecordingMeshResources::~RecordingMeshResources() {
    mLog.calls.push_back("destroy " + std::to_string(mId));
}

template <typename V>
void RecordingMeshResources::StoreVertices(const std::vector<V>& vertices, const char* format) {
    mVertexBytes.resize(vertices.size() * sizeof(V));
    if (!vertices.empty()) {
        std::memcpy(mVertexBytes.data(), vertices.data(), mVertexBytes.size());
    }
    bIsOnGPU = true;
    mLog.calls.push_back("vertex " + std::to_string(mId) + " " + format + " x" +
                         std::to_string(vertices.size()));
}

void RecordingMeshResources::CreateVertexBuffer(std::vector<Vertex2D> vertices) {
    StoreVertices(vertices, "Vertex2D");
}

void RecordingMeshResources::CreateVertexBuffer(std::vector<VertexPositionColorTexture> vertices) {
    StoreVertices(vertices, "VertexPositionColorTexture");
}

void RecordingMeshResources::CreateVertexBuffer(
    std::vector<VertexPositionColorTextureNormalTangent> vertices) {
    StoreVertices(vertices, "VertexPositionColorTextureNormalTangent");
}

void RecordingMeshResources::CreateIndexBuffer(std::vector<uint32_t> indices) {
    mIndices = std::move(indices);
    mLog.calls.push_back("index " + std::to_string(mId) + " x" + std::to_string(mIndices.size()));
}

bool RecordingMeshResources::IsOnGPU() const {
    return bIsOnGPU;
}

void RecordingMeshResources::Shutdown() {
    bIsOnGPU = false;
    mLog.calls.push_back("shutdown " + std::to_string(mId));
}

size_t RecordingMeshResources::GetVertexBufferSize() const {
    return mVertexBytes.size();
}

size_t RecordingMeshResources::GetIndexBufferSize() const {
    return mIndices.size() * sizeof(uint32_t);
}

IMeshRenderResources* RecordingRenderer::ProvideMeshRenderResources() const {
    const int id = ++meshLog.handlesProvided;
    meshLog.calls.push_back("provide " + std::to_string(id));
    return new RecordingMeshResources(meshLog, id);
}

void RecordingRenderer::RebuildResources() {
    for (IRendererObserver* observer : observers) {
        observer->OnRenderResourcesRelease();
    }
    for (IRendererObserver* observer : observers) {
        observer->OnRenderResourcesRebuild();
    }
}

} // namespace lorvane::test
