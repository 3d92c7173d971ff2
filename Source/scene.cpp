/*
 * Base scene holding raw-pointer lists of 2D drawables, 3D drawables and 2D render targets, plus
 * an optional active camera for each dimension. It passes the manager's per-frame calls down to
 * them. Update advances the cameras, drawables and targets. DrawRenderTargets renders the
 * offscreen targets, and Draw renders the lists of each dimension only while that dimension's
 * camera is set. Shutdown releases targets and drawables but leaves the lists filled.
 */
#include "scene.h"

#include "camera.h"
#include "camera_2d.h"
#include "drawable_2d.h"
#include "drawable_3d.h"
#include "i_renderer.h"
#include "render_target_2d.h"
#include "scene_manager.h"

#include <utility>

namespace lorvane {

Scene::Scene(SceneManager& manager) : mSceneManager(manager) {}

Scene::~Scene() = default;

void Scene::Initialize() {}

void Scene::Update(float deltaTime) {
    if (mActiveCamera2D) {
        mActiveCamera2D->Update(deltaTime);
    }
    for (Drawable2D* drawable : mDrawables2D) {
        drawable->Update(deltaTime);
    }
    for (RenderTarget2D* target : mRenderTargets2D) {
        target->Update(deltaTime);
    }
    // The 3D side is updated the same way, so a scene only has to fill its lists.
    if (mActiveCamera3D) {
        mActiveCamera3D->Update(deltaTime);
    }
    for (Drawable3D* drawable : mDrawables3D) {
        drawable->Update(deltaTime);
    }
}

void Scene::Draw() {
    // Without a 2D camera the 2D drawables are skipped; no default camera is used.
    if (mActiveCamera2D) {
        for (Drawable2D* drawable : mDrawables2D) {
            drawable->Draw(*mActiveCamera2D);
        }
    }
    if (mActiveCamera3D) {
        // Lighting reaches the renderer before the 3D draws so they use this scene's values;
        // without a renderer the draws still run.
        if (IRenderer* renderer = mSceneManager.GetRenderResourceContext().renderer) {
            renderer->SetLighting(mLighting);
        }
        for (Drawable3D* drawable : mDrawables3D) {
            drawable->Draw(*mActiveCamera3D);
        }
    }
}

void Scene::DrawRenderTargets() {
    for (RenderTarget2D* target : mRenderTargets2D) {
        target->Draw();
    }
}

void Scene::Shutdown() {
    for (RenderTarget2D* target : mRenderTargets2D) {
        target->Shutdown();
    }
    for (Drawable2D* drawable : mDrawables2D) {
        drawable->Shutdown();
    }
    for (Drawable3D* drawable : mDrawables3D) {
        drawable->Shutdown();
    }
}

SceneManager& Scene::GetSceneManager() { return mSceneManager; }

// Only queues the scene, and the manager swaps it in on its next Update; an unknown name queues
// null, dropping any scene queued earlier.
void Scene::LoadScene(std::string name) { mSceneManager.LoadScene(std::move(name)); }

} // namespace lorvane
