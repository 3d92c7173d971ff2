// Frames per second beside LÖVE 11.4, SDL2's renderer and SFML doing the same work on the same
// virtual display: an 800 x 600 window without vsync, N textured 32 x 32 sprites moving every
// frame. LÖVE runs as a child process from a main.lua written here, SDL2 and SFML as the small
// programs in peers/; Lorvane runs in this process. The two sides alternate, the order turning
// every repetition.

#include "suite.h"

#include "camera_2d.h"
#include "core_application.h"
#include "frame_loop_app.h"
#include "i_window_system.h"
#include "image_data.h"
#include "material.h"
#include "material_cache.h"
#include "quad_2d.h"
#include "render_target_2d.h"
#include "scene.h"
#include "scene_manager.h"
#include "shape_batch_2d.h"
#include "sprite_batch_2d.h"
#include "texture_cache.h"
#include "vulkan_renderer.h"

#include <boost/filesystem.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane::bench {

// Row filter for every runner that calls RowWanted: when empty, every row runs; otherwise only
// rows whose text contains it as a substring.
std::string gRowMatch;

// Callers pass the ratio name and the inputs text joined by one space, so a filter can pick rows
// by either part, such as "SpriteBatch2D" or "10000 moving". A match that spans both parts must
// include that space.
bool RowWanted(const std::string& ratioAndInputs) {
    return gRowMatch.empty() || ratioAndInputs.find(gRowMatch) != std::string::npos;
}

namespace {

namespace fs = boost::filesystem;

// These sizes must agree with conf.lua's window and with the script's "% 800" and "% 600" homes.
// If this side changes alone, its sprites circle different points than LÖVE's do.
constexpr uint32_t kWidth = 800;
constexpr uint32_t kHeight = 600;
// The Lua side draws the 32 x 32 image at scale 1 with origin 16,16. Sizing Lorvane's quads to 32
// centres an equal sprite on the same position on both sides.
constexpr float kSpriteSize = 32.0f;
// Each side is measured for about this long per repetition, after a warm-up of a second.
constexpr double kMeasureSeconds = 2.0;
// Must equal "local warmup = 1.0" in main.lua, so both sides skip the same start-up time.
// kMeasureSeconds reaches the script as BENCH_SECONDS.
constexpr double kWarmUpSeconds = 1.0;

// Both environment variables come from the command LoveFrameSeconds builds. BENCH_MSAA is 0
// whenever one sample is asked for, because only counts above 1 are passed through.
const char* const kConfLua = R"(function love.conf(t)
    t.window.width = 800
    t.window.height = 600
    t.window.vsync = 0
    t.window.msaa = tonumber(os.getenv("BENCH_MSAA"))
    -- Like for like: sRGB framebuffer and textures when Lorvane's side is gamma-correct.
    t.gammacorrect = os.getenv("BENCH_GAMMA_CORRECT") == "1"
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
end
)";

// The same motion as LoveScene::Update: sprite i circles its own home. With BENCH_SHAPES=1 each
// draws a shape there instead, in turn a line, a rectangle and a circle, as LoveScene adds them.
const char* const kMainLua = R"(local count = tonumber(os.getenv("BENCH_SPRITES"))
local seconds = tonumber(os.getenv("BENCH_SECONDS"))
local shapes = os.getenv("BENCH_SHAPES") == "1"
local warmup = 1.0
local image
local homeX, homeY = {}, {}
local t, frames, started, measuring = 0, 0, nil, nil

function love.load()
    image = love.graphics.newImage("sprite.png")
    love.graphics.setLineWidth(2)
    love.graphics.setColor(0.4, 0.8, 1.0, 1.0)
    for i = 1, count do
        homeX[i] = (i * 37) % 800
        homeY[i] = (i * 53) % 600
    end
    started = love.timer.getTime()
end

function love.update(dt)
    t = t + dt
    local now = love.timer.getTime()
    if not measuring and now - started >= warmup then
        measuring = now
        frames = 0
    elseif measuring and now - measuring >= seconds then
        print(string.format("fps %.4f", frames / (now - measuring)))
        io.stdout:flush()
        love.event.quit()
    end
end

