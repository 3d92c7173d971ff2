// Writes the seed corpus of every fuzz target: valid inputs of each kind, made here so no file
// from elsewhere is needed. Usage: lorvane_fuzz_seeds <corpus folder> <compiled shader folder>

#include "image_data.h"

#include "decode_limit_fixtures.h"
#include "fbx_hierarchy_fixtures.h"
#include "image_fixtures.h"
#include "model_fixtures.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using namespace lorvane;

fs::path sCorpus;

// Creates the target's subfolder on demand and truncates any file already there, so running the
// generator again replaces each seed rather than appending to it.
void WriteSeed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path path = sCorpus / target / name;
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Copies the characters as they are; no terminating NUL is added, so a text seed's size is exactly
// its length.
void WriteSeed(const std::string& target, const std::string& name, const std::string& text) {
    WriteSeed(target, name, Bytes(text.begin(), text.end()));
}

// Byte i is i * step reduced modulo 256 by the cast: with step 37 the bytes run 0, 37, 74, ...,
// and i = 7 gives 259, stored as 3.
Bytes Ramp(size_t count, unsigned step) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i * step);
    }
    return bytes;
}

// The caller gives rowBytes as width times channels times bytes per sample, so rows holds exactly
// height rows: 5 wide RGBA at 8 bits is 20, 3 wide grey at 16 bits is 6.
test::PngFixture Png(uint32_t width, uint32_t height, int colorType, int bitDepth,
                     size_t rowBytes) {
    test::PngFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.colorType = colorType;
    fixture.bitDepth = bitDepth;
    fixture.rows = Ramp(rowBytes * height, 37);
    return fixture;
}

void ImageSeeds() {
    WriteSeed("image", "rgba8.png", test::EncodePng(Png(5, 3, PNG_COLOR_TYPE_RGBA, 8, 20)));
    WriteSeed("image", "rgb8.png", test::EncodePng(Png(4, 4, PNG_COLOR_TYPE_RGB, 8, 12)));
    WriteSeed("image", "grey16.png", test::EncodePng(Png(3, 2, PNG_COLOR_TYPE_GRAY, 16, 6)));
    WriteSeed("image", "grey-alpha8.png",
              test::EncodePng(Png(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, 4)));
    // At bit depth 2 one byte holds four palette indices, so each 4-pixel row is a single byte and
    // the ramp rows are replaced by two hand-written bytes.
    test::PngFixture palette = Png(4, 2, PNG_COLOR_TYPE_PALETTE, 2, 1);
    palette.rows = {0x1B, 0xE4};
    // Twelve values make four RGB palette entries; the three transparency values cover only the
    // first three, which PNG treats as leaving the fourth opaque.
    palette.paletteRGB = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    palette.transparency = {255, 128, 0};
    WriteSeed("image", "palette-trns.png", test::EncodePng(palette));

    // 8 * 6 pixels of 3 channels is 144 bytes, shared by the baseline and the progressive seeds so
    // they differ only in encoding.
    const Bytes rgb = Ramp(8 * 6 * 3, 11);
    WriteSeed("image", "baseline.jpg", test::EncodeJpeg(8, 6, 3, rgb, 90));
    WriteSeed("image", "grey.jpg", test::EncodeJpeg(9, 5, 1, Ramp(45, 5), 75));
    WriteSeed("image", "wide.jpg", test::EncodeJpeg(33, 2, 3, Ramp(33 * 2 * 3, 3), 50));
    WriteSeed("image", "progressive.jpg", test::EncodeManyScanJpeg(8, 6, rgb, 0));

    // Just past the decoders' limits: refused before anything of their size is allocated.
    WriteSeed("image", "too-wide.png",
              test::EncodePng(Png(20000, 10, PNG_COLOR_TYPE_GRAY, 8, 20000)));
    // 16385 * 8 single-channel samples, all set to 9.
    WriteSeed("image", "too-wide.jpg", test::EncodeJpeg(16385, 8, 1, Bytes(16385 * 8, 9), 50));
    WriteSeed("image", "too-many-scans.jpg", test::EncodeManyScanJpeg(8, 6, rgb, 2));
}

