// The frame machinery the renderer is judged by: device-memory allocations held with many
// drawables, the frames after a window resize with many textures loaded, the frame rate from
// one fresh run to the next, and best-practices validation over a sample-like run. Every figure
// comes from a fresh application in a child process (this executable run with --child), so no
// run inherits another's device state and a run that hangs shows as one.

#include "suite.h"

#include "cube_project.h"

#include "camera.h"
#include "camera_2d.h"
#include "frame_loop_app.h"
#include "i_window_system.h"
#include "image_data.h"
#include "quad_2d.h"
#include "scene.h"
#include "scene_manager.h"
#include "static_mesh.h"
#include "vulkan_renderer.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vulkan/vulkan.h>

#include <GLFW/glfw3.h>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The process environment, which RunChild copies into each child except for the names it
// overrides.
extern char** environ;

namespace {

// Device memory the process holds: allocations that succeeded less those freed.
std::atomic<long> gMemoryHeld{0};
// Counts only successful allocations and is never decremented, so it gives the total made in the
// run, while gMemoryHeld gives what is still held.
std::atomic<long> gMemoryAllocations{0};

// Looks the name up in the objects loaded after this executable, which finds the Vulkan library's
// own entry point rather than the wrapper defined here. The result is cast without a null check.
template <typename Function> Function NextVulkan(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The library's calls reach these because the executable exports its symbols.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkAllocateMemory(VkDevice device,
                                                           const VkMemoryAllocateInfo* allocateInfo,
                                                           const VkAllocationCallbacks* allocator,
                                                           VkDeviceMemory* memory) {
    // Being static, the lookup runs once, on the first call. __func__ is the wrapper's own name,
    // so it looks up the function being wrapped.
    static const auto next = NextVulkan<PFN_vkAllocateMemory>(__func__);
    const VkResult result = next(device, allocateInfo, allocator, memory);
    // A failed allocation yields no memory that will later be freed, so only successes are
    // counted.
    if (result == VK_SUCCESS) {
        ++gMemoryHeld;
        ++gMemoryAllocations;
    }
    return result;
}

extern "C" VKAPI_ATTR void VKAPI_CALL vkFreeMemory(VkDevice device, VkDeviceMemory memory,
                                                   const VkAllocationCallbacks* allocator) {
    static const auto next = NextVulkan<PFN_vkFreeMemory>(__func__);
    // Freeing VK_NULL_HANDLE is allowed in Vulkan and frees nothing, so it is not counted. This
    // keeps held equal to successful allocations minus real frees.
    if (memory != VK_NULL_HANDLE) {
        --gMemoryHeld;
    }
    next(device, memory, allocator);
}

namespace lorvane::bench {
namespace {

namespace fs = boost::filesystem;

// The resize child alternates between this size and the smaller one below.
constexpr uint32_t kWidth = 800;
constexpr uint32_t kHeight = 600;
constexpr uint32_t kSmallWidth = 640;
constexpr uint32_t kSmallHeight = 480;

// The allocation row runs one child with each of these counts and one with none. Its target needs
// both counts to hold at most kHeldAllocationLimit allocations, and the same number.
constexpr size_t kFewDrawables = 100;
constexpr size_t kManyDrawables = 10000;
constexpr long kHeldAllocationLimit = 64;
// Frames run after the scene is shown and before the counters are read.
constexpr int kFramesBeforeCount = 5;

// Written only into the textured project; no material names them.
constexpr int kExtraTextures = 40;
constexpr unsigned kExtraTextureSize = 1024;
constexpr int kResizesPerRun = 4;
constexpr int kResizeRepetitions = 5;
constexpr double kResizeLimit = 1.5;

constexpr int kSpinningCubes = 10;
constexpr int kSpinRuns = 10;
constexpr double kSpinSeconds = 4.0;
// A run passes when its frame rate is within this fraction of the median, in either direction.
constexpr double kSpinTolerance = 0.10;
// A frame this long in a run of frames of 20-30 ms is a stall worth naming.
constexpr double kSlowFrameSeconds = 0.1;

// Frames of each stage of the sample-like run: sprites, sprites after the resize, cubes.
constexpr int kSampleStageFrames = 30;

// The cube project, plus `extraTextures` textures of 1024 x 1024 that no material uses; returns
// the folder to run from.
fs::path MakeProject(const fs::path& root, const fs::path& shaders, int extraTextures) {
    // Seeds 0 to 2 belong to the cube textures, so the extra textures start at kCubeProjectSeeds:
    // extra_0 gets seed 3 and extra_1 gets seed 4, so each differs from the rest.
    const fs::path workingDirectory = MakeCubeProject(root, shaders);
    const fs::path textures = root / "Content" / "Textures";
    for (int i = 0; i < extraTextures; ++i) {
        const std::string name = "extra_" + std::to_string(i) + ".png";
        PatternTexture(kExtraTextureSize, kCubeProjectSeeds + static_cast<unsigned>(i))
            .WritePngFile((textures / name).c_str());
    }
    return workingDirectory;
}

// ---- The child side: one fresh application per run ----

class Sprite : public Quad2D {
public:
    explicit Sprite(RenderResourceContext context) : Quad2D(context) {
        SetMaterialName("Quad2D");
        SetMeshName("Quad2D");
    }
};

class Cube : public StaticMesh {
public:
    explicit Cube(RenderResourceContext context) : StaticMesh(context) {
        SetMaterialName("BasicTexture3D");
        SetMeshName("cube");
    }
};

class FrameScene;
// The registered factories receive only the manager, so the contents of the next scene pass
// through this global. Show sets it before LoadScene, and Initialize applies it.
std::function<void(FrameScene&)> gFill;

class FrameScene : public Scene {
public:
    explicit FrameScene(SceneManager& manager) : Scene(manager) {}

