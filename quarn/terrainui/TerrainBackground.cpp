/*
 * Computes the pixels of the tinted background from a brightness picture, a repeated texture and a
 * colour ramp, with random dither against banding. R250Seed must run before the first R250Next,
 * because the state starts as zeros and the XOR of zeros stays zero. The generator's words and
 * positions are shared by all callers, so each background drawn moves them on and the next one
 * gets another dither pattern.
 */
#include "quarn/terrainui/TerrainBackground.h"

#include <algorithm>

#include "fulcrum/core/CrtRandom.h"

namespace {

constexpr int32_t kR250Words = 250;
uint32_t gR250Words[kR250Words];
int32_t gR250I = 0;
int32_t gR250J = 103;

} // namespace

void R250Seed()
{
    gR250I = 0;
    gR250J = 103;
    for (uint32_t& word : gR250Words) {
        // Three 15-bit draws, shifted by 24, 12 and 0, overlap by 3 bits and so cover all 32.
        const uint32_t r1 = uint32_t(CrtRand()), r2 = uint32_t(CrtRand()), r3 = uint32_t(CrtRand());
        word = (((r1 << 12) ^ r2) << 12) ^ r3;
    }
    // Word 7k gets bit 31 - k and no bit above it, so the words are independent.
    for (int32_t k = 0; k < 32; ++k) {
        const uint32_t bit = 0x80000000u >> k;
        uint32_t& word = gR250Words[7 * k];
        word = (word & (bit - 1u)) | bit;
    }
}

uint32_t R250Next()
{
    // Both positions advance together, so the second stays 103 words ahead, modulo 250.
    const uint32_t v = gR250Words[gR250I] ^ gR250Words[gR250J];
    gR250Words[gR250I] = v;
    gR250I = (gR250I + 1) % kR250Words;
    gR250J = (gR250J + 1) % kR250Words;
    return v;
}

const uint32_t* R250State(int32_t& i, int32_t& j)
{
    i = gR250I;
    j = gR250J;
    return gR250Words;
}

void BuildTintRamp(uint32_t tint, uint32_t* ramp)
{
    const uint32_t r = (tint >> 16) & 0xFFu, g = (tint >> 8) & 0xFFu, b = tint & 0xFFu;
    const uint32_t m = std::max({r, g, b});
    for (uint32_t w = 0; w < 256; ++w) {
        if (m == 0) {
            ramp[w] = 0;
            continue;
        }
        // The largest channel reaches w itself and the others keep their ratio: tint 0x804020
        // gives 0xFF7F3F at w = 255.
        const auto part = [w, m](uint32_t c) { return uint32_t(float(w) * float(c) / float(m)); };
        ramp[w] = part(r) << 16 | part(g) << 8 | part(b);
    }
}

void TintedBackgroundPixels(const uint8_t* brightness, int32_t w, int32_t h, const uint8_t* texture,
                            const uint32_t* ramp, int32_t width, int32_t height, uint32_t* out)
{
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return;
    const float a = float(width + 50) / float(w);
    const float b = float(height) / float(h);
    const int64_t step = int64_t(65536.0f / a);
    for (int32_t r = 0; r < height; ++r) {
        const int64_t yFixed = int64_t(float(r) * 65536.0f / b);
        const int32_t sy = std::min(int32_t(yFixed >> 16), h - 1);
        const int32_t sy1 = std::min(sy + 1, h - 1);
        const int32_t fy = int32_t((yFixed >> 8) & 255);
        const uint8_t* row0 = brightness + size_t(sy) * size_t(w);
        const uint8_t* row1 = brightness + size_t(sy1) * size_t(w);
        // The vertical interpolation at a source column, the column kept inside the picture.
        const auto v = [&](int32_t k) {
            k = std::clamp(k, 0, w - 1);
            return int32_t(row0[k]) * 256 + (int32_t(row1[k]) - int32_t(row0[k])) * fy;
        };
        // Starting 25 pixels in, half of the 50 extra, centres the picture. With w = 64 and width
        // = 590, a is 10 and the row starts at source column 2.5.
        int64_t xFixed = int64_t(25.0f * 65536.0f / a);
        int32_t sx = int32_t(xFixed >> 16);
        const int32_t fx = int32_t((xFixed & 65535) >> 8);
        int32_t e = v(sx + 1) - v(sx);
        int32_t bright = v(sx) + ((e * fx) >> 8);
        uint32_t dither = 0;
        const uint8_t* textureRow = texture + size_t(r & 255) * 256;
        uint32_t* into = out + size_t(r) * size_t(width);
        for (int32_t c = 0; c < width; ++c) {
            // One 32-bit word serves 16 pixels at two bits each.
            if ((c & 15) == 0)
                dither = R250Next();
            const int32_t d = int32_t((dither >> (2 * (c & 15))) & 3u);
            // Texture 200 under brightness 128 gives 100; a dither of 3 makes it 97, and entry 98
            // is used.
            const int32_t i = int32_t(textureRow[c & 255]) * (std::max(bright, 0) >> 8) / 256 - d;
            into[c] = ramp[std::clamp(i, 0, 254) + 1];
            bright += int32_t(float(e) / a);
            xFixed += step;
            if (int32_t(xFixed >> 16) != sx) {
                sx = int32_t(xFixed >> 16);
                e = v(sx + 1) - v(sx);
            }
        }
    }
}
