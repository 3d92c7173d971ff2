// A game with a frame test: a turning sprite. Run as it is, it plays until the window closes;
// under CTest, FrameTestMain runs a fixed number of fixed steps and compares the last frame.

#include <lorvane/camera_2d.h>
#include <lorvane/core_application.h>
#include <lorvane/quad_2d.h>
#include <lorvane/scene.h>
#include <lorvane/scene_manager.h>
#include <lorvane/testing/frame_test_main.h>

#include <memory>

class Sprite : public lorvane::Quad2D {
public:
    explicit Sprite(lorvane::RenderResourceContext context) : Quad2D(context) {
        SetMaterialName("Quad2D");
        SetMeshName("Quad2D");
    }
};

class TurningScene : public lorvane::Scene {
public:
    explicit TurningScene(lorvane::SceneManager& manager)
        : Scene(manager), mSprite(manager.GetRenderResourceContext()) {}

    void Initialize() override {
        mActiveCamera2D = std::make_shared<lorvane::Camera2D>(*mSceneManager.GetApplication());
        mActiveCamera2D->Initialize();
        mSprite.SetPosition({0.0f, 0.0f});
        mSprite.SetScale({128.0f, 128.0f});
        mSprite.Initialize();
        mDrawables2D.push_back(&mSprite);
    }

    // Time comes only from deltaTime, so a fixed time step gives the same frames on any machine.
    void Update(float deltaTime) override {
        mSprite.SetRotation(mSprite.GetRotation() + 45.0f * deltaTime); // degrees a second
        Scene::Update(deltaTime);
    }

private:
    Sprite mSprite;
};

static lorvane::SceneRegistrar<TurningScene> turningScene("Turning", true);

int main(int argc, char** argv) {
    lorvane::CoreApplication app;
    return lorvane::testing::FrameTestMain(app, argc, argv);
}