    void Initialize() override {
        // An empty function leaves the scene empty.
        if (gFill) {
            gFill(*this);
        }
    }

    // Squares of `size` px on a grid over the window, each its own drawable.
    void AddSprites(size_t count, float size) {
        UseCamera2D();
        const RenderResourceContext context = mSceneManager.GetRenderResourceContext();
        for (size_t i = 0; i < count; ++i) {
            mSprites.push_back(std::make_unique<Sprite>(context));
            // Grid of 195 columns and 145 rows, 4 px apart, starting at (-390, -290). Sprite 195
            // starts the second row. After 195 x 145 = 28275 sprites the positions repeat; 10000
            // sprites fill rows 0 to 51.
            mSprites.back()->SetPosition(
                glm::vec2(-390.0f + static_cast<float>(i % 195) * 4.0f,
                          -290.0f + static_cast<float>(i / 195 % 145) * 4.0f));
            mSprites.back()->SetScale(glm::vec2(size));
            mSprites.back()->Initialize();
            mDrawables2D.push_back(mSprites.back().get());
        }
    }

    // The sample's sprite scene in spirit: a few large cards, turning.
    void AddCards() {
        UseCamera2D();
        const RenderResourceContext context = mSceneManager.GetRenderResourceContext();
        for (int i = 0; i < 5; ++i) {
            mSprites.push_back(std::make_unique<Sprite>(context));
            // Five cards at x = -300, -150, 0, 150 and 300, alternating between y = 0 and 60, with
            // sizes growing from 120 to 200.
            mSprites.back()->SetPosition(glm::vec2(-300.0f + 150.0f * i, 60.0f * (i % 2)));
            mSprites.back()->SetScale(glm::vec2(120.0f + 20.0f * i));
            mSprites.back()->Initialize();
            mDrawables2D.push_back(mSprites.back().get());
        }
        bSpinning = true;
    }

    // Cubes in two rows of five across the view of the default camera, which stands at
    // (-10, 0, 0) looking along +X with +Z up.
    void AddCubes(int count) {
        // Each call makes a new 3D camera and replaces the previous one.
        mActiveCamera3D = std::make_shared<Camera>(*mSceneManager.GetApplication());
        mActiveCamera3D->Initialize();
        const RenderResourceContext context = mSceneManager.GetRenderResourceContext();
        for (int i = 0; i < count; ++i) {
            mCubes.push_back(std::make_unique<Cube>(context));
            // i % 5 places the cubes at y = -4, -2, 0, 2, 4. Only cubes 0 to 4 stand at z = 1.5;
            // every later cube goes to z = -1.5.
            mCubes.back()->SetPosition(glm::vec3(0.0f, -4.0f + 2.0f * static_cast<float>(i % 5),
                                                 i / 5 == 0 ? 1.5f : -1.5f));
            mCubes.back()->SetScale(glm::vec3(1.4f));
            mCubes.back()->Initialize();
            mDrawables3D.push_back(mCubes.back().get());
        }
        bSpinning = true;
    }

    // Every cube turns about all three axes at rates no two share, so over a run it passes
    // through every orientation.
    void Update(float deltaTime) override {
        // Only AddCards and AddCubes set this, so a scene of grid sprites alone stays still.
        if (bSpinning) {
            // Frame always passes 1/60, so the angles advance per frame rather than per wall
            // second. After 60 frames cube 0 stands at (37, 53, 71) and cube 1 at (48, 60, 76).
            mTime += deltaTime;
            for (size_t i = 0; i < mCubes.size(); ++i) {
                const float n = static_cast<float>(i);
                mCubes[i]->SetRotation(glm::vec3(mTime * (37.0f + 11.0f * n),
                                                 mTime * (53.0f + 7.0f * n),
                                                 mTime * (71.0f + 5.0f * n)));
            }
            for (size_t i = 0; i < mSprites.size(); ++i) {
                // Card i turns at 20 + 15 i per unit of mTime: card 0 at 20, card 4 at 80.
                mSprites[i]->SetRotation(mTime * (20.0f + 15.0f * static_cast<float>(i)));
            }
        }
        // Called after the rotations are set, so this frame's update sees them.
        Scene::Update(deltaTime);
    }

private:
    void UseCamera2D() {
        if (!mActiveCamera2D) {
            mActiveCamera2D = std::make_shared<Camera2D>(*mSceneManager.GetApplication());
            mActiveCamera2D->Initialize();
        }
    }

