/*
 * Builds and animates the pixel-art scene. Build generates one creature image, registers it under
 * two texture names, and gives only the crisp one nearest filtering. It then makes sprite batches
 * for the crisp and soft sprites and a shape-batch overlay. A render target draws those same three
 * drawables small into the minimap texture, which a third sprite batch shows on screen. Animate
 * moves the hopper sprites, held at indices 1 and up of the crisp batch, and refills the overlay
 * on every call.
 */
#include "pixel_scene.h"

#include "sample_layout.h"

#include "camera_2d.h"
#include "image_data.h"
#include "material.h"
#include "material_cache.h"
#include "scene_manager.h"
#include "texture_cache.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <string>

namespace sample {

namespace {

const lorvane::SceneRegistrar<PixelScene> kRegistration(layout::kPixelScene);

// A little creature: dark outline, orange body, white eyes with dark pupils, on transparency.
lorvane::ImageData PixelArt() {
    const unsigned size = layout::kPixelArtSize;
    lorvane::ImageData image(size, size);
    // Elliptical distance, under 1 inside the ellipse; pixel (7,8) gives about 0.09 (body), and
    // (0,8) gives about 1.07 (transparent).
    const glm::vec2 centre(7.5f, 8.5f);
    for (unsigned y = 0; y < size; ++y) {
        for (unsigned x = 0; x < size; ++x) {
            const float distance = glm::length((glm::vec2(x, y) - centre) / glm::vec2(7.0f, 6.5f));
            lorvane::Color color(0, 0, 0, 0);
            if (distance < 0.8f) {
                color = lorvane::Color(255, 140, 30, 255);
            } else if (distance < 1.0f) {
                color = lorvane::Color(60, 20, 10, 255);
            }
            // Two 2×2 eyes at x 5–6 and 9–10, y 6–7, overriding the body colour; pupils are the
            // lower-right pixels (6,7) and (10,7).
            const bool eye = (x == 5 || x == 6 || x == 9 || x == 10) && (y == 6 || y == 7);
            if (eye) {
                color = (x == 6 || x == 10) && y == 7 ? lorvane::Color(20, 20, 60, 255)
                                                      : lorvane::Color(255, 255, 255, 255);
            }
            image.SetPixel(x, y, color);
        }
    }
    return image;
}

lorvane::SpriteInstance Creature(glm::vec2 position, float size) {
    lorvane::SpriteInstance sprite;
    sprite.position = position;
    sprite.size = glm::vec2(size);
    return sprite;
}

} // namespace

PixelScene::PixelScene(lorvane::SceneManager& manager) : SampleScene(manager) {}

void PixelScene::Build() {
    using namespace layout;
    UseCamera2D();
    const lorvane::RenderResourceContext context = mSceneManager.GetRenderResourceContext();
    lorvane::TextureCache& textures = *context.textureCache;
    // Made once: the scene comes back every time Space walks round the scenes.
    for (const char* name : {kPixelArtTexture, kSoftPixelArtTexture}) {
        // Each name gets its own copy, so the nearest filter set on one texture leaves the other
        // untouched.
        if (textures.GetTextureResources(name) == nullptr) {
            textures.AddTexture(name, PixelArt());
        }
    }
    // The soft texture keeps the cache's default filter, which gives the blurred look.
    textures.SetFilter(kPixelArtTexture, lorvane::TextureFilter::Nearest);

    // Side of the large sprites in pixels: with a size of 16 and a scale of 8, 128.
    const float big = kPixelArtScale * kPixelArtSize;
    // Each batch draws with the sprite tint material provided for its texture, selected by that
    // material's name.
    auto batch = [&context](const char* texture) {
        lorvane::Material* tint = context.materialCache->ProvideSpriteTintMaterial(texture);
        auto made = std::make_unique<lorvane::SpriteBatch2D>(context);
        made->SetMaterialName(tint->GetMaterialSettings().materialName);
        return made;
    };
    mCrisp = batch(kPixelArtTexture);
    // Index 0 is the big sprite; the hoppers fill indices 1 to kHopperCount, which Animate relies
    // on.
    mCrisp->Add(Creature(kCrispSprite, big));
    for (int i = 0; i < kHopperCount; ++i) {
        // Centred on x = 0: 5 hoppers with spacing 40 sit at -80, -40, 0, 40 and 80.
        const float x = (static_cast<float>(i) - 0.5f * (kHopperCount - 1)) * kHopperSpacing;
        mCrisp->Add(Creature({x, kHopperRowY}, 0.25f * big));
    }
    mSoft = batch(kSoftPixelArtTexture);
    mSoft->Add(Creature(kSoftSprite, big));

    mOverlay = std::make_unique<lorvane::ShapeBatch2D>(context);
    for (lorvane::SpriteBatch2D* drawable : {mCrisp.get(), mSoft.get()}) {
        drawable->Initialize();
        mDrawables2D.push_back(drawable);
    }
    // Initialised while empty; Animate fills it on each call.
    mOverlay->Initialize();
    mDrawables2D.push_back(mOverlay.get());

    // The same drawables again, small, into the minimap's texture before the window's pass.
    mMinimap = std::make_unique<lorvane::RenderTarget2D>(context, kMinimapTexture, kMinimapSize);
    mMinimap->SetClearColor(kMinimapClear);
    mMinimap->Initialize();
    auto camera = std::make_shared<lorvane::Camera2D>(glm::vec2(kMinimapSize));
    camera->SetZoom(kMinimapZoom);
    mMinimap->SetCamera(camera);
    for (lorvane::Drawable2D* drawable : {static_cast<lorvane::Drawable2D*>(mCrisp.get()),
                                          static_cast<lorvane::Drawable2D*>(mSoft.get()),
                                          static_cast<lorvane::Drawable2D*>(mOverlay.get())}) {
        mMinimap->Add(drawable);
    }
    mRenderTargets2D.push_back(mMinimap.get());
    // Set after the render target's Initialize, so the minimap texture is magnified in blocks.
    textures.SetFilter(kMinimapTexture, lorvane::TextureFilter::Nearest);
    mMinimapView = batch(kMinimapTexture);
    mMinimapView->Add(Creature(kMinimapPosition, 1.0f));
    // Creature gave a 1×1 size; this replaces it so the view keeps the target's aspect ratio,
    // scaled by kMinimapScale.
    mMinimapView->At(0).size = kMinimapScale * glm::vec2(kMinimapSize);
    mMinimapView->Initialize();
    mDrawables2D.push_back(mMinimapView.get());
    AddCaption(kCaptionPosition);
}

void PixelScene::Animate(float phase) {
    using namespace layout;
    const float big = kPixelArtScale * kPixelArtSize;
    const float small = 0.25f * big;
    for (int i = 0; i < kHopperCount; ++i) {
        // abs keeps hop between 0 and 1, so each hopper rises from the row and falls back; the 0.6
        // offset staggers neighbours.
        const float hop = std::abs(std::sin(phase * 2.0f + 0.6f * static_cast<float>(i)));
        // Whole pixels, so the crisp blocks stay on the screen's grid.
        mCrisp->At(static_cast<size_t>(i) + 1).position.y =
            std::round(kHopperRowY + kHopHeight * hop);
    }

    // The overlay is rebuilt every frame, as debug drawing is.
    mOverlay->Clear();
    for (glm::vec2 centre : {kCrispSprite, kSoftSprite}) {
        // One line width larger on each side, so the box sits just outside the sprite.
        mOverlay->AddRect(centre, glm::vec2(big + 2.0f * kOverlayLine), kOverlayColor, 0.0f,
                          kOverlayLine);
    }
    const float halfRow = 0.5f * (kHopperCount - 1) * kHopperSpacing;
    // Drawn 4 pixels below the bottom edge of the small sprites at rest, spanning the first to the
    // last hopper.
    mOverlay->AddLine({-halfRow, kHopperRowY - 0.5f * small - 4.0f},
                      {halfRow, kHopperRowY - 0.5f * small - 4.0f}, 2.0f, kOverlayColor);
    for (int i = 0; i < kHopperCount; ++i) {
        const glm::vec2 at = mCrisp->At(static_cast<size_t>(i) + 1).position;
        // Follows each hopper's current position, in the overlay colour at 0.6 alpha.
        mOverlay->AddCircle(at, 0.5f * small + 4.0f,
                            {kOverlayColor.r, kOverlayColor.g, kOverlayColor.b, 0.6f}, 1.5f);
    }
    // A turning star between the two sprites: concave, so it shows the polygon fill.
    std::vector<glm::vec2> star;
    // Ten points alternating between radius 50 and 22, 36° apart, around (0, 40), rotating with
    // the phase.
    for (int i = 0; i < 10; ++i) {
        const float angle = phase + glm::pi<float>() * static_cast<float>(i) / 5.0f;
        const float radius = i % 2 == 0 ? 50.0f : 22.0f;
        star.emplace_back(radius * std::cos(angle), 40.0f + radius * std::sin(angle));
    }
    mOverlay->AddPolygon(star, {1.0f, 0.9f, 0.2f, 1.0f});
    // The same points again in a darker colour, this time with the extra 3.0f argument.
    mOverlay->AddPolygon(star, {0.6f, 0.3f, 0.0f, 1.0f}, 3.0f);
}

} // namespace sample
