// Hot reload: how soon a saved file is on screen, beside restarting the application to show it,
// and what watching the content folder costs a frame. Frames of the latency rows are paced at
// 60 a second, as a game held to the display's rate would draw them.

#include "suite.h"

#include "camera.h"
#include "camera_2d.h"
#include "content_reloader.h"
#include "frame_loop_app.h"
#include "image_data.h"
#include "material.h"
#include "material_cache.h"
#include "progress.h"
#include "quad_2d.h"
#include "scene.h"
#include "scene_manager.h"
#include "static_mesh.h"

#include "fbx_writer.h"
#include "gltf_writer.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lorvane::bench {

namespace {

namespace fs = boost::filesystem;

// The probes read pixels on the middle row, kHeight / 2 = 180, so kSpriteX comes to 320 - 220 =
// 100 and kWallEdgeX to 320 + 60 = 380.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
// About 16.7 ms between frame starts in Reload, so a save waits at most one period for its first
// frame.
constexpr double kFramePeriod = 1.0 / 60.0;
// Bound on the median hot reload latency of budgeted rows: 0.25 s, shown as "at most 250 ms".
constexpr double kBudgetSeconds = 0.25;
// Put in folders of 100 each, d0 to d9, by RunWatchCostRow.
constexpr int kWatchedFiles = 1000;
// Each repetition saves twice, once per side, so a latency row makes 14 saves.
constexpr int kLatencyRepetitions = 7;
const char* const kSceneName = "ReloadBenchmark";
// Used as the material name, its shader folder and its SPIR-V file prefix.
const char* const kSwapMaterial = "BenchSwap";
// Where the live texture's sprite and the 3D wall's edge show (window pixels).
constexpr uint32_t kSpriteX = kWidth / 2 - 220;
// The model row expects this pixel to be lit while the edge-4 wall is on screen and black while
// the edge-1 wall is.
constexpr uint32_t kWallEdgeX = kWidth / 2 + 60;

// An application whose content watch can be parked and restored while it keeps drawing.
class ReloadApp : public FrameLoopApp {
public:
    explicit ReloadApp(bool hotReload)
        : FrameLoopApp(kWidth, kHeight, "Lorvane reload benchmark", 1) {
        // Set in the body after the base is built; callers run Initialize only afterwards.
        bHotReload = hotReload;
    }
    ~ReloadApp() override = default;

    // Parks the watch or brings it back, so one application shows frames with and without it.
    void Watch(bool on) {
        // Swaps only when the wanted state differs from the present one, so a second Watch(false)
        // leaves the reloader parked instead of bringing it back.
        if (on != (mReloader != nullptr)) {
            std::swap(mReloader, mParked);
        }
    }

private:
    // Holds the reloader while it is parked; empty while watching.
    std::unique_ptr<ContentReloader> mParked;
};

// A 2D quad drawn with the material it is given, on the mesh "Quad2D".
class LiveSprite : public Quad2D {
public:
    LiveSprite(RenderResourceContext context, const std::string& material) : Quad2D(context) {
        SetMaterialName(material);
        SetMeshName("Quad2D");
    }
};

// Its mesh "tile" is the tile.obj that MakeProject writes and the model row rewrites.
class Wall : public StaticMesh {
public:
    explicit Wall(RenderResourceContext context) : StaticMesh(context) {
        SetMaterialName("Lit3D");
        SetMeshName("tile");
    }
};

// Counts ReloadScene::Draw calls across every application; DrawUntilScene waits for it to grow.
int gScenesDrawn = 0;

// The live texture on a sprite, a sprite of the host material whose shaders are rewritten, and
// the model "tile" lit by white ambient light alone.
class ReloadScene : public Scene {
public:
    explicit ReloadScene(SceneManager& manager) : Scene(manager) {}

