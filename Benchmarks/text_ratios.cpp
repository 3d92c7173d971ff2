// Text: a TextRenderer's construction (96 glyph images, the atlas and its PNG file) beside the
// same work done with FreeType and libpng directly; a run-time font atlas (191 glyphs
// rasterised and packed) beside FreeType rendering those glyphs alone; and a Text2D whose text
// changes every frame beside the same text unchanged (CPU only: the renderer draws nothing).

#include "suite.h"

#include "camera_2d.h"
#include "font_atlas.h"
#include "font_cache.h"
#include "i_application.h"
#include "i_material_render_resources.h"
#include "i_render_resources.h"
#include "i_renderer.h"
#include "material_cache.h"
#include "text_2d.h"
#include "text_renderer.h"
#include "texture_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace lorvane::bench {
namespace {

namespace fs = boost::filesystem;

// The system font read directly by both atlas comparisons and copied under Content/Fonts for the
// Text2D comparison, so all three measure the same file.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// libpng's writer over RGBA rows, the way any program writes a PNG. Everything it holds across
// setjmp is plain data.
void WritePng(const char* path, unsigned width, unsigned height, const unsigned char* rgba) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error; the write struct and file are released and the function
    // returns, leaving whatever was written so far.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    // Eight bits per channel with alpha, matching the four bytes per pixel that each row of rgba
    // holds.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; ++y) {
        // Rows are width * 4 bytes apart, counted in size_t: with width 120, row 3 starts at byte
        // 1440.
        png_write_row(png, rgba + static_cast<size_t>(y) * width * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The TextRenderer's work by hand: the 96 glyphs of codes 32-127 rendered at `points` (90 dpi),
// placed on the same uniform grid of white-with-coverage cells over opaque black, written with
// libpng.
void BareAtlasFile(unsigned points, const char* path) {
    // FreeType takes the size in 26.6 fixed point, so 12 pt becomes 768; at 90 dpi that is 15
    // pixels.
    const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(points) * 64;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Face(library, kFont, 0, &face);
    FT_Set_Char_Size(face, charSize, charSize, 90, 90);
    struct Glyph {
        unsigned width = 0;
        unsigned rows = 0;
        std::vector<unsigned char> coverage;
    };
    // Indexed by code - 32: the space (32) is entry 0 and code 127 is entry 95.
    std::vector<Glyph> glyphs(96);
    unsigned cellWidth = 0;
    unsigned cellHeight = 0;
    for (FT_ULong code = 32; code <= 127; ++code) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        Glyph& glyph = glyphs[code - 32];
        glyph.width = bitmap.width;
        glyph.rows = bitmap.rows;
        glyph.coverage.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
        // Copied row by row because the bitmap's pitch can differ from its width; the copy is
        // packed tightly at width bytes per row.
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            std::copy_n(bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch, bitmap.width,
                        glyph.coverage.data() + static_cast<size_t>(y) * bitmap.width);
        }
        // The cell is the widest and the tallest glyph seen, possibly from two glyphs, so every
        // glyph fits its cell on a uniform grid.
        cellWidth = std::max(cellWidth, glyph.width);
        cellHeight = std::max(cellHeight, glyph.rows);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Columns for a roughly square image: with 10x15 cells the total area is 14400, its root 120,
    // giving 12 columns, then 8 rows and a 120x120 image.
    const unsigned columns = static_cast<unsigned>(
        std::ceil(std::sqrt(static_cast<float>(cellWidth * cellHeight * 96u)) / cellWidth));
    const unsigned rows = static_cast<unsigned>(std::ceil(96.0f / static_cast<float>(columns)));
    const unsigned width = cellWidth * columns;
    const unsigned height = cellHeight * rows;
    // Zero-filled, so setting alpha to 255 makes every pixel opaque black before any glyph is
    // drawn.
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i + 3] = 255;
    }
    for (unsigned i = 0; i < 96; ++i) {
        // Glyph i sits at column i % columns, row i / columns: with 12 columns and 10x15 cells,
        // glyph 13 starts at (10, 15).
        const unsigned x0 = (i % columns) * cellWidth;
        const unsigned y0 = (i / columns) * cellHeight;
        for (unsigned y = 0; y < glyphs[i].rows; ++y) {
            unsigned char* row = rgba.data() + (static_cast<size_t>(y0 + y) * width + x0) * 4;
            for (unsigned x = 0; x < glyphs[i].width; ++x) {
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
                row[4 * x + 3] = glyphs[i].coverage[static_cast<size_t>(y) * glyphs[i].width + x];
            }
        }
    }
    // The PNG is written after FreeType is released, so the timed work covers output as well as
    // rendering.
    WritePng(path, width, height, rgba.data());
}

