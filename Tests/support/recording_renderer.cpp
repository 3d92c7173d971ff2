/*
 * Implements a mesh-only recording backend and a renderer that hands it out while tracking its
 * observers. Each provided handle gets the next id from the renderer's MeshBackendLog, and every
 * call on the handle adds a line to that same log, so order is comparable across handles. Handles
 * are returned from new and owned by the caller. RebuildResources drives the registered observers
 * through release and then rebuild.
 */
#include "recording_renderer.h"

#include "i_renderer_observer.h"

#include <algorithm>
#include <cstring>

namespace lorvane::test {

RecordingMeshResources::RecordingMeshResources(MeshBackendLog& log, int id) : mLog(log), mId(id) {}

RecordingMeshResources::~RecordingMeshResources() {
    // This runs on deletion whether or not Shutdown was called first, so both lines can appear for
    // one handle.
    mLog.calls.push_back("destroy " + std::to_string(mId));
}

template <typename V>
void RecordingMeshResources::StoreVertices(const std::vector<V>& vertices, const char* format) {
    // The vertices are stored as raw bytes; the log line counts vertices, not bytes.
    mVertexBytes.resize(vertices.size() * sizeof(V));
    // data() of an empty vector may be null, so the copy is skipped for an empty vector.
    if (!vertices.empty()) {
        std::memcpy(mVertexBytes.data(), vertices.data(), mVertexBytes.size());
    }
    // Any vertex upload, including an empty one, sets the flag; CreateIndexBuffer leaves it alone.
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
    // The size is in bytes, so six indices report 24.
    return mIndices.size() * sizeof(uint32_t);
}

void RecordingRenderer::RegisterObserver(IRendererObserver* observer) {
    // A repeat registration is ignored, so each observer is notified once per rebuild.
    if (std::find(mObservers.begin(), mObservers.end(), observer) == mObservers.end()) {
        mObservers.push_back(observer);
    }
}

void RecordingRenderer::UnregisterObserver(IRendererObserver* observer) {
    // Removes every copy of the pointer; an unknown pointer leaves the list unchanged.
    mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), observer), mObservers.end());
}

IMeshRenderResources* RecordingRenderer::ProvideMeshRenderResources() const {
    // Pre-increment makes the first handle id 1. mLog is mutable, which lets this const method
    // count and log.
    const int id = ++mLog.handlesProvided;
    mLog.calls.push_back("provide " + std::to_string(id));
    return new RecordingMeshResources(mLog, id);
}

void RecordingRenderer::RebuildResources() {
    // All observers release before any rebuilds, and both passes run in registration order.
    for (IRendererObserver* observer : mObservers) {
        observer->OnRenderResourcesRelease();
    }
    for (IRendererObserver* observer : mObservers) {
        observer->OnRenderResourcesRebuild();
    }
}

} // namespace lorvane::test
