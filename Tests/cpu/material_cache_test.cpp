/*
 * Checks MaterialCache against a RecordingRenderer, whose materialEvents list logs each
 * initialize, shutdown and destroy that a material's render resources go through. The cache
 * creates built-in materials and adds, replaces and removes named ones. It can also release all
 * resources while keeping the entries, and derive instanced variants, which Sprite2D materials
 * refuse. Several tests clear the event log after setup, so later expectations see only the events
 * their own step caused.
 */
#include "material_cache.h"

#include "material.h"
#include "recording_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {
namespace {

using test::MaterialBackendEvent;
using test::RecordingRenderer;

// Names of the materials whose backends were initialised, in order.
std::vector<std::string> InitializedMaterials(const RecordingRenderer& renderer) {
    std::vector<std::string> names;
    for (const MaterialBackendEvent& event : renderer.materialEvents) {
        // Reads the name through the material pointer held by the event, so the materials must
        // still be alive when this is called.
        if (event.what == "initialize") {
            names.push_back(event.material->GetMaterialSettings().materialName);
        }
    }
    return names;
}

size_t CountEvents(const RecordingRenderer& renderer, const std::string& what) {
    return std::count_if(renderer.materialEvents.begin(), renderer.materialEvents.end(),
                         [&](const MaterialBackendEvent& event) { return event.what == what; });
}

TEST(MaterialCacheTest, AWindowRebuildLeavesEveryPipelineAlone) {
    RecordingRenderer renderer;
    MaterialCache cache(&renderer);
    cache.CreateBuildInMaterials();
    // The cache registers no observer with the renderer; the rebuild below then logs no material
    // event, and the built-in pipelines stay in place.
    EXPECT_TRUE(renderer.observers.empty());
    // Clears the build events so only what the rebuild causes is checked.
    renderer.materialEvents.clear();
    renderer.RebuildResources();
    EXPECT_TRUE(renderer.materialEvents.empty());
    EXPECT_NE(cache.GetMaterial("Quad2D")->GetMaterialRenderResources(), nullptr);
}

TEST(MaterialCacheTest, BuiltInMaterialsAreBuiltOneAfterAnother) {
    RecordingRenderer renderer;
    MaterialCache cache(&renderer);
    cache.CreateBuildInMaterials();

    struct Expected {
        const char* name;
        MaterialDomain domain;
        const char* texture;
        // The sprite blends, so its colour's alpha is opacity, and its draws merge.
        BlendMode blendMode;
        bool batchable;
    };
    const Expected expected[] = {
        {"BasicTexture3D", MaterialDomain::Surface3D, "test_cube_color", BlendMode::Opaque, false},
        {"FlatColorFiltering", MaterialDomain::Surface3D, "D4FontTextureSegoeScript",
         BlendMode::Opaque, false},
        {"Quad2D", MaterialDomain::Sprite2D, "PNG_transparency_demonstration_1",
         BlendMode::Translucent, true},
    };
    // Collected in the table's order so it can be compared with the order of the initialize
    // events.
    std::vector<std::string> order;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        order.push_back(e.name);
        Material* material = cache.GetMaterial(e.name);
        ASSERT_NE(material, nullptr);
        const MaterialSettings settings = material->GetMaterialSettings();
        EXPECT_EQ(settings.materialDomain, e.domain);
        EXPECT_EQ(settings.blendMode, e.blendMode);
        EXPECT_EQ(settings.batchable, e.batchable);
        EXPECT_EQ(settings.shadingModel, ShadingModel::Unlit);
        EXPECT_EQ(material->GetTextures(), std::vector<std::string>{e.texture});
        EXPECT_NE(material->GetMaterialRenderResources(), nullptr);
    }
    // Each pipeline is built with the material's texture already listed.
    EXPECT_EQ(InitializedMaterials(renderer), order);
    // Every logged event is an initialize, so building the built-ins shuts nothing down; each has
    // exactly one texture and no parameters.
    for (const MaterialBackendEvent& event : renderer.materialEvents) {
        ASSERT_EQ(event.what, "initialize");
        EXPECT_EQ(event.textureCount, 1u);
        EXPECT_EQ(event.parameterBlockSize, 0u);
    }
}

