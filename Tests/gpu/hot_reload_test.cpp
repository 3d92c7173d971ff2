#include "core_application.h"

#include "image_data.h"
#include "image_data_gpu.h"
#include "instanced_mesh.h"
#include "material_cache.h"
#include "mesh_data_gpu.h"
#include "model_cache.h"
#include "model_fixtures.h"
#include "pack_tool.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "scene_manager.h"
#include "test_support.h"
#include "text_2d.h"
#include "texture_cache.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Hot reload with files written the ways editors write them, while frames run: a texture's new
// pixels reach both a sprite with its own texture and a material sampling it, a model's new mesh
// and material every drawable of it, a font's new glyphs every text of it, without
// re-initialising any; broken files keep the last
// good picture and say why. Every test fails on any validation message.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
// Where the sprite with its own texture and the one of the tint material sit in the frame.
constexpr uint32_t kOwnX = 100;
constexpr uint32_t kMaterialX = 220;
constexpr uint32_t kY = 120;

const Color kRed(255, 0, 0);
const Color kGreen(0, 255, 0);
const Color kBlue(0, 0, 255);

std::vector<unsigned char> ReadBytes(const fs::path& path) {
    std::ifstream file(path.string(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> PngBytes(ImageData image, const fs::path& scratch) {
    image.WritePngFile(scratch.string().c_str());
    return ReadBytes(scratch);
}

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes, int flags) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

class HotReloadTest : public test::ProjectTest {
protected:
    fs::path Textures() const { return mProject.Root() / "Content" / "Textures"; }
    fs::path Live() const { return Textures() / "hot" / "live.png"; }
    std::vector<unsigned char> Png(ImageData image) {
        return PngBytes(std::move(image), mProject.Root() / "scratch.png");
    }

    // The app with a sprite drawing "hot/live" as its own texture and one of a tint material
    // sampling it.
    void Start(ImageData first, bool hotReload = true, bool packed = false,
               std::function<void(test::TestScene&)> more = {}) {
        fs::create_directories(Textures() / "hot");
        WriteBytes(Live(), Png(std::move(first)), O_TRUNC);
        if (packed) {
            const test::ToolRun pack =
                test::RunPackTool({(mProject.Root() / "Content").string()}, mProject.Root());
            ASSERT_EQ(pack.exitCode, 0) << pack.err;
        }
        app.SetHotReload(hotReload);
        app.framesToRun = 1 << 30;
        const std::string sceneName = more ? "HotReloadMore" : "HotReload";
        test::RegisterTestScene(sceneName, [more](test::TestScene& scene) {
            scene.UseCamera2D();
            scene.Context().materialCache->ProvideSpriteTintMaterial("hot/live");
            test::Sprite& own = scene.AddSprite("Quad2D", {-60.0f, 0.0f}, {100.0f, 100.0f});
            own.SetTexture("hot/live");
            scene.AddSprite("SpriteTint:hot/live", {60.0f, 0.0f}, {100.0f, 100.0f});
            if (more) {
                more(scene);
            }
        });
        app.Initialize();
        bStarted = true;
        app.Scenes().LoadScene(sceneName);
        app.RunFrames(2);
    }

    // Runs frames until an event names the file (or about ten seconds pass) and returns every
    // event seen meanwhile.
    std::vector<std::string> RunUntilEvent(const std::string& file, size_t count = 1) {
        std::vector<std::string> events;
        for (int i = 0; i < 1000; ++i) {
            app.RunFrames(1);
            for (std::string& event : app.TakeReloadEvents()) {
                events.push_back(std::move(event));
            }
            const size_t naming = std::count_if(events.begin(), events.end(), [&](const auto& e) {
                return e.find(file) != std::string::npos;
            });
            if (naming >= count) {
                return events;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return events;
    }

    // Frames for a while, as the application would run while an editor pauses.
    void RunFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            app.RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void ExpectBoth(Color color) {
        const ImageData frame = app.CaptureFrame();
        EXPECT_EQ(frame.GetPixel(kOwnX, kY), color) << "the sprite's own texture";
        EXPECT_EQ(frame.GetPixel(kMaterialX, kY), color) << "the material's texture";
    }

    // The loose file rewritten changes nothing.
    void ExpectNotWatched(bool hotReload, bool packed) {
        Start(test::Solid(kRed), hotReload, packed);
        ASSERT_TRUE(bStarted);
        WriteBytes(Live(), Png(test::Solid(kGreen)), O_TRUNC);
        // Long enough for a watched file to settle and load.
        RunFor(std::chrono::milliseconds(400));
        EXPECT_TRUE(app.TakeReloadEvents().empty());
        ExpectBoth(kRed);
    }

    void TearDown() override {
        if (bStarted) {
            app.Shutdown();
        }
        test::ProjectTest::TearDown();
    }

    test::TestApp app{kWidth, kHeight};
    bool bStarted = false;
};

TEST_F(HotReloadTest, EditorsWaysOfSavingAllShowTheNewPixels) {
    Start(test::Solid(kRed));
    ExpectBoth(kRed);

    // In place.
    WriteBytes(Live(), Png(test::Solid(kGreen)), O_TRUNC);
    EXPECT_EQ(RunUntilEvent("hot/live.png"),
              std::vector<std::string>{"reloaded Textures/hot/live.png"});
    ExpectBoth(kGreen);

    // A new file renamed over the old one; the temporary file is no texture and says nothing.
    const fs::path temporary = Textures() / "hot" / "live.png.tmp";
    WriteBytes(temporary, Png(test::Solid(kBlue)), O_TRUNC);
    fs::rename(temporary, Live());
    EXPECT_EQ(RunUntilEvent("hot/live.png"),
              std::vector<std::string>{"reloaded Textures/hot/live.png"});
    ExpectBoth(kBlue);

    // Truncated and written in two steps, frames running through the pause: the half file is
    // retried, never reported.
    const std::vector<unsigned char> red = Png(test::Solid(kRed));
    const std::vector<unsigned char> head(red.begin(), red.begin() + red.size() / 2);
    const std::vector<unsigned char> tail(red.begin() + red.size() / 2, red.end());
    WriteBytes(Live(), head, O_TRUNC);
    RunFor(std::chrono::milliseconds(150));
    ExpectBoth(kBlue);
    WriteBytes(Live(), tail, O_APPEND);
    EXPECT_EQ(RunUntilEvent("hot/live.png"),
              std::vector<std::string>{"reloaded Textures/hot/live.png"});
    ExpectBoth(kRed);
}

TEST_F(HotReloadTest, NothingIsWatchedWhenOff) {
    ExpectNotWatched(false, false);
}

TEST_F(HotReloadTest, AnArchiveIsNeverWatched) {
    ExpectNotWatched(true, true);
}

TEST_F(HotReloadTest, ABrokenFileKeepsThePictureAndAFixedOneLoads) {
    Start(test::Solid(kGreen));

    WriteBytes(Live(), std::vector<unsigned char>{'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'},
               O_TRUNC);
    const std::vector<std::string> events = RunUntilEvent("hot/live.png");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("failed Textures/hot/live.png: ", 0), 0u) << events[0];
    EXPECT_GT(events[0].size(), std::string("failed Textures/hot/live.png: ").size())
        << "no reason given";
    ExpectBoth(kGreen);

    WriteBytes(Live(), Png(test::Solid(kBlue)), O_TRUNC);
    EXPECT_EQ(RunUntilEvent("hot/live.png"),
              std::vector<std::string>{"reloaded Textures/hot/live.png"});
    ExpectBoth(kBlue);

    // A new file that is broken never becomes a texture, however often it is tried.
    WriteBytes(Textures() / "hot" / "new.png", std::vector<unsigned char>{'j', 'u', 'n', 'k'},
               O_TRUNC);
    EXPECT_EQ(RunUntilEvent("hot/new.png"),
              std::vector<std::string>{"failed Textures/hot/new.png: the file does not decode as "
                                       "a PNG or colour JPEG image"});
    EXPECT_EQ(app.Scenes().GetRenderResourceContext().textureCache->GetTextureResources("hot/new"),
              nullptr);
}

// The glass material (the sprite shaders, sampling half-transparent red) on a green sprite draws
// black at half opacity; the text shaders take the sprite's colour instead, so the same sprite
// turns green when its material's pair becomes theirs.
TEST_F(HotReloadTest, AMaterialsShaderPairRebuildsItsPipeline) {
    Start(test::Solid(kRed), true, false, [](test::TestScene& scene) {
        test::AddGlassMaterial(*scene.Context().materialCache);
        scene.AddSprite("GlassSprite", {0.0f, -80.0f}, {60.0f, 60.0f})
            .SetColor({0.0f, 1.0f, 0.0f, 1.0f});
    });
    const uint32_t x = kWidth / 2;
    const uint32_t y = kY + 80;
    const Color before = app.CaptureFrame().GetPixel(x, y);

    const fs::path shaders = mProject.Root() / "Content" / "Shaders";
    const fs::path glass = shaders / "GlassSprite";
    const std::vector<unsigned char> spriteFragment = ReadBytes(glass / "GlassSprite_frag.spv");
    WriteBytes(glass / "GlassSprite_vert.spv", ReadBytes(shaders / "Text2D" / "Text2D_vert.spv"),
               O_TRUNC);
    WriteBytes(glass / "GlassSprite_frag.spv", ReadBytes(shaders / "Text2D" / "Text2D_frag.spv"),
               O_TRUNC);
    std::vector<std::string> events = RunUntilEvent("GlassSprite", 2);
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events,
              (std::vector<std::string>{"reloaded Shaders/GlassSprite/GlassSprite_frag.spv",
                                        "reloaded Shaders/GlassSprite/GlassSprite_vert.spv"}));
    const Color text = app.CaptureFrame().GetPixel(x, y);
    EXPECT_GT(text.g, before.g + 64) << "the sprite did not turn green";
    ExpectBoth(kRed);

    // Not SPIR-V: the text shaders stay.
    WriteBytes(glass / "GlassSprite_frag.spv", std::vector<unsigned char>(64, 'x'), O_TRUNC);
    events = RunUntilEvent("GlassSprite");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "failed Shaders/GlassSprite/GlassSprite_frag.spv: failed to create "
                         "shader module!");
    EXPECT_EQ(app.CaptureFrame().GetPixel(x, y), text);

    // Mended with the sprite shader's fragment stage: the first picture again.
    WriteBytes(glass / "GlassSprite_frag.spv", spriteFragment, O_TRUNC);
    EXPECT_EQ(RunUntilEvent("GlassSprite"),
              std::vector<std::string>{"reloaded Shaders/GlassSprite/GlassSprite_frag.spv"});
    EXPECT_EQ(app.CaptureFrame().GetPixel(x, y), before);
}

TEST_F(HotReloadTest, ATextureMayChangeSize) {
    Start(test::Solid(kGreen, 8));
    TextureCache& textures = *app.Scenes().GetRenderResourceContext().textureCache;
    const size_t ramBefore = textures.GetSizeInRAM();

    WriteBytes(Live(), Png(test::Quadrants(64)), O_TRUNC);
    EXPECT_EQ(RunUntilEvent("hot/live.png"),
              std::vector<std::string>{"reloaded Textures/hot/live.png"});
    EXPECT_EQ(textures.GetTextureResources("hot/live")->GetCpuImageData().GetWidth(), 64u);
    EXPECT_EQ(textures.GetSizeInRAM(), ramBefore - 8 * 8 * 4 + 64 * 64 * 4);
    // The sprites show the quadrants: red at the top left, white at the bottom right.
    const ImageData frame = app.CaptureFrame();
    EXPECT_EQ(frame.GetPixel(kOwnX - 30, kY - 30), kRed);
    EXPECT_EQ(frame.GetPixel(kOwnX + 30, kY + 30), Color(255, 255, 255));
    EXPECT_EQ(frame.GetPixel(kMaterialX - 30, kY - 30), kRed);
    EXPECT_EQ(frame.GetPixel(kMaterialX + 30, kY + 30), Color(255, 255, 255));
}

TEST_F(HotReloadTest, ManyFilesAtOnceAndNewFoldersAreAllLoaded) {
    constexpr int kFiles = 24;
    fs::create_directories(Textures() / "many");
    for (int i = 0; i < kFiles; ++i) {
        WriteBytes(Textures() / "many" / (std::to_string(i) + ".png"),
                   Png(test::Solid(Color(0, 0, 0))), O_TRUNC);
    }
    Start(test::Solid(kRed));

    // Every file rewritten in one go, then a folder made with a file already in it.
    for (int i = 0; i < kFiles; ++i) {
        WriteBytes(Textures() / "many" / (std::to_string(i) + ".png"),
                   Png(test::Solid(Color(static_cast<uint8_t>(i * 10), 0, 0))), O_TRUNC);
    }
    const fs::path staged = mProject.Root() / "staged";
    fs::create_directories(staged / "deeper");
    WriteBytes(staged / "deeper" / "added.png", Png(test::Solid(kBlue)), O_TRUNC);
    fs::rename(staged, Textures() / "new");
    WriteBytes(Live(), Png(test::Solid(kGreen)), O_TRUNC);

    std::vector<std::string> events = RunUntilEvent("", kFiles + 2);
    std::sort(events.begin(), events.end());
    std::vector<std::string> expected{"reloaded Textures/hot/live.png",
                                      "reloaded Textures/new/deeper/added.png"};
    for (int i = 0; i < kFiles; ++i) {
        expected.push_back("reloaded Textures/many/" + std::to_string(i) + ".png");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(events, expected);

    TextureCache& textures = *app.Scenes().GetRenderResourceContext().textureCache;
    for (int i = 0; i < kFiles; ++i) {
        const auto texture = textures.GetTextureResources("many/" + std::to_string(i));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetCpuImageData().GetPixel(0, 0),
                  Color(static_cast<uint8_t>(i * 10), 0, 0));
    }
    const auto added = textures.GetTextureResources("new/deeper/added");
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->IsOnGPU());
    ExpectBoth(kGreen);
}

