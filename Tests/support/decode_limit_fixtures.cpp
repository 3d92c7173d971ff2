#include "decode_limit_fixtures.h"

#include "image_fixtures.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <atomic>
#include <new>
#include <stdexcept>

namespace lorvane::test {

namespace {

std::atomic<bool> sWatching{false};
std::atomic<size_t> sLargest{0};

void* Allocate(size_t size) {
    if (sWatching.load(std::memory_order_relaxed)) {
        size_t seen = sLargest.load(std::memory_order_relaxed);
        while (size > seen && !sLargest.compare_exchange_weak(seen, size)) {
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

int ManyScanJpegScanCount(int refinements) {
    return 2 + 3 * 63 * (refinements + 1);
}

std::vector<unsigned char> EncodeManyScanJpeg(uint32_t width, uint32_t height,
                                              const std::vector<unsigned char>& rgb,
                                              int refinements) {
    if (refinements < 0 || refinements > 10 || rgb.size() != size_t{width} * height * 3) {
        throw std::invalid_argument("EncodeManyScanJpeg: bad arguments");
    }
    // DC of all components in two steps, then each AC coefficient of each component alone from
    // its coarsest approximation down to full precision.
    std::vector<jpeg_scan_info> scans;
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});
    for (int component = 0; component < 3; ++component) {
        for (int k = 1; k < 64; ++k) {
            scans.push_back({1, {component, 0, 0, 0}, k, k, 0, refinements});
            for (int al = refinements - 1; al >= 0; --al) {
                scans.push_back({1, {component, 0, 0, 0}, k, k, al + 1, al});
            }
        }
    }

    // jpeg_set_defaults' quality is 75, kept here.
    return EncodeJpeg(width, height, 3, rgb, 75, [&scans](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    });
}

LargestAllocationWatch::LargestAllocationWatch() {
    sLargest.store(0);
    sWatching.store(true);
}

LargestAllocationWatch::~LargestAllocationWatch() {
    sWatching.store(false);
}

size_t LargestAllocationWatch::Largest() const {
    return sLargest.load();
}

} // namespace lorvane::test

// Replacing the global allocation functions is the only way to see the library's own requests;
// they stay plain malloc and free while no watch is alive. Defined in the same file as the
// watch so that every executable using the watch links them.
void* operator new(size_t size) {
    if (void* p = lorvane::test::Allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](size_t size) {
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return lorvane::test::Allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return lorvane::test::Allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
