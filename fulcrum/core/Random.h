#pragma once
// The framework's pseudo-random numbers and lattice noise.
//
// CRndSeed is the state of one stream; CRandom draws from a seed passed by reference (always the
// last argument) and advances it. The generator is a lagged sum over four backward walks through
// kRndWords; the same table drives the stateless lattice hash behind the noise functions.
// Results must be reproducible from a seed, so the arithmetic is fixed to the bit.
//
// CRandom::gs is the process-wide stream of the user-interface thread; other threads use seeds
// of their own. The Gaussian caches of realg_ and lrealg_ are kept per thread.

#include "fulcrum/core/Matrix.h"
#include "fulcrum/core/Vector.h"

#include <bit>
#include <cstdint>

class CImage;
class CMemBlock;

// 64 fixed, well-mixed words shared by the generator and the lattice hash.
extern const uint32_t kRndWords[64];

class CRndSeed {
public:
    uint32_t sum = 0;  // the value last returned by the generator
    uint32_t lags = 0; // byte offsets into kRndWords: A bits 24-31, B 16-23, C 8-15, D 0-7

    CRndSeed() = default;
    explicit CRndSeed(uint32_t seed) { SetSeed(seed); }
    explicit CRndSeed(int32_t seed) { SetSeed(uint32_t(seed)); }
    explicit CRndSeed(const char* text) { SetSeed(text); }

    void SetSeed(uint32_t seed);
    void SetSeed(int32_t seed) { SetSeed(uint32_t(seed)); }
    void SetSeed(const char* text);
};

class CRandom {
public:
    CRandom() = default;
    CRandom(const CRandom&) {}
    CRandom& operator=(const CRandom&) { return *this; }

    static CRndSeed gs;
    static CRndSeed& globalseed_() { return gs; }
    // The 32-bit seed of a text; 0 for an empty text.
    static uint32_t Seed(const char* text);

    // ---- Single draws -------------------------------------------------------------------

    static uint32_t uint32_(CRndSeed& s)
    {
        uint32_t lags = s.lags;
        uint32_t a = stepBack_(lags >> 24, 4, 188);
        uint32_t b = stepBack_((lags >> 16) & 255, 12, 212);
        uint32_t c = stepBack_((lags >> 8) & 255, 24, 236);
        uint32_t d = stepBack_(lags & 255, 28, 244);
        uint32_t v = std::rotl(kRndWords[a >> 2], 1) ^ std::rotl(kRndWords[b >> 2], 2) ^
                     std::rotl(kRndWords[c >> 2], 3) ^ kRndWords[d >> 2];
        s.lags = (a << 24) | (b << 16) | (c << 8) | d;
        return s.sum += v;
    }
    static int32_t int32_(CRndSeed& s) { return int32_t(uint32_(s)); }

    static float real_(CRndSeed& s) { return unitFloat_(uint32_(s)) - 1.0f; }
    static float realp_(CRndSeed& s) { return 2.0f - unitFloat_(uint32_(s)); }
    static float reals_(CRndSeed& s)
    {
        uint32_t w = uint32_(s);
        float x = unitFloat_(w);
        return (w & 0x80000000u) ? 2.0f - x : x - 2.0f;
    }
    static double lreal_(CRndSeed& s) { return unitDouble_(s) - 1.0; }
    static double lrealp_(CRndSeed& s) { return 2.0 - unitDouble_(s); }
    static double lreals_(CRndSeed& s);

    static float reale_(CRndSeed& s);
    static float reale_(float mean, CRndSeed& s) { return reale_(s) * mean; }
    static double lreale_(CRndSeed& s);
    static double lreale_(double mean, CRndSeed& s) { return lreale_(s) * mean; }
    static float realg_(CRndSeed& s);
    static float realg_(float mean, float deviation, CRndSeed& s) { return mean + deviation * realg_(s); }
    static double lrealg_(CRndSeed& s);
    static double lrealg_(double mean, double deviation, CRndSeed& s)
    {
        return mean + deviation * lrealg_(s);
    }

