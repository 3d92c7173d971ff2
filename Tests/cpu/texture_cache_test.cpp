/*
 * Exercises the texture cache against a recording renderer double. It covers loading from a folder
 * tree, from byte buffers and from the content package, naming by stem, first-name-wins, separate
 * RAM and GPU totals, per-name filters and the change counter. Each test gets a fresh temporary
 * folder, renderer and cache from the fixture. Textures enter RAM first, and reaching the GPU
 * needs a renderer that provides texture resources. RAM sizes are checked as width × height × 4
 * bytes.
 */
#include "texture_cache.h"

#include "image_data.h"
#include "image_data_gpu.h"
#include "recording_doubles.h"
#include "test_support.h"
#include "image_fixtures.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// The archive index is loaded once per process and kept. ctest runs every TEST in a process of
// its own, so each package TEST starts with the index unloaded.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::CapturedOutput;
using test::PackedFile;
using test::PatternJpeg;
using test::RuntimeErrorMessage;
using test::PatternPng;
using test::RecordingRenderer;
using test::ScopedCurrentPath;
using test::TempDir;

// Members are built in declaration order: the folder, then the renderer, then the cache that holds
// a pointer to it. Destruction runs backwards, so the cache never outlives the renderer.
class TextureCacheTest : public ::testing::Test {
protected:
    // Lets the renderer double hand out texture resources, so GPU uploads succeed unless a test
    // turns this off.
    TextureCacheTest() { mRenderer.provideTextureResources = true; }
    // Releases every texture while the renderer double is still alive, so GPU handles go back to
    // it and not to a destroyed object.
    ~TextureCacheTest() override { mCache.ReleaseAll(); }

    fs::path Folder() const { return mDir.Path() / "Textures"; }
    void WriteTexture(const std::string& name, const std::vector<unsigned char>& bytes) {
        mDir.WriteFile("Textures/" + name, bytes);
    }
    void WriteTexture(const std::string& name, const std::string& text) {
        mDir.WriteFile("Textures/" + name, text);
    }

    // The GPU total the cache should hold: the sum over the named textures that are on the GPU.
    size_t GpuSizeOf(const std::vector<std::string>& names) {
        size_t total = 0;
        for (const std::string& name : names) {
            // Missing names and textures held only in RAM add nothing, which is what the cache's
            // own total must match.
            const auto texture = mCache.GetTextureResources(name);
            if (texture && texture->IsOnGPU()) {
                total += texture->GetSizeInGPU();
            }
        }
        return total;
    }

    TempDir mDir;
    RecordingRenderer mRenderer;
    TextureCache mCache{&mRenderer};
};

