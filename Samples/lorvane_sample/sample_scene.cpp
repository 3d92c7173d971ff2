/*
 * SampleScene is the shared base of the sample's scenes. Initialize calls the derived Build, which
 * creates cameras and drawables through the Add helpers; the scene owns them in unique_ptr
 * vectors, while the engine's draw lists hold raw pointers to them. Once everything exists, each
 * drawable is initialised and the scene is posed at phase 0. Every Update advances a clock that
 * wraps at kLoopSeconds, turns it into a phase in radians for Animate, moves the pointer marker,
 * then runs the base Scene update. The three drawable classes only bind a material and a mesh name
 * at construction.
 */
#include "sample_scene.h"

#include "sample_layout.h"

#include "camera.h"
#include "camera_2d.h"
#include "core_application.h"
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
    // Every sprite shares the Quad2D mesh; only its material differs.
    SetMaterialName(material);
    SetMeshName("Quad2D");
}

MeshObject::MeshObject(lorvane::RenderResourceContext context, const std::string& material,
                       const std::string& mesh)
    : StaticMesh(context) {
    SetMaterialName(material);
    SetMeshName(mesh);
}

InstancedObject::InstancedObject(lorvane::RenderResourceContext context,
                                 const std::string& material, const std::string& mesh)
    : InstancedMesh(context) {
    SetMaterialName(material);
    SetMeshName(mesh);
}

SampleScene::SampleScene(lorvane::SceneManager& manager) : Scene(manager) {}

void SampleScene::Initialize() {
    Build();
    // Build has created every drawable before any is initialised: sprites first, then meshes, then
    // instanced meshes.
    for (auto& sprite : mSprites) {
        sprite->Initialize();
    }
    for (auto& mesh : mMeshes) {
        mesh->Initialize();
    }
    for (auto& instanced : mInstanced) {
        instanced->Initialize();
    }
    // Without a CoreApplication the cursor is never recorded, and FollowPointer returns at its
    // check, so the marker never shows.
    if (auto* app = dynamic_cast<lorvane::CoreApplication*>(&App())) {
        mCursorAtStart = app->GetInput().CursorPosition();
    }
    // The scene is posed at phase 0 before its first update, so the first frame matches the start
    // of the loop.
    Animate(0.0f);
}

void SampleScene::Update(float deltaTime) {
    // fmod keeps the clock in [0, 4): 3.99 s plus a 0.02 s step wraps to 0.01 s, and a step longer
    // than a loop drops whole loops. One second gives a phase of pi/2.
    mSeconds = std::fmod(mSeconds + deltaTime, layout::kLoopSeconds);
    Animate(glm::two_pi<float>() * mSeconds / layout::kLoopSeconds);
    FollowPointer();
    Scene::Update(deltaTime);
}

Sprite& SampleScene::AddSprite(const std::string& material, glm::vec2 position, glm::vec2 size) {
    // The vector owns the sprite; mDrawables2D holds only a raw pointer, valid while the scene
    // lives.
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

InstancedObject& SampleScene::AddInstanced(const std::string& material, const std::string& mesh) {
    mInstanced.push_back(std::make_unique<InstancedObject>(mSceneManager.GetRenderResourceContext(),
                                                           material, mesh));
    mDrawables3D.push_back(mInstanced.back().get());
    return *mInstanced.back();
}

Sprite& SampleScene::AddCaption(glm::vec2 position) {
    lorvane::TextureCache& textures = *mSceneManager.GetRenderResourceContext().textureCache;
    // Without the texture there is no size to give the caption, so building the scene throws.
    const auto text = textures.GetTextureResources(layout::kTextLineTexture);
    if (!text) {
        throw std::runtime_error(std::string("the texture ") + layout::kTextLineTexture +
                                 " is missing from the content; rebuild the sample's content");
    }
    const lorvane::ImageData& image = text->GetCpuImageData();
    // Width and height in pixels become the sprite's size.
    return AddSprite(
        layout::kTextLineMaterial, position,
        glm::vec2(static_cast<float>(image.GetWidth()), static_cast<float>(image.GetHeight())));
}

void SampleScene::UseCamera2D() {
    // Each call replaces the active 2D camera with a new one, initialised at once.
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

Sprite& SampleScene::AddPointer() {
    // Zero size draws nothing until the mouse moves.
    mPointer = &AddSprite(layout::kTranslucentSpriteMaterial, {0.0f, 0.0f}, glm::vec2(0.0f));
    return *mPointer;
}

// After Animate, so the marker sits under the cursor through this frame's camera pose.
void SampleScene::FollowPointer() {
    auto* app = dynamic_cast<lorvane::CoreApplication*>(&App());
    // Scenes that added no pointer or use no 2D camera skip this.
    if (mPointer == nullptr || !mActiveCamera2D || app == nullptr) {
        return;
    }
    const glm::vec2 cursor = app->GetInput().CursorPosition();
    if (!bPointerShown) {
        // The first time the cursor differs from where it was at Initialize, the marker gets its
        // size; after that it follows even if the cursor returns to that spot.
        if (cursor == mCursorAtStart) {
            return;
        }
        bPointerShown = true;
        mPointer->SetScale(glm::vec2(layout::kPointerSize));
    }
    // The screen position goes through this frame's camera rotation and zoom into world units.
    mPointer->SetPosition(mActiveCamera2D->ScreenToWorld(cursor));
}

} // namespace sample
