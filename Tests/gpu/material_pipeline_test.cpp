#include "gpu_fixture.h"
#include "material.h"
#include "material_cache.h"
#include "test_support.h"
#include "utility.h"
#include "vertex_declarations.h"
#include "vulkan_material_resources.h"
#include "vulkan_renderer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::WindowPixels;

const char* const kBuiltInNames[] = {"BasicTexture3D", "FlatColorFiltering", "Quad2D"};

void CopyFolder(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (fs::is_directory(entry.path())) {
            CopyFolder(entry.path(), target);
        } else {
            fs::copy_file(entry.path(), target);
        }
    }
}

// Copies one material's shader pair under another material name.
void CopyShaderPair(const fs::path& shaders, const std::string& from, const std::string& to) {
    fs::create_directories(shaders / to);
    for (const char* stage : {"_vert.spv", "_frag.spv"}) {
        fs::copy_file(shaders / from / (from + stage), shaders / to / (to + stage));
    }
}

VulkanMaterialResources* Backend(Material* material) {
    return static_cast<VulkanMaterialResources*>(material->GetMaterialRenderResources());
}

void ExpectBuilt(Material* material) {
    ASSERT_NE(material, nullptr);
    VulkanMaterialResources* backend = Backend(material);
    ASSERT_NE(backend, nullptr);
    EXPECT_NE(backend->GetDescriptorSetLayout(), VK_NULL_HANDLE);
    EXPECT_NE(backend->GetPipelineLayout(), VK_NULL_HANDLE);
    EXPECT_NE(backend->GetPipeline(), VK_NULL_HANDLE);
}

MaterialSettings Settings(const std::string& name, MaterialDomain domain, BlendMode blendMode) {
    MaterialSettings settings;
    settings.materialName = name;
    settings.materialDomain = domain;
    settings.blendMode = blendMode;
    settings.shadingModel = ShadingModel::Unlit;
    return settings;
}

// A project root holding the built-in shaders (and the tests' own) as the build staged them,
// made the working directory for the test. The material cache lives inside the test and is
// released before the renderer shuts down.
class MaterialPipelineTest : public test::GpuTest {
protected:
    void SetUp() override {
        test::GpuTest::SetUp();
        mShaders = mRoot.Path() / "Content" / "Shaders";
        CopyFolder(fs::path(LORVANE_BINARY_DIR) / "Content" / "Shaders", mShaders);
        CopyFolder(fs::path(LORVANE_BINARY_DIR) / "Tests" / "Content" / "Shaders", mShaders);
        mCwd = std::make_unique<test::ScopedCurrentPath>(mRoot.Path());
        mCache = std::make_unique<MaterialCache>(&Renderer());
    }

    void TearDown() override {
        if (mCache) {
            Renderer().WaitIdle();
            mCache->ReleaseAll();
            mCache.reset();
        }
        mCwd.reset();
        test::GpuTest::TearDown();
    }

    // Resizes the window and draws until the swap chain has been rebuilt at the new size.
    void ResizeAndRebuild(int width, int height) {
        glfwSetWindowSize(NativeWindow(), width, height);
        ASSERT_TRUE(test::PumpEventsUntil(Window(), [&] { return Window().IsFramebufferResized(); }));
        for (int i = 0; i < 10 && (Renderer().GetSwapChainExtent().width != uint32_t(width) ||
                                   Renderer().GetSwapChainExtent().height != uint32_t(height));
             ++i) {
            DrawOneFrame();
        }
        ASSERT_EQ(Renderer().GetSwapChainExtent().width, uint32_t(width));
        ASSERT_EQ(Renderer().GetSwapChainExtent().height, uint32_t(height));
    }

    test::TempDir mRoot;
    fs::path mShaders;
    std::unique_ptr<test::ScopedCurrentPath> mCwd;
    std::unique_ptr<MaterialCache> mCache;
};

TEST_F(MaterialPipelineTest, BuiltInMaterialsBuildFromTheShaderFolder) {
    mCache->CreateBuildInMaterials();
    for (const char* name : kBuiltInNames) {
        SCOPED_TRACE(name);
        ExpectBuilt(mCache->GetMaterial(name));
    }
    EXPECT_TRUE(DrawOneFrame());
}

