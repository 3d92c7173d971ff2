#include "instanced_mesh.h"

#include "camera.h"
#include "model_fixtures.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "test_support.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// InstancedMesh through whole frames, read back from the window. The reset camera looks along +X
// from (-10, 0, 0); tiles face it at x = 0. Colours are compared with a tolerance for sRGB
// rounding, sampled in the middle of tiles.

namespace lorvane {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
const float kPixelsPerUnit = (kHeight / 2.0f) / (10.0f * std::tan(glm::radians(22.5f)));

class TestApp : public test::TestApp {
public:
    TestApp() : test::TestApp(kWidth, kHeight, "Lorvane instancing test") {}
};

class Tiles : public InstancedMesh {
public:
    Tiles(RenderResourceContext context, const std::string& material) : InstancedMesh(context) {
        if (!material.empty()) {
            SetMaterialName(material);
        }
        SetMeshName("tile");
    }
};

// World point that shows `right` units right of the middle and `up` above it, on the x = 0 plane.
glm::vec3 OnScreen(float right, float up) {
    return {0.0f, -right, up};
}

const uint8_t* At(const test::WindowPixels& pixels, float right, float up = 0.0f) {
    return pixels.At(static_cast<uint32_t>(kWidth / 2.0f + right * kPixelsPerUnit),
                     static_cast<uint32_t>(kHeight / 2.0f - up * kPixelsPerUnit));
}

MeshInstance Instance(glm::vec3 position, glm::vec4 color, float scale = 1.0f) {
    MeshInstance instance;
    instance.transform = glm::scale(glm::translate(glm::mat4(1.0f), position), glm::vec3(scale));
    instance.color = color;
    return instance;
}

class InstancedMeshTest : public test::ProjectTest {
protected:
    void SetUp() override {
        test::ProjectTest::SetUp();
        test::WriteFbx(test::SceneOf(test::WallMesh(1.6f)),
                       mProject.Root() / "Content" / "Models" / "tile.fbx");
    }

    // One InstancedMesh of tiles with the material, filled by fill, under white ambient light
    // alone; returns the window.
    test::WindowPixels Render(const std::string& scene, const std::string& material,
                              std::function<void(Tiles&)> fill) {
        TestApp app;
        test::RegisterTestScene(scene, [material, fill](test::TestScene& testScene) {
            testScene.UseCamera3D();
            testScene.SceneLighting().ambient = glm::vec3(1.0f);
            testScene.SceneLighting().directional.intensity = 0.0f;
            fill(testScene.Add3D(std::make_unique<Tiles>(testScene.Context(), material)));
        });
        app.Initialize();
        app.Scenes().LoadScene(scene);
        app.Run();
        test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
        app.Shutdown();
        return pixels;
    }
};

TEST_F(InstancedMeshTest, InstancesShowAtTheirPlacesInTheirColours) {
    struct Case {
        const char* material;
        // What the material makes of a white texel under white ambient light: BasicTexture3D
        // shades sides facing the horizon to 0.85.
        float shade;
    };
    const Case cases[] = {{"", 1.0f}, {"Lit3D", 1.0f}, {"BasicTexture3D", 0.85f}};
    const glm::vec4 colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0.5f, 1, 1}};
    const float places[] = {-3.0f, 0.0f, 3.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.material ? c.material : "the default material");
        const test::WindowPixels pixels =
            Render(std::string("Tiles") + c.material, c.material, [&](Tiles& tiles) {
                for (int i = 0; i < 3; ++i) {
                    tiles.Instances().push_back(Instance(OnScreen(places[i], 0.0f), colors[i]));
                }
                // The drawable's own transform moves every instance up by one.
                tiles.SetPosition(OnScreen(0.0f, 1.0f));
            });
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("instance " + std::to_string(i));
            test::ExpectLinearRgb(At(pixels, places[i], 1.0f), glm::vec3(colors[i]) * c.shade);
            // Below its place the black clear colour shows: the drawable moved it.
            test::ExpectLinearRgb(At(pixels, places[i], -0.5f), glm::vec3(0.0f), 2);
        }
    }
}

