#pragma once

#include "render_resource_context.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lorvane {

class FontCache;
class IApplication;
class IRenderer;
class MaterialCache;
class ModelCache;
class Scene;
class TextureCache;

// Owns the content caches and the active scene; switches scenes at the start of an update.
class SceneManager {
public:
    using Factory = std::function<std::unique_ptr<Scene>(SceneManager&)>;

    SceneManager(IRenderer* renderer, IApplication* app);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Applies pending registrations (once per process), creates and fills the caches, builds
    // the built-in materials and loads the start scene.
    virtual void Initialize();
    // Performs a pending scene switch, then updates the current scene.
    virtual void Update(float deltaTime);
    virtual void Draw();
    // The current scene's render targets; before the window's pass.
    virtual void DrawRenderTargets();
    // Shuts the current scene down and releases the caches' GPU content.
    virtual void Shutdown();

    IApplication* GetApplication();

    // Registrations made before the first Initialize, for example from static initialisers.
    static std::vector<std::pair<std::string, Factory>>& GetPendingRegistrations();
    // False, keeping the existing factory, when the name is already registered.
    static bool RegisterScene(const std::string& name, Factory factory);
    // Empty when the name is not registered.
    static std::unique_ptr<Scene> CreateScene(const std::string& name, SceneManager& manager);

    // Constructs the scene now; it becomes current at the next Update. An unregistered name
    // cancels a waiting scene and keeps the current one.
    void LoadScene(std::string name);

    RenderResourceContext GetRenderResourceContext() const;

private:
    template <typename SceneType> friend class SceneRegistrar;

    static std::unordered_map<std::string, Factory>& GetMap();
    static std::string& StartSceneName();

    IRenderer* mRenderer = nullptr;
    IApplication* mApp = nullptr;
    std::unique_ptr<Scene> mCurrentScene;
    std::unique_ptr<Scene> mNextScene;
    std::shared_ptr<TextureCache> mTextureCache;
    std::shared_ptr<ModelCache> mModelCache;
    std::shared_ptr<MaterialCache> mMaterialCache;
    std::shared_ptr<FontCache> mFontCache;
};

// Registers a scene type from a static initialiser in host code, optionally as the scene
// loaded by SceneManager::Initialize:
//     static lorvane::SceneRegistrar<TitleScene> titleScene("Title", true);
template <typename SceneType>
class SceneRegistrar {
public:
    explicit SceneRegistrar(const std::string& name, bool isStartScene = false) {
        SceneManager::GetPendingRegistrations().emplace_back(
            name, [](SceneManager& manager) { return std::make_unique<SceneType>(manager); });
        if (isStartScene) {
            SceneManager::StartSceneName() = name;
        }
    }
};

} // namespace lorvane
