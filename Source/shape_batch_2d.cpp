/*
 * Collects lines, rectangles, circles and simple polygons as coloured quads and submits them
 * together in each Draw. Straight shapes become quad corners in mCorners when they are added, and
 * a triangle is stored as a quad with its last corner repeated. Circles keep only centre, radius
 * and outline and are tessellated in Draw, with a segment count chosen from their on-screen size.
 * mShapes keeps the add order and points either at a run of corners or at one circle, so Draw
 * writes the shapes in that order. Clear empties the shape, corner and circle lists.
 */
#include "shape_batch_2d.h"

#include "camera_2d.h"
#include "material.h"
#include "material_cache.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace lorvane {

namespace {

// Sharp polygon corners would send the inner edge of an outline far away; it stops here, in
// outline widths.
constexpr float kMaxMiter = 4.0f;

// Z of the 2D cross product: positive when b lies counter-clockwise from a.
float Cross(glm::vec2 a, glm::vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// Twice the signed area: positive for counter-clockwise points.
float DoubleArea(const std::vector<glm::vec2>& points) {
    // Sums cross products of consecutive points, wrapping from the last to the first; e.g. the
    // square (0,0),(1,0),(1,1),(0,1) gives 2.
    float area = 0.0f;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        area += Cross(points[j], points[i]);
    }
    return area;
}

// p on the segment ab, given that the three are collinear.
bool WithinBox(glm::vec2 a, glm::vec2 b, glm::vec2 p) {
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
           p.y <= std::max(a.y, b.y);
}

float Orientation(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    // Positive when c lies left of the line a to b, zero when the three are collinear.
    return Cross(b - a, c - a);
}

// Segments that cross or touch.
bool SegmentsMeet(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d) {
    const float o1 = Orientation(a, b, c);
    const float o2 = Orientation(a, b, d);
    const float o3 = Orientation(c, d, a);
    const float o4 = Orientation(c, d, b);
    // A proper crossing: each segment's ends lie strictly on opposite sides of the other segment.
    if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) {
        return true;
    }
    // Otherwise they meet only if an end lies on the other segment, which catches touching ends
    // and overlapping collinear edges.
    return (o1 == 0 && WithinBox(a, b, c)) || (o2 == 0 && WithinBox(a, b, d)) ||
           (o3 == 0 && WithinBox(c, d, a)) || (o4 == 0 && WithinBox(c, d, b));
}

// p inside the counter-clockwise triangle abc or on its edges.
bool InTriangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 p) {
    // Edges are inclusive, so a point on the triangle's border counts as inside.
    return Orientation(a, b, p) >= 0 && Orientation(b, c, p) >= 0 && Orientation(c, a, p) >= 0;
}

std::string PolygonError(size_t count, const std::string& what) {
    return "ShapeBatch2D::AddPolygon: the polygon of " + std::to_string(count) + " points " + what +
           "; only simple polygons (no crossing or touching edges) can be drawn";
}

} // namespace

ShapeBatch2D::ShapeBatch2D(RenderResourceContext context) : Drawable2D(context) {}

void ShapeBatch2D::Initialize() {
    Material* material = mRenderContext.materialCache->ProvideShapeMaterial();
    SetMaterialName(material->GetMaterialSettings().materialName);
    ResolveMaterial();
    mMeshData = nullptr;
    mRenderResources->Initialize(mMaterial, nullptr, mRenderContext.textureCache);
}

void ShapeBatch2D::Update(float deltaTime) {
    Drawable2D::Update(deltaTime);
}

uint32_t ShapeBatch2D::CircleSegments(float pixels) {
    constexpr uint32_t kMin = 8;
    constexpr uint32_t kMax = 1024;
    constexpr float kTolerance = 0.25f;
    // Written as a negation so a NaN size also gets the minimum; sizes at or under a quarter pixel
    // get 8 segments.
    if (!(pixels > kTolerance)) {
        return kMin;
    }
    // A chord of angle a strays r (1 - cos(a / 2)) from the circle.
    const float step = 2.0f * std::acos(1.0f - kTolerance / pixels);
    const float segments = std::ceil(2.0f * glm::pi<float>() / step);
    const uint32_t count = segments >= kMax ? kMax : static_cast<uint32_t>(segments);
    // Rounded up to even because a filled circle draws two segments per quad; e.g. 45 becomes 46,
    // and the result is never under 8.
    return std::max(kMin, (count + 1) & ~1u);
}

