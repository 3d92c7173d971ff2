/*
 * Runs the lorvane-content tool as a child process into temporary folders and checks what it
 * writes and how it fails. MakeContent is the shared first step: one run into <dir>/Content that
 * must exit 0 with an empty stderr. The tests check the exact file and folder names, the alpha
 * values of each texture, the cube's vertex streams and UV layout, and vertex and index counts for
 * the panel and the glTF pyramid. They also check that two runs give byte-identical files, and
 * that bad usage or a missing font produces the expected exit codes and messages. Each test makes
 * its own temporary folder, so no test depends on another's output.
 */
#include "image_data.h"
#include "mesh.h"
#include "mesh_data_gpu.h"
#include "model.h"

#include "pack_tool.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;

// Runs lorvane-content into <dir>/Content and returns the content folder.
fs::path MakeContent(const test::TempDir& dir) {
    const fs::path content = dir.Path() / "Content";
    const test::ToolRun run =
        test::RunTool(test::ContentToolPath(), {content.string()}, dir.Path());
    // EXPECT rather than ASSERT, so a failed run still lets the caller's checks report what is
    // missing.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return content;
}

// Lists only the folder's direct entries, files and subfolders alike; a set makes the comparison
// order-free.
std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Collects each distinct alpha value over every pixel.
std::set<int> Alphas(const ImageData& image) {
    std::set<int> alphas;
    for (unsigned int y = 0; y < image.GetHeight(); ++y) {
        for (unsigned int x = 0; x < image.GetWidth(); ++x) {
            alphas.insert(image.GetPixel(x, y).a);
        }
    }
    return alphas;
}

