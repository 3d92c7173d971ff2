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
// A UV sphere of the radius centred on the origin, with outward normals and no colours.
FixtureMesh SphereMesh(float radius, unsigned rings = 24, unsigned segments = 32);
// A square of the edge in the YZ plane at x = 0 facing -X (towards the reset camera).
FixtureMesh WallMesh(float edge);
// The mesh alone with one material of no textures.
FixtureScene SceneOf(FixtureMesh mesh);

} // namespace lorvane::test