// Index text, a NUL byte, then the data file.
Bytes PackInput(const std::string& index, const Bytes& data) {
    // The pack target splits at the first NUL, so the index text must contain none; everything
    // after the pushed 0 becomes the data file, NULs included.
    Bytes bytes(index.begin(), index.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

void PackSeeds() {
    // 64 bytes of data; the two entries of the first seed cover 0 to 16 and 16 to 64, the whole
    // file exactly.
    const Bytes data = Ramp(64, 7);
    WriteSeed("pack", "two-entries",
              PackInput(R"({"Textures/a.png":{"offset":0,"size":16},)"
                        R"("Shaders/Quad2D/Quad2D_vert.spv":{"offset":16,"size":48}})",
                        data));
    WriteSeed("pack", "missing-size", PackInput(R"({"Models/m.fbx":{"offset":4}})", data));
    // "x" ends at 70, past the 64-byte file, while "y" starts exactly at the end with size 0.
    WriteSeed("pack", "past-the-end",
              PackInput(R"({"x":{"offset":60,"size":10},"y":{"offset":64,"size":0}})", data));
    WriteSeed("pack", "negative",
              PackInput(R"({"x":{"offset":-1,"size":4},"y":{"offset":0,"size":-2}})", data));
    WriteSeed("pack", "fractions", PackInput(R"({"x":{"offset":1.5,"size":3e9}})", data));
    WriteSeed("pack", "null-root", PackInput("null", data));
    WriteSeed("pack", "trailing-text", PackInput(R"({"x":{"size":2}} trailing)", data));
    WriteSeed("pack", "array-root", PackInput(R"([{"offset":0,"size":1}])", data));
    // The same key twice, with different sizes, so the parser's choice between them is exercised.
    WriteSeed("pack", "duplicate", PackInput(R"({"x":{"size":1},"x":{"size":3}})", data));
    // No NUL at all: the whole input is index text and the data file is written empty.
    WriteSeed("pack", "index-only", std::string(R"({"x":{"offset":0,"size":0}})"));
}

void ConfigSeeds() {
    WriteSeed("config", "full",
              std::string(R"({"appName":"Game","isFullScreen":false,)"
                          R"("screenWidth":1280,"screenHeight":720.5})"));
    WriteSeed("config", "wrong-type", std::string(R"({"appName":"A","screenWidth":"wide"})"));
    WriteSeed("config", "comment", std::string("// c\n{\"appName\":\"A\"}"));
    WriteSeed("config", "array-root", std::string(R"([1,2,3])"));
    WriteSeed("config", "number-flag", std::string(R"({"isFullScreen":1})"));
    WriteSeed("config", "unicode", std::string("{\"appName\":\"\\u00e9t\\u00e9 \xe2\x9c\x93\"}"));
    WriteSeed("config", "trailing", std::string(R"({"appName":"A"} x)"));
    WriteSeed("config", "huge-number", std::string(R"({"screenWidth":1e300})"));
}

void ModelSeeds() {
    // The first byte is the flipUVs choice.
    auto withFlag = [](bool flip, const Bytes& fbx) {
        // A single byte, 0 or 1, ahead of the model file itself.
        Bytes bytes{static_cast<unsigned char>(flip ? 1 : 0)};
        bytes.insert(bytes.end(), fbx.begin(), fbx.end());
        return bytes;
    };
    WriteSeed("model", "cube.fbx", withFlag(false, test::FbxBytes(test::CubeScene())));

    test::FixtureScene scene;
    test::FixtureMesh quad;
    quad.name = "Quad";
    quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Two UV channels of four coordinates each and one colour channel, one value per vertex of the
    // four-corner face.
    quad.uvChannels = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}};
    quad.colorChannels = {{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}};
    quad.faces = {{0, 1, 2, 3}};
    test::FixtureMesh line;
    line.name = "Line";
    line.positions = {{0, 0, 0}, {0, 0, 1}};
    line.faces = {{0, 1}};
    scene.meshes = {quad, line};
    test::FixtureMaterial material;
    material.name = "Textured";
    material.textures = {{1, {"a.png", "b.png"}}, {6, {"n.png"}}};
    scene.materials = {material};
    // Only the line mesh takes material 0; the quad keeps whatever materialIndex FixtureMesh
    // starts with.
    scene.meshes[1].materialIndex = 0;
    WriteSeed("model", "two-meshes.fbx", withFlag(true, test::FbxBytes(scene)));

    test::FixtureScene bare;
    test::FixtureMesh triangle;
    triangle.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.faces = {{0, 1, 2}};
    bare.meshes = {triangle};
    WriteSeed("model", "no-material.fbx", withFlag(false, test::FbxBytes(bare)));

    // Parent links to mutate, in both file formats.
    test::FbxHierarchy hierarchy = test::FbxChain(3);
    // One link of the pair (3, 1) appended after those of the three-long chain, before the text
    // and binary forms are made from it.
    hierarchy.links.emplace_back(3, 1);
    const std::string text = test::FbxHierarchyText(hierarchy);
    WriteSeed("model", "hierarchy.fbx", withFlag(false, Bytes(text.begin(), text.end())));
    WriteSeed("model", "hierarchy-binary-7400.fbx",
              withFlag(false, test::FbxHierarchyBinary(hierarchy, 7400, 2)));
    WriteSeed("model", "hierarchy-binary-7500.fbx",
              withFlag(true, test::FbxHierarchyBinary(hierarchy, 7500, 2)));

    // Bit 7 of the first byte selects the other formats, bits 5 and 6 which one.
    auto withFormat = [](unsigned char format, bool flip, const Bytes& model) {
        // Shifts bind tighter than |, so the byte is 0x80 | (format << 5) | flip: kObj with flip
        // gives 0x80 | 0x40 | 1 = 0xC1, kGltf without flip gives 0xA0.
        Bytes bytes{static_cast<unsigned char>(0x80 | format << 5 | (flip ? 1 : 0))};
        bytes.insert(bytes.end(), model.begin(), model.end());
        return bytes;
    };
    auto bytesOf = [](const std::string& value) { return Bytes(value.begin(), value.end()); };
    constexpr unsigned char kGlb = 0;
    constexpr unsigned char kGltf = 1;
    constexpr unsigned char kObj = 2;
    // Receives whatever bytes GltfText hands back; none of them is written as a seed.
    Bytes ignored;
    WriteSeed("model", "cube.glb", withFormat(kGlb, false, test::GlbBytes(test::CubeScene())));
    WriteSeed("model", "two-meshes.glb", withFormat(kGlb, true, test::GlbBytes(scene)));
    WriteSeed("model", "cube.gltf",
              withFormat(kGltf, false, bytesOf(test::GltfText(test::CubeScene(), "", ignored))));
    WriteSeed("model", "two-meshes.gltf",
              withFormat(kGltf, true, bytesOf(test::GltfText(scene, "", ignored))));
    // Its buffer is served as the input's own bytes.
    WriteSeed("model", "triangle-buffer.gltf",
              withFormat(kGltf, false, bytesOf(test::GltfText(bare, "triangle.bin", ignored))));
    WriteSeed("model", "cube.obj",
              withFormat(kObj, false, bytesOf(test::ObjText(test::CubeScene(), "cube.mtl"))));
    WriteSeed("model", "two-meshes.obj",
              withFormat(kObj, true, bytesOf(test::ObjText(scene, "two.mtl"))));
    // The material file travels as its own seed under the OBJ format bit pattern.
    WriteSeed("model", "two-meshes.mtl", withFormat(kObj, false, bytesOf(test::MtlText(scene))));
    // A node tree to mutate: glTF nodes naming children.
    const std::string nodes =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
        R"("nodes":[{"children":[1,2]},{"children":[2]},{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
        R"("min":[0,0,0],"max":[1,1,0]}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
        R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
        R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";
    // Node 2 is a child of both node 0 and node 1, so the tree as written already shares a child.
    WriteSeed("model", "nodes.gltf", withFormat(kGltf, false, bytesOf(nodes)));
}