TEST_F(MaterialPipelineTest, LayoutsFollowTheMaterialsParametersAndTextures) {
    // Each material's shaders declare exactly the bindings its layout must have, so a layout
    // with another numbering or type is reported by validation when the pipeline is built.
    CopyShaderPair(mShaders, "Quad2D", "Sprite One");
    CopyShaderPair(mShaders, "Quad2D", "Sprite Glass");
    CopyShaderPair(mShaders, "BasicTexture3D", "Glass Surface");

    struct Case {
        const char* name;
        MaterialDomain domain;
        BlendMode blendMode;
        bool parameters;
        std::vector<const char*> textures;
    };
    const Case cases[] = {
        {"Sprite One", MaterialDomain::Sprite2D, BlendMode::Opaque, false, {"sprite"}},
        {"Sprite Glass", MaterialDomain::Sprite2D, BlendMode::Translucent, false, {"sprite"}},
        {"ParameterSurface", MaterialDomain::Surface3D, BlendMode::Opaque, true,
         {"base", "detail"}},
        {"Glass Surface", MaterialDomain::Surface3D, BlendMode::Translucent, false, {"glass"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mCache->AddMaterial(Settings(c.name, c.domain, c.blendMode));
        Material* material = mCache->GetMaterial(c.name);
        ASSERT_NE(material, nullptr);
        if (c.parameters) {
            material->SetVec4("tint", {1.0f, 1.0f, 1.0f, 1.0f});
        }
        for (const char* texture : c.textures) {
            material->AddTexture(texture);
        }
        material->InitializeRenderResources();
        ExpectBuilt(material);
    }
}

TEST_F(MaterialPipelineTest, BuiltInMaterialsBuildFromAnArchiveMadeByThePacker) {
    const fs::path packer = fs::path(LORVANE_BINARY_DIR) / "Tools" / "lorvane_pack" / "lorvane-pack";
    ASSERT_TRUE(fs::exists(packer)) << "build the lorvane-pack tool first: " << packer;
    const fs::path content = mRoot.Path() / "Content";
    const std::string command = "\"" + packer.string() + "\" \"" + content.string() + "\" >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Without the loose files, every shader must come out of the archive.
    fs::remove_all(mShaders);
    ASSERT_TRUE(Utility::IsPackageProvided());

    mCache->CreateBuildInMaterials();
    for (const char* name : kBuiltInNames) {
        SCOPED_TRACE(name);
        ExpectBuilt(mCache->GetMaterial(name));
    }
}

TEST_F(MaterialPipelineTest, MissingShaderFileStopsTheBuiltInMaterials) {
    fs::remove(mShaders / "Quad2D" / "Quad2D_vert.spv");
    try {
        mCache->CreateBuildInMaterials();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to open shader binary file!");
    }
    // The materials built before the failure stay; the failed one holds no pipeline.
    ExpectBuilt(mCache->GetMaterial("BasicTexture3D"));
    ExpectBuilt(mCache->GetMaterial("FlatColorFiltering"));
    Material* quad = mCache->GetMaterial("Quad2D");
    ASSERT_NE(quad, nullptr);
    ASSERT_NE(Backend(quad), nullptr);
    EXPECT_EQ(Backend(quad)->GetPipeline(), VK_NULL_HANDLE);
}

TEST_F(MaterialPipelineTest, EmptyShaderFileIsRefusedBeforeAnyPipelineIsBuilt) {
    const fs::path empty = mShaders / "Quad2D" / "Quad2D_frag.spv";
    fs::remove(empty);
    std::ofstream(empty.string()).close();
    try {
        mCache->CreateBuildInMaterials();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string expected = "material \"Quad2D\": shader binary \"" +
                                     fs::canonical(empty).string() + "\" is missing or empty";
        EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(Backend(mCache->GetMaterial("Quad2D"))->GetPipeline(), VK_NULL_HANDLE);
}

TEST_F(MaterialPipelineTest, MissingArchiveEntryNamesTheMaterialAndTheEntry) {
    // The packer reports the material folder missing a shader and packs the rest.
    fs::remove(mShaders / "FlatColorFiltering" / "FlatColorFiltering_frag.spv");
    const fs::path packer = fs::path(LORVANE_BINARY_DIR) / "Tools" / "lorvane_pack" / "lorvane-pack";
    const std::string command = "\"" + packer.string() + "\" \"" +
                                (mRoot.Path() / "Content").string() + "\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove_all(mShaders);

    try {
        mCache->CreateBuildInMaterials();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "material \"FlatColorFiltering\": shader binary "
                               "\"Shaders/FlatColorFiltering/FlatColorFiltering_frag.spv\" is "
                               "missing or empty");
    }
    ExpectBuilt(mCache->GetMaterial("BasicTexture3D"));
    EXPECT_EQ(Backend(mCache->GetMaterial("FlatColorFiltering"))->GetPipeline(), VK_NULL_HANDLE);
    EXPECT_EQ(mCache->GetMaterial("Quad2D"), nullptr);
}

TEST_F(MaterialPipelineTest, RemoveReleaseAndRebuildThroughTheCache) {
    mCache->CreateBuildInMaterials();
    // A host material that was never initialised gets its pipeline at the next rebuild.
    CopyShaderPair(mShaders, "Quad2D", "Late Sprite");
    mCache->AddMaterial(Settings("Late Sprite", MaterialDomain::Sprite2D, BlendMode::Opaque));
    mCache->GetMaterial("Late Sprite")->AddTexture("sprite");

    mCache->RemoveMaterial("FlatColorFiltering");
    EXPECT_EQ(mCache->GetMaterial("FlatColorFiltering"), nullptr);
    mCache->RemoveMaterial("FlatColorFiltering");

    mCache->ReleaseAll();
    for (const char* name : {"BasicTexture3D", "Quad2D", "Late Sprite"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(mCache->GetMaterial(name), nullptr);
        EXPECT_EQ(mCache->GetMaterial(name)->GetMaterialRenderResources(), nullptr);
    }

    ResizeAndRebuild(400, 300);
    for (const char* name : {"BasicTexture3D", "Quad2D", "Late Sprite"}) {
        SCOPED_TRACE(name);
        ExpectBuilt(mCache->GetMaterial(name));
    }
    EXPECT_EQ(mCache->GetMaterial("FlatColorFiltering"), nullptr);
}

} // namespace
} // namespace lorvane