    // 0 .. n - 1 (0 for n = 0).
    static uint32_t dice_(uint32_t n, CRndSeed& s) { return CMath::mulhwu_(uint32_(s), n); }
    // The sum of count dice of n faces, 0 .. count x (n - 1).
    static uint32_t dice_(uint32_t n, uint32_t count, CRndSeed& s);
    static uint32_t coin_(CRndSeed& s) { return uint32_(s) & 1u; }
    // 1 with probability p / 2^32.
    static uint32_t coin_(uint32_t p, CRndSeed& s) { return uint32_(s) < p ? 1u : 0u; }
    // 1 with probability p / q.
    static uint32_t coin_(uint32_t p, uint32_t q, CRndSeed& s) { return dice_(q, s) < p ? 1u : 0u; }
    static uint32_t coin_(float probability, CRndSeed& s) { return probability > real_(s) ? 1u : 0u; }

    static C2Vector C2Vector_(CRndSeed& s);
    static C3Vector C3Vector_(CRndSeed& s);
    static C22Matrix C22Matrix_(CRndSeed& s);
    static C33Matrix C33Matrix_(CRndSeed& s);

    // ---- Arrays: element 0 first, equal to the same number of single draws -------------

    static void array_(uint32_t* p, uint32_t n, CRndSeed& s);
    static void array_(int32_t* p, uint32_t n, CRndSeed& s);
    static void array_(float* p, uint32_t n, CRndSeed& s);
    static void array_(double* p, uint32_t n, CRndSeed& s);
    static void array_(C2Vector* p, uint32_t n, CRndSeed& s);
    static void array_(C3Vector* p, uint32_t n, CRndSeed& s);
    static void array_(C22Matrix* p, uint32_t n, CRndSeed& s);
    static void array_(C33Matrix* p, uint32_t n, CRndSeed& s);
    static void arrayp_(float* p, uint32_t n, CRndSeed& s);
    static void arrayp_(double* p, uint32_t n, CRndSeed& s);
    static void arrays_(float* p, uint32_t n, CRndSeed& s);
    static void arrays_(double* p, uint32_t n, CRndSeed& s);
    static void arraye_(float* p, uint32_t n, CRndSeed& s);
    static void arraye_(float* p, uint32_t n, float mean, CRndSeed& s);
    static void arraye_(double* p, uint32_t n, CRndSeed& s);
    static void arraye_(double* p, uint32_t n, double mean, CRndSeed& s);
    static void arrayg_(float* p, uint32_t n, CRndSeed& s);
    static void arrayg_(float* p, uint32_t n, float mean, float deviation, CRndSeed& s);
    static void arrayg_(double* p, uint32_t n, CRndSeed& s);
    static void arrayg_(double* p, uint32_t n, double mean, double deviation, CRndSeed& s);

    // ---- Shuffles in place: element i (from 1 up) swaps with dice_(i + 1) ----------------

    static void shuffle_(char* p, uint32_t n, CRndSeed& s);
    static void shuffle_(char* text, CRndSeed& s);
    static void shuffle_(unsigned char* p, uint32_t n, CRndSeed& s);
    static void shuffle_(int16_t* p, uint32_t n, CRndSeed& s);
    static void shuffle_(uint16_t* p, uint32_t n, CRndSeed& s);
    static void shuffle_(int32_t* p, uint32_t n, CRndSeed& s);
    static void shuffle_(uint32_t* p, uint32_t n, CRndSeed& s);
    static void shuffle_(float* p, uint32_t n, CRndSeed& s);
    static void shuffle_(double* p, uint32_t n, CRndSeed& s);

    // ---- Scrambling ------------------------------------------------------------------------
    // Every byte is xored with the low byte of the next word of a stream seeded with the key,
    // so the same call again restores the buffer. A light scramble, not encryption.

    static void crypt_(char* buffer, uint32_t length, uint32_t key);
    static void crypt_(char* buffer, uint32_t length, const char* keyText);
    static void crypt_(CMemBlock& block, uint32_t key);
    static void crypt_(CMemBlock& block, const char* keyText);

    // ---- Lattice hash and noise (stateless) --------------------------------------------

