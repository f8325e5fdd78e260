/*
 * Fills polygons whose brightness varies linearly across the surface, and records hits for
 * picking. A shaded polygon first gets its edges, then depth and intensity gradients, then their
 * values at pixel (0,0), and only then are the edges walked. FillSpans evaluates both planes at
 * the start of each span, steps them by addition, and leaves the colour choice to the virtual
 * Pixel_. Depth and intensity are 9.23 fixed point, and a larger depth value wins.
 */
#include "plugins/terrainsaver/render/IntensityScanners.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

uint32_t IntensityDepthAt_(const CPB_Scanner& s, int32_t x, int32_t y)
{
    // The sums are unsigned because intermediate products may wrap, which is defined for unsigned
    // but not for signed integers; the low 32 bits still come out right.
    return uint32_t(s.depthAtOrigin) + uint32_t(x - s.planeX0) * uint32_t(s.depthStepX) +
           uint32_t(y - s.planeY0) * uint32_t(s.depthStepY) + uint32_t(s.depthOffset);
}

int32_t IntensityPick_(CPB_Scanner* scanner, int32_t ea, int32_t eb, int32_t yFrom, int32_t yTo)
{
    // The cast holds because this routine is installed only by CPB_ScannerPick.
    auto& s = static_cast<CPB_ScannerPick&>(*scanner);
    bool recorded = false;
    auto record = [&s, &recorded](int32_t depth) {
        // The flag is set even when the table is full or cannot grow, so a band tries to record
        // just once.
        recorded = true;
        if (s.hits.count >= CPB_ScannerPick::kMaxHits || !s.hits.SetCount(s.hits.count + 1))
            return;
        s.hits[s.hits.count - 1] = {s.id1, s.id2, depth, 0};
    };
    return CPB_WalkBand(s, ea, eb, yFrom, yTo, [&](int32_t y, int32_t xl, int32_t xr) {
        uint32_t z = IntensityDepthAt_(s, xl, y);
        // Without a depth buffer nothing can be hidden, so the first span reports the depth at its
        // left end and the others add nothing.
        if (!s.depthBuffer) {
            if (!recorded)
                record(int32_t(z));
            return;
        }
        int32_t* depths = s.depthBuffer + ptrdiff_t(y) * s.target.width;
        for (int32_t x = xl; x < xr; ++x, z += uint32_t(s.depthStepX)) {
            // An equal depth counts as hidden, so the surface drawn first keeps the pixel.
            if (depths[x] >= int32_t(z))
                continue;
            depths[x] = int32_t(z);
            if (!recorded)
                record(int32_t(z));
        }
    });
}

} // namespace

void CPB_ScannerIntensity::SelectSpanRoutine()
{
    // The shaded fill goes through FillSpans; the stored routine serves FillFlatPolygon.
    CPB_Scanner::SelectSpanRoutine();
}

void CPB_ScannerPick::SelectSpanRoutine()
{
    spanRoutine = &IntensityPick_;
}

uint32_t CPB_ScannerIntensity::Pixel_(int32_t intensity) const
{
    // 1.0 is 1 << 23, so the shift maps 0..1 to 0..512: 0.5 gives entry 256, and 1.0 gives 512,
    // which the clamp brings back to 511.
    const int32_t index = std::clamp(intensity >> 14, 0, 511);
    return target.bitsPerPixel == 32 ? (ramp32 ? ramp32[index] : 0) : (ramp16 ? ramp16[index] : 0);
}

uint32_t CPB_ScannerSketch::Pixel_(int32_t i) const
{
    // A band is an eighth of full intensity. Below 0.25 the pixel is dark, below 0.5 middle, then
    // light, and from 0x640000, which is 0.78125, white.
    const int32_t band = i >> 20;
    if (band >= 0 && band <= 1)
        return uint32_t(dark);
    if (band >= 2 && band <= 3)
        return uint32_t(middle);
    if (i >= 0x640000)
        return target.bitsPerPixel == 32 ? 0xFFFFFFu : 0x7FFFu;
    return uint32_t(light);
}

int32_t CPB_ScannerIntensity::FillSpans(int32_t ea, int32_t eb, int32_t yFrom, int32_t yTo)
{
    const int32_t bits = target.bitsPerPixel;
    if ((bits != 32 && bits != 16) || (sketch_ && !depthBuffer))
        return CPB_WalkBand(*this, ea, eb, yFrom, yTo, [](int32_t, int32_t, int32_t) {});
    return CPB_WalkBand(*this, ea, eb, yFrom, yTo, [&](int32_t y, int32_t xl, int32_t xr) {
        uint8_t* row = target.firstRow + ptrdiff_t(y) * target.rowStep;
        int32_t* depths = depthBuffer ? depthBuffer + ptrdiff_t(y) * target.width : nullptr;
        uint32_t z = IntensityDepthAt_(*this, xl, y);
        // The start value is computed afresh from pixel (0,0) on each row, so stepping errors do
        // not build up from row to row.
        uint32_t i = uint32_t(intensityAt0) + uint32_t(xl) * uint32_t(intensityStepX) + uint32_t(y) * uint32_t(intensityStepY);
        for (int32_t x = xl; x < xr; ++x, z += uint32_t(depthStepX), i += uint32_t(intensityStepX)) {
            if (depths) {
                // Depth is tested before the colour is looked up, and the new depth is stored at
                // once; an equal depth keeps the old pixel.
                if (depths[x] >= int32_t(z))
                    continue;
                depths[x] = int32_t(z);
            }
            const uint32_t pixel = Pixel_(int32_t(i));
            if (bits == 32)
                reinterpret_cast<uint32_t*>(row)[x] = pixel;
            else
                reinterpret_cast<uint16_t*>(row)[x] = uint16_t(pixel);
        }
    });
}

