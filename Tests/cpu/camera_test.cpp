/*
 * Tests the perspective Camera and the pixel-space Camera2D against a stub application whose
 * reported screen size a test can change at any point. The cameras read the screen at Initialize
 * and Update, and Camera2D also at Reset. The matrices are recomputed only at Update, which is why
 * most tests set a pose and then call Update before checking. Shared helpers compare vectors and
 * matrices within single-precision tolerance, apply a matrix to a point, and read the aspect ratio
 * back out of a projection. The cases cover defaults, view orientation, the right-handed
 * projection with -1..1 depth, and zero-sized screens. Camera2D gets its own projection, zoom and
 * ScreenToWorld checks.
 */
#include "camera.h"

#include "camera_2d.h"
#include "i_application.h"
#include "vector_definitions.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace lorvane {
namespace {

// An application that only reports a screen size the test can change.
class ScreenOnlyApplication : public IApplication {
public:
    // Delegates to SetScreen, so construction and later resizes take the same path.
    ScreenOnlyApplication(uint32_t width, uint32_t height) { SetScreen(width, height); }
    void SetScreen(uint32_t width, uint32_t height) {
        mScreen.width = width;
        mScreen.height = height;
    }

    void Initialize() override {}
    void Run() override {}
    void Update(float) override {}
    void Draw() override {}
    void Shutdown() override {}
    // The only override that returns data; SetScreen changes what it reports, which is how tests
    // resize or minimise the screen between updates.
    ScreenSettings GetScreenSettings() const override { return mScreen; }

private:
    // The constructor's SetScreen overwrites the width and height given here.
    ScreenSettings mScreen{"Camera test", false, 0, 0};
};

// Single-precision matrix products and trigonometry.
constexpr float kTolerance = 1e-5f;

// Compares component by component so a failure names the axis.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const glm::mat4& actual, const glm::mat4& expected) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // glm indexes [column][row], so the message prints column first.
            EXPECT_NEAR(actual[column][row], expected[column][row], kTolerance)
                << "[" << column << "][" << row << "]";
        }
    }
}

void ExpectFinite(const glm::mat4& matrix) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_TRUE(std::isfinite(matrix[column][row])) << "[" << column << "][" << row << "]";
        }
    }
}

glm::vec3 Transform(const glm::mat4& matrix, const glm::vec3& point) {
    // Appends w = 1 and drops w without dividing, which is enough for the view matrices and the
    // orthographic projections tested with it.
    return glm::vec3(matrix * glm::vec4(point, 1.0f));
}

// [1][1] / [0][0] of a perspective projection is its aspect ratio.
float AspectOf(const glm::mat4& projection) {
    // A perspective projection has [0][0] = f / aspect and [1][1] = f, so the ratio is the aspect;
    // 2.41421 / 1.81066 = 1.3333 for 800 x 600.
    return projection[1][1] / projection[0][0];
}

TEST(CameraTest, DefaultsAreFixed) {
    EXPECT_EQ(Camera::sDefaultFieldOfView, 45.0f);
    EXPECT_EQ(Camera::sDefaultNearPlaneDistance, 0.01f);
    EXPECT_EQ(Camera::sDefaultFarPlaneDistance, 1000.0f);
}

