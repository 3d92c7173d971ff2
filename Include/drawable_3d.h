#pragma once

#include "drawable_component.h"
#include "scene_component.h"

#include <glm/glm.hpp>

namespace lorvane {

class Camera;

// A drawable placed by a 3D transform.
class Drawable3D : public DrawableComponent {
public:
    explicit Drawable3D(RenderResourceContext context);

    void Initialize() override;
    // Refreshes the world matrix; deltaTime is not used.
    void Update(float deltaTime) override;
    virtual void Draw(const Camera& camera) = 0;

    void SetPosition(const glm::vec3& position);
    // Euler angles in degrees.
    void SetRotation(const glm::vec3& rotation);
    void SetScale(const glm::vec3& scale);
    const glm::vec3& GetPosition() const;
    // Euler angles in radians.
    const glm::vec3& GetRotation() const;
    const glm::vec3& GetScale() const;
    SceneComponent& GetTransform();
    const SceneComponent& GetTransform() const;

protected:
    SceneComponent mSceneComponent;
};

} // namespace lorvane
