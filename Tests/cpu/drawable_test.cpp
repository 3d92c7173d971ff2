/*
 * Tests the Quad2D and StaticMesh drawables against the drawable log of a recording renderer, on
 * caches filled in SetUp. Building a drawable gets it one backend from the renderer; Initialize
 * looks up its material and mesh by name and binds that backend. Draw then submits matrices and
 * packed parameters, and Shutdown is passed on every time it is called. Scene tests use drawables
 * that only log, to check the order of Scene's walk over its 2D and 3D lists, and an Actor test
 * checks which context it takes from the scene manager.
 */
#include "quad_2d.h"

#include "actor.h"
#include "camera.h"
#include "camera_2d.h"
#include "i_application.h"
#include "material.h"
#include "material_cache.h"
#include "model_cache.h"
#include "recording_doubles.h"
#include "scene.h"
#include "scene_manager.h"
#include "static_mesh.h"
#include "texture_cache.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

namespace lorvane {
namespace {

using test::RecordingRenderer;

// Only sets names; they are looked up at Initialize, which is where a bad name throws.
class Sprite : public Quad2D {
public:
    Sprite(RenderResourceContext context, const std::string& material, const std::string& mesh)
        : Quad2D(context) {
        SetMaterialName(material);
        SetMeshName(mesh);
    }
};

// A 3D mesh over the built-in "Quad2D" mesh with the one-parameter "Surface" material.
class Prop : public StaticMesh {
public:
    explicit Prop(RenderResourceContext context) : StaticMesh(context) {
        SetMaterialName("Surface");
        SetMeshName("Quad2D");
    }
};

// Caches filled the way a running engine has them: the built-in quad mesh, a sprite material
// and a 3D material with one parameter.
struct DrawableTest : ::testing::Test, test::RecordingCaches {

