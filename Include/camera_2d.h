#pragma once

#include <glm/glm.hpp>

#include <memory>

namespace lorvane {

class IApplication;
class SceneComponent2D;

// Orthographic camera of 2D scenes: one world unit is one pixel, the origin is the viewport's
// centre and +Y is up. Position, rotation and zoom reach the shaders through GetWorldView, not
// through the projection.
class Camera2D {
public:
    explicit Camera2D(IApplication& app);
    // A camera of its own viewport size that never follows a screen (render targets use one).
    explicit Camera2D(glm::vec2 viewportSize);
    virtual ~Camera2D();
    Camera2D(const Camera2D&) = delete;
    Camera2D& operator=(const Camera2D&) = delete;

    virtual void Initialize();
    // Takes the screen's new size as the viewport when the screen has changed size since the
    // camera last looked (a resized window); a minimised window (size 0) changes nothing.
    virtual void Update(float deltaTime);

    // Back to the origin, unrotated, zoom 1, with the viewport at the screen's current size.
    void Reset();

    // Holds until the screen itself changes size.
    void SetViewportSize(float width, float height);
    const glm::vec2& GetViewportSize() const { return mViewportSize; }
    glm::mat4 GetProjectionMatrix() const;

    void SetPosition(const glm::vec2& position);
    // Degrees.
    void SetRotation(float angleDegrees);
    void SetZoom(float zoom);

    glm::vec2 GetPosition() const;
    float GetRotation() const;
    float GetZoom() const;

    // The component's model matrix as it is (not inverted); 2D quads use it as their view.
    const glm::mat4& GetWorldView() const;

    // The world point drawn at a window pixel (origin top-left, +Y down; the window as large as
    // the screen size the camera last followed): the exact inverse of the camera, position,
    // rotation and zoom included. A zoom of 0 gives non-finite points.
    glm::vec2 ScreenToWorld(glm::vec2 windowPixel) const;

private:
    // Null for a camera of a fixed viewport.
    IApplication* mApp = nullptr;
    std::unique_ptr<SceneComponent2D> mSceneComponent;
    glm::vec2 mViewportSize{0.0f};
    // The screen size the viewport last followed.
    glm::vec2 mScreenSize{0.0f};
};

} // namespace lorvane
