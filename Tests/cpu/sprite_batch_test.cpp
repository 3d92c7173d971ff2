/*
 * Checks SpriteBatch2D's list of sprite instances and what one Draw sends through the recording
 * doubles: four corner vertices per sprite, the model, view and projection matrices, and the
 * material picked at Initialize. SetUp registers two Sprite2D materials and one Surface3D
 * material, so a wrong material is refused by its domain, except the "Missing" case, which is not
 * registered at all. ProbeBatch exposes the protected render-resource backend, so tests can see
 * what Initialize handed to it.
 */
#include "sprite_batch_2d.h"

#include "camera_2d.h"
#include "i_application.h"
#include "material.h"
#include "material_cache.h"
#include "model_cache.h"
#include "recording_doubles.h"
#include "texture_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace lorvane {
namespace {

// Reaches the recording backend the batch owns.
class ProbeBatch : public SpriteBatch2D {
public:
    using SpriteBatch2D::SpriteBatch2D;
    // The downcast is unchecked: it relies on the recording renderer having made mRenderResources
    // as a RecordingRenderResources, and it is only used after Initialize.
    test::RecordingRenderResources& Backend() {
        return static_cast<test::RecordingRenderResources&>(*mRenderResources);
    }
};

struct SpriteBatchTest : ::testing::Test, test::RecordingCaches {
    Camera2D camera{app};