// One copy of the model "tile" drawn instanced: "Lit3D" without the file's material.
class TileInstance : public InstancedMesh {
public:
    explicit TileInstance(RenderResourceContext context) : InstancedMesh(context) {
        SetMeshName("tile");
        Instances().emplace_back();
    }
};

// The model "tile" (a wall facing the 3D camera) under white ambient light alone, drawn by a
// StaticMesh with "Lit3D" on the left, which shows the file material's colour, and by an
// InstancedMesh on the right, which shows white.
class ModelReloadTest : public HotReloadTest {
protected:
    // Pixels per world unit on the plane through the origin (45 degree field at distance 10).
    static constexpr float kPixelsPerUnit = 120.0f / (10.0f * 0.41421356f);
    // The drawables stand 3 units either side of the middle; 40 pixels further out lies inside
    // a wall of edge 4 but outside one of edge 1.
    static constexpr uint32_t kLeftX = static_cast<uint32_t>(160 - 3 * kPixelsPerUnit);
    static constexpr uint32_t kRightX = static_cast<uint32_t>(160 + 3 * kPixelsPerUnit);

    fs::path Models() const { return mProject.Root() / "Content" / "Models"; }

    void StartModels() {
        app.SetHotReload(true);
        app.framesToRun = 1 << 30;
        test::RegisterTestScene("ModelReload", [](test::TestScene& scene) {
            scene.UseCamera3D();
            scene.SceneLighting().ambient = glm::vec3(1.0f);
            scene.SceneLighting().directional.intensity = 0.0f;
            // The camera's +Y shows on the left.
            scene.Add3D(std::make_unique<test::MeshOf>(scene.Context(), "Lit3D", "tile"))
                .SetPosition({0.0f, 3.0f, 0.0f});
            scene.Add3D(std::make_unique<TileInstance>(scene.Context()))
                .SetPosition({0.0f, -3.0f, 0.0f});
        });
        app.Initialize();
        bStarted = true;
        app.Scenes().LoadScene("ModelReload");
        app.RunFrames(2);
    }