TEST(CameraTest, InitializeLooksAlongForwardFromMinusTen) {
    ScreenOnlyApplication app(800, 600);
    Camera camera(app);
    camera.SetPosition({3, 4, 5});
    camera.SetRotation(glm::vec3(10, 20, 30));
    camera.Initialize();

    // Initialize overrides the position and rotation set before it.
    EXPECT_EQ(camera.GetPosition(), glm::vec3(-10, 0, 0));
    EXPECT_EQ(camera.GetRotation(), glm::vec3(0, 0, 0));
    EXPECT_EQ(camera.GetRotationQuat(), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(camera.GetForward(), axes::ForwardVector);
    EXPECT_EQ(camera.GetRight(), axes::RightVector);
    EXPECT_EQ(camera.GetUp(), axes::UpVector);

    struct Case {
        const char* name;
        glm::vec3 world;
        glm::vec3 view;
    };
    // The eye at (-10, 0, 0) sees the origin 10 ahead, so forward is world +X; view space looks
    // down -Z, world +Y lands on view -X (right is -Y), and world +Z is up.
    const Case cases[] = {
        {"origin is straight ahead", {0, 0, 0}, {0, 0, -10}},
        {"world right is view -X", {0, 1, 0}, {-1, 0, -10}},
        {"world up is view +Y", {0, 0, 1}, {0, 1, -10}},
        {"the eye is the view origin", {-10, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Transform(camera.ViewMatrix(), c.world), c.view);
    }
}

TEST(CameraTest, ProjectionIsRightHandedWithDepthMinusOneToOne) {
    struct Case {
        uint32_t width;
        uint32_t height;
        float m00;
        float m11;
        float aspect;
    };
    // 1 / tan(22.5°) = 2.41421.
    const Case cases[] = {
        {800, 600, 1.81066f, 2.41421f, 1.3333334f},
        {1920, 1080, 1.35799f, 2.41421f, 1.7777778f},
        {600, 800, 3.21895f, 2.41421f, 0.75f},
        {1, 1, 2.41421f, 2.41421f, 1.0f},
    };
    // Each case builds its own application and camera, so only the screen size differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ScreenOnlyApplication app(c.width, c.height);
        Camera camera(app);
        camera.Initialize();
        const glm::mat4& p = camera.ProjectionMatrix();
        EXPECT_NEAR(p[0][0], c.m00, 1e-5f);
        EXPECT_NEAR(p[1][1], c.m11, 1e-5f);
        // With near 0.01 and far 1000, [2][2] = -(far + near) / (far - near) = -1.00002 and [3][2]
        // = -2 far near / (far - near) = -0.0200002; [2][3] = -1 puts -z into w, the right-handed
        // convention.
        EXPECT_NEAR(p[2][2], -1.00002f, 1e-6f);
        EXPECT_EQ(p[2][3], -1.0f);
        EXPECT_NEAR(p[3][2], -0.0200002f, 1e-7f);
        EXPECT_FLOAT_EQ(AspectOf(p), c.aspect);
        // Every other entry is zero: no skew, no off-centre shift and no w term of its own.
        for (auto [column, row] : {std::pair{0, 1},
                                   {0, 2},
                                   {0, 3},
                                   {1, 0},
                                   {1, 2},
                                   {1, 3},
                                   {2, 0},
                                   {2, 1},
                                   {3, 0},
                                   {3, 1},
                                   {3, 3}}) {
            EXPECT_EQ(p[column][row], 0.0f) << "[" << column << "][" << row << "]";
        }
        // Near and far planes land on -1 and 1 of clip depth.
        const glm::vec4 nearPoint = p * glm::vec4(0, 0, -0.01f, 1);
        const glm::vec4 farPoint = p * glm::vec4(0, 0, -1000.0f, 1);
        // Dividing by w gives normalised depth, which must span -1 to 1 rather than 0 to 1.
        EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-4f);
        EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-4f);
    }
}

TEST(CameraTest, MatricesFollowTheComponentOnlyAtUpdate) {
    ScreenOnlyApplication app(800, 600);
    Camera camera(app);
    camera.Initialize();
    const glm::mat4 initialView = camera.ViewMatrix();

    camera.SetPosition({0, 0, 5});
    // Setting the pose alone does not touch the matrices.
    EXPECT_EQ(camera.ViewMatrix(), initialView);
    camera.Update(0.016f);
    // With no rotation and the eye at (0, 0, 5), the point (1, 0, 5) is one unit ahead, so view
    // (0, 0, -1).
    ExpectNear(Transform(camera.ViewMatrix(), {1, 0, 5}), {0, 0, -1});

    // Reset moves the component back but leaves the matrices alone.
    const glm::mat4 movedView = camera.ViewMatrix();
    camera.Reset();
    EXPECT_EQ(camera.GetPosition(), glm::vec3(-10, 0, 0));
    EXPECT_EQ(camera.ViewMatrix(), movedView);

    app.SetScreen(1000, 500);
    // Still the old 800 x 600 aspect until Update; afterwards 1000 / 500 = 2.
    EXPECT_FLOAT_EQ(AspectOf(camera.ProjectionMatrix()), 1.3333334f);
    camera.Update(0.0f);
    EXPECT_FLOAT_EQ(AspectOf(camera.ProjectionMatrix()), 2.0f);
    // Update also rebuilds the view from the pose Reset restored, so it matches the first view
    // again.
    ExpectNear(camera.ViewMatrix(), initialView);
}