// Sub-folders are read too: a texture there is named by its path below the folder.
TEST_F(TextureCacheTest, FolderLoadsOnlyPngAndJpgFilesOfTheFolderTree) {
    WriteTexture("bricks.png", PatternPng(4, 2, 1));
    // An upper-case extension is not picked up, so this file must not become a second texture of
    // any name.
    WriteTexture("BRICKS.PNG", PatternPng(8, 8, 2));
    WriteTexture("sky.jpg", PatternJpeg(6, 5, 3));
    WriteTexture("photo.jpeg", PatternJpeg(3, 3, 4));
    // Only lower-case ".png" and ".jpg" count; ".jpeg" and ".JPG" are skipped.
    WriteTexture("upper.JPG", PatternJpeg(3, 3, 5));
    // Only the last extension is dropped, so this one is named "a.b".
    WriteTexture("a.b.png", PatternPng(2, 3, 6));
    WriteTexture("notes.txt", std::string("not a texture"));
    // Names keep the sub-folder with a forward slash: "nested/inner", never "inner" or a
    // back-slashed form.
    WriteTexture("nested/inner.png", PatternPng(5, 5, 7));
    // A directory whose name ends in ".png" must be skipped and not opened as an image.
    fs::create_directories(Folder() / "folder.png");

    mCache.LoadTexturesFromFolder(Folder().string());

    for (const char* name : {"bricks", "sky", "a.b", "nested/inner"}) {
        SCOPED_TRACE(name);
        const auto texture = mCache.GetTextureResources(name);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->IsOnGPU());
        EXPECT_NE(mCache.GetTextureRenderResources(name), nullptr);
    }
    for (const char* name : {"BRICKS", "photo", "upper", "notes", "inner", "nested", "folder",
                             "nested/inner.png", "nested\\inner"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mCache.GetTextureResources(name), nullptr);
    }
    EXPECT_EQ(mCache.GetTextureResources("bricks")->GetCpuImageData().GetWidth(), 4u);
    // RAM is 4 bytes per pixel over the four loaded images: (8 + 30 + 6 + 25) · 4 = 276.
    EXPECT_EQ(mCache.GetSizeInRAM(), (4 * 2 + 6 * 5 + 2 * 3 + 5 * 5) * 4u);
    EXPECT_EQ(mCache.GetSizeInGPU(), GpuSizeOf({"bricks", "sky", "a.b", "nested/inner"}));
    EXPECT_GT(mCache.GetSizeInGPU(), mCache.GetSizeInRAM()) << "all mip levels are counted";
    // One handle per loaded texture, because folder loading also uploads each texture to the GPU.
    EXPECT_EQ(mRenderer.textureLog.handlesProvided, 4);

    // Every name is taken now: nothing is added or uploaded again.
    const size_t ram = mCache.GetSizeInRAM();
    const size_t gpu = mCache.GetSizeInGPU();
    mCache.LoadTexturesFromFolder(Folder().string());
    EXPECT_EQ(mCache.GetSizeInRAM(), ram);
    EXPECT_EQ(mCache.GetSizeInGPU(), gpu);
    EXPECT_EQ(mRenderer.textureLog.handlesProvided, 4);
}

TEST_F(TextureCacheTest, MissingFolderOrFileLoadsNothingSilently) {
    // Descriptors 1 and 2 are standard output and standard error; both must stay silent.
    CapturedOutput out(1);
    CapturedOutput err(2);
    mCache.LoadTexturesFromFolder((mDir.Path() / "absent").string());
    // A path to a file instead of a folder is treated like a missing folder.
    mCache.LoadTexturesFromFolder(mDir.WriteFile("plain.png", PatternPng(1, 1, 1)).string());
    // An empty name signals that nothing was added.
    EXPECT_EQ(mCache.UploadTextureToRAM((mDir.Path() / "absent.png").string()), "");
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(mCache.GetSizeInRAM(), 0u);
    EXPECT_EQ(mRenderer.textureLog.handlesProvided, 0);
}

TEST_F(TextureCacheTest, FirstTextureKeepsItsName) {
    const fs::path png = mDir.WriteFile("a/stone.png", PatternPng(4, 4, 1));
    const fs::path jpg = mDir.WriteFile("b/stone.jpg", PatternJpeg(2, 2, 2));

    EXPECT_EQ(mCache.UploadTextureToRAM(png.string()), "stone");
    // A second "stone" from another folder and format is refused with an empty name, and the first
    // image is kept, not replaced.
    EXPECT_EQ(mCache.UploadTextureToRAM(jpg.string()), "");
    // A buffer's name is derived the same way, so it collides with the file's "stone" as well.
    EXPECT_EQ(mCache.UploadTextureToRAM("stone.png", PatternPng(8, 8, 3)), "");
    EXPECT_EQ(mCache.GetTextureResources("stone")->GetCpuImageData().GetWidth(), 4u);
    EXPECT_EQ(mCache.GetSizeInRAM(), 4 * 4 * 4u);
    // RAM only: the GPU copy is the caller's next step.
    EXPECT_FALSE(mCache.GetTextureResources("stone")->IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);
}

