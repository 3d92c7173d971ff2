/*
 * Builds and inspects image files for tests by calling libpng and libjpeg directly. The encoders
 * write into memory, libpng through a callback that appends to a vector and libjpeg through its
 * memory destination, and they return the finished bytes. The decoders give each library's own
 * reading for comparison. ListPngChunks walks a PNG's chunk framing by hand, and
 * RuntimeErrorMessage turns an expected exception into text for assertions.
 */
#include "image_fixtures.h"

#include <png.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace lorvane::test {

namespace {

// libpng's write callback: the io pointer is the output vector registered in EncodePng, so each
// write is appended in order.
void AppendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Fixtures are always valid, so libpng's and libjpeg's default error handling (abort) is enough.

} // namespace

std::vector<unsigned char> EncodePng(const PngFixture& fixture) {
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    std::vector<png_color> palette;
    // Palette entries are taken only as whole RGB triples: 7 bytes give two entries and the
    // seventh byte is dropped.
    for (size_t i = 0; i + 2 < fixture.paletteRGB.size(); i += 3) {
        palette.push_back(
            {fixture.paletteRGB[i], fixture.paletteRGB[i + 1], fixture.paletteRGB[i + 2]});
    }
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (!fixture.transparency.empty()) {
        png_set_tRNS(png, info, fixture.transparency.data(),
                     static_cast<int>(fixture.transparency.size()), nullptr);
    }
    if (!fixture.transparentColour.empty()) {
        png_color_16 colour{};
        colour.gray = fixture.transparentColour[0];
        // The grey field always takes the first value, and the RGB fields are filled only for
        // three values, so one struct serves both image kinds.
        if (fixture.transparentColour.size() == 3) {
            colour.red = fixture.transparentColour[0];
            colour.green = fixture.transparentColour[1];
            colour.blue = fixture.transparentColour[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    // Adam7 wants the whole image once per pass; libpng picks each pass's pixels.
    const int passes = fixture.interlaced ? png_set_interlace_handling(png) : 1;
    const size_t rowBytes = png_get_rowbytes(png, info);
    // The rows must fill exactly rowBytes per row: a 3-pixel, 8-bit RGB image has 9 bytes per row,
    // so height 2 needs 18 bytes.
    if (fixture.rows.size() != rowBytes * fixture.height) {
        throw std::runtime_error("PNG fixture rows do not match its size");
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < fixture.height; ++y) {
            png_write_row(png, fixture.rows.data() + y * rowBytes);
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<unsigned char> EncodeJpeg(uint32_t width, uint32_t height, int components,
                                      const std::vector<unsigned char>& samples, int quality) {
    // An empty configure leaves libjpeg's defaults and the quality setting in force.
    return EncodeJpeg(width, height, components, samples, quality, {});
}

std::vector<unsigned char> EncodeJpeg(uint32_t width, uint32_t height, int components,
                                      const std::vector<unsigned char>& samples, int quality,
                                      const std::function<void(jpeg_compress_struct&)>& configure) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    // Any component count other than 1 or 4 is treated as RGB.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so they follow it. Quality is set after the defaults
    // and configure runs last, so its changes win over both.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (configure) {
        configure(cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Row n starts at n × stride: width 4 with 3 components gives stride 12, so row 2 starts at
    // byte 24.
    const size_t stride = static_cast<size_t>(width) * components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer, and size holds its length once compression finishes. The
    // bytes are copied out and the buffer is released with free.
    std::vector<unsigned char> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

DecodedJpeg DecodeJpeg(const std::vector<unsigned char>& bytes) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    DecodedJpeg result;
    result.width = cinfo.output_width;
    result.height = cinfo.output_height;
    result.components = cinfo.output_components;
    const size_t stride = static_cast<size_t>(result.width) * result.components;
    result.samples.resize(stride * result.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result.samples.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return result;
}

DecodedPng DecodePngRGBA(const std::vector<unsigned char>& bytes) {
    DecodedPng result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Either failure returns the zeroed result, so a width of 0 marks a file libpng refused.
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return result;
    }
    // The format is set between the two reads so that PNG_IMAGE_SIZE counts 4 bytes per pixel,
    // width × height × 4. A row stride of 0 asks for rows packed top first.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        return result;
    }
    result.width = image.width;
    result.height = image.height;
    result.rgba = std::move(rgba);
    return result;
}

std::vector<PngChunk> ListPngChunks(const std::vector<unsigned char>& bytes) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<PngChunk> chunks;
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) {
        return chunks;
    }
    size_t pos = 8;
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, hence 12
    // + length bytes. For example, length 256 moves pos on by 268. The CRC is skipped.
    while (pos + 12 <= bytes.size()) {
        const size_t length = (size_t{bytes[pos]} << 24) | (size_t{bytes[pos + 1]} << 16) |
                              (size_t{bytes[pos + 2]} << 8) | size_t{bytes[pos + 3]};
        // A truncated chunk ends the walk, and the chunks read so far are returned.
        if (pos + 12 + length > bytes.size()) {
            break;
        }
        PngChunk chunk;
        chunk.type.assign(bytes.begin() + pos + 4, bytes.begin() + pos + 8);
        chunk.data.assign(bytes.begin() + pos + 8, bytes.begin() + pos + 8 + length);
        chunks.push_back(std::move(chunk));
        pos += 12 + length;
    }
    return chunks;
}

std::string RuntimeErrorMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace lorvane::test
