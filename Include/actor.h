#pragma once

#include "render_resource_context.h"

namespace lorvane {

class Camera;
class Scene;

// Base of host game objects: gives them their scene and the render context to build drawables.
class Actor {
public:
    explicit Actor(Scene& scene);
    virtual ~Actor() = default;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    virtual void Initialize();
    virtual void Update(float deltaTime);
    virtual void Draw(const Camera& camera);

    // What an actor passes to the drawables it constructs.
    RenderResourceContext GetRenderContext() const;

protected:
    RenderResourceContext mRenderContext;
    Scene& mScene;
};

} // namespace lorvane
