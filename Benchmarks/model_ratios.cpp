// Model import (ASCII FBX, and glTF with its buffer beside it) through MeshDataGpu beside
// Assimp's own import of the same file, and the
// interleaving of a lit vertex buffer beside a plain copy of as many bytes.

#include "suite.h"

#include "mesh_data_gpu.h"

#include "fbx_writer.h"
#include "gltf_writer.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <boost/filesystem.hpp>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane::bench {
namespace {

namespace fs = boost::filesystem;

// Builds one synthetic kGridSide x kGridSide terrain and writes it into the run's directory as
// ASCII FBX and as glTF. It adds three rows to the Report: FBX import and glTF import, each timed
// against Assimp reading the same file with kImportFlags, and vertex interleaving, timed against a
// copy of equal size. Each row builds its mesh once outside the timed lambdas, only to count the
// vertices for its input text. Composer is how the benchmark calls ComposeLitBuffer.
constexpr unsigned kGridSide = 512;

// A seeded height-field grid whose every vertex differs in position, normal, UV and colour, so
// joining identical vertices keeps all of them.
content::FbxScene Terrain() {
    // The fixed seed means every run writes the same file, so import times compare across runs.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    content::FbxMesh mesh;
    mesh.name = "Terrain";
    mesh.uvChannels.resize(1);
    mesh.colorChannels.resize(1);
    for (unsigned y = 0; y < kGridSide; ++y) {
        for (unsigned x = 0; x < kGridSide; ++x) {
            // Dividing by kGridSide - 1 takes u and v from 0 at the first column exactly to 1 at
            // the last; for example, x = 511 gives 511 / 511 = 1.
            const float u = static_cast<float>(x) / (kGridSide - 1);
            const float v = static_cast<float>(y) / (kGridSide - 1);
            // x and y are plain grid indices, and the height swells smoothly within plus or minus
            // 4 units.
            mesh.positions.emplace_back(x, y, 4.0f * std::sin(u * 9.0f) * std::cos(v * 7.0f));
            // The jittered normals differ between neighbours. With the unique UVs and colours, no
            // two of the 512 * 512 = 262,144 vertices are identical.
            mesh.normals.push_back(glm::normalize(glm::vec3(jitter(random), jitter(random), 1.0f)));
            mesh.tangents.emplace_back(1.0f, 0.0f, 0.0f);
            mesh.bitangents.emplace_back(0.0f, 1.0f, 0.0f);
            mesh.uvChannels[0].emplace_back(u, v);
            mesh.colorChannels[0].emplace_back(u, v, 0.5f, 1.0f);
        }
    }
    // This yields 511 * 511 = 261,121 quads. aiProcess_Triangulate splits them on the Assimp side.
    for (unsigned y = 0; y + 1 < kGridSide; ++y) {
        for (unsigned x = 0; x + 1 < kGridSide; ++x) {
            const unsigned corner = y * kGridSide + x;
            // The quad walks the right neighbour, the diagonal, then the one below; for example, x
            // = 2, y = 1 gives corner 514 and face {514, 515, 1027, 1026}.
            mesh.faces.push_back({corner, corner + 1, corner + kGridSide + 1, corner + kGridSide});
        }
    }
    content::FbxScene scene;
    scene.meshes.push_back(std::move(mesh));
    return scene;
}

// The engine's interleaving step, reached through a subclass.
class Composer : public MeshDataGpu {
public:
    explicit Composer(const std::string& path) : MeshDataGpu(path, nullptr) {}
    // Only the size is returned. The buffer is built and discarded on every call.
    size_t Compose() const { return ComposeLitBuffer().size(); }
};

// JoinIdenticalVertices finds nothing to merge in Terrain's output, so Assimp keeps the full
// vertex count.
constexpr unsigned kImportFlags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                                  aiProcess_SortByPType | aiProcess_FlipUVs;

} // namespace