    // Writes a new file beside the old one and renames it over, as many editors save.
    void Replace(const fs::path& file, const std::string& text) {
        const fs::path temporary = file.string() + ".tmp";
        WriteBytes(temporary, std::vector<unsigned char>(text.begin(), text.end()), O_TRUNC);
        fs::rename(temporary, file);
    }

    // The middle of each drawable, and a point 40 pixels further out, inside only a big wall.
    void ExpectWalls(Color fileColour, bool big) {
        const ImageData frame = app.CaptureFrame();
        const Color white(255, 255, 255);
        const Color clear(0, 0, 0);
        EXPECT_EQ(frame.GetPixel(kLeftX, kY), fileColour) << "the static mesh";
        EXPECT_EQ(frame.GetPixel(kRightX, kY), white) << "the instanced mesh";
        EXPECT_EQ(frame.GetPixel(kLeftX - 40, kY), big ? fileColour : clear)
            << "the static mesh's edge";
        EXPECT_EQ(frame.GetPixel(kRightX + 40, kY), big ? white : clear)
            << "the instanced mesh's edge";
    }
};

std::string WallObj(float edge) {
    test::FixtureScene scene = test::SceneOf(test::WallMesh(edge));
    scene.materials[0].name = "Paint";
    return test::ObjText(scene, "tile.mtl");
}

