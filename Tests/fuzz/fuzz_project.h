#pragma once

// A throw-away project folder for fuzz targets whose readers find their files under the project
// root (the working directory). Header-only: each target is its own executable.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace lorvane::fuzz {

class FuzzProject {
public:
    // Made once per process under the system temp folder; removed at exit.
    static FuzzProject& Get() {
        static FuzzProject project;
        return project;
    }

    const std::filesystem::path& Root() const { return mRoot; }

    std::filesystem::path Write(const std::string& relativePath, const uint8_t* data,
                                size_t size) const {
        const std::filesystem::path path = mRoot / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file) {
            throw std::runtime_error("cannot write fuzz input " + path.string());
        }
        return path;
    }

private:
    FuzzProject() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/lorvane-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create the fuzz project folder");
        }
        // Canonical, so it compares equal to the library's resolved project root.
        mRoot = std::filesystem::canonical(pattern);
    }
    ~FuzzProject() {
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }

    std::filesystem::path mRoot;
};

// Makes the project root the working directory for one input; libFuzzer and the replay keep
// their own working directory between inputs.
class InProject {
public:
    // subFolder picks one of several project roots inside the project folder.
    explicit InProject(const std::string& subFolder = "")
        : mPrevious(std::filesystem::current_path()) {
        const std::filesystem::path root = FuzzProject::Get().Root() / subFolder;
        std::filesystem::create_directories(root);
        std::filesystem::current_path(root);
    }
    ~InProject() { std::filesystem::current_path(mPrevious); }
    InProject(const InProject&) = delete;
    InProject& operator=(const InProject&) = delete;

private:
    std::filesystem::path mPrevious;
};

} // namespace lorvane::fuzz