TEST(CameraTest, ViewTurnsWithTheRotation) {
    struct Case {
        const char* name;
        glm::vec3 eye;
        glm::vec3 eulerDegrees;
        glm::vec3 world;
        glm::vec3 view;
    };
    const Case cases[] = {
        {"yaw 90 looks along -Y", {0, 0, 0}, {0, 90, 0}, {0, -3, 0}, {0, 0, -3}},
        {"yaw 90 keeps up", {0, 0, 0}, {0, 90, 0}, {0, 0, 2}, {0, 2, 0}},
        {"pitch 90 looks up, old backward is view up", {1, 1, 1}, {90, 0, 0}, {0, 1, 1}, {0, 1, 0}},
        {"pitch 90 target ahead", {1, 1, 1}, {90, 0, 0}, {1, 1, 4}, {0, 0, -3}},
    };
    // A fresh camera per case, so poses from earlier cases cannot carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenOnlyApplication app(800, 600);
        Camera camera(app);
        camera.Initialize();
        camera.SetPosition(c.eye);
        camera.SetRotation(c.eulerDegrees);
        camera.Update(0.0f);
        ExpectNear(Transform(camera.ViewMatrix(), c.world), c.view);
        // Ties the view matrix to the camera's own forward and up vectors through glm::lookAt. The
        // cases show yaw 90 turns forward from +X to -Y and pitch 90 turns it to +Z.
        ExpectNear(camera.ViewMatrix(),
                   glm::lookAt(c.eye, c.eye + camera.GetForward(), camera.GetUp()));
    }
}

TEST(CameraTest, ViewProjectionIsProjectionTimesView) {
    ScreenOnlyApplication app(1280, 720);
    Camera camera(app);
    camera.Initialize();
    camera.SetPosition({2, -3, 4});
    camera.SetRotation(glm::vec3(15, -40, 5));
    camera.Update(0.0f);
    // Exact equality: the stored product must be projection times view in that order.
    EXPECT_EQ(camera.ViewProjectionMatrix(), camera.ProjectionMatrix() * camera.ViewMatrix());
    // Guards against the pose giving an identity view, which would make the first check trivial.
    EXPECT_NE(camera.ViewProjectionMatrix(), camera.ProjectionMatrix());
}

TEST(CameraTest, ZeroScreenSizeKeepsThePreviousAspectRatio) {
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
    };
    const Case cases[] = {
        {"minimised", 0, 0},
        {"zero height", 800, 0},
        {"zero width", 0, 600},
    };
    // Each case starts from a valid 800 x 600 camera, so "before" holds a finite projection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenOnlyApplication app(800, 600);
        Camera camera(app);
        camera.Initialize();
        const glm::mat4 before = camera.ProjectionMatrix();

        app.SetScreen(c.width, c.height);
        camera.Update(0.0f);
        // A zero width or height must not divide into infinity or NaN; the previous projection is
        // kept as it was.
        ExpectFinite(camera.ProjectionMatrix());
        EXPECT_EQ(camera.ProjectionMatrix(), before);

        app.SetScreen(900, 300);
        camera.Update(0.0f);
        // A valid size afterwards is picked up again: 900 / 300 = 3.
        EXPECT_FLOAT_EQ(AspectOf(camera.ProjectionMatrix()), 3.0f);
    }
}