function love.draw()
    if shapes then
        for i = 1, count do
            local x = homeX[i] + 50 * math.sin(t + i)
            local y = homeY[i] + 50 * math.cos(1.3 * t + i)
            local kind = i % 3
            if kind == 0 then
                love.graphics.line(x - 8, y - 4, x + 8, y + 4)
            elseif kind == 1 then
                love.graphics.rectangle("fill", x - 8, y - 6, 16, 12)
            else
                love.graphics.circle("fill", x, y, 8)
            end
        end
    else
        for i = 1, count do
            love.graphics.draw(image, homeX[i] + 50 * math.sin(t + i),
                               homeY[i] + 50 * math.cos(1.3 * t + i), 0, 1, 1, 16, 16)
        end
    end
    frames = frames + 1
end
)";

// A 32 x 32 sprite with a transparent surround, so blending does real work on both sides.
ImageData SpriteImage() {
    // Each pixel centre is at its index plus 0.5, so 15.5 is the middle of a 32 px row.
    ImageData image(32, 32);
    for (unsigned y = 0; y < 32; ++y) {
        for (unsigned x = 0; x < 32; ++x) {
            const float dx = static_cast<float>(x) - 15.5f;
            const float dy = static_cast<float>(y) - 15.5f;
            // With radius 15 the disc leaves a transparent rim. For example, corner (0,0) gives dx
            // = dy = -15.5, and 240.25 + 240.25 = 480.5 is not below 225, so that pixel is
            // transparent.
            const bool inside = dx * dx + dy * dy < 15.0f * 15.0f;
            // x and y stay at most 31, so x * 8 and y * 8 reach at most 248 and fit in uint8_t
            // without wrapping.
            image.SetPixel(
                x, y,
                inside ? Color(static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), 200, 255)
                       : Color(0, 0, 0, 0));
        }
    }
    return image;
}

// Lorvane's project root (built-in shaders, the built-in materials' textures, the sprite) and
// LÖVE's game folder (main.lua, conf.lua, the same sprite).
struct Projects {
    fs::path workingDirectory;
    fs::path loveGame;
};

// The same sprite image is written under each of the four texture names, so a load of any of them
// finds a file. RunConfigs makes Binaries/Release the current directory while the rows run.
Projects MakeProjects(const fs::path& dir, const fs::path& shaders) {
    Projects projects;
    const fs::path root = dir / "love_project";
    CopyFolder(shaders, root / "Content" / "Shaders");
    fs::create_directories(root / "Content" / "Textures");
    ImageData sprite = SpriteImage();
    for (const char* name : {"PNG_transparency_demonstration_1", "test_cube_color",
                             "D4FontTextureSegoeScript", "sprite"}) {
        sprite.WritePngFile(
            (root / "Content" / "Textures" / (std::string(name) + ".png")).string().c_str());
    }
    fs::create_directories(root / "Binaries" / "Release");
    projects.workingDirectory = root / "Binaries" / "Release";

    projects.loveGame = dir / "love_game";
    fs::create_directories(projects.loveGame);
    // Each ofstream is a temporary, so it is flushed and closed at the end of its statement.
    // conf.lua and main.lua are complete before love starts.
    std::ofstream(projects.loveGame / "conf.lua") << kConfLua;
    std::ofstream(projects.loveGame / "main.lua") << kMainLua;
    sprite.WritePngFile((projects.loveGame / "sprite.png").string().c_str());
    return projects;
}

// LÖVE's frame time for `count` sprites: one whole run, timed by the script itself after its
// warm-up.
double LoveFrameSeconds(const fs::path& game, size_t count, int samples, bool gammaCorrect,
                        bool shapes) {
    // The shell popen starts applies the assignments to love alone. std::to_string(2.0) gives
    // "2.000000", which the script's tonumber reads as 2. stderr is discarded, so only the
    // script's printed lines come back.
    const std::string command = "BENCH_SPRITES=" + std::to_string(count) +
                                " BENCH_SHAPES=" + (shapes ? "1" : "0") +
                                " BENCH_GAMMA_CORRECT=" + (gammaCorrect ? "1" : "0") +
                                " BENCH_SECONDS=" + std::to_string(kMeasureSeconds) +
                                " BENCH_MSAA=" + std::to_string(samples > 1 ? samples : 0) +
                                " love '" + game.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run love");
    }
    double fps = 0.0;
    char line[256];
    // Lines that do not start with "fps " leave fps as it was, so the last matching line wins.
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::sscanf(line, "fps %lf", &fps);
    }
    // pclose gives love's wait status: nonzero on a failing exit. fps <= 0 catches a run that
    // ended without printing a rate.
    const int status = pclose(pipe);
    if (status != 0 || fps <= 0.0) {
        throw std::runtime_error("love did not report a frame rate (is the Debian package "
                                 "\"love\" installed?): " +
                                 command);
    }
    // Rows compare frame times. For example, 250 fps becomes 0.004 s a frame.
    return 1.0 / fps;
}

