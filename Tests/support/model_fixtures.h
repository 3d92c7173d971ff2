#pragma once

#include "fbx_writer.h"
#include "gltf_writer.h"

namespace lorvane::test {

// Model files for the tests come from the content tools' FBX writer.
using FixtureMesh = content::FbxMesh;
using FixtureMaterial = content::FbxMaterial;
using FixtureScene = content::FbxScene;
using content::FbxBytes;
using content::FbxText;
using content::WriteFbx;
// glTF and OBJ files come from the same tool's writers.
using content::GlbBytes;
using content::GltfText;
using content::MtlText;
using content::ObjText;
using content::WriteGlb;
using content::WriteGltf;
using content::WriteObj;

// A cube of edge 1 centred on the origin (content::CubeMesh) named "Cube", with UVs covering
// each face and one colour per face.
FixtureMesh CubeMesh();
// CubeMesh with one material named "CubeMaterial" and no textures.
FixtureScene CubeScene();

} // namespace lorvane::test