TEST(CameraTest, StartingOnAZeroScreenUsesASquareAspect) {
    ScreenOnlyApplication app(0, 0);
    Camera camera(app);
    camera.Initialize();
    ExpectFinite(camera.ProjectionMatrix());
    // With no valid size ever seen, the aspect falls back to 1.
    EXPECT_FLOAT_EQ(AspectOf(camera.ProjectionMatrix()), 1.0f);
}

TEST(Camera2DTest, NewCameraHasNoViewportUntilInitialize) {
    ScreenOnlyApplication app(800, 600);
    Camera2D camera(app);
    // The viewport stays zero until Initialize reads the screen.
    EXPECT_EQ(camera.GetViewportSize(), glm::vec2(0, 0));
    camera.Initialize();
    EXPECT_EQ(camera.GetViewportSize(), glm::vec2(800, 600));
}

TEST(Camera2DTest, ProjectionMapsPixelsAroundTheCentre) {
    struct Case {
        uint32_t width;
        uint32_t height;
        float m00;
        float m11;
    };
    const Case cases[] = {
        {800, 600, 0.0025f, 0.00333333f},
        {1920, 1080, 0.00104167f, 0.00185185f},
        {1, 2, 2.0f, 1.0f},
    };
    // Expected values are 2 / width and 2 / height: 2 / 800 = 0.0025, 2 / 600 = 0.0033333, and for
    // 1 x 2 they are 2 and 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ScreenOnlyApplication app(c.width, c.height);
        Camera2D camera(app);
        camera.Initialize();
        const glm::mat4 p = camera.GetProjectionMatrix();
        EXPECT_NEAR(p[0][0], c.m00, 1e-7f);
        EXPECT_NEAR(p[1][1], c.m11, 1e-7f);
        EXPECT_EQ(p[2][2], -1.0f);
        // No translation, because the pixel range is symmetric about the screen centre.
        EXPECT_EQ(p[3][0], 0.0f);
        EXPECT_EQ(p[3][1], 0.0f);
        EXPECT_EQ(p[3][2], 0.0f);
        EXPECT_EQ(p[3][3], 1.0f);
        // The top-right pixel corner lands on the top-right clip corner; +Y is up.
        const float halfWidth = 0.5f * static_cast<float>(c.width);
        const float halfHeight = 0.5f * static_cast<float>(c.height);
        // Plain Transform suffices since an orthographic projection leaves w at 1.
        ExpectNear(Transform(p, {halfWidth, halfHeight, 0}), {1, 1, 0});
        ExpectNear(Transform(p, {-halfWidth, -halfHeight, 0}), {-1, -1, 0});
    }
}

TEST(Camera2DTest, PositionRotationAndZoomReachOnlyTheWorldView) {
    ScreenOnlyApplication app(800, 600);
    Camera2D camera(app);
    camera.Initialize();
    const glm::mat4 projection = camera.GetProjectionMatrix();

    camera.SetZoom(2.0f);
    EXPECT_EQ(camera.GetZoom(), 2.0f);
    // Zoom appears only as a scale in the world view; the projection stays as Initialize built it.
    ExpectNear(camera.GetWorldView(), glm::scale(glm::mat4(1.0f), {2, 2, 1}));
    EXPECT_EQ(camera.GetProjectionMatrix(), projection);

    camera.SetPosition({30, -20});
    camera.SetRotation(90.0f);
    EXPECT_EQ(camera.GetPosition(), glm::vec2(30, -20));
    EXPECT_EQ(camera.GetRotation(), 90.0f);
    // Not inverted: the point (1, 0) is zoomed, turned to +Y and moved by the position.
    ExpectNear(Transform(camera.GetWorldView(), {1, 0, 0}), {30, -18, 0});
    EXPECT_EQ(camera.GetProjectionMatrix(), projection);
}

