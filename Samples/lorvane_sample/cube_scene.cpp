/*
 * Builds and animates the cube scene. Build adds a lit, textured cube, a flat panel, a lit
 * pyramid, an instanced field of small cubes, a caption and the scene's lights, and keeps pointers
 * to the cube, pyramid and field for Animate. Each Animate call turns the cube and pyramid by the
 * phase, rewrites every field instance's transform and colour, and moves the first two lamps on
 * circles. The field's instance vector is sized once in Build and indexed by row and column in
 * Animate, so both rely on the same row and column counts.
 */
#include "cube_scene.h"

#include "sample_layout.h"

#include "lighting.h"
#include "scene_component.h"
#include "scene_manager.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <vector>

namespace sample {

namespace {

// A namespace-scope object, so it is constructed before main; it hands CubeScene and
// layout::kCubeScene to SceneRegistrar.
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
    // Thin along x and spanning kPanelSize in y and z: the same y–z plane the lamps circle in
    // during Animate.
    panel.SetScale({1.0f, kPanelSize.x, kPanelSize.y});

    // The glTF pyramid in its own material: the texture beside it, "Pyramid/PyramidSkin".
    mPyramid = &AddMesh("Lit3D", kPyramidMesh);
    mPyramid->SetPosition(kPyramidPosition);
    mPyramid->SetScale(glm::vec3(kPyramidSize));

    mField = &AddInstanced("Lit3D", kCubeMesh);
    // The big cube's texture for every instance of the field, each tinted by its colour.
    mField->SetTexture("test_cube_color");
    // Sized once to rows × columns, with the product computed in size_t; Animate overwrites every
    // element each frame.
    mField->Instances().resize(static_cast<size_t>(kCubeFieldRows) * kCubeFieldColumns);

    AddCaption(kCaptionPosition);

    lorvane::Lighting& lighting = GetLighting();
    lighting.ambient = kAmbientLight;
    lighting.directional.direction = kSunDirection;
    lighting.directional.intensity = kSunIntensity;
    // Cleared first, so the point lights are exactly one per kLampPositions entry, whatever the
    // lighting held before.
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
    std::vector<lorvane::MeshInstance>& field = mField->Instances();
    for (int row = 0; row < layout::kCubeFieldRows; ++row) {
        // Runs from 0 on the first row to 1 on the last; with 5 rows, row 2 gives 0.5, a colour
        // halfway between teal and purple.
        const float depth = static_cast<float>(row) / (layout::kCubeFieldRows - 1);
        const glm::vec4 color =
            glm::mix(glm::vec4(0.1f, 0.8f, 0.7f, 1.0f), glm::vec4(0.6f, 0.2f, 0.9f, 1.0f), depth);
        for (int column = 0; column < layout::kCubeFieldColumns; ++column) {
            // Centres the columns on zero: with 7 columns, column 0 gives -3 and column 6 gives 3;
            // an even count gives half steps such as -1.5.
            const float across = column - (layout::kCubeFieldColumns - 1) / 2.0f;
            const float x = layout::kCubeFieldNearX + row * layout::kCubeFieldSpacing;
            const float y = across * layout::kCubeFieldSpacing;
            // Offsetting the sine by row + across sends the wave diagonally across the field.
            const float z = layout::kCubeFieldFloorZ +
                            layout::kCubeFieldBob * std::sin(phase * 2.0f + 0.5f * (row + across));
            // Row-major index into the vector sized in Build.
            lorvane::MeshInstance& cube = field[row * layout::kCubeFieldColumns + column];
            // Scale is applied to the vertices first, then the translation, so the cube's size
            // does not alter its position.
            cube.transform = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)),
                                        glm::vec3(layout::kCubeFieldCubeSize));
            cube.color = color;
        }
    }
    // The first two lamps circle the cube in the plane facing the camera.
    std::vector<lorvane::PointLight>& lamps = GetLighting().points;
    // Both bounds apply, so a lighting setup with fewer than two lamps is left as it is.
    for (size_t i = 0; i < 2 && i < lamps.size(); ++i) {
        // Adding π puts the second lamp opposite the first on its circle.
        const float angle = phase + static_cast<float>(i) * glm::pi<float>();
        lamps[i].position =
            layout::kLampPositions[i] +
            layout::kLampCircleRadius * glm::vec3(0.0f, std::cos(angle), std::sin(angle));
    }
}

} // namespace sample
