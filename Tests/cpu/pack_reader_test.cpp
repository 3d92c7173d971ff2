#include "utility.h"

#include "pack_tool.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

// The archive index is loaded once per process and kept. ctest runs every TEST in a process of
// its own, so each TEST starts with the index unloaded and plays its whole sequence itself.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::CapturedOutput;
using test::ScopedCurrentPath;
using test::TempDir;

using Bytes = std::vector<unsigned char>;

Bytes PatternBytes(size_t size, unsigned seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 31 + seed * 17 + i / 7) & 0xff);
    }
    return bytes;
}

// A project folder whose working directory is its Binaries/Debug folder, so every lookup also
// goes through the project-root rules.
class PackReaderTest : public ::testing::Test {
protected:
    PackReaderTest()
        : mCwd((fs::create_directories(Root() / "Binaries/Debug"), Root() / "Binaries/Debug")) {}

    fs::path Root() const { return mDir.Path() / "Game"; }
    fs::path Content() const { return Root() / "Content"; }

    void WriteContent(const std::string& relativePath, const Bytes& bytes) {
        mDir.WriteFile("Game/Content/" + relativePath, bytes);
    }
    void WriteIndex(const std::string& text) { mDir.WriteFile("Game/Content/Pack.json", text); }
    void WriteData(const Bytes& bytes) { mDir.WriteFile("Game/Content/Pack.bin", bytes); }

    void Pack() {
        const test::ToolRun run = test::RunPackTool({Content().string()}, mScratch.Path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }

    // Reads an entry and returns what was printed on standard error.
    std::string ReadCapturingErrors(const std::string& entry, Bytes& bytes) {
        CapturedOutput err(2);
        bytes = Utility::ReadPackedFile(entry);
        return err.Text();
    }

    TempDir mDir;
    TempDir mScratch;
    ScopedCurrentPath mCwd;
};

TEST_F(PackReaderTest, ArchiveFromThePackerReadsBackByteForByte) {
    const std::map<std::string, Bytes> files = {
        {"Textures/bricks.png", PatternBytes(4099, 1)},
        {"Textures/sky.jpg", PatternBytes(1, 2)},
        {"Textures/blank.png", Bytes()},
        {"Models/ship.fbx", PatternBytes(70000, 3)},
        {"Shaders/Lit/Lit_vert.spv", PatternBytes(1536, 4)},
        {"Shaders/Lit/Lit_frag.spv", PatternBytes(2048, 5)},
    };
    for (const auto& [name, bytes] : files) {
        WriteContent(name, bytes);
    }
    Pack();

    ASSERT_TRUE(Utility::IsPackageProvided());
    CapturedOutput err(2);
    const PackEntries& entries = Utility::GetPackEntries();
    EXPECT_EQ(entries.size(), files.size());
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_EQ(entries.count(name), 1u);
        EXPECT_EQ(entries.at(name).size, bytes.size());
        EXPECT_EQ(Utility::ReadPackedFile(name), bytes);
        // Every read opens the data file afresh and returns the same bytes.
        EXPECT_EQ(Utility::ReadPackedFile(name), bytes);
    }
    // The zero-size entry is empty like a failure but prints nothing.
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(&Utility::GetPackEntries(), &entries);
}

TEST_F(PackReaderTest, NoPackageMeansNoReadAndNoOutput) {
    struct Case {
        const char* name;
        bool index;
        bool data;
    };
    const Case cases[] = {
        {"neither", false, false}, {"index only", true, false}, {"data only", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Content() / "Pack.json");
        fs::remove(Content() / "Pack.bin");
        if (c.index) {
            WriteIndex(R"({"Textures/a.png": {"offset": 0, "size": 1}})");
        }
        if (c.data) {
            WriteData(Bytes{1});
        }
        EXPECT_FALSE(Utility::IsPackageProvided());
        Bytes bytes{9};
        EXPECT_EQ(ReadCapturingErrors("Textures/a.png", bytes), "");
        EXPECT_TRUE(bytes.empty());
    }
    // A plain existence test: folders of those names count as a package.
    fs::remove(Content() / "Pack.json");
    fs::remove(Content() / "Pack.bin");
    fs::create_directories(Content() / "Pack.json");
    fs::create_directories(Content() / "Pack.bin");
    EXPECT_TRUE(Utility::IsPackageProvided());
}

