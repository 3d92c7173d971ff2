// Font loading on arbitrary font files, delivered as Content/Fonts/Fuzzed.ttf or as the
// archive's Fonts/Fuzzed.ttf, read by the font cache and rasterised into an atlas. The first
// byte picks the delivery (bit 0) and the pixel size (the rest).

#include "font_atlas.h"
#include "font_cache.h"
#include "image_data.h"

#include "fuzz_project.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The archive index is read once per process, so the packed entry always has this size (the
// fuzzer's input limit): the font followed by zeros, which a font reader never looks at.
constexpr size_t kPackedFontSize = size_t{1} << 16;
constexpr unsigned int kLargestFuzzedPixelSize = 48;

void WriteArchive(const uint8_t* data, size_t size) {
    const auto& project = lorvane::fuzz::FuzzProject::Get();
    const std::string index =
        "{\"Fonts/Fuzzed.ttf\":{\"offset\":0,\"size\":" + std::to_string(kPackedFontSize) + "}}";
    std::vector<uint8_t> packed(kPackedFontSize, 0);
    std::copy(data, data + size, packed.begin());
    project.Write("Archive/Content/Pack.json", reinterpret_cast<const uint8_t*>(index.data()),
                  index.size());
    project.Write("Archive/Content/Pack.bin", packed.data(), packed.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lorvane;
    if (size == 0 || size - 1 > kPackedFontSize) {
        return 0;
    }
    const bool fromArchive = (data[0] & 1) != 0;
    const unsigned int pixelSize = 1 + (data[0] >> 1) % kLargestFuzzedPixelSize;
    const auto& project = fuzz::FuzzProject::Get();
    if (fromArchive) {
        WriteArchive(data + 1, size - 1);
    } else {
        project.Write("Loose/Content/Fonts/Fuzzed.ttf", data + 1, size - 1);
    }
    // Two project roots, so the loose one never sees the archive.
    fuzz::InProject inProject(fromArchive ? "Archive" : "Loose");
    try {
        FontCache fonts(nullptr);
        const std::shared_ptr<const FontAtlas> atlas = fonts.GetFontAtlas("Fuzzed", pixelSize);
        // Every glyph's rectangle lies inside the atlas image.
        const ImageData& image = atlas->GetImage();
        for (char32_t c = 0; c < 0x100; ++c) {
            const GlyphMetrics& glyph = atlas->GetGlyph(c);
            if (glyph.size.x > 0.0f &&
                (glyph.uvRect.x < 0.0f || glyph.uvRect.z > 1.0f || glyph.uvRect.y < 0.0f ||
                 glyph.uvRect.w > 1.0f || image.GetWidth() == 0)) {
                __builtin_trap();
            }
            volatile float kerning = atlas->GetKerning(atlas->GetMissingGlyph(), glyph);
            (void)kerning;
        }
    } catch (const std::runtime_error&) {
        // Unreadable fonts are refused by exception.
    }
    return 0;
}