// SDL2's peer program: the sprite, the sprite count, the measured seconds and the samples.
// SFML's adds "sprites" or "vertex-array". Each prints "samples N" and "fps F".
double PeerProgramFrameSeconds(const std::string& program, const fs::path& sprite, size_t count,
                               int samples, const char* mode) {
    // Unlike LÖVE's command, the peer gets the raw sample count. It must then report back what its
    // window really has.
    std::string command = "'" + program + "' '" + sprite.string() + "' " + std::to_string(count) +
                          " " + std::to_string(kMeasureSeconds) + " " + std::to_string(samples);
    if (mode != nullptr) {
        command += std::string(" ") + mode;
    }
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + program);
    }
    double fps = 0.0;
    int actualSamples = -1;
    char line[256];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::sscanf(line, "fps %lf", &fps);
        // Both patterns are tried on every line; each writes only when its own prefix matches.
        // actualSamples stays -1 if no "samples" line came.
        std::sscanf(line, "samples %d", &actualSamples);
    }
    const int status = pclose(pipe);
    if (status != 0 || fps <= 0.0) {
        throw std::runtime_error("a peer did not report a frame rate: " + command);
    }
    // A window without the samples asked for would compare unlike work.
    if (actualSamples != (samples > 1 ? samples : 0)) {
        throw std::runtime_error("a peer's window has " + std::to_string(actualSamples) +
                                 " samples: " + command);
    }
    return 1.0 / fps;
}

// Love is Row's default peer, so the five-field rows of RunLoveRatios run against LÖVE.
enum class Peer { Love, Sdl2, SfmlSprites, SfmlVertexArray };

// Supplies the "vs" part of each ratio name. The final return "" is reached only for a value
// outside the four enumerators.
const char* PeerName(Peer peer) {
    switch (peer) {
    case Peer::Love:
        return "LOVE";
    case Peer::Sdl2:
        return "SDL2";
    case Peer::SfmlSprites:
        return "SFML sprites";
    case Peer::SfmlVertexArray:
        return "SFML vertex array";
    }
    return "";
}

// The "against" text of a row, except Shapes and Target rows, which RunRows describes itself.
std::string PeerSide(Peer peer) {
    const std::string common = ", same window, sprites and motion";
    switch (peer) {
    case Peer::Love:
        return "LOVE 11.4 (llvmpipe OpenGL, t.gammacorrect as Lorvane's \"gammaCorrect\"), "
               "love.graphics.draw per sprite" +
               common;
    case Peer::Sdl2:
        return std::string("SDL ") + LORVANE_PEER_SDL2_VERSION +
               " renderer on its opengl driver (llvmpipe, batching hint on), one "
               "SDL_RenderCopyF per sprite" +
               common;
    case Peer::SfmlSprites:
        return std::string("SFML ") + LORVANE_PEER_SFML_VERSION +
               " sf::RenderWindow (llvmpipe OpenGL), one sf::Sprite draw per sprite" + common;
    case Peer::SfmlVertexArray:
        return std::string("SFML ") + LORVANE_PEER_SFML_VERSION +
               " sf::RenderWindow (llvmpipe OpenGL), one sf::VertexArray of quads drawn per "
               "frame" +
               common;
    }
    return "";
}