TEST_F(PackReaderTest, IndexIsReadOnceButNewDataIsSeenAtEveryRead) {
    WriteContent("Textures/a.png", Bytes{1, 2, 3});
    WriteContent("Textures/b.png", Bytes{4, 5});
    Pack();
    EXPECT_EQ(Utility::ReadPackedFile("Textures/a.png"), (Bytes{1, 2, 3}));

    // A new index is not seen by this process.
    WriteIndex(R"({"Textures/c.png": {"offset": 0, "size": 2}})");
    EXPECT_EQ(Utility::GetPackEntries().count("Textures/c.png"), 0u);
    EXPECT_EQ(Utility::GetPackEntries().count("Textures/b.png"), 1u);
    // New data is, at once.
    WriteData(Bytes{9, 8, 7, 6, 5});
    EXPECT_EQ(Utility::ReadPackedFile("Textures/b.png"), (Bytes{6, 5}));

    // With a file gone at read time the package is no longer provided: empty, no output.
    fs::remove(Content() / "Pack.bin");
    Bytes bytes{1};
    EXPECT_EQ(ReadCapturingErrors("Textures/a.png", bytes), "");
    EXPECT_TRUE(bytes.empty());
}

TEST_F(PackReaderTest, UnopenableIndexCountsAsLoadedAndEmpty) {
    fs::create_directories(Content() / "Pack.json");
    WriteData(Bytes{1, 2, 3});
    {
        CapturedOutput err(2);
        EXPECT_TRUE(Utility::GetPackEntries().empty());
        EXPECT_EQ(err.Text(), "[ERROR] Failed to open Pack.json\n");
    }
    // Not retried, even once the index becomes readable.
    fs::remove(Content() / "Pack.json");
    WriteIndex(R"({"a": {"offset": 0, "size": 1}})");
    Bytes bytes;
    EXPECT_EQ(ReadCapturingErrors("a", bytes),
              "[Utility::ReadPackedFile] No such packed entry: a\n");
    EXPECT_TRUE(bytes.empty());
}

TEST_F(PackReaderTest, InvalidIndexThrowsAndIsRetriedOnTheNextCall) {
    struct Case {
        const char* name;
        const char* index;
    };
    const Case parseErrors[] = {
        {"truncated", R"({"a": {"offset": 0)"},
        {"empty", ""},
        {"comment first", "/* index */ {}"},
        {"not json", "offset=0"},
    };
    const Case typeErrors[] = {
        {"array root", R"([{"offset": 0, "size": 1}])"},
        {"number root", "42"},
        {"member not an object", R"({"a": {"offset": 0, "size": 1}, "b": 5})"},
        {"offset a string", R"({"a": {"offset": "0", "size": 1}})"},
        {"size a boolean", R"({"a": {"offset": 0, "size": true}})"},
        {"size null", R"({"a": {"offset": 0, "size": null}})"},
    };
    WriteData(Bytes{1, 2, 3});
    for (const Case& c : parseErrors) {
        SCOPED_TRACE(c.name);
        WriteIndex(c.index);
        EXPECT_THROW(Utility::GetPackEntries(), nlohmann::json::parse_error);
        EXPECT_THROW(Utility::ReadPackedFile("a"), nlohmann::json::parse_error);
    }
    for (const Case& c : typeErrors) {
        SCOPED_TRACE(c.name);
        WriteIndex(c.index);
        EXPECT_THROW(Utility::GetPackEntries(), nlohmann::json::exception);
    }
    // Still unloaded, so a repaired index is read; nothing of the failed ones remains.
    WriteIndex(R"({"c": {"offset": 1, "size": 2}})");
    const PackEntries& entries = Utility::GetPackEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Utility::ReadPackedFile("c"), (Bytes{2, 3}));
}

