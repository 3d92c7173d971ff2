#pragma once

#include "lighting.h"

#include <memory>
#include <string>
#include <vector>

namespace lorvane {

class Camera;
class Camera2D;
class Drawable2D;
class Drawable3D;
class RenderTarget2D;
class SceneManager;

// Base of the host's scenes: active cameras and non-owning lists of drawables, walked each frame.
class Scene {
public:
    explicit Scene(SceneManager& manager);
    virtual ~Scene();

    virtual void Initialize();
    // The 2D camera and drawables, then the 3D camera and drawables.
    virtual void Update(float deltaTime);
    // 2D drawables with the 2D camera, then 3D drawables with the 3D camera; a list without
    // its camera is not drawn.
    virtual void Draw();
    // The render targets' passes, in list order, before the window's pass (so before Draw).
    virtual void DrawRenderTargets();
    virtual void Shutdown();

    SceneManager& GetSceneManager();
    // The lights of the scene's lit materials, handed to the renderer every frame before the 3D
    // drawables are drawn: change them at any time.
    Lighting& GetLighting() { return mLighting; }
    // The switch happens at the start of the next update.
    void LoadScene(std::string name);

protected:
    SceneManager& mSceneManager;
    std::shared_ptr<Camera> mActiveCamera3D;
    std::shared_ptr<Camera2D> mActiveCamera2D;
    std::vector<Drawable3D*> mDrawables3D;
    std::vector<Drawable2D*> mDrawables2D;
    Lighting mLighting;
    // Updated with the drawables and drawn before them every frame; not owned. Shutdown
    // shuts them down.
    std::vector<RenderTarget2D*> mRenderTargets2D;
};

} // namespace lorvane
