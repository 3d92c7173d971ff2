/*
 * Serves Assimp's file requests for one import from memory and refuses writes. Open and Exists
 * both go through Find, which reduces a requested name to its plain relative form and returns
 * either the model's own bytes or a neighbour read through the caller's reader. Neighbour bytes
 * are cached in mRead and failed names in mMissing, so each name reaches the reader at most once.
 * Streams reference those cached vectors, so they must be closed before the system is destroyed.
 */
#include "model_io_system.h"

#include "model_references.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace lorvane::detail {

namespace {

// Read-only view of bytes the I/O system keeps for the whole import.
class ByteStream : public Assimp::IOStream {
public:
    explicit ByteStream(const std::vector<unsigned char>& bytes) : mBytes(bytes) {}

    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0) {
            return 0;
        }
        // Only whole items are counted: with 10 bytes left and size 4, available is 2, so a
        // request for 3 items copies 8 bytes.
        const size_t available = (mBytes.size() - mPosition) / size;
        const size_t items = std::min(count, available);
        std::memcpy(buffer, mBytes.data() + mPosition, items * size);
        mPosition += items * size;
        return items;
    }

    size_t Write(const void*, size_t, size_t) override {
        return 0;
    }

    aiReturn Seek(size_t offset, aiOrigin origin) override {
        size_t target = 0;
        switch (origin) {
        case aiOrigin_SET:
            target = offset;
            break;
        case aiOrigin_CUR:
            target = mPosition + offset;
            break;
        case aiOrigin_END:
            target = mBytes.size() - offset;
            break;
        default:
            return aiReturn_FAILURE;
        }
        // Offsets past either end (the subtraction above wraps) are refused.
        if (target > mBytes.size()) {
            return aiReturn_FAILURE;
        }
        mPosition = target;
        return aiReturn_SUCCESS;
    }

    size_t Tell() const override {
        return mPosition;
    }

    size_t FileSize() const override {
        return mBytes.size();
    }

    void Flush() override {}

private:
    // A reference, not a copy: it points at the model bytes or an mRead entry, and std::map
    // entries do not move when others are inserted.
    const std::vector<unsigned char>& mBytes;
    size_t mPosition = 0;
};

// The importers join the model's folder ("" or "./" here) to the names they read.
std::string PlainName(const char* file) {
    return NeighbourFileName(file != nullptr ? file : "");
}

} // namespace

ModelIOSystem::ModelIOSystem(std::string modelName, const std::vector<unsigned char>& modelBytes,
                             ModelNeighbourReader neighbours)
    : mModelName(std::move(modelName)), mModelBytes(modelBytes),
      mNeighbours(std::move(neighbours)) {}

// The model's own name is matched first, so it is served even if it would fail the reference
// checks. Problem names, data: URIs, a missing reader and earlier failures return null before the
// cache or the reader is used.
const std::vector<unsigned char>* ModelIOSystem::Find(const char* file) const {
    const std::string name = PlainName(file);
    if (name == mModelName) {
        return &mModelBytes;
    }
    if (!FindReferenceProblem(name).empty() || IsDataUri(name) || !mNeighbours ||
        mMissing.count(name) != 0) {
        return nullptr;
    }
    const auto read = mRead.find(name);
    if (read != mRead.end()) {
        return &read->second;
    }
    std::vector<unsigned char> bytes;
    // Remembering the failure keeps Exists followed by Open from asking the reader twice.
    if (!mNeighbours(name, bytes)) {
        mMissing.insert(name);
        return nullptr;
    }
    return &mRead.emplace(name, std::move(bytes)).first->second;
}

// Checking existence may read and cache the file, and a later Open reuses those bytes.
bool ModelIOSystem::Exists(const char* file) const {
    return Find(file) != nullptr;
}

char ModelIOSystem::getOsSeparator() const {
    return '/';
}

Assimp::IOStream* ModelIOSystem::Open(const char* file, const char* mode) {
    // Nothing is written.
    if (mode == nullptr || std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr) {
        return nullptr;
    }
    const std::vector<unsigned char>* bytes = Find(file);
    // The stream is allocated here and freed by Close.
    return bytes != nullptr ? new ByteStream(*bytes) : nullptr;
}

void ModelIOSystem::Close(Assimp::IOStream* file) {
    delete file;
}

} // namespace lorvane::detail
