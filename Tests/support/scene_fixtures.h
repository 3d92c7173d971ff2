#pragma once

#include "camera.h"
#include "camera_2d.h"
#include "core_application.h"
#include "image_data.h"
#include "quad_2d.h"
#include "render_resource_context.h"
#include "render_target_2d.h"
#include "scene.h"
#include "scene_manager.h"
#include "sprite_batch_2d.h"
#include "static_mesh.h"
#include "test_support.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GLFWwindow;

// Whole applications for tests that run frames through CoreApplication on a real window: a
// project root with content, an application that stops itself, and scenes the test assembles.
namespace lorvane::test {

// An image of four opaque quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right, so a flipped or mirrored sprite shows.
ImageData Quadrants(unsigned size);
ImageData Solid(Color color, unsigned size = 8);

// A project root with the built-in shaders, the three textures the built-in materials name
// ("PNG_transparency_demonstration_1" holds the quadrants), a "half_red" texture, a cube model,
// and a copy of the sprite shaders for a translucent host material "GlassSprite".
class ProjectRoot {
public:
    ProjectRoot();

    const boost::filesystem::path& Root() const { return mDir.Path(); }
    boost::filesystem::path WorkingDirectory() const { return Root() / "Binaries" / "Release"; }

private:
    void WriteTexture(const std::string& name, ImageData image) const;

    TempDir mDir;
};

// Runs until `framesToRun` iterations have drawn (or skipped) a frame; onFrame is called at the
// start of every update with the number of iterations so far.
class TestApp : public CoreApplication {
public:
    TestApp(uint32_t width, uint32_t height, const char* name = "Lorvane scene test");
    ~TestApp() override;

    // Also registers CaptureFrame for ReadWindowPixels of the window, until Shutdown.
    void Initialize() override;
    void Shutdown() override;
    void Update(float deltaTime) override;
    void Draw() override;

    GLFWwindow* Window() const;
    // As the configuration's "autoBatch"; before Initialize.
    void SetAutoBatch(bool on) { bAutoBatch = on; }
    // As the configuration's "hotReload"; before Initialize.
    void SetHotReload(bool on) { bHotReload = on; }
    SceneManager& Scenes() { return *mSceneManager; }
    IRenderer& Renderer() { return *mRenderer; }
    int Iterations() const { return mIterations; }

    int framesToRun = 8;
    std::function<void(int)> onFrame;
    // Frames that reached the scene's Draw, that is, that BeginFrame did not skip.
    int scenesDrawn = 0;

private:
    int mIterations = 0;
};

class Sprite : public Quad2D {
public:
    Sprite(RenderResourceContext context, const std::string& material);
    // Takes effect at the next Initialize.
    void SetMaterial(const std::string& material) { SetMaterialName(material); }
};

class Cube : public StaticMesh {
public:
    explicit Cube(RenderResourceContext context);
};

// Any cached mesh with any material.
class MeshOf : public StaticMesh {
public:
    MeshOf(RenderResourceContext context, const std::string& material, const std::string& mesh);
};

// A scene assembled by the test: setUp runs first in Initialize, then the drawables it added
// are initialised.
class TestScene : public Scene {
public:
    explicit TestScene(SceneManager& manager) : Scene(manager) {}

    void Initialize() override;
    void Draw() override;

    IApplication& App();
    RenderResourceContext Context();
    Sprite& AddSprite(const std::string& material, glm::vec2 position, glm::vec2 size);
    // Shuts the sprites from `first` on down and takes them out of the scene.
    void RemoveSprites(size_t first);
    Cube& AddCube(float size);
    // A sprite batch drawn after the 2D drawables added before it.
    SpriteBatch2D& AddBatch(const std::string& material = "Quad2D");
    // Any other 2D drawable, initialised after the sprites and drawn after them.
    template <typename Drawable> Drawable& Add2D(std::unique_ptr<Drawable> drawable) {
        Drawable& added = *drawable;
        mDrawables2D.push_back(drawable.get());
        others2D.push_back(std::move(drawable));
        return added;
    }
    // Any other 3D drawable, initialised after the cubes and drawn after them.
    template <typename Drawable> Drawable& Add3D(std::unique_ptr<Drawable> drawable) {
        Drawable& added = *drawable;
        mDrawables3D.push_back(drawable.get());
        others3D.push_back(std::move(drawable));
        return added;
    }
    Lighting& SceneLighting() { return mLighting; }
    // Drawn before the scene's drawables every frame; not owned.
    void AddRenderTarget(RenderTarget2D* target) { mRenderTargets2D.push_back(target); }
    void UseCamera2D();
    void UseCamera3D();
    Camera& Camera3D() { return *mActiveCamera3D; }
    Camera2D& ActiveCamera2D() { return *mActiveCamera2D; }

    std::function<void(TestScene&)> setUp;
    std::vector<std::unique_ptr<Sprite>> sprites;
    std::vector<std::unique_ptr<Cube>> meshes;
    std::vector<std::unique_ptr<SpriteBatch2D>> batches;
    std::vector<std::unique_ptr<Drawable2D>> others2D;
    std::vector<std::unique_ptr<Drawable3D>> others3D;
};

// The translucent host material "GlassSprite" on the copied sprite shaders, sampling "half_red".
void AddGlassMaterial(MaterialCache& materials);

// Registers a scene made of a TestScene that setUp fills; false when the name was taken.
bool RegisterTestScene(const std::string& name, std::function<void(TestScene&)> setUp);

} // namespace lorvane::test