// Every peer loads loveGame/sprite.png, the same file LÖVE draws. Only LÖVE receives gammaCorrect
// and shapes: its case breaks out of the switch into the final call. The program peers get
// neither.
double PeerFrameSeconds(Peer peer, const Projects& projects, size_t count, int samples,
                        bool gammaCorrect, bool shapes) {
    const fs::path sprite = projects.loveGame / "sprite.png";
    switch (peer) {
    case Peer::Love:
        break;
    case Peer::Sdl2:
        return PeerProgramFrameSeconds(LORVANE_PEER_SDL2, sprite, count, samples, nullptr);
    case Peer::SfmlSprites:
        return PeerProgramFrameSeconds(LORVANE_PEER_SFML, sprite, count, samples, "sprites");
    case Peer::SfmlVertexArray:
        return PeerProgramFrameSeconds(LORVANE_PEER_SFML, sprite, count, samples, "vertex-array");
    }
    return LoveFrameSeconds(projects.loveGame, count, samples, gammaCorrect, shapes);
}

// Target: the batch drawn into a low-resolution render target, which one sprite shows scaled up
// to the whole window.
enum class Drawing { Batch, QuadPerSprite, Shapes, Target };

// Size of the render target in Target rows; ShowThroughTarget also derives the camera zoom from
// its height.
constexpr glm::uvec2 kLowResolution{320, 180};

// Matches love.graphics.setColor(0.4, 0.8, 1.0, 1.0) in main.lua, so both sides fill shapes with
// one colour.
const glm::vec4 kShapeColor{0.4f, 0.8f, 1.0f, 1.0f};

class LoveScene;
// Set by LoveScene::Initialize and cleared by its Shutdown. RunRows reaches the scene only through
// this pointer: the scene is built by the factory RunConfigs registers. It must be set by the time
// the first Fill runs after LoadScene and one Frame.
LoveScene* gLoveScene = nullptr;

class LoveApp : public FrameLoopApp {
public:
    // bGammaCorrect is set in the constructor body, before RunRows calls Initialize on the app.
    LoveApp(int samples, bool gammaCorrect)
        : FrameLoopApp(kWidth, kHeight, "Lorvane vs LOVE", static_cast<uint32_t>(samples)) {
        bGammaCorrect = gammaCorrect;
    }
};

class Sprite : public Quad2D {
public:
    // "LoveSprite" must name the material that RunRows adds and initializes before loading the
    // scene.
    explicit Sprite(RenderResourceContext context) : Quad2D(context) {
        SetMaterialName("LoveSprite");
        SetMeshName("Quad2D");
    }
};

// N sprites circling their homes, as the Lua script moves them (window coordinates, y down,
// turned into the 2D camera's centred, y-up units).
class LoveScene : public Scene {
public:
    explicit LoveScene(SceneManager& manager) : Scene(manager) {}

    // The 2D camera is built from the application, so the scene's drawables use the window's
    // centred, y-up units.
    void Initialize() override {
        gLoveScene = this;
        mActiveCamera2D = std::make_shared<Camera2D>(*mSceneManager.GetApplication());
        mActiveCamera2D->Initialize();
    }

    // Drops any earlier content before building the new content. The caller must wait for the
    // renderer to go idle first, as RunRows does. With count 0 and Batch, an empty SpriteBatch2D
    // is still built and drawn, which gives the "Empty frame" rows.
    void Fill(Drawing drawing, size_t count) {
        Scene::Shutdown();
        mDrawables2D.clear();
        mRenderTargets2D.clear();
        if (mTarget) {
            mTarget->Shutdown();
        }
        mTarget.reset();
        mShown.reset();
        // Drawn through the target it is not among the scene's drawables.
        if (mBatch) {
            mBatch->Shutdown();
        }
        mBatch.reset();
        mShapes.reset();
        mSprites.clear();
        mCount = count;
        const RenderResourceContext context = mSceneManager.GetRenderResourceContext();
        if (drawing == Drawing::Shapes) {
            mShapes = std::make_unique<ShapeBatch2D>(context);
            mShapes->Initialize();
            mDrawables2D.push_back(mShapes.get());
        } else if (drawing == Drawing::Batch || drawing == Drawing::Target) {
            // A tint material for the "sprite" texture; the batch takes that material by name.
            Material* tint = context.materialCache->ProvideSpriteTintMaterial("sprite");
            mBatch = std::make_unique<SpriteBatch2D>(context);
            mBatch->SetMaterialName(tint->GetMaterialSettings().materialName);
            SpriteInstance sprite;
            sprite.size = glm::vec2(kSpriteSize);
            // All instances are added before Initialize, with default positions. Update writes
            // each position through At(i) every frame.
            for (size_t i = 0; i < count; ++i) {
                mBatch->Add(sprite);
            }
            mBatch->Initialize();
            if (drawing == Drawing::Batch) {
                mDrawables2D.push_back(mBatch.get());
            } else {
                ShowThroughTarget(context);
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                mSprites.push_back(std::make_unique<Sprite>(context));
                mSprites.back()->SetScale(glm::vec2(kSpriteSize));
                mSprites.back()->Initialize();
                mDrawables2D.push_back(mSprites.back().get());
            }
        }
    }

