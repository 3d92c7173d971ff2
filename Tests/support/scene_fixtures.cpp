/*
 * Supplies what rendering tests run against. ProjectRoot fills a project folder with shaders from
 * the build, generated textures and an FBX cube. TestApp stops its window after a set number of
 * frames and registers frame capture for its window. Sprite, Cube and MeshOf are drawables with a
 * fixed material and mesh. RegisterTestScene binds a set-up callback to a scene name. The scene
 * manager's factory then builds a TestScene carrying that callback, and its Initialize runs the
 * callback before initializing each group of drawables the callback added.
 */
#include "scene_fixtures.h"

#include "i_application.h"
#include "i_window_system.h"
#include "material.h"
#include "material_cache.h"
#include "model_fixtures.h"
#include "scene_manager.h"
#include "test_support.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace lorvane::test {

namespace fs = boost::filesystem;

// The image is split at size / 2 into quarters: red top-left, green top-right, blue bottom-left
// and white bottom-right. For an odd size such as 5, the split is at 2, so the right and bottom
// parts get the extra column and row.
ImageData Quadrants(unsigned size) {
    ImageData image(size, size);
    for (unsigned y = 0; y < size; ++y) {
        for (unsigned x = 0; x < size; ++x) {
            const bool right = x >= size / 2;
            const bool bottom = y >= size / 2;
            image.SetPixel(x, y,
                           !bottom ? (right ? Color(0, 255, 0) : Color(255, 0, 0))
                                   : (right ? Color(255, 255, 255) : Color(0, 0, 255)));
        }
    }
    return image;
}

ImageData Solid(Color color, unsigned size) {
    ImageData image(size, size);
    image.Fill(color);
    return image;
}

ProjectRoot::ProjectRoot() {
    // The compiled shaders come from the build folder and are copied into this project's own
    // Content folder.
    const fs::path shaders = fs::path(LORVANE_BINARY_DIR) / "Content" / "Shaders";
    CopyFolder(shaders, Root() / "Content" / "Shaders");
    // The GlassSprite folder starts as a copy of Quad2D's stages. The renames below give them
    // GlassSprite file names, and fs::rename throws if a Quad2D stage file is missing.
    CopyFolder(shaders / "Quad2D", Root() / "Content" / "Shaders" / "GlassSprite");
    for (const char* stage : {"_vert.spv", "_frag.spv"}) {
        fs::rename(Root() / "Content/Shaders/GlassSprite" / (std::string("Quad2D") + stage),
                   Root() / "Content/Shaders/GlassSprite" / (std::string("GlassSprite") + stage));
    }
    // The Textures folder must exist before WriteTexture writes PNG files into it.
    fs::create_directories(Root() / "Content" / "Textures");
    WriteTexture("PNG_transparency_demonstration_1", Quadrants(64));
    WriteTexture("test_cube_color", Solid(Color(255, 255, 255))); // faces keep their colours
    WriteTexture("D4FontTextureSegoeScript", Solid(Color(200, 200, 200)));
    // Alpha 128 makes this texture half-transparent red; AddGlassMaterial uses it for GlassSprite.
    WriteTexture("half_red", Solid(Color(255, 0, 0, 128)));
    WriteFbx(CubeScene(), Root() / "Content" / "Models" / "cube.fbx");
    fs::create_directories(Root() / "Binaries" / "Release");
}

void ProjectRoot::WriteTexture(const std::string& name, ImageData image) const {
    // The texture is written to Content/Textures/<name>.png.
    image.WritePngFile((Root() / "Content" / "Textures" / (name + ".png")).string().c_str());
}

TestApp::TestApp(uint32_t width, uint32_t height, const char* name)
    : CoreApplication(width, height, name) {}

TestApp::~TestApp() {
    // Unregistering is skipped when there is no window system or no native window, as before
    // Initialize.
    if (mWindowSystem != nullptr && Window() != nullptr) {
        UnregisterFrameCapture(Window());
    }
}

void TestApp::Initialize() {
    CoreApplication::Initialize();
    // The capture callback holds this pointer, so it is removed in both Shutdown and the
    // destructor.
    RegisterFrameCapture(Window(), [this] { return CaptureFrame(); });
}

void TestApp::Shutdown() {
    UnregisterFrameCapture(Window());
    CoreApplication::Shutdown();
}

void TestApp::Update(float deltaTime) {
    // onFrame receives the number of frames drawn so far, so its first call gets 0.
    if (onFrame) {
        onFrame(mIterations);
    }
    CoreApplication::Update(deltaTime);
}

void TestApp::Draw() {
    CoreApplication::Draw();
    // The window is flagged to close on the Draw that reaches framesToRun, for example the third
    // Draw when framesToRun is 3. At least one frame is always drawn, even when framesToRun is 0.
    if (++mIterations >= framesToRun) {
        glfwSetWindowShouldClose(Window(), GLFW_TRUE);
    }
}

