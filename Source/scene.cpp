#include "scene.h"

#include "scene_manager.h"

#include <utility>

namespace lorvane {

Scene::Scene(SceneManager& manager) : mSceneManager(manager) {}

Scene::~Scene() = default;

void Scene::Initialize() {}

void Scene::Update(float /*deltaTime*/) {}

void Scene::Draw() {}

void Scene::Shutdown() {}

SceneManager& Scene::GetSceneManager() { return mSceneManager; }

void Scene::LoadScene(std::string name) { mSceneManager.LoadScene(std::move(name)); }

} // namespace lorvane