    // Uses i + 1 so index i matches the script's 1-based i. For example, i = 0 has home (37, 53).
    // At time 0 that gives x ≈ 37 + 42.07 = 79.07 and y ≈ 53 + 27.02 = 80.02. The centred, y-up
    // position is then (79.07 - 400, 300 - 80.02) ≈ (-320.93, 219.98).
    void Update(float deltaTime) override {
        mTime += deltaTime;
        // Shapes are added anew every frame, as love.graphics draws them.
        if (mShapes) {
            mShapes->Clear();
        }
        for (size_t i = 0; i < mCount; ++i) {
            const float n = static_cast<float>(i + 1);
            const float x = static_cast<float>((i + 1) * 37 % kWidth) + 50.0f * std::sin(mTime + n);
            const float y =
                static_cast<float>((i + 1) * 53 % kHeight) + 50.0f * std::cos(1.3f * mTime + n);
            const glm::vec2 position(x - kWidth / 2.0f, kHeight / 2.0f - y);
            if (mShapes) {
                // Same choice as the script's i % 3: 0 a line, 1 a rectangle, otherwise a circle.
                // The line's y offsets change sign because y points up here. The script's (x - 8,
                // y - 4) to (x + 8, y + 4) becomes (-8, +4) to (+8, -4).
                switch ((i + 1) % 3) {
                case 0:
                    mShapes->AddLine(position + glm::vec2(-8.0f, 4.0f),
                                     position + glm::vec2(8.0f, -4.0f), 2.0f, kShapeColor);
                    break;
                case 1:
                    mShapes->AddRect(position, {16.0f, 12.0f}, kShapeColor);
                    break;
                default:
                    mShapes->AddCircle(position, 8.0f, kShapeColor);
                }
            } else if (mBatch) {
                mBatch->At(i).position = position;
            } else {
                mSprites[i]->SetPosition(position);
            }
        }
        // Runs after every position is written, so the base update sees this frame's motion.
        Scene::Update(deltaTime);
    }

    void Shutdown() override {
        Scene::Shutdown();
        gLoveScene = nullptr;
    }

private:
    // The whole window's scene at the target's height, shown stretched over the window.
    void ShowThroughTarget(RenderResourceContext context) {
        // The name "bench_target" ties together the target, the filter set on its texture and the
        // material that shows it.
        mTarget = std::make_unique<RenderTarget2D>(context, "bench_target", kLowResolution);
        mTarget->Initialize();
        auto camera = std::make_shared<Camera2D>(glm::vec2(kLowResolution));
        // 180 / 600 gives a zoom of 0.3, the factor that fits the window's 600 px height into the
        // target's 180.
        camera->SetZoom(static_cast<float>(kLowResolution.y) / kHeight);
        mTarget->SetCamera(camera);
        mTarget->Add(mBatch.get());
        mRenderTargets2D.push_back(mTarget.get());
        // Nearest sampling keeps hard pixel edges when 180 rows are stretched over 600.
        context.textureCache->SetFilter("bench_target", TextureFilter::Nearest);
        Material* show = context.materialCache->ProvideSpriteTintMaterial("bench_target");
        mShown = std::make_unique<SpriteBatch2D>(context);
        mShown->SetMaterialName(show->GetMaterialSettings().materialName);
        SpriteInstance window;
        window.size = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
        mShown->Add(window);
        mShown->Initialize();
        mDrawables2D.push_back(mShown.get());
    }

