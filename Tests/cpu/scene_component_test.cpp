/*
 * Checks the 3D SceneComponent and the 2D SceneComponent2D against hand-worked numbers: the axis
 * constants, the default state, Euler degrees in and radians out, quaternions read back as Euler
 * angles, and the order in which scale, rotation and position combine into the world or model
 * matrix. Each table-driven test builds a fresh component per case, applies the setters and
 * compares direction vectors and transformed points through the two ExpectNear overloads and
 * Transform. The static asserts fix at compile time that the 3D component cannot be copied while
 * the 2D one can.
 */
#include "scene_component.h"

#include "scene_component_2d.h"
#include "vector_definitions.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <type_traits>

namespace lorvane {
namespace {

// Single-precision trigonometry and quaternion products: a few ulps of 1.
constexpr float kTolerance = 1e-5f;

// Compares each axis separately, so a failure names the axis. Only callers near a singularity pass
// a wider tolerance, such as the 90° turn about Y.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, const char* what,
                float tolerance = kTolerance) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// glm matrices are indexed column first, so the message's [column][row] names the element as glm
// stores it.
void ExpectNear(const glm::mat4& actual, const glm::mat4& expected) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual[column][row], expected[column][row], kTolerance)
                << "[" << column << "][" << row << "]";
        }
    }
}

// Appends w = 1 so the translation column takes effect. Dropping w afterwards is exact because the
// matrices built here are translate·rotate·scale, which leave w at 1.
glm::vec3 Transform(const glm::mat4& matrix, const glm::vec3& point) {
    return glm::vec3(matrix * glm::vec4(point, 1.0f));
}

// These fail the build rather than a run, so the copy rules of both components cannot change
// unnoticed.
static_assert(!std::is_copy_constructible_v<SceneComponent>, "owned by one holder");
static_assert(!std::is_copy_assignable_v<SceneComponent>, "owned by one holder");
static_assert(std::is_copy_constructible_v<SceneComponent2D>, "copied by value");

// Fixes the basis as X forward, Y right, Z up. The cross-product check ties the three together, so
// flipping the sign of any one of them fails.
TEST(AxesTest, DefineForwardRightUp) {
    EXPECT_EQ(axes::ZeroVector, glm::vec3(0, 0, 0));
    EXPECT_EQ(axes::OneVector, glm::vec3(1, 1, 1));
    EXPECT_EQ(axes::UpVector, glm::vec3(0, 0, 1));
    EXPECT_EQ(axes::DownVector, glm::vec3(0, 0, -1));
    EXPECT_EQ(axes::ForwardVector, glm::vec3(1, 0, 0));
    EXPECT_EQ(axes::BackwardVector, glm::vec3(-1, 0, 0));
    EXPECT_EQ(axes::RightVector, glm::vec3(0, 1, 0));
    EXPECT_EQ(axes::LeftVector, glm::vec3(0, -1, 0));
    // Right-handed: forward × right = up.
    EXPECT_EQ(glm::cross(axes::ForwardVector, axes::RightVector), axes::UpVector);
}