void ShaderSeeds(const fs::path& shaders) {
    // Every .spv below the folder, at any depth, becomes a seed under its file name alone; the
    // iterator throws if the folder cannot be opened.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(shaders)) {
        if (entry.is_regular_file() && entry.path().extension() == ".spv") {
            std::ifstream file(entry.path(), std::ios::binary);
            const Bytes bytes((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
            WriteSeed("shader", entry.path().filename().string(), bytes);
        }
    }
    // A zero-length input as a seed of its own.
    WriteSeed("shader", "empty", Bytes());
}

// A small TrueType font written from scratch: glyph 0 a hollow box, a triangle for "A" and
// U+00E9, a square with a descender for "g", and a kerning pair. Real fonts are far larger than
// the fuzzer's input limit; this one has every table FreeType reads.
class TrueTypeWriter {
public:
    // Big-endian: high byte first; bits above 16 are dropped by the casts.
    void U16(Bytes& out, unsigned value) {
        out.push_back(static_cast<unsigned char>(value >> 8));
        out.push_back(static_cast<unsigned char>(value));
    }
    void U32(Bytes& out, uint32_t value) {
        U16(out, value >> 16);
        U16(out, value & 0xFFFF);
    }
    // One simple glyph of on-curve points, contour by contour.
    Bytes Glyph(const std::vector<std::vector<std::pair<int, int>>>& contours) {
        Bytes out;
        // Start at the extremes so the first point sets all four bounds.
        int xMin = 0x7FFF, yMin = 0x7FFF, xMax = -0x7FFF, yMax = -0x7FFF;
        for (const auto& contour : contours) {
            for (const auto& [x, y] : contour) {
                xMin = std::min(xMin, x);
                yMin = std::min(yMin, y);
                xMax = std::max(xMax, x);
                yMax = std::max(yMax, y);
            }
        }
        U16(out, static_cast<unsigned>(contours.size()));
        // Negative bounds go out as 16-bit two's complement: -200 is written 0xFF38.
        for (int value : {xMin, yMin, xMax, yMax}) {
            U16(out, static_cast<unsigned>(value) & 0xFFFF);
        }
        unsigned points = 0;
        for (const auto& contour : contours) {
            points += static_cast<unsigned>(contour.size());
            // Each contour records the index of its last point, counted across contours: the
            // hollow box's two 4-point contours give 3 and 7.
            U16(out, points - 1);
        }
        U16(out, 0); // no instructions
        for (unsigned i = 0; i < points; ++i) {
            out.push_back(0x01); // on curve, 16-bit deltas
        }
        // All x values, then all y values, each as a delta from the previous point even across
        // contours: the box's x run 50, 450, 450, 50 is written 50, 400, 0, -400.
        for (int axis = 0; axis < 2; ++axis) {
            int previous = 0;
            for (const auto& contour : contours) {
                for (const auto& point : contour) {
                    const int value = axis == 0 ? point.first : point.second;
                    U16(out, static_cast<unsigned>(value - previous) & 0xFFFF);
                    previous = value;
                }
            }
        }
        // Padding to four bytes keeps each glyph's start, and so every loca offset, a multiple of
        // 4.
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
        return out;
    }

    Bytes Font() {
        // Glyph indices follow this order: 0 the hollow box, 1 the triangle, 2 the square reaching
        // down to -200.
        const std::vector<Bytes> glyphs = {
            Glyph({{{50, 0}, {450, 0}, {450, 700}, {50, 700}},
                   {{100, 50}, {100, 650}, {400, 650}, {400, 50}}}),
            Glyph({{{0, 0}, {600, 0}, {300, 700}}}),
            Glyph({{{50, -200}, {450, -200}, {450, 500}, {50, 500}}}),
        };
        // std::map orders the tables by tag, and the directory written below follows that order.
        std::map<std::string, Bytes> tables;
        Bytes& glyf = tables["glyf"];
        Bytes& loca = tables["loca"];
        for (const Bytes& glyph : glyphs) {
            // One long offset per glyph plus the closing one below, four in all for three glyphs.
            U32(loca, static_cast<uint32_t>(glyf.size()));
            glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        }
        U32(loca, static_cast<uint32_t>(glyf.size()));

        Bytes& head = tables["head"];
        U32(head, 0x00010000);
        U32(head, 0x00010000);
        U32(head, 0);
        U32(head, 0x5F0F3CF5);
        U16(head, 0x000B);
        U16(head, 1000); // units per em
        for (int i = 0; i < 4; ++i) {
            U32(head, 0); // created, modified
        }
        // The union of the three glyphs' boxes: x from 0 (the triangle) to 600, y from -200 (the
        // descender) to 700.
        for (int value : {0, -200, 600, 700}) {
            U16(head, static_cast<unsigned>(value) & 0xFFFF);
        }
        U16(head, 0);
        U16(head, 8);
        U16(head, 2);
        U16(head, 1); // long loca offsets
        U16(head, 0);

        Bytes& hhea = tables["hhea"];
        U32(hhea, 0x00010000);
        for (int value : {800, -200, 100, 650, 0, 0, 600, 1, 0, 0, 0, 0, 0, 0, 0}) {
            U16(hhea, static_cast<unsigned>(value) & 0xFFFF);
        }
        // Every glyph gets a full metric pair, so this count equals the glyph count, 3.
        U16(hhea, static_cast<unsigned>(glyphs.size()));

        Bytes& maxp = tables["maxp"];
        U32(maxp, 0x00010000);
        U16(maxp, static_cast<unsigned>(glyphs.size()));
        for (int value : {8, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}) {
            U16(maxp, static_cast<unsigned>(value));
        }

        Bytes& hmtx = tables["hmtx"];
        // Advance and left side bearing per glyph; each bearing equals that glyph's xMin: 50, 0
        // and 50.
        for (int value : {500, 50, 650, 0, 500, 50}) {
            U16(hmtx, static_cast<unsigned>(value));
        }

        // Format 4: "A" and U+00E9 to glyph 1, "g" to glyph 2.
        Bytes& cmap = tables["cmap"];
        const std::vector<unsigned> codes = {0x41, 0x67, 0xE9, 0xFFFF};
        const std::vector<unsigned> targets = {1, 2, 1, 0};
        // One encoding record, platform 3 encoding 1, whose subtable starts at byte 12, right
        // after this 4-byte header and the 8-byte record.
        U16(cmap, 0);
        U16(cmap, 1);
        U16(cmap, 3);
        U16(cmap, 1);
        U32(cmap, 12);
        // Four one-code segments, the last of which is the 0xFFFF segment that format 4 requires
        // to close the list.
        const unsigned segments = static_cast<unsigned>(codes.size());
        U16(cmap, 4);
        // 16 bytes of fixed fields plus four 2-byte arrays per segment: 16 + 4 * 8 = 48.
        U16(cmap, 16 + segments * 8);
        U16(cmap, 0);
        // segCountX2 is 8; with four segments the search range is 8, the selector 2 and the range
        // shift 8 - 8 = 0.
        U16(cmap, segments * 2);
        U16(cmap, 8);
        U16(cmap, 2);
        U16(cmap, segments * 2 - 8);
        for (unsigned code : codes) {
            U16(cmap, code);
        }
        U16(cmap, 0);
        // Start codes equal end codes, so every segment maps a single code.
        for (unsigned code : codes) {
            U16(cmap, code);
        }
        for (size_t i = 0; i < codes.size(); ++i) {
            // The delta is target minus code modulo 65536: 'A' (0x41) to glyph 1 is 1 - 65,
            // written 0xFFC0; 0xFFFF to 0 wraps to 1, and 0xFFFF + 1 masked again is glyph 0.
            U16(cmap, (targets[i] - codes[i]) & 0xFFFF);
        }
        for (size_t i = 0; i < codes.size(); ++i) {
            // Zero range offsets make readers add the delta to the code directly.
            U16(cmap, 0);
        }

        // Version 0, one horizontal format 0 subtable: "A" then "g" 60 units closer.
        Bytes& kern = tables["kern"];
        U16(kern, 0);
        U16(kern, 1);
        U16(kern, 0);
        // A 6-byte subtable header, 8 bytes of pair-search fields and one 6-byte pair.
        U16(kern, 14 + 6);
        U16(kern, 0x0001);
        // One pair, search range 6, selector and shift 0, then left glyph 1 and right glyph 2.
        for (int value : {1, 6, 0, 0, 1, 2}) {
            U16(kern, static_cast<unsigned>(value));
        }
        U16(kern, static_cast<unsigned>(-60) & 0xFFFF);

        Bytes& name = tables["name"];
        // Format 0 with no records, its string storage starting right after the 6-byte header.
        U16(name, 0);
        U16(name, 0);
        U16(name, 6);
        Bytes& post = tables["post"];
        // A version-3 post table with seven zeroed 32-bit fields after the version.
        U32(post, 0x00030000);
        for (int i = 0; i < 7; ++i) {
            U32(post, 0);
        }

        Bytes font;
        U32(font, 0x00010000);
        // Ten tables: the largest power of two not above 10 is 8, so the search range is 8 * 16 =
        // 128, the selector 3 and the shift 160 - 128 = 32.
        U16(font, static_cast<unsigned>(tables.size()));
        U16(font, 128);
        U16(font, 3);
        U16(font, static_cast<unsigned>(tables.size()) * 16 - 128);
        // The 12-byte offset table and ten 16-byte records put the first table at byte 172.
        uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
        Bytes data;
        for (auto& [tag, table] : tables) {
            font.insert(font.end(), tag.begin(), tag.end());
            U32(font, 0); // checksums are not verified by readers
            U32(font, offset + static_cast<uint32_t>(data.size()));
            // The length recorded is the table's own size; the padding added after it is not
            // counted.
            U32(font, static_cast<uint32_t>(table.size()));
            data.insert(data.end(), table.begin(), table.end());
            // Each table starts on a four-byte boundary because the previous one is padded here.
            while (data.size() % 4 != 0) {
                data.push_back(0);
            }
        }
        font.insert(font.end(), data.begin(), data.end());
        return font;
    }
};

void FontSeeds() {
    // The first byte: bit 0 the delivery (loose file or archive), the rest the pixel size.
    const Bytes font = TrueTypeWriter().Font();
    // Bits 0 of 0x10 and 0x5E are clear and those of 0x21 and 0x01 are set, so each delivery gets
    // two seeds at different sizes.
    for (const unsigned char choice : {0x10, 0x21, 0x5E, 0x01}) {
        Bytes seed{choice};
        seed.insert(seed.end(), font.begin(), font.end());
        // The number is printed in decimal: tiny-16.ttf, tiny-33.ttf, tiny-94.ttf and tiny-1.ttf.
        WriteSeed("font", "tiny-" + std::to_string(choice) + ".ttf", seed);
    }
    // The explicit length 11 keeps the leading NUL, which a plain C-string constructor would stop
    // at, yielding an empty seed.
    WriteSeed("font", "not-a-font", std::string("\x00not a font", 11));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        // Exit code 2 marks a usage error, apart from any failure while writing.
        std::fprintf(stderr, "usage: %s <corpus folder> <compiled shader folder>\n", argv[0]);
        return 2;
    }
    // Set before any generator runs, since every WriteSeed builds its path under this folder.
    sCorpus = argv[1];
    ImageSeeds();
    PackSeeds();
    ConfigSeeds();
    ModelSeeds();
    ShaderSeeds(argv[2]);
    FontSeeds();
    return 0;
}
