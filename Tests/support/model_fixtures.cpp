#include "model_fixtures.h"

namespace lorvane::test {

FixtureMesh CubeMesh() {
    content::CubeFaces faces;
    const glm::vec4 colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
    for (size_t i = 0; i < faces.size(); ++i) {
        faces[i].color = colors[i];
    }
    return content::CubeMesh("Cube", faces);
}

FixtureScene CubeScene() {
    FixtureScene scene;
    scene.meshes.push_back(CubeMesh());
    scene.materials.push_back({"CubeMaterial", {}});
    return scene;
}

} // namespace lorvane::test
