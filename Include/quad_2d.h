#pragma once

#include "drawable_2d.h"

namespace lorvane {

// A textured quad. Subclasses name the material and mesh, normally "Quad2D" for both.
class Quad2D : public Drawable2D {
public:
    explicit Quad2D(RenderResourceContext context);

    void Initialize() override;
    void Update(float deltaTime) override;
    // Records the quad's draw with the camera's world view and projection.
    void Draw(const Camera2D& camera) override;
};

} // namespace lorvane
