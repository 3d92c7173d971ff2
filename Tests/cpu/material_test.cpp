/*
 * Checks how Material packs its named float, vec3 and vec4 parameters into a std140-style block,
 * keeps its settings and texture list, and creates and releases its render resources through a
 * RecordingRenderer. The packing cases are a table of set-up steps with the expected layout
 * entries, offsets, sizes, values and total size. The test reads each value back from the buffer
 * and demands zero in every byte that no entry covers. The resource tests read the renderer's
 * event log to check the order of initialize, shutdown and destroy calls and each backend id.
 */
#include "material.h"

#include "recording_doubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace lorvane {

// Reaches the private std140 rules.
struct MaterialStd140Probe {
    // Sits in lorvane rather than the unnamed namespace, since Material's private members can only
    // be reached under this exact name.
    static size_t Align(MaterialParameterLayoutEntry::Type type) {
        return Material::std140_align(type);
    }
    static size_t Size(MaterialParameterLayoutEntry::Type type) {
        return Material::std140_size(type);
    }
};

namespace {

using Type = MaterialParameterLayoutEntry::Type;
using test::MaterialBackendEvent;
using test::RecordingRenderer;

// Every material in these tests uses these settings; KeepsItsSettingsAndTextureList checks that
// they come back unchanged.
MaterialSettings MakeSettings(const std::string& name) {
    MaterialSettings settings;
    settings.materialName = name;
    settings.materialDomain = MaterialDomain::Sprite2D;
    settings.blendMode = BlendMode::Translucent;
    settings.shadingModel = ShadingModel::Unlit;
    return settings;
}

struct ExpectedEntry {
    std::string name;
    size_t offset;
    size_t size;
    Type type;
    std::vector<float> values;
};

struct PackingCase {
    const char* name;
    // Applied to a fresh material before packing; the order of its calls is part of what each case
    // tests.
    std::function<void(Material&)> setUp;
    std::vector<ExpectedEntry> layout;
    size_t bufferSize;
};

// Built once on first call and returned by reference to every caller.
const std::vector<PackingCase>& PackingCases() {
    // Floats come first, in the order their names were first set, then vec3s, then vec4s, whatever
    // the order of the Set calls. Floats take 4 bytes each; each vec3 and vec4 starts on a 16-byte
    // boundary and takes a 16-byte slot. For example, floats a and b end at 8, so vec3 c moves to
    // 16 and its slot ends at 32, where vec4 d starts, giving 48. The buffer ends right after the
    // last value, so a lone float gives 4 bytes.
    static const std::vector<PackingCase> cases = {
        {"no parameters", [](Material&) {}, {}, 0},
        {"floats a, b, vec3 c, vec4 d",
         [](Material& m) {
             m.SetVec4("d", {5.0f, 6.0f, 7.0f, 8.0f});
             m.SetVec3("c", {2.0f, 3.0f, 4.0f});
             m.SetFloat("a", 0.5f);
             m.SetFloat("b", 1.5f);
         },
         {{"a", 0, 4, Type::Float, {0.5f}},
          {"b", 4, 4, Type::Float, {1.5f}},
          {"c", 16, 12, Type::Vec3, {2.0f, 3.0f, 4.0f}},
          {"d", 32, 16, Type::Vec4, {5.0f, 6.0f, 7.0f, 8.0f}}},
         48},
        {"one float",
         [](Material& m) { m.SetFloat("only", -2.0f); },
         {{"only", 0, 4, Type::Float, {-2.0f}}},
         4},
        {"one vec4",
         [](Material& m) {
             m.SetVec4("tint", {1.0f, 2.0f, 3.0f, 4.0f});
         },
         {{"tint", 0, 16, Type::Vec4, {1.0f, 2.0f, 3.0f, 4.0f}}},
         16},
        {"three floats then one vec3",
         [](Material& m) {
             m.SetFloat("f0", 1.0f);
             m.SetFloat("f1", 2.0f);
             m.SetFloat("f2", 3.0f);
             m.SetVec3("v", {4.0f, 5.0f, 6.0f});
         },
         {{"f0", 0, 4, Type::Float, {1.0f}},
          {"f1", 4, 4, Type::Float, {2.0f}},
          {"f2", 8, 4, Type::Float, {3.0f}},
          {"v", 16, 12, Type::Vec3, {4.0f, 5.0f, 6.0f}}},
         32},
        {"four floats fill the slot before a vec3",
         [](Material& m) {
             for (int i = 0; i < 4; ++i) {
                 m.SetFloat("f" + std::to_string(i), i + 1.0f);
             }
             m.SetVec3("v", {7.0f, 8.0f, 9.0f});
         },
         {{"f0", 0, 4, Type::Float, {1.0f}},
          {"f1", 4, 4, Type::Float, {2.0f}},
          {"f2", 8, 4, Type::Float, {3.0f}},
          {"f3", 12, 4, Type::Float, {4.0f}},
          {"v", 16, 12, Type::Vec3, {7.0f, 8.0f, 9.0f}}},
         32},
        {"five floats then one vec4",
         [](Material& m) {
             // Five floats end at 20, so the vec4 skips to 32 and the block is 48 bytes.
             for (int i = 0; i < 5; ++i) {
                 m.SetFloat("f" + std::to_string(i), i + 1.0f);
             }
             m.SetVec4("v", {6.0f, 7.0f, 8.0f, 9.0f});
         },
         {{"f0", 0, 4, Type::Float, {1.0f}},
          {"f1", 4, 4, Type::Float, {2.0f}},
          {"f2", 8, 4, Type::Float, {3.0f}},
          {"f3", 12, 4, Type::Float, {4.0f}},
          {"f4", 16, 4, Type::Float, {5.0f}},
          {"v", 32, 16, Type::Vec4, {6.0f, 7.0f, 8.0f, 9.0f}}},
         48},
        {"two vec3s",
         [](Material& m) {
             m.SetVec3("first", {1.0f, 2.0f, 3.0f});
             m.SetVec3("second", {4.0f, 5.0f, 6.0f});
         },
         {{"first", 0, 12, Type::Vec3, {1.0f, 2.0f, 3.0f}},
          {"second", 16, 12, Type::Vec3, {4.0f, 5.0f, 6.0f}}},
         32},
        {"vec3 then vec4 without floats",
         [](Material& m) {
             // Set in reverse, yet the vec3 is still packed before the vec4.
             m.SetVec4("b", {4.0f, 5.0f, 6.0f, 7.0f});
             m.SetVec3("a", {1.0f, 2.0f, 3.0f});
         },
         {{"a", 0, 12, Type::Vec3, {1.0f, 2.0f, 3.0f}},
          {"b", 16, 16, Type::Vec4, {4.0f, 5.0f, 6.0f, 7.0f}}},
         32},
        {"a kind keeps the order its names were first set, not name order",
         [](Material& m) {
             m.SetFloat("zeta", 1.0f);
             m.SetFloat("alpha", 2.0f);
             m.SetFloat("mu", 3.0f);
         },
         {{"zeta", 0, 4, Type::Float, {1.0f}},
          {"alpha", 4, 4, Type::Float, {2.0f}},
          {"mu", 8, 4, Type::Float, {3.0f}}},
         12},
        {"setting a name again keeps one entry, its place and the last value",
         [](Material& m) {
             m.SetFloat("a", 1.0f);
             m.SetFloat("b", 2.0f);
             // Setting a again updates its value in place rather than moving it after b.
             m.SetFloat("a", 3.0f);
             m.SetVec4("c", {1.0f, 1.0f, 1.0f, 1.0f});
             m.SetVec4("c", {9.0f, 8.0f, 7.0f, 6.0f});
         },
         {{"a", 0, 4, Type::Float, {3.0f}},
          {"b", 4, 4, Type::Float, {2.0f}},
          {"c", 16, 16, Type::Vec4, {9.0f, 8.0f, 7.0f, 6.0f}}},
         32},
        {"one name as a float and as a vec4 is packed once per kind",
         [](Material& m) {
             // The same name under two kinds yields two separate entries, with the float first by
             // the kind order.
             m.SetVec4("shared", {1.0f, 2.0f, 3.0f, 4.0f});
             m.SetFloat("shared", 5.0f);
         },
         {{"shared", 0, 4, Type::Float, {5.0f}},
          {"shared", 16, 16, Type::Vec4, {1.0f, 2.0f, 3.0f, 4.0f}}},
         32},
    };
    return cases;
}

TEST(MaterialPackingTest, LaysParametersOutByStd140) {
    for (const PackingCase& c : PackingCases()) {
        SCOPED_TRACE(c.name);
        // Constructed with a null renderer; these tests only pack and read settings.
        Material material(nullptr, MakeSettings("Packed"));
        c.setUp(material);
        const PackedMaterialData packed = material.PackMaterialParameters();

        ASSERT_EQ(packed.buffer.size(), c.bufferSize);
        ASSERT_EQ(packed.layout.size(), c.layout.size());
        // Marks every byte an entry covers, so the loop after the entries can demand zero in the
        // rest.
        std::vector<bool> written(packed.buffer.size(), false);
        for (size_t i = 0; i < c.layout.size(); ++i) {
            const ExpectedEntry& expected = c.layout[i];
            const MaterialParameterLayoutEntry& entry = packed.layout[i];
            SCOPED_TRACE("entry " + std::to_string(i) + " " + expected.name);
            EXPECT_EQ(entry.name, expected.name);
            EXPECT_EQ(entry.offset, expected.offset);
            EXPECT_EQ(entry.size, expected.size);
            EXPECT_EQ(entry.type, expected.type);
            // Guards the table itself: the expected values must fill exactly the expected size
            // before they are compared.
            ASSERT_EQ(expected.values.size() * sizeof(float), expected.size);
            // Checked before the memcpy so a wrong offset fails the test instead of reading past
            // the buffer.
            ASSERT_LE(entry.offset + entry.size, packed.buffer.size());
            std::vector<float> stored(expected.values.size());
            std::memcpy(stored.data(), packed.buffer.data() + entry.offset, entry.size);
            EXPECT_EQ(stored, expected.values);
            for (size_t b = entry.offset; b < entry.offset + entry.size; ++b) {
                written[b] = true;
            }
        }
        // Alignment gaps and the filler after each vec3 are zero.
        for (size_t b = 0; b < packed.buffer.size(); ++b) {
            if (!written[b]) {
                EXPECT_EQ(packed.buffer[b], 0) << "byte " << b;
            }
        }
    }
}

TEST(MaterialPackingTest, PackingAgainGivesTheSameBlock) {
    Material material(nullptr, MakeSettings("Packed"));
    for (int i = 0; i < 20; ++i) {
        material.SetFloat("f" + std::to_string(i), static_cast<float>(i));
        material.SetVec3("v" + std::to_string(i), glm::vec3(static_cast<float>(i)));
        material.SetVec4("w" + std::to_string(i), glm::vec4(static_cast<float>(i)));
    }
    const PackedMaterialData first = material.PackMaterialParameters();
    // Packing leaves the material unchanged, so a second call gives an identical buffer and
    // layout.
    const PackedMaterialData second = material.PackMaterialParameters();
    EXPECT_EQ(first.buffer, second.buffer);
    // 20 names of each of the three kinds give 60 entries.
    ASSERT_EQ(first.layout.size(), 60u);
    ASSERT_EQ(second.layout.size(), first.layout.size());
    for (size_t i = 0; i < first.layout.size(); ++i) {
        EXPECT_EQ(first.layout[i].name, second.layout[i].name);
        EXPECT_EQ(first.layout[i].offset, second.layout[i].offset);
    }
    // 20 floats fill 80 bytes; then 20 vec3 slots and 20 vec4 slots of 16 bytes each.
    EXPECT_EQ(first.buffer.size(), 80u + 40u * 16u);
}

TEST(MaterialPackingTest, Std140RulesForEachKind) {
    struct Case {
        const char* name;
        Type type;
        size_t alignment;
        size_t size;
    };
    // A vec3 reports 16 bytes here, its slot, while its layout entry size is 12; values outside
    // the three kinds fall back to the float's 4 and 4.
    const Case cases[] = {
        {"float", Type::Float, 4, 4},
        {"vec3", Type::Vec3, 16, 16},
        {"vec4", Type::Vec4, 16, 16},
        {"value outside the kinds", static_cast<Type>(7), 4, 4},
        {"negative value", static_cast<Type>(-1), 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MaterialStd140Probe::Align(c.type), c.alignment);
        EXPECT_EQ(MaterialStd140Probe::Size(c.type), c.size);
    }
}

TEST(MaterialTest, KeepsItsSettingsAndTextureList) {
    Material material(nullptr, MakeSettings("Sprite"));
    material.AddTexture("bricks");
    material.AddTexture("grass");
    // A repeated texture name is kept as a second entry, in the order it was added.
    material.AddTexture("bricks");

    const MaterialSettings settings = material.GetMaterialSettings();
    EXPECT_EQ(settings.materialName, "Sprite");
    EXPECT_EQ(settings.materialDomain, MaterialDomain::Sprite2D);
    EXPECT_EQ(settings.blendMode, BlendMode::Translucent);
    EXPECT_EQ(settings.shadingModel, ShadingModel::Unlit);
    EXPECT_EQ(material.GetTextures(), (std::vector<std::string>{"bricks", "grass", "bricks"}));
}

// Pins the numeric value of every enumerator so a reordering shows up as a failure.
TEST(MaterialTest, EnumeratorValuesAreFixed) {
    EXPECT_EQ(static_cast<int>(MaterialDomain::Surface3D), 0);
    EXPECT_EQ(static_cast<int>(MaterialDomain::Sprite2D), 1);
    EXPECT_EQ(static_cast<int>(BlendMode::Opaque), 0);
    EXPECT_EQ(static_cast<int>(BlendMode::Translucent), 1);
    EXPECT_EQ(static_cast<int>(ShadingModel::Lit), 0);
    EXPECT_EQ(static_cast<int>(ShadingModel::Unlit), 1);
    EXPECT_EQ(static_cast<int>(Type::Float), 0);
    EXPECT_EQ(static_cast<int>(Type::Vec3), 1);
    EXPECT_EQ(static_cast<int>(Type::Vec4), 2);
}

TEST(MaterialRenderResourcesTest, InitializeAndReleaseGoThroughTheRenderer) {
    RecordingRenderer renderer;
    Material material(&renderer, MakeSettings("Lit"));
    material.AddTexture("bricks");
    material.AddTexture("grass");
    material.SetVec3("tint", {1.0f, 0.5f, 0.25f});
    // Constructing the material with a renderer creates nothing yet and logs no event.
    EXPECT_EQ(material.GetMaterialRenderResources(), nullptr);
    EXPECT_TRUE(renderer.materialEvents.empty());

    material.InitializeRenderResources();
    EXPECT_EQ(renderer.materialResourcesProvided, 1);
    ASSERT_NE(material.GetMaterialRenderResources(), nullptr);
    ASSERT_EQ(renderer.materialEvents.size(), 1u);
    const MaterialBackendEvent& init = renderer.materialEvents[0];
    EXPECT_EQ(init.what, "initialize");
    EXPECT_EQ(init.material, &material);
    // One vec3 takes a full 16-byte slot, so the block is 16 bytes, not 12.
    EXPECT_EQ(init.parameterBlockSize, 16u);
    EXPECT_EQ(init.textureCount, 2u);

    // Release shuts the backend counterpart down and then destroys it, the destroy naming backend
    // id 1.
    material.ReleaseRenderResources();
    EXPECT_EQ(material.GetMaterialRenderResources(), nullptr);
    ASSERT_EQ(renderer.materialEvents.size(), 3u);
    EXPECT_EQ(renderer.materialEvents[1].what, "shutdown");
    EXPECT_EQ(renderer.materialEvents[2].what, "destroy");
    EXPECT_EQ(renderer.materialEvents[2].backendId, 1);

    // A second release finds nothing to release and logs no event.
    material.ReleaseRenderResources();
    EXPECT_EQ(renderer.materialEvents.size(), 3u);
    EXPECT_EQ(material.GetMaterialRenderResources(), nullptr);
}

TEST(MaterialRenderResourcesTest, ParametersAddedAfterInitializeNeedARebuild) {
    RecordingRenderer renderer;
    Material material(&renderer, MakeSettings("Late"));
    material.InitializeRenderResources();
    // Setting the float logs no event; the first initialize recorded a 0-byte block, and only the
    // rebuild with backend id 2 reports the 4-byte one.
    material.SetFloat("late", 1.0f);
    material.ReleaseRenderResources();
    material.InitializeRenderResources();

    ASSERT_EQ(renderer.materialEvents.size(), 4u);
    EXPECT_EQ(renderer.materialEvents[0].parameterBlockSize, 0u);
    EXPECT_EQ(renderer.materialEvents[3].what, "initialize");
    EXPECT_EQ(renderer.materialEvents[3].backendId, 2);
    EXPECT_EQ(renderer.materialEvents[3].parameterBlockSize, 4u);
    material.ReleaseRenderResources();
}

TEST(MaterialRenderResourcesTest, InitializingAgainShutsThePreviousCounterpartDown) {
    RecordingRenderer renderer;
    Material material(&renderer, MakeSettings("Twice"));
    material.InitializeRenderResources();
    // Initializing again first shuts down and destroys counterpart 1, then initializes counterpart
    // 2, as the expected list below records.
    material.InitializeRenderResources();

    EXPECT_NE(material.GetMaterialRenderResources(), nullptr);
    // materialResourcesProvided counts each creation, so two initializes give 2.
    EXPECT_EQ(renderer.materialResourcesProvided, 2);
    const std::vector<std::pair<std::string, int>> expected = {
        {"initialize", 1}, {"shutdown", 1}, {"destroy", 1}, {"initialize", 2}};
    ASSERT_EQ(renderer.materialEvents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(renderer.materialEvents[i].what, expected[i].first) << i;
        EXPECT_EQ(renderer.materialEvents[i].backendId, expected[i].second) << i;
    }
    material.ReleaseRenderResources();
}

TEST(MaterialRenderResourcesTest, DestroyingTheMaterialDropsTheCounterpartWithoutShutdown) {
    RecordingRenderer renderer;
    {
        Material material(&renderer, MakeSettings("Dropped"));
        material.InitializeRenderResources();
    }
    ASSERT_EQ(renderer.materialEvents.size(), 2u);
    EXPECT_EQ(renderer.materialEvents[0].what, "initialize");
    EXPECT_EQ(renderer.materialEvents[1].what, "destroy");
}

} // namespace
} // namespace lorvane
