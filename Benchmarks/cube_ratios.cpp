// Frames per second beside Irrlicht 1.8 drawing the same 3D scene: N textured cubes, each a
// drawable (a scene node) of its own turning every frame, in an 800 x 600 window with 4x MSAA
// and no vsync, under the same camera (cube_grid.h). Irrlicht's OpenGL driver runs on llvmpipe
// as the program in peers/, a child process; Lorvane runs in this process. The sides alternate,
// the order turning every repetition.

#include "suite.h"

#include "cube_project.h"

#include "camera.h"
#include "frame_loop_app.h"
#include "peers/cube_grid.h"
#include "scene.h"
#include "scene_manager.h"
#include "static_mesh.h"
#include "vulkan_renderer.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane::bench {
namespace {

namespace fs = boost::filesystem;

constexpr int kSamples = 4;
// Each side is measured for about this long per repetition, after a warm-up of a second.
constexpr double kMeasureSeconds = 2.0;
constexpr double kWarmUpSeconds = 1.0;
constexpr int kRepetitions = 3;

struct Project {
    fs::path workingDirectory;
    fs::path texture;
};

// The cube project; the peer reads the cube's texture file.
Project MakeProject(const fs::path& dir, const fs::path& shaders) {
    const fs::path root = dir / "cubes";
    return {MakeCubeProject(root, shaders), root / "Content" / "Textures" / "test_cube_color.png"};
}

class Cube : public StaticMesh {
public:
    explicit Cube(RenderResourceContext context) : StaticMesh(context) {
        SetMaterialName("BasicTexture3D");
        SetMeshName("cube");
    }
};

class CubeApp : public FrameLoopApp {
public:
    explicit CubeApp(bool gammaCorrect)
        : FrameLoopApp(cubes::kWidth, cubes::kHeight, "Lorvane cubes", kSamples) {
        bGammaCorrect = gammaCorrect;
    }
};

class CubeScene;
CubeScene* gCubeScene = nullptr;

// The natural code: one StaticMesh per cube, each turned in Update.
class CubeScene : public Scene {
public:
    explicit CubeScene(SceneManager& manager) : Scene(manager) {}

    void Initialize() override {
        gCubeScene = this;
        // The default camera stands at (-10, 0, 0) looking along +X with +Z up: its right is -Y.
        mActiveCamera3D = std::make_shared<Camera>(*mSceneManager.GetApplication());
        mActiveCamera3D->Initialize();
    }

    void Fill(int count) {
        Scene::Shutdown();
        mDrawables3D.clear();
        mCubes.clear();
        const RenderResourceContext context = mSceneManager.GetRenderResourceContext();
        for (int i = 0; i < count; ++i) {
            const cubes::Place place = cubes::GridPlace(i, count);
            mCubes.push_back(std::make_unique<Cube>(context));
            mCubes.back()->SetPosition(glm::vec3(0.0f, -place.right, place.up));
            mCubes.back()->SetScale(glm::vec3(place.edge));
            mCubes.back()->Initialize();
            mDrawables3D.push_back(mCubes.back().get());
        }
    }

    void Update(float deltaTime) override {
        mTime += cubes::kFrameStep;
        for (size_t i = 0; i < mCubes.size(); ++i) {
            float angles[3];
            cubes::Turn(static_cast<int>(i), mTime, angles);
            mCubes[i]->SetRotation(glm::vec3(angles[0], angles[1], angles[2]));
        }
        Scene::Update(deltaTime);
    }

private:
    std::vector<std::unique_ptr<Cube>> mCubes;
    float mTime = 0.0f;
};

// Frame time and process CPU a frame, for either side.
using Side = FrameLoopApp::Timing;

// Whole frames through the application loop after a warm-up as long as the peer's.
Side LorvaneSide(FrameLoopApp& app) {
    return app.TimeFrames(kWarmUpSeconds, kMeasureSeconds);
}

Side IrrlichtSide(const fs::path& texture, int count) {
    const std::string command = "'" + std::string(LORVANE_PEER_IRRLICHT) + "' '" +
                                texture.string() + "' " + std::to_string(count) + " " +
                                std::to_string(kMeasureSeconds) + " " + std::to_string(kSamples) +
                                " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    double fps = 0.0;
    Side side;
    int samples = -1;
    char line[256];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::sscanf(line, "fps %lf", &fps);
        std::sscanf(line, "cpu %lf", &side.cpuSeconds);
        std::sscanf(line, "samples %d", &samples);
    }
    const int status = pclose(pipe);
    if (status != 0 || fps <= 0.0) {
        throw std::runtime_error("Irrlicht's peer did not report a frame rate (is the Debian "
                                 "package \"libirrlicht-dev\" installed?): " +
                                 command);
    }
    // A window without the samples asked for would compare unlike work.
    if (samples != kSamples) {
        throw std::runtime_error("Irrlicht's window has " + std::to_string(samples) +
                                 " samples: " + command);
    }
    side.frameSeconds = 1.0 / fps;
    return side;
}

