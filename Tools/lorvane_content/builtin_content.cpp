#include "builtin_content.h"

#include "fbx_writer.h"
#include "gltf_writer.h"

#include "image_data.h"
#include "text_renderer.h"

#include <boost/filesystem/operations.hpp>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lorvane::content {

namespace fs = boost::filesystem;

namespace {

// Glyph sizes in points (90 dpi, so one em is 1.25 times as many pixels).
constexpr unsigned int kAtlasPoints = 32;
constexpr unsigned int kLabelPoints = 90;
constexpr unsigned int kTextLinePoints = 48;

// TextRenderer writes its atlas into the working directory; this keeps that file out of the
// content folder and of the caller's directory.
class ScratchDirectory {
public:
    ScratchDirectory()
        : mPrevious(fs::current_path()),
          mPath(fs::temp_directory_path() / fs::unique_path("lorvane-content-%%%%-%%%%-%%%%")) {
        fs::create_directories(mPath);
        fs::current_path(mPath);
    }
    ~ScratchDirectory() {
        boost::system::error_code ignored;
        fs::current_path(mPrevious, ignored);
        fs::remove_all(mPath, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
    fs::path mPrevious;
    fs::path mPath;
};

// Gives access to the atlas the renderer packed at construction.
class GlyphRenderer : public TextRenderer {
public:
    using TextRenderer::TextRenderer;
    const ImageData& Atlas() const { return mGlyphTextureAtlas; }
};

// A float RGBA canvas with premultiplied alpha, so that shapes composite with "over" exactly.
class Canvas {
public:
    Canvas(unsigned int width, unsigned int height, glm::vec4 straight = glm::vec4(0.0f))
        : mWidth(width), mHeight(height),
          mPixels(static_cast<size_t>(width) * height,
                  glm::vec4(glm::vec3(straight) * straight.a, straight.a)) {}

    unsigned int Width() const { return mWidth; }
    unsigned int Height() const { return mHeight; }

    // Composites a straight-alpha colour over pixel (x, y), its alpha scaled by coverage.
    void Blend(int x, int y, glm::vec4 straight, float coverage) {
        if (x < 0 || y < 0 || x >= static_cast<int>(mWidth) || y >= static_cast<int>(mHeight)) {
            return;
        }
        const float a = std::clamp(straight.a * coverage, 0.0f, 1.0f);
        glm::vec4& pixel = mPixels[static_cast<size_t>(y) * mWidth + static_cast<size_t>(x)];
        pixel = glm::vec4(glm::vec3(straight) * a, a) + pixel * (1.0f - a);
    }

    // Fills every pixel whose centre gives shape(centre) > 0 coverage with colour(centre).
    template <typename Coverage, typename Paint> void Draw(Coverage coverage, Paint paint) {
        for (unsigned int y = 0; y < mHeight; ++y) {
            for (unsigned int x = 0; x < mWidth; ++x) {
                const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                const float c = coverage(p);
                if (c > 0.0f) {
                    Blend(static_cast<int>(x), static_cast<int>(y), paint(p), c);
                }
            }
        }
    }

    // A glyph image (white, coverage in alpha) in the given colour, top-left corner at (x, y).
    void DrawGlyph(const ImageData& glyph, int x, int y, glm::vec4 ink) {
        for (unsigned int gy = 0; gy < glyph.GetHeight(); ++gy) {
            for (unsigned int gx = 0; gx < glyph.GetWidth(); ++gx) {
                const float coverage = glyph.GetPixel(gx, gy).a / 255.0f;
                if (coverage > 0.0f) {
                    Blend(x + static_cast<int>(gx), y + static_cast<int>(gy), ink, coverage);
                }
            }
        }
    }

    // Straight alpha again; fully transparent pixels keep the colour given, so that filtering
    // across a shape's edge does not darken it.
    ImageData ToImage(glm::vec3 transparentColor = glm::vec3(1.0f)) const {
        std::vector<unsigned int> channels;
        channels.reserve(mPixels.size() * 4);
        for (const glm::vec4& pixel : mPixels) {
            const glm::vec3 rgb = pixel.a > 0.0f ? glm::vec3(pixel) / pixel.a : transparentColor;
            for (int c = 0; c < 3; ++c) {
                channels.push_back(ToByte(rgb[c]));
            }
            channels.push_back(ToByte(pixel.a));
        }
        return ImageData(mWidth, mHeight, channels);
    }

private:
    static unsigned int ToByte(float value) {
        return static_cast<unsigned int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }

    unsigned int mWidth = 0;
    unsigned int mHeight = 0;
    std::vector<glm::vec4> mPixels;
};

// Anti-aliased coverage of a pixel by a disc, a ring and a box (one pixel of soft edge).
float DiscCoverage(glm::vec2 p, glm::vec2 centre, float radius) {
    return std::clamp(radius - glm::distance(p, centre) + 0.5f, 0.0f, 1.0f);
}

float BoxCoverage(glm::vec2 p, glm::vec2 min, glm::vec2 max) {
    const float x = std::clamp(std::min(p.x - min.x, max.x - p.x) + 0.5f, 0.0f, 1.0f);
    const float y = std::clamp(std::min(p.y - min.y, max.y - p.y) + 0.5f, 0.0f, 1.0f);
    return x * y;
}

float TriangleCoverage(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    // Signed distances to the three edges of a counter-clockwise (in image space) triangle.
    auto edge = [&p](glm::vec2 from, glm::vec2 to) {
        const glm::vec2 d = glm::normalize(to - from);
        return (p.x - from.x) * d.y - (p.y - from.y) * d.x;
    };
    const float inside = std::min({edge(a, b), edge(b, c), edge(c, a)});
    return std::clamp(inside + 0.5f, 0.0f, 1.0f);
}

glm::vec4 Rgb(int r, int g, int b, float a = 1.0f) {
    return glm::vec4(r / 255.0f, g / 255.0f, b / 255.0f, a);
}

// Overlapping discs whose alpha falls from the centre outwards, a bar fading from transparent
// to opaque and a translucent ring: every alpha level is present, with straight edges and
// curves to show filtering.
ImageData TransparencyDemo() {
    constexpr float kSize = 512.0f;
    Canvas canvas(512, 512);
    const glm::vec2 centre(kSize / 2.0f, kSize / 2.0f - 24.0f);

    canvas.Draw(
        [&](glm::vec2 p) {
            const float d = glm::distance(p, centre);
            return std::clamp(6.0f - std::abs(d - 220.0f) + 0.5f, 0.0f, 1.0f);
        },
        [](glm::vec2) { return Rgb(255, 255, 255, 0.55f); });

    struct Disc {
        glm::vec2 offset;
        glm::vec4 color;
    };
    const Disc discs[] = {
        {{-62.0f, -40.0f}, Rgb(235, 50, 50)},
        {{62.0f, -40.0f}, Rgb(60, 200, 70)},
        {{0.0f, 66.0f}, Rgb(50, 110, 240)},
    };
    constexpr float kRadius = 110.0f;
    for (const Disc& disc : discs) {
        const glm::vec2 discCentre = centre + disc.offset;
        canvas.Draw([&](glm::vec2 p) { return DiscCoverage(p, discCentre, kRadius); },
                    [&](glm::vec2 p) {
                        const float t = glm::distance(p, discCentre) / kRadius;
                        return glm::vec4(glm::vec3(disc.color), 0.95f - 0.65f * t * t);
                    });
    }

    const glm::vec2 barMin(48.0f, 452.0f);
    const glm::vec2 barMax(kSize - 48.0f, 492.0f);
    canvas.Draw([&](glm::vec2 p) { return BoxCoverage(p, barMin, barMax); },
                [&](glm::vec2 p) {
                    const float t = (p.x - barMin.x) / (barMax.x - barMin.x);
                    return glm::vec4(
                        glm::mix(glm::vec3(1.0f, 0.85f, 0.2f), glm::vec3(0.9f, 0.2f, 0.6f), t), t);
                });
    return canvas.ToImage();
}

// Glyph images of a text, laid out left to right on a common bottom line: right for capitals,
// digits and signs, which is all the labels here use.
struct Line {
    std::vector<ImageData> glyphs;
    std::vector<int> xOffsets;
    int width = 0;
    int height = 0;
};

Line LayOut(GlyphRenderer& renderer, const std::string& text, int gap, int spaceWidth) {
    Line line;
    for (char c : text) {
        if (c == ' ') {
            line.width += spaceWidth;
            continue;
        }
        ImageData glyph = renderer.CreateGlyphBitmap(c);
        if (line.width > 0) {
            line.width += gap;
        }
        line.xOffsets.push_back(line.width);
        line.width += static_cast<int>(glyph.GetWidth());
        line.height = std::max(line.height, static_cast<int>(glyph.GetHeight()));
        line.glyphs.push_back(std::move(glyph));
    }
    return line;
}

// Glyphs are centred vertically on the line, so that "-" and "+" sit beside the middle of a
// capital instead of on its foot.
void DrawCentredLine(Canvas& canvas, const Line& line, glm::vec2 centre, glm::vec4 ink) {
    const int left = static_cast<int>(centre.x) - line.width / 2;
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
        const int top =
            static_cast<int>(centre.y) - static_cast<int>(line.glyphs[i].GetHeight()) / 2;
        canvas.DrawGlyph(line.glyphs[i], left + line.xOffsets[i], top, ink);
    }
}

// One cell per cube side, in CubeMesh order, three across and two down.
constexpr unsigned int kCellSize = 256;
constexpr unsigned int kCellColumns = 3;
constexpr unsigned int kCellRows = 2;

struct SideLook {
    const char* label;
    glm::vec4 background;
    glm::vec4 ink;
};

const SideLook kSides[] = {
    {"+X", Rgb(205, 45, 45), Rgb(255, 255, 255)}, {"-X", Rgb(30, 135, 150), Rgb(255, 255, 255)},
    {"+Y", Rgb(45, 160, 65), Rgb(255, 255, 255)}, {"-Y", Rgb(150, 55, 160), Rgb(255, 255, 255)},
    {"+Z", Rgb(45, 85, 205), Rgb(255, 255, 255)}, {"-Z", Rgb(235, 190, 45), Rgb(30, 30, 30)},
};

// Each side: its own colour with a grid, a light frame, the axis it faces written large and an
// arrow towards the top of the side, so both which side and which way up can be read.
ImageData CubeTexture(GlyphRenderer& labels) {
    Canvas canvas(kCellSize * kCellColumns, kCellSize * kCellRows);
    for (size_t side = 0; side < 6; ++side) {
        const SideLook& look = kSides[side];
        const glm::vec2 min(static_cast<float>((side % kCellColumns) * kCellSize),
                            static_cast<float>((side / kCellColumns) * kCellSize));
        const glm::vec2 max = min + glm::vec2(static_cast<float>(kCellSize));
        const glm::vec2 centre = (min + max) * 0.5f;

        canvas.Draw([&](glm::vec2 p) { return BoxCoverage(p, min, max); },
                    [&](glm::vec2 p) {
                        const glm::vec2 local = p - min;
                        const bool grid =
                            std::fmod(local.x, 32.0f) < 2.0f || std::fmod(local.y, 32.0f) < 2.0f;
                        return grid ? glm::vec4(glm::vec3(look.background) * 0.8f, 1.0f)
                                    : look.background;
                    });
        const glm::vec2 frame(10.0f);
        canvas.Draw(
            [&](glm::vec2 p) {
                return BoxCoverage(p, min, max) - BoxCoverage(p, min + frame, max - frame);
            },
            [](glm::vec2) { return Rgb(255, 255, 255, 0.85f); });
        canvas.Draw(
            [&](glm::vec2 p) {
                return TriangleCoverage(p, centre + glm::vec2(0.0f, -104.0f),
                                        centre + glm::vec2(-30.0f, -70.0f),
                                        centre + glm::vec2(30.0f, -70.0f));
            },
            [&](glm::vec2) { return look.ink; });

        const Line line = LayOut(labels, look.label, 6, 0);
        DrawCentredLine(canvas, line, centre + glm::vec2(0.0f, 16.0f), look.ink);
    }
    return canvas.ToImage();
}

// The atlas holds white glyph boxes whose coverage is only in alpha, pasted on opaque black. A
// material that reads only the colour (as FlatColorFiltering does) would show the boxes, so the
// coverage is moved into the colour: grey glyphs on opaque black.
ImageData GlyphAtlas(const GlyphRenderer& renderer) {
    ImageData atlas = renderer.Atlas();
    for (unsigned int y = 0; y < atlas.GetHeight(); ++y) {
        for (unsigned int x = 0; x < atlas.GetWidth(); ++x) {
            const Color c = atlas.GetPixel(x, y);
            const auto coverage = static_cast<uint8_t>((c.r * c.a + 127) / 255);
            atlas.SetPixel(x, y, Color(coverage, coverage, coverage));
        }
    }
    return atlas;
}

// White text on transparency, with a margin so that filtering at the sprite's edge is clean.
ImageData TextLine(GlyphRenderer& renderer) {
    constexpr int kMargin = 8;
    const int em = static_cast<int>(kTextLinePoints * 5 / 4);
    const Line line = LayOut(renderer, kTextLine, em / 12, em / 3);
    Canvas canvas(static_cast<unsigned int>(line.width + 2 * kMargin),
                  static_cast<unsigned int>(line.height + 2 * kMargin));
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
        const int top = kMargin + line.height - static_cast<int>(line.glyphs[i].GetHeight());
        canvas.DrawGlyph(line.glyphs[i], kMargin + line.xOffsets[i], top, glm::vec4(1.0f));
    }
    return canvas.ToImage();
}

// The texture rectangle of one cell of CubeTexture in file convention (v grows upwards), inset
// by two texels so that filtering never reaches into a neighbouring cell.
void CellRectangle(size_t side, glm::vec2& uvMin, glm::vec2& uvMax) {
    const glm::vec2 texture(static_cast<float>(kCellSize * kCellColumns),
                            static_cast<float>(kCellSize * kCellRows));
    const glm::vec2 topLeft(static_cast<float>((side % kCellColumns) * kCellSize),
                            static_cast<float>((side / kCellColumns) * kCellSize));
    const glm::vec2 inset(2.0f);
    const glm::vec2 imageMin = (topLeft + inset) / texture;
    const glm::vec2 imageMax = (topLeft + glm::vec2(static_cast<float>(kCellSize)) - inset) / texture;
    uvMin = glm::vec2(imageMin.x, 1.0f - imageMax.y);
    uvMax = glm::vec2(imageMax.x, 1.0f - imageMin.y);
}

// The cube's sides map to the cells of CubeTexture, inset by two texels so that filtering never
// reaches into a neighbouring cell. Vertex colours are white: the texture carries the look.
FbxScene CubeModel() {
    CubeFaces faces;
    for (size_t side = 0; side < faces.size(); ++side) {
        CellRectangle(side, faces[side].uvMin, faces[side].uvMax);
    }
    FbxScene scene;
    scene.meshes.push_back(CubeMesh(kCubeModel, faces));
    scene.materials.push_back({"CubeMaterial", {}});
    return scene;
}

// A square pyramid of base and height 1 centred on the origin, apex up (+Z): each of its four
// sides shows one cell of test_cube_color (the cube's +X, -X, +Y and -Y colours), the base the
// -Z cell. Flat normals: every face has its own vertices.
FbxScene PyramidModel() {
    const glm::vec3 apex(0.0f, 0.0f, 0.5f);
    const glm::vec3 corners[] = {
        {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}};
    // The side facing each cube direction, as CubeMesh orders them (+X, -X, +Y, -Y).
    const size_t sideCells[] = {0, 2, 1, 3};
    FbxMesh mesh;
    mesh.name = kPyramidModel;
    mesh.uvChannels.resize(1);
    auto addFace = [&](const std::vector<glm::vec3>& points, const std::vector<glm::vec2>& uvs) {
        const glm::vec3 normal =
            glm::normalize(glm::cross(points[1] - points[0], points[2] - points[0]));
        std::vector<unsigned int> face;
        for (size_t i = 0; i < points.size(); ++i) {
            face.push_back(static_cast<unsigned int>(mesh.positions.size()));
            mesh.positions.push_back(points[i]);
            mesh.normals.push_back(normal);
            mesh.uvChannels[0].push_back(uvs[i]);
        }
        mesh.faces.push_back(face);
    };
    for (size_t side = 0; side < 4; ++side) {
        glm::vec2 uvMin;
        glm::vec2 uvMax;
        CellRectangle(sideCells[side], uvMin, uvMax);
        // Counter-clockwise seen from outside: the base edge left to right, then the apex.
        const glm::vec3& left = corners[side];
        const glm::vec3& right = corners[(side + 1) % 4];
        addFace({left, right, apex},
                {uvMin, {uvMax.x, uvMin.y}, {(uvMin.x + uvMax.x) * 0.5f, uvMax.y}});
    }
    glm::vec2 baseMin;
    glm::vec2 baseMax;
    CellRectangle(5, baseMin, baseMax);
    addFace({corners[3], corners[2], corners[1], corners[0]},
            {baseMin, {baseMax.x, baseMin.y}, baseMax, {baseMin.x, baseMax.y}});
    FbxScene scene;
    scene.meshes.push_back(mesh);
    // Its own texture beside it: the cube's cells, which its UVs pick.
    scene.materials.push_back({"PyramidMaterial", {{1 /* diffuse */, {kPyramidTexture}}}});
    return scene;
}

// A unit square facing -X (the cube's -X side alone), for showing a whole texture.
FbxScene PanelModel() {
    FbxMesh cube = CubeMesh(kPanelModel, CubeFaces{});
    FbxMesh panel;
    panel.name = kPanelModel;
    panel.uvChannels.resize(1);
    panel.colorChannels.resize(1);
    constexpr size_t kMinusX = 1;
    for (size_t i = kMinusX * 4; i < kMinusX * 4 + 4; ++i) {
        panel.positions.push_back(cube.positions[i] + glm::vec3(0.5f, 0.0f, 0.0f));
        panel.normals.push_back(cube.normals[i]);
        panel.tangents.push_back(cube.tangents[i]);
        panel.bitangents.push_back(cube.bitangents[i]);
        panel.uvChannels[0].push_back(cube.uvChannels[0][i]);
        panel.colorChannels[0].push_back(cube.colorChannels[0][i]);
    }
    panel.faces.push_back({0, 1, 2, 3});
    FbxScene scene;
    scene.meshes.push_back(panel);
    scene.materials.push_back({"PanelMaterial", {}});
    return scene;
}

} // namespace