    std::unique_ptr<SpriteBatch2D> mBatch;
    std::unique_ptr<ShapeBatch2D> mShapes;
    std::unique_ptr<RenderTarget2D> mTarget;
    std::unique_ptr<SpriteBatch2D> mShown;
    std::vector<std::unique_ptr<Sprite>> mSprites;
    size_t mCount = 0;
    float mTime = 0.0f;
};

// Lorvane's frame time: whole frames through the application loop for about kMeasureSeconds,
// after a warm-up as long as the peers'.
double LorvaneFrameSeconds(LoveApp& app) {
    // Warm-up and measured time equal the peers', so both sides are timed over like spans.
    return app.TimeFrames(kWarmUpSeconds, kMeasureSeconds).frameSeconds;
}

// Goal and limit judge the ratio; a limit of 0.0 goes with Goal::Reported rows, which are only
// shown.
struct Row {
    Drawing drawing;
    size_t count;
    Goal goal;
    double limit;
    int repetitions;
    Peer peer = Peer::Love;
};

// Takes the sample count the renderer really uses, not the one asked for. For example: "800x600,
// 4x MSAA, no vsync, 1000 moving 32x32 sprites, LORVANE_VALIDATION=0".
std::string RowInputs(const Row& row, int samples, bool validation, bool gammaCorrect) {
    std::string inputs = std::to_string(kWidth) + "x" + std::to_string(kHeight) + ", " +
                         std::to_string(samples) + "x MSAA, no vsync, ";
    inputs += row.count == 0 ? std::string("no sprites")
              : row.drawing == Drawing::Shapes
                  ? std::to_string(row.count) + " moving shapes (lines 2 wide, 16x12 "
                                                "rectangles, circles of radius 8 in turn)"
                  : std::to_string(row.count) + " moving 32x32 sprites";
    inputs += validation ? ", validation layer on" : ", LORVANE_VALIDATION=0";
    if (!gammaCorrect) {
        // LOVE's own default: a linear target, blending in gamma space.
        inputs += ", \"gammaCorrect\": false";
    }
    return inputs;
}