TEST_F(TextureCacheTest, BytesAreNamedByTheStemWithoutAnExtensionTest) {
    // For buffers the directory part is dropped, so "ui/button.png" becomes "button". Folder
    // loading instead keeps "nested/inner".
    EXPECT_EQ(mCache.UploadTextureToRAM("ui/button.png", PatternPng(3, 2, 1)), "button");
    // The format comes from the bytes, not from the name.
    EXPECT_EQ(mCache.UploadTextureToRAM("photo.png", PatternJpeg(4, 4, 2)), "photo");
    // A name without an extension is kept as it is.
    EXPECT_EQ(mCache.UploadTextureToRAM("raw", PatternPng(1, 1, 3)), "raw");
    EXPECT_EQ(mCache.GetSizeInRAM(), (3 * 2 + 4 * 4 + 1) * 4u);

    // Undecodable bytes throw std::runtime_error and leave neither an entry nor any counted RAM;
    // the total stays (6 + 16 + 1) · 4 = 92.
    EXPECT_EQ(RuntimeErrorMessage([&] {
                  mCache.UploadTextureToRAM("readme.txt", {'t', 'e', 'x', 't'});
              }),
              "Unsupported image format in memory buffer");
    EXPECT_EQ(mCache.GetTextureResources("readme"), nullptr);
    EXPECT_EQ(mCache.GetSizeInRAM(), (3 * 2 + 4 * 4 + 1) * 4u);
}

TEST_F(TextureCacheTest, GpuTotalCountsEachUploadOnceAndOnlyWhatIsOnTheGpu) {
    mCache.UploadTextureToRAM("a.png", PatternPng(4, 4, 1));
    mCache.UploadTextureToRAM("b.png", PatternPng(2, 8, 2));
    const size_t ram = mCache.GetSizeInRAM();

    mCache.UploadTextureToGPU("a");
    const size_t sizeA = mCache.GetTextureResources("a")->GetSizeInGPU();
    EXPECT_GT(sizeA, 0u);
    EXPECT_EQ(mCache.GetSizeInGPU(), sizeA);
    // A second upload of a texture already on the GPU neither adds its size again nor asks for
    // another handle.
    mCache.UploadTextureToGPU("a");
    EXPECT_EQ(mCache.GetSizeInGPU(), sizeA);
    EXPECT_EQ(mRenderer.textureLog.handlesProvided, 1);

    mCache.UploadTextureToGPU("b");
    EXPECT_EQ(mCache.GetSizeInGPU(), GpuSizeOf({"a", "b"}));

    // Releasing takes exactly b's size off the total, which leaves a's.
    mCache.ReleaseTextureFromGPU("b");
    EXPECT_FALSE(mCache.GetTextureResources("b")->IsOnGPU());
    EXPECT_EQ(mCache.GetTextureRenderResources("b"), nullptr);
    EXPECT_EQ(mCache.GetSizeInGPU(), sizeA);
    // A second release finds nothing on the GPU and subtracts nothing.
    mCache.ReleaseTextureFromGPU("b");
    EXPECT_EQ(mCache.GetSizeInGPU(), sizeA);

    // Absent names change nothing and create no entry.
    mCache.UploadTextureToGPU("absent");
    mCache.ReleaseTextureFromGPU("absent");
    EXPECT_EQ(mCache.GetTextureResources("absent"), nullptr);
    EXPECT_EQ(mCache.GetTextureRenderResources("absent"), nullptr);
    EXPECT_EQ(mCache.GetTextureResources("absent"), nullptr);
    EXPECT_EQ(mCache.GetSizeInGPU(), sizeA);
    EXPECT_EQ(mCache.GetSizeInRAM(), ram);

    // Uploading a texture directly bypasses the total.
    mCache.GetTextureResources("b")->UploadToGPU();
    EXPECT_TRUE(mCache.GetTextureResources("b")->IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), sizeA);

    // The total ends at zero even though b's direct upload was never added to it.
    mCache.ReleaseAllFromGPU();
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);
    EXPECT_EQ(mCache.GetSizeInRAM(), ram);
}

