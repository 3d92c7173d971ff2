#pragma once

#include "live_text.h"
#include "sample_scene.h"

#include <array>
#include <memory>

namespace sample {

// Opaque and translucent sprites moving and turning under a swaying, zooming 2D camera.
class SpriteScene : public SampleScene {
public:
    explicit SpriteScene(lorvane::SceneManager& manager);

protected:
    void Build() override;
    void Animate(float phase) override;

private:
    Sprite* mSpinningCard = nullptr;
    Sprite* mBobbingCard = nullptr;
    Sprite* mSweeper = nullptr;
    std::array<Sprite*, 2> mOrbiters{};
    std::unique_ptr<LiveText> mLiveText;
};

} // namespace sample
