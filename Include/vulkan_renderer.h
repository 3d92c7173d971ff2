#pragma once

namespace lorvane {

// Sizes every per-frame array; the frame slot alternates 0, 1, 0, ...
const int MAX_FRAMES_IN_FLIGHT = 2;

} // namespace lorvane
