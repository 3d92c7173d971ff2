#include "decode_limit_fixtures.h"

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

    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t{width} * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(rgb.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<unsigned char> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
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
