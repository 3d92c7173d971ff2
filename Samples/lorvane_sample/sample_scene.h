#pragma once

#include "instanced_mesh.h"
#include "quad_2d.h"
#include "scene.h"
#include "static_mesh.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

namespace lorvane {
class IApplication;
} // namespace lorvane

namespace sample {

// A textured quad drawn with the named sprite material.
class Sprite : public lorvane::Quad2D {
public:
    Sprite(lorvane::RenderResourceContext context, const std::string& material);
};

// A loaded model's mesh drawn with the named surface material.
class MeshObject : public lorvane::StaticMesh {
public:
    MeshObject(lorvane::RenderResourceContext context, const std::string& material,
               const std::string& mesh);
};

// A loaded model's mesh drawn many times in one draw with the named surface material.
class InstancedObject : public lorvane::InstancedMesh {
public:
    InstancedObject(lorvane::RenderResourceContext context, const std::string& material,
                    const std::string& mesh);
};

// What the sample's scenes share: they own their drawables, run a clock that loops every
// layout::kLoopSeconds, and may show a marker that follows the mouse.
class SampleScene : public lorvane::Scene {
public:
    explicit SampleScene(lorvane::SceneManager& manager);

    // Builds the scene, then initialises every drawable and poses it for the start of the loop.
    void Initialize() override;
    void Update(float deltaTime) override;

protected:
    // Creates the cameras and drawables.
    virtual void Build() = 0;
    // Poses everything for the point of the loop given in radians (0 to 2 pi).
    virtual void Animate(float phase) = 0;

    Sprite& AddSprite(const std::string& material, glm::vec2 position, glm::vec2 size);
    MeshObject& AddMesh(const std::string& material, const std::string& mesh);
    // Drawn after the meshes added before it.
    InstancedObject& AddInstanced(const std::string& material, const std::string& mesh);
    // The text line at its texture's size in pixels.
    Sprite& AddCaption(glm::vec2 position);
    // A small sprite drawn where the mouse points, through the 2D camera; hidden until the
    // mouse first moves, so a run without a mouse shows the same picture every time.
    Sprite& AddPointer();
    void UseCamera2D();
    void UseCamera3D();

    lorvane::IApplication& App();

private:
    void FollowPointer();

    float mSeconds = 0.0f;
    Sprite* mPointer = nullptr;
    glm::vec2 mCursorAtStart{0.0f};
    bool bPointerShown = false;
    std::vector<std::unique_ptr<Sprite>> mSprites;
    std::vector<std::unique_ptr<MeshObject>> mMeshes;
    std::vector<std::unique_ptr<InstancedObject>> mInstanced;
};

} // namespace sample
