#include "core_application.h"

#include "image_data.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "scene_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A fixed time step makes a run repeatable: the same frames give the same picture, bit for bit,
// however fast the machine drew them.

namespace lorvane {
namespace {

using test::TestScene;

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 120;

// Turns and slides its sprite by the time Update receives, at speeds that put it between
// pixels, so its edges are multisampled differently on every frame.
class MovingApp : public test::TestApp {
public:
    MovingApp() : test::TestApp(kWidth, kHeight, "Lorvane fixed step test") { framesToRun = 1000; }

    void Update(float deltaTime) override {
        test::TestApp::Update(deltaTime);
        mSeconds += deltaTime;
        if (sprite != nullptr) {
            sprite->SetPosition({-40.0f + 23.7f * mSeconds, 5.3f * mSeconds});
            sprite->SetRotation(0.61f * mSeconds);
        }
    }

    Quad2D* sprite = nullptr;

private:
    float mSeconds = 0.0f;
};

class FixedTimeStepTest : public test::ProjectTest {
protected:
    // A whole life of an application: Initialize, frames, capture, Shutdown.
    std::vector<unsigned char> Run(double step, int frames) {
        MovingApp app;
        // A name per run: a registered scene stays registered, with the app it captured.
        const std::string name = "FixedStep" + std::to_string(mRuns++);
        test::RegisterTestScene(name, [&app](TestScene& scene) {
            scene.UseCamera2D();
            app.sprite = &scene.AddSprite("Quad2D", {0.0f, 0.0f}, {50.0f, 40.0f});
        });
        app.SetFixedTimeStep(step);
        app.Initialize();
        app.Scenes().LoadScene(name);
        app.RunFrames(frames);
        const ImageData frame = app.CaptureFrame();
        app.sprite = nullptr;
        app.Shutdown();
        EXPECT_EQ(frame.GetWidth(), kWidth);
        EXPECT_EQ(frame.GetHeight(), kHeight);
        return frame.GetImageDataRGBA();
    }

    int mRuns = 0;
};

TEST_F(FixedTimeStepTest, TwoRunsGiveTheSameFrameBitForBit) {
    const std::vector<unsigned char> first = Run(1.0 / 30.0, 45);
    const std::vector<unsigned char> second = Run(1.0 / 30.0, 45);
    ASSERT_EQ(first.size(), static_cast<size_t>(kWidth) * kHeight * 4);
    EXPECT_TRUE(first == second) << "two runs of the same frames differ";

    // The sprite does move with the steps, so the equality above could have failed.
    const std::vector<unsigned char> later = Run(1.0 / 30.0, 46);
    EXPECT_FALSE(first == later) << "one more step left the picture unchanged";
}

} // namespace
} // namespace lorvane
