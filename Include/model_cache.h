#pragma once


#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lorvane {

class IMeshRenderResources;
class IRenderer;
class MeshDataGpu;
class TextureCache;

// Every mesh of the application by name: the built-in "Quad2D", the models (".fbx", ".glb",
// ".gltf", ".obj") of the model folder or the archive, and what the host adds. Models are
// loaded into RAM; they reach the GPU on request or on first use and stay there through window
// resizes. Names are file
// stems, case-sensitive; the first mesh stored under a name keeps it. When files of different
// types share a stem, the folder and archive loaders take them in the order .fbx, .glb, .gltf,
// .obj, so the first of those keeps the name and the others are not read.
//
// The GPU total counts only what the cache itself put on the GPU (UploadModelToGPU); uploads through GetMeshRenderResources or directly on a mesh are not
// counted.
class ModelCache {
public:
    // The renderer must outlive the cache.
    explicit ModelCache(IRenderer* renderer);
    // Meshes no one else holds leave the GPU as they are destroyed.
    ~ModelCache();
    ModelCache(const ModelCache&) = delete;
    ModelCache& operator=(const ModelCache&) = delete;

    // Where the base colour textures that models bring go, decoded once under
    // "<model stem>/<texture stem>" as each model is loaded (an image inside the file is
    // "<model stem>/texture<N>"); none are loaded without one. Textures beside a model are read
    // from its folder, or from the archive's "Models/" entries for a packed model. A texture
    // that is missing or does not decode is reported in one line naming the model and the
    // texture, and the model loads without it.
    void SetTextureCache(TextureCache* textures) { mTextureCache = textures; }

    // Every ".fbx", ".glb", ".gltf" and ".obj" file in the folder and its sub-folders, into RAM,
    // named by its path below the folder without the extension ("props/crate.glb" is
    // "props/crate"); glTF buffers and images and OBJ material libraries are read from the
    // model's folder or below it. A missing folder loads nothing. Import failures throw
    // std::runtime_error; models loaded before stay.
    void LoadModelsFromFolder(std::string pathToFolder);
    // Every archive entry "Models/<path>" with one of those extensions, into RAM under the same
    // names; the files they name are read from the archive's other "Models/" entries, never
    // from disk.
    // Unreadable entries are reported on standard error and skipped; import failures throw.
    void LoadModelsFromPackage();
    // The unit quad under "Quad2D", replacing any mesh of that name.
    void CreateQuad2D();

    // The stored name, or an empty string when the path is not a regular file with one of the
    // four model extensions (exact case) or its name is taken (the file is then not read).
    std::string UploadModelToRAM(std::string path);
    // The bytes are stored under the stem of `fileName`; an empty string when that name is
    // taken. A ".glb", ".gltf" or ".obj" name reads them in that format, with their
    // neighbours taken from the archive's "Models/" entries; any other name reads them as FBX.
    std::string UploadModelToRAM(std::string fileName, const std::vector<unsigned char>& fileBytes);

    // Hot reload: imports the model file at `path` again (neighbours from its folder or below)
    // as the model `name`. A model of that name takes the new mesh in place (onto the GPU too
    // when it was there), so every drawable drawing it shows the new mesh from its next draw
    // without being initialised again; an absent name is added. The base colour texture the
    // model brings replaces its texture of the same name in place. Import failures, a file
    // without a mesh and a texture of the model that does not decode throw std::runtime_error
    // and leave the model and its texture as they were.
    void ReloadModel(const std::string& name, const std::string& path);
    // The models loaded from a file (not from bytes or the archive) that read `path` when they
    // were last loaded: their own file, or a neighbour they looked for (buffer, material
    // library, texture), found or not.
    std::vector<std::string> GetModelsReading(const std::string& path) const;
    // The file the model was last loaded from; empty for one from bytes or the archive, or an
    // absent name.
    std::string GetModelFile(const std::string& name) const;
    // The name LoadModelsFromFolder gives the file at `relativePath` below `folder`
    // ("props/crate" for "props/crate.glb"); empty when it is no model file or a file of a
    // format taken before it has its stem there.
    static std::string FolderModelName(const std::string& folder, const std::string& relativePath);

    // The `filename` arguments below are model names; absent names are ignored.
    void UploadModelToGPU(std::string filename);
    void ReleaseModelFromGPU(std::string filename);
    void ReleaseAllFromGPU();
    // Empties the cache and zeroes both totals. Meshes still held elsewhere stay as they are.
    void ReleaseAll();

    // Null when the name is absent.
    std::shared_ptr<MeshDataGpu> GetMeshResources(std::string filename);
    // Null when the name is absent; otherwise uploads the mesh first if needed (not counted).
    IMeshRenderResources* GetMeshRenderResources(std::string filename);

    // CPU vertex and index bytes of every mesh added since the last ReleaseAll.
    size_t GetSizeInRAM() const;
    // GPU vertex and index bytes of the meshes the cache itself put on the GPU.
    size_t GetSizeInGPU() const;

private:
    // Reads a file beside the model or below its folder into `bytes`; false when there is none.
    using NeighbourReader =
        std::function<bool(const std::string& name, std::vector<unsigned char>& bytes)>;

    // Where a model loaded from a file was read, so a change to any of those files finds it.
    struct ModelSource {
        std::string file;
        // Normalised paths of the neighbours looked for.
        std::vector<std::string> reads;
    };

    std::string Store(const std::string& name, std::shared_ptr<MeshDataGpu> mesh,
                      const NeighbourReader& neighbours);
    // Imports the model file, its neighbours read from its folder or below and each looked-for
    // path added to `source` (whose file it sets).
    std::shared_ptr<MeshDataGpu> ImportFile(const std::string& path, ModelSource& source,
                                            NeighbourReader& neighbours);
    // Reads the bytes of `fileName` (a file name, no folder) as UploadModelToRAM does, the
    // neighbours from the archive's "Models/<packedFolder>" ("" or "props/"), under `name`.
    std::string StoreModelBytes(const std::string& name, const std::string& fileName,
                                const std::string& packedFolder,
                                const std::vector<unsigned char>& fileBytes);
    // Puts the base colour texture the mesh's file material names into the texture cache.
    // On reload the texture is read again and replaces the one of its name in place, and one
    // that does not decode throws instead of being reported.
    void LoadFileTexture(const std::string& modelName, MeshDataGpu& mesh,
                         const NeighbourReader& neighbours, bool reload = false);
    // Uploads the mesh and counts its GPU bytes in place of what was counted for it before.
    void UploadAndCount(const std::string& name, MeshDataGpu& mesh);
    // Takes back what was counted for the mesh.
    void Uncount(const std::string& name);

    IRenderer* mRenderer = nullptr;
    TextureCache* mTextureCache = nullptr;
    std::unordered_map<std::string, std::shared_ptr<MeshDataGpu>> mModels;
    size_t mTotalSizeRAM = 0;
    size_t mTotalSizeGPU = 0;
    // GPU bytes counted per mesh, so a release takes back exactly what was added and never
    // what the cache did not count.
    std::unordered_map<std::string, size_t> mCountedSizeGPU;
    std::unordered_map<std::string, ModelSource> mSources;
};

} // namespace lorvane
