#include "lighting.h"

#include "camera.h"
#include "model_fixtures.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "test_support.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The built-in lit material "Lit3D" under the scene's lights, read back from the window. The
// reset camera looks along +X from (-10, 0, 0); a wall or sphere at the origin fills the middle.
// Expected colours are computed from the lighting model and compared with a tolerance for sRGB
// rounding; pixels are sampled away from silhouettes, where MSAA blends.

namespace lorvane {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
// Pixels per world unit on a plane through the origin: the vertical field of view is 45
// degrees at distance 10 over half the window's height.
const float kPixelsPerUnit = (kHeight / 2.0f) / (10.0f * std::tan(glm::radians(22.5f)));

class TestApp : public test::TestApp {
public:
    TestApp() : test::TestApp(kWidth, kHeight, "Lorvane lighting test") {}
};

// Screen pixel of a point `right` world units right of the middle and `up` above it.
const uint8_t* At(const test::WindowPixels& pixels, float right, float up = 0.0f) {
    return pixels.At(static_cast<uint32_t>(kWidth / 2.0f + right * kPixelsPerUnit),
                     static_cast<uint32_t>(kHeight / 2.0f - up * kPixelsPerUnit));
}

// The world direction that shows as right on screen. The camera's own "right" axis (+Y at the
// reset pose) appears on the left of a right-handed view, so it is not used here.
glm::vec3 ScreenRight(const Camera& camera) {
    return glm::cross(camera.GetForward(), camera.GetUp());
}

std::string Describe(const uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

class LightingTest : public test::ProjectTest {
protected:
    // Writes the mesh as Content/Models/<name>.fbx.
    void WriteModel(const std::string& name, test::FixtureMesh mesh) {
        test::WriteFbx(test::SceneOf(std::move(mesh)),
                       mProject.Root() / "Content" / "Models" / (name + ".fbx"));
    }

    // Runs a scene with the 3D camera that setUp fills and reads the window back.
    test::WindowPixels RenderScene(const std::string& scene,
                                   std::function<void(test::TestScene&)> setUp) {
        TestApp app;
        test::RegisterTestScene(scene, [setUp](test::TestScene& testScene) {
            testScene.UseCamera3D();
            setUp(testScene);
        });
        app.Initialize();
        app.Scenes().LoadScene(scene);
        app.Run();
        test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
        app.Shutdown();
        return pixels;
    }

    // Draws the mesh with "Lit3D" under the lights setUp gives (it also gets the camera's right,
    // in world space).
    test::WindowPixels Render(const std::string& scene, const std::string& mesh,
                              std::function<void(Lighting&, glm::vec3 right)> setUp) {
        return RenderScene(scene, [mesh, setUp](test::TestScene& testScene) {
            auto& drawn =
                testScene.Add3D(std::make_unique<test::MeshOf>(testScene.Context(), "Lit3D", mesh));
            // The FBX writer gives every material a diffuse colour of 0.8; here only the lights
            // and the vertex colours count.
            drawn.UseModelMaterials(false);
            setUp(testScene.SceneLighting(), ScreenRight(testScene.Camera3D()));
        });
    }
};

TEST_F(LightingTest, SphereLitFromTheRightIsBrightThereAndOnlyAmbientOnTheFarSide) {
    WriteModel("sphere", test::SphereMesh(2.5f));
    const test::WindowPixels pixels =
        Render("LitSphere", "sphere", [](Lighting& lighting, glm::vec3 right) {
            lighting.ambient = glm::vec3(0.1f);
            lighting.directional.direction = -right; // travels leftwards: lit from the right
            lighting.directional.intensity = 1.0f;
        });
    // The far side: the white base times the ambient light, nothing more.
    test::ExpectLinearRgb(At(pixels, -1.4f), glm::vec3(0.1f));
    // The lit side: diffuse at about 0.55 plus ambient and a highlight.
    const uint8_t* lit = At(pixels, 1.4f);
    EXPECT_GT(lit[0], test::SrgbByte(0.6f)) << Describe(lit);
    EXPECT_EQ(lit[0], lit[1]) << "white light on a white sphere stays grey";
    // Outside the sphere the clear colour stays.
    test::ExpectLinearRgb(pixels.At(4, 4), glm::vec3(0.0f), 2);
}

TEST_F(LightingTest, AmbientAloneGivesBaseColourTimesAmbient) {
    test::FixtureMesh sphere = test::SphereMesh(2.5f);
    const glm::vec4 base(0.8f, 0.6f, 0.4f, 1.0f);
    sphere.colorChannels = {std::vector<glm::vec4>(sphere.positions.size(), base)};
    WriteModel("tinted", sphere);
    const glm::vec3 ambient(0.5f, 0.25f, 1.0f);
    const test::WindowPixels pixels =
        Render("AmbientOnly", "tinted", [ambient](Lighting& lighting, glm::vec3) {
            lighting.ambient = ambient;
            lighting.directional.intensity = 0.0f;
        });
    for (float right : {-1.2f, 0.0f, 1.2f}) {
        SCOPED_TRACE("at " + std::to_string(right));
        test::ExpectLinearRgb(At(pixels, right, 0.5f), glm::vec3(base) * ambient);
    }
}

TEST_F(LightingTest, PointLightFadesToNothingAtItsRange) {
    WriteModel("wall", test::WallMesh(10.0f));
    struct Case {
        const char* name;
        float range;
        // Distance along the wall, right of the light's foot.
        float along;
        bool lit;
    };
    // The light hangs 0.5 in front of the wall: a point `along` from its foot is
    // sqrt(along^2 + 0.25) from it.
    const Case cases[] = {
        {"inside the range", 2.0f, 1.5f, true},
        {"just beyond the range", 2.0f, 2.0f, false},
        {"far beyond the range", 2.0f, 3.0f, false},
        {"inside a longer range", 4.0f, 3.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::WindowPixels pixels =
            Render(std::string("Point") + c.name, "wall", [&c](Lighting& lighting, glm::vec3) {
                lighting.ambient = glm::vec3(0.0f);
                lighting.directional.intensity = 0.0f;
                PointLight point;
                point.position = glm::vec3(-0.5f, 0.0f, 0.0f);
                point.range = c.range;
                lighting.points.push_back(point);
            });
        const uint8_t* foot = At(pixels, 0.0f);
        const uint8_t* p = At(pixels, c.along);
        if (c.lit) {
            EXPECT_GT(p[0], 10) << Describe(p);
            // Smooth: brighter nearer the light.
            EXPECT_GT(foot[0], p[0]);
        } else {
            test::ExpectLinearRgb(p, glm::vec3(0.0f), 1);
        }
        EXPECT_GT(foot[0], 200) << Describe(foot);
    }
}

TEST_F(LightingTest, PointLightsPastTheEighthAreIgnored) {
    WriteModel("wall", test::WallMesh(10.0f));
    const test::WindowPixels pixels =
        Render("NinePoints", "wall", [](Lighting& lighting, glm::vec3 right) {
            lighting.ambient = glm::vec3(0.0f);
            lighting.directional.intensity = 0.0f;
            // Eight lights on the left half, the ninth alone on the right.
            for (int i = 0; i < 9; ++i) {
                PointLight point;
                point.position = glm::vec3(-0.5f, 0.0f, 0.0f) + right * (i < 8 ? -3.0f : 3.0f) +
                                 glm::vec3(0.0f, 0.0f, i < 8 ? 0.1f * i : 0.0f);
                point.range = 1.0f;
                lighting.points.push_back(point);
            }
        });
    EXPECT_GT(At(pixels, -3.0f)[0], 100) << Describe(At(pixels, -3.0f));
    test::ExpectLinearRgb(At(pixels, 3.0f), glm::vec3(0.0f), 1);
}

TEST_F(LightingTest, MeshesSharingAMaterialShowTheirOwnTextureAndColour) {
    WriteModel("tile", test::WallMesh(1.6f));
    struct Tile {
        const char* name;
        float right;
        const char* texture;
        glm::vec4 color;
        glm::vec3 expected;
    };
    // Under white ambient light alone a texel shows as it is, times the colour.
    const Tile tiles[] = {
        {"the material's own white texel", -3.0f, "", glm::vec4(1.0f), glm::vec3(1.0f)},
        {"a colour alone", -1.0f, "", {0.0f, 0.5f, 1.0f, 1.0f}, {0.0f, 0.5f, 1.0f}},
        {"a texture alone", 1.0f, "half_red", glm::vec4(1.0f), {1.0f, 0.0f, 0.0f}},
        {"a texture and a colour", 3.0f, "half_red", {0.25f, 1.0f, 1.0f, 1.0f}, {0.25f, 0, 0}},
    };
    const test::WindowPixels pixels = RenderScene("Tiles", [&tiles](test::TestScene& scene) {
        scene.SceneLighting().ambient = glm::vec3(1.0f);
        scene.SceneLighting().directional.intensity = 0.0f;
        const glm::vec3 right = ScreenRight(scene.Camera3D());
        for (const Tile& tile : tiles) {
            auto& mesh =
                scene.Add3D(std::make_unique<test::MeshOf>(scene.Context(), "Lit3D", "tile"));
            mesh.UseModelMaterials(false);
            mesh.SetPosition(right * tile.right);
            mesh.SetTexture(tile.texture);
            mesh.SetBaseColor(tile.color);
        }
    });
    for (const Tile& tile : tiles) {
        SCOPED_TRACE(tile.name);
        test::ExpectLinearRgb(At(pixels, tile.right), tile.expected);
    }
}

TEST_F(LightingTest, UnknownTextureOfAMeshIsNamedAtInitialize) {
    TestApp app;
    app.Initialize();
    test::MeshOf mesh(app.Scenes().GetRenderResourceContext(), "Lit3D", "cube");
    mesh.SetTexture("no_such_texture");
    try {
        mesh.Initialize();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "texture \"no_such_texture\" of material \"Lit3D\" is not "
                               "loaded: put no_such_texture.png or .jpg in Content/Textures (or "
                               "the archive)");
    }
    mesh.Shutdown();
    app.Shutdown();
}

TEST_F(LightingTest, TheNumberOfPointLightsMayChangeFromFrameToFrame) {
    // Lit pipelines are specialised to the number of point lights: a count met for the first
    // time mid-run, and one met before, must both shade exactly the lights there are.
    WriteModel("wall", test::WallMesh(10.0f));
    TestApp app;
    Lighting* lighting = nullptr;
    glm::vec3 right(0.0f);
    test::RegisterTestScene("Counts", [&](test::TestScene& scene) {
        scene.UseCamera3D();
        scene.Add3D(std::make_unique<test::MeshOf>(scene.Context(), "Lit3D", "wall"))
            .UseModelMaterials(false);
        lighting = &scene.SceneLighting();
        lighting->ambient = glm::vec3(0.0f);
        lighting->directional.intensity = 0.0f;
        right = ScreenRight(scene.Camera3D());
    });
    app.Initialize();
    app.Scenes().LoadScene("Counts");
    app.RunFrames(1);
    ASSERT_NE(lighting, nullptr);

    struct Step {
        const char* name;
        std::vector<float> sides;
        bool leftLit;
        bool rightLit;
    };
    const Step steps[] = {
        {"one on the left", {-3.0f}, true, false},
        {"one on each side", {-3.0f, 3.0f}, true, true},
        {"none", {}, false, false},
        {"one on the right", {3.0f}, false, true},
        {"one on each side again", {3.0f, -3.0f}, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        lighting->points.clear();
        for (float side : step.sides) {
            PointLight point;
            point.position = glm::vec3(-0.5f, 0.0f, 0.0f) + right * side;
            point.range = 1.0f;
            lighting->points.push_back(point);
        }
        app.RunFrames(1);
        const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
        for (const auto& [side, lit] : {std::pair{-3.0f, step.leftLit}, {3.0f, step.rightLit}}) {
            const uint8_t* p = At(pixels, side);
            if (lit) {
                EXPECT_GT(p[0], 100) << "at " << side << ": " << Describe(p);
            } else {
                test::ExpectLinearRgb(p, glm::vec3(0.0f), 1);
            }
        }
    }
    app.Shutdown();
}

} // namespace
} // namespace lorvane
