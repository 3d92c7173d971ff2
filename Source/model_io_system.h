#pragma once

// The only files Assimp may open while importing a glTF or OBJ model: the model itself and the
// plain file names beside it, read through the caller's reader (a folder or the archive's
// "Models/" entries). Anything else is absent to the importer.
// Library-private: not installed.

#include "model.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace lorvane::detail {

class ModelIOSystem : public Assimp::IOSystem {
public:
    ModelIOSystem(std::string modelName, const std::vector<unsigned char>& modelBytes,
                  ModelNeighbourReader neighbours);

    bool Exists(const char* file) const override;
    char getOsSeparator() const override;
    Assimp::IOStream* Open(const char* file, const char* mode) override;
    void Close(Assimp::IOStream* file) override;

private:
    // The bytes of a plain name, read once; null when there is no such file.
    const std::vector<unsigned char>* Find(const char* file) const;

    std::string mModelName;
    const std::vector<unsigned char>& mModelBytes;
    ModelNeighbourReader mNeighbours;
    mutable std::map<std::string, std::vector<unsigned char>> mRead;
    mutable std::set<std::string> mMissing;
};

} // namespace lorvane::detail
