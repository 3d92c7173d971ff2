/*
 * Tests the path, configuration and file-listing helpers of Utility, all called as static members.
 * Project folders are worked out from the working directory on each call. Tests therefore move it
 * with ScopedCurrentPath inside a temporary folder and build the expected paths from there.
 * Configuration comes from Config/app_config.json below the project root and falls back to
 * defaults field by field. Standard output and error are captured to show that the helpers stay
 * silent. Shader binaries are read as raw bytes, and listings are filtered by exact extension.
 */
#include "utility.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

// The path members InitializePaths fills are process-wide; ctest runs every TEST in a process
// of its own, so each TEST starts from the library's initial state.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::CapturedOutput;
using test::ScopedCurrentPath;
using test::TempDir;

TEST(UtilityPathsTest, ConstantMembersDescribeTheContentLayout) {
    // Only the shader binary path starts and ends with a slash; the InitializePaths tests expect
    // it placed straight after the Build prefix.
    EXPECT_EQ(Utility::sDefaultShadersBinaryRelativePath.string(), "/Content/Shaders/");
    EXPECT_EQ(Utility::sContentRelativePathFolder.string(), "Content");
    EXPECT_EQ(Utility::sTextureRelativePathFolder.string(), "Content/Textures");
    EXPECT_EQ(Utility::sModelsRelativePathFolder.string(), "Content/Models");
    EXPECT_EQ(Utility::sShadersRelativePathFolder.string(), "Content/Shaders");
    EXPECT_EQ(Utility::sAppConfigFilePath.string(), "Config/app_config.json");
    EXPECT_EQ(Utility::sContentPackageFilePath.string(), "Content/Pack.bin");
    EXPECT_EQ(Utility::sContentPackEntriesFilePath.string(), "Content/Pack.json");
}

TEST(UtilityPathsTest, ProjectRootStripsBuildTypeThenBinaries) {
    struct Case {
        const char* workingDirectory;
        const char* root;
    };
    // Only an exact, case-sensitive "Debug" or "Release" as the last folder is dropped, and then a
    // "Binaries" that has become last. "Game/Release/Binaries" loses only Binaries, since the
    // build type is looked for first. "Game/Debug/Debug" loses one level, not two. "Build" and
    // "DebugX" are kept.
    const Case cases[] = {
        {"Game/Binaries/Debug", "Game"},
        {"Game/Binaries/Release", "Game"},
        {"Game/Binaries", "Game"},
        {"Game/Debug", "Game"},
        {"Game/Release", "Game"},
        {"Game/debug", "Game/debug"},
        {"Game/Release/Binaries", "Game/Release"},
        {"Game/Debug/Debug", "Game/Debug"},
        {"Game/Build", "Game/Build"},
        {"Game/Binaries/DebugX", "Game/Binaries/DebugX"},
        {"Game", "Game"},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workingDirectory);
        // Folders build up in the one temporary tree. Each case gets its own current path, which
        // ScopedCurrentPath restores at the end of the iteration.
        fs::create_directories(dir.Path() / c.workingDirectory);
        const ScopedCurrentPath cwd(dir.Path() / c.workingDirectory);
        // Expected roots are absolute, built on the temporary folder.
        EXPECT_EQ(Utility::ResolveProjectRoot(), dir.Path() / c.root);
    }
}

TEST(UtilityPathsTest, FolderGettersJoinTheRootOfTheMomentWithTheLayout) {
    const TempDir dir;
    fs::create_directories(dir.Path() / "Game/Binaries/Debug");
    fs::create_directories(dir.Path() / "Other");
    const fs::path game = dir.Path() / "Game";
    {
        const ScopedCurrentPath cwd(game / "Binaries/Debug");
        // From Game/Binaries/Debug the root resolves to Game, and each getter appends its layout
        // constant.
        EXPECT_EQ(Utility::GetTextureFolderPath(), game / "Content/Textures");
        EXPECT_EQ(Utility::GetModelsFolderPath(), game / "Content/Models");
        EXPECT_EQ(Utility::GetShadersFolderPath(), game / "Content/Shaders");
        EXPECT_EQ(Utility::GetConfigFilePath(), game / "Config/app_config.json");
    }
    // The root is not remembered: changing the working directory moves every folder.
    const ScopedCurrentPath cwd(dir.Path() / "Other");
    EXPECT_EQ(Utility::GetTextureFolderPath(), dir.Path() / "Other/Content/Textures");
}