TEST_F(TextureCacheTest, AWindowRebuildUploadsNothingAndKeepsEveryHandle) {
    mCache.UploadTextureToRAM("a.png", PatternPng(4, 4, 1));
    mCache.UploadTextureToRAM("b.jpg", PatternJpeg(5, 3, 2));
    mCache.UploadTextureToRAM("c.png", PatternPng(1, 1, 3));
    mCache.UploadTextureToGPU("a");
    mCache.UploadTextureToGPU("b");
    mCache.ReleaseTextureFromGPU("b");
    // The raw handle is compared by address after the rebuild, so any re-creation would show.
    ITextureRenderResources* handle = mCache.GetTextureRenderResources("a");
    const size_t gpu = mCache.GetSizeInGPU();

    mRenderer.textureLog.calls.clear();
    // The double's rebuild stands in for rebuilding the window. The cleared log must stay empty,
    // so textures survive it without a single call.
    mRenderer.RebuildResources();
    EXPECT_TRUE(mRenderer.textureLog.calls.empty()) << "a rebuild touched a texture";
    EXPECT_EQ(mCache.GetTextureRenderResources("a"), handle);
    EXPECT_TRUE(mCache.GetTextureResources("a")->IsOnGPU());
    EXPECT_FALSE(mCache.GetTextureResources("b")->IsOnGPU());
    EXPECT_FALSE(mCache.GetTextureResources("c")->IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), gpu);
    // Every RAM copy survives, whether on the GPU or not: (4·4 + 5·3 + 1·1) · 4 = 128.
    EXPECT_EQ(mCache.GetSizeInRAM(), (16 + 15 + 1) * 4u);
}

TEST_F(TextureCacheTest, BrokenFileStaysInRamWithoutGpuCopy) {
    WriteTexture("broken.png", std::string("no PNG data in here"));

    // Folder loading throws on an undecodable file, with a message that differs from the buffer
    // path's. The entry has already been created by then.
    EXPECT_EQ(RuntimeErrorMessage([&] { mCache.LoadTexturesFromFolder(Folder().string()); }),
              "failed to load texture image!");
    const auto broken = mCache.GetTextureResources("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->IsOnGPU());
    // The broken entry holds no pixels, so it counts nothing in RAM.
    EXPECT_EQ(broken->GetSizeInRAM(), 0u);
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);

    // The others go up without it.
    mCache.UploadTextureToRAM("good.png", PatternPng(2, 2, 1));
    // A broken entry in the cache does not stop another texture from reaching the GPU.
    mCache.UploadTextureToGPU("good");
    EXPECT_FALSE(broken->IsOnGPU());
    EXPECT_TRUE(mCache.GetTextureResources("good")->IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), GpuSizeOf({"good"}));

    // Releasing it takes nothing off the total: it was never counted.
    mCache.ReleaseTextureFromGPU("broken");
    EXPECT_EQ(mCache.GetSizeInGPU(), GpuSizeOf({"good"}));
}

TEST_F(TextureCacheTest, ReleaseAllEmptiesTheCacheButKeepsHeldTexturesValid) {
    mCache.UploadTextureToRAM("a.png", PatternPng(3, 3, 1));
    mCache.UploadTextureToGPU("a");
    // The shared pointer keeps the texture object alive after the cache drops its entry.
    const std::shared_ptr<ImageDataGpu> held = mCache.GetTextureResources("a");

    mCache.ReleaseAll();
    EXPECT_EQ(mCache.GetTextureResources("a"), nullptr);
    EXPECT_EQ(mCache.GetSizeInRAM(), 0u);
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);
    // ReleaseAll takes the held texture off the GPU, but its CPU pixels stay: 3 · 3 · 4 = 36
    // bytes.
    EXPECT_FALSE(held->IsOnGPU());
    EXPECT_EQ(held->GetCpuImageData().GetWidth(), 3u);
    EXPECT_EQ(held->GetCpuImageData().GetImageDataRGBA().size(), 36u);

    // The name is free again.
    EXPECT_EQ(mCache.UploadTextureToRAM("a.png", PatternPng(1, 1, 2)), "a");
}