std::vector<fs::path> WriteBuiltInContent(const fs::path& contentFolder,
                                          const std::string& fontFile) {
    if (!fs::is_regular_file(fontFile)) {
        throw std::runtime_error("font file not found: " + fontFile +
                                 " (install fonts-dejavu-core or pass another TrueType font)");
    }
    const fs::path root = fs::absolute(contentFolder);
    const fs::path textures = root / "Textures";
    const fs::path models = root / "Models";
    fs::create_directories(textures);
    fs::create_directories(models);

    std::vector<fs::path> written;
    auto writePng = [&](const char* name, ImageData image) {
        const fs::path file = textures / (std::string(name) + ".png");
        fs::create_directories(file.parent_path());
        image.WritePngFile(file.string().c_str());
        written.push_back(file);
    };
    {
        const ScratchDirectory scratch;
        GlyphRenderer atlas(fontFile, kAtlasPoints);
        writePng(kGlyphAtlasTexture, GlyphAtlas(atlas));
        GlyphRenderer labels(fontFile, kLabelPoints);
        const ImageData cells = CubeTexture(labels);
        writePng(kCubeTexture, cells);
        // The pyramid brings the same cells as its own material's texture.
        ImageData pyramidCells = cells;
        const fs::path pyramidTexture = models / kPyramidTexture;
        pyramidCells.WritePngFile(pyramidTexture.string().c_str());
        written.push_back(pyramidTexture);
        GlyphRenderer text(fontFile, kTextLinePoints);
        writePng(kTextLineTexture, TextLine(text));
    }
    writePng(kTransparencyTexture, TransparencyDemo());

    written.push_back(WriteFbx(CubeModel(), models / (std::string(kCubeModel) + ".fbx")));
    written.push_back(WriteFbx(PanelModel(), models / (std::string(kPanelModel) + ".fbx")));
    for (const fs::path& file :
         WriteGltf(PyramidModel(), models / (std::string(kPyramidModel) + ".gltf"))) {
        written.push_back(file);
    }
    return written;
}

} // namespace lorvane::content
