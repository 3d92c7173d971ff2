#include "sample_scene.h"

#include "sample_layout.h"

#include "camera.h"
#include "camera_2d.h"
#include "i_application.h"
#include "image_data.h"
#include "image_data_gpu.h"
#include "scene_manager.h"
#include "texture_cache.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <stdexcept>

namespace sample {

Sprite::Sprite(lorvane::RenderResourceContext context, const std::string& material)
    : Quad2D(context) {
    SetMaterialName(material);
    SetMeshName("Quad2D");
}

MeshObject::MeshObject(lorvane::RenderResourceContext context, const std::string& material,
                       const std::string& mesh)
    : StaticMesh(context) {
    SetMaterialName(material);
    SetMeshName(mesh);
}

SampleScene::SampleScene(lorvane::SceneManager& manager) : Scene(manager) {}

void SampleScene::Initialize() {
    Build();
    for (auto& sprite : mSprites) {
        sprite->Initialize();
    }
    for (auto& mesh : mMeshes) {
        mesh->Initialize();
    }
    FollowWindowSize();
    Animate(0.0f);
}

void SampleScene::Update(float deltaTime) {
    mSeconds = std::fmod(mSeconds + deltaTime, layout::kLoopSeconds);
    FollowWindowSize();
    Animate(glm::two_pi<float>() * mSeconds / layout::kLoopSeconds);
    Scene::Update(deltaTime);
}

Sprite& SampleScene::AddSprite(const std::string& material, glm::vec2 position, glm::vec2 size) {
    mSprites.push_back(
        std::make_unique<Sprite>(mSceneManager.GetRenderResourceContext(), material));
    Sprite& sprite = *mSprites.back();
    sprite.SetPosition(position);
    sprite.SetScale(size);
    mDrawables2D.push_back(&sprite);
    return sprite;
}

MeshObject& SampleScene::AddMesh(const std::string& material, const std::string& mesh) {
    mMeshes.push_back(
        std::make_unique<MeshObject>(mSceneManager.GetRenderResourceContext(), material, mesh));
    mDrawables3D.push_back(mMeshes.back().get());
    return *mMeshes.back();
}

Sprite& SampleScene::AddCaption(glm::vec2 position) {
    lorvane::TextureCache& textures = *mSceneManager.GetRenderResourceContext().textureCache;
    const auto text = textures.GetTextureResources(layout::kTextLineTexture);
    if (!text) {
        throw std::runtime_error(std::string("the texture ") + layout::kTextLineTexture +
                                 " is missing from the content; rebuild the sample's content");
    }
    const lorvane::ImageData& image = text->GetCpuImageData();
    return AddSprite(
        layout::kTextLineMaterial, position,
        glm::vec2(static_cast<float>(image.GetWidth()), static_cast<float>(image.GetHeight())));
}

void SampleScene::UseCamera2D() {
    mActiveCamera2D = std::make_shared<lorvane::Camera2D>(App());
    mActiveCamera2D->Initialize();
}

void SampleScene::UseCamera3D() {
    mActiveCamera3D = std::make_shared<lorvane::Camera>(App());
    mActiveCamera3D->Initialize();
}

lorvane::IApplication& SampleScene::App() {
    return *mSceneManager.GetApplication();
}

// The 2D camera reads the screen size only when reset; without this a resized window would
// stretch the sprites.
void SampleScene::FollowWindowSize() {
    if (!mActiveCamera2D) {
        return;
    }
    const lorvane::ScreenSettings screen = App().GetScreenSettings();
    if (screen.width > 0 && screen.height > 0) {
        mActiveCamera2D->SetViewportSize(static_cast<float>(screen.width),
                                         static_cast<float>(screen.height));
    }
}

} // namespace sample
