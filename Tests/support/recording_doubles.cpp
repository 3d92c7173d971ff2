/*
 * Implements recording mesh and texture backends and the renderer methods that hand them out. Each
 * backend adds one line per call to a log owned by the RecordingRenderer, naming itself by the id
 * the renderer's counter gave it. Tests can therefore check the order of provide, upload, shutdown
 * and destroy across handles. The renderer returns plain new objects that the caller deletes, and
 * each deletion logs destroy. RebuildResources replays the release-then-rebuild sequence on the
 * registered observers.
 */
#include "recording_doubles.h"

#include "i_renderer_observer.h"
#include "image_data.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lorvane::test {

RecordingMeshResources::RecordingMeshResources(MeshBackendLog& log, int id) : mLog(log), mId(id) {}

// Destroy is logged apart from shutdown, so a test can tell a released handle from a deleted one.
RecordingMeshResources::~RecordingMeshResources() {
    mLog.calls.push_back("destroy " + std::to_string(mId));
}

template <typename V>
void RecordingMeshResources::StoreVertices(const std::vector<V>& vertices, const char* format) {
    // The vertices are kept as raw bytes, but the log counts vertices. Four Vertex2D values log
    // "vertex 1 Vertex2D x4".
    mVertexBytes.resize(vertices.size() * sizeof(V));
    // memcpy is skipped for an empty vector, whose data() may be null.
    if (!vertices.empty()) {
        std::memcpy(mVertexBytes.data(), vertices.data(), mVertexBytes.size());
    }
    // Any vertex upload, even an empty one, counts as on the GPU. Index uploads do not change this
    // flag.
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
    // Six indices log "index 1 x6".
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
    // The size is in bytes: six indices give 24.
    return mIndices.size() * sizeof(uint32_t);
}

IMeshRenderResources* RecordingRenderer::ProvideMeshRenderResources() const {
    // The counter is incremented first, so ids start at 1. The log is mutable, which lets this
    // const method write to it.
    const int id = ++meshLog.handlesProvided;
    meshLog.calls.push_back("provide " + std::to_string(id));
    return new RecordingMeshResources(meshLog, id);
}

RecordingTextureResources::RecordingTextureResources(TextureBackendLog& log, int id)
    : mLog(log), mId(id) {}

RecordingTextureResources::~RecordingTextureResources() {
    mLog.calls.push_back("destroy " + std::to_string(mId));
}

void RecordingTextureResources::LoadToGPU(const ImageData& imageData) {
    unsigned int width = imageData.GetWidth();
    unsigned int height = imageData.GetHeight();
    mLog.calls.push_back("load " + std::to_string(mId) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
    // The load line is logged before this check, so a refused image still shows in the log.
    if (width == 0 || height == 0) {
        throw std::runtime_error("failed to load texture image!");
    }
    // Sums four bytes per pixel over every mip level down to 1x1. For 4x2 that is 32 for 4x2, 8
    // for 2x1 and 4 for 1x1, giving 44.
    mSize = 0;
    while (true) {
        mSize += size_t{width} * height * 4;
        if (width == 1 && height == 1) {
            break;
        }
        // Each side halves but never drops below 1, so a non-square chain still ends on 1x1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    bIsLoaded = true;
}

void RecordingTextureResources::ReleaseFromGPU() {
    bIsLoaded = false;
    mLog.calls.push_back("release " + std::to_string(mId));
}

ITextureRenderResources* RecordingRenderer::ProvideTextureRenderResources() const {
    // When the flag is off, nothing is logged and no id is used up.
    if (!provideTextureResources) {
        return nullptr;
    }
    const int id = ++textureLog.handlesProvided;
    textureLog.calls.push_back("provide " + std::to_string(id));
    return new RecordingTextureResources(textureLog, id);
}

void RecordingRenderer::RebuildResources() {
    // Every observer releases before any observer rebuilds, so a rebuild never meets another
    // observer's resources still held.
    for (IRendererObserver* observer : observers) {
        observer->OnRenderResourcesRelease();
    }
    for (IRendererObserver* observer : observers) {
        observer->OnRenderResourcesRebuild();
    }
}

} // namespace lorvane::test
