/*
 * Finds the file names a glTF, GLB or OBJ model refers to and decides whether each may be read as
 * a file beside the model. ListModelReferences dispatches by format: GLB is unwrapped to its JSON
 * chunk and then read like glTF, and OBJ is scanned line by line for mtllib. NeighbourFileName
 * turns a name into a forward-slash relative path. After percent decoding, FindReferenceProblem
 * rejects URI schemes, absolute paths, ".." components, null characters and names that reduce to
 * nothing. Input that cannot be parsed yields an empty list rather than an error.
 */
#include "model_references.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace lorvane::detail {

namespace {

using json = nlohmann::json;

constexpr uint32_t kGlbMagic = 0x46546C67;     // "glTF"
constexpr uint32_t kGlbJsonChunk = 0x4E4F534A; // "JSON"
// A GLB header is three 4-byte words (magic, version, total length), and each chunk header holds a
// length word followed by a type word.
constexpr size_t kGlbHeaderSize = 12;
constexpr size_t kGlbChunkHeaderSize = 8;

// Builds the value byte by byte, so the result depends on neither host byte order nor alignment;
// four readable bytes are required.
uint32_t ReadLittleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// glTF 2 lists buffers and images in arrays, glTF 1 in objects keyed by id: both are read.
void CollectUris(const json& document, const char* section, const char* kind,
                 std::vector<ModelReference>& references) {
    // A missing section, or one of another JSON type, contributes nothing. Items without a string
    // uri are skipped.
    const auto found = document.find(section);
    if (found == document.end() || !(found->is_array() || found->is_object())) {
        return;
    }
    for (const json& item : *found) {
        if (!item.is_object()) {
            continue;
        }
        const auto uri = item.find("uri");
        if (uri != item.end() && uri->is_string()) {
            references.push_back({kind, uri->get<std::string>()});
        }
    }
}

std::vector<ModelReference> GltfReferences(const char* begin, const char* end) {
    // Comments are skipped as the importer's JSON reader may; invalid JSON is its to report.
    const json document = json::parse(begin, end, nullptr, false, true);
    std::vector<ModelReference> references;
    // Because exceptions are off, a parse error gives a discarded value, which fails this test and
    // yields an empty list.
    if (!document.is_object()) {
        return references;
    }
    // The references come out in section order: buffers, then images, then glTF 1 shaders.
    CollectUris(document, "buffers", "buffer", references);
    CollectUris(document, "images", "image", references);
    CollectUris(document, "shaders", "shader", references);
    return references;
}

std::vector<ModelReference> GlbReferences(const unsigned char* data, size_t size) {
    // The 12-byte header and one chunk header must both be present, and the JSON chunk is expected
    // first.
    if (size < kGlbHeaderSize + kGlbChunkHeaderSize || ReadLittleEndian32(data) != kGlbMagic) {
        return {};
    }
    const size_t chunkLength = ReadLittleEndian32(data + kGlbHeaderSize);
    const uint32_t chunkType = ReadLittleEndian32(data + kGlbHeaderSize + 4);
    const size_t chunkStart = kGlbHeaderSize + kGlbChunkHeaderSize;
    // Comparing against size - chunkStart, which the first check keeps from underflowing, avoids
    // overflow in chunkStart + chunkLength. Example: size 100 and length 81 is refused because 81
    // > 80.
    if (chunkType != kGlbJsonChunk || chunkLength > size - chunkStart) {
        return {};
    }
    const char* json = reinterpret_cast<const char*>(data + chunkStart);
    return GltfReferences(json, json + chunkLength);
}

bool IsObjBlank(char c) {
    return c == ' ' || c == '\t';
}

// "mtllib NAME": the importer takes the rest of the line as one file name.
std::vector<ModelReference> ObjReferences(const unsigned char* data, size_t size) {
    std::vector<ModelReference> references;
    const char* cursor = reinterpret_cast<const char*>(data);
    const char* const end = cursor + size;
    static const char kDirective[] = "mtllib";
    const size_t directiveLength = sizeof(kDirective) - 1;
    // Lines end at \n, \r, \0 or form feed; a \r\n pair just yields an empty line between them.
    while (cursor < end) {
        const char* lineEnd = cursor;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r' && *lineEnd != '\0' &&
               *lineEnd != '\f') {
            ++lineEnd;
        }
        const char* word = cursor;
        while (word < lineEnd && IsObjBlank(*word)) {
            ++word;
        }
        // The length test keeps word[directiveLength] inside the line. Requiring a blank after the
        // directive rejects a bare "mtllib" and words such as "mtllibs".
        if (static_cast<size_t>(lineEnd - word) > directiveLength &&
            std::memcmp(word, kDirective, directiveLength) == 0 &&
            IsObjBlank(word[directiveLength])) {
            const char* nameBegin = word + directiveLength;
            while (nameBegin < lineEnd && IsObjBlank(*nameBegin)) {
                ++nameBegin;
            }
            // Trailing blanks are trimmed and inner ones kept: "mtllib  my mats.mtl  " gives "my
            // mats.mtl".
            const char* nameEnd = lineEnd;
            while (nameEnd > nameBegin && IsObjBlank(nameEnd[-1])) {
                --nameEnd;
            }
            if (nameEnd > nameBegin) {
                references.push_back({"material library", std::string(nameBegin, nameEnd)});
            }
        }
        cursor = lineEnd + 1;
    }
    return references;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string DecodePercentEscapes(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must follow the '%'. "a%20b" becomes "a b", while "%zz" or a "%2" at the
        // very end is copied literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

// "name:" before any separator, as in "http:" or "file:"; a single letter is a drive ("C:").
std::string UriScheme(const std::string& name) {
    const size_t colon = name.find(':');
    // A colon at index 0 or 1 is no scheme, which leaves single letters to the drive test ("C:x").
    if (colon == std::string::npos || colon < 2) {
        return {};
    }
    for (size_t i = 0; i < colon; ++i) {
        const char c = name[i];
        const bool schemeCharacter = std::isalnum(static_cast<unsigned char>(c)) || c == '+' ||
                                     c == '-' || c == '.';
        if (!schemeCharacter) {
            return {};
        }
    }
    return name.substr(0, colon);
}

} // namespace

ModelFormat ModelFormatOfExtension(const std::string& extension) {
    if (extension == ".fbx") {
        return ModelFormat::Fbx;
    }
    if (extension == ".glb") {
        return ModelFormat::Glb;
    }
    if (extension == ".gltf") {
        return ModelFormat::Gltf;
    }
    if (extension == ".obj") {
        return ModelFormat::Obj;
    }
    return ModelFormat::Other;
}

std::vector<ModelReference> ListModelReferences(ModelFormat format, const unsigned char* data,
                                                size_t size) {
    switch (format) {
    case ModelFormat::Gltf: {
        const char* text = reinterpret_cast<const char*>(data);
        return GltfReferences(text, text + size);
    }
    case ModelFormat::Glb:
        return GlbReferences(data, size);
    case ModelFormat::Obj:
        return ObjReferences(data, size);
    default:
        return {};
    }
}

// Example: "./a//b\\c" splits into ".", "a", "", "b", "c". The dot and the empty component are
// dropped, giving "a/b/c". ".." is kept as written, and a name of only separators and dots gives
// an empty string.
std::string NeighbourFileName(const std::string& name) {
    std::string file;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t separator = name.find_first_of("/\\", start);
        const size_t stop = separator == std::string::npos ? name.size() : separator;
        const std::string component = name.substr(start, stop - start);
        if (!component.empty() && component != ".") {
            file += (file.empty() ? "" : "/") + component;
        }
        if (separator == std::string::npos) {
            break;
        }
        start = separator + 1;
    }
    return file;
}

