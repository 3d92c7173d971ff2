#pragma once

#include "drawable_3d.h"

namespace lorvane {

// A mesh from the model cache drawn with a 3D material.
class StaticMesh : public Drawable3D {
public:
    explicit StaticMesh(RenderResourceContext context);

    void Initialize() override;
    void Update(float deltaTime) override;
    // Records the mesh's draw with the camera's view and projection.
    void Draw(const Camera& camera) override;
};

} // namespace lorvane