std::string PaintMtl(const char* kd) {
    return std::string("newmtl Paint\nKd ") + kd + "\n";
}

TEST_F(ModelReloadTest, AChangedModelOrMaterialLibraryRedrawsEveryDrawableOfIt) {
    std::ofstream(Models() / "tile.obj") << WallObj(4.0f);
    std::ofstream(Models() / "tile.mtl") << PaintMtl("1 0 0");
    StartModels();
    ASSERT_TRUE(bStarted);
    ExpectWalls(kRed, true);

    // A smaller wall: the middles stay, the edges show the clear colour.
    Replace(Models() / "tile.obj", WallObj(1.0f));
    EXPECT_EQ(RunUntilEvent("tile"), std::vector<std::string>{"reloaded Models/tile.obj"});
    ExpectWalls(kRed, false);

    // The material library the model reads: the model is imported again with its new colour.
    Replace(Models() / "tile.mtl", PaintMtl("0 0 1"));
    EXPECT_EQ(RunUntilEvent("tile"), std::vector<std::string>{"reloaded Models/tile.obj"});
    ExpectWalls(kBlue, false);

    // A model file no one loaded becomes a model under its name.
    fs::create_directories(Models() / "props");
    Replace(Models() / "props" / "added.obj", WallObj(2.0f));
    EXPECT_EQ(RunUntilEvent("added"), std::vector<std::string>{"reloaded Models/props/added.obj"});
    ModelCache& models = *app.Scenes().GetRenderResourceContext().meshCache;
    ASSERT_NE(models.GetMeshResources("props/added"), nullptr);
    EXPECT_EQ(models.GetMeshResources("props/added")->GetPositions().size(), 4u);
}

