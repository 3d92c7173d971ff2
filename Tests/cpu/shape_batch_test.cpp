/*
 * Checks ShapeBatch2D against recording test doubles. Each case builds a batch on the shared
 * context, adds lines, rectangles, circles or polygons, and reads back the corner vertices that
 * one Draw hands to the recording renderer. The fixture takes its renderer, material cache, app
 * and context from RecordingCaches, and the camera must be initialised in SetUp before any Draw.
 * Geometry is checked either corner by corner, within 1e-4, or by summing triangle areas, which
 * holds whatever order a shape's quads come out in. Refused polygons are checked by their full
 * std::invalid_argument message.
 */
#include "shape_batch_2d.h"

#include "camera_2d.h"
#include "material.h"
#include "material_cache.h"
#include "model_cache.h"
#include "recording_doubles.h"
#include "texture_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {
namespace {

struct ShapeBatchTest : ::testing::Test, test::RecordingCaches {
    // app is a member of the RecordingCaches base, and bases are built before members, so it
    // exists when the camera takes it.
    Camera2D camera{app};

    void SetUp() override { camera.Initialize(); }

    // The corners of the batch's one draw.
    std::vector<Vertex2D> Drawn(ShapeBatch2D& batch) {
        // Counting before and after proves Draw added exactly one submission, so back() is this
        // draw and not an earlier one still in the log.
        const size_t before = renderer.drawableLog.submissions.size();
        batch.Draw(camera);
        EXPECT_EQ(renderer.drawableLog.submissions.size(), before + 1);
        return renderer.drawableLog.submissions.back().quadVertices;
    }
};

// Float corners come out of rotations and divisions, so they are compared within 1e-4 rather than
// exactly.
void ExpectVec2(const glm::vec2& actual, const glm::vec2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

// Area covered by the quads' two triangles (0-1-2, 2-3-0), counting overlaps twice.
float CoveredArea(const std::vector<Vertex2D>& corners) {
    // Half the absolute cross product of the two edges; for a=(0,0), b=(2,0), c=(0,3) that is 0.5
    // * |2*3 - 0*0| = 3.
    auto triangle = [](glm::vec2 a, glm::vec2 b, glm::vec2 c) {
        return 0.5f * std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    };
    float area = 0.0f;
    // i + 3 < size walks whole quads of four corners; a trailing partial quad is skipped instead
    // of read past the end.
    for (size_t i = 0; i + 3 < corners.size(); i += 4) {
        area += triangle(corners[i].position, corners[i + 1].position, corners[i + 2].position);
        area += triangle(corners[i + 2].position, corners[i + 3].position, corners[i].position);
    }
    return area;
}

TEST_F(ShapeBatchTest, TheColourOnlyMaterialIsMadeOnFirstUseAndShared) {
    // No batch has been initialised yet, so the shared material does not exist at this point.
    EXPECT_EQ(materials.GetMaterial("Shape2D"), nullptr);
    ShapeBatch2D first(context);
    ShapeBatch2D second(context);
    first.Initialize();
    second.Initialize();
    // Two batches were initialised but one material sits under "Shape2D", and ProvideShapeMaterial
    // hands back that same pointer.
    Material* material = materials.GetMaterial("Shape2D");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(materials.ProvideShapeMaterial(), material);
    const MaterialSettings settings = material->GetMaterialSettings();
    EXPECT_EQ(settings.shaderName, "Shape2D");
    EXPECT_EQ(settings.materialDomain, MaterialDomain::Sprite2D);
    EXPECT_EQ(settings.blendMode, BlendMode::Translucent);
    EXPECT_TRUE(material->GetTextures().empty());
}

TEST_F(ShapeBatchTest, ShapesThatCoverNothingAreNotAddedAndAnEmptyBatchDrawsNothing) {
    ShapeBatch2D batch(context);
    batch.Initialize();
    // Each call covers no area: a line of zero length, a line of width 0, a rectangle of width 0,
    // and one of height 0 even with a 30 degree turn and a frame 1 wide.
    batch.AddLine({1.0f, 1.0f}, {1.0f, 1.0f}, 2.0f, glm::vec4(1.0f));
    batch.AddLine({0.0f, 0.0f}, {5.0f, 0.0f}, 0.0f, glm::vec4(1.0f));
    batch.AddRect({0.0f, 0.0f}, {0.0f, 4.0f}, glm::vec4(1.0f));
    batch.AddRect({0.0f, 0.0f}, {4.0f, 0.0f}, glm::vec4(1.0f), 30.0f, 1.0f);
    batch.AddCircle({0.0f, 0.0f}, 0.0f, glm::vec4(1.0f));
    EXPECT_EQ(batch.Count(), 0u);
    const size_t before = renderer.drawableLog.submissions.size();
    // With Count at 0, Draw must submit nothing at all, not an empty submission.
    batch.Draw(camera);
    EXPECT_EQ(renderer.drawableLog.submissions.size(), before);
}

TEST_F(ShapeBatchTest, LinesAndRectanglesLandWhereAskedInOrder) {
    ShapeBatch2D batch(context);
    batch.Initialize();
    const glm::vec4 red{1, 0, 0, 1};
    // A line of width 2 from (0,0) to (10,0) becomes one quad reaching 1 to each side, so y = -1
    // and y = 1.
    batch.AddLine({0.0f, 0.0f}, {10.0f, 0.0f}, 2.0f, red);
    // The rectangle is placed by its centre: the bottom-left corner offset (-2,-1) turned 90
    // degrees counter-clockwise becomes (1,-2), plus (5,5) gives (6,3).
    batch.AddRect({5.0f, 5.0f}, {4.0f, 2.0f}, red, 90.0f);
    // A 10 x 10 frame 1 wide: four quads covering 100 - 64.
    batch.AddRect({0.0f, 0.0f}, {10.0f, 10.0f}, red, 0.0f, 1.0f);
    EXPECT_EQ(batch.Count(), 3u);
    const std::vector<Vertex2D> v = Drawn(batch);
    // Four corners per quad: one for the line, one for the turned rectangle and four for the
    // frame, so 24.
    ASSERT_EQ(v.size(), 4u * (1 + 1 + 4));
    ExpectVec2(v[0].position, {0.0f, -1.0f});
    ExpectVec2(v[1].position, {10.0f, -1.0f});
    ExpectVec2(v[2].position, {10.0f, 1.0f});
    ExpectVec2(v[3].position, {0.0f, 1.0f});
    EXPECT_EQ(v[0].color, red);
    // Turned a quarter: 2 wide and 4 high.
    ExpectVec2(v[4].position, {6.0f, 3.0f});
    ExpectVec2(v[6].position, {4.0f, 7.0f});
    // CoveredArea counts overlaps twice, so getting exactly 36 also shows the frame's four quads
    // do not overlap at the corners.
    EXPECT_NEAR(CoveredArea({v.begin() + 8, v.end()}), 36.0f, 1e-3f);
}

TEST_F(ShapeBatchTest, CirclesTakeMoreSegmentsTheLargerTheyShow) {
    // Tiny or zero sizes still get the floor of 8 segments.
    EXPECT_EQ(ShapeBatch2D::CircleSegments(0.0f), 8u);
    EXPECT_EQ(ShapeBatch2D::CircleSegments(2.0f), 8u);
    uint32_t previous = 0;
    // Each larger on-screen size must get strictly more segments, always an even count.
    for (float pixels : {10.0f, 100.0f, 1000.0f}) {
        const uint32_t segments = ShapeBatch2D::CircleSegments(pixels);
        EXPECT_GT(segments, previous);
        EXPECT_EQ(segments % 2, 0u);
        // Each chord's middle within a quarter pixel of the circle.
        const float half = 3.14159265f / static_cast<float>(segments);
        EXPECT_LE(pixels * (1.0f - std::cos(half)), 0.25f) << pixels;
        previous = segments;
    }

    ShapeBatch2D batch(context);
    batch.Initialize();
    batch.AddCircle({0.0f, 0.0f}, 100.0f, glm::vec4(1.0f));
    // Drawn at the camera's default zoom.
    const std::vector<Vertex2D> near = Drawn(batch);
    // Twice the zoom: twice the radius on screen, more segments, still its true area.
    camera.SetZoom(2.0f);
    const std::vector<Vertex2D> close = Drawn(batch);
    EXPECT_GT(close.size(), near.size());
    // The tolerance of 100 on about 31416 allows the polygon's small shortfall from the true
    // circle.
    EXPECT_NEAR(CoveredArea(close), 3.14159265f * 100.0f * 100.0f, 100.0f);
    // No corner lies outside radius 100, so the polygon is inscribed in the circle, never drawn
    // larger than it.
    for (const Vertex2D& corner : close) {
        EXPECT_LE(glm::length(corner.position), 100.0f + 1e-3f);
    }

    // A ring 10 wide covers the area between the two circles.
    batch.Clear();
    // The ring's width grows inward from the radius: π(100² - 90²) ≈ 5969.
    batch.AddCircle({0.0f, 0.0f}, 100.0f, glm::vec4(1.0f), 10.0f);
    EXPECT_NEAR(CoveredArea(Drawn(batch)), 3.14159265f * (100.0f * 100.0f - 90.0f * 90.0f), 100.0f);
}

// A concave "C" of area 7: its triangles cover it exactly once, in either winding.
TEST_F(ShapeBatchTest, ConcavePolygonsAreCutIntoTrianglesCoveringThemOnce) {
    // A 3 x 3 square less the 2 x 1 notch gives area 7; eight vertices make 8 - 2 = 6 triangles,
    // and the test expects four corners for each, so 24.
    const std::vector<glm::vec2> shape = {{0, 0}, {3, 0}, {3, 1}, {1, 1},
                                          {1, 2}, {3, 2}, {3, 3}, {0, 3}};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
        ShapeBatch2D batch(context);
        batch.Initialize();
        std::vector<glm::vec2> points = shape;
        if (reversed) {
            // Reversing the points flips the winding; both orders must be accepted and give the
            // same triangles' area.
            points.assign(shape.rbegin(), shape.rend());
        }
        batch.AddPolygon(points, glm::vec4(1.0f));
        const std::vector<Vertex2D> v = Drawn(batch);
        EXPECT_EQ(v.size(), 4u * 6u);
        EXPECT_NEAR(CoveredArea(v), 7.0f, 1e-4f);
        // An outline band 0.25 wide along all 8 edges.
        batch.Clear();
        // With an outline width the polygon is drawn as one quad per edge instead of being filled.
        batch.AddPolygon(points, glm::vec4(1.0f), 0.25f);
        EXPECT_EQ(Drawn(batch).size(), 4u * 8u);
    }
}

TEST_F(ShapeBatchTest, PolygonsThatAreNotSimpleAreRefusedByName) {
    struct Case {
        const char* name;
        std::vector<glm::vec2> points;
        const char* message;
    };
    // Every refusal message ends with this same tail after its own reason.
    const std::string tail = "; only simple polygons (no crossing or touching edges) can be drawn";
    // The bow tie's edges 0 and 2 cross in the middle; in "touching", edge 2 ends at (2,0), which
    // lies on edge 0, and that counts as crossing; in "folded back", (2,0) to (1,0) runs back
    // along the previous edge.
    const Case cases[] = {
        {"two points", {{0, 0}, {1, 0}}, "the polygon of 2 points has fewer than 3 points"},
        {"repeated point",
         {{0, 0}, {1, 0}, {1, 0}, {0, 1}},
         "the polygon of 4 points repeats a point on an edge"},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, "the polygon of 3 points has no area"},
        {"bow tie",
         {{0, 0}, {4, 4}, {4, 0}, {0, 2}},
         "the polygon of 4 points has crossing edges (0 and 2)"},
        {"touching",
         {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}},
         "the polygon of 5 points has crossing edges (0 and 2)"},
        {"folded back",
         {{0, 0}, {2, 0}, {1, 0}, {1, 2}},
         "the polygon of 4 points folds back on itself"},
    };
    // The batch is never initialised here, so the refusal comes from AddPolygon itself, and Count
    // must stay 0 afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeBatch2D batch(context);
        try {
            batch.AddPolygon(c.points, glm::vec4(1.0f));
            // Reached only if AddPolygon returned normally, which marks the case as failed.
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), "ShapeBatch2D::AddPolygon: " + std::string(c.message) + tail);
        }
        EXPECT_EQ(batch.Count(), 0u);
    }
}

} // namespace
} // namespace lorvane
