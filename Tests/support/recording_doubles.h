#pragma once

#include "i_application.h"
#include "i_material_render_resources.h"
#include "i_mesh_render_resources.h"
#include "i_render_resources.h"
#include "i_renderer.h"
#include "i_texture_render_resources.h"
#include "i_window_system.h"
#include "image_data.h"
#include "material.h"
#include "material_cache.h"
#include "model_cache.h"
#include "render_resource_context.h"
#include "texture_cache.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace lorvane::test {

// An application that only supplies screen settings: all the window, the renderer and the 2D
// camera read.
class ScreenSettingsApp : public IApplication {
public:
    explicit ScreenSettingsApp(ScreenSettings settings) : mSettings(std::move(settings)) {}
    ScreenSettingsApp(uint32_t width, uint32_t height) {
        mSettings.width = width;
        mSettings.height = height;
    }
    void Initialize() override {}
    void Run() override {}
    void Update(float) override {}
    void Draw() override {}
    void Shutdown() override {}
    ScreenSettings GetScreenSettings() const override { return mSettings; }

private:
    ScreenSettings mSettings;
};

// One ordered log shared by the doubles, so tests can check the order across objects.
using CallLog = std::vector<std::string>;

// A window closed during a PollEvents, as by its close button: the first openIterations polls
// leave it open, the next one closes it.
class RecordingWindow : public IWindowSystem {
public:
    RecordingWindow(CallLog& log, IApplication* app = nullptr) : mLog(log), mApp(app) {}

    void CreateAppWindow(unsigned int width, unsigned int height,
                         const std::string& title) override {
        mLog.push_back("CreateAppWindow " + std::to_string(width) + "x" + std::to_string(height) +
                       " " + title);
    }
    void PollEvents() override {
        mLog.push_back("PollEvents");
        if (++polls > openIterations) {
            closed = true;
        }
    }
    bool ShouldClose() const override { return closed; }
    void* GetNativeHandle() const override { return nullptr; }
    bool IsFramebufferResized() const override { return false; }
    WindowResolution GetFramebufferSize() const override { return framebuffer; }
    void SetInput(Input* attached) override { input = attached; }
    void ResetFramebufferResizedFlag() override {}
    void Shutdown() override { mLog.push_back("Window::Shutdown"); }
    const IApplication& GetApplication() override { return *mApp; }
    WindowResolution GetFullScreenResolution() const override { return fullScreen; }

    int openIterations = 0;
    int polls = 0;
    bool closed = false;
    WindowResolution fullScreen{1920, 1080};
    // What GetFramebufferSize reports; 0 x 0 like a minimised window until a test sets it.
    WindowResolution framebuffer{};
    Input* input = nullptr;

private:
    CallLog& mLog;
    IApplication* mApp;
};

// What a material backend saw, in call order: "initialize", "shutdown", "destroy", each
// with the id of the backend object that saw it.
struct MaterialBackendEvent {
    std::string what;
    int backendId = 0;
    Material* material = nullptr;
    // Taken at Initialize: the numbers a real backend builds its set layout from.
    size_t parameterBlockSize = 0;
    size_t textureCount = 0;
};

class RecordingMaterialResources : public IMaterialRenderResources {
public:
    RecordingMaterialResources(std::vector<MaterialBackendEvent>& events, int id)
        : mEvents(events), mId(id) {}
    ~RecordingMaterialResources() override { mEvents.push_back({"destroy", mId}); }

    void Initialize(Material* material) override {
        mEvents.push_back({"initialize", mId, material,
                           material->PackMaterialParameters().buffer.size(),
                           material->GetTextures().size()});
    }
    void Shutdown() override { mEvents.push_back({"shutdown", mId}); }

private:
    std::vector<MaterialBackendEvent>& mEvents;
    int mId = 0;
};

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

// What the recording texture backend was asked to do, one line per call, naming the handle by
// the order in which the renderer provided it: "provide 1", "load 1 4x2", "release 1",
// "destroy 1".
struct TextureBackendLog {
    std::vector<std::string> calls;
    int handlesProvided = 0;
};

// A texture backend without a GPU. Like the real one it refuses an image without pixels
// ("failed to load texture image!") and reports the bytes of the whole mip chain as its size.
class RecordingTextureResources : public ITextureRenderResources {
public:
    RecordingTextureResources(TextureBackendLog& log, int id);
    ~RecordingTextureResources() override;

    void LoadToGPU(const ImageData& imageData) override;
    void ReleaseFromGPU() override;
    bool IsTextureLoadedInGPU() override { return bIsLoaded; }
    size_t GetSizeInGPUBytes() const override { return mSize; }

    int Id() const { return mId; }

private:
    TextureBackendLog& mLog;
    int mId = 0;
    bool bIsLoaded = false;
    size_t mSize = 0;
};

// What the per-drawable backends were given, in call order across all of them.
struct DrawableBackendLog {
    struct Submission {
        int backendId = 0;
        bool is3D = false;
        glm::mat4 model{1.0f};
        glm::mat4 view{1.0f};
        glm::mat4 proj{1.0f};
        size_t parameterBytes = 0;
        // Streamed quads only: the vertices written through MapQuads, four per quad.
        std::vector<Vertex2D> quadVertices;
    };
    std::vector<std::string> calls; // "initialize 1", "shutdown 1", "destroy 1"
    std::vector<Submission> submissions;
    int provided = 0;
};

