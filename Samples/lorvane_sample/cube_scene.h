#pragma once

#include "sample_scene.h"

namespace sample {

// The textured cube turning under the perspective camera beside a panel drawn with
// FlatColorFiltering, a glTF pyramid below between them, and the text line above them; cube and
// pyramid are lit (Lit3D) by a sun and four lamps, two of which circle the cube, and a field of
// small cubes in one instanced draw waves behind them.
class CubeScene : public SampleScene {
public:
    explicit CubeScene(lorvane::SceneManager& manager);

protected:
    void Build() override;
    void Animate(float phase) override;

private:
    MeshObject* mCube = nullptr;
    MeshObject* mPyramid = nullptr;
    InstancedObject* mField = nullptr;
};

} // namespace sample