TEST(UtilityPathsTest, LinksInTheWorkingDirectoryAreResolved) {
    const TempDir dir;
    fs::create_directories(dir.Path() / "Game/Binaries/Release");
    // The link points into Release, so stripping only works if the link is followed first;
    // otherwise "Shortcut" would not look like a build folder.
    fs::create_directory_symlink(dir.Path() / "Game/Binaries/Release", dir.Path() / "Shortcut");
    const ScopedCurrentPath cwd(dir.Path() / "Shortcut");
    EXPECT_EQ(Utility::ResolveProjectRoot(), dir.Path() / "Game");
}

TEST(UtilityPathsTest, InitializePathsWithoutBuildFolder) {
    // Before the host calls it, the three recorded paths are empty.
    EXPECT_TRUE(Utility::GetApplicationPath().empty());
    EXPECT_TRUE(Utility::GetBuildPath().empty());
    EXPECT_TRUE(Utility::GetShadersBinaryPath().empty());

    const TempDir dir;
    fs::create_directories(dir.Path() / "Top/Middle/Here");
    const ScopedCurrentPath cwd(dir.Path() / "Top/Middle/Here");
    // argv[0] is recorded as given, relative and unresolved.
    char program[] = "./bin/game";
    char* argv[] = {program, nullptr};
    Utility::InitializePaths(1, argv);
    EXPECT_EQ(Utility::GetApplicationPath().string(), "./bin/game");
    // With no Build folder found the prefix is empty, so only the constant shader suffix remains.
    EXPECT_EQ(Utility::GetBuildPath().string(), "/Content/Shaders/");
    EXPECT_EQ(Utility::GetShadersBinaryPath().string(), "/Content/Shaders/");
}

TEST(UtilityPathsTest, InitializePathsFindsBuildTwoLevelsUp) {
    const TempDir dir;
    fs::create_directories(dir.Path() / "Top/Build");
    fs::create_directories(dir.Path() / "Top/Middle/Here/Build"); // too close: not looked at
    const ScopedCurrentPath cwd(dir.Path() / "Top/Middle/Here");
    char program[] = "game";
    char* argv[] = {program, nullptr};
    Utility::InitializePaths(1, argv);
    // Found two levels up, the Build folder is recorded as a path relative to the working
    // directory, with the shader suffix appended.
    EXPECT_EQ(Utility::GetBuildPath().string(), "../../Build/Content/Shaders/");
    EXPECT_EQ(Utility::GetShadersBinaryPath().string(), "../../Build/Content/Shaders/");
    EXPECT_EQ(Utility::GetApplicationPath().string(), "game");

    // A second call starts from a fresh search rather than appending to the old result.
    Utility::InitializePaths(1, argv);
    EXPECT_EQ(Utility::GetBuildPath().string(), "../../Build/Content/Shaders/");

    // Without arguments there is no program path to record.
    char* noArguments[] = {nullptr};
    // The program path "game" from the previous call must be cleared, not kept.
    Utility::InitializePaths(0, noArguments);
    EXPECT_TRUE(Utility::GetApplicationPath().empty());
}