// Writes one circle into the mapped quads from out and returns the position after its last quad.
// An outline becomes a ring of `segments` quads, and a filled circle becomes segments / 2 fan
// quads. place maps each local point into the space Draw chose.
template <typename Place>
Vertex2D* ShapeBatch2D::WriteCircle(const Circle& circle, uint32_t segments, Vertex2D* out,
                                    const Place& place) const {
    const float step = 2.0f * glm::pi<float>() / static_cast<float>(segments);
    const float c = std::cos(step);
    const float s = std::sin(step);
    const glm::vec4& color = circle.color;
    const glm::vec2 uv{0.0f};
    // The unit direction turned by one step each time instead of a sine and cosine a point.
    glm::vec2 direction{1.0f, 0.0f};
    auto next = [c, s](glm::vec2 d) { return glm::vec2(c * d.x - s * d.y, s * d.x + c * d.y); };
    const float inner = circle.radius - circle.outline;
    // A ring needs a positive inner radius, and an outline as thick as the radius draws a filled
    // disc; this must match the band test in Draw or the quad count mapped there is wrong.
    if (circle.outline > 0.0f && inner > 0.0f) {
        for (uint32_t i = 0; i < segments; ++i) {
            // The last step snaps back to exactly (1,0) so the ring closes without a gap from
            // rounding built up over the rotations.
            const glm::vec2 to = i + 1 == segments ? glm::vec2(1.0f, 0.0f) : next(direction);
            // Corners run outer-from, outer-to, inner-to, inner-from, the same order AddBand uses.
            out[0] = Vertex2D(place(circle.center + circle.radius * direction), color, uv);
            out[1] = Vertex2D(place(circle.center + circle.radius * to), color, uv);
            out[2] = Vertex2D(place(circle.center + inner * to), color, uv);
            out[3] = Vertex2D(place(circle.center + inner * direction), color, uv);
            out += 4;
            direction = to;
        }
        return out;
    }
    // Two fan triangles a quad: centre, p0, p1 and p1, p2, centre.
    const glm::vec2 center = place(circle.center);
    // Each quad covers two steps, which relies on CircleSegments returning an even count.
    for (uint32_t i = 0; i < segments; i += 2) {
        const glm::vec2 middle = next(direction);
        const glm::vec2 to = i + 2 == segments ? glm::vec2(1.0f, 0.0f) : next(middle);
        out[0] = Vertex2D(center, color, uv);
        out[1] = Vertex2D(place(circle.center + circle.radius * direction), color, uv);
        out[2] = Vertex2D(place(circle.center + circle.radius * middle), color, uv);
        out[3] = Vertex2D(place(circle.center + circle.radius * to), color, uv);
        out += 4;
        direction = to;
    }
    return out;
}