TEST_F(ModelReloadTest, ABrokenModelKeepsThePictureAndAFixedOneLoads) {
    std::ofstream(Models() / "tile.obj") << WallObj(4.0f);
    std::ofstream(Models() / "tile.mtl") << PaintMtl("0 1 0");
    StartModels();
    ASSERT_TRUE(bStarted);
    ExpectWalls(kGreen, true);

    // No shape at all, and bytes of no format.
    for (const std::string& broken : {std::string("# a comment and nothing to draw after it\n"),
                                      std::string("\0\1garbage", 9)}) {
        Replace(Models() / "tile.obj", broken);
        const std::vector<std::string> events = RunUntilEvent("tile");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].rfind("failed Models/tile.obj: ", 0), 0u) << events[0];
        EXPECT_GT(events[0].size(), std::string("failed Models/tile.obj: ").size())
            << "no reason given";
        ExpectWalls(kGreen, true);
    }

    Replace(Models() / "tile.obj", WallObj(1.0f));
    EXPECT_EQ(RunUntilEvent("tile"), std::vector<std::string>{"reloaded Models/tile.obj"});
    ExpectWalls(kGreen, false);
}

TEST_F(ModelReloadTest, TheTextureAModelBringsIsReloadedWithIt) {
    test::FixtureScene scene = test::SceneOf(test::WallMesh(4.0f));
    scene.materials[0].textures = {{1 /* diffuse */, {"skin/bark.png"}}};
    test::WriteGltf(scene, Models() / "tile.gltf");
    fs::create_directories(Models() / "skin");
    WriteBytes(Models() / "skin" / "bark.png", Png(test::Solid(kRed)), O_TRUNC);
    StartModels();
    ASSERT_TRUE(bStarted);
    ExpectWalls(kRed, true);

    const fs::path temporary = Models() / "skin" / "bark.png.tmp";
    WriteBytes(temporary, Png(test::Solid(kBlue)), O_TRUNC);
    fs::rename(temporary, Models() / "skin" / "bark.png");
    EXPECT_EQ(RunUntilEvent("tile"), std::vector<std::string>{"reloaded Models/tile.gltf"});
    ExpectWalls(kBlue, true);

    // A texture that does not decode keeps the model and its picture.
    WriteBytes(Models() / "skin" / "bark.png", std::vector<unsigned char>{'n', 'o'}, O_TRUNC);
    const std::vector<std::string> events = RunUntilEvent("tile");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("failed Models/tile.gltf: texture \"skin/bark.png\" was refused", 0),
              0u)
        << events[0];
    ExpectWalls(kBlue, true);
}