std::string Milliseconds(const std::vector<double>& seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f ms", 1000.0 * Median(seconds));
    return text;
}

// The rows of one colour mode: Lorvane's default sRGB target, and a linear one as Irrlicht's
// window is (for a texture drawn unlit and unblended the pictures differ only in filtering).
void RunRows(Report& report, const Project& project, bool gammaCorrect) {
    const std::string ratio = "StaticMesh per cube vs Irrlicht 1.8";
    auto inputs = [&](int samples, int count) {
        return std::to_string(cubes::kWidth) + "x" + std::to_string(cubes::kHeight) + ", " +
               std::to_string(samples) + "x MSAA, no vsync, " + std::to_string(count) +
               " textured cubes turning every frame, LORVANE_VALIDATION=0" +
               (gammaCorrect ? "" : ", \"gammaCorrect\": false");
    };
    const int counts[] = {100, 1000};
    if (std::none_of(std::begin(counts), std::end(counts),
                     [&](int count) { return RowWanted(ratio + " " + inputs(kSamples, count)); })) {
        return;
    }
    SilencedStdout silenced;
    CubeApp app(gammaCorrect);
    app.Initialize();
    app.Scenes().LoadScene("CubeBenchmark");
    app.Frame();
    gDeviceName = app.Renderer().GetPhysicalDeviceProperties().deviceName;
    const int samples = static_cast<int>(app.Renderer().GetMSAASamples());
    for (int count : counts) {
        RatioSetup setup;
        setup.ratio = ratio;
        setup.inputs = inputs(samples, count);
        if (!RowWanted(setup.ratio + " " + setup.inputs)) {
            continue;
        }
        app.Renderer().WaitIdle();
        gCubeScene->Fill(count);
        setup.ours = "one StaticMesh (BasicTexture3D) per cube through CoreApplication's loop";
        setup.against = "Irrlicht " LORVANE_PEER_IRRLICHT_VERSION
                        ", one IMeshSceneNode per cube (unlit, textured, mipmapped) through its "
                        "OpenGL driver on llvmpipe, linear window";
        setup.goal = gammaCorrect ? Goal::AtLeast : Goal::Reported;
        setup.limit = gammaCorrect ? 1.0 : 0.0;
        setup.reportRate = true;
        setup.clock = Clock::Wall;
        setup.unit = "frame";
        setup.repetitions = kRepetitions;
        RatioResult result;
        result.setup = setup;
        std::vector<double> ourCpu;
        std::vector<double> theirCpu;
        auto run = [&](bool ours) {
            const Side side = ours ? LorvaneSide(app) : IrrlichtSide(project.texture, count);
            (ours ? result.ours : result.against).push_back(side.frameSeconds);
            (ours ? ourCpu : theirCpu).push_back(side.cpuSeconds);
        };
        for (int repetition = 0; repetition < kRepetitions; ++repetition) {
            run(repetition % 2 == 0);
            run(repetition % 2 != 0);
        }
        result.note = "process CPU a frame (all threads, llvmpipe's and lavapipe's included): "
                      "ours " +
                      Milliseconds(ourCpu) + ", Irrlicht " + Milliseconds(theirCpu);
        report.Add(std::move(result));
    }
    app.Renderer().WaitIdle();
    app.Shutdown();
}

} // namespace

void Run3DPeerRatios(Report& report, const fs::path& dir, const fs::path& shaders) {
    const Project project = MakeProject(dir, shaders);
    const fs::path previous = fs::current_path();
    fs::current_path(project.workingDirectory);
    SceneManager::RegisterScene("CubeBenchmark", [](SceneManager& manager) {
        return std::make_unique<CubeScene>(manager);
    });
    setenv("LORVANE_VALIDATION", "0", 1);
    RunRows(report, project, true);
    RunRows(report, project, false);
    unsetenv("LORVANE_VALIDATION");
    fs::current_path(previous);
}

} // namespace lorvane::bench