void ShapeBatch2D::Draw(const Camera2D& camera) {
    // An empty batch returns before the material check, so an uninitialised empty batch draws
    // nothing instead of throwing.
    if (mShapes.empty()) {
        return;
    }
    if (mMaterial == nullptr) {
        throw std::runtime_error("shape batch was drawn before Initialize");
    }
    Transformations2D transformations;
    transformations.model = mSceneComponent.GetModelMatrix();
    transformations.view = camera.GetWorldView();
    transformations.proj = camera.GetProjectionMatrix();

    // One batch unit in pixels, the larger of the two axes after the batch's scale and the
    // camera's zoom.
    const glm::mat4 toView = transformations.view * transformations.model;
    // The longer of the model-view X and Y columns; e.g. a batch scale of 2 under a view scale of
    // 3 gives 6, so a radius-10 circle is tessellated as 60 pixels.
    const float pixelsPerUnit =
        std::max(glm::length(glm::vec2(toView[0])), glm::length(glm::vec2(toView[1])));
    size_t quadCount = 0;
    // Segment counts are computed once and read by both the counting pass and the writing pass, so
    // the two agree.
    mSegments.resize(mCircles.size());
    for (size_t i = 0; i < mCircles.size(); ++i) {
        mSegments[i] = CircleSegments(mCircles[i].radius * pixelsPerUnit);
    }
    for (const Shape& shape : mShapes) {
        if (!shape.circle) {
            quadCount += shape.quads;
            continue;
        }
        const Circle& circle = mCircles[shape.first];
        const bool band = circle.outline > 0.0f && circle.radius > circle.outline;
        // Must equal what WriteCircle writes: one quad per segment for a ring, one per two
        // segments for a disc.
        quadCount += band ? mSegments[shape.first] : mSegments[shape.first] / 2;
    }

    // With the merged 2D draws the corners go to world space here; otherwise the shaders apply
    // the batch's transformation.
    bool world = false;
    // A null result means the quads go to a separate buffer from MapQuads and are submitted below;
    // world is set when corners must be transformed here.
    Vertex2D* out =
        mRenderResources->MapDrawQuads(quadCount, transformations, mMaterialParameters, world);
    const bool streamed = out != nullptr;
    if (!streamed) {
        out = mRenderResources->MapQuads(quadCount);
    }
    // In world mode only the model's 2D linear part and translation are applied; otherwise place
    // leaves points unchanged.
    const glm::mat2 linear =
        world ? glm::mat2(glm::vec2(transformations.model[0]), glm::vec2(transformations.model[1]))
              : glm::mat2(1.0f);
    const glm::vec2 offset = world ? glm::vec2(transformations.model[3]) : glm::vec2(0.0f);
    auto place = [&linear, &offset](glm::vec2 corner) { return linear * corner + offset; };
    for (const Shape& shape : mShapes) {
        if (shape.circle) {
            out = WriteCircle(mCircles[shape.first], mSegments[shape.first], out, place);
            continue;
        }
        // Each straight shape's corners are contiguous from first, four per quad.
        const Vertex2D* corner = &mCorners[shape.first];
        const Vertex2D* end = corner + 4 * shape.quads;
        for (; corner != end; ++corner, ++out) {
            *out = *corner;
            // Colour and uv are copied as stored; only the position is placed.
            out->position = place(corner->position);
        }
    }
    if (!streamed) {
        mRenderResources->SubmitQuads(transformations, mMaterialParameters, quadCount);
    }
}

// Scratch vectors such as mPolygon, mInset, mRemaining and mSegments are left alone and reused.
void ShapeBatch2D::Clear() {
    mShapes.clear();
    mCorners.clear();
    mCircles.clear();
}

void ShapeBatch2D::BeginShape() {
    Shape shape;
    // Records where this shape's corners start; everything added until EndShape must come in
    // groups of four.
    shape.first = static_cast<uint32_t>(mCorners.size());
    mShapes.push_back(shape);
}

void ShapeBatch2D::EndShape() {
    Shape& shape = mShapes.back();
    // Needs a matching BeginShape; the corners added since then become the quad count.
    shape.quads = static_cast<uint32_t>((mCorners.size() - shape.first) / 4);
}

void ShapeBatch2D::AddQuad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d,
                           const glm::vec4& color) {
    const glm::vec2 uv{0.0f};
    mCorners.emplace_back(a, color, uv);
    mCorners.emplace_back(b, color, uv);
    mCorners.emplace_back(c, color, uv);
    mCorners.emplace_back(d, color, uv);
}

void ShapeBatch2D::AddBand(const std::vector<glm::vec2>& outer, const std::vector<glm::vec2>& inner,
                           const glm::vec4& color) {
    // j trails i by one and wraps, so the last-to-first edge is included; outer and inner must
    // have equal size and matching order.
    for (size_t i = 0, j = outer.size() - 1; i < outer.size(); j = i++) {
        AddQuad(outer[j], outer[i], inner[i], inner[j], color);
    }
}

void ShapeBatch2D::AddLine(glm::vec2 from, glm::vec2 to, float thickness, const glm::vec4& color) {
    const glm::vec2 along = to - from;
    const float length = glm::length(along);
    // The negation also rejects NaN, so a zero-length, zero-thickness or NaN line adds nothing.
    if (!(length > 0.0f) || !(thickness > 0.0f)) {
        return;
    }
    // A perpendicular of length thickness / 2; e.g. (0,0) to (10,0) at thickness 2 gives side
    // (0,1), a 10 x 2 quad.
    const glm::vec2 side = glm::vec2(-along.y, along.x) * (0.5f * thickness / length);
    BeginShape();
    AddQuad(from - side, to - side, to + side, from + side, color);
    EndShape();
}

