#pragma once

#include "i_mesh_render_resources.h"
#include "i_renderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lorvane::test {

// What the recording backend was asked to do, one line per call, naming the handle by the
// order in which the renderer provided it: "provide 1", "vertex 1 Vertex2D x4",
// "index 1 x6", "shutdown 1", "destroy 1".
struct MeshBackendLog {
    std::vector<std::string> calls;
    int handlesProvided = 0;
};

// A mesh backend that keeps the uploaded bytes on the CPU and logs every call.
class RecordingMeshResources : public IMeshRenderResources {
public:
    RecordingMeshResources(MeshBackendLog& log, int id);
    ~RecordingMeshResources() override;

    void CreateVertexBuffer(std::vector<Vertex2D> vertices) override;
    void CreateVertexBuffer(std::vector<VertexPositionColorTexture> vertices) override;
    void CreateVertexBuffer(std::vector<VertexPositionColorTextureNormalTangent> vertices) override;
    void CreateIndexBuffer(std::vector<uint32_t> indices) override;
    bool IsOnGPU() const override;
    void Shutdown() override;
    size_t GetVertexBufferSize() const override;
    size_t GetIndexBufferSize() const override;

    int Id() const { return mId; }
    const std::vector<unsigned char>& VertexBytes() const { return mVertexBytes; }
    const std::vector<uint32_t>& Indices() const { return mIndices; }

private:
    template <typename V> void StoreVertices(const std::vector<V>& vertices, const char* format);

    MeshBackendLog& mLog;
    int mId = 0;
    bool bIsOnGPU = false;
    std::vector<unsigned char> mVertexBytes;
    std::vector<uint32_t> mIndices;
};

// A renderer that draws nothing: it provides recording mesh backends, keeps its observers in
// registration order and provides no other backend objects.
class RecordingRenderer : public IRenderer {
public:
    void InitializeRenderer() override {}
    void DrawFrame() override {}
    bool BeginFrame() override { return true; }
    void BeginRenderPass() override {}
    void EndRenderPass() override {}
    void EndFrame() override {}
    void WaitIdle() override {}
    void ShutdownRenderer() override {}
    void RegisterObserver(IRendererObserver* observer) override;
    void UnregisterObserver(IRendererObserver* observer) override;

    IRenderResources* ProvideRenderResources() const override { return nullptr; }
    ITextureRenderResources* ProvideTextureRenderResources() const override { return nullptr; }
    IMaterialRenderResources* ProvideMaterialRenderResources() const override { return nullptr; }
    IMeshRenderResources* ProvideMeshRenderResources() const override;

    // Tells every observer to release, then to rebuild, as a swap-chain rebuild does.
    void RebuildResources();

    MeshBackendLog& Log() const { return mLog; }
    const std::vector<IRendererObserver*>& Observers() const { return mObservers; }

private:
    mutable MeshBackendLog mLog;
    std::vector<IRendererObserver*> mObservers;
};

} // namespace lorvane::test
