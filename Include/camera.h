#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>

namespace lorvane {

class IApplication;
class SceneComponent;

// Perspective camera of 3D scenes: right-handed, clip depth -1..1, looking along its
// component's forward direction with the component's up. The aspect ratio follows the
// application's screen size.
class Camera {
public:
    // Degrees, vertical.
    static constexpr float sDefaultFieldOfView = 45.0f;
    static constexpr float sDefaultNearPlaneDistance = 0.01f;
    static constexpr float sDefaultFarPlaneDistance = 1000.0f;

    // Computes no matrix; Initialize does.
    explicit Camera(IApplication& app);
    virtual ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Projection, then Reset, then view.
    virtual void Initialize();
    // Recomputes both matrices; deltaTime is not used.
    virtual void Update(float deltaTime);

    // Back to (-10, 0, 0) with no rotation; the matrices follow at the next Update.
    void Reset();

    // These move the component; the matrices follow at the next Update.
    void SetPosition(const glm::vec3& position);
    void SetRotation(const glm::quat& rotation);
    // Euler angles in degrees, as SceneComponent takes them.
    void SetRotation(const glm::vec3& rotation);

    glm::vec3 GetPosition() const;
    glm::quat GetRotationQuat() const;
    // Euler angles in radians.
    glm::vec3 GetRotation() const;
    glm::vec3 GetForward() const;
    glm::vec3 GetUp() const;
    glm::vec3 GetRight() const;

    const glm::mat4& ViewMatrix() const { return mViewMatrix; }
    const glm::mat4& ProjectionMatrix() const { return mProjectionMatrix; }
    glm::mat4 ViewProjectionMatrix() const;

    // While the screen reports a zero width or height (a minimised window) the aspect ratio
    // keeps its previous value, so the projection stays finite.
    void UpdateProjectionMatrix();
    void UpdateViewMatrix();

private:
    void UpdateAspectRatio();

    IApplication& mApp;
    std::unique_ptr<SceneComponent> mSceneComponent;
    glm::mat4 mViewMatrix{1.0f};
    glm::mat4 mProjectionMatrix{1.0f};
    float mFieldOfView = sDefaultFieldOfView;
    // Square until the screen first reports a usable size.
    float mAspectRatio = 1.0f;
    float mNearPlaneDistance = sDefaultNearPlaneDistance;
    float mFarPlaneDistance = sDefaultFarPlaneDistance;
};

} // namespace lorvane
