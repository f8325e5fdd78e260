#pragma once
// JPEG pictures made in tests, for Motion-JPEG video frames.

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// A width x height picture of one colour (0xRRGGBB), at high quality; with grey, a one-channel
// picture of the colour's low byte.
inline std::string SolidJpeg(int width, int height, uint32_t rgb, bool grey = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3, uint8_t(rgb));
    for (int x = 0; x < width && !grey; ++x) {
        row[size_t(3 * x)] = uint8_t(rgb >> 16);
        row[size_t(3 * x + 1)] = uint8_t(rgb >> 8);
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        (void)jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}
