/*
 * Runs the pack tool as a child process through RunPackTool and checks its exit code, its standard
 * output and error line by line, and the archive it writes into a temporary content folder. Each
 * PackToolTest owns two temporary folders: mDir holds the Content folder that Write fills, and
 * mScratch is passed to RunPackTool on every Run. UnpackArchive decodes Pack.json and Pack.bin on
 * its own from the offset and size of each index member, so the archive is checked apart from the
 * engine's reader. The tests cover help text, round trips, files left out with warnings, model
 * neighbour files, repacking, the --limit bound, argument errors, a blocked archive name and
 * fonts.
 */
#include "pack_tool.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::RunPackTool;
using test::TempDir;
using test::ToolRun;

using Bytes = std::vector<unsigned char>;

// Each byte steps by 7 from first and wraps modulo 256 through the cast, so Filled(3, 1) is {1, 8,
// 15}. Different first values keep files of equal size distinguishable in the archive.
Bytes Filled(size_t size, unsigned char first) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(first + i * 7);
    }
    return bytes;
}

// Keeps only text that ends with a newline: "a\nb" gives {"a"}, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Reads the archive with nothing but its documented layout: each index member locates its
// bytes in the data file.
std::map<std::string, Bytes> UnpackArchive(const fs::path& content) {
    const Bytes data = test::ReadFileBytes(content / "Pack.bin");
    const Bytes indexBytes = test::ReadFileBytes(content / "Pack.json");
    // The index is parsed from the raw bytes, so a malformed Pack.json throws here and fails the
    // calling test.
    const nlohmann::json index = nlohmann::json::parse(indexBytes.begin(), indexBytes.end());
    std::map<std::string, Bytes> entries;
    for (const auto& member : index.items()) {
        const int64_t offset = member.value().at("offset").get<int64_t>();
        const int64_t size = member.value().at("size").get<int64_t>();
        // These checks tie each entry to the data file; the member key in the message names the
        // entry that fails.
        EXPECT_GE(offset, 0);
        EXPECT_GE(size, 0);
        EXPECT_LE(offset + size, static_cast<int64_t>(data.size())) << member.key();
        // The result is a std::map, so callers see entries in byte order of their names whatever
        // the order of the index.
        entries[member.key()] = Bytes(data.begin() + offset, data.begin() + offset + size);
    }
    return entries;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorting makes comparisons independent of directory iteration order; folders are listed as
    // well as files.
    std::sort(names.begin(), names.end());
    return names;
}

class PackToolTest : public ::testing::Test {
protected:
    fs::path Content() const { return mDir.Path() / "Content"; }
    void Write(const std::string& relativePath, const Bytes& bytes) {
        mDir.WriteFile("Content/" + relativePath, bytes);
    }
    ToolRun Run(std::vector<std::string> arguments) {
        return RunPackTool(arguments, mScratch.Path());
    }

    TempDir mDir;
    TempDir mScratch;
};

