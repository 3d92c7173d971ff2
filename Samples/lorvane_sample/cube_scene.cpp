#include "cube_scene.h"

#include "sample_layout.h"

#include "lighting.h"
#include "scene_component.h"
#include "scene_manager.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <vector>

namespace sample {

namespace {

const lorvane::SceneRegistrar<CubeScene> kRegistration(layout::kCubeScene);

} // namespace

CubeScene::CubeScene(lorvane::SceneManager& manager) : SampleScene(manager) {}

void CubeScene::Build() {
    using namespace layout;
    UseCamera2D();
    UseCamera3D();
    // Lit3D with the cube's texture: the scene's lights shade it.
    mCube = &AddMesh("Lit3D", kCubeMesh);
    mCube->SetTexture("test_cube_color");
    mCube->SetPosition(kCubePosition);
    mCube->SetScale(glm::vec3(kCubeSize));

    MeshObject& panel = AddMesh("FlatColorFiltering", kPanelMesh);
    panel.SetPosition(kPanelPosition);
    panel.SetScale({1.0f, kPanelSize.x, kPanelSize.y});

    mPyramid = &AddMesh("Lit3D", kPyramidMesh);
    mPyramid->SetTexture("test_cube_color");
    mPyramid->SetPosition(kPyramidPosition);
    mPyramid->SetScale(glm::vec3(kPyramidSize));

    AddCaption(kCaptionPosition);

    lorvane::Lighting& lighting = GetLighting();
    lighting.ambient = kAmbientLight;
    lighting.directional.direction = kSunDirection;
    lighting.directional.intensity = kSunIntensity;
    lighting.points.clear();
    for (const glm::vec3& position : kLampPositions) {
        lorvane::PointLight lamp;
        lamp.position = position;
        lamp.intensity = kLampIntensity;
        lamp.range = kLampRange;
        lighting.points.push_back(lamp);
    }
}

void CubeScene::Animate(float phase) {
    mCube->GetTransform().SetRotation(layout::CubeRotation(phase));
    mPyramid->GetTransform().SetRotation(layout::PyramidRotation(phase));
    // The first two lamps circle the cube in the plane facing the camera.
    std::vector<lorvane::PointLight>& lamps = GetLighting().points;
    for (size_t i = 0; i < 2 && i < lamps.size(); ++i) {
        const float angle = phase + static_cast<float>(i) * glm::pi<float>();
        lamps[i].position = layout::kLampPositions[i] +
                            layout::kLampCircleRadius *
                                glm::vec3(0.0f, std::cos(angle), std::sin(angle));
    }
}

} // namespace sample
