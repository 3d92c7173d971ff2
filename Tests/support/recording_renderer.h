#pragma once

#include "i_material_render_resources.h"
#include "i_renderer.h"
#include "material.h"

#include <string>
#include <vector>

namespace lorvane::test {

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

// A renderer without a GPU: hands out recording backends and keeps the observer list.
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
    void RegisterObserver(IRendererObserver* observer) override {
        for (IRendererObserver* registered : observers) {
            if (registered == observer) {
                return;
            }
        }
        observers.push_back(observer);
    }
    void UnregisterObserver(IRendererObserver* observer) override {
        for (auto it = observers.begin(); it != observers.end(); ++it) {
            if (*it == observer) {
                observers.erase(it);
                return;
            }
        }
    }

    IRenderResources* ProvideRenderResources() const override { return nullptr; }
    ITextureRenderResources* ProvideTextureRenderResources() const override { return nullptr; }
    IMaterialRenderResources* ProvideMaterialRenderResources() const override {
        ++materialResourcesProvided;
        return new RecordingMaterialResources(materialEvents, materialResourcesProvided);
    }
    IMeshRenderResources* ProvideMeshRenderResources() const override { return nullptr; }

    std::vector<IRendererObserver*> observers;
    mutable std::vector<MaterialBackendEvent> materialEvents;
    mutable int materialResourcesProvided = 0;
};

} // namespace lorvane::test