void RunRows(Report& report, const Projects& projects, int samples, bool validation,
             bool gammaCorrect, const std::vector<Row>& rows) {
    if (validation) {
        unsetenv("LORVANE_VALIDATION");
    } else {
        setenv("LORVANE_VALIDATION", "0", 1);
    }
    SilencedStdout silenced;
    LoveApp app(samples, gammaCorrect);
    app.Initialize();
    // The per-sprite drawables' material: the built-in sprite shaders, blended by alpha as LÖVE
    // blends.
    MaterialCache& materials = *app.Scenes().GetRenderResourceContext().materialCache;
    // The material is added, given its texture and initialized before LoadScene. Any Sprite built
    // by Fill finds it ready.
    MaterialSettings settings;
    settings.materialName = "LoveSprite";
    settings.shaderName = "Quad2D";
    settings.materialDomain = MaterialDomain::Sprite2D;
    settings.blendMode = BlendMode::Translucent;
    // The built-in sprite shaders read only the standard inputs: consecutive sprites merge.
    settings.batchable = true;
    materials.AddMaterial(settings);
    materials.GetMaterial("LoveSprite")->AddTexture("sprite");
    materials.GetMaterial("LoveSprite")->InitializeRenderResources();
    app.Scenes().LoadScene("LoveBenchmark");
    // One frame runs before the MSAA count and device name are read from the renderer.
    app.Frame();
    const int actualSamples = static_cast<int>(app.Renderer().GetMSAASamples());
    gDeviceName = app.Renderer().GetPhysicalDeviceProperties().deviceName;
    // Row whose drawing and count the scene holds now. It points into the const rows vector, so it
    // stays valid across the loop.
    const Row* filled = nullptr;
    for (const Row& row : rows) {
        // The target row compares with the same batch drawn straight into the window.
        const bool straight = row.drawing == Drawing::Target;
        const std::string ratioName =
            straight ? "RenderTarget2D 320x180 scaled to the window vs drawn straight"
                     : std::string(row.count == 0                   ? "Empty frame"
                                   : row.drawing == Drawing::Batch  ? "SpriteBatch2D"
                                   : row.drawing == Drawing::Shapes ? "ShapeBatch2D"
                                                                    : "Quad2D per sprite") +
                           " vs " + PeerName(row.peer);
        const std::string inputs = RowInputs(row, actualSamples, validation, gammaCorrect);
        if (!RowWanted(ratioName + " " + inputs)) {
            continue;
        }
        // Rows against several peers share one filling.
        if (straight || filled == nullptr || filled->drawing != row.drawing ||
            filled->count != row.count) {
            // The drawables being replaced may still be in frames in flight.
            app.Renderer().WaitIdle();
            gLoveScene->Fill(row.drawing, row.count);
            filled = &row;
        }
        RatioSetup setup;
        setup.ratio = ratioName;
        setup.inputs = inputs;
        setup.ours = row.drawing == Drawing::Batch
                         ? "one SpriteBatch2D (tint material, alpha blended) through "
                           "CoreApplication's loop"
                     : row.drawing == Drawing::Shapes
                         ? "one ShapeBatch2D, cleared and filled again every update, through "
                           "CoreApplication's loop"
                     : straight ? "one SpriteBatch2D drawn into a 320x180 RenderTarget2D (its "
                                  "camera zoomed to fit the window's scene), shown by one "
                                  "nearest-sampled sprite stretched over the window"
                                : "one Quad2D drawable per sprite (alpha-blended, batchable host "
                                  "material on the Quad2D shaders) through CoreApplication's loop";
        setup.against = straight ? "the same SpriteBatch2D drawn straight into the window, "
                                   "in the same process"
                        : row.drawing == Drawing::Shapes
                            ? "LOVE 11.4 (llvmpipe OpenGL, t.gammacorrect as Lorvane's "
                              "\"gammaCorrect\"), love.graphics.line, rectangle or circle per "
                              "shape, same window, shapes and motion"
                            : PeerSide(row.peer);
        setup.goal = row.goal;
        setup.limit = row.limit;
        // The target row is judged as frame time: ours / against, at most its limit.
        setup.reportRate = !straight;
        setup.clock = Clock::Wall;
        setup.unit = "frame";
        setup.repetitions = row.repetitions;
        RatioResult result;
        result.setup = setup;
        // The straight side refills the scene; each side's filling is made just before it runs.
        const auto ours = [&]() {
            if (straight) {
                app.Renderer().WaitIdle();
                gLoveScene->Fill(Drawing::Target, row.count);
            }
            return LorvaneFrameSeconds(app);
        };
        const auto against = [&]() {
            if (!straight) {
                return PeerFrameSeconds(row.peer, projects, row.count, samples, gammaCorrect,
                                        row.drawing == Drawing::Shapes);
            }
            app.Renderer().WaitIdle();
            gLoveScene->Fill(Drawing::Batch, row.count);
            return LorvaneFrameSeconds(app);
        };
        // Even repetitions run our side first, odd ones the other side first. With 5 repetitions,
        // ours leads three times and the peer twice.
        for (int repetition = 0; repetition < row.repetitions; ++repetition) {
            if (repetition % 2 == 0) {
                result.ours.push_back(ours());
                result.against.push_back(against());
            } else {
                result.against.push_back(against());
                result.ours.push_back(ours());
            }
        }
        // After a target row the scene holds whichever side ran last. Clearing filled forces the
        // next row to fill again.
        if (straight) {
            filled = nullptr;
        }
        report.Add(std::move(result));
    }
    app.Shutdown();
    unsetenv("LORVANE_VALIDATION");
}

// One app per config: RunRows builds and shuts down a LoveApp with these settings, then runs the
// rows.
struct Config {
    int samples;
    bool validation;
    bool gammaCorrect;
    std::vector<Row> rows;
};

void RunConfigs(Report& report, const fs::path& dir, const fs::path& shaders,
                const std::vector<Config>& configs) {
    // Built before the current directory changes, so relative dir and shaders paths resolve
    // against the caller's directory.
    const Projects projects = MakeProjects(dir, shaders);
    const fs::path previous = fs::current_path();
    fs::current_path(projects.workingDirectory);
    // Registered before any RunRows call, since each app loads "LoveBenchmark" by name.
    SceneManager::RegisterScene("LoveBenchmark", [](SceneManager& manager) {
        return std::make_unique<LoveScene>(manager);
    });
    for (const Config& config : configs) {
        RunRows(report, projects, config.samples, config.validation, config.gammaCorrect,
                config.rows);
    }
    fs::current_path(previous);
}

