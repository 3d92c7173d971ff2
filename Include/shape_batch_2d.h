#pragma once

#include "drawable_2d.h"
#include "vertex_declarations.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane {

// Coloured lines, rectangles, circles and polygons drawn with one draw call, in the order they
// were added (later over earlier); their triangles are written on the CPU every frame straight
// into the renderer's per-frame vertex memory and merge with the 2D draws around them. The
// batch's own position, rotation and scale apply on top. Sizes are in the batch's own units;
// `outline` 0 fills a shape, otherwise it draws a band of that width inside the edge.
class ShapeBatch2D : public Drawable2D {
public:
    // Draws with MaterialCache::ProvideShapeMaterial, created on first use.
    explicit ShapeBatch2D(RenderResourceContext context);

    // Throws when the "Shape2D" shaders are missing or their pipeline cannot be built.
    void Initialize() override;
    void Update(float deltaTime) override;
    // Nothing at all is recorded when the batch holds no shape.
    void Draw(const Camera2D& camera) override;

    void Clear();
    // Nothing for a zero-length line or a thickness of 0.
    void AddLine(glm::vec2 from, glm::vec2 to, float thickness, const glm::vec4& color);
    // Nothing for a zero width or height.
    void AddRect(glm::vec2 center, glm::vec2 size, const glm::vec4& color,
                 float rotationDegrees = 0, float outline = 0);
    // Nothing for a radius of 0. The segment count follows the radius on screen, so a large
    // circle stays round.
    void AddCircle(glm::vec2 center, float radius, const glm::vec4& color, float outline = 0);
    // A simple polygon, convex or concave, its points in either winding. Throws
    // std::invalid_argument for fewer than 3 points, repeated points, no area or edges that
    // cross; nothing is added then.
    void AddPolygon(const std::vector<glm::vec2>& points, const glm::vec4& color,
                    float outline = 0);
    // Shapes added since the last Clear (those that draw nothing are not counted).
    size_t Count() const;

    // Segments of a circle whose radius covers `pixels` on screen: its edge strays less than a
    // quarter pixel from the true circle. Even, at least 8.
    static uint32_t CircleSegments(float pixels);

private:
    // Quads in the batch's own space, four corners each in the order the merged 2D draws
    // index them (0-1-2, 2-3-0); a triangle repeats its last corner. Circles are kept as they
    // are and cut into quads when drawn, once their size on screen is known.
    struct Shape {
        bool circle = false;
        // Circle: index into mCircles; otherwise the first of the shape's corners.
        uint32_t first = 0;
        uint32_t quads = 0;
    };
    struct Circle {
        glm::vec2 center{0.0f};
        float radius = 0.0f;
        float outline = 0.0f;
        glm::vec4 color{1.0f};
    };

    void AddQuad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d, const glm::vec4& color);
    // The band between a closed outline and the same outline moved inwards, one quad an edge.
    void AddBand(const std::vector<glm::vec2>& outer, const std::vector<glm::vec2>& inner,
                 const glm::vec4& color);
    // Starts a shape at the current end of the corners; EndShape counts what was added.
    void BeginShape();
    void EndShape();
    // Writes the circle's quads (as placed by `place`) and returns the position after them.
    template <typename Place>
    Vertex2D* WriteCircle(const Circle& circle, uint32_t segments, Vertex2D* out,
                          const Place& place) const;

    std::vector<Shape> mShapes;
    std::vector<Vertex2D> mCorners;
    std::vector<Circle> mCircles;
    // Circles' segment counts of the frame being drawn, kept to avoid an allocation a frame.
    std::vector<uint32_t> mSegments;
    // Scratch for polygons, kept for the same reason.
    std::vector<glm::vec2> mPolygon;
    std::vector<glm::vec2> mInset;
    std::vector<uint32_t> mRemaining;
};

} // namespace lorvane