// FreeType alone on the run-time atlas's glyphs: U+0020-U+007E and U+00A0-U+00FF from the font
// in memory at a pixel size.
void BareGlyphs(const std::vector<unsigned char>& font, unsigned pixelSize) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
    // A width of 0 makes the width follow the pixel height.
    FT_Set_Pixel_Sizes(face, 0, pixelSize);
    // Volatile, so each rendered bitmap feeds an observable write and the rendering cannot be
    // dropped as unused.
    volatile unsigned long coverage = 0;
    for (FT_ULong code = 0x20; code <= 0xFF; ++code) {
        // Skips U+007F-U+009F: of the 224 codes from 0x20 to 0xFF, 33 are skipped and 191
        // rendered, as the atlas does.
        if (code > 0x7E && code < 0xA0) {
            continue;
        }
        FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        coverage = coverage + face->glyph->bitmap.rows;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// A renderer that draws nothing, so a Text2D's own CPU work (layout, glyph sprites, corners
// written into per-frame memory) is what gets timed.
class NullResources : public IRenderResources {
public:
    void Initialize(Material*, MeshDataGpu*, TextureCache*) override {}
    void SubmitResources(Transformations2D&, const PackedMaterialData&) override {}
    void SubmitResources(Transformations3D&, const PackedMaterialData&) override {}
    void Shutdown() override {}
    // Four vertices per quad, in a buffer that only grows: 32 quads need 128 vertices; zero quads
    // give null.
    Vertex2D* MapQuads(size_t quadCount) override {
        if (mVertices.size() < quadCount * 4) {
            mVertices.resize(quadCount * 4);
        }
        return quadCount == 0 ? nullptr : mVertices.data();
    }
    void SubmitQuads(Transformations2D&, const PackedMaterialData&, size_t quadCount) override {
        // Reads the last vertex the text wrote, so the writes into the mapped memory are used.
        volatile float sink = quadCount > 0 ? mVertices[quadCount * 4 - 1].position.x : 0.0f;
        (void)sink;
    }

private:
    std::vector<Vertex2D> mVertices;
};

class NullMaterialResources : public IMaterialRenderResources {
public:
    void Initialize(Material*) override {}
    void Shutdown() override {}
};

class NullRenderer : public IRenderer {
public:
    void InitializeRenderer() override {}
    void DrawFrame() override {}
    bool BeginFrame() override { return true; }
    void BeginRenderPass() override {}
    void EndRenderPass() override {}
    void EndFrame() override {}
    void WaitIdle() override {}
    ImageData CaptureFrame() override { return ImageData(); }
    void ShutdownRenderer() override {}
    void RegisterObserver(IRendererObserver*) override {}
    void UnregisterObserver(IRendererObserver*) override {}
    // A new object on each call; nothing here keeps or frees it.
    IRenderResources* ProvideRenderResources() const override { return new NullResources; }
    ITextureRenderResources* ProvideTextureRenderResources() const override { return nullptr; }
    IMaterialRenderResources* ProvideMaterialRenderResources() const override {
        return new NullMaterialResources;
    }
    IMeshRenderResources* ProvideMeshRenderResources() const override { return nullptr; }
};

class ScreenApp : public IApplication {
public:
    void Initialize() override {}
    void Run() override {}
    void Update(float) override {}
    void Draw() override {}
    void Shutdown() override {}
    // An 800x600 screen gives the Camera2D an 800x600 viewport centred on the origin.
    ScreenSettings GetScreenSettings() const override {
        ScreenSettings settings;
        settings.width = 800;
        settings.height = 600;
        return settings;
    }
};

void RunChangingTextRatio(Report& report, const fs::path& dir) {
    // FontCache looks up "DejaVuSans" as Content/Fonts/DejaVuSans.ttf; overwriting lets repeated
    // runs into the same folder succeed.
    fs::create_directories(dir / "Content" / "Fonts");
    fs::copy_file(kFont, dir / "Content" / "Fonts" / "DejaVuSans.ttf",
                  fs::copy_option::overwrite_if_exists);
    // Fonts are found under the project root, the working directory.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    NullRenderer renderer;
    TextureCache textures(&renderer);
    MaterialCache materials(&renderer);
    // Declared after the texture cache it points at, so it is destroyed first, as it requires.
    FontCache fonts(&textures);
    const RenderResourceContext context{&renderer, nullptr, &textures, &materials, &fonts};
    ScreenApp app;
    Camera2D camera(app);
    // The camera must be initialized before the texts draw with it.
    camera.Initialize();
    Text2D changing(context);
    Text2D unchanged(context);
    // 32 characters each, a new one every frame: a score line as a game writes it.
    std::vector<std::string> texts;
    // 64 lines that fit the 40-byte buffer; i = 1 gives "Score 00007919  Time 00.37 s  x001".
    for (int i = 0; i < 64; ++i) {
        char line[40];
        std::snprintf(line, sizeof(line), "Score %08d  Time %05.2f s  x%03d", i * 7919, i * 0.37,
                      i);
        texts.emplace_back(line);
    }
    // Both texts get the same font, first string and initialization, so the only difference timed
    // is whether the string changes.
    for (Text2D* text : {&changing, &unchanged}) {
        text->SetFont("DejaVuSans", 24);
        text->SetText(texts[0]);
        text->Initialize();
    }
    size_t frame = 0;
    RatioSetup setup;
    setup.ratio = "Changing text";
    setup.inputs = "Text2D, DejaVu Sans 24 px, 32 characters, a renderer that draws nothing";
    setup.ours = "SetText of a new 32-character string, Update, Draw (every frame)";
    setup.against = "SetText of the same string, Update, Draw";
    setup.goal = Goal::Reported;
    setup.unit = "frame";
    RatioResult result = Compare(
        setup,
        [&] {
            // The index cycles 1, 2, ... 63, 0, 1: frame 64 shows texts[0], so consecutive frames
            // never repeat a string.
            changing.SetText(texts[++frame % texts.size()]);
            changing.Update(0.016f);
            changing.Draw(camera);
        },
        [&] {
            // Setting the string it already holds, so the against side pays the call but not a new
            // layout.
            unchanged.SetText(texts[0]);
            unchanged.Update(0.016f);
            unchanged.Draw(camera);
        });
    // The medians, read as seconds, become microseconds: a gap of 0.000012 prints as 12.00.
    const double extra = (Median(result.ours) - Median(result.against)) * 1e6;
    char note[160];
    std::snprintf(note, sizeof(note),
                  "changing the text costs %.2f us of CPU per frame beyond the unchanged text "
                  "(target <= 20 us)",
                  extra);
    result.note = note;
    report.Add(result);
    // The texts release their resources before the caches drop theirs, and the working directory
    // is restored last.
    changing.Shutdown();
    unchanged.Shutdown();
    fonts.ReleaseAll();
    textures.ReleaseAll();
    materials.ReleaseAll();
    fs::current_path(previous);
}

} // namespace