TEST(ContentToolTest, WritesTheNamedTexturesAndModels) {
    const test::TempDir dir;
    const fs::path content = MakeContent(dir);
    EXPECT_EQ(FileNames(content), (std::set<std::string>{"Models", "Textures"}));
    EXPECT_EQ(FileNames(content / "Textures"),
              (std::set<std::string>{"PNG_transparency_demonstration_1.png", "test_cube_color.png",
                                     "D4FontTextureSegoeScript.png", "Sample"}));
    EXPECT_EQ(FileNames(content / "Textures/Sample"),
              (std::set<std::string>{"LorvaneTextLine.png"}));
    EXPECT_EQ(FileNames(content / "Models"),
              (std::set<std::string>{"Cube.fbx", "Panel.fbx", "Pyramid.gltf", "Pyramid.bin",
                                     "PyramidSkin.png"}));
    // TextRenderer's atlas file stays out of the folders the engine loads.
    EXPECT_FALSE(fs::exists(content / "GlyphTextureAtlas.png"));
    // The atlas must not appear in the working folder either.
    EXPECT_FALSE(fs::exists(dir.Path() / "GlyphTextureAtlas.png"));

    struct Case {
        const char* name;
        bool opaque;
    };
    const Case cases[] = {
        {"PNG_transparency_demonstration_1", false},
        {"test_cube_color", true},
        {"D4FontTextureSegoeScript", true},
        {"Sample/LorvaneTextLine", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name may carry a subfolder, which is joined under Textures.
        const ImageData image((content / "Textures" / (std::string(c.name) + ".png")).string());
        ASSERT_GT(image.GetWidth(), 0u);
        ASSERT_GT(image.GetHeight(), 0u);
        const std::set<int> alphas = Alphas(image);
        if (c.opaque) {
            // An opaque texture has alpha 255 everywhere.
            EXPECT_EQ(alphas, std::set<int>{255});
        } else {
            // Real transparency: fully clear, fully opaque and many levels between.
            EXPECT_EQ(*alphas.begin(), 0);
            EXPECT_EQ(*alphas.rbegin(), 255);
            EXPECT_GT(alphas.size(), 32u);
        }
    }
}

TEST(ContentToolTest, CubeCarriesEveryStreamAndShowsEachSideUpright) {
    const test::TempDir dir;
    const fs::path content = MakeContent(dir);
    const std::string cubePath = (content / "Models" / "Cube.fbx").string();

    const MeshDataGpu cube(cubePath, nullptr);
    // Each of the 6 sides has its own 4 vertices, giving 24 vertices and 6 x 2 x 3 = 36 indices.
    EXPECT_EQ(cube.GetPositions().size(), 24u);
    EXPECT_EQ(cube.GetNormals().size(), 24u);
    EXPECT_EQ(cube.GetTangents().size(), 24u);
    EXPECT_EQ(cube.GetTexCoords().size(), 24u);
    EXPECT_EQ(cube.GetColors().size(), 24u);
    EXPECT_EQ(cube.GetIndices().size(), 36u);

    const Model model(cubePath, true);
    ASSERT_EQ(model.Meshes().size(), 1u);
    // The model carries one texture coordinate set and one vertex colour set.
    EXPECT_EQ(model.Meshes()[0]->TextureCoordinates().size(), 1u);
    EXPECT_EQ(model.Meshes()[0]->VertexColors().size(), 1u);

    // Each side samples its own cell of the 3 x 2 cube texture, and on the four upright sides
    // the upper vertices sit higher in the image (smaller v, as the engine imports UVs).
    const ImageData texture((content / "Textures" / "test_cube_color.png").string());
    ASSERT_EQ(texture.GetWidth(), 768u);
    ASSERT_EQ(texture.GetHeight(), 512u);
    std::set<int> cells;
    for (size_t side = 0; side < 6; ++side) {
        SCOPED_TRACE(side);
        // Assumes each side's four vertices are stored consecutively.
        const size_t first = side * 4;
        glm::vec2 centre(0.0f);
        float topV = 1.0f;
        float bottomV = 0.0f;
        for (size_t i = first; i < first + 4; ++i) {
            const glm::vec2 uv = cube.GetTexCoords()[i];
            // Averaging the four corners gives the centre of the cell the side samples.
            centre += uv * 0.25f;
            // Corners with z above 0 are the upper ones; topV keeps their smallest v and bottomV
            // the lower corners' largest v.
            if (cube.GetPositions()[i].z > 0.0f) {
                topV = std::min(topV, uv.y);
            } else {
                bottomV = std::max(bottomV, uv.y);
            }
        }
        // Column floor(u * 3) plus 3 times row floor(v * 2); a centre of (0.5, 0.75) is cell 1 + 3
        // * 1 = 4.
        cells.insert(static_cast<int>(centre.x * 3.0f) + 3 * static_cast<int>(centre.y * 2.0f));
        // The first four sides in vertex order are taken as the upright ones.
        if (side < 4) {
            EXPECT_LT(topV, bottomV);
        }
    }
    // Six sides in six distinct cells means each cell is used exactly once.
    EXPECT_EQ(cells, (std::set<int>{0, 1, 2, 3, 4, 5}));

    const MeshDataGpu panel((content / "Models" / "Panel.fbx").string(), nullptr);
    // The panel is one quad: 4 vertices and two triangles.
    EXPECT_EQ(panel.GetPositions().size(), 4u);
    EXPECT_EQ(panel.GetIndices().size(), 6u);

    // The glTF pyramid: four triangular sides and a square base, each with its own vertices.
    const MeshDataGpu pyramid((content / "Models" / "Pyramid.gltf").string(), nullptr);
    // Four sides of 3 vertices plus a 4-vertex base make 16; 4 x 3 + 2 x 3 = 18 indices.
    EXPECT_EQ(pyramid.GetPositions().size(), 16u);
    EXPECT_EQ(pyramid.GetIndices().size(), 18u);
    EXPECT_EQ(pyramid.GetNormals().size(), 16u);
    EXPECT_EQ(pyramid.GetTexCoords().size(), 16u);
}

TEST(ContentToolTest, OutputIsTheSameOnEveryRun) {
    const test::TempDir first;
    const test::TempDir second;
    const fs::path a = MakeContent(first);
    const fs::path b = MakeContent(second);
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(a)) {
        if (!fs::is_regular_file(entry.path())) {
            continue;
        }
        // The same relative path locates the twin file in the second run's output.
        const fs::path relative = entry.path().lexically_relative(a);
        SCOPED_TRACE(relative.string());
        // Files must match byte for byte, so nothing in the output may vary between runs.
        EXPECT_EQ(test::ReadFileBytes(entry.path()), test::ReadFileBytes(b / relative));
        ++files;
    }
    // 9 files: four textures, one of them in Sample, and five model files.
    EXPECT_EQ(files, 9u);
}

TEST(ContentToolTest, ReportsBadUsageAndMissingFont) {
    const test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
    };
    const std::string out = (dir.Path() / "Content").string();
    // Usage errors exit with 2, and a missing font with 1.
    const Case cases[] = {
        {"no folder",
         {},
         2,
         "lorvane-content: no content folder given\nRun 'lorvane-content --help' for usage.\n"},
        {"unknown option",
         {"--fast", out},
         2,
         "lorvane-content: unknown option --fast\nRun 'lorvane-content --help' for usage.\n"},
        {"missing font",
         {"--font", "/nonexistent/font.ttf", out},
         1,
         "lorvane-content: font file not found: /nonexistent/font.ttf (install "
         "fonts-dejavu-core or pass another TrueType font)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ToolRun run = test::RunTool(test::ContentToolPath(), c.arguments, dir.Path());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
    }
    // No case creates the output folder, including those that named it.
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
} // namespace lorvane
