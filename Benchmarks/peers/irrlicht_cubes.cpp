// The Irrlicht side of the 3D cube ratios, run as a child process: Irrlicht 1.8's OpenGL driver
// draws N textured cubes, each a mesh scene node of its own turning every frame, on the grid and
// under the camera of cube_grid.h, in an 800 x 600 window without vsync. Prints the window's
// samples, then its frame rate and process CPU seconds a frame over SECONDS after a one-second
// warm-up.
// Usage: lorvane_peer_irrlicht TEXTURE_PNG COUNT SECONDS SAMPLES

#include "cube_grid.h"

#include <GL/gl.h>
#include <irrlicht/irrlicht.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using namespace irr;
namespace cubes = lorvane::bench::cubes;

// Times Irrlicht drawing the cube scene as its own process. main reads four arguments and opens an
// OpenGL device. It then builds one shared cube mesh with MakeCube and adds a scene node per cube,
// placed by GridPlace. Each frame it turns every node with Turn and draws the scene. Counting
// starts only after kWarmUpSeconds; SECONDS later the program prints the sample count GL reports,
// frames per wall second and process CPU seconds per frame. Seconds and CpuSeconds are read at the
// same points, so both figures cover the same frames.
constexpr double kWarmUpSeconds = 1.0;

// steady_clock never goes backwards, so the differences stay valid even if the wall clock is
// adjusted.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // For example, 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A unit cube whose sides each show their own cell of a 3 x 2 texture, as the Lorvane side's.
scene::SMesh* MakeCube() {
    struct Side {
        core::vector3df normal;
        core::vector3df tangent;
        core::vector3df bitangent;
    };
    // Left-handed: tangent x bitangent = -normal keeps each side clockwise seen from outside.
    const Side sides[] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    // A side's vertex sits at normal * 0.5 + tangent * (c0 - 0.5) + bitangent * (c1 - 0.5). For
    // the +x side, corner {0, 0} lands at (0.5, -0.5, -0.5).
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    auto* buffer = new scene::SMeshBuffer();
    for (int s = 0; s < 6; ++s) {
        const Side& side = sides[s];
        // Sides fill a 3 x 2 grid of cells; for example, side 4 (+z) gets u0 = 1/3 and v0 = 0.5.
        const float u0 = static_cast<float>(s % 3) / 3.0f;
        const float v0 = static_cast<float>(s / 3) / 2.0f;
        // Six sides of four vertices make 24 vertices, well within u16 indices.
        const u16 first = static_cast<u16>(buffer->Vertices.size());
        for (const float* corner : corners) {
            const core::vector3df position = side.normal * 0.5f +
                                             side.tangent * (corner[0] - 0.5f) +
                                             side.bitangent * (corner[1] - 0.5f);
            buffer->Vertices.push_back(video::S3DVertex(
                position, side.normal, video::SColor(255, 255, 255, 255),
                core::vector2df(u0 + corner[0] / 3.0f, v0 + (1.0f - corner[1]) / 2.0f)));
        }
        // Two triangles, 0-1-2 and 0-2-3, cover the four corners.
        const u16 quad[] = {0, 1, 2, 0, 2, 3};
        for (u16 index : quad) {
            buffer->Indices.push_back(static_cast<u16>(first + index));
        }
    }
    buffer->recalculateBoundingBox();
    // The mesh never changes, so the driver is allowed to keep it in GPU memory.
    buffer->setHardwareMappingHint(scene::EHM_STATIC);
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    mesh->recalculateBoundingBox();
    return mesh;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s TEXTURE_PNG COUNT SECONDS SAMPLES\n", argv[0]);
        return 2;
    }
    // atoi and atof give 0 for unparsable text, and a count of 0 makes no nodes.
    const int count = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const int samples = std::atoi(argv[4]);

    SIrrlichtCreationParameters parameters;
    parameters.DriverType = video::EDT_OPENGL;
    parameters.WindowSize = core::dimension2d<u32>(cubes::kWidth, cubes::kHeight);
    parameters.Bits = 32;
    parameters.ZBufferBits = 24;
    // A SAMPLES value of 1 or less requests no multisampling. The count actually granted is read
    // back from GL and printed.
    parameters.AntiAlias = static_cast<u8>(samples > 1 ? samples : 0);
    parameters.Vsync = false;
    IrrlichtDevice* device = createDeviceEx(parameters);
    if (device == nullptr) {
        std::fprintf(stderr, "Irrlicht could not open an OpenGL window\n");
        return 1;
    }
    device->getLogger()->setLogLevel(ELL_ERROR);
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::ISceneManager* scene = device->getSceneManager();
    GLint actualSamples = 0;
    // This needs the GL context, which exists only after createDeviceEx succeeds.
    glGetIntegerv(GL_SAMPLES, &actualSamples);

    video::ITexture* texture = driver->getTexture(argv[1]);
    if (texture == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        device->drop();
        return 1;
    }
    scene::SMesh* mesh = MakeCube();
    core::array<scene::IMeshSceneNode*> nodes;
    for (int i = 0; i < count; ++i) {
        const cubes::Place place = cubes::GridPlace(i, count);
        scene::IMeshSceneNode* node = scene->addMeshSceneNode(
            mesh, nullptr, -1, core::vector3df(place.right, place.up, 0), core::vector3df(0, 0, 0),
            core::vector3df(place.edge, place.edge, place.edge));
        // Unlit and textured, as BasicTexture3D draws.
        node->setMaterialFlag(video::EMF_LIGHTING, false);
        node->setMaterialTexture(0, texture);
        nodes.push_back(node);
    }
    mesh->drop();
    scene::ICameraSceneNode* camera = scene->addCameraSceneNode(
        nullptr, core::vector3df(0, 0, -cubes::kCameraDistance), core::vector3df(0, 0, 0));
    camera->setFOV(cubes::kFieldOfViewDegrees * core::DEGTORAD);
    camera->setAspectRatio(static_cast<f32>(cubes::kWidth) / cubes::kHeight);
    camera->setNearValue(cubes::kNearPlane);
    camera->setFarValue(cubes::kFarPlane);

    const double started = Seconds();
    double measuring = -1.0;
    double cpuStart = 0.0;
    float time = 0.0f;
    long frames = 0;
    while (device->run()) {
        const double now = Seconds();
        // The first frame past warm-up resets the frame count and CPU start. Since the check runs
        // before drawing, that frame is counted.
        if (measuring < 0.0 && now - started >= kWarmUpSeconds) {
            measuring = now;
            cpuStart = CpuSeconds();
            frames = 0;
        } else if (measuring >= 0.0 && now - measuring >= seconds) {
            std::printf("samples %d\nfps %.4f\ncpu %.6f\n", static_cast<int>(actualSamples),
                        static_cast<double>(frames) / (now - measuring),
                        (CpuSeconds() - cpuStart) / static_cast<double>(frames));
            break;
        }
        // Time advances by a fixed step rather than elapsed time, so frame n shows the same
        // rotations however fast frames are drawn.
        time += cubes::kFrameStep;
        for (u32 i = 0; i < nodes.size(); ++i) {
            float angles[3];
            cubes::Turn(static_cast<int>(i), time, angles);
            nodes[i]->setRotation(core::vector3df(angles[0], angles[1], angles[2]));
        }
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        scene->drawAll();
        driver->endScene();
        ++frames;
    }
    device->drop();
    // Exits 1 when the loop ended before warm-up finished.
    return measuring < 0.0 ? 1 : 0;
}
