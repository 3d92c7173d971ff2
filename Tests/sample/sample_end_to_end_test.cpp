#include "sample_layout.h"

#include "image_data.h"
#include "test_support.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// The sample program run as a user runs it, headless, from its two staged project roots: loose
// content folders and the content archive alone. Every run resizes the window and switches
// scenes, then its last frame is read from the screenshot. With --fixed-step a run that spends
// a whole animation loop in its final scene ends in the pose sample_layout.h lays out, so the
// expected content sits at known places. Colours are compared with a tolerance for sRGB
// rounding and texture filtering, away from shape edges where MSAA blends.

namespace sample {
namespace {

namespace fs = boost::filesystem;
using lorvane::Color;
using lorvane::ImageData;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Frames of animation that bring a scene back to its starting pose.
constexpr int kLoopFrames =
    static_cast<int>(layout::kLoopSeconds / layout::kFixedStepSeconds + 0.5f);

const fs::path kProgram = LORVANE_SAMPLE_PROGRAM;
const fs::path kSamples = kProgram.parent_path().parent_path().parent_path().parent_path();
const fs::path kLooseRoot = kSamples / "SampleProject";
const fs::path kPackedRoot = kSamples / "SampleProjectPacked";

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    ImageData screenshot;
};

// Runs the staged program from the loose root's working directory (the packed root is entered
// by --package itself) and collects its output and screenshot.
RunResult RunSample(const std::vector<std::string>& arguments) {
    lorvane::test::TempDir dir;
    const fs::path shot = dir.Path() / "shot.png";
    std::string command = "cd '" + (kLooseRoot / "Binaries" / "Release").string() + "' && '" +
                          kProgram.string() + "' --screenshot '" + shot.string() + "'";
    for (const std::string& argument : arguments) {
        command += " " + argument;
    }
    command += " >'" + (dir.Path() / "out.txt").string() + "' 2>'" +
               (dir.Path() / "err.txt").string() + "'";
    const int status = std::system(command.c_str());

    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto text = [&](const char* name) {
        const std::vector<unsigned char> bytes = lorvane::test::ReadFileBytes(dir.Path() / name);
        return std::string(bytes.begin(), bytes.end());
    };
    result.out = text("out.txt");
    result.err = text("err.txt");
    if (fs::exists(shot)) {
        result.screenshot = ImageData(shot.string());
    }
    return result;
}

float ToLinear(uint8_t value) {
    const float c = value / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

uint8_t ToSrgb(float linear) {
    const float c =
        linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// A straight-alpha texel blended over black, the way the translucent sprite pipeline does it:
// on linear values, encoded back to sRGB on store.
Color OverBlack(Color texel) {
    const float a = texel.a / 255.0f;
    return Color(ToSrgb(ToLinear(texel.r) * a), ToSrgb(ToLinear(texel.g) * a),
                 ToSrgb(ToLinear(texel.b) * a));
}

// Screenshot pixel of a point in the 2D camera's units at zoom 1 and no rotation.
glm::ivec2 Screen2D(glm::vec2 p) {
    return {static_cast<int>(std::floor(kWidth / 2.0f + p.x)),
            static_cast<int>(std::floor(kHeight / 2.0f - p.y))};
}

// Screenshot pixel of a world point seen by the reset perspective camera; the renderer flips Y
// for Vulkan.
glm::ivec2 Screen3D(glm::vec3 p) {
    const glm::mat4 view = glm::lookAt(glm::vec3(-10.0f, 0.0f, 0.0f), glm::vec3(-9.0f, 0.0f, 0.0f),
                                       glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 proj =
        glm::perspective(glm::radians(45.0f), static_cast<float>(kWidth) / kHeight, 0.01f, 1000.0f);
    const glm::vec4 clip = proj * view * glm::vec4(p, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {static_cast<int>(std::floor((ndc.x + 1.0f) * kWidth / 2.0f)),
            static_cast<int>(std::floor((1.0f - ndc.y) * kHeight / 2.0f))};
}

// The texel under normalised coordinates (u right, v down) of a texture of the loose root.
Color Texel(const ImageData& texture, glm::vec2 uv) {
    return texture.GetPixel(static_cast<unsigned>(uv.x * texture.GetWidth()),
                            static_cast<unsigned>(uv.y * texture.GetHeight()));
}

ImageData Texture(const char* name) {
    return ImageData((kLooseRoot / "Content" / "Textures" / (std::string(name) + ".png")).string());
}

void ExpectColor(const ImageData& shot, glm::ivec2 at, Color expected, int tolerance,
                 const std::string& what) {
    SCOPED_TRACE(what + " at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")");
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < kWidth && at.y < kHeight);
    const Color p = shot.GetPixel(static_cast<unsigned>(at.x), static_cast<unsigned>(at.y));
    EXPECT_NEAR(p.r, expected.r, tolerance);
    EXPECT_NEAR(p.g, expected.g, tolerance);
    EXPECT_NEAR(p.b, expected.b, tolerance);
}

bool IsBlack(Color c) {
    return c.r < 24 && c.g < 24 && c.b < 24;
}
bool IsWhite(Color c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}

// Share of the pixels in [min, max) that pass the test.
float Share(const ImageData& shot, glm::ivec2 min, glm::ivec2 max,
            const std::function<bool(Color)>& test) {
    int hits = 0;
    for (int y = min.y; y < max.y; ++y) {
        for (int x = min.x; x < max.x; ++x) {
            hits += test(shot.GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y))) ? 1 : 0;
        }
    }
    return static_cast<float>(hits) / static_cast<float>((max.x - min.x) * (max.y - min.y));
}

// Both scenes: the text line's glyphs, white on the black clear colour, at its texture's size
// (the 8-pixel margin around the glyphs left out), and nothing just above it.
void ExpectCaption(const ImageData& shot) {
    const ImageData text = Texture(layout::kTextLineTexture);
    const glm::vec2 half(text.GetWidth() / 2.0f - 8.0f, text.GetHeight() / 2.0f - 8.0f);
    const glm::ivec2 min = Screen2D(layout::kCaptionPosition + glm::vec2(-half.x, half.y));
    const glm::ivec2 max = Screen2D(layout::kCaptionPosition + glm::vec2(half.x, -half.y));
    const float white = Share(shot, min, max, IsWhite);
    const float black = Share(shot, min, max, IsBlack);
    EXPECT_GT(white, 0.1f) << "no text line";
    EXPECT_GT(black, 0.2f) << "the text line's transparent parts are not see-through";
    EXPECT_GT(white + black, 0.8f) << "the text line is not white on black";
    ExpectColor(shot, Screen2D(layout::kCaptionPosition + glm::vec2(0.0f, half.y + 30.0f)),
                Color(0, 0, 0), 8, "above the text line");
}

void ExpectSpriteScene(const ImageData& shot) {
    using namespace layout;
    const ImageData texture = Texture(kSpriteTexture);
    // A point of a sprite given by its texture coordinates (u right, v down).
    const auto at = [](glm::vec2 centre, float size, glm::vec2 uv) {
        return Screen2D(centre + size * glm::vec2(uv.x - 0.5f, 0.5f - uv.y));
    };

    // The built-in sprite blends by its texture's alpha: the clear colour shows where the
    // texture is transparent.
    const glm::vec2 margin(0.08f, 0.08f);
    ASSERT_EQ(Texel(texture, margin).a, 0);
    ExpectColor(shot, at(kBobbingCard, kCardSize, margin), Color(0, 0, 0), 8,
                "built-in sprite card, transparent texels");
    const glm::vec2 redDisc(194.0f / 512.0f, 192.0f / 512.0f);
    const Color red = Texel(texture, redDisc);
    ExpectColor(shot, at(kBobbingCard, kCardSize, redDisc), Color(red.r, red.g, red.b), 12,
                "built-in sprite card, red disc");

    // The translucent sprite between the cards blends by alpha over the black clear colour.
    const glm::vec2 corner(0.06f, 0.06f);
    ASSERT_EQ(Texel(texture, corner).a, 0);
    ExpectColor(shot, at({0.0f, 0.0f}, kSweeperSize, corner), Color(0, 0, 0), 8,
                "translucent sprite, transparent texels");
    const glm::vec2 blueDiscEdge(256.0f / 512.0f, 386.0f / 512.0f);
    const Color blue = Texel(texture, blueDiscEdge);
    ASSERT_GT(blue.a, 90);
    ASSERT_LT(blue.a, 170);
    ExpectColor(shot, at({0.0f, 0.0f}, kSweeperSize, blueDiscEdge), OverBlack(blue), 12,
                "translucent sprite, half-transparent blue");

    ExpectCaption(shot);
    ExpectColor(shot, Screen2D({0.0f, -200.0f}), Color(0, 0, 0), 8, "below the sprites");
}

// Mean of blue minus red over the lit pixels in [min, max).
float MeanBlueOverRed(const ImageData& shot, glm::ivec2 min, glm::ivec2 max) {
    float sum = 0.0f;
    int lit = 0;
    for (int y = min.y; y < max.y; ++y) {
        for (int x = min.x; x < max.x; ++x) {
            const Color c = shot.GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
            if (!IsBlack(c)) {
                sum += static_cast<float>(c.b) - static_cast<float>(c.r);
                ++lit;
            }
        }
    }
    return lit > 0 ? sum / static_cast<float>(lit) : 0.0f;
}

// The field of tinted sprites: drawn across its whole width, tinted bluer on the left than on
// the right (both sides show the same texture quarters), and the clear colour beyond it.
void ExpectFieldScene(const ImageData& shot) {
    using namespace layout;
    const glm::vec2 half =
        0.5f * kFieldSpacing * glm::vec2(kFieldColumns - 1, kFieldRows - 1) - glm::vec2(40.0f);
    const auto lit = [](Color c) { return !IsBlack(c); };
    const glm::ivec2 leftMin = Screen2D(kFieldCentre + glm::vec2(-half.x, half.y));
    const glm::ivec2 leftMax = Screen2D(kFieldCentre + glm::vec2(-half.x / 2.0f, -half.y));
    const glm::ivec2 rightMin = Screen2D(kFieldCentre + glm::vec2(half.x / 2.0f, half.y));
    const glm::ivec2 rightMax = Screen2D(kFieldCentre + glm::vec2(half.x, -half.y));
    EXPECT_GT(Share(shot, leftMin, leftMax, lit), 0.15f) << "field not drawn on the left";
    EXPECT_GT(Share(shot, rightMin, rightMax, lit), 0.15f) << "field not drawn on the right";
    EXPECT_GT(MeanBlueOverRed(shot, leftMin, leftMax),
              MeanBlueOverRed(shot, rightMin, rightMax) + 40.0f)
        << "the sprites' colours do not tint them";
    ExpectCaption(shot);
    ExpectColor(shot, {5, kHeight - 5}, Color(0, 0, 0), 8, "corner");
}

bool IsTeal(Color c) {
    return c.g > c.r + 50 && c.b > c.r + 50 && std::abs(c.g - c.b) < 50;
}
bool IsGreen(Color c) {
    return c.g > c.r + 50 && c.g > c.b + 50;
}
bool IsBlue(Color c) {
    return c.b > c.g + 60 && c.b > c.r + 60;
}
bool IsOrange(Color c) {
    return c.r > 120 && c.r > c.g + 25 && c.g > c.b + 40;
}

// Distinct colours in the square of side `size` around a 2D point.
size_t DistinctColours(const ImageData& shot, glm::vec2 centre, float size) {
    const glm::ivec2 from = Screen2D(centre + glm::vec2(-0.5f * size, 0.5f * size));
    const glm::ivec2 to = Screen2D(centre + glm::vec2(0.5f * size, -0.5f * size));
    std::set<uint32_t> colours;
    for (int y = from.y; y < to.y; ++y) {
        for (int x = from.x; x < to.x; ++x) {
            const Color c = shot.GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
            colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        }
    }
    return colours.size();
}

// Pixel art: the crisp sprite shows only its few texel colours, the linear one blends them into
// many; both have their overlay frame. The minimap shows the crisp sprite, small, on its clear
// colour.
void ExpectPixelScene(const ImageData& shot) {
    using namespace layout;
    const float big = kPixelArtScale * kPixelArtSize;
    const auto at = [&shot](glm::vec2 p) {
        const glm::ivec2 s = Screen2D(p);
        return shot.GetPixel(static_cast<unsigned>(s.x), static_cast<unsigned>(s.y));
    };
    EXPECT_TRUE(IsOrange(at(kCrispSprite + glm::vec2(0.0f, -30.0f)))) << "crisp sprite missing";
    EXPECT_TRUE(IsOrange(at(kSoftSprite + glm::vec2(0.0f, -30.0f)))) << "soft sprite missing";
    EXPECT_LE(DistinctColours(shot, kCrispSprite, big - 8.0f), 8u) << "nearest sampling blends";
    EXPECT_GT(DistinctColours(shot, kSoftSprite, big - 8.0f), 40u) << "linear sampling is lost";
    for (glm::vec2 centre : {kCrispSprite, kSoftSprite}) {
        EXPECT_TRUE(IsGreen(at(centre + glm::vec2(0.5f * big + 0.5f * kOverlayLine, 0.0f))))
            << "overlay frame missing";
    }
    const auto onMinimap = [](glm::vec2 world) {
        return kMinimapPosition + kMinimapScale * kMinimapZoom * world;
    };
    EXPECT_TRUE(IsOrange(at(onMinimap(kCrispSprite + glm::vec2(0.0f, -30.0f)))))
        << "the minimap does not show the crisp sprite";
    const Color clear = at(onMinimap({0.0f, -120.0f}));
    EXPECT_TRUE(clear.b > clear.r + 30 && clear.b > clear.g + 30) << "minimap clear colour";
    ExpectCaption(shot);
    ExpectColor(shot, {5, kHeight - 5}, Color(0, 0, 0), 8, "corner");
}

void ExpectCubeScene(const ImageData& shot) {
    using namespace layout;
    // Near the corners of each side the camera sees: the cells of test_cube_color are teal for
    // -X, green for +Y and blue for +Z, with the side's letters in the middle.
    struct Side {
        const char* name;
        glm::vec3 normal;
        glm::vec3 across;
        bool (*colour)(Color);
    };
    const Side sides[] = {
        {"-X side", {-1, 0, 0}, {0, 1, 0}, IsTeal},
        {"+Y side", {0, 1, 0}, {1, 0, 0}, IsGreen},
        {"+Z side", {0, 0, 1}, {1, 0, 0}, IsBlue},
    };
    const glm::quat rotation = CubeRotation(0.0f);
    for (const Side& side : sides) {
        SCOPED_TRACE(side.name);
        const glm::vec3 up = glm::cross(side.normal, side.across);
        int matches = 0;
        for (const glm::vec2 corner :
             {glm::vec2(-1, -1), glm::vec2(-1, 1), glm::vec2(1, -1), glm::vec2(1, 1)}) {
            const glm::vec3 local =
                0.5f * side.normal + 0.33f * (corner.x * side.across + corner.y * up);
            const glm::ivec2 p = Screen3D(kCubePosition + rotation * (kCubeSize * local));
            const Color c = shot.GetPixel(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
            matches += side.colour(c) ? 1 : 0;
        }
        EXPECT_GE(matches, 3) << "the cube's side is not where its pose puts it";
    }

    // The panel: glyphs in the flat orange tint on black, nothing else.
    const glm::ivec2 topLeft =
        Screen3D(kPanelPosition + glm::vec3(0.0f, 0.4f * kPanelSize.x, 0.4f * kPanelSize.y));
    const glm::ivec2 bottomRight =
        Screen3D(kPanelPosition - glm::vec3(0.0f, 0.4f * kPanelSize.x, 0.4f * kPanelSize.y));
    const float orange = Share(shot, topLeft, bottomRight, IsOrange);
    const float black = Share(shot, topLeft, bottomRight, IsBlack);
    EXPECT_GT(orange, 0.05f) << "no tinted glyphs on the panel";
    EXPECT_GT(black, 0.3f);
    EXPECT_GT(orange + black, 0.75f) << "the panel shows more than glyphs in one tint";

    // The glTF pyramid: its -X side (teal) faces the camera; points a third of the way up it.
    const glm::quat turn = PyramidRotation(0.0f);
    int teal = 0;
    for (const glm::vec3 local : {glm::vec3(-0.37f, 0.0f, -0.25f), glm::vec3(-0.42f, 0.15f, -0.35f),
                                  glm::vec3(-0.42f, -0.15f, -0.35f)}) {
        const glm::ivec2 p = Screen3D(kPyramidPosition + turn * (kPyramidSize * local));
        teal += IsTeal(shot.GetPixel(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y))) ? 1 : 0;
    }
    EXPECT_GE(teal, 2) << "the glTF pyramid is not where its pose puts it";

    ExpectCaption(shot);
    ExpectColor(shot, {5, kHeight - 5}, Color(0, 0, 0), 8, "corner");
}

struct Case {
    const char* name;
    bool packed;
    // Scene switches before the last one; the last comes a whole loop before the end.
    std::vector<int> earlySwitches;
    void (*expect)(const ImageData&);
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SampleEndToEndTest : public ::testing::TestWithParam<Case> {};

TEST_P(SampleEndToEndTest, RunsCleanAcrossResizeAndSceneSwitch) {
    const Case& c = GetParam();
    if (c.packed) {
        // Only the archive: content loaded from anywhere else would make this run pointless.
        std::vector<std::string> content;
        for (const fs::directory_entry& entry : fs::directory_iterator(kPackedRoot / "Content")) {
            content.push_back(entry.path().filename().string());
        }
        std::sort(content.begin(), content.end());
        ASSERT_EQ(content, (std::vector<std::string>{"Pack.bin", "Pack.json"}));
    }
    std::vector<std::string> arguments = {"--fixed-step", "--resize-at", "5",
                                          std::to_string(kWidth) + "x" + std::to_string(kHeight)};
    int lastSwitch = 10;
    for (const int frame : c.earlySwitches) {
        arguments.insert(arguments.end(), {"--switch-at", std::to_string(frame)});
        lastSwitch = frame + 10;
    }
    arguments.insert(arguments.end(), {"--switch-at", std::to_string(lastSwitch), "--frames",
                                       std::to_string(lastSwitch + kLoopFrames)});
    if (c.packed) {
        arguments.push_back("--package");
    }

    const RunResult run = RunSample(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(lorvane::test::ValidationMessages(run.err).empty()) << run.err;
    EXPECT_NE(run.out.find("frames " + std::to_string(lastSwitch + kLoopFrames) + ", mean "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("frames reach the window through "), std::string::npos) << run.out;
    ASSERT_EQ(run.screenshot.GetWidth(), static_cast<unsigned>(kWidth)) << "no resize";
    ASSERT_EQ(run.screenshot.GetHeight(), static_cast<unsigned>(kHeight));
    c.expect(run.screenshot);
}

INSTANTIATE_TEST_SUITE_P(
    Roots, SampleEndToEndTest,
    ::testing::Values(Case{"FoldersCube", false, {}, ExpectCubeScene},
                      Case{"FoldersField", false, {10}, ExpectFieldScene},
                      Case{"FoldersSprites", false, {10, 20, 30}, ExpectSpriteScene},
                      Case{"FoldersPixels", false, {10, 20}, ExpectPixelScene},
                      Case{"ArchiveCube", true, {}, ExpectCubeScene},
                      Case{"ArchiveField", true, {10}, ExpectFieldScene},
                      Case{"ArchiveSprites", true, {10, 20, 30}, ExpectSpriteScene}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sample