void ShapeBatch2D::AddRect(glm::vec2 center, glm::vec2 size, const glm::vec4& color,
                           float rotationDegrees, float outline) {
    // Negative sizes are accepted (abs below), but a zero side adds nothing.
    if (!(size.x != 0.0f && size.y != 0.0f)) {
        return;
    }
    const glm::vec2 half = 0.5f * glm::abs(size);
    glm::vec2 right{1.0f, 0.0f};
    glm::vec2 up{0.0f, 1.0f};
    if (rotationDegrees != 0.0f) {
        const float radians = glm::radians(rotationDegrees);
        // right and up are the rotated unit axes, and up stays perpendicular to right.
        right = {std::cos(radians), std::sin(radians)};
        up = {-right.y, right.x};
    }
    auto corners = [&](glm::vec2 h, std::vector<glm::vec2>& out) {
        out.clear();
        out.push_back(center - h.x * right - h.y * up);
        out.push_back(center + h.x * right - h.y * up);
        out.push_back(center + h.x * right + h.y * up);
        out.push_back(center - h.x * right + h.y * up);
    };
    corners(half, mPolygon);
    BeginShape();
    // The outline must be thinner than half the shorter side or the rectangle is filled; e.g. a 10
    // x 4 rectangle with outline 3 has half-side 2 and is filled.
    if (outline > 0.0f && outline < std::min(half.x, half.y)) {
        // The inset shares centre and rotation, shrunk by outline on every side.
        corners(half - glm::vec2(outline), mInset);
        AddBand(mPolygon, mInset, color);
    } else {
        AddQuad(mPolygon[0], mPolygon[1], mPolygon[2], mPolygon[3], color);
    }
    EndShape();
}

void ShapeBatch2D::AddCircle(glm::vec2 center, float radius, const glm::vec4& color,
                             float outline) {
    // The negation also rejects NaN, so a non-positive or NaN radius adds nothing.
    if (!(radius > 0.0f)) {
        return;
    }
    Shape shape;
    shape.circle = true;
    // For a circle, first indexes mCircles rather than mCorners, and quads is not read; Draw
    // derives the count from the segments.
    shape.first = static_cast<uint32_t>(mCircles.size());
    mShapes.push_back(shape);
    Circle circle;
    circle.center = center;
    circle.radius = radius;
    // A negative outline becomes 0, which draws a filled circle.
    circle.outline = std::max(outline, 0.0f);
    circle.color = color;
    mCircles.push_back(circle);
}

