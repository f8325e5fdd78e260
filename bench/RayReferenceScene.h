#pragma once
// The scene of the ray-throughput benchmarks: a value-noise terrain 2000 units wide and 0..200
// high, its camera and its sun, exactly as the reference benchmark builds them (same hash, same
// octaves, same float rounding of the camera), so that its hit counts can be compared.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace raybench {

inline uint32_t Hash3(uint32_t x, uint32_t y, uint32_t o)
{
    uint32_t h = (x * 0x8da6b343u) ^ (y * 0xd8163841u) ^ (o * 0xcb1ab31fu);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Lattice values in [0, 1) blended with smoothstep; x, y >= 0.
inline double ValueNoise(double x, double y, uint32_t o)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const uint32_t ix = uint32_t(int64_t(fx)), iy = uint32_t(int64_t(fy));
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto v = [o](uint32_t a, uint32_t b) { return Hash3(a, b, o) * (1.0 / 4294967296.0); };
    const double a = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
    const double b = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
    return a + (b - a) * ty;
}

// Heights 0..200 of the (cells + 1)^2 vertices of a terrain of cells x cells quads; vertex (i, j)
// at index j * (cells + 1) + i.
inline std::vector<double> TerrainHeights(int32_t cells)
{
    const int32_t w = cells + 1;
    std::vector<double> h(size_t(w) * size_t(w));
    for (int32_t j = 0; j < w; ++j)
        for (int32_t i = 0; i < w; ++i) {
            double s = 0, amp = 1, f = 4;
            for (uint32_t o = 0; o < 8; ++o, amp *= 0.5, f *= 2)
                s += amp * ValueNoise(f * i / cells, f * j / cells, o);
            h[size_t(j) * size_t(w) + size_t(i)] = s;
        }
    const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
    const double hmin = *lo, span = *hi - *lo;
    for (double& v : h)
        v = 200 * (v - hmin) / span;
    return h;
}

// Single-precision vectors, for the camera exactly as the reference computes it.
struct SFloat3 {
    float x, y, z;
};
inline SFloat3 operator+(SFloat3 a, SFloat3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline SFloat3 operator-(SFloat3 a, SFloat3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline SFloat3 operator*(SFloat3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(SFloat3 a, SFloat3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline SFloat3 Cross(SFloat3 a, SFloat3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline SFloat3 Normalize(SFloat3 a) { return a * (1.0f / std::sqrt(Dot(a, a))); }

// Eye (0, 400, -1200) looking at the origin, 60 degrees vertical field of view.
struct SCamera {
    SFloat3 eye, forward, right, up;  // right and up scaled by tan(30 degrees) and the aspect

    SCamera(int32_t width, int32_t height)
    {
        eye = {0, 400, -1200};
        const SFloat3 at{0, 0, 0};
        forward = Normalize(at - eye);
        const SFloat3 r = Normalize(Cross({0, 1, 0}, forward));
        const SFloat3 u = Cross(forward, r);
        const float t = std::tan(60.0f * 3.14159265358979f / 360);
        right = r * (t * (float(width) / float(height)));
        up = u * t;
    }
    // The screen terms of a pixel column px of a width-wide image and of a row py of a
    // height-high one: a tracer that walks a row forms the column terms once per image.
    SFloat3 ColumnTerm(float px, int32_t width) const { return right * (2 * px / width - 1); }
    SFloat3 RowTerm(float py, int32_t height) const { return up * (1 - 2 * py / height); }
    // The unit direction through the pixel position (px, py) of a width x height image, and the
    // same from the position's column and row terms.
    SFloat3 Direction(float px, float py, int32_t width, int32_t height) const
    {
        return Direction(ColumnTerm(px, width), RowTerm(py, height));
    }
    SFloat3 Direction(SFloat3 column, SFloat3 row) const { return Normalize(forward + column + row); }
};

inline SFloat3 SunDirection() { return Normalize({0.3f, 0.8f, 0.2f}); }

// A hash of a primary hit's pixel and values (distance, point, normals), bit for bit; summed over
// all hits it tells whether two builds hit exactly alike, whatever order the threads took the
// tiles in.
inline uint64_t HitBits(uint64_t pixel, const double* values, int32_t count)
{
    uint64_t h = pixel * 0x9E3779B97F4A7C15ull;
#pragma GCC unroll 8
    for (int32_t k = 0; k < count; ++k) {
        uint64_t bits;
        std::memcpy(&bits, &values[k], sizeof bits);
        h = (h ^ bits) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    return h;
}

}  // namespace raybench
