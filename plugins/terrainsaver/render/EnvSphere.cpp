/*
 * Paints a lit ball into a 32-bit picture, mostly in integers scaled by 1024. BuildEnvLightSet
 * turns the constant light table into integer directions and highlight curves, and DrawLitSphere
 * then uses them for each pixel, with a square root table supplying the height of the surface.
 * That table is made on the first draw and belongs to the set until FreeEnvLightSet. The diameter
 * starts at 0, and nothing is drawn until the set's owner stores another value.
 */
#include "plugins/terrainsaver/render/EnvSphere.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

struct EnvSphereLight_ {
    CPB_Point3d direction;
    int32_t r, g, b;
    float n, s;
};

constexpr EnvSphereLight_ kEnvSphereLights[4] = {
    {{-0.4f, -0.1f, 0}, 64, 64, 64, 10, 0.4f},
    {{0.4f, 0.1f, 0}, 4, 4, 9, 50, 0.4f},
    {{0.4f, -0.5f, 0}, 2, 2, 2, 100, 0.3f},
    {{0, 1.0f, 0}, 38, 38, 38, 10, 0.3f},
};

} // namespace

CPB_Point3d SpherePointDirection(float x, float y, float z)
{
    // The height is one minus the distance from the centre, so (-0.4, -0.1) has z 0.588 before
    // normalising and about (-0.557, -0.139, 0.819) after it.
    CPB_Point3d p{x, y, 1 - std::sqrt(x * x + y * y)};
    if (z < 0)
        p.z = -p.z;
    p.Normalize();
    return p;
}

void SetEnvLightDirection(CPB_EnvLight& light, const CPB_Point3d& direction)
{
    light.direction = direction;
    light.unitDirection = SpherePointDirection(direction.x, direction.y, direction.z);
    // The cast drops the fraction towards zero: an x of -0.557 becomes -570.
    light.integerDirection[0] = int32_t(light.unitDirection.x * 1024);
    light.integerDirection[1] = int32_t(light.unitDirection.y * 1024);
    light.integerDirection[2] = int32_t(light.unitDirection.z * 1024);
}

void BuildHighlightCurve(CPB_EnvLight& light, float n, float s)
{
    for (int32_t i = 0; i <= 256; ++i) {
        const float t = float(i) / 256;
        // The curve runs from 0 at t = 0 to s at t = 1, and a larger n keeps it low for longer.
        // With n = 10 and s = 0.4, t = 0.5 gives 0.2 / 5.5 * 256, stored as 9, while t = 1 gives
        // 102. The test covers n = 0, where the denominator is 0 at t = 0.
        const float denominator = t + n - n * t;
        const float value = denominator != 0 ? s * t / denominator * 256 : 0;
        light.highlight[i] = std::min(int32_t(value), 256);
    }
}

void BuildEnvLightSet(CPB_EnvLightSet& set)
{
    // The old pointer is overwritten, not freed, so a set that already owns a table must go
    // through FreeEnvLightSet first.
    set.sqrtTable = nullptr;
    set.diameter = 0;
    if (!set.lights.Init(0, 0, 32, true) || !set.lights.SetCount(4)) {
        set.lights.Free();
        return;
    }
    for (int i = 0; i < 4; ++i) {
        CPB_EnvLight& light = set.lights[uint32_t(i)];
        const EnvSphereLight_& k = kEnvSphereLights[i];
        SetEnvLightDirection(light, k.direction);
        light.diffuse[0] = k.r;
        light.diffuse[1] = k.g;
        light.diffuse[2] = k.b;
        BuildHighlightCurve(light, k.n, k.s);
    }
}

bool BuildSqrtTable(CPB_EnvLightSet& set)
{
    set.sqrtTable = static_cast<uint16_t*>(CPB_Alloc(1024 * int32_t(sizeof(uint16_t)), false));
    if (!set.sqrtTable)
        return false;
    // Entry k is 1024 * sqrt(1 - k / 1024), the height of a sphere of radius 1024 at squared
    // distance k * 1024: entry 0 is 1024 and entry 768 is 512.
    for (int32_t k = 0; k < 1024; ++k)
        set.sqrtTable[k] = uint16_t(std::sqrt(double((1024 - k) * 1024)));
    return true;
}

void DrawLitSphere(CPB_EnvLightSet& set, const CPB_PixelDesc& picture, int32_t cx, int32_t cy)
{
    // A failed allocation leaves the pointer null, so the next draw tries again.
    if (!set.sqrtTable && !BuildSqrtTable(set))
        return;
    if (set.diameter == 0 || set.lights.count == 0 || picture.bitsPerPixel != 32 || !picture.firstRow)
        return;
    const int32_t c = set.diameter / 2;
    const int32_t left = std::max(cx - c, 0), top = std::max(cy - c, 0);
    const int32_t right = std::min(cx + c, picture.width), bottom = std::min(cy + c, picture.height);
    // A radius of 4 or less would leave nothing inside the soft rim, and 0 would divide by zero
    // below.
    if (left >= right || top >= bottom || c <= 4)
        return;
    // Offsets are scaled so that the radius becomes 1024. With c = 64, k is 4096 and a pixel 32 to
    // the right gets sx = 512.
    const int32_t k = 0x40000 / c;
    // The squared distance where the four-pixel soft edge begins is approximated as (c - 4) / c of
    // the full 1 << 20; for c = 64 it is 983040.
    const int32_t rim = int32_t((int64_t(c - 4) << 20) / c);
    for (int32_t y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture.firstRow + ptrdiff_t(y) * picture.rowStep);
        const int32_t sy = ((cy - y) * k) >> 8;
        for (int32_t x = left; x < right; ++x) {
            const int32_t sx = ((x - cx) * k) >> 8;
            const int32_t e = sx * sx + sy * sy;
            if (e >= (1 << 20))
                continue;
            const int32_t nz = set.sqrtTable[e >> 10];
            int32_t rgb[3] = {0, 0, 0}, highlight = 0;
            for (uint32_t li = 0; li < set.lights.count; ++li) {
                const CPB_EnvLight& light = set.lights[li];
                const int32_t lx = light.integerDirection[0], ly = light.integerDirection[1],
                              lz = light.integerDirection[2];
                const int32_t m = lz * nz - lx * sx + ly * sy;
                // The cosine comes out in 1/256. A surface turned away from the light still
                // receives an eighth of the strength, which keeps the dark side from going flat.
                const int32_t o = (m >= 0 ? m : (-m) >> 3) >> 12;
                if (o <= 0)
                    continue;
                for (int ch = 0; ch < 3; ++ch)
                    rgb[ch] += (o * light.diffuse[ch]) >> 8;
                if (m > 0) {
                    // This is the z part of the light direction mirrored about the normal,
                    // 2(N.L)Nz - Lz, in 1/256, and so an index into the highlight curve.
                    const int32_t h = ((o * nz * 2) >> 10) - (lz >> 2);
                    if (h > 0)
                        highlight += light.highlight[std::min(h, 256)];
                }
            }
            const uint32_t colour = 0xFF000000u | uint32_t(std::min(248, highlight + rgb[0])) << 16 |
                                    uint32_t(std::min(248, highlight + rgb[1])) << 8 |
                                    uint32_t(std::min(248, highlight + rgb[2]));
            row[x] = e > rim ? CPB_LerpPixel32(row[x], colour, std::min(255, (e - rim) >> 8)) : colour;
        }
    }
}

void FreeEnvLightSet(CPB_EnvLightSet& set)
{
    CPB_Free(set.sqrtTable);
    set.sqrtTable = nullptr;
    set.lights.Free();
}
