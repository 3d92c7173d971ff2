#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

// The README quotes whole repository files in code blocks marked with a preceding
// "<!-- file: <path> -->" line; those blocks must stay byte-for-byte equal to the files, so the
// minimal host program a reader copies is the one the install test builds and runs.

namespace {

const std::string kMarker = "<!-- file: ";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Path to quoted text, for every marked block; an unterminated block quotes to the end.
std::map<std::string, std::string> QuotedFiles(const std::string& readme) {
    std::map<std::string, std::string> quoted;
    std::istringstream lines(readme);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(kMarker, 0) != 0) {
            continue;
        }
        const size_t end = line.find(" -->", kMarker.size());
        const std::string path = line.substr(kMarker.size(), end - kMarker.size());
        while (std::getline(lines, line) && line.rfind("```", 0) != 0) {
        }
        std::string text;
        while (std::getline(lines, line) && line != "```") {
            text += line + "\n";
        }
        quoted[path] = text;
    }
    return quoted;
}

TEST(ReadmeTest, QuotedFilesEqualTheRepositoryFiles) {
    const std::string readme = ReadText(LORVANE_SOURCE_DIR "/README.md");
    ASSERT_FALSE(readme.empty()) << "README.md not found";
    const std::map<std::string, std::string> quoted = QuotedFiles(readme);
    for (const auto& [path, text] : quoted) {
        SCOPED_TRACE(path);
        const std::string file = ReadText(std::string(LORVANE_SOURCE_DIR "/") + path);
        ASSERT_FALSE(file.empty()) << "the quoted file is missing or empty";
        EXPECT_EQ(text, file) << "update the README's copy of " << path;
    }
}

TEST(ReadmeTest, MinimalHostProgramIsQuotedInFull) {
    const std::map<std::string, std::string> quoted =
        QuotedFiles(ReadText(LORVANE_SOURCE_DIR "/README.md"));
    for (const char* path : {"Tests/install/host/main.cpp", "Tests/install/host/CMakeLists.txt",
                             "Tests/install/host/app_config.json"}) {
        EXPECT_EQ(quoted.count(path), 1u) << path << " is not quoted in README.md";
    }
}

TEST(ReadmeTest, MarkedBlocksAreFoundAndCutAtTheirFence) {
    const std::string readme = "text\n<!-- file: a.txt -->\n```cpp\nint x;\n\nint y;\n```\n"
                               "more ```\n<!-- file: b.json -->\n\n```json\n{}\n```\n";
    const std::map<std::string, std::string> quoted = QuotedFiles(readme);
    ASSERT_EQ(quoted.size(), 2u);
    EXPECT_EQ(quoted.at("a.txt"), "int x;\n\nint y;\n");
    EXPECT_EQ(quoted.at("b.json"), "{}\n");
}

} // namespace
