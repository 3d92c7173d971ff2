#pragma once

#include "ratio_harness.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace lorvane::bench {

// Each family generates its inputs under `dir` from fixed seeds and adds its rows.
void RunImageRatios(Report& report, const boost::filesystem::path& dir);
void RunModelRatios(Report& report, const boost::filesystem::path& dir);
void RunTextRatios(Report& report, const boost::filesystem::path& dir);
void RunArchiveRatios(Report& report, const boost::filesystem::path& dir);
// CompareFrame of the Testing library beside Magick++'s image comparison.
void RunFrameCompareRatios(Report& report, const boost::filesystem::path& dir);
// Needs a display and a Vulkan device; `shaders` holds the built-in materials' SPIR-V.
// The Vulkan device the GPU ratios ran on, once they have.
extern std::string gDeviceName;
void RunGpuRatios(Report& report, const boost::filesystem::path& dir,
                  const boost::filesystem::path& shaders);
// When not empty, the gpu, love, 2d, 3d, frame and reload families run only the rows whose ratio
// and inputs contain it.
extern std::string gRowMatch;
bool RowWanted(const std::string& ratioAndInputs);
// Copies a folder tree (the built-in shaders into a benchmark's project root).
void CopyFolder(const boost::filesystem::path& from, const boost::filesystem::path& to);
// Frames beside LÖVE 11.4 (Debian "love") with the same sprites on the same display.
void RunLoveRatios(Report& report, const boost::filesystem::path& dir,
                   const boost::filesystem::path& shaders);
// The same frames beside SDL2's renderer and SFML (sprites, one vertex array), each a program of
// its own built beside this one.
void Run2DPeerRatios(Report& report, const boost::filesystem::path& dir,
                     const boost::filesystem::path& shaders);
// Textured cubes, one drawable each, beside Irrlicht 1.8's scene nodes (a program in peers/).
void Run3DPeerRatios(Report& report, const boost::filesystem::path& dir,
                     const boost::filesystem::path& shaders);

// Hot reload: a saved texture, shader and model on screen beside a restart showing it, and the
// frame with the content folder watched beside the same frame without the watch.
void RunReloadRatios(Report& report, const boost::filesystem::path& dir,
                     const boost::filesystem::path& shaders);

// The renderer's frame machinery: device-memory allocations held, frames after a resize, the
// frame rate from run to run, best-practices validation messages. Each figure comes from a
// fresh application in a child process (this executable run with --child).
void RunFrameRatios(Report& report, const boost::filesystem::path& dir,
                    const boost::filesystem::path& shaders);
// The child side: `args` follow --child; returns the process's exit status.
int RunFrameChild(int argc, char** argv);

} // namespace lorvane::bench
