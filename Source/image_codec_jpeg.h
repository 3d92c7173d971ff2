#pragma once

// JPEG reading and writing behind ImageData. The functions have internal linkage. ImageData
// decodes straight into its own storage; the channel-value readers serve callers that want the
// decoded samples as an array.
//
// libjpeg reports errors through codec_error_exit, which longjmps back to the setjmp of the
// current decode or encode. The frames between (libjpeg's own and the ones holding the setjmp)
// hold no object with a destructor, so the jump skips no clean-up.

#include "image_data.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <csetjmp>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {

struct codec_error_mgr {
    jpeg_error_mgr pub;
    // Directly after pub: codec_error_exit gets only cinfo->err and reaches it from there.
    jmp_buf setjmp_buffer;
};

typedef codec_error_mgr* codec_error_mgr_ptr;

static void codec_error_exit(j_common_ptr cinfo) {
    // libjpeg's standard output_message writes the text and an end of line to standard error.
    (*cinfo->err->output_message)(cinfo);
    codec_error_mgr_ptr err = reinterpret_cast<codec_error_mgr_ptr>(cinfo->err);
    longjmp(err->setjmp_buffer, 1);
}

// Each progressive scan refines the whole image again, so a small file of many tiny scans can
// take very long to decode. Like libjpeg-turbo's own tools, the decoders stop past this count.
constexpr int kMaxJpegScans = 500;

struct codec_progress_mgr {
    jpeg_progress_mgr pub;
    int maxScans = kMaxJpegScans;
};

// Called by libjpeg between steps of a decode; leaves it through the usual error route.
static void codec_progress_monitor(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) {
        return;
    }
    const auto* progress = reinterpret_cast<const codec_progress_mgr*>(cinfo->progress);
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scan > progress->maxScans) {
        std::fprintf(stderr, "Scan number %d exceeds maximum scans (%d)\n", scan,
                     progress->maxScans);
        longjmp(reinterpret_cast<codec_error_mgr_ptr>(cinfo->err)->setjmp_buffer, 1);
    }
}

// Attaches a data source to a freshly created decompressor.
typedef void (*JpegSourceSetter)(j_decompress_ptr cinfo, const void* source, size_t size);

static void SetJpegFileSource(j_decompress_ptr cinfo, const void* source, size_t) {
    jpeg_stdio_src(cinfo, static_cast<FILE*>(const_cast<void*>(source)));
}

static void SetJpegMemorySource(j_decompress_ptr cinfo, const void* source, size_t size) {
    jpeg_mem_src(cinfo, static_cast<const unsigned char*>(source),
                 static_cast<unsigned long>(size));
}

// Drives one whole decode for a target that picks the output and supplies each row's place:
//   void Configure(j_decompress_ptr)        header read, before the decode starts (may set the
//                                           output colour space)
//   bool Start(j_decompress_ptr)            output size known; false when memory cannot be had
//   JSAMPROW Row(j_decompress_ptr, JDIMENSION y)   where row y goes
//   void RowDone(JDIMENSION y)              row y is written
//   void Abandon()                          after a libjpeg error: frees what Start took
// Returns false after a libjpeg error; throws std::bad_alloc when Start fails. The decompressor
// is destroyed in every case.
template <typename Target>
static bool DecodeJpegInto(jpeg_decompress_struct* cinfo, JpegSourceSetter setSource,
                           const void* source, size_t size, unsigned int& width,
                           unsigned int& height, Target& target) {
    codec_error_mgr jerr;
    cinfo->err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = codec_error_exit;
    codec_progress_mgr progress{};
    progress.pub.progress_monitor = codec_progress_monitor;
    if (setjmp(jerr.setjmp_buffer)) {
        target.Abandon();
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    cinfo->progress = &progress.pub;
    setSource(cinfo, source, size);
    jpeg_read_header(cinfo, TRUE);
    // The header's dimensions are the file's claim: refuse oversized ones before
    // jpeg_start_decompress allocates for them, through libjpeg's own error and message.
    if (cinfo->image_width > kMaxDecodedImageDimension ||
        cinfo->image_height > kMaxDecodedImageDimension) {
        cinfo->err->msg_code = JERR_IMAGE_TOO_BIG;
        cinfo->err->msg_parm.i[0] = static_cast<int>(kMaxDecodedImageDimension);
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    target.Configure(cinfo);
    jpeg_start_decompress(cinfo);
    // A failed allocation must not unwind through the decompressor's state either.
    if (!target.Start(cinfo)) {
        jpeg_destroy_decompress(cinfo);
        throw std::bad_alloc();
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        JSAMPROW row = target.Row(cinfo, y);
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            break; // only a suspending source returns no row; the short image is rejected
        }
        target.RowDone(y);
    }
    width = cinfo->output_width;
    height = cinfo->output_height;
    const bool whole = cinfo->output_scanline == cinfo->output_height;
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    if (!whole) {
        target.Abandon();
    }
    return whole;
}

// Collects the decompressor's default output as one channel value per sample
// (output_components per pixel: 3 for colour, 1 for greyscale, 4 for CMYK).
struct JpegChannelValues {
    std::vector<unsigned int>& values;
    JSAMPROW row = nullptr;
    size_t rowStride = 0;

    void Configure(j_decompress_ptr) {}
    bool Start(j_decompress_ptr cinfo) {
        rowStride = static_cast<size_t>(cinfo->output_width) * cinfo->output_components;
        try {
            values.clear();
            values.reserve(rowStride * cinfo->output_height);
        } catch (...) {
            return false;
        }
        row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                          static_cast<JDIMENSION>(rowStride), 1)[0];
        return true;
    }
    JSAMPROW Row(j_decompress_ptr, JDIMENSION) { return row; }
    // Within the reserved capacity: appending cannot allocate or throw.
    void RowDone(JDIMENSION) { values.insert(values.end(), row, row + rowStride); }
    void Abandon() {}
};