void RunModelRatios(Report& report, const fs::path& dir) {
    const fs::path file = content::WriteFbx(Terrain(), dir / "terrain.fbx");
    const std::string path = file.string();
    // Integer division truncates, so a file under 1 MiB shows "0 MiB".
    const std::string size = std::to_string(fs::file_size(file) / (1024 * 1024)) + " MiB";

    {
        const size_t vertices = MeshDataGpu(path, nullptr).GetPositions().size();
        RatioSetup setup;
        setup.ratio = "Model import";
        setup.inputs = "ASCII FBX, " + std::to_string(kGridSide) + "x" + std::to_string(kGridSide) +
                      " grid, " + std::to_string(vertices) + " vertices, " + size;
        setup.ours = "MeshDataGpu(path, no renderer): import and copy of the first mesh";
        setup.against = "Assimp::Importer::ReadFile with the same flags";
        setup.goal = Goal::AtMost;
        setup.limit = 1.1;
        setup.repetitions = 5;
        setup.minSampleSeconds = 0.0;
        report.Add(Compare(
            setup, [&] { MeshDataGpu mesh(path, nullptr); },
            [&] {
                // The importer is built inside the timed lambda, so its setup and scene teardown
                // are timed, just as MeshDataGpu's construction and destruction are on the other
                // side.
                Assimp::Importer importer;
                // A failed read throws to main, ending the run rather than timing a failure.
                if (importer.ReadFile(path, kImportFlags) == nullptr) {
                    throw std::runtime_error(importer.GetErrorString());
                }
            }));
    }

    {
        // The first returned path is the .gltf file. The buffer is written beside it as
        // terrain.bin, and its size is added to the row's byte count.
        const fs::path gltfFile = content::WriteGltf(Terrain(), dir / "terrain.gltf").front();
        const std::string gltfPath = gltfFile.string();
        const uintmax_t bytes = fs::file_size(gltfFile) + fs::file_size(dir / "terrain.bin");
        const size_t vertices = MeshDataGpu(gltfPath, nullptr).GetPositions().size();
        RatioSetup setup;
        setup.ratio = "glTF model import";
        setup.inputs = "glTF 2.0 with its .bin buffer, " + std::to_string(kGridSide) + "x" +
                      std::to_string(kGridSide) + " grid, " + std::to_string(vertices) +
                      " vertices, " + std::to_string(bytes / (1024 * 1024)) + " MiB";
        setup.ours = "MeshDataGpu(path, no renderer): checks, import through the engine's "
                     "file reader, copy of the first mesh";
        setup.against = "Assimp::Importer::ReadFile with the same flags";
        setup.goal = Goal::AtMost;
        setup.limit = 1.1;
        setup.repetitions = 7;
        setup.minSampleSeconds = 0.0;
        report.Add(Compare(
            setup, [&] { MeshDataGpu mesh(gltfPath, nullptr); },
            [&] {
                Assimp::Importer importer;
                if (importer.ReadFile(gltfPath, kImportFlags) == nullptr) {
                    throw std::runtime_error(importer.GetErrorString());
                }
            }));
    }

    {
        const Composer mesh(path);
        const size_t vertices = mesh.GetPositions().size();
        // The copy baseline moves as many bytes as this many lit vertices occupy; for example,
        // 262,144 vertices times sizeof the vertex struct.
        const size_t bytes = vertices * sizeof(VertexPositionColorTextureNormalTangent);
        // Filled outside the timing, so the against side only copies.
        const std::vector<unsigned char> source(bytes, 1);
        RatioSetup setup;
        setup.ratio = "Vertex composition";
        setup.inputs = std::to_string(vertices) + " vertices of the imported grid, " +
                      std::to_string(bytes / (1024 * 1024)) + " MiB interleaved";
        setup.ours = "ComposeLitBuffer (five streams into one interleaved buffer)";
        setup.against = "a plain copy of as many bytes into a new vector";
        setup.goal = Goal::Reported;
        // Expressed in millions, so 262,144 vertices gives 0.262144 per call.
        setup.unitsPerCall = static_cast<double>(vertices) / 1e6;
        setup.unit = "M vertices";
        report.Add(Compare(
            setup,
            [&] {
                // The volatile store keeps the result observable, so the optimiser cannot drop the
                // Compose call.
                volatile size_t n = mesh.Compose();
                (void)n;
            },
            [&] {
                std::vector<unsigned char> copy(source);
                // The empty asm takes the data pointer and clobbers memory. The compiler must then
                // treat the copied bytes as used, so it cannot elide the copy.
                asm volatile("" : : "g"(copy.data()) : "memory");
            }));
    }
}

} // namespace lorvane::bench
