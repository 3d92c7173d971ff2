// The configuration reader on an arbitrary Config/app_config.json.

#include "utility.h"

#include "fuzz_project.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lorvane;
    fuzz::InProject inProject;
    fuzz::FuzzProject::Get().Write("Config/app_config.json", data, size);
    // Never throws, whatever the file holds.
    const AppConfig config = Utility::ReadConfigFile();
    // Touch every field so a half-built record would show.
    volatile size_t sink = config.appName.size() + (config.isFullScreen ? 1 : 0);
    volatile float width = config.screenWidth + config.screenHeight;
    (void)sink;
    (void)width;
    return 0;
}
