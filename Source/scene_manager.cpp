#include "scene_manager.h"

#include "font_cache.h"
#include "i_renderer.h"
#include "material_cache.h"
#include "model_cache.h"
#include "scene.h"
#include "texture_cache.h"
#include "utility.h"

#include <utility>

namespace lorvane {

SceneManager::SceneManager(IRenderer* renderer, IApplication* app)
    : mRenderer(renderer), mApp(app) {}

// The caches go first (they unregister from the renderer), then the waiting and current scene.
SceneManager::~SceneManager() {
    mFontCache.reset();
    mMaterialCache.reset();
    mModelCache.reset();
    mTextureCache.reset();
    mNextScene.reset();
    mCurrentScene.reset();
}

void SceneManager::Initialize() {
    static bool sRegistrationsApplied = false;
    if (!sRegistrationsApplied) {
        auto& pending = GetPendingRegistrations();
        for (auto& [name, factory] : pending) {
            RegisterScene(name, factory);
        }
        pending.clear();
        sRegistrationsApplied = true;
    }

    // The caches register as renderer observers before any drawable exists, so on a swap-chain
    // rebuild textures, meshes and pipelines are back before drawables re-acquire them.
    mTextureCache = std::make_shared<TextureCache>(mRenderer);
    // Fonts are read when a text first asks for them; their atlases live in the texture cache.
    mFontCache = std::make_shared<FontCache>(mTextureCache.get());
    mModelCache = std::make_shared<ModelCache>(mRenderer);
    mModelCache->SetTextureCache(mTextureCache.get());
    mModelCache->CreateQuad2D();
    if (Utility::IsPackageProvided()) {
        mTextureCache->LoadTexturesFromPackage();
        mModelCache->LoadModelsFromPackage();
    } else {
        mTextureCache->LoadTexturesFromFolder(Utility::GetTextureFolderPath().string());
        mModelCache->LoadModelsFromFolder(Utility::GetModelsFolderPath().string());
    }
    mMaterialCache = std::make_shared<MaterialCache>(mRenderer);
    mMaterialCache->CreateBuildInMaterials();

    if (!GetMap().empty() && !StartSceneName().empty()) {
        LoadScene(StartSceneName());
    }
}

void SceneManager::Update(float deltaTime) {
    if (mNextScene) {
        if (mCurrentScene) {
            // What the outgoing scene releases stays alive until the frames in flight that
            // draw it are done: no wait for the device here.
            mCurrentScene->Shutdown();
        }
        mCurrentScene = std::move(mNextScene);
        mCurrentScene->Initialize();
    }
    if (mCurrentScene) {
        mCurrentScene->Update(deltaTime);
    }
}

void SceneManager::DrawRenderTargets() {
    if (mCurrentScene) {
        mCurrentScene->DrawRenderTargets();
    }
}

void SceneManager::Draw() {
    if (mCurrentScene) {
        mCurrentScene->Draw();
    }
}

void SceneManager::Shutdown() {
    if (mCurrentScene) {
        mCurrentScene->Shutdown();
    }
    if (mMaterialCache) {
        mMaterialCache->ReleaseAll();
    }
    if (mFontCache) {
        mFontCache->ReleaseAll();
    }
    if (mModelCache) {
        mModelCache->ReleaseAll();
    }
    if (mTextureCache) {
        mTextureCache->ReleaseAll();
    }
}

IApplication* SceneManager::GetApplication() { return mApp; }

std::vector<std::pair<std::string, SceneManager::Factory>>&
SceneManager::GetPendingRegistrations() {
    static std::vector<std::pair<std::string, Factory>> sPendingRegistrations;
    return sPendingRegistrations;
}

bool SceneManager::RegisterScene(const std::string& name, Factory factory) {
    return GetMap().emplace(name, std::move(factory)).second;
}

std::unique_ptr<Scene> SceneManager::CreateScene(const std::string& name,
                                                 SceneManager& manager) {
    auto& map = GetMap();
    const auto found = map.find(name);
    if (found == map.end()) {
        return nullptr;
    }
    return found->second(manager);
}

void SceneManager::LoadScene(std::string name) { mNextScene = CreateScene(name, *this); }

RenderResourceContext SceneManager::GetRenderResourceContext() const {
    return RenderResourceContext{mRenderer, mModelCache.get(), mTextureCache.get(),
                                 mMaterialCache.get(), mFontCache.get()};
}

std::unordered_map<std::string, SceneManager::Factory>& SceneManager::GetMap() {
    static std::unordered_map<std::string, Factory> sSceneFactories;
    return sSceneFactories;
}

// Function-local, so host static initialisers can set it in any order.
std::string& SceneManager::StartSceneName() {
    static std::string sStartSceneName;
    return sStartSceneName;
}

} // namespace lorvane
