#pragma once

#include "sample_scene.h"
#include "sprite_batch_2d.h"

#include <memory>
#include <vector>

namespace sample {

// A field of a few thousand small sprites drawn as one SpriteBatch2D: tinted by their colours,
// each showing one quarter of the texture, drifting on waves and turning.
class FieldScene : public SampleScene {
public:
    explicit FieldScene(lorvane::SceneManager& manager);

protected:
    void Build() override;
    void Animate(float phase) override;

private:
    std::unique_ptr<lorvane::SpriteBatch2D> mField;
    // Where each sprite rests; Animate moves it around that point.
    std::vector<glm::vec2> mHomes;
};

} // namespace sample
