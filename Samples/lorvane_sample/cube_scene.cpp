#include "cube_scene.h"

#include "sample_layout.h"

#include "scene_component.h"
#include "scene_manager.h"

namespace sample {

namespace {

const lorvane::SceneRegistrar<CubeScene> kRegistration(layout::kCubeScene);

} // namespace

CubeScene::CubeScene(lorvane::SceneManager& manager) : SampleScene(manager) {}

void CubeScene::Build() {
    using namespace layout;
    UseCamera2D();
    UseCamera3D();
    mCube = &AddMesh("BasicTexture3D", kCubeMesh);
    mCube->SetPosition(kCubePosition);
    mCube->SetScale(glm::vec3(kCubeSize));

    MeshObject& panel = AddMesh("FlatColorFiltering", kPanelMesh);
    panel.SetPosition(kPanelPosition);
    panel.SetScale({1.0f, kPanelSize.x, kPanelSize.y});

    mPyramid = &AddMesh("BasicTexture3D", kPyramidMesh);
    mPyramid->SetPosition(kPyramidPosition);
    mPyramid->SetScale(glm::vec3(kPyramidSize));

    AddCaption(kCaptionPosition);
}

void CubeScene::Animate(float phase) {
    mCube->GetTransform().SetRotation(layout::CubeRotation(phase));
    mPyramid->GetTransform().SetRotation(layout::PyramidRotation(phase));
}

} // namespace sample
