#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The README and the guides under docs/ quote whole repository files in code blocks marked with
// a preceding "<!-- file: <path> -->" line (paths from the repository root); those blocks must
// stay byte-for-byte equal to the files, so the minimal host program a reader copies is the one
// the install test builds and runs. Every guide must be one click from the README, and every
// relative link must reach a file (and a heading, when it names one), since the text moved into
// guides and links are all that hold it together.

namespace {

namespace fs = std::filesystem;

const std::string kMarker = "<!-- file: ";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The README first, then every guide, as paths from the repository root.
std::vector<std::string> Documents() {
    std::vector<std::string> documents;
    for (const auto& entry : fs::directory_iterator(LORVANE_SOURCE_DIR "/docs")) {
        if (entry.path().extension() == ".md") {
            documents.push_back("docs/" + entry.path().filename().string());
        }
    }
    std::sort(documents.begin(), documents.end());
    documents.insert(documents.begin(), "README.md");
    return documents;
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

// A heading's anchor as Markdown renderers make it: lower case, spaces to hyphens, punctuation
// dropped, letters beyond ASCII kept; of those, Latin-1's capitals (the Ö of LÖVE) are lowered.
std::string Anchor(const std::string& heading) {
    std::string anchor;
    for (size_t i = 0; i < heading.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(heading[i]);
        const bool latinCapital = i > 0 && static_cast<unsigned char>(heading[i - 1]) == 0xC3 &&
                                  byte >= 0x80 && byte <= 0x9E && byte != 0x97;
        if (latinCapital) {
            anchor += static_cast<char>(byte + 0x20);
        } else if (byte >= 0x80 || std::isalnum(byte) || byte == '-' || byte == '_') {
            anchor += static_cast<char>(std::tolower(byte));
        } else if (byte == ' ') {
            anchor += '-';
        }
    }
    return anchor;
}

struct Outline {
    std::set<std::string> anchors;
    std::vector<std::string> links; // targets of [text](target) outside code blocks
};

Outline Read(const std::string& markdown) {
    static const std::regex link(R"(\]\(([^)\s]+)\))");
    Outline outline;
    std::istringstream lines(markdown);
    std::string line;
    bool inCode = false;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            continue;
        }
        if (line.rfind("#", 0) == 0) {
            const size_t text = line.find_first_not_of('#');
            if (text != std::string::npos && line[text] == ' ') {
                outline.anchors.insert(Anchor(line.substr(text + 1)));
            }
        }
        for (std::sregex_iterator it(line.begin(), line.end(), link), end; it != end; ++it) {
            outline.links.push_back((*it)[1]);
        }
    }
    return outline;
}

TEST(ReadmeTest, QuotedFilesEqualTheRepositoryFiles) {
    for (const std::string& document : Documents()) {
        SCOPED_TRACE(document);
        const std::string text = ReadText(std::string(LORVANE_SOURCE_DIR "/") + document);
        ASSERT_FALSE(text.empty()) << document << " not found";
        for (const auto& [path, quote] : QuotedFiles(text)) {
            SCOPED_TRACE(path);
            const std::string file = ReadText(std::string(LORVANE_SOURCE_DIR "/") + path);
            ASSERT_FALSE(file.empty()) << "the quoted file is missing or empty";
            EXPECT_EQ(quote, file) << "update the copy of " << path << " in " << document;
        }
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

TEST(ReadmeTest, EveryGuideIsOneClickFromTheReadme) {
    const std::vector<std::string> documents = Documents();
    ASSERT_GT(documents.size(), 1u) << "no guides in docs/";
    std::set<std::string> linked;
    for (const std::string& target : Read(ReadText(LORVANE_SOURCE_DIR "/README.md")).links) {
        linked.insert(target.substr(0, target.find('#')));
    }
    for (size_t i = 1; i < documents.size(); ++i) {
        EXPECT_EQ(linked.count(documents[i]), 1u) << documents[i] << " is not linked from README";
    }
}

TEST(ReadmeTest, RelativeLinksReachFilesAndHeadings) {
    for (const std::string& document : Documents()) {
        SCOPED_TRACE(document);
        const fs::path folder = fs::path(document).parent_path();
        for (const std::string& target : Read(ReadText(LORVANE_SOURCE_DIR "/" + document)).links) {
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) {
                continue;
            }
            SCOPED_TRACE(target);
            const size_t hash = target.find('#');
            const std::string file = target.substr(0, hash);
            const fs::path path = file.empty() ? fs::path(document) : folder / file;
            ASSERT_TRUE(fs::exists(fs::path(LORVANE_SOURCE_DIR) / path))
                << path << " does not exist";
            if (hash != std::string::npos) {
                const std::string anchor = target.substr(hash + 1);
                const Outline outline =
                    Read(ReadText((fs::path(LORVANE_SOURCE_DIR) / path).string()));
                EXPECT_EQ(outline.anchors.count(anchor), 1u)
                    << path << " has no heading #" << anchor;
            }
        }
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

TEST(ReadmeTest, HeadingsAndLinksAreReadOutsideCodeBlocks) {
    struct Case {
        const char* name;
        const char* markdown;
        std::set<std::string> anchors;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"punctuation dropped",
         "## Writing a material's shaders\n",
         {"writing-a-materials-shaders"},
         {}},
        {"letters beyond ASCII kept", "## Frames beside LÖVE\n", {"frames-beside-löve"}, {}},
        {"colon, comma and dot dropped",
         "#### Models: FBX, glTF 2.0 and OBJ\n",
         {"models-fbx-gltf-20-and-obj"},
         {}},
        {"links and images",
         "See [2D](docs/2d.md#text-on-screen) and ![a](docs/a.png).\n",
         {},
         {"docs/2d.md#text-on-screen", "docs/a.png"}},
        {"code blocks skipped", "```cmake\n# not a heading [x](y.md)\n```\n#version 450\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outline outline = Read(c.markdown);
        EXPECT_EQ(outline.anchors, c.anchors);
        EXPECT_EQ(outline.links, c.links);
    }
}

} // namespace
