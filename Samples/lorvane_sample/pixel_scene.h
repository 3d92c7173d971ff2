#pragma once

#include "render_target_2d.h"
#include "sample_scene.h"
#include "shape_batch_2d.h"
#include "sprite_batch_2d.h"

#include <memory>

namespace sample {

// Pixel art and shapes: a small generated sprite scaled up with nearest sampling (crisp blocks)
// beside the same sprite sampled linearly (blurred), a bouncing row of the crisp one, and a
// shape batch drawn over them as a debug overlay: boxes around the sprites, the path of the
// bouncing row, a circle and a concave polygon. A minimap in the corner shows all of it,
// drawn small into a render target every frame.
class PixelScene : public SampleScene {
public:
    explicit PixelScene(lorvane::SceneManager& manager);

protected:
    void Build() override;
    void Animate(float phase) override;

private:
    std::unique_ptr<lorvane::SpriteBatch2D> mCrisp;
    std::unique_ptr<lorvane::SpriteBatch2D> mSoft;
    std::unique_ptr<lorvane::ShapeBatch2D> mOverlay;
    std::unique_ptr<lorvane::RenderTarget2D> mMinimap;
    std::unique_ptr<lorvane::SpriteBatch2D> mMinimapView;
};

} // namespace sample