// A per-drawable backend that records what it is handed and draws nothing.
class RecordingRenderResources : public IRenderResources {
public:
    RecordingRenderResources(DrawableBackendLog& log, int id) : mLog(log), mId(id) {}
    ~RecordingRenderResources() override { mLog.calls.push_back("destroy " + std::to_string(mId)); }

    void Initialize(Material* material, MeshDataGpu* meshData,
                    TextureCache* textureCache) override {
        this->material = material;
        this->meshData = meshData;
        this->textureCache = textureCache;
        mLog.calls.push_back("initialize " + std::to_string(mId));
    }
    void SubmitResources(Transformations2D& t, const PackedMaterialData& p) override {
        mLog.submissions.push_back({mId, false, t.model, t.view, t.proj, p.buffer.size(), {}});
    }
    void SubmitResources(Transformations3D& t, const PackedMaterialData& p) override {
        mLog.submissions.push_back({mId, true, t.model, t.view, t.proj, p.buffer.size(), {}});
    }
    void Shutdown() override { mLog.calls.push_back("shutdown " + std::to_string(mId)); }
    Vertex2D* MapQuads(size_t quadCount) override {
        mLog.calls.push_back("map " + std::to_string(mId) + " x" + std::to_string(quadCount));
        mQuads.assign(quadCount * 4, Vertex2D{});
        return quadCount == 0 ? nullptr : mQuads.data();
    }
    void SubmitQuads(Transformations2D& t, const PackedMaterialData& p, size_t quadCount) override {
        mLog.submissions.push_back(
            {mId, false, t.model, t.view, t.proj, p.buffer.size(),
             std::vector<Vertex2D>(mQuads.begin(), mQuads.begin() + quadCount * 4)});
    }

    Material* material = nullptr;
    MeshDataGpu* meshData = nullptr;
    TextureCache* textureCache = nullptr;

private:
    DrawableBackendLog& mLog;
    int mId = 0;
    std::vector<Vertex2D> mQuads;
};

// A renderer without a GPU: logs its calls (when given a log), keeps the observer list like
// the real one and hands out recording material and mesh backends. BeginFrame answers come from a
// queue (true once it is empty).
class RecordingRenderer : public IRenderer {
public:
    RecordingRenderer() = default;
    explicit RecordingRenderer(CallLog& log) : mLog(&log) {}

    void InitializeRenderer() override { Record("InitializeRenderer"); }
    void DrawFrame() override { Record("DrawFrame"); }
    bool BeginFrame() override {
        Record("BeginFrame");
        if (beginFrameResults.empty()) {
            return true;
        }
        const bool result = beginFrameResults.front();
        beginFrameResults.pop_front();
        return result;
    }
    void BeginRenderPass() override { Record("BeginRenderPass"); }
    void EndRenderPass() override { Record("EndRenderPass"); }
    void EndFrame() override { Record("EndFrame"); }
    void WaitIdle() override { Record("WaitIdle"); }
    ImageData CaptureFrame() override {
        Record("CaptureFrame");
        return capturedFrame;
    }
    void ShutdownRenderer() override { Record("ShutdownRenderer"); }
    void RegisterObserver(IRendererObserver* observer) override {
        if (std::find(observers.begin(), observers.end(), observer) == observers.end()) {
            observers.push_back(observer);
        }
    }
    void UnregisterObserver(IRendererObserver* observer) override {
        observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
    }
    IRenderResources* ProvideRenderResources() const override {
        ++drawableLog.provided;
        return new RecordingRenderResources(drawableLog, drawableLog.provided);
    }
    // Null unless provideTextureResources is set, then a recording texture backend.
    ITextureRenderResources* ProvideTextureRenderResources() const override;
    IMaterialRenderResources* ProvideMaterialRenderResources() const override {
        ++materialResourcesProvided;
        return new RecordingMaterialResources(materialEvents, materialResourcesProvided);
    }
    IMeshRenderResources* ProvideMeshRenderResources() const override;

    // Tells every observer to release, then to rebuild, as a swap-chain rebuild does.
    void RebuildResources();

    std::deque<bool> beginFrameResults;
    // What CaptureFrame hands back.
    ImageData capturedFrame;
    std::vector<IRendererObserver*> observers;
    mutable std::vector<MaterialBackendEvent> materialEvents;
    mutable int materialResourcesProvided = 0;
    mutable MeshBackendLog meshLog;
    mutable DrawableBackendLog drawableLog;
    bool provideTextureResources = false;
    mutable TextureBackendLog textureLog;

private:
    void Record(const char* call) {
        if (mLog != nullptr) {
            mLog->push_back(call);
        }
    }

    CallLog* mLog = nullptr;
};

// The caches over a recording renderer that drawables need without a device, for fixtures to
// derive from.
struct RecordingCaches {
    RecordingRenderer renderer;
    TextureCache textures{&renderer};
    ModelCache models{&renderer};
    MaterialCache materials{&renderer};
    ScreenSettingsApp app{800, 600};
    RenderResourceContext context{&renderer, &models, &textures, &materials};
};

} // namespace lorvane::test