// A text in the font "Sans", proportional at first: "iiii" is narrow, and the same letters of a
// monospaced font reach far further right.
class FontReloadTest : public HotReloadTest {
protected:
    static constexpr unsigned kPixelSize = 40;
    // The text starts 10 pixels from the window's left edge, its baseline across the middle.
    static constexpr float kStartX = 10.0f - kWidth / 2.0f;

    fs::path Font() const { return mProject.Root() / "Content" / "Fonts" / "Sans.ttf"; }

    void StartText() {
        fs::create_directories(Font().parent_path());
        fs::copy_file(kDejaVu / "DejaVuSans.ttf", Font());
        app.SetHotReload(true);
        app.framesToRun = 1 << 30;
        Text2D** text = &mText;
        test::RegisterTestScene("FontReload", [text](test::TestScene& scene) {
            scene.UseCamera2D();
            Text2D& added = scene.Add2D(std::make_unique<Text2D>(scene.Context()));
            added.SetFont("Sans", kPixelSize);
            added.SetText("iiii");
            added.SetPosition({kStartX, 0.0f});
            *text = &added;
        });
        app.Initialize();
        bStarted = true;
        app.Scenes().LoadScene("FontReload");
        app.RunFrames(2);
    }

    void ReplaceFont(const fs::path& with) {
        const fs::path temporary = Font().string() + ".tmp";
        fs::copy_file(with, temporary);
        fs::rename(temporary, Font());
    }

    // Lit pixels between 60 and 100 pixels right of the text's start, above the baseline.
    static int InkFarRight(const ImageData& frame) {
        int lit = 0;
        for (uint32_t y = kY - 20; y < kY; ++y) {
            for (uint32_t x = 70; x < 110; ++x) {
                lit += frame.GetPixel(x, y) == Color(0, 0, 0) ? 0 : 1;
            }
        }
        return lit;
    }

    const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";
    Text2D* mText = nullptr;
};

TEST_F(FontReloadTest, AChangedFontLaysEveryTextOutAgainAndABrokenOneKeepsTheGlyphs) {
    StartText();
    ASSERT_NE(mText, nullptr);
    const float narrow = mText->Measure().x;
    EXPECT_EQ(InkFarRight(app.CaptureFrame()), 0);

    ReplaceFont(kDejaVu / "DejaVuSansMono.ttf");
    EXPECT_EQ(RunUntilEvent("Sans"), std::vector<std::string>{"reloaded Fonts/Sans.ttf"});
    const float wide = mText->Measure().x;
    EXPECT_GT(wide, narrow * 1.5f);
    const ImageData mono = app.CaptureFrame();
    EXPECT_GT(InkFarRight(mono), 0) << "the letters did not move apart on screen";

    // Not a font: the monospaced glyphs stay, on screen and in the layout.
    WriteBytes(Font(), std::vector<unsigned char>(64, 'x'), O_TRUNC);
    const std::vector<std::string> events = RunUntilEvent("Sans");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("failed Fonts/Sans.ttf: ", 0), 0u) << events[0];
    EXPECT_EQ(mText->Measure().x, wide);
    EXPECT_EQ(test::ToWindowPixels(app.CaptureFrame()).rgba, test::ToWindowPixels(mono).rgba);

    // Mended: the proportional letters again.
    ReplaceFont(kDejaVu / "DejaVuSans.ttf");
    EXPECT_EQ(RunUntilEvent("Sans"), std::vector<std::string>{"reloaded Fonts/Sans.ttf"});
    EXPECT_EQ(mText->Measure().x, narrow);
    EXPECT_EQ(InkFarRight(app.CaptureFrame()), 0);
}

} // namespace
} // namespace lorvane
