/*
 * Checks how the Vulkan render resources of one drawable are set up from the material, model and
 * texture caches, and how they fail. The fixture builds a project folder with copied shader
 * binaries, a single 4 × 4 texture and a model without meshes, makes it the current directory, and
 * only then starts the GPU fixture and fills the caches. Teardown waits for the device and
 * releases the resources before the caches, and the caches before the base fixture.
 */
#include "vulkan_render_resources.h"

#include "gpu_fixture.h"
#include "image_data.h"
#include "material.h"
#include "material_cache.h"
#include "model_cache.h"
#include "model_fixtures.h"
#include "texture_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;

// The caches a drawable's resources draw from, filled from a project root made here: the
// built-in shaders, one texture, and a model file without meshes.
class VulkanRenderResourcesTest : public test::GpuTest {
protected:
    void SetUp() override {
        // The compiled shaders come from the build folder and are copied for just the three
        // materials the tests use.
        const fs::path shaders = fs::path(LORVANE_BINARY_DIR) / "Content" / "Shaders";
        for (const char* material : {"Quad2D", "BasicTexture3D", "FlatColorFiltering"}) {
            for (const char* stage : {"_vert.spv", "_frag.spv"}) {
                const std::string file = std::string(material) + stage;
                const fs::path to = mProject.Path() / "Content/Shaders" / material / file;
                fs::create_directories(to.parent_path());
                fs::copy_file(shaders / material / file, to);
            }
        }
        ImageData texture(4, 4);
        texture.Fill(Color(10, 20, 30));
        fs::create_directories(mProject.Path() / "Content/Textures");
        texture.WritePngFile(
            (mProject.Path() / "Content/Textures/PNG_transparency_demonstration_1.png").c_str());
        test::WriteFbx(test::FixtureScene{}, mProject.Path() / "Content/Models/Empty.fbx");
        // Held as a member, so the change of directory lasts until the fixture itself is
        // destroyed.
        mCwd = std::make_unique<test::ScopedCurrentPath>(mProject.Path());

        GpuTest::SetUp();
        mTextures = std::make_unique<TextureCache>(&Renderer());
        mModels = std::make_unique<ModelCache>(&Renderer());
        mModels->CreateQuad2D();
        mTextures->LoadTexturesFromFolder((mProject.Path() / "Content/Textures").string());
        mModels->LoadModelsFromFolder((mProject.Path() / "Content/Models").string());
        mMaterials = std::make_unique<MaterialCache>(&Renderer());
        mMaterials->CreateBuildInMaterials();
    }

    void TearDown() override {
        // The device must be idle before the resources and caches it may still be using are
        // destroyed.
        Renderer().WaitIdle();
        // The drawable's resources go first, since they draw from the caches released next.
        if (mResources) {
            mResources->Shutdown();
            mResources.reset();
        }
        mMaterials->ReleaseAll();
        mModels->ReleaseAll();
        mTextures->ReleaseAll();
        mMaterials.reset();
        mModels.reset();
        mTextures.reset();
        GpuTest::TearDown();
    }

    VulkanRenderResources& NewResources() {
        // Replacing the pointer destroys any earlier resources, so each loop case calls Shutdown
        // before asking for new ones.
        mResources.reset(static_cast<VulkanRenderResources*>(Renderer().ProvideRenderResources()));
        return *mResources;
    }

    test::TempDir mProject;
    std::unique_ptr<test::ScopedCurrentPath> mCwd;
    std::unique_ptr<TextureCache> mTextures;
    std::unique_ptr<ModelCache> mModels;
    std::unique_ptr<MaterialCache> mMaterials;
    std::unique_ptr<VulkanRenderResources> mResources;
};

// SubmitResources edits the 3D record in place: its proj[1][1] of 0.5 comes back as -0.5, while
// the 2D record keeps 0.5.
TEST_F(VulkanRenderResourcesTest, OnlyTheThreeDimensionalRecordHasItsYFlipped) {
    VulkanRenderResources& resources = NewResources();
    resources.Initialize(mMaterials->GetMaterial("Quad2D"),
                         mModels->GetMeshResources("Quad2D").get(), mTextures.get());
    const PackedMaterialData noParameters;
    Transformations2D flat;
    flat.proj[1][1] = 0.5f;
    Transformations3D deep;
    deep.proj[1][1] = 0.5f;
    ASSERT_TRUE(DrawOneFrame([&](VkCommandBuffer) {
        resources.SubmitResources(flat, noParameters);
        resources.SubmitResources(deep, noParameters);
    }));
    EXPECT_FLOAT_EQ(flat.proj[1][1], 0.5f);
    EXPECT_FLOAT_EQ(deep.proj[1][1], -0.5f);
}

TEST_F(VulkanRenderResourcesTest, NothingIsCreatedWithoutAMaterialAndShutdownRepeats) {
    VulkanRenderResources& resources = NewResources();
    // With a null material Initialize creates nothing, so both Shutdown calls have nothing to
    // destroy and a later submit throws.
    resources.Initialize(nullptr, nullptr, mTextures.get());
    resources.Shutdown();
    resources.Shutdown();
    Transformations2D record;
    EXPECT_THROW(resources.SubmitResources(record, PackedMaterialData{}), std::runtime_error);
}

TEST_F(VulkanRenderResourcesTest, MissingTextureAndEmptyMeshAreNamed) {
    struct Case {
        const char* material;
        const char* mesh;
        const char* expected;
    };
    const Case cases[] = {
        // FlatColorFiltering samples "D4FontTextureSegoeScript", which this project lacks.
        {"FlatColorFiltering", "Quad2D",
         "texture \"D4FontTextureSegoeScript\" of material \"FlatColorFiltering\" is not "
         "loaded"},
        {"Quad2D", "Empty", "has no vertices or indices on the GPU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        VulkanRenderResources& resources = NewResources();
        // Initialize must throw for each case; only a substring of the message is compared.
        try {
            resources.Initialize(mMaterials->GetMaterial(c.material),
                                 mModels->GetMeshResources(c.mesh).get(), mTextures.get());
            FAIL() << "expected an exception";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << error.what();
        }
        // Shutdown follows the failed Initialize so anything it created before throwing is
        // destroyed.
        resources.Shutdown();
    }
}

} // namespace
} // namespace lorvane
