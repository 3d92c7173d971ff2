// Cost of constructing a TextRenderer (96 glyph images, the atlas and its PNG file) beside
// FreeType's bare rendering of the same 96 glyphs, at 12 and 48 points.

#include "benchmark_ratios.h"

#include "text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Both benchmarks load the same face from this path.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Keeps the renderer's "Font file found." lines out of the report while a benchmark runs.
class SilencedStdout {
public:
    // Flushes both the C++ and the C buffers, so pending output reaches the real stdout. It then
    // saves fd 1 and points it at /dev/null; the FILE can be closed because fd 1 keeps /dev/null
    // open.
    SilencedStdout() {
        std::cout.flush();
        std::fflush(stdout);
        mSaved = dup(1);
        std::FILE* devNull = std::fopen("/dev/null", "w");
        dup2(fileno(devNull), 1);
        std::fclose(devNull);
    }
    // Output written while silenced is flushed into /dev/null before fd 1 is restored.
    ~SilencedStdout() {
        std::cout.flush();
        std::fflush(stdout);
        dup2(mSaved, 1);
        close(mSaved);
    }

private:
    int mSaved = -1;
};

// Builds a whole renderer each iteration; output is silenced for the timed loop only.
void ConstructTextRenderer(benchmark::State& state) {
    const unsigned int size = static_cast<unsigned int>(state.range(0));
    SilencedStdout silenced;
    for (auto _ : state) {
        lorvane::TextRenderer renderer(kFont, size);
        benchmark::ClobberMemory();
    }
}

void BareFreeTypeGlyphs(benchmark::State& state) {
    // FreeType sizes are in 26.6 fixed point, so 12 points becomes 12 * 64 = 768, at 90 dpi on
    // both axes.
    const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(state.range(0)) * 64;
    for (auto _ : state) {
        // The library and face are made and freed on every iteration, so the work matches a full
        // construction.
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFont, 0, &face);
        FT_Set_Char_Size(face, charSize, charSize, 90, 90);
        unsigned long coverage = 0;
        // Codes 32 to 127 inclusive are the 96 glyphs; summing bitmap rows keeps the rendering
        // from being optimized away.
        for (FT_ULong code = 32; code <= 127; ++code) {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            coverage += face->glyph->bitmap.rows;
        }
        benchmark::DoNotOptimize(coverage);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
}

} // namespace

BENCHMARK(ConstructTextRenderer)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);
BENCHMARK(BareFreeTypeGlyphs)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The renderer writes its atlas into the working directory.
    namespace fs = boost::filesystem;
    // Runs in a fresh temporary folder, which is removed at the end after the previous directory
    // is restored.
    const fs::path previous = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("lorvane-bench-%%%%-%%%%");
    fs::create_directories(dir);
    fs::current_path(dir);
    std::printf("Input: %s, glyphs 32..127\n", kFont);

    lorvane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names take the form benchmark/argument, pairing each renderer size with bare FreeType at the
    // same size.
    reporter.PrintRatios({{"ConstructTextRenderer/12", "BareFreeTypeGlyphs/12"},
                          {"ConstructTextRenderer/48", "BareFreeTypeGlyphs/48"}},
                         {"TextRenderer at 12 points vs bare FreeType",
                          "TextRenderer at 48 points vs bare FreeType"});
    benchmark::Shutdown();
    fs::current_path(previous);
    fs::remove_all(dir);
    return 0;
}