TEST(UtilityConfigTest, ReadsWhatTheFileHoldsUpToTheFirstFault) {
    struct Case {
        const char* name;
        const char* file; // nullptr: no configuration file at all
        AppConfig expected;
    };
    // Defaults are an empty name, windowed, 800 x 600. The cases show keys taken in the order
    // name, full-screen flag, width, height, with the first value of the wrong type ending the
    // reading. With a string width, the name and flag are kept but the height of 900 is lost; a
    // numeric name loses everything. Integer, zero and negative sizes pass through as numbers.
    // Files that are not one JSON object give all defaults: a comment, a non-object root or
    // trailing text all count.
    const Case cases[] = {
        {"no file", nullptr, {"", false, 800.0f, 600.0f}},
        {"all keys",
         R"({"appName": "Demo", "isFullScreen": true, "screenWidth": 1024.5, "screenHeight": 768})",
         {"Demo", true, 1024.5f, 768.0f}},
        {"integer width", R"({"screenWidth": 1280})", {"", false, 1280.0f, 600.0f}},
        {"sizes as read", R"({"screenWidth": -5, "screenHeight": 0})", {"", false, -5.0f, 0.0f}},
        {"width as string",
         R"({"appName": "Demo", "isFullScreen": true, "screenWidth": "1280", "screenHeight": 900})",
         {"Demo", true, 800.0f, 600.0f}},
        {"flag as number",
         R"({"appName": "Demo", "isFullScreen": 1, "screenWidth": 1280})",
         {"Demo", false, 800.0f, 600.0f}},
        {"width as boolean",
         R"({"screenWidth": true, "screenHeight": 900})",
         {"", false, 800.0f, 600.0f}},
        {"name as number", R"({"appName": 7, "screenWidth": 1280})", {"", false, 800.0f, 600.0f}},
        {"keys are case-sensitive, others ignored",
         R"({"AppName": "x", "screenwidth": 1, "extra": [1, 2], "screenHeight": 480})",
         {"", false, 800.0f, 480.0f}},
        {"comment", "// settings\n{\"appName\": \"Demo\"}", {"", false, 800.0f, 600.0f}},
        {"array root", R"([{"appName": "Demo"}])", {"", false, 800.0f, 600.0f}},
        {"null root", "null", {"", false, 800.0f, 600.0f}},
        {"text after the document",
         R"({"appName": "Demo"} {"appName": "Other"})",
         {"", false, 800.0f, 600.0f}},
        {"trailing blanks", "{\"appName\": \"Demo\"}\n\n  \t", {"Demo", false, 800.0f, 600.0f}},
        {"empty file", "", {"", false, 800.0f, 600.0f}},
    };
    const TempDir dir;
    // The temporary folder has no Binaries or build-type folder to strip, so it is itself the
    // project root.
    const ScopedCurrentPath cwd(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first makes the "no file" case real even after earlier cases wrote
        // one.
        fs::remove(dir.Path() / "Config/app_config.json");
        if (c.file != nullptr) {
            dir.WriteFile("Config/app_config.json", std::string(c.file));
        }
        // Neither a missing file nor a malformed one may print anything.
        CapturedOutput out(1);
        CapturedOutput err(2);
        const AppConfig config = Utility::ReadConfigFile();
        EXPECT_EQ(out.Text(), "");
        EXPECT_EQ(err.Text(), "");
        EXPECT_EQ(config.appName, c.expected.appName);
        EXPECT_EQ(config.isFullScreen, c.expected.isFullScreen);
        EXPECT_FLOAT_EQ(config.screenWidth, c.expected.screenWidth);
        EXPECT_FLOAT_EQ(config.screenHeight, c.expected.screenHeight);
    }
}

TEST(UtilityConfigTest, MsaaSamplesTakesOnlyCountsTheRendererKnows) {
    struct Case {
        const char* file;
        uint32_t expected; // 0: the device's maximum
    };
    // Only 1, 2, 4, 8 and 16 are accepted, and 8.0 counts as the whole number 8. Zero, other
    // counts, fractions, strings, booleans and arrays all give 0.
    const Case cases[] = {
        {R"({"screenWidth": 640})", 0},  {R"({"msaaSamples": 1})", 1},
        {R"({"msaaSamples": 2})", 2},    {R"({"msaaSamples": 4})", 4},
        {R"({"msaaSamples": 8.0})", 8},  {R"({"msaaSamples": 16})", 16},
        {R"({"msaaSamples": 0})", 0},    {R"({"msaaSamples": 3})", 0},
        {R"({"msaaSamples": 32})", 0},   {R"({"msaaSamples": -4})", 0},
        {R"({"msaaSamples": 4.5})", 0},  {R"({"msaaSamples": "4"})", 0},
        {R"({"msaaSamples": true})", 0}, {R"({"msaaSamples": [4]})", 0},
    };
    const TempDir dir;
    const ScopedCurrentPath cwd(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.WriteFile("Config/app_config.json", std::string(c.file));
        EXPECT_EQ(Utility::ReadConfigFile().msaaSamples, c.expected);
    }
    // A bad count spoils nothing else in the file.
    dir.WriteFile("Config/app_config.json",
                  std::string(R"({"msaaSamples": "many", "appName": "Kept", "screenWidth": 640})"));
    // The sample count is read apart from the four base keys, so its fault does not end the
    // reading the way a bad width does.
    const AppConfig config = Utility::ReadConfigFile();
    EXPECT_EQ(config.appName, "Kept");
    EXPECT_FLOAT_EQ(config.screenWidth, 640.0f);
    EXPECT_EQ(config.msaaSamples, 0u);
}

