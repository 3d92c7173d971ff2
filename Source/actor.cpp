/*
 * Actor's default Initialize, Update and Draw do nothing; it keeps its scene and that scene
 * manager's render resource context, read at construction.
 */
#include "actor.h"

#include "scene.h"
#include "scene_manager.h"

namespace lorvane {

Actor::Actor(Scene& scene)
    : mRenderContext(scene.GetSceneManager().GetRenderResourceContext()), mScene(scene) {}

void Actor::Initialize() {}

void Actor::Update(float /*deltaTime*/) {}

void Actor::Draw(const Camera& /*camera*/) {}

RenderResourceContext Actor::GetRenderContext() const { return mRenderContext; }

} // namespace lorvane