    void SetUp() override {
        camera.Initialize();
        // Each pair binds a material name and its domain; only the name and the domain are set on
        // the settings.
        for (auto [name, domain] : {std::pair{"Quad2D", MaterialDomain::Sprite2D},
                                    std::pair{"HostSprite", MaterialDomain::Sprite2D},
                                    std::pair{"Surface", MaterialDomain::Surface3D}}) {
            MaterialSettings settings;
            settings.materialName = name;
            settings.materialDomain = domain;
            materials.AddMaterial(settings);
        }
    }
};

void ExpectVec2(const glm::vec2& actual, const glm::vec2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

TEST_F(SpriteBatchTest, AddAtCountAndClearKeepTheSpritesInOrder) {
    // Add, At, Count and Clear work without Initialize.
    SpriteBatch2D batch(context);
    EXPECT_EQ(batch.Count(), 0u);
    SpriteInstance first;
    first.position = {1.0f, 2.0f};
    SpriteInstance second;
    second.position = {3.0f, 4.0f};
    // Add returns the index the new sprite holds.
    EXPECT_EQ(batch.Add(first), 0u);
    EXPECT_EQ(batch.Add(second), 1u);
    EXPECT_EQ(batch.Count(), 2u);
    EXPECT_EQ(batch.At(1).position, glm::vec2(3.0f, 4.0f));
    // At returns a reference, so writing through it changes the stored sprite.
    batch.At(0).position = {5.0f, 6.0f};
    EXPECT_EQ(batch.At(0).position, glm::vec2(5.0f, 6.0f));
    // At checks its bounds and throws std::out_of_range one past the end; after Clear, index 0 is
    // past the end too.
    EXPECT_THROW(batch.At(2), std::out_of_range);
    batch.Clear();
    EXPECT_EQ(batch.Count(), 0u);
    EXPECT_THROW(batch.At(0), std::out_of_range);
}

TEST_F(SpriteBatchTest, AnEmptyBatchAsksTheRendererForNothing) {
    SpriteBatch2D batch(context);
    batch.Initialize();
    // Counting calls, not just submissions, shows that an empty batch makes no renderer call at
    // all, both before any Add and after Clear.
    const size_t callsBefore = renderer.drawableLog.calls.size();
    batch.Draw(camera);
    batch.Add(SpriteInstance{});
    batch.Clear();
    batch.Draw(camera);
    EXPECT_EQ(renderer.drawableLog.calls.size(), callsBefore);
    EXPECT_TRUE(renderer.drawableLog.submissions.empty());
}

TEST_F(SpriteBatchTest, InitialisesWithoutAMeshAndWithTheChosenSpriteMaterial) {
    struct Case {
        const char* material; // null keeps the default
        const char* expected;
    };
    // With no material set, the batch falls back to "Quad2D".
    for (const Case& c : {Case{nullptr, "Quad2D"}, Case{"HostSprite", "HostSprite"}}) {
        SCOPED_TRACE(c.expected);
        ProbeBatch batch(context);
        if (c.material != nullptr) {
            batch.SetMaterialName(c.material);
        }
        batch.Initialize();
        // The backend gets the material, no mesh (the quads are streamed) and the textures.
        EXPECT_EQ(batch.Backend().material, materials.GetMaterial(c.expected));
        // A null mesh means the quads come from the streamed vertices alone.
        EXPECT_EQ(batch.Backend().meshData, nullptr);
        EXPECT_EQ(batch.Backend().textureCache, &textures);
    }
}

TEST_F(SpriteBatchTest, RefusesMaterialsItCannotDraw) {
    struct Case {
        const char* material;
        const char* message;
    };
    // "Surface" exists but belongs to the Surface3D domain; "Missing" was never added to the
    // cache.
    const Case cases[] = {
        {"Surface", "sprite batch material \"Surface\" is not of the Sprite2D domain"},
        {"Missing", "drawable material \"Missing\" is not in the material cache: add it before "
                    "initialising the drawable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        SpriteBatch2D batch(context);
        batch.SetMaterialName(c.material);
        try {
            batch.Initialize();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // After a failed Initialize, a batch that holds a sprite still throws on Draw instead of
        // drawing.
        batch.Add(SpriteInstance{});
        EXPECT_THROW(batch.Draw(camera), std::runtime_error);
    }
}

TEST_F(SpriteBatchTest, WritesFourCornersPerSpriteWithColourUvAndRotation) {
    SpriteBatch2D batch(context);
    batch.Initialize();
    SpriteInstance plain;
    plain.position = {10.0f, 20.0f};
    plain.size = {4.0f, 2.0f};
    plain.color = {0.25f, 0.5f, 0.75f, 1.0f};
    plain.uvRect = {0.1f, 0.2f, 0.3f, 0.4f};
    SpriteInstance turned;
    turned.position = {-5.0f, 0.0f};
    turned.size = {2.0f, 4.0f};
    turned.rotation = 90.0f;
    batch.Add(plain);
    batch.Add(turned);
    // The batch's position must not be baked into the vertices; corner 0 still lands at 8, not
    // 108.
    batch.SetPosition({100.0f, 0.0f});
    batch.Draw(camera);

    ASSERT_EQ(renderer.drawableLog.submissions.size(), 1u);
    const auto& submission = renderer.drawableLog.submissions[0];
    ASSERT_EQ(submission.quadVertices.size(), 8u);
    const Vertex2D* v = submission.quadVertices.data();
    // Bottom-left, bottom-right, top-right, top-left; the top shows v0.
    ExpectVec2(v[0].position, {8.0f, 19.0f});
    ExpectVec2(v[1].position, {12.0f, 19.0f});
    ExpectVec2(v[2].position, {12.0f, 21.0f});
    ExpectVec2(v[3].position, {8.0f, 21.0f});
    // The uvRect reads as (u0, v0, u1, v1): the bottom corners take v1 = 0.4 and the top corners
    // v0 = 0.2.
    ExpectVec2(v[0].textureCoordinates, {0.1f, 0.4f});
    ExpectVec2(v[1].textureCoordinates, {0.3f, 0.4f});
    ExpectVec2(v[2].textureCoordinates, {0.3f, 0.2f});
    ExpectVec2(v[3].textureCoordinates, {0.1f, 0.2f});
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(v[corner].color, plain.color);
    }
    // A quarter turn counter-clockwise: the 2 x 4 sprite lies 4 wide and 2 high, its
    // bottom-left corner now at the bottom-right.
    ExpectVec2(v[4].position, {-3.0f, -1.0f});
    ExpectVec2(v[5].position, {-3.0f, 1.0f});
    ExpectVec2(v[6].position, {-7.0f, 1.0f});
    ExpectVec2(v[7].position, {-7.0f, -1.0f});
    // The batch's own transform travels as the model matrix; the camera's as view and proj.
    EXPECT_EQ(submission.model, batch.GetTransform().GetModelMatrix());
    EXPECT_EQ(submission.view, camera.GetWorldView());
    EXPECT_EQ(submission.proj, camera.GetProjectionMatrix());
}

} // namespace
} // namespace lorvane