    // The swap material is added only when the cache lacks it, so initializing the scene again
    // does not add it a second time.
    void Initialize() override {
        IApplication& app = *mSceneManager.GetApplication();
        const RenderResourceContext context = mSceneManager.GetRenderResourceContext();
        if (context.materialCache->GetMaterial(kSwapMaterial) == nullptr) {
            MaterialSettings settings;
            settings.materialName = kSwapMaterial;
            settings.materialDomain = MaterialDomain::Sprite2D;
            context.materialCache->AddMaterial(settings);
            context.materialCache->GetMaterial(kSwapMaterial)->AddTexture("live");
            context.materialCache->GetMaterial(kSwapMaterial)->InitializeRenderResources();
        }
        mActiveCamera2D = std::make_shared<Camera2D>(app);
        mActiveCamera2D->Initialize();
        mActiveCamera3D = std::make_shared<Camera>(app);
        mActiveCamera3D->Initialize();
        // White ambient light with the directional light at zero, so the wall's pixels are lit
        // wherever it covers them.
        mLighting.ambient = glm::vec3(1.0f);
        mLighting.directional.intensity = 0.0f;

        // The live sprite uses the Quad2D material with texture "live"; at x = -220 it covers
        // kSpriteX.
        mLive = std::make_unique<LiveSprite>(context, "Quad2D");
        mLive->SetTexture("live");
        mLive->SetPosition({-220.0f, 0.0f});
        mLive->SetScale({128.0f, 128.0f});
        mSwap = std::make_unique<LiveSprite>(context, kSwapMaterial);
        mSwap->SetPosition({220.0f, 0.0f});
        mSwap->SetScale({128.0f, 128.0f});
        mWall = std::make_unique<Wall>(context);
        // Each sprite is initialized before it joins the drawables the scene draws.
        for (LiveSprite* sprite : {mLive.get(), mSwap.get()}) {
            sprite->Initialize();
            mDrawables2D.push_back(sprite);
        }
        mWall->Initialize();
        mDrawables3D.push_back(mWall.get());
    }

    // Counted after the base draw, so a counted frame has drawn the scene.
    void Draw() override {
        Scene::Draw();
        ++gScenesDrawn;
    }

