#include "text_2d.h"

#include "camera_2d.h"
#include "font_atlas.h"
#include "font_cache.h"
#include "i_renderer.h"
#include "material.h"
#include "material_cache.h"

#include <algorithm>
#include <stdexcept>

namespace lorvane {

namespace {

// Stands for a byte that starts no valid UTF-8 sequence: it draws the missing-glyph box.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the sequence starting at text[i] and moves i past it. A byte that does not start a
// well-formed sequence (stray continuation, overlong form, surrogate, past U+10FFFF, cut short)
// is consumed alone and gives kInvalid, so each bad byte shows one box.
char32_t DecodeUtf8(const std::string& text, size_t& i) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = 0;
    char32_t codePoint = 0;
    unsigned char low = 0x80; // the range of the second byte, which rules out overlong forms,
    unsigned char high = 0xBF; // surrogates and code points past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        ++i;
        return kInvalid;
    }
    if (i + length > text.size()) {
        ++i;
        return kInvalid;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        const unsigned char lowest = k == 1 ? low : 0x80;
        const unsigned char highest = k == 1 ? high : 0xBF;
        if (next < lowest || next > highest) {
            ++i;
            return kInvalid;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    i += length;
    return codePoint;
}

} // namespace

Text2D::Text2D(RenderResourceContext context) : Drawable2D(context), mGlyphs(context) {}

void Text2D::SetFont(const std::string& fontName, unsigned int pixelSize) {
    if (mRenderContext.fontCache == nullptr) {
        throw std::runtime_error("Text2D::SetFont(\"" + fontName +
                                 "\"): the font cache does not exist yet; set fonts after "
                                 "SceneManager::Initialize");
    }
    std::shared_ptr<const FontAtlas> atlas =
        mRenderContext.fontCache->GetFontAtlas(fontName, pixelSize);
    if (atlas == mAtlas) {
        return;
    }
    mAtlas = std::move(atlas);
    mAtlasTextureName = FontCache::AtlasTextureName(fontName, pixelSize);
    mFontName = fontName;
    mPixelSize = pixelSize;
    mFontChanges = mRenderContext.fontCache->GetFontChanges();
    Layout();
    if (bInitialized) {
        if (bResourcesAcquired) {
            // Frames in flight may still read the old atlas: its sets go once they are done.
            mGlyphs.Shutdown();
            bResourcesAcquired = false;
        }
        AcquireResources();
    }
}

void Text2D::SetText(const std::string& utf8Text) {
    if (utf8Text == mText) {
        return;
    }
    mText = utf8Text;
    Layout();
}

void Text2D::SetColor(const glm::vec4& color) {
    mColor = color;
    bGlyphsStale = true;
}

glm::vec2 Text2D::Measure() const { return mExtent; }

void Text2D::FollowFontChanges() {
    if (!mAtlas || mRenderContext.fontCache->GetFontChanges() == mFontChanges) {
        return;
    }
    mFontChanges = mRenderContext.fontCache->GetFontChanges();
    // The atlas keeps its texture name, whose image the cache replaced: only the glyphs change.
    std::shared_ptr<const FontAtlas> atlas =
        mRenderContext.fontCache->GetFontAtlas(mFontName, mPixelSize);
    if (atlas != mAtlas) {
        mAtlas = std::move(atlas);
        Layout();
    }
}

void Text2D::Layout() {
    mGlyphQuads.clear();
    mExtent = glm::vec2(0.0f);
    bGlyphsStale = true;
    if (!mAtlas || mText.empty()) {
        return;
    }
    const FontAtlas& atlas = *mAtlas;
    const float lineHeight = atlas.GetLineHeight();
    glm::vec2 pen(0.0f);
    float widest = 0.0f;
    unsigned int lines = 1;
    const GlyphMetrics* previous = nullptr;
    for (size_t i = 0; i < mText.size();) {
        const char32_t codePoint = DecodeUtf8(mText, i);
        if (codePoint == U'\n') {
            widest = std::max(widest, pen.x);
            pen = {0.0f, pen.y - lineHeight};
            ++lines;
            previous = nullptr;
            continue;
        }
        const GlyphMetrics& glyph =
            codePoint == kInvalid ? atlas.GetMissingGlyph() : atlas.GetGlyph(codePoint);
        if (previous != nullptr) {
            pen.x += atlas.GetKerning(*previous, glyph);
        }
        if (glyph.size.x > 0.0f && glyph.size.y > 0.0f) {
            const glm::vec2 min(pen.x + glyph.bearing.x, pen.y + glyph.bearing.y - glyph.size.y);
            mGlyphQuads.emplace_back(glm::vec4(min, min + glyph.size), glyph.uvRect);
        }
        pen.x += glyph.advance;
        previous = &glyph;
    }
    widest = std::max(widest, pen.x);
    mExtent = {widest, lineHeight * static_cast<float>(lines)};
}

void Text2D::WriteGlyphs() {
    mGlyphs.Clear();
    for (const auto& [rect, uvRect] : mGlyphQuads) {
        SpriteInstance glyph;
        glyph.size = glm::vec2(rect.z - rect.x, rect.w - rect.y);
        glyph.position = glm::vec2(rect.x, rect.y) + 0.5f * glyph.size;
        glyph.color = mColor;
        glyph.uvRect = uvRect;
        mGlyphs.Add(glyph);
    }
    bGlyphsStale = false;
}

void Text2D::Initialize() {
    bInitialized = true;
    AcquireResources();
}

void Text2D::AcquireResources() {
    if (!mAtlas || bResourcesAcquired) {
        return;
    }
    // The material of this atlas, built the first time any text uses the font at this size.
    const Material* material = mRenderContext.materialCache->ProvideTextMaterial(mAtlasTextureName);
    mGlyphs.SetMaterialName(material->GetMaterialSettings().materialName);
    mGlyphs.Initialize();
    bResourcesAcquired = true;
}

void Text2D::Update(float deltaTime) {
    FollowFontChanges();
    Drawable2D::Update(deltaTime);
}

void Text2D::Draw(const Camera2D& camera) {
    if (!bInitialized) {
        throw std::runtime_error("Text2D was drawn before Initialize");
    }
    if (!bResourcesAcquired) {
        return;
    }
    FollowFontChanges();
    if (bGlyphsStale) {
        WriteGlyphs();
    }
    // The glyph batch sits where the text is.
    mGlyphs.GetTransform() = mSceneComponent;
    mGlyphs.Draw(camera);
}

void Text2D::Shutdown() {
    mGlyphs.Shutdown();
    Drawable2D::Shutdown();
    bResourcesAcquired = false;
}

} // namespace lorvane