TEST_F(PackToolTest, HelpExplainsUsage) {
    const ToolRun run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // rfind with position 0 can only match at the start, so this is a prefix check on the help
    // text.
    EXPECT_EQ(run.out.rfind("Usage: lorvane-pack [--check] [--limit BYTES] CONTENT_FOLDER\n", 0),
              0u)
        << run.out;
    EXPECT_NE(run.out.find("Shaders/<M>/<M>_vert.spv"), std::string::npos);
    EXPECT_NE(run.out.find("--check"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST_F(PackToolTest, PacksWhatTheEngineLoadsByteForByte) {
    const std::map<std::string, Bytes> packed = {
        {"Textures/bricks.png", Filled(3000, 1)},
        {"Textures/a.b.jpg", Filled(17, 2)},
        {"Textures/empty.png", Bytes()},
        {"Models/ship.fbx", Filled(100000, 3)},
        {"Shaders/Sprite/Sprite_vert.spv", Filled(640, 4)},
        {"Shaders/Sprite/Sprite_frag.spv", Filled(512, 5)},
    };
    for (const auto& [name, bytes] : packed) {
        Write(name, bytes);
    }
    const ToolRun run = Run({Content().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> out = Lines(run.out);
    ASSERT_FALSE(out.empty());
    // 104169 is the sum of the six sizes, 3000 + 17 + 0 + 100000 + 640 + 512; the summary is the
    // last line printed.
    EXPECT_EQ(out.back(), "Packed 6 files (104169 bytes) into " +
                              (Content() / "Pack.bin").string() + " and " +
                              (Content() / "Pack.json").string());
    // Each packed file is listed on its own line, indented by two spaces, with its size.
    EXPECT_NE(run.out.find("  Models/ship.fbx (100000 bytes)\n"), std::string::npos);
    EXPECT_EQ(UnpackArchive(Content()), packed);
    // The data file is exactly the sum of the entry sizes, so entries are stored with no padding
    // between them.
    EXPECT_EQ(fs::file_size(Content() / "Pack.bin"), 104169u);
    // Nothing but the two archive files is added to the content folder.
    EXPECT_EQ(FilesIn(Content()),
              (std::vector<std::string>{"Models", "Pack.bin", "Pack.json", "Shaders", "Textures"}));
}

TEST_F(PackToolTest, WarnsAboutFilesTheEngineWouldNotLoadAndLeavesThemOut) {
    Write("Textures/bricks.png", Filled(4, 1));
    Write("Textures/bricks.jpg", Filled(4, 2));
    Write("Textures/LOGO.PNG", Filled(4, 3));
    Write("Textures/notes.txt", Filled(4, 4));
    Write("Textures/photo.jpeg", Filled(4, 5));
    Write("Textures/ui/button.png", Filled(4, 6));
    Write("Models/ship.fbx", Filled(4, 7));
    Write("Models/ship.FBX", Filled(4, 8));
    Write("Models/Quad2D.fbx", Filled(4, 9));
    Write("Shaders/Lit/Lit_vert.spv", Filled(4, 10));
    Write("Shaders/Lit/Lit_frag.spv", Filled(4, 11));
    Write("Shaders/Lit/Lit_geom.spv", Filled(4, 12));
    Write("Shaders/Half/Half_vert.spv", Filled(4, 13));
    Write("Shaders/loose_frag.spv", Filled(4, 14));
    // The link target is relative to Textures, so the link resolves to a real .png; the named pipe
    // from mkfifo also has a loadable name, so both are left out only because they are not regular
    // files.
    fs::create_symlink("bricks.png", Content() / "Textures/link.png");
    ASSERT_EQ(mkfifo((Content() / "Textures/pipe.png").c_str(), 0644), 0);

    // The list expects textures, then models, then shaders, each in byte order of path, so
    // upper-case LOGO.PNG comes before bricks.png.
    const std::vector<std::string> expectedWarnings = {
        "warning: skipped Textures/LOGO.PNG: the engine loads only .png and .jpg textures, "
        "in lower case",
        "warning: skipped Textures/bricks.png: Textures/bricks.jpg has the same name \"bricks\" "
        "and only one texture of a name is loaded",
        "warning: skipped Textures/link.png: a symbolic link; only regular files are packed",
        "warning: skipped Textures/notes.txt: the engine loads only .png and .jpg textures",
        "warning: skipped Textures/photo.jpeg: the engine loads only .png and .jpg textures",
        "warning: skipped Textures/pipe.png: not a regular file",
        "warning: skipped Models/Quad2D.fbx: the name \"Quad2D\" is taken by the engine's "
        "built-in model",
        "warning: skipped Models/ship.FBX: the engine loads only .fbx, .glb, .gltf and .obj "
        "models and the .bin, .mtl, .png, .jpg and .jpeg files they name, in lower case",
        "warning: Shaders/Half has no Half_frag.spv, so the material Half cannot be built",
        "warning: skipped Shaders/Lit/Lit_geom.spv: the engine reads only Lit_vert.spv and "
        "Lit_frag.spv in Shaders/Lit",
        "warning: skipped Shaders/loose_frag.spv: shaders belong in a folder named after their "
        "material, as Shaders/<Material>/<Material>_vert.spv",
    };
    // Textures/ui/button.png shows that sub-folders of Textures are packed, and Half_vert.spv is
    // packed although its material lacks a fragment shader.
    const std::vector<std::string> expectedEntries = {
        "Models/ship.fbx",          "Shaders/Half/Half_vert.spv", "Shaders/Lit/Lit_frag.spv",
        "Shaders/Lit/Lit_vert.spv", "Textures/bricks.jpg",        "Textures/ui/button.png",
    };

    // --check reports the same and writes nothing.
    const ToolRun check = Run({"--check", Content().string()});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(Lines(check.err), expectedWarnings);
    // 24 bytes is the six kept files at 4 bytes each.
    EXPECT_EQ(Lines(check.out).back(), "Would pack 6 files (24 bytes); nothing written.");
    EXPECT_FALSE(fs::exists(Content() / "Pack.json"));
    EXPECT_FALSE(fs::exists(Content() / "Pack.bin"));

    const ToolRun run = Run({Content().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Lines(run.err), expectedWarnings);
    std::vector<std::string> names;
    for (const auto& entry : UnpackArchive(Content())) {
        names.push_back(entry.first);
    }
    EXPECT_EQ(names, expectedEntries);
    // Of bricks.png and bricks.jpg, the .jpg is the one kept.
    EXPECT_EQ(UnpackArchive(Content()).at("Textures/bricks.jpg"), Filled(4, 2));
}

// glTF and OBJ models share their stem with their neighbours (crate.gltf + crate.bin); a stem
// used by models of different types is packed once, in the engine's order.
TEST_F(PackToolTest, PacksModelsWithTheirNeighboursAndReportsMissingOnes) {
    // crate.gltf names crate.bin and crate.png, which are packed as its neighbours; box.obj names
    // box.mtl in the same way.
    const std::string gltf = R"({"asset":{"version":"2.0"},"buffers":[{"uri":"crate.bin",)"
                             R"("byteLength":4}],"images":[{"uri":"crate.png"}]})";
    Write("Models/crate.gltf", Bytes(gltf.begin(), gltf.end()));
    Write("Models/crate.bin", Filled(4, 1));
    Write("Models/crate.png", Filled(4, 2));
    const std::string obj = "mtllib box.mtl\nv 0 0 0\n";
    Write("Models/box.obj", Bytes(obj.begin(), obj.end()));
    Write("Models/box.mtl", Filled(4, 3));
    const std::string lonely = "mtllib lonely.mtl\n";
    Write("Models/lonely.obj", Bytes(lonely.begin(), lonely.end()));
    // The data: URI gets no warning, while "../far.bin" is refused and "gone.bin" is reported as
    // not packed.
    const std::string far = R"({"buffers":[{"uri":"../far.bin"},{"uri":"data:,x"},)"
                            R"({"uri":"gone.bin"}]})";
    Write("Models/far.gltf", Bytes(far.begin(), far.end()));
    Write("Models/dup.fbx", Filled(4, 4));
    Write("Models/dup.glb", Filled(4, 5));
    Write("Models/dup.obj", Filled(4, 6));
    Write("Models/notes.BIN", Filled(4, 7));
    // In a sub-folder, references are relative to the model's own folder; ".." stays refused
    // even where it would stay inside Models.
    const std::string barrel = R"({"buffers":[{"uri":"bin/barrel.bin"},{"uri":"../crate.bin"},)"
                               R"({"uri":"lost/barrel.bin"}]})";
    Write("Models/props/barrel.gltf", Bytes(barrel.begin(), barrel.end()));
    Write("Models/props/bin/barrel.bin", Filled(4, 8));

    // Warnings for skipped files come first, then warnings about what each model names, in order
    // of the model's path.
    const ToolRun run = Run({"--check", Content().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Lines(run.err),
              (std::vector<std::string>{
                  "warning: skipped Models/dup.glb: Models/dup.fbx has the same name \"dup\" and "
                  "only one model of a name is loaded (the engine takes .fbx, .glb, .gltf and "
                  ".obj in that order)",
                  "warning: skipped Models/dup.obj: Models/dup.fbx has the same name \"dup\" and "
                  "only one model of a name is loaded (the engine takes .fbx, .glb, .gltf and "
                  ".obj in that order)",
                  "warning: skipped Models/notes.BIN: the engine loads only .fbx, .glb, .gltf and "
                  ".obj models and the .bin, .mtl, .png, .jpg and .jpeg files they name, in lower "
                  "case",
                  "warning: Models/far.gltf names the buffer \"../far.bin\", which the engine "
                  "refuses: it leaves the models folder",
                  "warning: Models/far.gltf names the buffer \"gone.bin\", which is not packed "
                  "beside it (Models/gone.bin), so the model cannot load",
                  "warning: Models/lonely.obj names the material library \"lonely.mtl\", which "
                  "is not packed beside it (Models/lonely.mtl), so the model cannot load",
                  "warning: Models/props/barrel.gltf names the buffer \"../crate.bin\", which the "
                  "engine refuses: it leaves the models folder",
                  "warning: Models/props/barrel.gltf names the buffer \"lost/barrel.bin\", which "
                  "is not packed beside it (Models/props/lost/barrel.bin), so the model cannot "
                  "load",
              }));
    // Models with broken references, far.gltf and lonely.obj, are still packed; only dup.glb and
    // dup.obj are left out, because dup.fbx wins.
    ASSERT_EQ(Run({Content().string()}).exitCode, 0);
    std::vector<std::string> names;
    for (const auto& entry : UnpackArchive(Content())) {
        names.push_back(entry.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Models/box.mtl", "Models/box.obj", "Models/crate.bin",
                         "Models/crate.gltf", "Models/crate.png", "Models/dup.fbx",
                         "Models/far.gltf", "Models/lonely.obj", "Models/props/barrel.gltf",
                         "Models/props/bin/barrel.bin"}));
    EXPECT_EQ(UnpackArchive(Content()).at("Models/crate.bin"), Filled(4, 1));
}

TEST_F(PackToolTest, RepackingReplacesTheArchiveAndLeavesNoTemporaryFiles) {
    Write("Textures/a.png", Filled(10, 1));
    ASSERT_EQ(Run({Content().string()}).exitCode, 0);
    // a.png shrinks from 10 to 3 bytes and b.png is new, so stale bytes from the first archive
    // would show up in the comparison below.
    Write("Textures/a.png", Filled(3, 9));
    Write("Textures/b.png", Filled(5, 4));
    const ToolRun run = Run({Content().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(UnpackArchive(Content()),
              (std::map<std::string, Bytes>{{"Textures/a.png", Filled(3, 9)},
                                            {"Textures/b.png", Filled(5, 4)}}));
    // Only the two archive files and Textures remain, so the repack leaves no temporary file in
    // the content folder.
    EXPECT_EQ(FilesIn(Content()), (std::vector<std::string>{"Pack.bin", "Pack.json", "Textures"}));
}

TEST_F(PackToolTest, OffsetsAndSizesMustFitTheLimit) {
    Write("Textures/a.png", Filled(5, 1));
    Write("Textures/b.png", Filled(5, 2));
    // b starts at 5 and is 5 long: both fit a limit of 5.
    ASSERT_EQ(Run({"--limit", "5", Content().string()}).exitCode, 0);
    // The archive is removed so that the later FilesIn checks show that the failing runs write
    // nothing.
    fs::remove(Content() / "Pack.bin");
    fs::remove(Content() / "Pack.json");

    // c.png would start at 5 + 5 = 10, which is past the largest allowed offset of 5.
    Write("Textures/c.png", Filled(1, 3));
    ToolRun run = Run({"--limit", "5", Content().string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "lorvane-pack: error: Textures/c.png would start at byte 10, past the "
                       "largest offset 5; the archive is too large\n");
    EXPECT_EQ(FilesIn(Content()), std::vector<std::string>{"Textures"});

    // With a.png at 6 bytes, the size check on a.png is the error reported, even though c.png is
    // still present.
    Write("Textures/a.png", Filled(6, 1));
    run = Run({"--limit", "5", Content().string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "lorvane-pack: error: Textures/a.png is 6 bytes, more than the largest "
                       "entry size 5\n");
    EXPECT_EQ(FilesIn(Content()), std::vector<std::string>{"Textures"});
}

TEST_F(PackToolTest, ErrorsAreReportedWithANonZeroExit) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
    };
    // Usage errors exit with 2 and end with the --help hint; errors about the content folder exit
    // with 1 and print no hint.
    const fs::path missing = mDir.Path() / "Missing";
    const fs::path file = mDir.WriteFile("plain.txt", "x");
    const std::string usage = "Run 'lorvane-pack --help' for usage.\n";
    const Case cases[] = {
        {"missing folder",
         {missing.string()},
         1,
         "lorvane-pack: error: content folder " + missing.string() + " does not exist\n"},
        {"file instead of folder",
         {file.string()},
         1,
         "lorvane-pack: error: " + file.string() + " is not a folder\n"},
        {"no folder", {}, 2, "lorvane-pack: no content folder given\n" + usage},
        {"two folders", {"a", "b"}, 2, "lorvane-pack: give one content folder only\n" + usage},
        {"unknown option", {"--fast", "a"}, 2, "lorvane-pack: unknown option --fast\n" + usage},
        {"limit out of range",
         {"--limit", "2147483648", "a"},
         2,
         "lorvane-pack: --limit needs a number of bytes from 0 to 2147483647\n" + usage},
        {"limit not a number",
         {"--limit", "-1", "a"},
         2,
         "lorvane-pack: --limit needs a number of bytes from 0 to 2147483647\n" + usage},
        {"limit without value",
         {"--limit"},
         2,
         "lorvane-pack: --limit needs a number of bytes from 0 to 2147483647\n" + usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(PackToolTest, AnArchiveNameTakenByAFolderStopsBeforeWriting) {
    Write("Textures/a.png", Filled(4, 1));
    // A folder named Pack.json makes the run stop with exit code 1, and Pack.bin is not created
    // either.
    fs::create_directories(Content() / "Pack.json");
    const ToolRun run = Run({Content().string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "lorvane-pack: error: " + (Content() / "Pack.json").string() +
                           " exists and is not a regular file; remove it and run again\n");
    EXPECT_EQ(FilesIn(Content()), (std::vector<std::string>{"Pack.json", "Textures"}));
}

TEST_F(PackToolTest, PacksFontsAndPrefersTrueTypeToOpenTypeOfTheSameName) {
    Write("Fonts/Body.otf", Filled(30, 1));
    Write("Fonts/Body.ttf", Filled(20, 2));
    Write("Fonts/Title.otf", Filled(10, 3));
    Write("Fonts/Logo.TTF", Filled(5, 4));
    Write("Fonts/readme.txt", Filled(5, 5));
    Write("Fonts/extra/Inner.ttf", Filled(5, 6));
    // Body.ttf is kept over Body.otf, the upper-case Logo.TTF is left out, and sub-folders such as
    // Fonts/extra are packed.
    const std::vector<std::string> expectedWarnings = {
        "warning: skipped Fonts/Body.otf: Fonts/Body.ttf has the same name \"Body\" and is the "
        "font loaded under it",
        "warning: skipped Fonts/Logo.TTF: the engine loads only .ttf and .otf fonts, in lower "
        "case",
        "warning: skipped Fonts/readme.txt: the engine loads only .ttf and .otf fonts",
    };

    const ToolRun check = Run({"--check", Content().string()});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(Lines(check.err), expectedWarnings);
    // Entries are listed in byte order, so "Fonts/extra/Inner.ttf" comes after "Fonts/Title.otf";
    // 35 is 20 + 10 + 5.
    EXPECT_EQ(Lines(check.out),
              (std::vector<std::string>{"  Fonts/Body.ttf (20 bytes)", "  Fonts/Title.otf (10 bytes)",
                                        "  Fonts/extra/Inner.ttf (5 bytes)",
                                        "Would pack 3 files (35 bytes); nothing written."}));

    const ToolRun run = Run({Content().string()});
    EXPECT_EQ(run.exitCode, 0);
    const std::map<std::string, Bytes> expected = {{"Fonts/Body.ttf", Filled(20, 2)},
                                                   {"Fonts/Title.otf", Filled(10, 3)},
                                                   {"Fonts/extra/Inner.ttf", Filled(5, 6)}};
    EXPECT_EQ(UnpackArchive(Content()), expected);
}

} // namespace
} // namespace lorvane