TEST_F(PackReaderTest, MissingMembersReadAsZeroAndExtraTextIsIgnored) {
    WriteData(Bytes{10, 11, 12, 13, 14});
    WriteIndex(R"({
        "no offset": {"size": 2},
        "no size": {"offset": 3},
        "extra member": {"offset": 1, "size": 1, "crc": "ignored"},
        "twice": {"offset": 0, "size": 1},
        "twice": {"offset": 4, "size": 1}
    } and then { some text that is not read)");
    const PackEntries& entries = Utility::GetPackEntries();
    EXPECT_EQ(entries.size(), 4u);
    CapturedOutput err(2);
    EXPECT_EQ(Utility::ReadPackedFile("no offset"), (Bytes{10, 11}));
    EXPECT_TRUE(Utility::ReadPackedFile("no size").empty());
    EXPECT_EQ(Utility::ReadPackedFile("extra member"), (Bytes{11}));
    EXPECT_EQ(Utility::ReadPackedFile("twice"), (Bytes{14}));
    EXPECT_EQ(err.Text(), "");
}

TEST_F(PackReaderTest, NullIndexHasNoEntries) {
    WriteIndex("null");
    WriteData(Bytes{1});
    CapturedOutput err(2);
    EXPECT_TRUE(Utility::GetPackEntries().empty());
    EXPECT_EQ(err.Text(), "");
}

TEST_F(PackReaderTest, EntryNamesAreExact) {
    WriteContent("Textures/a.png", Bytes{42});
    Pack();
    const char* misses[] = {"textures/a.png",
                            "Textures/A.png",
                            "Textures\\a.png",
                            "Textures/a.png ",
                            "/Textures/a.png",
                            "a.png",
                            ""};
    for (const char* name : misses) {
        SCOPED_TRACE(name);
        Bytes bytes{1};
        EXPECT_EQ(ReadCapturingErrors(name, bytes),
                  std::string("[Utility::ReadPackedFile] No such packed entry: ") + name + "\n");
        EXPECT_TRUE(bytes.empty());
    }
    EXPECT_EQ(Utility::ReadPackedFile("Textures/a.png"), Bytes{42});
}

TEST_F(PackReaderTest, OutOfRangeEntriesReportAndReturnNothing) {
    struct Case {
        const char* name;
        const char* location; // the entry's JSON value
        const char* error;    // "Read", "Seek" or nullptr for a quiet success
        Bytes expected;
    };
    const Bytes data = PatternBytes(10, 0);
    const Case cases[] = {
        {"whole file", R"({"offset": 0, "size": 10})", nullptr, data},
        {"empty at the very end", R"({"offset": 10, "size": 0})", nullptr, {}},
        {"runs past the end", R"({"offset": 8, "size": 5})", "Read", {}},
        {"starts past the end", R"({"offset": 11, "size": 0})", "Read", {}},
        {"largest offset", R"({"offset": 2147483647, "size": 1})", "Read", {}},
        {"largest size", R"({"offset": 0, "size": 2147483647})", "Read", {}},
        {"negative size", R"({"offset": 0, "size": -1})", "Read", {}},
        {"negative offset", R"({"offset": -1, "size": 1})", "Seek", {}},
        {"most negative offset", R"({"offset": -2147483648, "size": 0})", "Seek", {}},
        {"fraction beyond range", R"({"offset": 1e30, "size": 1})", "Seek", {}},
        // Values are taken as 32-bit integers: 2^32 + 2 is 2.
        {"wrapped offset", R"({"offset": 4294967298, "size": 3})", nullptr,
         Bytes(data.begin() + 2, data.begin() + 5)},
    };
    std::string index = "{";
    for (const Case& c : cases) {
        index += std::string(index.size() > 1 ? "," : "") + "\"" + c.name + "\": " + c.location;
    }
    WriteIndex(index + "}");
    WriteData(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes{1};
        const std::string printed = ReadCapturingErrors(c.name, bytes);
        if (c.error == nullptr) {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(printed, std::string("[Utility::ReadPackedFile] ") + c.error +
                                   " error for entry: " + c.name + "\n");
        }
        EXPECT_EQ(bytes, c.expected);
    }
}