// glm::quat takes w first, so (1, 0, 0, 0) is the identity. The quaternion, the Euler angles, the
// matrix and the three directions must all agree on no turn.
TEST(SceneComponentTest, StartsAtTheOriginUnrotatedAndUnscaled) {
    const SceneComponent component;
    EXPECT_EQ(component.GetPosition(), glm::vec3(0.0f));
    EXPECT_EQ(component.GetRotationQuat(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(component.GetRotation(), glm::vec3(0.0f));
    EXPECT_EQ(component.GetScale(), glm::vec3(1.0f));
    EXPECT_EQ(component.GetWorldMatrix(), glm::mat4(1.0f));
    EXPECT_EQ(component.GetForward(), axes::ForwardVector);
    EXPECT_EQ(component.GetRight(), axes::RightVector);
    EXPECT_EQ(component.GetUp(), axes::UpVector);
}

// The degree vector is (pitch, yaw, roll), and each angle turns the opposite way to the right-hand
// rule. Yaw 90 is −90° about Z, taking forward (1,0,0) to (0,−1,0). Pitch 90 is −90° about Y,
// taking forward to (0,0,1).
TEST(SceneComponentTest, EulerDegreesTurnTheAxesWithNegatedSigns) {
    struct Case {
        const char* name;
        glm::vec3 degrees;
        glm::vec3 forward;
        glm::vec3 right;
        glm::vec3 up;
    };
    // √2/2 ≈ 0.7071, which is both cos 45° and sin 45°.
    const float h = glm::root_two<float>() / 2.0f;
    // In "pitch 30 then yaw 45", pitch lifts forward to (cos30, 0, sin30) = (0.866, 0, 0.5). Yaw
    // then turns it −45° about Z to (0.866·h, −0.866·h, 0.5) = (0.612, −0.612, 0.5).
    const Case cases[] = {
        {"none", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"yaw 90 turns forward to the left", {0, 90, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {"pitch 90 turns forward up", {90, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"roll 90 turns right down", {0, 0, 90}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"pitch 30 then yaw 45",
         {30, 45, 0},
         {0.612372f, -0.612372f, 0.5f},
         {h, h, 0},
         {-0.353553f, 0.353553f, 0.866025f}},
        // Roll acts first, then pitch, then yaw: forward ignores the roll entirely.
        {"roll 90, pitch 90, yaw 90", {90, 90, 90}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneComponent component;
        component.SetRotation(c.degrees);
        // The angles read back as the given degrees in radians in every case, including all three
        // at 90.
        ExpectNear(component.GetRotation(), glm::radians(c.degrees), "euler radians");
        ExpectNear(component.GetForward(), c.forward, "forward");
        ExpectNear(component.GetRight(), c.right, "right");
        ExpectNear(component.GetUp(), c.up, "up");
        // The world matrix rotates the same way as the direction vectors.
        ExpectNear(Transform(component.GetWorldMatrix(), axes::ForwardVector), c.forward,
                   "world matrix forward");
    }
}

// 1.5707964f is the float nearest π/2. Up is compared exactly, so a yaw alone must leave up at
// (0,0,1) with no rounding residue.
TEST(SceneComponentTest, YawNinetyStoresExactRadians) {
    SceneComponent component;
    component.SetRotation(glm::vec3(0.0f, 90.0f, 0.0f));
    EXPECT_FLOAT_EQ(component.GetRotation().y, 1.5707964f);
    EXPECT_EQ(component.GetUp(), axes::UpVector);
}

// Setting a quaternion replaces the Euler angles with ones derived from it about X, Y and Z in
// turn, while the quaternion itself reads back bit for bit.
TEST(SceneComponentTest, QuaternionStoresItsEulerAnglesAboutXYZ) {
    struct Case {
        const char* name;
        glm::quat rotation;
        glm::vec3 euler;
        float tolerance = kTolerance;
    };
    const float halfPi = glm::half_pi<float>();
    // angleAxis(π/2, X) has w = x = cos 45° ≈ 0.7071, and it must read back as an X angle of π/2
    // with Y and Z at 0.
    const Case cases[] = {
        {"identity", glm::quat(1, 0, 0, 0), {0, 0, 0}},
        {"90 about X", glm::angleAxis(halfPi, axes::ForwardVector), {halfPi, 0, 0}},
        {"-90 about X", glm::angleAxis(-halfPi, axes::ForwardVector), {-halfPi, 0, 0}},
        {"90 about Z", glm::angleAxis(halfPi, axes::UpVector), {0, 0, halfPi}},
        {"45 about Y", glm::angleAxis(halfPi / 2.0f, axes::RightVector), {0, halfPi / 2.0f, 0}},
        // Gimbal lock: both arguments of the X angle vanish, so 2·atan2(x, w) = 0 is used. The Y
        // angle is an asin at 1, where float rounding of the quaternion costs about 3e-4 rad.
        {"90 about Y", glm::angleAxis(halfPi, axes::RightVector), {0, halfPi, 0}, 1e-3f},
        {"180 about X", glm::quat(0, 1, 0, 0), {glm::pi<float>(), 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneComponent component;
        // Presetting nonzero angles shows that the quaternion setter overwrites stale Euler values
        // rather than keeping them.
        component.SetRotation(glm::vec3(10.0f, 20.0f, 30.0f));
        component.SetRotation(c.rotation);
        EXPECT_EQ(component.GetRotationQuat(), c.rotation);
        ExpectNear(component.GetRotation(), c.euler, "euler", c.tolerance);
        // Forward must equal the quaternion applied to +X, so the direction vectors follow the
        // quaternion as stored.
        ExpectNear(component.GetForward(), c.rotation * axes::ForwardVector, "forward");
    }
}

// The matrix is translate·rotate·scale, so a point is scaled first. In "scale, yaw, move", (1,0,0)
// scales to (2,0,0), yaw 90 turns it to (0,−2,0), and moving by (1,2,3) gives (1,0,3). In "pitch
// then move", (0,0,3) is pitched to (−3,0,0) and moved to (−3,0,−5).
TEST(SceneComponentTest, WorldMatrixScalesThenRotatesThenMoves) {
    struct Case {
        const char* name;
        glm::vec3 position;
        glm::vec3 eulerDegrees;
        glm::vec3 scale;
        glm::vec3 point;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {"move and scale", {1, 2, 3}, {0, 0, 0}, {2, 2, 2}, {1, 0, 0}, {3, 2, 3}},
        {"scale, yaw, move", {1, 2, 3}, {0, 90, 0}, {2, 1, 1}, {1, 0, 0}, {1, 0, 3}},
        {"pitch keeps the origin", {0, 0, 0}, {90, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
        {"pitch then move", {0, 0, -5}, {90, 0, 0}, {1, 1, 3}, {0, 0, 1}, {-3, 0, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneComponent component;
        component.SetScale(c.scale);
        component.SetRotation(c.eulerDegrees);
        component.SetPosition(c.position);
        ExpectNear(Transform(component.GetWorldMatrix(), c.point), c.expected, "point");
    }
}

// The matrix is compared with one built directly from glm after every setter, so no setter may
// leave it stale. Scale set after position must still sit innermost, as translate·scale.
TEST(SceneComponentTest, EverySetterKeepsTheMatrixCurrent) {
    SceneComponent component;
    component.SetPosition({4, 5, 6});
    ExpectNear(component.GetWorldMatrix(), glm::translate(glm::mat4(1.0f), {4, 5, 6}));
    component.SetScale({2, 3, 4});
    ExpectNear(component.GetWorldMatrix(),
               glm::scale(glm::translate(glm::mat4(1.0f), {4, 5, 6}), {2, 3, 4}));
    // An axis off every basis vector and an angle that is not a right angle make every matrix
    // element nontrivial, so a swapped or transposed term shows.
    const glm::quat turn = glm::angleAxis(0.3f, glm::normalize(glm::vec3(1, 2, 3)));
    component.SetRotation(turn);
    ExpectNear(component.GetWorldMatrix(), glm::translate(glm::mat4(1.0f), {4, 5, 6}) *
                                               glm::mat4_cast(turn) *
                                               glm::scale(glm::mat4(1.0f), {2, 3, 4}));
}

TEST(SceneComponent2DTest, StartsAsTheIdentity) {
    const SceneComponent2D component;
    EXPECT_EQ(component.GetPosition(), glm::vec2(0.0f));
    EXPECT_EQ(component.GetRotation(), 0.0f);
    EXPECT_EQ(component.GetScale(), glm::vec2(1.0f));
    EXPECT_EQ(component.GetModelMatrix(), glm::mat4(1.0f));
}

// The 2D model matrix scales x and y, turns about Z by the angle in degrees and then moves. For
// the first case, (1,0,0) scales to (2,0,0), turns 90° to (0,2,0) and moves to (10,2,0). Z is left
// alone, so (1,1,2) becomes (5,5,2) and then (8,9,2).
TEST(SceneComponent2DTest, ModelMatrixScalesThenTurnsThenMoves) {
    struct Case {
        const char* name;
        glm::vec2 position;
        float degrees;
        glm::vec2 scale;
        glm::vec3 point;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {"position 10, 0; 90 degrees; scale 2, 1", {10, 0}, 90, {2, 1}, {1, 0, 0}, {10, 2, 0}},
        {"positive angles turn +Y toward -X", {0, 0}, 90, {1, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"z is neither scaled nor moved", {3, 4}, 0, {5, 5}, {1, 1, 2}, {8, 9, 2}},
        {"half turn", {0, 0}, 180, {1, 1}, {1, 2, 0}, {-1, -2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneComponent2D component;
        component.SetPosition(c.position);
        component.SetRotation(c.degrees);
        component.SetScale(c.scale);
        // The 2D getters return what was set, with the rotation still in degrees.
        EXPECT_EQ(component.GetPosition(), c.position);
        EXPECT_EQ(component.GetRotation(), c.degrees);
        EXPECT_EQ(component.GetScale(), c.scale);
        ExpectNear(Transform(component.GetModelMatrix(), c.point), c.expected, "point");
    }
}

} // namespace
} // namespace lorvane