    static uint32_t lattice_(int32_t a) { return hash_(uint32_t(a)); }
    static uint32_t lattice_(int32_t a, int32_t b) { return hash_(uint32_t(a) ^ std::rotl(hash_(uint32_t(b)), 4)); }
    static uint32_t lattice_(int32_t a, int32_t b, int32_t c)
    {
        return lattice_(a, int32_t(uint32_t(b) ^ std::rotl(hash_(uint32_t(c)), 4)));
    }
    static uint32_t lattice_(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        return lattice_(a, b, int32_t(uint32_t(c) ^ std::rotl(hash_(uint32_t(d)), 4)));
    }
    // Hashes of neighbouring points, the first coordinate varying fastest:
    // lattice2_ a..a+1; lattice3_ a-1..a+1; lattice4_ (a..a+1) x (b..b+1);
    // lattice8_ (a..a+1) x (b..b+1) x (c..c+1); lattice9_ and lattice27_ from -1 to +1.
    static void lattice2_(uint32_t* out, int32_t a);
    static void lattice3_(uint32_t* out, int32_t a);
    static void lattice4_(uint32_t* out, int32_t a, int32_t b);
    static void lattice8_(uint32_t* out, int32_t a, int32_t b, int32_t c);
    static void lattice9_(uint32_t* out, int32_t a, int32_t b);
    static void lattice27_(uint32_t* out, int32_t a, int32_t b, int32_t c);

    // Smooth value-and-slope noise of about 0 to 1.
    static float noise_(double x);
    static float noise_(double x, double y);
    static float noise_(double x, double y, double z);
    // Also the gradient of the interpolated field before its contrast curve.
    static float noise_(double x, double y, double z, C3Vector& gradient);
    // Five octaves; the gradient is the plain sum of the octaves' gradients.
    static float turbulence_(double x, double y, double z, C3Vector& gradient);
    static float softnoise_(double x, double y) { return noise_(x, y); }

    // ---- Cellular noise (CellularNoise.cpp) ----------------------------------------------
    // One random feature point per unit cell, placed by the lattice hash; positions are taken
    // in fixed point with 15 bits of fraction.

    // The squared distance, in cells, to the nearest feature point; 1.0 on a feature point and
    // when every feature point is more than a cell away.
    static float voronoi_(double x, double y, double z);
    // Also the offset from the nearest feature point to the query point.
    static float voronoi_(double x, double y, double z, C3Vector& offset);
    // Cells with bevelled walls: 0.5 on the wall between two cells, towards 0 or 1 inside
    // (the side chosen per cell); always within [0, 1].
    static float honeycomb_(double x, double y, double z);
    // Also the unit normal of the nearest wall, turned with the value's side.
    static float honeycomb_(double x, double y, double z, C3Vector& normal);
    // The pattern repeating along the integer vector period. The last cell's hashes are
    // cached per thread. A period with z below 1 does not repeat.
    static float honeycomb_(double x, double y, double z, const C3iVector& period);
    // A seamless grey tile of the periodic pattern in the image's active area (alpha 0);
    // false when the pixels cannot be held for writing.
    static bool honeycomb_(CImage* image, double x, double y, double z, float size);
    // The period of the tile of a given size: the shortest (1, i, j), 1 <= i <= j, whose
    // squared length is at least trunc(size^2) + 1.
    static C3iVector honeycombperiod_(float size);

private:
    // One lag stream's byte offset, stepped back and wrapped into its cycle.
    static uint32_t stepBack_(uint32_t offset, uint32_t step, uint32_t cycle)
    {
        return offset >= step ? offset - step : offset + cycle - step;
    }
    // The float of [1, 2) with the low 23 bits of w as mantissa.
    static float unitFloat_(uint32_t w) { return std::bit_cast<float>(0x3F800000u | (w & 0x7FFFFFu)); }
    // The double of [1, 2) from two words: 20 bits of the first and all of the second.
    static double unitDouble_(CRndSeed& s, uint32_t* firstWord = nullptr)
    {
        uint32_t hi = uint32_(s);
        uint32_t lo = uint32_(s);
        if (firstWord)
            *firstWord = hi;
        return std::bit_cast<double>((uint64_t((hi & 0xFFFFFu) | 0x3FF00000u) << 32) | lo);
    }
    static uint32_t hash_(uint32_t x)
    {
        x = x ^ std::rotl(x, 11) ^ std::rotl(x, 21);
        return std::rotl(kRndWords[(x >> 18) & 63], 3) ^ std::rotl(kRndWords[(x >> 12) & 63], 2) ^
               std::rotl(kRndWords[(x >> 6) & 63], 1) ^ kRndWords[x & 63];
    }
};
