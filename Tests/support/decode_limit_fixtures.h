#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane::test {

// A progressive RGB JPEG whose scans refine every AC coefficient of every component on its own,
// each in refinements + 1 successive-approximation steps: 2 + 3 * 63 * (refinements + 1) scans
// in all (refinements 0 to 10).
std::vector<unsigned char> EncodeManyScanJpeg(uint32_t width, uint32_t height,
                                              const std::vector<unsigned char>& rgb,
                                              int refinements);
int ManyScanJpegScanCount(int refinements);

// Records the largest single request made through operator new while alive. One at a time.
class LargestAllocationWatch {
public:
    LargestAllocationWatch();
    ~LargestAllocationWatch();
    LargestAllocationWatch(const LargestAllocationWatch&) = delete;
    LargestAllocationWatch& operator=(const LargestAllocationWatch&) = delete;

    size_t Largest() const;
};

} // namespace lorvane::test