    std::vector<std::unique_ptr<Sprite>> mSprites;
    std::vector<std::unique_ptr<Cube>> mCubes;
    bool bSpinning = false;
    float mTime = 0.0f;
};

// Two names, so that showing the second is a real scene switch.
const char* const kSceneNames[] = {"FrameBenchmarkA", "FrameBenchmarkB"};

// Both names map to the same factory. Each child registers them before its first Show.
void RegisterScenes() {
    for (const char* name : kSceneNames) {
        SceneManager::RegisterScene(
            name, [](SceneManager& manager) { return std::make_unique<FrameScene>(manager); });
    }
}

// Counts every Show, so the scene names alternate A, B, A, and so on.
int gShownScenes = 0;

// Switches to a new scene filled by `fill`; it becomes current in the next frame.
void Show(FrameLoopApp& app, std::function<void(FrameScene&)> fill) {
    gFill = std::move(fill);
    // Alternating names means every Show after the first loads a different name from the current
    // scene.
    app.Scenes().LoadScene(kSceneNames[gShownScenes++ % 2]);
    // This frame makes the new scene current, so it is already in place when Show returns.
    app.Frame();
}

// A line the parent reads; the engine's own output on the same stream is ignored.
void Print(const std::string& key, const std::string& value) {
    // The flush makes each line reach the parent at once, even if the child is killed later.
    std::printf("result %s %s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

// Asks the window for a new size and waits until the window has taken it; the renderer follows
// in the frames after.
void ResizeWindow(FrameLoopApp& app, uint32_t width, uint32_t height) {
    // Once the size matches, the loop below returns. It waits up to 5 s, handling events every 10
    // ms at most so that the new framebuffer size can arrive.
    glfwSetWindowSize(static_cast<GLFWwindow*>(app.Window().GetNativeHandle()),
                      static_cast<int>(width), static_cast<int>(height));
    const double deadline = Now(Clock::Wall) + 5.0;
    while (Now(Clock::Wall) < deadline) {
        const WindowResolution size = app.Window().GetFramebufferSize();
        if (size.width == width && size.height == height) {
            return;
        }
        glfwWaitEventsTimeout(0.01);
    }
    throw std::runtime_error("the window did not take the size " + std::to_string(width) + "x" +
                             std::to_string(height) + " within 5 s");
}

// Drives frames until the presented frame has the window's new size.
void FramesUntilSize(FrameLoopApp& app, uint32_t width, uint32_t height) {
    // Each check captures the presented frame before driving another. The loop allows ten frames,
    // then gives up.
    for (int frame = 0; frame < 10; ++frame) {
        const ImageData shown = app.CaptureFrame();
        if (shown.GetWidth() == width && shown.GetHeight() == height) {
            return;
        }
        app.Frame();
    }
    throw std::runtime_error("frames did not reach the size " + std::to_string(width) + "x" +
                             std::to_string(height) + " within 10 frames");
}

int ChildAllocations(size_t count) {
    RegisterScenes();
    // 0 samples asks for the device's maximum.
    FrameLoopApp app(kWidth, kHeight, "Lorvane allocations", 0);
    app.Initialize();
    Print("device", app.Renderer().GetPhysicalDeviceProperties().deviceName);
    // Sprites of 2 px, so the count changes the number of drawables while adding very little
    // drawing.
    Show(app, [count](FrameScene& scene) { scene.AddSprites(count, 2.0f); });
    for (int frame = 0; frame < kFramesBeforeCount; ++frame) {
        app.Frame();
    }
    // The counters are read with the device idle and before Shutdown. The third line shows what
    // Shutdown left held; AllocationRow expects 0.
    app.Renderer().WaitIdle();
    Print("held", std::to_string(gMemoryHeld.load()));
    Print("allocations", std::to_string(gMemoryAllocations.load()));
    app.Shutdown();
    Print("held_after_shutdown", std::to_string(gMemoryHeld.load()));
    return 0;
}

int ChildResize(int resizes) {
    RegisterScenes();
    FrameLoopApp app(kWidth, kHeight, "Lorvane resize", 0);
    app.Initialize();
    Print("device", app.Renderer().GetPhysicalDeviceProperties().deviceName);
    Show(app, [](FrameScene& scene) {
        scene.AddSprites(20, 16.0f);
        scene.AddCubes(1);
    });
    // Ten frames settle the scene, then twenty are timed as the steady frame time reported before
    // the resizes.
    for (int frame = 0; frame < 10; ++frame) {
        app.Frame();
    }
    constexpr int kSteadyFrames = 20;
    const double steadyStart = Now(Clock::Wall);
    for (int frame = 0; frame < kSteadyFrames; ++frame) {
        app.Frame();
    }
    Print("steady", Number((Now(Clock::Wall) - steadyStart) / kSteadyFrames));
    Print("samples", std::to_string(static_cast<int>(app.Renderer().GetMSAASamples())));
    std::string seconds;
    for (int resize = 0; resize < resizes; ++resize) {
        // Even resizes go to the small size and odd ones back, so four resizes end at 800 x 600.
        const bool small = resize % 2 == 0;
        const uint32_t width = small ? kSmallWidth : kWidth;
        const uint32_t height = small ? kSmallHeight : kHeight;
        ResizeWindow(app, width, height);
        // The frame that meets the new size and the first one drawn at it.
        const double start = Now(Clock::Wall);
        app.Frame();
        app.Frame();
        seconds += Number((Now(Clock::Wall) - start) / 2.0) + " ";
        // Waits, untimed, until frames are presented at the new size, plus five more, so the next
        // resize starts from a settled state.
        FramesUntilSize(app, width, height);
        for (int frame = 0; frame < 5; ++frame) {
            app.Frame();
        }
    }
    Print("resize_frames", seconds);
    app.Shutdown();
    return 0;
}

int ChildSpin(double seconds) {
    RegisterScenes();
    // 4 samples are fixed here, unlike the 0 of the other children.
    FrameLoopApp app(kWidth, kHeight, "Lorvane cubes", 4);
    app.Initialize();
    Print("device", app.Renderer().GetPhysicalDeviceProperties().deviceName);
    Show(app, [](FrameScene& scene) { scene.AddCubes(kSpinningCubes); });
    for (int frame = 0; frame < 10; ++frame) {
        app.Frame();
    }
    const double start = Now(Clock::Wall);
    // CPU time of every thread (lavapipe renders on threads of its own) tells a slow run from
    // one that other processes held back.
    const double cpuStart = Now(Clock::ProcessCpu);
    double previous = start;
    double longest = 0.0;
    // Frames that took over kSlowFrameSeconds, as "frame:milliseconds".
    std::string slow;
    int frames = 0;
    // The loop stops after the first frame that ends past seconds. fps divides by previous -
    // start, the time the counted frames actually took: 160 frames over 4.02 s give 39.8.
    while (previous - start < seconds) {
        app.Frame();
        const double now = Now(Clock::Wall);
        longest = std::max(longest, now - previous);
        if (now - previous > kSlowFrameSeconds) {
            // Entries read "frame:ms ", for example "17:143 " for frame 17 taking 143 ms. SpinRow
            // splits them at the colon.
            slow += std::to_string(frames) + ":" + Number(std::round((now - previous) * 1e3)) + " ";
        }
        previous = now;
        ++frames;
    }
    Print("fps", Number(frames / (previous - start)));
    Print("cpu_per_frame", Number((Now(Clock::ProcessCpu) - cpuStart) / frames));
    Print("longest_frame", Number(longest));
    Print("slow_frames", slow);
    Print("samples", std::to_string(static_cast<int>(app.Renderer().GetMSAASamples())));
    app.Shutdown();
    return 0;
}

// The sample's course in small: sprites, a resize, a switch to a scene of textured cubes.
int ChildSampleLike() {
    RegisterScenes();
    FrameLoopApp app(kWidth, kHeight, "Lorvane sample-like run", 0);
    app.Initialize();
    Print("device", app.Renderer().GetPhysicalDeviceProperties().deviceName);
    Show(app, [](FrameScene& scene) { scene.AddCards(); });
    for (int frame = 0; frame < kSampleStageFrames; ++frame) {
        app.Frame();
    }
    // Thirty frames run while the renderer follows the new size. FramesUntilSize then confirms the
    // size before the scene switch.
    ResizeWindow(app, kSmallWidth, kSmallHeight);
    for (int frame = 0; frame < kSampleStageFrames; ++frame) {
        app.Frame();
    }
    FramesUntilSize(app, kSmallWidth, kSmallHeight);
    // The second Show loads the other scene name, so this is a real switch to cards plus three
    // cubes.
    Show(app, [](FrameScene& scene) {
        scene.AddCards();
        scene.AddCubes(3);
    });
    for (int frame = 0; frame < kSampleStageFrames; ++frame) {
        app.Frame();
    }
    app.Shutdown();
    // Printed only after Shutdown returns, so BestPracticesRow treats a missing "done" as a run
    // that did not finish.
    Print("done", "1");
    return 0;
}

// ---- The parent side ----

struct ChildRun {
    // The child's standard output, which holds the "result" lines among the engine's own output.
    std::string out;
    // The child's standard error. Failure quotes its last line, and the best-practices row counts
    // the validation messages in it.
    std::string err;
    // The exit status; -1 when the child did not exit by itself.
    int status = -1;
    // Set when the deadline passed and the child was killed.
    bool timedOut = false;
    // Wall time from just before the fork until the child was reaped.
    double seconds = 0.0;
};

// Runs this executable with --child `args` in `directory`, with `environment` changed (an empty
// value removes the variable), reading both output streams until it ends. A child still
// running after `timeoutSeconds` is killed.
ChildRun RunChild(const std::vector<std::string>& args, const fs::path& directory,
                  const std::map<std::string, std::string>& environment, double timeoutSeconds) {
    // Runs this same executable again, found through the Linux /proc link.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments{self, "--child"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // Every inherited variable whose name is in environment is dropped. Only those with
        // non-empty values are added back below, so {"LORVANE_VALIDATION", ""} leaves it unset in
        // the child.
        if (environment.count(entry.substr(0, entry.find('='))) == 0) {
            variables.push_back(entry);
        }
    }
    for (const auto& [name, value] : environment) {
        if (!value.empty()) {
            variables.push_back(name + "=" + value);
        }
    }
    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // The pointers point into arguments and variables. They stay valid because neither vector
        // changes again before execve.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // The string is built before the fork, so the child only calls chdir on it.
    const std::string folder = directory.string();

    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        throw std::runtime_error("no pipe for a child run");
    }
    // Flushing before the fork keeps output still buffered in stdio from being written twice, once
    // by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    ChildRun run;
    const double start = Now(Clock::Wall);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start a child run");
    }
    if (child == 0) {
        // The child's stdout and stderr go to the write ends. All four original descriptors are
        // then closed, so the child holds only 1 and 2.
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        if (chdir(folder.c_str()) != 0) {
            // 126 means the working directory was refused, 127 that execve failed. _exit leaves
            // without flushing the stdio buffers copied from the parent.
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Closing the parent's write ends lets read return 0 once the child has closed its own.
    close(out[1]);
    close(err[1]);
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int openStreams = 2;
    const double deadline = start + timeoutSeconds;
    while (openStreams > 0) {
        const double left = deadline - Now(Clock::Wall);
        if (left <= 0.0) {
            // The child is killed at the deadline and the loop ends. waitpid below still reaps it,
            // and the status becomes -1 because it ended by a signal.
            kill(child, SIGKILL);
            run.timedOut = true;
            break;
        }
        // Each wait lasts at most 1 s or the time left. The extra millisecond keeps the timeout
        // above zero, so poll always waits. A failed poll, for example one interrupted by a
        // signal, just goes round again with the deadline checked.
        if (poll(streams, 2, static_cast<int>(std::min(left, 1.0) * 1000.0) + 1) < 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // Closed streams are marked -1, which poll also skips.
            if (streams[i].fd < 0 || streams[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            // read returns 0 at end of stream and -1 on error; either closes that stream.
            const ssize_t got = read(streams[i].fd, buffer, sizeof(buffer));
            if (got > 0) {
                texts[i]->append(buffer, static_cast<size_t>(got));
            } else {
                close(streams[i].fd);
                streams[i].fd = -1;
                --openStreams;
            }
        }
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0) {
            close(stream.fd);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Only a normal exit gives a status. A child ended by a signal, including the kill above,
    // reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.seconds = Now(Clock::Wall) - start;
    return run;
}

// The child's "result KEY VALUE" lines.
std::map<std::string, std::string> Results(const ChildRun& run) {
    std::map<std::string, std::string> results;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind at position 0 only matches at the start, so this is a prefix test.
        if (line.rfind("result ", 0) != 0) {
            continue;
        }
        // The key runs from after the seven-character "result " to the next space, and the value
        // is the rest, possibly empty: "result slow_frames " gives an empty value. A line with no
        // second space is skipped, and a repeated key keeps its last value.
        const size_t space = line.find(' ', 7);
        if (space != std::string::npos) {
            results[line.substr(7, space - 7)] = line.substr(space + 1);
        }
    }
    // The suite names the device its figures came from.
    if (gDeviceName.empty() && results.count("device") != 0) {
        // Only the first device name seen is kept.
        gDeviceName = results["device"];
    }
    return results;
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> values;
    std::istringstream stream(text);
    double value = 0.0;
    // Reads until the first token that is not a number; an empty text gives an empty vector.
    while (stream >> value) {
        values.push_back(value);
    }
    return values;
}

// Why a child gave no figure, with the last line it wrote to standard error.
std::string Failure(const ChildRun& run) {
    // A timed-out run names its rounded duration; any other run names its exit status.
    std::string why =
        run.timedOut ? "killed after " + Number(std::round(run.seconds)) + " s without finishing"
                     : "exited with status " + std::to_string(run.status);
    std::string last;
    std::istringstream lines(run.err);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    // The last non-empty stderr line, cut to 200 characters.
    return last.empty() ? why : why + " (" + last.substr(0, 200) + ")";
}

const std::map<std::string, std::string> kNoValidation{{"LORVANE_VALIDATION", "0"}};

void AllocationRow(Report& report, const fs::path& workingDirectory) {
    RatioSetup setup;
    setup.ratio = "Device-memory allocations held";
    setup.inputs = "Quad2D drawables of 2x2 px after " + std::to_string(kFramesBeforeCount) +
                   " frames: " + std::to_string(kManyDrawables) + " / " +
                   std::to_string(kFewDrawables) + " / none, LORVANE_VALIDATION=0";
    if (!RowWanted(setup.ratio + " " + setup.inputs)) {
        return;
    }
    setup.ours = "VkDeviceMemory objects held (vkAllocateMemory less vkFreeMemory, both "
                 "interposed) with " +
                 std::to_string(kManyDrawables) + " Quad2D";
    setup.against = "the same with " + std::to_string(kFewDrawables) + " Quad2D";
    setup.peer = "the same with no drawable";
    setup.counts = true;
    setup.unit = "allocation";
    setup.repetitions = 1;
    RatioResult result;
    result.setup = setup;
    std::map<size_t, double> held;
    std::string made;
    // Each count runs in a child of its own, so every figure starts from a fresh device.
    for (size_t count : {kManyDrawables, kFewDrawables, size_t(0)}) {
        const ChildRun run = RunChild({"allocations", std::to_string(count)}, workingDirectory,
                                      kNoValidation, 300.0);
        std::map<std::string, std::string> results = Results(run);
        // A child that gave no "held" figure is noted and skipped. The size check below then
        // reports no figure.
        if (results.count("held") == 0) {
            result.note += std::to_string(count) + " drawables: " + Failure(run) + ". ";
            continue;
        }
        held[count] = std::stod(results["held"]);
        // The allocation totals are joined in run order, for example "a / b / c".
        made += (made.empty() ? "" : " / ") + results["allocations"];
        // Notes any child whose allocations were not all freed by Shutdown.
        if (results.count("held_after_shutdown") != 0 && results["held_after_shutdown"] != "0") {
            result.note += std::to_string(count) + " drawables: " + results["held_after_shutdown"] +
                           " still held after Shutdown. ";
        }
    }
    char target[64];
    std::snprintf(target, sizeof(target), "at most %ld, same with %zu as with %zu",
                  kHeldAllocationLimit, kManyDrawables, kFewDrawables);
    result.target = target;
    if (held.size() != 3) {
        result.verdict = "no figure";
    } else {
        result.ours = {held[kManyDrawables]};
        result.against = {held[kFewDrawables]};
        result.peer = {held[0]};
        const bool met = held[kManyDrawables] <= kHeldAllocationLimit &&
                         held[kFewDrawables] <= kHeldAllocationLimit &&
                         held[kManyDrawables] == held[kFewDrawables];
        result.verdict = met ? "holds" : "MISSED";
        // With no drawable, the textures and render targets still need device memory. A zero
        // therefore means the counters saw no allocation at all, so the result is not trusted.
        if (held[0] == 0) {
            // Even an empty scene holds its textures and targets: nothing was seen.
            result.verdict = "no figure";
            result.note += "No allocation reached the interposed vkAllocateMemory: the renderer "
                           "probably calls Vulkan through vkGetDeviceProcAddr pointers. ";
        }
        result.note += "vkAllocateMemory calls up to the count (" + std::to_string(kManyDrawables) +
                       " / " + std::to_string(kFewDrawables) + " / none): " + made + ".";
    }
    report.Add(std::move(result));
}

void ResizeRow(Report& report, const fs::path& plainDirectory, const fs::path& texturedDirectory) {
    RatioSetup setup;
    setup.ratio = "Frames after a resize";
    setup.inputs = std::to_string(kExtraTextures) + " textures of " +
                   std::to_string(kExtraTextureSize) + "x" + std::to_string(kExtraTextureSize) +
                   " in Content/Textures against none; " + std::to_string(kResizesPerRun) +
                   " resizes a run between " + std::to_string(kWidth) + "x" +
                   std::to_string(kHeight) + " and " + std::to_string(kSmallWidth) + "x" +
                   std::to_string(kSmallHeight) + ", 20 sprites and a cube, LORVANE_VALIDATION=0";
    if (!RowWanted(setup.ratio + " " + setup.inputs)) {
        return;
    }
    setup.ours = "mean wall time of the two frames after a resize (the one that meets the new "
                 "size, then the first drawn at it), median over a fresh run's resizes, with the "
                 "extra textures loaded";
    setup.against = "the same run with no extra texture";
    setup.goal = Goal::AtMost;
    setup.limit = kResizeLimit;
    setup.clock = Clock::Wall;
    setup.repetitions = kResizeRepetitions;
    RatioResult result;
    result.setup = setup;
    std::vector<double> steady[2];
    std::string samples;
    const auto runOnce = [&](bool textured) {
        const ChildRun run =
            RunChild({"resize", std::to_string(kResizesPerRun)},
                     textured ? texturedDirectory : plainDirectory, kNoValidation, 300.0);
        std::map<std::string, std::string> results = Results(run);
        const std::vector<double> seconds = Numbers(results["resize_frames"]);
        if (seconds.empty()) {
            throw std::runtime_error("the resize run " +
                                     std::string(textured ? "with" : "without") +
                                     " textures gave no figure: " + Failure(run));
        }
        // The steady frame times stay apart by project and only appear in the note.
        steady[textured ? 1 : 0].push_back(std::stod(results["steady"]));
        samples = results["samples"];
        (textured ? result.ours : result.against).push_back(Median(seconds));
    };
    for (int repetition = 0; repetition < setup.repetitions; ++repetition) {
        // The order alternates: even repetitions run the textured project first, odd ones the
        // plain project first.
        runOnce(repetition % 2 == 0);
        runOnce(repetition % 2 != 0);
    }
    char note[200];
    std::snprintf(note, sizeof(note),
                  "%sx MSAA; a steady frame before the resizes takes %.2f ms with the textures, "
                  "%.2f ms without",
                  samples.c_str(), Median(steady[1]) * 1e3, Median(steady[0]) * 1e3);
    result.note = note;
    report.Add(std::move(result));
}

void SpinRow(Report& report, const fs::path& workingDirectory) {
    RatioSetup setup;
    setup.ratio = "Frame rate from run to run";
    setup.inputs = std::to_string(kSpinningCubes) + " textured cubes turning about three axes, " +
                   std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                   ", 4x MSAA, LORVANE_VALIDATION=0, " + std::to_string(kSpinRuns) +
                   " fresh runs of " + Number(kSpinSeconds) + " s";
    if (!RowWanted(setup.ratio + " " + setup.inputs)) {
        return;
    }
    setup.ours = "each run's frame rate (a fresh application in a child process)";
    setup.against = "the median of the runs";
    setup.reportRate = true;
    setup.clock = Clock::Wall;
    setup.unit = "frame";
    setup.repetitions = kSpinRuns;
    RatioResult result;
    result.setup = setup;
    std::vector<double> rates;
    std::string runs;
    // Milliseconds of each slow frame, by its number in the run.
    std::map<int, std::vector<double>> slow;
    for (int run = 0; run < kSpinRuns; ++run) {
        const ChildRun child = RunChild({"spin", Number(kSpinSeconds)}, workingDirectory,
                                        kNoValidation, kSpinSeconds + 60.0);
        std::map<std::string, std::string> results = Results(child);
        // A run that froze or failed counts as no frames at all.
        double fps = 0.0;
        if (results.count("fps") != 0) {
            fps = std::stod(results["fps"]);
            std::istringstream stalls(results["slow_frames"]);
            std::string stall;
            while (stalls >> stall) {
                const size_t colon = stall.find(':');
                // Stalls are grouped by frame number across all runs, so a frame slow in every run
                // shows as one entry with a high run count.
                slow[std::stoi(stall.substr(0, colon))].push_back(
                    std::stod(stall.substr(colon + 1)));
            }
        } else {
            result.note += "Run " + std::to_string(run + 1) + ": " + Failure(child) + ". ";
        }
        rates.push_back(fps);
        char text[48];
        if (results.count("cpu_per_frame") != 0) {
            std::snprintf(text, sizeof(text), "%.1f (%.0f ms)", fps,
                          std::stod(results["cpu_per_frame"]) * 1e3);
        } else {
            std::snprintf(text, sizeof(text), "%.1f (-)", fps);
        }
        runs += (runs.empty() ? "" : ", ") + std::string(text);
    }
    const double median = Median(rates);
    double worst = 0.0;
    for (double fps : rates) {
        // Rates are stored as seconds per frame; a run with no frames counts as infinitely long.
        result.ours.push_back(fps > 0.0 ? 1.0 / fps : INFINITY);
        result.against.push_back(median > 0.0 ? 1.0 / median : INFINITY);
        // With a zero median, every run counts as 100% below it.
        const double deviation = median > 0.0 ? fps / median - 1.0 : -1.0;
        // Keeps the signed deviation of largest size. Rates 30, 32 and 28.5 have median 30 and
        // deviations +6.7% and -5%, so worst is +6.7% and the row holds.
        if (std::fabs(deviation) > std::fabs(worst)) {
            worst = deviation;
        }
    }
    char verdict[48];
    std::snprintf(verdict, sizeof(verdict), "%s (worst %+.1f%%)",
                  std::fabs(worst) <= kSpinTolerance ? "holds" : "MISSED", worst * 100.0);
    result.target = "every run within 10% of the median";
    result.verdict = verdict;
    std::string stalls;
    for (const auto& [frame, milliseconds] : slow) {
        char text[64];
        std::snprintf(text, sizeof(text), "%s%d (%zu runs, %.0f ms)", stalls.empty() ? "" : ", ",
                      frame, milliseconds.size(), Median(milliseconds));
        stalls += text;
    }
    result.note += "fps of each run (CPU time a frame, all threads): " + runs + ". Frames over " +
                   Number(kSlowFrameSeconds * 1e3) +
                   " ms by their number in the timed run (in how many runs, median): " +
                   (stalls.empty() ? std::string("none") : stalls);
    report.Add(std::move(result));
}

// The message id a layer message carries, as in "... [ BestPractices-... ] ...".
std::string MessageId(const std::string& message) {
    // "x [ BestPractices-y ] z" gives "BestPractices-y". A line with no "[ " or no " ]" after it
    // falls under one placeholder id.
    const size_t open = message.find("[ ");
    const size_t close = open == std::string::npos ? open : message.find(" ]", open);
    if (close == std::string::npos) {
        return "(no id: loader notices)";
    }
    return message.substr(open + 2, close - open - 2);
}

// Ids come out in the map's sorted order, or "none" when the map is empty.
std::string ById(const std::map<std::string, int>& counts) {
    std::string text;
    for (const auto& [id, count] : counts) {
        text += (text.empty() ? "" : ", ") + id + " " + std::to_string(count);
    }
    return text.empty() ? "none" : text;
}

void BestPracticesRow(Report& report, const fs::path& workingDirectory) {
    RatioSetup setup;
    setup.ratio = "Best-practices small allocations";
    setup.inputs = "sample-like run: sprites, a resize to " + std::to_string(kSmallWidth) + "x" +
                   std::to_string(kSmallHeight) + ", a switch to sprites and cubes, " +
                   std::to_string(3 * kSampleStageFrames) +
                   " frames, VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT";
    if (!RowWanted(setup.ratio + " " + setup.inputs)) {
        return;
    }
    setup.ours = "validation-layer messages whose id names a small allocation "
                 "(small-allocation, small-dedicated-allocation)";
    setup.against = "none: a count against its target";
    setup.counts = true;
    setup.unit = "message";
    setup.repetitions = 1;
    RatioResult result;
    result.setup = setup;
    result.target = "0";
    // The layer is the engine's unless LORVANE_VALIDATION turns it off; the count also needs
    // every repeat of a message, which the layer otherwise stops after a few of the same id.
    const ChildRun run =
        RunChild({"sample-like"}, workingDirectory,
                 {{"LORVANE_VALIDATION", ""},
                  {"VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT"},
                  {"VK_LAYER_DUPLICATE_MESSAGE_LIMIT", "1000000"}},
                 300.0);
    // Without "done" the run did not finish, so its stderr messages are not counted.
    if (Results(run).count("done") == 0) {
        result.verdict = "no figure";
        result.note = "The sample-like run " + Failure(run) + ".";
        report.Add(std::move(result));
        return;
    }
    std::map<std::string, int> small;
    std::map<std::string, int> all;
    int total = 0;
    std::istringstream lines(run.err);
    std::string line;
    constexpr const char* kPrefix = "validation layer: ";
    // Only lines that start with the prefix count, so the engine's other stderr output is ignored.
    while (std::getline(lines, line)) {
        if (line.rfind(kPrefix, 0) != 0) {
            continue;
        }
        const std::string id = MessageId(line);
        ++all[id];
        // A substring match, so any id containing either phrase counts towards the total.
        if (id.find("small-allocation") != std::string::npos ||
            id.find("small-dedicated-allocation") != std::string::npos) {
            ++small[id];
            ++total;
        }
    }
    result.ours = {static_cast<double>(total)};
    result.verdict = total == 0 ? "holds" : "MISSED";
    result.note = "small allocations by id: " + ById(small) + "; every message by id: " + ById(all);
    report.Add(std::move(result));
}

} // namespace

// The plain project serves three rows. The textured one, with forty 1024 x 1024 PNGs to write, is
// built only when the resize row is wanted.
void RunFrameRatios(Report& report, const fs::path& dir, const fs::path& shaders) {
    const fs::path plain = MakeProject(dir / "frame_project", shaders, 0);
    AllocationRow(report, plain);
    if (RowWanted("Frames after a resize")) {
        std::fprintf(stderr, "  making %d textures of %ux%u...\n", kExtraTextures,
                     kExtraTextureSize, kExtraTextureSize);
        const fs::path textured =
            MakeProject(dir / "frame_project_textures", shaders, kExtraTextures);
        ResizeRow(report, plain, textured);
    }
    SpinRow(report, plain);
    BestPracticesRow(report, plain);
}

int RunFrameChild(int argc, char** argv) {
    // argv[0] here is the first argument after --child, the name of the run.
    const std::string what = argc > 0 ? argv[0] : "";
    try {
        // Each run needs its exact argument count; any other count falls through to the "unknown"
        // exit 2.
        if (what == "allocations" && argc == 2) {
            return ChildAllocations(std::stoul(argv[1]));
        }
        if (what == "resize" && argc == 2) {
            return ChildResize(std::stoi(argv[1]));
        }
        if (what == "spin" && argc == 2) {
            return ChildSpin(std::stod(argv[1]));
        }
        if (what == "sample-like" && argc == 1) {
            return ChildSampleLike();
        }
    } catch (const std::exception& e) {
        // A thrown error exits with 1, which RunChild reports as the status.
        std::fprintf(stderr, "child run %s failed: %s\n", what.c_str(), e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown child run: %s\n", what.c_str());
    return 2;
}

} // namespace lorvane::bench