TEST(UtilityConfigTest, AnisotropyTakesWholeNumbersFromOneAndLeavesTheRestToTheRenderer) {
    struct Case {
        const char* file;
        uint32_t expected; // 0: the renderer's choice for the device
    };
    // Whole numbers from 1 are kept, including the float 4.0. Zero, negatives, fractions, strings
    // and booleans give 0, and so does 1e12, which exceeds what a uint32_t holds (about 4.29e9).
    const Case cases[] = {
        {R"({"screenWidth": 640})", 0}, {R"({"anisotropy": 1})", 1},
        {R"({"anisotropy": 16})", 16},  {R"({"anisotropy": 4.0})", 4},
        {R"({"anisotropy": 0})", 0},    {R"({"anisotropy": -2})", 0},
        {R"({"anisotropy": 2.5})", 0},  {R"({"anisotropy": "8"})", 0},
        {R"({"anisotropy": true})", 0}, {R"({"anisotropy": 1e12})", 0},
    };
    const TempDir dir;
    const ScopedCurrentPath cwd(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.WriteFile("Config/app_config.json", std::string(c.file));
        EXPECT_EQ(Utility::ReadConfigFile().anisotropy, c.expected);
    }
}

TEST(UtilityConfigTest, GammaCorrectIsOnUnlessTheFileSaysFalse) {
    struct Case {
        const char* file;
        bool expected;
    };
    // Only a JSON false turns gamma correction off; the string "false", 0 and null all leave it
    // on.
    const Case cases[] = {
        {R"({"screenWidth": 640})", true},     {R"({"gammaCorrect": false})", false},
        {R"({"gammaCorrect": true})", true},   {R"({"gammaCorrect": "false"})", true},
        {R"({"gammaCorrect": 0})", true},      {R"({"gammaCorrect": null})", true},
    };
    const TempDir dir;
    const ScopedCurrentPath cwd(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.WriteFile("Config/app_config.json", std::string(c.file));
        EXPECT_EQ(Utility::ReadConfigFile().gammaCorrect, c.expected);
    }
    // A value of the wrong type spoils nothing else in the file.
    dir.WriteFile("Config/app_config.json",
                  std::string(R"({"gammaCorrect": "no", "msaaSamples": 2, "appName": "Kept"})"));
    const AppConfig config = Utility::ReadConfigFile();
    EXPECT_TRUE(config.gammaCorrect);
    EXPECT_EQ(config.msaaSamples, 2u);
    EXPECT_EQ(config.appName, "Kept");
}

TEST(UtilityConfigTest, HotReloadIsOffUnlessTheFileSaysTrue) {
    struct Case {
        const char* file;
        bool expected;
    };
    // Only a JSON true turns hot reload on; the string "true" and the number 1 do not.
    const Case cases[] = {
        {R"({"screenWidth": 640})", false}, {R"({"hotReload": true})", true},
        {R"({"hotReload": false})", false}, {R"({"hotReload": "true"})", false},
        {R"({"hotReload": 1})", false},
    };
    const TempDir dir;
    const ScopedCurrentPath cwd(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.WriteFile("Config/app_config.json", std::string(c.file));
        EXPECT_EQ(Utility::ReadConfigFile().hotReload, c.expected);
    }
}

// The file sits under Game/Config while the process runs two levels deeper, so the path must go
// through the project root.
TEST(UtilityConfigTest, ComesFromTheProjectRootConfigFolder) {
    const TempDir dir;
    dir.WriteFile("Game/Config/app_config.json", std::string(R"({"appName": "Rooted"})"));
    fs::create_directories(dir.Path() / "Game/Binaries/Debug");
    const ScopedCurrentPath cwd(dir.Path() / "Game/Binaries/Debug");
    EXPECT_EQ(Utility::ReadConfigFile().appName, "Rooted");
}