int32_t CPB_ScannerIntensity::FillShadedPolygon(const CPB_Point3d* points, const float* intensities,
                                                const int32_t* indices, int32_t count)
{
    if (!FitsEdgeTable_(count))
        return 0;
    const int32_t n = BuildEdges(points, indices, count, false);
    if (n < 2)
        return n;
    // The first three vertices alone define the depth and intensity planes; further ones only
    // shape the outline. At least three indices are therefore needed, and a polygon with uneven
    // intensities should go through FillShadedFan.
    const CPB_Point3d &p0 = points[indices[0]], &p1 = points[indices[1]], &p2 = points[indices[2]];
    const float q0 = intensities[indices[0]], q1 = intensities[indices[1]], q2 = intensities[indices[2]];
    SetIntensityPlanes(p0, p1, p2, q0, q1, q2);
    // This must follow SetIntensityPlanes, whose gradients it uses.
    SetIntensityOrigin(p0, q0);
    return WalkEdges(minFirstRow, maxEndRow, minFirstEdge, maxEndEdge, n);
}

void CPB_ScannerIntensity::SetIntensityPlanes(const CPB_Point3d& p0, const CPB_Point3d& p1, const CPB_Point3d& p2,
                                              float q0, float q1, float q2)
{
    const CPB_PlaneSetup plane(p0, p1, p2);
    SetDepthPlane(p0, p1, p2);
    intensityGradX = plane.GradX(q0, q1, q2);
    intensityGradY = plane.GradY(q0, q1, q2);
    intensityStepX = CPB_To9_23(intensityGradX);
    intensityStepY = CPB_To9_23(intensityGradY);
}

void CPB_ScannerIntensity::SetIntensityOrigin(const CPB_Point3d& p0, float q0)
{
    // The depth anchor moves to pixel (0,0) to match depthAtOrigin below; any other anchor would
    // shift the depths.
    planeX0 = planeY0 = 0;
    depthAtOrigin = CPB_To9_23(p0.z + (0.5f - p0.y) * depthGradY + (0.5f - p0.x) * depthGradX);
    // The vertex value is carried back to the pixel centre (0.5, 0.5). An intensity of 0.5 at x =
    // 10.5 with a gradient of 0.01 per pixel in x gives 0.4 there.
    intensityAt0 = CPB_To9_23(q0 + (0.5f - p0.y) * intensityGradY + (0.5f - p0.x) * intensityGradX);
}

void CPB_ScannerIntensity::FillShadedFan(const CPB_Point3d* points, const float* intensities, const int32_t* indices,
                                         int32_t count)
{
    if (count < 3)
        return;
    FillShadedPolygon(points, intensities, indices, 3);
    for (int32_t i = 3; i < count; ++i) {
        // Each triangle shares the first vertex and gets planes of its own, so every vertex
        // intensity is met. Five vertices give 0-1-2, 0-2-3 and 0-3-4.
        const int32_t triangle[3] = {indices[0], indices[i - 1], indices[i]};
        FillShadedPolygon(points, intensities, triangle, 3);
    }
}

void ComputeSketchColours(const float* colour, int32_t* dark, int32_t* middle, int32_t* light, int32_t bits)
{
    uint32_t d = 0, m = 0, l = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t c16 = std::clamp(CPB_RoundScaled_(colour[c], 65536.0), 0, 65535);
        if (bits == 32) {
            // Dark is half the colour, middle is the colour capped at 192, and light lies about
            // halfway from middle to 255. For 0.5 the three are 64, 128 and 191. The cap keeps
            // even a white surface apart from the white band.
            const int32_t mid = std::min(c16 >> 8, 192);
            const int32_t lift = 255 + int32_t(std::floor(double(mid - 255) * 129.0 / 256.0));
            const int shift = 16 - 8 * c;
            d |= uint32_t(c16 >> 9) << shift;
            m |= uint32_t(mid) << shift;
            l |= uint32_t(lift) << shift;
        } else {
            // The same rule in five bits: 0.5 gives 8, 16 and 23.
            const int32_t mid = std::min(c16 >> 11, 24);
            const int32_t lift = 31 + int32_t(std::floor(double(mid - 31) * 17.0 / 32.0));
            const int shift = 10 - 5 * c;
            d |= uint32_t(c16 >> 12) << shift;
            m |= uint32_t(mid) << shift;
            l |= uint32_t(lift) << shift;
        }
    }
    if (bits == 32) {
        d |= 0xFF000000u;
        m |= 0xFF000000u;
        l |= 0x80000000u;
    }
    *dark = int32_t(d);
    *middle = int32_t(m);
    *light = int32_t(l);
}