TEST(MaterialCacheTest, AddGetAndRemove) {
    RecordingRenderer renderer;
    MaterialCache cache(&renderer);

    MaterialSettings unnamed;
    cache.AddMaterial(unnamed);
    EXPECT_EQ(cache.GetMaterial(""), nullptr);

    MaterialSettings settings;
    settings.materialName = "Glass";
    settings.blendMode = BlendMode::Translucent;
    cache.AddMaterial(settings);
    Material* first = cache.GetMaterial("Glass");
    ASSERT_NE(first, nullptr);
    first->AddTexture("glass");

    // The same name again replaces the entry with a bare material.
    settings.blendMode = BlendMode::Opaque;
    cache.AddMaterial(settings);
    Material* second = cache.GetMaterial("Glass");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetMaterialSettings().blendMode, BlendMode::Opaque);
    EXPECT_TRUE(second->GetTextures().empty());
    // The replacement has not been initialised yet, so it has no render resources.
    EXPECT_EQ(second->GetMaterialRenderResources(), nullptr);

    EXPECT_EQ(cache.GetMaterial("Nothing"), nullptr);
    // Removing a name that is not present changes nothing; the Glass entry keeps the same address.
    cache.RemoveMaterial("Nothing");
    EXPECT_EQ(cache.GetMaterial("Glass"), second);

    // Initialised first so that removal has resources to release, which shows up as a shutdown
    // followed by a destroy.
    second->InitializeRenderResources();
    renderer.materialEvents.clear();
    cache.RemoveMaterial("Glass");
    EXPECT_EQ(cache.GetMaterial("Glass"), nullptr);
    ASSERT_EQ(renderer.materialEvents.size(), 2u);
    EXPECT_EQ(renderer.materialEvents[0].what, "shutdown");
    EXPECT_EQ(renderer.materialEvents[1].what, "destroy");
}

TEST(MaterialCacheTest, ReleaseAllKeepsEveryMaterial) {
    RecordingRenderer renderer;
    MaterialCache cache(&renderer);
    cache.CreateBuildInMaterials();
    MaterialSettings settings;
    settings.materialName = "HostMaterial"; // never initialised by its host
    cache.AddMaterial(settings);

    // Releases resources but keeps every entry: only the three built-ins had been initialised, so
    // three shutdowns are logged and the host material adds none.
    cache.ReleaseAll();
    for (const char* name : {"BasicTexture3D", "FlatColorFiltering", "Quad2D", "HostMaterial"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(cache.GetMaterial(name), nullptr);
        EXPECT_EQ(cache.GetMaterial(name)->GetMaterialRenderResources(), nullptr);
    }
    EXPECT_EQ(CountEvents(renderer, "shutdown"), 3u);

    // A window rebuild brings none of them back: only their owners do.
    renderer.materialEvents.clear();
    renderer.RebuildResources();
    EXPECT_EQ(cache.GetMaterial("Quad2D")->GetMaterialRenderResources(), nullptr);
    EXPECT_EQ(CountEvents(renderer, "initialize"), 0u);
}

TEST(MaterialCacheTest, InstancedVariantCopiesItsBaseOnce) {
    RecordingRenderer renderer;
    MaterialCache cache(&renderer);
    MaterialSettings settings;
    settings.materialName = "Stone";
    settings.shaderName = "Rock";
    settings.readsLighting = true;
    cache.AddMaterial(settings);
    Material& stone = *cache.GetMaterial("Stone");
    stone.SetVec4("baseColor", {0.5f, 0.6f, 0.7f, 1.0f});
    stone.SetFloat("shininess", 8.0f);
    stone.AddTexture("granite");
    stone.AddTexture("moss");

    // Asking for the instanced form builds a copy named with ":Instanced" appended and with
    // "Instanced" appended to the shader name, then initialises it.
    Material* instanced = cache.ProvideMaterial("Stone", nullptr, true);
    ASSERT_NE(instanced, nullptr);
    const MaterialSettings copied = instanced->GetMaterialSettings();
    EXPECT_EQ(copied.materialName, "Stone:Instanced");
    EXPECT_EQ(copied.shaderName, "RockInstanced");
    EXPECT_TRUE(copied.instanced);
    EXPECT_TRUE(copied.readsLighting);
    // The same block byte for byte, so the shaders declare it the same way.
    EXPECT_EQ(instanced->PackMaterialParameters().buffer, stone.PackMaterialParameters().buffer);
    EXPECT_EQ(instanced->GetTextures(), stone.GetTextures());
    EXPECT_NE(instanced->GetMaterialRenderResources(), nullptr);

    // Later requests return the existing variant rather than a new copy, a false flag returns the
    // base itself, and an unknown name returns null.
    EXPECT_EQ(cache.ProvideMaterial("Stone", nullptr, true), instanced);
    EXPECT_EQ(cache.ProvideMaterial("Stone", nullptr, false), &stone);
    EXPECT_EQ(cache.ProvideMaterial("Nothing", nullptr, true), nullptr);
    // Only the variant was initialised; the base Stone material never was.
    EXPECT_EQ(InitializedMaterials(renderer), std::vector<std::string>{"Stone:Instanced"});
}

TEST(MaterialCacheTest, SpriteMaterialsHaveNoInstancedVariant) {
    RecordingRenderer renderer;
    MaterialCache cache(&renderer);
    cache.CreateBuildInMaterials();
    try {
        // Quad2D is a Sprite2D material, so the request throws and no variant entry is left behind
        // under its instanced name.
        cache.ProvideInstancedMaterial(*cache.GetMaterial("Quad2D"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "material \"Quad2D\" cannot draw instances: only Surface3D materials can");
    }
    EXPECT_EQ(cache.GetMaterial("Quad2D:Instanced"), nullptr);
}

} // namespace
} // namespace lorvane