// Filters belong to names: set before the texture exists, they hold through its replacement
// and through ReleaseAll; only real changes are counted for the drawables to follow.
TEST_F(TextureCacheTest, FiltersAreKeptByNameAndOnlyChangesCount) {
    // A name that never had a filter set reads as Linear, whether or not a texture of that name
    // exists.
    EXPECT_EQ(mCache.GetFilter("a"), TextureFilter::Linear);
    mCache.SetFilter("a", TextureFilter::Nearest);
    EXPECT_EQ(mCache.GetTextureChanges(), 1u);
    // Setting the value a name already has is not a change.
    mCache.SetFilter("a", TextureFilter::Nearest);
    EXPECT_EQ(mCache.GetTextureChanges(), 1u);

    mCache.UploadTextureToRAM("a.png", PatternPng(2, 2, 1));
    // Replacing a texture is a change drawables follow too.
    mCache.AddTexture("a", ImageData(4, 4));
    // The first upload of "a" and its replacement together add exactly one to the count.
    EXPECT_EQ(mCache.GetTextureChanges(), 2u);
    mCache.ReleaseAll();
    EXPECT_EQ(mCache.GetFilter("a"), TextureFilter::Nearest);
    EXPECT_EQ(mCache.GetFilter("b"), TextureFilter::Linear);

    mCache.SetFilter("a", TextureFilter::Linear);
    EXPECT_EQ(mCache.GetFilter("a"), TextureFilter::Linear);
    // Going back to Linear is a real change and counts.
    EXPECT_EQ(mCache.GetTextureChanges(), 3u);
}

TEST_F(TextureCacheTest, WithoutATextureBackendNothingGoesToTheGpu) {
    // The double now hands out no texture resources, so uploads must quietly keep the texture in
    // RAM only.
    mRenderer.provideTextureResources = false;
    mCache.UploadTextureToRAM("a.png", PatternPng(2, 2, 1));
    mCache.UploadTextureToGPU("a");
    EXPECT_FALSE(mCache.GetTextureResources("a")->IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);

    // With no renderer at all, uploading does nothing, and RAM is 2 · 2 · 4 = 16 bytes.
    ImageDataGpu rendererless(PatternPng(2, 2, 1), nullptr);
    rendererless.UploadToGPU();
    EXPECT_FALSE(rendererless.IsOnGPU());
    EXPECT_EQ(rendererless.GetTextureRenderResources(), nullptr);
    EXPECT_EQ(rendererless.GetSizeInRAM(), 16u);
}

TEST_F(TextureCacheTest, ImageDataGpuReplacesItsHandleOnEveryUpload) {
    ImageDataGpu texture(mDir.WriteFile("t.png", PatternPng(2, 2, 1)).string(), &mRenderer);
    EXPECT_FALSE(texture.IsOnGPU());
    EXPECT_EQ(texture.GetSizeInGPU(), 0u);
    // The log below shows the order of calls. The second upload releases and destroys handle 1
    // before taking handle 2. The second release finds no handle and logs nothing.
    texture.UploadToGPU();
    texture.UploadToGPU();
    texture.ReleaseFromGPU();
    texture.ReleaseFromGPU();
    EXPECT_EQ(mRenderer.textureLog.calls,
              (std::vector<std::string>{"provide 1", "load 1 2x2", "release 1", "destroy 1",
                                        "provide 2", "load 2 2x2", "release 2", "destroy 2"}));
    // The path constructor throws straight away for a file that does not exist.
    EXPECT_EQ(RuntimeErrorMessage([&] { ImageDataGpu(std::string("missing.png"), &mRenderer); }),
              "Path to texture file is incorrect.");
}

class TextureCachePackageTest : public TextureCacheTest {
protected:
    // mCwd is constructed after the base, so the temporary folder exists when the working
    // directory moves into it. It is destroyed first, so the old directory is restored before the
    // folder is removed.
    TextureCachePackageTest() : mCwd(mDir.Path()) {}
    ScopedCurrentPath mCwd;
};