TEST_F(PackReaderTest, UnopenableDataFileIsReported) {
    WriteIndex(R"({"a": {"offset": 0, "size": 0}})");
    fs::create_directories(Content() / "Pack.bin");
    ASSERT_TRUE(Utility::IsPackageProvided());
    Bytes bytes{1};
    EXPECT_EQ(ReadCapturingErrors("a", bytes),
              "[Utility::ReadPackedFile] Failed to open Pack.bin: " +
                  (Content() / "Pack.bin").string() + "\n");
    EXPECT_TRUE(bytes.empty());
}

// The data file is found from the working directory at every call: a data file replaced under
// its name, rewritten shorter, or another project's under another working directory is the one
// read next.
TEST_F(PackReaderTest, DataFollowsTheWorkingDirectoryAndTheFileAtItsPath) {
    WriteContent("Textures/a.png", PatternBytes(300, 1));
    WriteContent("Textures/b.png", PatternBytes(200, 2));
    Pack();
    const Bytes original = test::ReadFileBytes(Content() / "Pack.bin");
    const PackEntry b = Utility::GetPackEntries().at("Textures/b.png");
    const auto slice = [](const Bytes& data, const PackEntry& entry) {
        return Bytes(data.begin() + static_cast<std::ptrdiff_t>(entry.offset),
                     data.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.size));
    };
    EXPECT_EQ(Utility::ReadPackedFile("Textures/b.png"), PatternBytes(200, 2));

    // Another file renamed over Pack.bin.
    Bytes replaced = original;
    for (unsigned char& byte : replaced) {
        byte = static_cast<unsigned char>(byte ^ 0x5A);
    }
    mDir.WriteFile("Game/Content/Pack.next", replaced);
    fs::rename(Content() / "Pack.next", Content() / "Pack.bin");
    EXPECT_EQ(Utility::ReadPackedFile("Textures/b.png"), slice(replaced, b));

    // Another project, the same index entries over other data: read while there, and the first
    // one again once back.
    const fs::path other = mDir.Path() / "Other";
    fs::create_directories(other / "Binaries" / "Release");
    const Bytes otherData = PatternBytes(original.size(), 9);
    mDir.WriteFile("Other/Content/Pack.bin", otherData);
    fs::copy_file(Content() / "Pack.json", other / "Content" / "Pack.json");
    {
        ScopedCurrentPath there(other / "Binaries" / "Release");
        EXPECT_EQ(Utility::ReadPackedFile("Textures/b.png"), slice(otherData, b));
        // The root is resolved again from a folder without a package: nothing, quietly.
        ScopedCurrentPath nowhere(mDir.Path());
        Bytes bytes{1};
        EXPECT_EQ(ReadCapturingErrors("Textures/b.png", bytes), "");
        EXPECT_TRUE(bytes.empty());
    }
    EXPECT_EQ(Utility::ReadPackedFile("Textures/b.png"), slice(replaced, b));

    // Rewritten shorter in place: the entry now runs past the end.
    replaced.resize(b.offset + 1);
    WriteData(replaced);
    Bytes bytes{1};
    EXPECT_EQ(ReadCapturingErrors("Textures/b.png", bytes),
              "[Utility::ReadPackedFile] Read error for entry: Textures/b.png\n");
    EXPECT_TRUE(bytes.empty());
}

} // namespace
} // namespace lorvane