bool IsDataUri(const std::string& name) {
    // substr clamps short names, and the test ignores case, so "DATA:" also counts.
    return Lowercase(name.substr(0, 5)) == "data:";
}

// The checks run in order and report the first problem found. data: URIs pass before any decoding.
std::string FindReferenceProblem(const std::string& name) {
    if (IsDataUri(name)) {
        return {};
    }
    const std::string decoded = DecodePercentEscapes(name);
    if (decoded.empty()) {
        return "it names no file";
    }
    const std::string scheme = UriScheme(decoded);
    if (!scheme.empty()) {
        return "it is a URI of the scheme \"" + scheme +
               "\"; only data: URIs and files beside the model or below it are read";
    }
    const bool drive = decoded.size() >= 2 && decoded[1] == ':' &&
                       std::isalpha(static_cast<unsigned char>(decoded[0]));
    if (decoded[0] == '/' || decoded[0] == '\\' || drive) {
        return "it is an absolute path; only files beside the model or below it are read";
    }
    // Each component between separators, either kind of slash; "." stays where it is.
    size_t start = 0;
    // ".." is refused in any position, even when the path would stay inside: "a/../b" fails. A "."
    // component passes.
    while (start <= decoded.size()) {
        const size_t separator = decoded.find_first_of("/\\", start);
        const size_t stop = separator == std::string::npos ? decoded.size() : separator;
        const std::string component = decoded.substr(start, stop - start);
        if (component == "..") {
            return "it leaves the models folder";
        }
        if (separator == std::string::npos) {
            break;
        }
        start = separator + 1;
    }
    // A "%00" escape decodes to a null character, which is caught here.
    if (decoded.find('\0') != std::string::npos) {
        return "it holds a null character";
    }
    // Names such as "./" or "a/.." never reach this test; "." and "./" reduce to nothing here.
    if (NeighbourFileName(decoded).empty()) {
        return "it names the model's folder itself";
    }
    return {};
}

} // namespace lorvane::detail