GLFWwindow* TestApp::Window() const {
    return static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle());
}

Sprite::Sprite(RenderResourceContext context, const std::string& material) : Quad2D(context) {
    // A sprite always uses the Quad2D mesh; only its material varies.
    SetMaterialName(material);
    SetMeshName("Quad2D");
}

Cube::Cube(RenderResourceContext context) : StaticMesh(context) {
    SetMaterialName("BasicTexture3D");
    SetMeshName("cube");
}

MeshOf::MeshOf(RenderResourceContext context, const std::string& material, const std::string& mesh)
    : StaticMesh(context) {
    SetMaterialName(material);
    SetMeshName(mesh);
}

void TestScene::Initialize() {
    // The callback runs first, so every drawable it adds is initialized by the loops that follow,
    // one group after another in this order.
    if (setUp) {
        setUp(*this);
    }
    for (auto& drawable : sprites) {
        drawable->Initialize();
    }
    for (auto& drawable : meshes) {
        drawable->Initialize();
    }
    for (auto& drawable : batches) {
        drawable->Initialize();
    }
    for (auto& drawable : others2D) {
        drawable->Initialize();
    }
    for (auto& drawable : others3D) {
        drawable->Initialize();
    }
}

void TestScene::Draw() {
    // Scenes are counted only when the scene runs under a TestApp.
    if (auto* app = dynamic_cast<TestApp*>(&App())) {
        ++app->scenesDrawn;
    }
    Scene::Draw();
}

IApplication& TestScene::App() {
    return *mSceneManager.GetApplication();
}

RenderResourceContext TestScene::Context() {
    return mSceneManager.GetRenderResourceContext();
}

// size is used as the scale. The sprite is owned by sprites and also listed without ownership in
// mDrawables2D, so both lists must change together.
Sprite& TestScene::AddSprite(const std::string& material, glm::vec2 position, glm::vec2 size) {
    sprites.push_back(std::make_unique<Sprite>(Context(), material));
    sprites.back()->SetPosition(position);
    sprites.back()->SetScale(size);
    mDrawables2D.push_back(sprites.back().get());
    return *sprites.back();
}

Cube& TestScene::AddCube(float size) {
    meshes.push_back(std::make_unique<Cube>(Context()));
    meshes.back()->SetScale(glm::vec3(size));
    mDrawables3D.push_back(meshes.back().get());
    return *meshes.back();
}

void TestScene::RemoveSprites(size_t first) {
    // Each sprite from index first onward is shut down and taken off the draw list while still
    // alive. The resize then destroys it; std::min keeps a first past the end from growing the
    // vector.
    for (size_t i = first; i < sprites.size(); ++i) {
        sprites[i]->Shutdown();
        mDrawables2D.erase(std::remove(mDrawables2D.begin(), mDrawables2D.end(), sprites[i].get()),
                           mDrawables2D.end());
    }
    sprites.resize(std::min(first, sprites.size()));
}

SpriteBatch2D& TestScene::AddBatch(const std::string& material) {
    // The batch is added to the 2D draw list but is not initialized here. One added during set-up
    // is initialized by Initialize.
    batches.push_back(std::make_unique<SpriteBatch2D>(Context()));
    batches.back()->SetMaterialName(material);
    mDrawables2D.push_back(batches.back().get());
    return *batches.back();
}

void TestScene::UseCamera2D() {
    // This replaces any active 2D camera, and the new one is initialized at once.
    mActiveCamera2D = std::make_shared<Camera2D>(App());
    mActiveCamera2D->Initialize();
}

void TestScene::UseCamera3D() {
    mActiveCamera3D = std::make_shared<Camera>(App());
    mActiveCamera3D->Initialize();
}

void AddGlassMaterial(MaterialCache& materials) {
    MaterialSettings glass;
    glass.materialName = "GlassSprite";
    glass.materialDomain = MaterialDomain::Sprite2D;
    glass.blendMode = BlendMode::Translucent;
    materials.AddMaterial(glass);
    // The texture is added before InitializeRenderResources, so the resources are built with it in
    // place.
    materials.GetMaterial("GlassSprite")->AddTexture("half_red");
    materials.GetMaterial("GlassSprite")->InitializeRenderResources();
}

bool RegisterTestScene(const std::string& name, std::function<void(TestScene&)> setUp) {
    // Returns whatever RegisterScene returns. setUp is copied into the factory, and each scene it
    // builds gets its own copy.
    return SceneManager::RegisterScene(name, [setUp](SceneManager& manager) {
        auto scene = std::make_unique<TestScene>(manager);
        scene->setUp = setUp;
        return scene;
    });
}

} // namespace lorvane::test
