/*
 * SpriteScene builds two opaque cards, a translucent sweeper, two translucent orbiters, a row of
 * tinted beads, the caption, the pointer marker and live text, in that draw order. Animate turns
 * the loop phase into rotations, offsets and the camera's sway and zoom, each returning to its
 * start pose after every loop.
 */
#include "sprite_scene.h"

#include "sample_layout.h"

#include "camera_2d.h"
#include "scene_manager.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace sample {

namespace {

// A namespace-scope object, so it is constructed before main runs.
const lorvane::SceneRegistrar<SpriteScene> kRegistration(layout::kSpriteScene, true);

} // namespace

SpriteScene::SpriteScene(lorvane::SceneManager& manager) : SampleScene(manager) {}

void SpriteScene::Build() {
    using namespace layout;
    UseCamera2D();
    // Drawn in this order: the cards first, so the sprites between them blend over them.
    mSpinningCard = &AddSprite("Quad2D", kSpinningCard, glm::vec2(kCardSize));
    mBobbingCard = &AddSprite("Quad2D", kBobbingCard, glm::vec2(kCardSize));
    mSweeper = &AddSprite(kTranslucentSpriteMaterial, {0.0f, 0.0f}, glm::vec2(kSweeperSize));
    for (Sprite*& orbiter : mOrbiters) {
        orbiter = &AddSprite(kTranslucentSpriteMaterial, {0.0f, 0.0f}, glm::vec2(kOrbiterSize));
    }
    for (int i = 0; i < kBeadCount; ++i) {
        // Centres the row on x = 0: with 13 beads 48 apart, bead 0 sits at -288 and bead 12 at
        // 288.
        const float x = kBeadSpacing * (static_cast<float>(i) - (kBeadCount - 1) / 2.0f);
        Sprite& bead = AddSprite("Quad2D", {x, kBeadRowY}, glm::vec2(kBeadSize));
        // Hues round the colour wheel; the sprite's own colour tints its texture.
        const float hue = glm::two_pi<float>() * static_cast<float>(i) / kBeadCount;
        // Red, green and blue follow cosines a third of a turn (2.094 rad) apart: bead 0 is (1,
        // 0.25, 0.25).
        bead.SetColor({0.5f + 0.5f * std::cos(hue), 0.5f + 0.5f * std::cos(hue - 2.094f),
                       0.5f + 0.5f * std::cos(hue + 2.094f), 1.0f});
    }
    AddCaption(kCaptionPosition);
    AddPointer();
    mLiveText = std::make_unique<LiveText>(mSceneManager.GetRenderResourceContext());
    mLiveText->Attach(mDrawables2D);
}

void SpriteScene::Animate(float phase) {
    using namespace layout;
    const float turn = glm::degrees(phase);
    // A full turn per loop; at phase pi/2 the rotation is -90 degrees.
    mSpinningCard->SetRotation(-turn);
    mBobbingCard->SetPosition(kBobbingCard + glm::vec2(0.0f, kBobHeight * std::sin(phase)));
    mSweeper->SetPosition({kSweepWidth * std::sin(phase), 0.0f});
    mSweeper->SetRotation(20.0f * std::sin(2.0f * phase));
    for (size_t i = 0; i < mOrbiters.size(); ++i) {
        // The orbiters are half a loop apart, on opposite sides of the 330 by 170 ellipse.
        const float angle = phase + glm::pi<float>() * static_cast<float>(i);
        mOrbiters[i]->SetPosition(kOrbitRadii * glm::vec2(std::cos(angle), std::sin(angle)));
        mOrbiters[i]->SetRotation(2.0f * turn);
    }
    mActiveCamera2D->SetRotation(kCameraSwayDegrees * std::sin(phase));
    // Zoom swings between 0.88 and 1.12, reaching 1.12 at phase pi/4.
    mActiveCamera2D->SetZoom(1.0f + kCameraZoomSwing * std::sin(2.0f * phase));
}

} // namespace sample