void ShapeBatch2D::AddPolygon(const std::vector<glm::vec2>& points, const glm::vec4& color,
                              float outline) {
    const size_t n = points.size();
    // All validation throws std::invalid_argument before anything is added, so a rejected polygon
    // leaves the batch unchanged.
    if (n < 3) {
        throw std::invalid_argument(PolygonError(n, "has fewer than 3 points"));
    }
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        // Also compares the last point with the first, since the edge between them closes the
        // polygon.
        if (points[i] == points[j]) {
            throw std::invalid_argument(PolygonError(n, "repeats a point on an edge"));
        }
    }
    const float area = DoubleArea(points);
    // The negation also rejects NaN; zero area comes, e.g., from all points lying on one line.
    if (!(area != 0.0f)) {
        throw std::invalid_argument(PolygonError(n, "has no area"));
    }
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2 a = points[i];
        const glm::vec2 b = points[(i + 1) % n];
        // Neighbouring edges share a point; they meet wrongly only when folded back on
        // themselves.
        const glm::vec2 after = points[(i + 2) % n];
        // Collinear with the second edge pointing back; e.g. (0,0),(2,0),(1,0) goes right and then
        // back left.
        if (Orientation(a, b, after) == 0 && glm::dot(b - a, after - b) < 0) {
            throw std::invalid_argument(PolygonError(n, "folds back on itself"));
        }
        // Each edge is tested against every later edge that is not its neighbour, and the pair of
        // edge 0 and edge n-1 is skipped because they share point 0.
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) {
                continue;
            }
            if (SegmentsMeet(a, b, points[j], points[(j + 1) % n])) {
                throw std::invalid_argument(PolygonError(n, "has crossing edges (" +
                                                                std::to_string(i) + " and " +
                                                                std::to_string(j) + ")"));
            }
        }
    }

    // Counter-clockwise from here on, so ears and the inward side are the same for both windings.
    mPolygon.assign(points.begin(), points.end());
    // A negative area means clockwise input, which is reversed.
    if (area < 0.0f) {
        std::reverse(mPolygon.begin(), mPolygon.end());
    }
    BeginShape();
    if (outline > 0.0f) {
        mInset.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const glm::vec2 p = mPolygon[i];
            // in and out are the unit directions of the edges entering and leaving p, and their
            // left normals point inward for a counter-clockwise polygon.
            const glm::vec2 in = glm::normalize(p - mPolygon[(i + n - 1) % n]);
            const glm::vec2 out = glm::normalize(mPolygon[(i + 1) % n] - p);
            const glm::vec2 n1{-in.y, in.x};
            const glm::vec2 n2{-out.y, out.x};
            // The dot of this miter with each normal is 1, so the inset edges lie exactly outline
            // away; a right angle gives length √2. The fold-back check keeps 1 + dot from being 0.
            glm::vec2 miter = (n1 + n2) / (1.0f + glm::dot(n1, n2));
            const float length = glm::length(miter);
            if (length > kMaxMiter) {
                miter *= kMaxMiter / length;
            }
            mInset[i] = p + outline * miter;
        }
        AddBand(mPolygon, mInset, color);
        EndShape();
        return;
    }

    // Ear clipping: a convex corner with no other point inside its triangle is cut off until
    // one triangle is left.
    mRemaining.resize(n);
    for (size_t i = 0; i < n; ++i) {
        mRemaining[i] = static_cast<uint32_t>(i);
    }
    size_t i = 0;
    size_t sinceLastCut = 0;
    // sinceLastCut ends the loop after a full pass without an ear, so input that rounding makes
    // ear-less cannot spin forever.
    while (mRemaining.size() > 3 && sinceLastCut < mRemaining.size()) {
        const size_t count = mRemaining.size();
        const glm::vec2 a = mPolygon[mRemaining[(i + count - 1) % count]];
        const glm::vec2 b = mPolygon[mRemaining[i % count]];
        const glm::vec2 c = mPolygon[mRemaining[(i + 1) % count]];
        const float turn = Orientation(a, b, c);
        // Reflex corners are never ears; a zero turn is accepted so collinear middle points get
        // removed.
        bool ear = turn >= 0;
        for (size_t k = 0; ear && k < count; ++k) {
            const glm::vec2 p = mPolygon[mRemaining[k]];
            // The triangle's own corners would count as inside because edges are inclusive, so
            // they are skipped by value.
            ear = p == a || p == b || p == c || !InTriangle(a, b, c, p);
        }
        if (!ear) {
            i = (i + 1) % count;
            ++sinceLastCut;
            continue;
        }
        // A collinear ear is removed without a quad, since it has no area.
        if (turn > 0) {
            // The triangle is stored as a quad with c repeated; the degenerate fourth corner adds
            // no area.
            AddQuad(a, b, c, c, color);
        }
        mRemaining.erase(mRemaining.begin() + static_cast<std::ptrdiff_t>(i % count));
        // After the erase, i already names the corner that followed the cut one, wrapped to the
        // new size.
        i = i % mRemaining.size();
        sinceLastCut = 0;
    }
    // The last triangle; rounding could leave a few more corners without an ear, drawn as a fan.
    for (size_t k = 1; k + 1 < mRemaining.size(); ++k) {
        const glm::vec2 c = mPolygon[mRemaining[k + 1]];
        AddQuad(mPolygon[mRemaining[0]], mPolygon[mRemaining[k]], c, c, color);
    }
    EndShape();
}

// Counts shapes, not quads or corners.
size_t ShapeBatch2D::Count() const {
    return mShapes.size();
}

} // namespace lorvane