TEST(Camera2DTest, ResetRestoresThePoseAndRereadsTheScreen) {
    ScreenOnlyApplication app(800, 600);
    Camera2D camera(app);
    camera.Initialize();
    camera.SetPosition({5, 5});
    camera.SetRotation(45.0f);
    camera.SetZoom(3.0f);

    app.SetScreen(1024, 768);
    // Reset restores position 0, rotation 0 and zoom 1, and reads the new 1024 x 768 screen.
    camera.Reset();
    EXPECT_EQ(camera.GetPosition(), glm::vec2(0, 0));
    EXPECT_EQ(camera.GetRotation(), 0.0f);
    EXPECT_EQ(camera.GetZoom(), 1.0f);
    EXPECT_EQ(camera.GetWorldView(), glm::mat4(1.0f));
    EXPECT_EQ(camera.GetViewportSize(), glm::vec2(1024, 768));

    camera.SetViewportSize(320.0f, 200.0f);
    EXPECT_EQ(camera.GetViewportSize(), glm::vec2(320, 200));
    // The projection follows the set viewport at once: [0][0] = 2 / 320.
    EXPECT_NEAR(camera.GetProjectionMatrix()[0][0], 2.0f / 320.0f, 1e-9f);
}

TEST(Camera2DTest, ViewportFollowsTheScreenAtUpdate) {
    ScreenOnlyApplication app(640, 480);
    Camera2D camera(app);
    camera.Initialize();
    camera.SetZoom(2.0f);

    // A resized window: the viewport follows at the next update, the pose stays.
    app.SetScreen(960, 480);
    // The resize is not seen until the next Update.
    EXPECT_EQ(camera.GetViewportSize(), glm::vec2(640, 480));
    camera.Update(0.016f);
    EXPECT_EQ(camera.GetViewportSize(), glm::vec2(960, 480));
    // After Update, [0][0] = 2 / 960; the zoom is untouched.
    EXPECT_NEAR(camera.GetProjectionMatrix()[0][0], 2.0f / 960.0f, 1e-9f);
    EXPECT_EQ(camera.GetZoom(), 2.0f);

    // A minimised window reports 0 x 0 and changes nothing.
    app.SetScreen(0, 0);
    camera.Update(0.016f);
    // A 0 x 0 screen is ignored, so the last valid viewport stays.
    EXPECT_EQ(camera.GetViewportSize(), glm::vec2(960, 480));

    // A host's own viewport holds while the screen keeps its size...
    app.SetScreen(960, 480);
    camera.SetViewportSize(320.0f, 240.0f);
    camera.Update(0.016f);
    // The screen still reports 960 x 480, the size already read, so Update keeps the host's 320 x
    // 240.
    EXPECT_EQ(camera.GetViewportSize(), glm::vec2(320, 240));
    // ...and gives way when it changes.
    app.SetScreen(480, 640);
    camera.Update(0.016f);
    // A new screen size replaces the host's viewport.
    EXPECT_EQ(camera.GetViewportSize(), glm::vec2(480, 640));
}

TEST(CameraTest, AspectRatioFollowsTheScreenAtUpdate) {
    ScreenOnlyApplication app(640, 480);
    Camera camera(app);
    camera.Initialize();
    // 640 / 480 at Initialize, then 480 / 640 once Update sees the rotated screen.
    EXPECT_NEAR(AspectOf(camera.ProjectionMatrix()), 640.0f / 480.0f, kTolerance);
    app.SetScreen(480, 640);
    camera.Update(0.016f);
    EXPECT_NEAR(AspectOf(camera.ProjectionMatrix()), 480.0f / 640.0f, kTolerance);
}

// Where the renderer puts a world point: the sprite shader's proj * view, its flip to Vulkan's
// +Y down, then the viewport transform over a window of the given size.
glm::vec2 WorldToWindowPixel(const Camera2D& camera, glm::vec2 world, glm::vec2 window) {
    // World z is 0 and w is 1; the product is projection times world view, as the sprite path
    // applies it.
    const glm::vec4 clip =
        camera.GetProjectionMatrix() * camera.GetWorldView() * glm::vec4(world, 0.0f, 1.0f);
    // y is negated because Vulkan's normalised y points down.
    const glm::vec2 ndc(clip.x / clip.w, -clip.y / clip.w);
    // Maps -1..1 onto 0..window; for example ndc (1, 1) becomes (window.x, window.y).
    return (ndc + 1.0f) * 0.5f * window;
}