void RunTextRatios(Report& report, const fs::path& dir) {
    // The renderer writes its atlas into the working directory.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    // A name apart from the renderer's GlyphTextureAtlas.png, so neither side overwrites the
    // other's file.
    const std::string peerFile = (dir / "PeerGlyphTextureAtlas.png").string();
    for (unsigned points : {12u, 48u}) {
        RatioSetup setup;
        setup.ratio = "Glyph atlas";
        setup.inputs = "DejaVu Sans, codes 32-127, " + std::to_string(points) + " pt at 90 dpi";
        setup.ours = "TextRenderer(font, size): 96 glyph images, atlas, GlyphTextureAtlas.png";
        setup.against = "FreeType rendering the 96 glyphs, the same grid, libpng writing the PNG";
        setup.goal = Goal::AtMost;
        setup.limit = 1.3;
        SilencedStdout silenced;
        report.Add(Compare(
            setup, [&] { TextRenderer renderer(kFont, points); },
            [&] { BareAtlasFile(points, peerFile.c_str()); }));
    }
    // The working directory is restored before the font atlas comparison, which reads its font
    // from memory.
    fs::current_path(previous);

    // The font is read once before timing, so neither side pays for the file; both share the same
    // bytes.
    std::ifstream file(kFont, std::ios::binary);
    const auto font = std::make_shared<const std::vector<unsigned char>>(
        std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    RatioSetup setup;
    setup.ratio = "Font atlas";
    setup.inputs = "DejaVu Sans from memory, 191 glyphs (U+0020-U+007E, U+00A0-U+00FF), 32 px";
    setup.ours = "FontAtlas: glyphs rendered once each, packed with 1 px padding, metrics kept";
    setup.against = "FreeType rendering the same 191 glyphs alone";
    setup.goal = Goal::AtMost;
    setup.limit = 1.3;
    report.Add(Compare(
        setup, [&] { FontAtlas atlas(font, 32, "DejaVuSans"); }, [&] { BareGlyphs(*font, 32); }));

    // Last, as it changes and restores the working directory itself.
    RunChangingTextRatio(report, dir);
}

} // namespace lorvane::bench
