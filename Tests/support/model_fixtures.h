#pragma once

#include "fbx_writer.h"

namespace lorvane::test {

// Model files for the tests come from the content tools' FBX writer.
using FixtureMesh = content::FbxMesh;
using FixtureMaterial = content::FbxMaterial;
using FixtureScene = content::FbxScene;
using content::FbxBytes;
using content::FbxText;
using content::WriteFbx;

// A cube of edge 1 centred on the origin (content::CubeMesh) named "Cube", with UVs covering
// each face and one colour per face.
FixtureMesh CubeMesh();
// CubeMesh with one material named "CubeMaterial" and no textures.
FixtureScene CubeScene();

} // namespace lorvane::test
