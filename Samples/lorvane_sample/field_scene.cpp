#include "field_scene.h"

#include "sample_layout.h"

#include "material.h"
#include "material_cache.h"
#include "scene_manager.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace sample {

namespace {

const lorvane::SceneRegistrar<FieldScene> kRegistration(layout::kFieldScene);

} // namespace

FieldScene::FieldScene(lorvane::SceneManager& manager) : SampleScene(manager) {}

void FieldScene::Build() {
    using namespace layout;
    UseCamera2D();
    const lorvane::RenderResourceContext context = mSceneManager.GetRenderResourceContext();
    lorvane::Material* tint = context.materialCache->ProvideSpriteTintMaterial(kSpriteTexture);
    mField = std::make_unique<lorvane::SpriteBatch2D>(context);
    mField->SetMaterialName(tint->GetMaterialSettings().materialName);
    // Sprites are laid out around the batch's own origin, which sits at the field's centre.
    mField->SetPosition(kFieldCentre);
    const glm::vec2 origin = -0.5f * kFieldSpacing * glm::vec2(kFieldColumns - 1, kFieldRows - 1);
    for (int row = 0; row < kFieldRows; ++row) {
        for (int column = 0; column < kFieldColumns; ++column) {
            lorvane::SpriteInstance sprite;
            sprite.position = origin + kFieldSpacing * glm::vec2(column, row);
            sprite.size = glm::vec2(kFieldSpriteSize);
            // Hue sweeps across the field, brightness down it.
            const float u = static_cast<float>(column) / (kFieldColumns - 1);
            const float v = static_cast<float>(row) / (kFieldRows - 1);
            sprite.color = {0.4f + 0.6f * u, 0.4f + 0.6f * v, 1.0f - 0.6f * u, 1.0f};
            // Each sprite shows one quadrant of the texture, in turn.
            const float left = 0.5f * static_cast<float>((row + column) % 2);
            const float top = 0.5f * static_cast<float>(row % 2);
            sprite.uvRect = {left, top, left + 0.5f, top + 0.5f};
            mHomes.push_back(sprite.position);
            mField->Add(sprite);
        }
    }
    mField->Initialize();
    // The scene's Draw and Shutdown reach it through this list.
    mDrawables2D.push_back(mField.get());
    AddCaption(kCaptionPosition);
}

void FieldScene::Animate(float phase) {
    using namespace layout;
    for (size_t i = 0; i < mHomes.size(); ++i) {
        lorvane::SpriteInstance& sprite = mField->At(i);
        const glm::vec2 home = mHomes[i];
        sprite.position = home + kFieldWave * glm::vec2(std::sin(phase + 0.02f * home.y),
                                                        std::cos(phase + 0.02f * home.x));
        sprite.rotation = glm::degrees(phase) + 0.5f * home.x;
    }
    // The batch's own rotation turns the whole field about its centre.
    mField->SetRotation(kCameraSwayDegrees * std::sin(phase));
}

} // namespace sample