// Decodes a whole image with the decompressor's defaults into channel values. Returns false
// after a libjpeg error. The decompressor is destroyed in every case.
static bool DecodeJpeg(jpeg_decompress_struct* cinfo, JpegSourceSetter setSource,
                       const void* source, size_t size, unsigned int& width, unsigned int& height,
                       std::vector<unsigned int>& imageDataVector) {
    JpegChannelValues target{imageDataVector};
    return DecodeJpegInto(cinfo, setSource, source, size, width, height, target);
}

static bool DoReadJpegFile(jpeg_decompress_struct* cinfo, const char* filename, unsigned int& width,
                           unsigned int& height, std::vector<unsigned int>& rgbImageDataVector) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(filename, "rb"), &std::fclose);
    if (!file) {
        std::cout << "File can not be open." << std::endl;
        return false;
    }
    return DecodeJpeg(cinfo, SetJpegFileSource, file.get(), 0, width, height, rgbImageDataVector);
}

[[maybe_unused]] static bool ReadJpegFile(const char* filename, unsigned int& width, unsigned int& height,
                         std::vector<unsigned int>& rgbImageDataVector) {
    jpeg_decompress_struct cinfo;
    return DoReadJpegFile(&cinfo, filename, width, height, rgbImageDataVector);
}

[[maybe_unused]] static bool ReadJpegFromMemory(const unsigned char* memory, size_t memorySize, unsigned int& width,
                               unsigned int& height,
                               std::vector<unsigned int>& rgbImageDataVector) {
    jpeg_decompress_struct cinfo;
    return DecodeJpeg(&cinfo, SetJpegMemorySource, memory, memorySize, width, height,
                      rgbImageDataVector);
}

// The libjpeg part of the writer, under the same setjmp discipline as DecodeJpeg. Returns false
// after a libjpeg error (reported on standard error); the compressor is destroyed either way,
// the file is left open.
static bool EncodeJpeg(FILE* file, JDIMENSION width, JDIMENSION height, const JSAMPLE* rgbRows) {
    jpeg_compress_struct cinfo;
    codec_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = codec_error_exit;
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    const size_t rowStride = static_cast<size_t>(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row pointers are non-const but it only reads the input rows.
        JSAMPROW row = const_cast<JSAMPLE*>(rgbRows + cinfo.next_scanline * rowStride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Writes width x height pixels given as RGB rows, top first.
static void SaveTextureFileJpeg(unsigned int width, unsigned int height, const unsigned char* rgb,
                                const char* filename) {
    FILE* file = std::fopen(filename, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "can't open %s\n", filename);
        throw std::runtime_error(std::string("can't open ") + filename +
                                 " for writing: check that its folder exists and is writable");
    }
    const bool written = EncodeJpeg(file, width, height, rgb);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        throw std::runtime_error(std::string("failed to write JPEG file ") + filename);
    }
}

} // namespace lorvane
