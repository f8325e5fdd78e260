/*
 * Supplies a 250-word XOR random generator and a tint ramp. R250Seed must run before R250Next,
 * since an all-zero table yields only zeros.
 */
#include "quarn/terrain/editor/TerrainBackground.h"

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
    // Both indices advance together, so they stay 103 words apart; the result replaces the older
    // word and feeds later draws.
    const uint32_t v = gR250Words[gR250I] ^ gR250Words[gR250J];
    gR250Words[gR250I] = v;
    gR250I = (gR250I + 1) % kR250Words;
    gR250J = (gR250J + 1) % kR250Words;
    return v;
}

// Returns the live table, not a copy, so later draws change it.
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
        // The strongest channel equals w: tint (128, 64, 0) at w = 255 gives (255, 127, 0). Black
        // is handled above to avoid dividing by 0.
        const auto part = [w, m](uint32_t c) { return uint32_t(float(w) * float(c) / float(m)); };
        ramp[w] = part(r) << 16 | part(g) << 8 | part(b);
    }
}