TEST(UtilityShaderBinaryTest, ReadsTheWholeFileOrThrows) {
    const TempDir dir;
    // The length 9 is passed so that the embedded zero bytes stay in the string. The comparison
    // then shows every byte read back, zeros and 0xff included.
    const std::string bytes("\x03\x02\x23\x07\0\0\x01\0\xff", 9);
    const fs::path shader = dir.WriteFile("s.spv", bytes);
    const std::vector<char> read = Utility::ReadShaderBinaryFile(shader.string());
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);

    // An empty file is read as an empty vector, not as an error.
    EXPECT_TRUE(Utility::ReadShaderBinaryFile(dir.WriteFile("empty.spv", "").string()).empty());

    // A directory named like a shader must fail the same way a missing file does.
    fs::create_directory(dir.Path() / "folder.spv");
    for (const fs::path& bad : {dir.Path() / "missing.spv", dir.Path() / "folder.spv"}) {
        SCOPED_TRACE(bad.string());
        try {
            Utility::ReadShaderBinaryFile(bad.string());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "failed to open shader binary file!");
        }
    }
}

// Directory listings come in no fixed order, so results are compared after sorting.
std::vector<std::string> Sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

TEST(UtilityListingTest, ShaderListingKeepsExactSpvAndAnnouncesEach) {
    const TempDir dir;
    dir.WriteFile("a.spv", "x");
    dir.WriteFile("b.SPV", "x");
    dir.WriteFile("c.spv.bak", "x");
    dir.WriteFile("d", "x");
    fs::create_directory(dir.Path() / "sub.spv"); // folders are listed like files
    const std::string folder = dir.Path().string();

    CapturedOutput out(1);
    const std::vector<std::string> found = Utility::GetListOfFilesInDirectory(folder);
    const std::string printed = out.Text();

    const std::string a = (dir.Path() / "a.spv").string();
    const std::string sub = (dir.Path() / "sub.spv").string();
    // Only the exact, lower-case ".spv" extension is kept, so "b.SPV", "c.spv.bak" and "d" are
    // dropped; full paths are returned.
    EXPECT_EQ(Sorted(found), Sorted({a, sub}));
    EXPECT_NE(printed.find("Shader binary file: " + a + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Shader binary file: " + sub + "\n"), std::string::npos) << printed;
    // Two lines means one announcement per match and nothing printed for the skipped entries.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed;
}

TEST(UtilityListingTest, NameListingMatchesTheExtensionAndReturnsFullPaths) {
    const TempDir dir;
    dir.WriteFile("x.png", "x");
    dir.WriteFile("y.PNG", "x");
    dir.WriteFile("z.png.txt", "x");
    dir.WriteFile("deeper/w.png", "x");
    const std::string folder = dir.Path().string();

    CapturedOutput out(1);
    const std::vector<std::string> found =
        Utility::GetListOfFileNamesInDirectory(folder.c_str(), "png");
    EXPECT_EQ(out.Text(), "");
    // The extension is given without its dot and matched case-sensitively. Neither "z.png.txt" nor
    // the file in "deeper" is listed, so the search stays within the one folder.
    EXPECT_EQ(found, std::vector<std::string>{(dir.Path() / "x.png").string()});
    EXPECT_EQ(Utility::GetListOfFileNamesInDirectory(folder.c_str(), "PNG"),
              std::vector<std::string>{(dir.Path() / "y.PNG").string()});
}

TEST(UtilityListingTest, MissingFolderOrFileGivesNothingQuietly) {
    const TempDir dir;
    const std::string missing = (dir.Path() / "missing").string();
    const std::string file = dir.WriteFile("plain.spv", "x").string();
    CapturedOutput out(1);
    EXPECT_TRUE(Utility::GetListOfFilesInDirectory(missing).empty());
    // A path to a plain file gives an empty list, just like a missing folder, and neither case
    // prints.
    EXPECT_TRUE(Utility::GetListOfFilesInDirectory(file).empty());
    EXPECT_TRUE(Utility::GetListOfFileNamesInDirectory(missing.c_str(), "spv").empty());
    EXPECT_EQ(out.Text(), "");
}

} // namespace
} // namespace lorvane
