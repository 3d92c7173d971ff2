// A TextRenderer's construction (96 glyph images, the atlas and its PNG file) beside FreeType's
// bare rendering of the same 96 glyphs.

#include "suite.h"

#include "text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <boost/filesystem.hpp>

#include <string>

namespace lorvane::bench {
namespace {

namespace fs = boost::filesystem;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void BareFreeType(unsigned points) {
    const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(points) * 64;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Face(library, kFont, 0, &face);
    FT_Set_Char_Size(face, charSize, charSize, 90, 90);
    volatile unsigned long coverage = 0;
    for (FT_ULong code = 32; code <= 127; ++code) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        coverage = coverage + face->glyph->bitmap.rows;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

} // namespace

void RunTextRatios(Report& report, const fs::path& dir) {
    // The renderer writes its atlas into the working directory.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    for (unsigned points : {12u, 48u}) {
        RatioSetup setup;
        setup.ratio = "Glyph atlas";
        setup.inputs = "DejaVu Sans, codes 32-127, " + std::to_string(points) + " pt at 90 dpi";
        setup.ours = "TextRenderer(font, size): 96 glyph images, atlas, GlyphTextureAtlas.png";
        setup.against = "FreeType loading and rendering the same 96 glyphs in a bare loop";
        setup.goal = Goal::AtMost;
        setup.limit = 1.3;
        SilencedStdout silenced;
        report.Add(Compare(
            setup, [&] { TextRenderer renderer(kFont, points); }, [&] { BareFreeType(points); }));
    }
    fs::current_path(previous);
}

} // namespace lorvane::bench
