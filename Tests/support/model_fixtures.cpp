/*
 * Builds the mesh and scene fixtures that tests pass to the content tools' writers: a cube with
 * one colour per face, a UV sphere, a single square wall, and scenes that pair one mesh with one
 * material that has no textures. Each function builds its result from scratch and returns it by
 * value, so no state is shared between calls.
 */
#include "model_fixtures.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace lorvane::test {

FixtureMesh CubeMesh() {
    content::CubeFaces faces;
    // Face i gets colors[i], in the order faces holds the cube's faces.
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

FixtureMesh SphereMesh(float radius, unsigned rings, unsigned segments) {
    FixtureMesh mesh;
    mesh.name = "Sphere";
    // Makes rings + 1 rows of segments + 1 vertices each, so the seam column and both pole rows
    // are repeated. With the defaults 24 and 32 that is 25 * 33 = 825 vertices. Theta runs from 0
    // at +Z to pi at -Z, and each position is its unit normal scaled by radius.
    for (unsigned ring = 0; ring <= rings; ++ring) {
        const float theta = glm::pi<float>() * static_cast<float>(ring) / rings;
        for (unsigned segment = 0; segment <= segments; ++segment) {
            const float phi = glm::two_pi<float>() * static_cast<float>(segment) / segments;
            const glm::vec3 normal(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                   std::cos(theta));
            mesh.positions.push_back(normal * radius);
            mesh.normals.push_back(normal);
        }
    }
    // This is the stride between rows, and it counts the repeated seam vertex. The quad loops stop
    // one short in each direction, so 24 x 32 gives 768 quads.
    const unsigned row = segments + 1;
    for (unsigned ring = 0; ring < rings; ++ring) {
        for (unsigned segment = 0; segment < segments; ++segment) {
            // a is the quad's corner on this ring, a + row is the same segment on the next ring,
            // and a + 1 is the next segment.
            const unsigned a = ring * row + segment;
            // Counter-clockwise seen from outside.
            mesh.faces.push_back({a, a + row, a + row + 1, a + 1});
        }
    }
    return mesh;
}

FixtureMesh WallMesh(float edge) {
    FixtureMesh mesh;
    mesh.name = "Wall";
    // h is half the edge, so the corners sit at plus or minus h in Y and Z.
    const float h = edge / 2.0f;
    mesh.positions = {{0, -h, -h}, {0, h, -h}, {0, h, h}, {0, -h, h}};
    mesh.normals.assign(4, glm::vec3(-1.0f, 0.0f, 0.0f));
    mesh.uvChannels = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    // Seen from -X with +Z up, screen right is -Y. That makes 0, 3, 2, 1 run bottom-right,
    // top-right, top-left, bottom-left, which is counter-clockwise and agrees with the -X normals.
    mesh.faces = {{0, 3, 2, 1}};
    return mesh;
}

FixtureScene SceneOf(FixtureMesh mesh) {
    FixtureScene scene;
    // The mesh is taken by value and moved into the scene.
    scene.meshes.push_back(std::move(mesh));
    scene.materials.push_back({"Plain", {}});
    return scene;
}

} // namespace lorvane::test
