// The render image of the benchmarks that render through the document window: a hash of its
// colours and its colours written as a binary PPM file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fulcrum/imaging/Image.h"

// FNV-1a over the render image's colours (the alpha byte holds render indices, handed out in the
// order the threads first meet the selected objects).
inline uint64_t BenchRenderImageHash(CImage& image)
{
    uint64_t h = 1469598103934665603ull;
    CHolder hold(&image);
    const uint32_t* p = reinterpret_cast<const uint32_t*>(image.Get());
    const size_t n = size_t(image.UnitsPerRow()) * size_t(image.TotalRows());
    for (size_t i = 0; p && i < n; ++i) {
        h ^= p[i] & 0xFFFFFFu;
        h *= 1099511628211ull;
    }
    return h;
}

// The render image's colours as a binary PPM file.
inline bool BenchSaveRenderImagePpm(CImage& image, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    CHolder hold(&image);
    const uint32_t* p = reinterpret_cast<const uint32_t*>(image.Get());
    const uint32_t w = image.UnitsPerRow(), h = image.TotalRows();
    std::fprintf(f, "P6\n%u %u\n255\n", w, h);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (uint32_t y = 0; p && y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t c = p[size_t(y) * w + x];
            row[3 * x] = uint8_t(c >> 16), row[3 * x + 1] = uint8_t(c >> 8), row[3 * x + 2] = uint8_t(c);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}