TEST_F(InstancedMeshTest, DrawablesSharingAMaterialShowTheirOwnTexture) {
    // Two drawables of "Lit3D": one on the material's white texel, one on "half_red" (a texel
    // of pure red); each instance's colour multiplies what its drawable samples.
    TestApp app;
    test::RegisterTestScene("TexturedTiles", [](test::TestScene& scene) {
        scene.UseCamera3D();
        scene.SceneLighting().ambient = glm::vec3(1.0f);
        scene.SceneLighting().directional.intensity = 0.0f;
        auto& plain = scene.Add3D(std::make_unique<Tiles>(scene.Context(), ""));
        plain.Instances().push_back(Instance(OnScreen(-3.0f, 0.0f), {0.0f, 0.5f, 1.0f, 1.0f}));
        auto& red = scene.Add3D(std::make_unique<Tiles>(scene.Context(), ""));
        red.SetTexture("half_red");
        red.Instances().push_back(Instance(OnScreen(0.0f, 0.0f), glm::vec4(1.0f)));
        red.Instances().push_back(Instance(OnScreen(3.0f, 0.0f), {0.25f, 1.0f, 1.0f, 1.0f}));
    });
    app.Initialize();
    app.Scenes().LoadScene("TexturedTiles");
    app.Run();
    const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
    app.Shutdown();
    test::ExpectLinearRgb(At(pixels, -3.0f), {0.0f, 0.5f, 1.0f});
    test::ExpectLinearRgb(At(pixels, 0.0f), {1.0f, 0.0f, 0.0f});
    test::ExpectLinearRgb(At(pixels, 3.0f), {0.25f, 0.0f, 0.0f});
}

TEST_F(InstancedMeshTest, UnknownTextureIsNamedAtInitialize) {
    TestApp app;
    app.Initialize();
    Tiles tiles(app.Scenes().GetRenderResourceContext(), "");
    tiles.SetTexture("no_such_texture");
    try {
        tiles.Initialize();
        ADD_FAILURE() << "an unknown texture was accepted";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("texture \"no_such_texture\" of material \"Lit3D", 0), 0u)
            << message;
        EXPECT_NE(message.find("put no_such_texture.png or .jpg in Content/Textures"),
                  std::string::npos)
            << message;
    }
    tiles.Shutdown();
    app.Shutdown();
}

TEST_F(InstancedMeshTest, NoInstancesDrawNothing) {
    const test::WindowPixels pixels = Render("NoTiles", "", [](Tiles&) {});
    test::ExpectLinearRgb(At(pixels, 0.0f), glm::vec3(0.0f), 2);
}

TEST_F(InstancedMeshTest, AHundredThousandInstancesDrawInOneGo) {
    constexpr int kCount = 100000;
    const test::WindowPixels pixels = Render("ManyTiles", "", [](Tiles& tiles) {
        // All but the last are specks behind the wall of the last one's neighbours: a grid
        // of tiny grey tiles on the left half, the last a large orange tile on the right.
        tiles.Instances().reserve(kCount);
        for (int i = 0; i < kCount - 1; ++i) {
            const float right = -5.0f + 4.5f * static_cast<float>(i % 316) / 316.0f;
            const float up = -3.5f + 7.0f * static_cast<float>(i / 316) / 316.0f;
            tiles.Instances().push_back(
                Instance(OnScreen(right, up), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f), 0.02f));
        }
        tiles.Instances().push_back(
            Instance(OnScreen(2.5f, 0.0f), glm::vec4(1.0f, 0.5f, 0.0f, 1.0f), 2.0f));
    });
    test::ExpectLinearRgb(At(pixels, 2.5f), {1.0f, 0.5f, 0.0f});
    // The grid's specks: a row of them shows grey somewhere between two of its columns.
    int grey = 0;
    for (int x = 0; x < static_cast<int>(kWidth / 2) - 20; ++x) {
        const uint8_t* p = pixels.At(static_cast<uint32_t>(x), kHeight / 2);
        grey += p[0] > 40 && std::abs(p[0] - p[2]) < 8 ? 1 : 0;
    }
    EXPECT_GT(grey, 10) << "the grid of small instances is not drawn";
}

} // namespace
} // namespace lorvane