    // The lists hold raw pointers to objects owned by mLive, mSwap and mWall.
    void Shutdown() override {
        Scene::Shutdown();
        mDrawables2D.clear();
        mDrawables3D.clear();
    }

private:
    std::unique_ptr<LiveSprite> mLive;
    std::unique_ptr<LiveSprite> mSwap;
    std::unique_ptr<Wall> mWall;
};

// Reads the whole file; a file that cannot be opened yields an empty vector.
std::vector<unsigned char> ReadBytes(const fs::path& path) {
    std::ifstream file(path.string(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Written beside the file and renamed over it, as editors save.
void SaveAsEditorsDo(const fs::path& file, const std::vector<unsigned char>& bytes) {
    // Written in the same folder, so the rename stays on one file system and the watched name
    // changes in a single step.
    const fs::path temporary = file.string() + ".saving";
    {
        // Scoped so the stream is flushed and closed before the rename.
        std::ofstream out(temporary.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    // Replaces an existing file; a failure throws.
    fs::rename(temporary, file);
}

// A photograph-like 1024 x 1024 image (smooth gradients under noise, so it compresses as a real
// texture would) with a solid centre of `centre` where the probe reads it.
std::vector<unsigned char> LivePng(const fs::path& scratch, Color centre, unsigned seed) {
    // The centre square runs from 384 to 639 on both axes, a 256 x 256 block; elsewhere x / 4 and
    // y / 4 give gradients of 0 to 255 with noise of plus or minus 12, clamped.
    constexpr unsigned kSize = 1024;
    ImageData image(kSize, kSize);
    // A fixed seed gives the same image for the same seed, so each version's bytes repeat from run
    // to run.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    auto channel = [](int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
    for (unsigned y = 0; y < kSize; ++y) {
        for (unsigned x = 0; x < kSize; ++x) {
            const bool middle = x >= 384 && x < 640 && y >= 384 && y < 640;
            image.SetPixel(x, y,
                           middle ? centre
                                  : Color(channel(static_cast<int>(x / 4) + noise(random)),
                                          channel(static_cast<int>(y / 4) + noise(random)),
                                          channel(128 + noise(random))));
        }
    }
    // The PNG goes through the scratch file, so only SaveAsEditorsDo ever writes the watched file.
    image.WritePngFile(scratch.string().c_str());
    return ReadBytes(scratch);
}

// One quad in the plane x = 0 with sides `edge` long and normals along -x; edge 4 puts its corners
// at y and z of plus or minus 2.
std::vector<unsigned char> WallObj(float edge) {
    content::FbxMesh mesh;
    mesh.name = "Wall";
    const float h = edge / 2.0f;
    mesh.positions = {{0, -h, -h}, {0, h, -h}, {0, h, h}, {0, -h, h}};
    mesh.normals.assign(4, glm::vec3(-1.0f, 0.0f, 0.0f));
    mesh.faces = {{0, 3, 2, 1}};
    content::FbxScene scene;
    scene.meshes.push_back(mesh);
    scene.materials.push_back({"Paint", {}});
    // The OBJ text names tile.mtl, which MakeProject writes beside it.
    const std::string text = content::ObjText(scene, "tile.mtl");
    return {text.begin(), text.end()};
}

// What one latency row rewrites: the file, its two versions in turn, the event that says it is
// reloaded and how the frame shows which version is on screen.
struct Subject {
    // Matched by RowWanted and announced by RowStarted; set in RunLatencyRows.
    std::string ratioInputs;
    std::string inputs;
    fs::path file;
    std::vector<unsigned char> versions[2];
    std::string event;
    // True when the frame shows version `v`; empty when the frame cannot tell.
    std::function<bool(const ImageData& frame, int v)> shows;
    // Only budgeted rows are judged against kBudgetSeconds; the others are reported.
    bool budgeted = false;
};

// Keeps one application alive across the latency rows; Restart replaces it, and Stop ends it.
class LatencyRun {
public:
    explicit LatencyRun(const fs::path& root) : mRoot(root) {}

    // The new application watches content, and Start returns only after a frame has drawn the
    // scene.
    void Start() {
        mApp = std::make_unique<ReloadApp>(true);
        mApp->Initialize();
        mApp->Scenes().LoadScene(kSceneName);
        DrawUntilScene();
    }

    // Does nothing when no application runs, so it can be called twice.
    void Stop() {
        if (mApp) {
            mApp->Shutdown();
            mApp.reset();
        }
    }

    // From the rename to the end of the frame drawn after the reload, frames on a 60 Hz clock
    // whose phase against the save is drawn at random.
    double Reload(const Subject& subject, int version) {
        // Drains events left by earlier frames, so only events from this save can end the wait.
        mApp->TakeReloadEvents();
        SaveAsEditorsDo(subject.file, subject.versions[version]);
        const double saved = Now(Clock::Wall);
        // The first frame starts a random fraction of a period after the save: a phase of 0.5
        // starts it about 8.3 ms later.
        double next = saved + kFramePeriod * mPhase(mRandom);
        for (;;) {
            const double wait = next - Now(Clock::Wall);
            // A late frame is not waited for, and `next` still moves by one period, so frames stay
            // on the 60 Hz grid.
            if (wait > 0.0) {
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            }
            next += kFramePeriod;
            mApp->RunFrames(1);
            for (const std::string& event : mApp->TakeReloadEvents()) {
                // Any event that begins with "failed " ends the run.
                if (event.rfind("failed ", 0) == 0) {
                    throw std::runtime_error("hot reload refused the benchmark's file: " + event);
                }
                // Events of other files are ignored; the time is taken after the frame that
                // produced the event.
                if (event == subject.event) {
                    return Now(Clock::Wall) - saved;
                }
            }
            // Gives up 10 s after the save.
            if (Now(Clock::Wall) - saved > 10.0) {
                throw std::runtime_error("no \"" + subject.event + "\" within 10 s");
            }
        }
    }

    // From the rename to the end of the first frame of a new application showing the scene.
    double Restart(const Subject& subject, int version) {
        // Saved before the old application stops, so the new one reads the saved file; the timing
        // includes DrawUntilScene.
        SaveAsEditorsDo(subject.file, subject.versions[version]);
        const double saved = Now(Clock::Wall);
        Stop();
        Start();
        return Now(Clock::Wall) - saved;
    }

    void Check(const Subject& subject, int version) {
        // Subjects without a probe, such as the shader, are not checked.
        if (subject.shows && !subject.shows(mApp->CaptureFrame(), version)) {
            throw std::runtime_error(subject.inputs + ": the frame does not show the saved file");
        }
    }

private:
    // Throws when 100 frames pass without the scene being drawn.
    void DrawUntilScene() {
        const int before = gScenesDrawn;
        for (int i = 0; gScenesDrawn == before; ++i) {
            if (i == 100) {
                throw std::runtime_error("the reload benchmark's scene was never drawn");
            }
            mApp->RunFrames(1);
        }
    }

    fs::path mRoot;
    std::unique_ptr<ReloadApp> mApp;
    // A fixed seed makes the sequence of phases the same on every run.
    std::mt19937 mRandom{2026};
    std::uniform_real_distribution<double> mPhase{0.0, 1.0};
};

// Builds a project under `dir`: the shaders, a copy of Quad2D's pair under the swap material,
// three 64 x 64 solid PNGs, the edge-4 tile model, and the Binaries/Release folder.
fs::path MakeProject(const fs::path& dir, const fs::path& shaders) {
    const fs::path root = dir / "reload-project";
    CopyFolder(shaders, root / "Content" / "Shaders");
    CopyFolder(shaders / "Quad2D", root / "Content" / "Shaders" / kSwapMaterial);
    // The copied files keep the Quad2D_ prefix until they are renamed to the swap material's name.
    for (const char* stage : {"vert", "frag"}) {
        const fs::path folder = root / "Content" / "Shaders" / kSwapMaterial;
        fs::rename(folder / (std::string("Quad2D_") + stage + ".spv"),
                   folder / (std::string(kSwapMaterial) + "_" + stage + ".spv"));
    }
    const fs::path textures = root / "Content" / "Textures";
    fs::create_directories(textures);
    for (const char* name :
         {"PNG_transparency_demonstration_1", "test_cube_color", "D4FontTextureSegoeScript"}) {
        ImageData image(64, 64);
        image.Fill(Color(200, 120, 40));
        image.WritePngFile((textures / (std::string(name) + ".png")).string().c_str());
    }
    const fs::path models = root / "Content" / "Models";
    fs::create_directories(models);
    const std::vector<unsigned char> wall = WallObj(4.0f);
    std::ofstream(models / "tile.obj", std::ios::binary)
        .write(reinterpret_cast<const char*>(wall.data()),
               static_cast<std::streamsize>(wall.size()));
    // Defines the Paint material that the OBJ uses.
    std::ofstream(models / "tile.mtl") << "newmtl Paint\nKd 1 0.5 0\n";
    fs::create_directories(root / "Binaries" / "Release");
    return root;
}

// Both sides run in each repetition; only the hot reload samples set the verdict.
RatioResult LatencyRow(LatencyRun& run, const Subject& subject) {
    RowStarted(subject.ratioInputs);
    RatioResult result;
    result.setup.ratio = "Hot reload latency";
    result.setup.inputs = subject.inputs;
    result.setup.ours = "hot reload: from the rename of the saved file to the end of the first "
                        "frame drawn after its \"reloaded\" event, frames paced at 60 a second";
    result.setup.against = "a restart: from the same rename, Shutdown, then a new application's "
                           "Initialize, LoadScene and frames until the scene is drawn";
    result.setup.clock = Clock::Wall;
    result.setup.repetitions = kLatencyRepetitions;
    // Starts at 1 because the project already holds version 0 of each file: blue live.png, the
    // edge-4 wall, and the unchanged shader.
    int version = 1;
    for (int repetition = 0; repetition < kLatencyRepetitions; ++repetition) {
        // Both sides save a version the screen does not show yet; the order turns each time.
        const bool reloadFirst = repetition % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == reloadFirst) {
                result.ours.push_back(run.Reload(subject, version));
            } else {
                result.against.push_back(run.Restart(subject, version));
            }
            // Checked after either side, on the application that is running at that moment.
            run.Check(subject, version);
            // Each save differs from the one before, so every save changes the file.
            version = 1 - version;
        }
    }
    const double median = Median(result.ours);
    // snprintf truncates a verdict longer than the buffer.
    char verdict[96];
    if (subject.budgeted) {
        result.target = "hot reload at most 250 ms";
        std::snprintf(verdict, sizeof(verdict), "%s (%.0f ms, p25-p75 %.0f-%.0f)",
                      median <= kBudgetSeconds ? "holds" : "MISSED", median * 1000.0,
                      Quantile(result.ours, 0.25) * 1000.0, Quantile(result.ours, 0.75) * 1000.0);
    } else {
        result.target = "reported";
        std::snprintf(verdict, sizeof(verdict), "%.0f ms (p25-p75 %.0f-%.0f)", median * 1000.0,
                      Quantile(result.ours, 0.25) * 1000.0, Quantile(result.ours, 0.75) * 1000.0);
    }
    result.verdict = verdict;
    result.note = "includes the watch's 100 ms quiet period, which lets a file being written "
                  "settle before it is read";
    return result;
}

void RunLatencyRows(Report& report, const fs::path& root, const fs::path& dir) {
    const fs::path content = root / "Content";
    const fs::path scratch = dir / "reload-scratch.png";
    // Written before the application starts, so its first frames show the blue version 0.
    SaveAsEditorsDo(content / "Textures" / "live.png", LivePng(scratch, Color(0, 0, 255), 7));

    std::vector<Subject> subjects;
    {
        Subject texture;
        texture.inputs = "1024x1024 PNG texture, saved by writing a new file and renaming it over";
        texture.file = content / "Textures" / "live.png";
        texture.versions[0] = LivePng(scratch, Color(0, 0, 255), 7);
        texture.versions[1] = LivePng(scratch, Color(255, 0, 0), 8);
        texture.event = "reloaded Textures/live.png";
        texture.shows = [](const ImageData& frame, int v) {
            return frame.GetPixel(kSpriteX, kHeight / 2) ==
                   (v == 0 ? Color(0, 0, 255) : Color(255, 0, 0));
        };
        texture.budgeted = true;
        subjects.push_back(std::move(texture));
    }
    {
        Subject shader;
        shader.inputs = "fragment stage of a sprite material's shader pair, saved the same way";
        shader.file =
            content / "Shaders" / kSwapMaterial / (std::string(kSwapMaterial) + "_frag.spv");
        // Both versions are the same bytes, so this row times the reload of an unchanged shader,
        // with no probe.
        shader.versions[0] = ReadBytes(shader.file);
        shader.versions[1] = shader.versions[0];
        shader.event =
            "reloaded Shaders/" + std::string(kSwapMaterial) + "/" + kSwapMaterial + "_frag.spv";
        subjects.push_back(std::move(shader));
    }
    {
        Subject model;
        model.inputs = "OBJ model with a material library, the .obj saved the same way (a wall "
                       "of edge 4, then 1)";
        model.file = content / "Models" / "tile.obj";
        model.versions[0] = WallObj(4.0f);
        model.versions[1] = WallObj(1.0f);
        model.event = "reloaded Models/tile.obj";
        model.shows = [](const ImageData& frame, int v) {
            // Any pixel that is not black counts as lit.
            const bool lit = !(frame.GetPixel(kWallEdgeX, kHeight / 2) == Color(0, 0, 0));
            return lit == (v == 0);
        };
        subjects.push_back(std::move(model));
    }
    // One application serves every subject; skipped rows make no saves.
    LatencyRun run(root);
    run.Start();
    for (Subject& subject : subjects) {
        subject.ratioInputs = "Hot reload latency " + subject.inputs;
        if (!RowWanted(subject.ratioInputs)) {
            continue;
        }
        report.Add(LatencyRow(run, subject));
    }
    run.Stop();
}

// Writes the watched files, then compares frames with the watch on and parked, judging the ratio
// against the spread of the parked frames.
void RunWatchCostRow(Report& report, const fs::path& root) {
    RatioSetup setup;
    setup.ratio = "Hot reload watch cost";
    setup.inputs = "frame of two sprites and a lit wall, " + std::to_string(kWatchedFiles) +
                   " more textures (8x8 PNG) under watch in 10 sub-folders";
    if (!RowWanted(setup.ratio + " " + setup.inputs)) {
        return;
    }
    // Written while no application watches, so none of them is reloaded.
    const fs::path watched = root / "Content" / "Textures" / "watched";
    for (int i = 0; i < kWatchedFiles; ++i) {
        // File 257 lands in d2 as t257.png, with a red channel of 257 mod 256 = 1.
        const fs::path folder = watched / ("d" + std::to_string(i / 100));
        fs::create_directories(folder);
        ImageData image(8, 8);
        image.Fill(Color(static_cast<uint8_t>(i), 60, 90));
        image.WritePngFile((folder / ("t" + std::to_string(i) + ".png")).string().c_str());
    }
    setup.ours = "\"hotReload\": true: every frame reads the watch once (RunFrames(1))";
    setup.against = "the same application with the watch parked: no read (RunFrames(1))";
    setup.clock = Clock::Wall;
    setup.repetitions = 15;
    setup.minSampleSeconds = 0.25;
    setup.unit = "frame";
    ReloadApp app(true);
    app.Initialize();
    if (gDeviceName.empty()) {
        gDeviceName = app.Renderer().GetPhysicalDeviceProperties().deviceName;
    }
    app.Scenes().LoadScene(kSceneName);
    // Three frames before sampling, so the first samples do not include the first frames.
    app.RunFrames(3);
    // Each side sets the watch itself, because Compare alternates the sides.
    const Work watching = [&] {
        app.Watch(true);
        app.RunFrames(1);
    };
    const Work parked = [&] {
        app.Watch(false);
        app.RunFrames(1);
    };
    RatioResult result = Compare(setup, watching, parked);
    // Brings the reloader back to collect any events, and throws if the saved PNGs were reloaded.
    app.Watch(true);
    if (!app.TakeReloadEvents().empty()) {
        app.Shutdown();
        throw std::runtime_error("the watch cost row reloaded files it should only have watched");
    }
    app.Shutdown();
    // The run-to-run spread of the frame without the watch, relative to its median.
    const double off = Median(result.against);
    // With off-side quartiles of 9.8 and 10.2 ms and a median of 10 ms, the spread is 0.04, so a
    // ratio of 1.03 holds.
    const double spread = (Quantile(result.against, 0.75) - Quantile(result.against, 0.25)) / off;
    // Median of the paired ratios, one for each repetition.
    const double ratio = Median(PairRatios(result.ours, result.against));
    char target[80];
    std::snprintf(target, sizeof(target), "within the off side's spread (1 +/- %.3f)", spread);
    char verdict[64];
    std::snprintf(verdict, sizeof(verdict), "%s (%.3fx)",
                  std::fabs(ratio - 1.0) <= spread ? "holds" : "MISSED", ratio);
    result.target = target;
    result.verdict = verdict;
    report.Add(std::move(result));
}

} // namespace

// Runs the applications with Binaries/Release of the project as the working directory, and
// restores the previous one whether the rows return or throw.
void RunReloadRatios(Report& report, const fs::path& dir, const fs::path& shaders) {
    const fs::path root = MakeProject(dir, shaders);
    const fs::path previous = fs::current_path();
    fs::current_path(root / "Binaries" / "Release");
    // Registered before any application loads kSceneName.
    SceneManager::RegisterScene(
        kSceneName, [](SceneManager& manager) { return std::make_unique<ReloadScene>(manager); });
    try {
        // Scoped inside the try, so stdout is restored before the catch restores the directory.
        SilencedStdout silenced;
        RunLatencyRows(report, root, dir);
        RunWatchCostRow(report, root);
    } catch (...) {
        fs::current_path(previous);
        throw;
    }
    fs::current_path(previous);
}

} // namespace lorvane::bench