TEST(Camera2DTest, ScreenToWorldInvertsTheCamera) {
    struct Case {
        const char* name;
        glm::uvec2 screen;
        glm::vec2 position;
        float rotation;
        float zoom;
        // A viewport the host set itself; 0 keeps the screen's.
        glm::vec2 viewport;
    };
    const Case cases[] = {
        {"identity", {640, 480}, {0, 0}, 0.0f, 1.0f, {0, 0}},
        {"moved", {640, 480}, {120, -45}, 0.0f, 1.0f, {0, 0}},
        {"zoomed in", {800, 600}, {0, 0}, 0.0f, 2.5f, {0, 0}},
        {"zoomed out", {800, 600}, {0, 0}, 0.0f, 0.25f, {0, 0}},
        {"rotated", {640, 480}, {0, 0}, 30.0f, 1.0f, {0, 0}},
        {"everything", {960, 480}, {-70, 33}, -135.0f, 1.75f, {0, 0}},
        {"portrait", {480, 640}, {10, 20}, 90.0f, 0.5f, {0, 0}},
        {"own viewport", {640, 480}, {5, 5}, 45.0f, 2.0f, {320, 400}},
    };
    const glm::vec2 worldPoints[] = {{0, 0}, {100, 0}, {0, 100}, {-250, 37.5f}, {13, -99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenOnlyApplication app(c.screen.x, c.screen.y);
        Camera2D camera(app);
        camera.Initialize();
        camera.SetPosition(c.position);
        camera.SetRotation(c.rotation);
        camera.SetZoom(c.zoom);
        // Cases with a zero viewport keep the size read from the screen.
        if (c.viewport.x > 0.0f) {
            camera.SetViewportSize(c.viewport.x, c.viewport.y);
        }
        // Pixels are measured over the screen size even when the host set its own viewport.
        const glm::vec2 window(c.screen);
        for (const glm::vec2& world : worldPoints) {
            const glm::vec2 pixel = WorldToWindowPixel(camera, world, window);
            // ScreenToWorld must undo WorldToWindowPixel for every pose, zoom and viewport.
            const glm::vec2 back = camera.ScreenToWorld(pixel);
            // Float round trip through pixel coordinates of a few hundred.
            EXPECT_NEAR(back.x, world.x, 1e-3f) << world.x << ", " << world.y;
            EXPECT_NEAR(back.y, world.y, 1e-3f) << world.x << ", " << world.y;
        }
        // The window's centre shows what the camera's position makes the origin of the view.
        const glm::vec2 centre = camera.ScreenToWorld(0.5f * window);
        EXPECT_NEAR(glm::length(WorldToWindowPixel(camera, centre, window) - 0.5f * window), 0.0f,
                    1e-3f);
    }
}

TEST(Camera2DTest, ScreenToWorldOfKnownPixels) {
    ScreenOnlyApplication app(640, 480);
    Camera2D camera(app);
    camera.Initialize();
    // Top-left pixel corner is the world's (-320, 240) for an unmoved camera; +Y is up.
    EXPECT_EQ(camera.ScreenToWorld({0, 0}), glm::vec2(-320, 240));
    EXPECT_EQ(camera.ScreenToWorld({640, 480}), glm::vec2(320, -240));
    EXPECT_EQ(camera.ScreenToWorld({420, 140}), glm::vec2(100, 100));
    // Zoom 2 halves world distances; the camera position moves the view, not the world.
    camera.SetZoom(2.0f);
    camera.SetPosition({40, 0});
    // Pixel (420, 140) is (100, 100) from the centre; undoing position (40, 0) and zoom 2 gives
    // ((100 - 40) / 2, 100 / 2) = (30, 50).
    EXPECT_EQ(camera.ScreenToWorld({420, 140}), glm::vec2(30, 50));
}

} // namespace
} // namespace lorvane
