#pragma once

#include "drawable_component.h"
#include "scene_component_2d.h"

#include <glm/glm.hpp>

namespace lorvane {

class Camera2D;

// A drawable placed by a 2D transform.
class Drawable2D : public DrawableComponent {
public:
    explicit Drawable2D(RenderResourceContext context);

    void Initialize() override;
    // Refreshes the model matrix; deltaTime is not used.
    void Update(float deltaTime) override;
    virtual void Draw(const Camera2D& camera) = 0;

    void SetPosition(const glm::vec2& position);
    // Degrees.
    void SetRotation(float rotation);
    void SetScale(const glm::vec2& scale);
    const glm::vec2& GetPosition() const;
    float GetRotation() const;
    const glm::vec2& GetScale() const;
    SceneComponent2D& GetTransform();
    const SceneComponent2D& GetTransform() const;

protected:
    SceneComponent2D mSceneComponent;
};

} // namespace lorvane