// The rows of one sample count against SDL2 and SFML, which blend in gamma space as
// "gammaCorrect": false does; the per-sprite drawables run in both colour modes.
std::vector<Config> PeerConfigs(int samples) {
    // Linear gets 2 × (3 Batch + 3 QuadPerSprite) + 3 empty-frame rows, 15 in all. srgb gets the 6
    // QuadPerSprite rows. Every row is only reported.
    const Peer peers[] = {Peer::Sdl2, Peer::SfmlVertexArray, Peer::SfmlSprites};
    Config linear{samples, false, false, {}};
    Config srgb{samples, false, true, {}};
    for (size_t count : {size_t{1000}, size_t{10000}}) {
        for (Peer peer : peers) {
            linear.rows.push_back({Drawing::Batch, count, Goal::Reported, 0.0, 5, peer});
        }
        for (Peer peer : peers) {
            linear.rows.push_back({Drawing::QuadPerSprite, count, Goal::Reported, 0.0, 3, peer});
            srgb.rows.push_back({Drawing::QuadPerSprite, count, Goal::Reported, 0.0, 3, peer});
        }
    }
    for (Peer peer : peers) {
        linear.rows.push_back({Drawing::Batch, 0, Goal::Reported, 0.0, 5, peer});
    }
    return {linear, srgb};
}

} // namespace

void RunLoveRatios(Report& report, const fs::path& dir, const fs::path& shaders) {
    // Six configs run in order, each its own app. Rows here leave the peer at Love. The Target row
    // compares Lorvane with itself, as frame time at most 1.2. The others, where judged, compare
    // rates.
    const std::vector<Config> configs = {
        {4,
         false,
         true,
         {{Drawing::Batch, 1000, Goal::AtLeast, 1.0, 5},
          {Drawing::Batch, 10000, Goal::AtLeast, 1.0, 5},
          {Drawing::Shapes, 10000, Goal::AtLeast, 1.0, 5},
          {Drawing::Target, 1000, Goal::AtMost, 1.2, 5},
          {Drawing::Batch, 0, Goal::AtLeast, 0.8, 5},
          {Drawing::QuadPerSprite, 100, Goal::Reported, 0.0, 3},
          {Drawing::QuadPerSprite, 1000, Goal::Reported, 0.0, 3},
          {Drawing::QuadPerSprite, 10000, Goal::Reported, 0.0, 3}}},
        {4,
         true,
         true,
         {{Drawing::Batch, 1000, Goal::AtLeast, 0.8, 5},
          {Drawing::Batch, 10000, Goal::AtLeast, 0.8, 5},
          {Drawing::Batch, 0, Goal::Reported, 0.0, 5}}},
        {1,
         false,
         true,
         {{Drawing::Batch, 1000, Goal::Reported, 0.0, 5},
          {Drawing::Batch, 10000, Goal::Reported, 0.0, 5},
          {Drawing::Batch, 0, Goal::Reported, 0.0, 5}}},
        {1,
         true,
         true,
         {{Drawing::Batch, 1000, Goal::Reported, 0.0, 5},
          {Drawing::Batch, 10000, Goal::Reported, 0.0, 5},
          {Drawing::Batch, 0, Goal::Reported, 0.0, 5}}},
        // The same blending as LOVE's default window.
        {4,
         false,
         false,
         {{Drawing::Batch, 1000, Goal::Reported, 0.0, 5},
          {Drawing::Batch, 10000, Goal::Reported, 0.0, 5}}},
        {1,
         false,
         false,
         {{Drawing::Batch, 1000, Goal::Reported, 0.0, 5},
          {Drawing::Batch, 10000, Goal::Reported, 0.0, 5}}},
    };
    RunConfigs(report, dir, shaders, configs);
}

// The four-sample configs run first, then the one-sample ones: four configs and four apps in all.
void Run2DPeerRatios(Report& report, const fs::path& dir, const fs::path& shaders) {
    std::vector<Config> configs = PeerConfigs(4);
    for (Config& config : PeerConfigs(1)) {
        configs.push_back(std::move(config));
    }
    RunConfigs(report, dir, shaders, configs);
}

} // namespace lorvane::bench