    void SetUp() override {
        // Registers the built-in quad mesh that both test drawables name as "Quad2D".
        models.CreateQuad2D();
        MaterialSettings sprite;
        sprite.materialName = "Sprite";
        sprite.materialDomain = MaterialDomain::Sprite2D;
        materials.AddMaterial(sprite);
        MaterialSettings surface;
        surface.materialName = "Surface";
        materials.AddMaterial(surface);
        // One float parameter, which must pack into 4 bytes.
        materials.GetMaterial("Surface")->SetFloat("roughness", 0.5f);
    }
};

TEST_F(DrawableTest, ConstructionProvidesOneBackendAndInitializeBindsIt) {
    Sprite sprite(context, "Sprite", "Quad2D");
    // One backend from construction alone; "1" in later log entries names it.
    EXPECT_EQ(renderer.drawableLog.provided, 1);
    EXPECT_TRUE(renderer.drawableLog.calls.empty());

    sprite.Initialize();
    EXPECT_EQ(renderer.drawableLog.calls, std::vector<std::string>{"initialize 1"});
}

TEST_F(DrawableTest, MissingMaterialOrMeshIsNamed) {
    struct Case {
        const char* material;
        const char* mesh;
        const char* named;
    };
    // An empty material name is reported as material "", so the name can be seen in the message.
    const Case cases[] = {
        {"NoSuchMaterial", "Quad2D", "\"NoSuchMaterial\""},
        {"Sprite", "NoSuchMesh", "\"NoSuchMesh\""},
        {"", "Quad2D", "material \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        Sprite sprite(context, c.material, c.mesh);
        try {
            sprite.Initialize();
            FAIL() << "expected an exception";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}

TEST_F(DrawableTest, DrawBeforeInitializeIsAnError) {
    Sprite sprite(context, "Sprite", "Quad2D");
    Camera2D camera(app);
    camera.Initialize();
    EXPECT_THROW(sprite.Draw(camera), std::runtime_error);
    // Throws before anything reaches the renderer.
    EXPECT_TRUE(renderer.drawableLog.submissions.empty());
}

TEST_F(DrawableTest, QuadSubmitsItsModelWithTheCameraWorldViewAndProjection) {
    Sprite sprite(context, "Sprite", "Quad2D");
    sprite.Initialize();
    Camera2D camera(app);
    camera.Initialize();
    camera.SetPosition({5.0f, 7.0f});
    // Update makes the camera's world view include the move to (5, 7).
    camera.Update(0.0f);

    // A setter takes effect at the very next draw, without an Update in between.
    sprite.SetPosition({10.0f, 20.0f});
    sprite.SetScale({64.0f, 32.0f});
    sprite.Draw(camera);

    ASSERT_EQ(renderer.drawableLog.submissions.size(), 1u);
    const auto& submitted = renderer.drawableLog.submissions[0];
    EXPECT_FALSE(submitted.is3D);
    EXPECT_EQ(submitted.model, sprite.GetTransform().GetModelMatrix());
    // Column 3 holds the translation: the 2D position with z 0.
    EXPECT_EQ(submitted.model[3], glm::vec4(10.0f, 20.0f, 0.0f, 1.0f));
    EXPECT_EQ(submitted.view, camera.GetWorldView());
    EXPECT_EQ(submitted.proj, camera.GetProjectionMatrix());
    // The sprite material has no parameters, so nothing is packed.
    EXPECT_EQ(submitted.parameterBytes, 0u);
}

TEST_F(DrawableTest, StaticMeshSubmitsViewProjectionAndThePackedParameters) {
    Prop prop(context);
    prop.Initialize();
    Camera camera(app);
    camera.Initialize();
    const glm::mat4 projection = camera.ProjectionMatrix();
    prop.SetPosition({1.0f, 2.0f, 3.0f});
    prop.Draw(camera);

    ASSERT_EQ(renderer.drawableLog.submissions.size(), 1u);
    const auto& submitted = renderer.drawableLog.submissions[0];
    EXPECT_TRUE(submitted.is3D);
    // 3D submits the world matrix, where 2D submitted the model matrix.
    EXPECT_EQ(submitted.model, prop.GetTransform().GetWorldMatrix());
    EXPECT_EQ(submitted.view, camera.ViewMatrix());
    EXPECT_EQ(submitted.proj, projection);
    EXPECT_EQ(camera.ProjectionMatrix(), projection);
    // Packed once at Initialize: one float rounds up to a 4-byte block.
    EXPECT_EQ(submitted.parameterBytes, 4u);
}

TEST_F(DrawableTest, ShutdownReachesTheBackendEachTime) {
    {
        Sprite sprite(context, "Sprite", "Quad2D");
        sprite.Initialize();
        sprite.Shutdown();
        sprite.Shutdown();
    }
    // Each Shutdown reaches the backend, and the backend is destroyed when the sprite goes out of
    // scope.
    EXPECT_EQ(renderer.drawableLog.calls,
              (std::vector<std::string>{"initialize 1", "shutdown 1", "shutdown 1", "destroy 1"}));
}

// Drawables that log what the scene's walk calls on them.
template <typename Base, typename CameraType> class LoggingDrawable : public Base {
public:
    LoggingDrawable(RenderResourceContext context, std::vector<std::string>& log, std::string name)
        : Base(context), mLog(log), mName(std::move(name)) {}
    // These overrides do not call the base, so drawables that were never initialized can be drawn
    // without throwing.
    void Update(float) override { mLog.push_back(mName + " Update"); }
    void Draw(const CameraType&) override { mLog.push_back(mName + " Draw"); }
    void Shutdown() override { mLog.push_back(mName + " Shutdown"); }

private:
    std::vector<std::string>& mLog;
    std::string mName;
};

class WalkedScene : public Scene {
public:
    WalkedScene(SceneManager& manager, RenderResourceContext context, IApplication& app,
                bool with2DCamera, bool with3DCamera)
        : Scene(manager), sprite(context, log, "2D"), mesh(context, log, "3D") {
        // Points at the scene's own members, which live exactly as long as the scene.
        mDrawables2D.push_back(&sprite);
        mDrawables3D.push_back(&mesh);
        if (with2DCamera) {
            mActiveCamera2D = std::make_shared<Camera2D>(app);
            mActiveCamera2D->Initialize();
        }
        if (with3DCamera) {
            mActiveCamera3D = std::make_shared<Camera>(app);
            mActiveCamera3D->Initialize();
        }
    }

    std::vector<std::string> log;
    LoggingDrawable<Quad2D, Camera2D> sprite;
    LoggingDrawable<StaticMesh, Camera> mesh;
};

TEST_F(DrawableTest, SceneWalksTwoDimensionalBeforeThreeAndSkipsAListWithoutCamera) {
    SceneManager manager(&renderer, &app);
    struct Case {
        bool camera2D, camera3D;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {true, true, {"2D Draw", "3D Draw"}},
        {true, false, {"2D Draw"}},
        {false, true, {"3D Draw"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.camera2D) + std::to_string(c.camera3D));
        WalkedScene scene(manager, context, app, c.camera2D, c.camera3D);
        // A list is drawn only when its camera is set, and 2D always comes before 3D.
        scene.Draw();
        EXPECT_EQ(scene.log, c.drawn);
        scene.log.clear();
        // Update and Shutdown reach both lists whatever the cameras, 2D first.
        scene.Update(0.0f);
        scene.Shutdown();
        EXPECT_EQ(scene.log, (std::vector<std::string>{"2D Update", "3D Update", "2D Shutdown",
                                                       "3D Shutdown"}));
    }
}

TEST(ActorTest, CarriesTheSceneManagersContext) {
    RecordingRenderer renderer;
    // No application is given; Initialize creates the caches the context points to.
    SceneManager manager(&renderer, nullptr);
    manager.Initialize();
    Scene scene(manager);
    Actor actor(scene);
    const RenderResourceContext expected = manager.GetRenderResourceContext();
    const RenderResourceContext context = actor.GetRenderContext();
    EXPECT_EQ(context.renderer, &renderer);
    // Non-null after Initialize, so the equality checks below compare real caches.
    EXPECT_NE(context.meshCache, nullptr);
    EXPECT_EQ(context.meshCache, expected.meshCache);
    EXPECT_EQ(context.textureCache, expected.textureCache);
    EXPECT_EQ(context.materialCache, expected.materialCache);
}

} // namespace
} // namespace lorvane
