#include "i_window_system.h"

#include <chrono>
#include <thread>

namespace lorvane {

bool IWindowSystem::WaitWhileMinimized() {
    for (;;) {
        if (ShouldClose()) {
            return false;
        }
        const WindowResolution size = GetFramebufferSize();
        if (size.width > 0 && size.height > 0) {
            return true;
        }
        PollEvents();
        // The interface has no way to wait for an event; a short sleep keeps a minimised
        // application from spinning a core.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace lorvane
