// A complete host program: one scene with one sprite, drawn until the window is closed, or for
// as many frames as the first argument says.

#include <lorvane/camera_2d.h>
#include <lorvane/core_application.h>
#include <lorvane/i_window_system.h>
#include <lorvane/quad_2d.h>
#include <lorvane/scene.h>
#include <lorvane/scene_manager.h>

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

// A textured quad drawn with the built-in "Quad2D" material on the built-in "Quad2D" mesh.
class Sprite : public lorvane::Quad2D {
public:
    explicit Sprite(lorvane::RenderResourceContext context) : Quad2D(context) {
        SetMaterialName("Quad2D");
        SetMeshName("Quad2D");
    }
};

class SpriteScene : public lorvane::Scene {
public:
    // Scenes are constructed after the content is loaded, so the caches are ready here.
    explicit SpriteScene(lorvane::SceneManager& manager)
        : Scene(manager), mSprite(manager.GetRenderResourceContext()) {}

    void Initialize() override {
        // One world unit is one pixel, the origin is the window's centre and +Y is up.
        mActiveCamera2D = std::make_shared<lorvane::Camera2D>(*mSceneManager.GetApplication());
        mActiveCamera2D->Initialize();

        mSprite.SetPosition({0.0f, 0.0f});
        mSprite.SetScale({256.0f, 256.0f});
        mSprite.Initialize();
        mDrawables2D.push_back(&mSprite);
    }

private:
    Sprite mSprite;
};

// Registered before main runs; true makes it the scene shown at start-up.
static lorvane::SceneRegistrar<SpriteScene> spriteScene("Sprite", true);

// Reads Config/app_config.json under the project root; closes the window on Escape, or after
// frameLimit frames when that is not 0.
class HostApplication : public lorvane::CoreApplication {
public:
    explicit HostApplication(long frameLimit) : mFramesLeft(frameLimit) {}

    // Escape closes the window; Input holds what happened since the previous frame.
    void Update(float deltaTime) override {
        if (GetInput().WasKeyPressed(GLFW_KEY_ESCAPE)) {
            Close();
        }
        CoreApplication::Update(deltaTime);
    }

    void Draw() override {
        CoreApplication::Draw();
        if (mFramesLeft > 0 && --mFramesLeft == 0) {
            Close();
        }
    }

private:
    void Close() {
        auto* window = static_cast<GLFWwindow*>(mWindowSystem->GetNativeHandle());
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }

    long mFramesLeft = 0;
};

int main(int argc, char** argv) {
    const long frameLimit = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    try {
        HostApplication app(frameLimit);
        app.Initialize();
        app.Run();
        app.Shutdown();
    } catch (const std::exception& error) {
        std::cerr << "lorvane_host: " << error.what() << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