TEST_F(TextureCachePackageTest, LoadsTexturesEntriesAndReportsUnreadableOnes) {
    // The entry flagged true and the entry with no bytes are both expected to be reported as
    // unreadable. Only entries under "Textures/" count, so the model and the ".png" under
    // "Config/" are ignored.
    test::WritePackage(mDir.Path() / "Content", {{"Textures/ui/button.png", PatternPng(4, 2, 1)},
                                                 {"Textures/button.jpg", PatternJpeg(3, 3, 2)},
                                                 {"Textures/wall.png", PatternPng(5, 5, 3)},
                                                 {"Textures/lost.png", PatternPng(2, 2, 4), true},
                                                 {"Textures/empty.png", {}},
                                                 {"Models/wall.fbx", {'x', 'y', 'z', 'w'}},
                                                 {"Config/notes.png", PatternPng(1, 1, 5)}});

    CapturedOutput err(2);
    mCache.LoadTexturesFromPackage();
    const std::string errors = err.Text();

    EXPECT_NE(errors.find("[TextureCache] Could not read packed texture: Textures/lost.png\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("[TextureCache] Could not read packed texture: Textures/empty.png\n"),
              std::string::npos)
        << errors;
    // Entries outside "Textures/" are skipped without any report.
    EXPECT_EQ(errors.find("Models/"), std::string::npos) << errors;

    // Entries keep their path below "Textures/" as the name, as the folder does.
    const auto button = mCache.GetTextureResources("button");
    ASSERT_NE(button, nullptr);
    // "button" comes from the 3 x 3 jpg at the top of "Textures/". The png in "ui/" keeps its
    // sub-folder, so the two do not collide.
    EXPECT_EQ(button->GetCpuImageData().GetWidth(), 3u);
    const auto uiButton = mCache.GetTextureResources("ui/button");
    ASSERT_NE(uiButton, nullptr);
    EXPECT_EQ(uiButton->GetCpuImageData().GetWidth(), 4u);
    ASSERT_NE(mCache.GetTextureResources("wall"), nullptr);
    for (const char* absent : {"lost", "empty", "notes"}) {
        EXPECT_EQ(mCache.GetTextureResources(absent), nullptr) << absent;
    }
    // RAM covers only the three readable textures: (9 + 8 + 25) · 4 = 168.
    EXPECT_EQ(mCache.GetSizeInRAM(), (3 * 3 + 4 * 2 + 5 * 5) * 4u);
    // Package loading uploads to the GPU as well, just as folder loading does.
    EXPECT_TRUE(button->IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), GpuSizeOf({"button", "ui/button", "wall"}));
}

TEST_F(TextureCachePackageTest, UndecodableEntryThrowsAndKeepsWhatWasLoaded) {
    test::WritePackage(mDir.Path() / "Content",
                       {{"Textures/a.png", PatternPng(2, 2, 1)},
                        {"Textures/readme.txt", {'r', 'e', 'a', 'd', ' ', 'm', 'e'}},
                        {"Textures/b.png", PatternPng(3, 3, 2)},
                        {"Textures/c.jpg", PatternJpeg(4, 4, 3)}});

    // Loading stops at the first undecodable entry with the buffer decoder's message.
    EXPECT_EQ(RuntimeErrorMessage([&] { mCache.LoadTexturesFromPackage(); }),
              "Unsupported image format in memory buffer");
    EXPECT_EQ(mCache.GetTextureResources("readme"), nullptr);
    size_t ram = 0;
    // Which of a, b and c were loaded before the throw is not fixed here, so only those present
    // are checked. Each must be on the GPU and counted in both totals.
    for (const char* name : {"a", "b", "c"}) {
        if (const auto texture = mCache.GetTextureResources(name)) {
            EXPECT_TRUE(texture->IsOnGPU()) << name;
            ram += texture->GetSizeInRAM();
        }
    }
    EXPECT_EQ(mCache.GetSizeInRAM(), ram);
    EXPECT_EQ(mCache.GetSizeInGPU(), GpuSizeOf({"a", "b", "c"}));
}

// Without a package under the working directory, nothing is loaded and nothing is reported.
TEST_F(TextureCachePackageTest, NoPackageLoadsNothing) {
    CapturedOutput err(2);
    mCache.LoadTexturesFromPackage();
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(mCache.GetSizeInRAM(), 0u);
}

} // namespace
} // namespace lorvane
