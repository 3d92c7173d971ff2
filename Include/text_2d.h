#pragma once

#include "drawable_2d.h"
#include "sprite_batch_2d.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lorvane {

class Camera2D;
class FontAtlas;

// Text drawn from a font atlas, laid out as FreeType lays it: the pen starts at the drawable's
// position on the first line's baseline, each glyph sits on the baseline by its bearings and
// moves the pen by its advance plus the font's kerning, and "\n" starts a new line one line
// height lower. At scale 1 one pixel of the font is one world unit, so with the default 2D
// camera text is pixel-exact. Text is UTF-8: a character outside the atlas shows the font's
// missing-glyph box, and so does every byte of invalid UTF-8.
//
// Font, text and colour may be set before or after Initialize; a change shows on the next
// frame, and so does a font file changed on disk with hot reload on. The glyphs are sprites of a
// SpriteBatch2D drawn with the font's "Text2D" material, so changing the text or colour only
// rewrites vertices: no texture, descriptor set or pipeline.
class Text2D : public Drawable2D {
public:
    explicit Text2D(RenderResourceContext context);

    // Content/Fonts/<fontName>.ttf or .otf, or the archive's Fonts/ entry; pixelSize is the em in
    // pixels (FreeType's pixel size), not points. The atlas of a font and size is shared by
    // every text. Throws std::runtime_error naming the font and where it was looked for when it
    // is missing, and when it cannot be read; the text then keeps its previous font.
    void SetFont(const std::string& fontName, unsigned int pixelSize);
    void SetText(const std::string& utf8Text);
    // Multiplies the glyph coverage; alpha is opacity. Opaque white by default.
    void SetColor(const glm::vec4& color);
    // The widest line from pen start to pen end, and the line height times the number of lines,
    // in world units before scale. (0, 0) without a font or text.
    glm::vec2 Measure() const;

    // Resolves the "Text2D" material (built on first use) and binds the font's atlas.
    void Initialize() override;
    void Update(float deltaTime) override;
    // Records the text's one draw; nothing without a font or visible glyph.
    void Draw(const Camera2D& camera) override;
    void Shutdown() override;

private:
    // Takes the font's atlas again when the cache rebuilt a font (hot reload) and lays out anew.
    void FollowFontChanges();
    void Layout();
    // Points the glyph batch at the current font's material and builds its GPU resources.
    void AcquireResources();
    void WriteGlyphs();

    std::shared_ptr<const FontAtlas> mAtlas;
    std::string mAtlasTextureName;
    std::string mFontName;
    unsigned int mPixelSize = 0;
    // The font cache's change count the atlas was taken at.
    uint64_t mFontChanges = 0;
    std::string mText;
    glm::vec4 mColor{1.0f};
    // Each glyph's rectangle in the text's own space (min, max) and its place in the atlas.
    std::vector<std::pair<glm::vec4, glm::vec4>> mGlyphQuads;
    glm::vec2 mExtent{0.0f};
    SpriteBatch2D mGlyphs;
    bool bInitialized = false;
    bool bResourcesAcquired = false;
    bool bGlyphsStale = true;
};

} // namespace lorvane
