// A terrain's answers to the scene's surface questions: texture coordinates, points, normals,
// inside tests and bounds.

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "quarn/math/BoxTransform.h"
#include "quarn/terrain/HeightField.h"

namespace {

// The clip range reaches just past 0..1. The extra 0.00001 is about 0.66 of one elevation step
// (0.00001 * 65535), so elevations 0 and 65535 lie strictly inside a fully open range.
constexpr double kSurfaceClipLow = -0.00001;
constexpr double kSurfaceClipHigh = 1.00001;

C3dVector SurfaceCross_(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A zero vector comes back unchanged, since it has no direction to scale to length one. Callers
// can therefore receive a zero normal.
C3dVector SurfaceUnit_(C3dVector v)
{
    if (v.SquaredMag() > 0.0)
        v.Normalize();
    return v;
}

// The object-space y range of the clip block for the clamped clip fractions.
void SurfaceClipHeights_(bool symmetric, double floor, double ceiling, double& low, double& high)
{
    // A symmetric terrain is mirrored about its floor, so the block reaches as far below the floor
    // as the ceiling lies above it. With floor 0.25 and ceiling 0.5 the range is 0 to 32767.5,
    // widened by 0.01 at both ends so that a flat block keeps some thickness.
    if (symmetric) {
        low = floor * 65535.0 - (ceiling - floor) * 65535.0 - 0.01;
        high = ceiling * 65535.0 + 0.01;
    } else {
        low = floor * 65535.0 - 32767.5 - 0.01;
        high = ceiling * 65535.0 - 32767.5 + 0.01;
    }
}

}  // namespace

// Turns column i and row j into an object-space point, with the grid's middle at x = z = 0. The
// elevations must be held in memory by the caller, as the methods below do with a holder.
C3dVector C3dHeightField::VertexPoint(int32_t i, int32_t j, const SRayGrid& records) const
{
    const int32_t n = GridSide();
    const int32_t half = n / 2;
    // A record not yet built for this side would index another grid: read the held grid.
    double h = 0.0;
    if (records.base && records.side == n) {
        h = records.BaseHeight(j, i);
    } else if (const uint16_t* grid = Grid(); grid && n > 0) {
        // Only the lookup is clamped. The returned x and z still follow the unclamped i and j.
        h = grid[std::clamp(i, 0, n - 1) + std::clamp(j, 0, n - 1) * n];
    }
    return C3dVector(double(i - half), h - (symmetric ? 0.0 : kPlainOffset), double(j - half));
}

// Maps object x and z linearly onto 0..1 and ignores the height. With side 4, x = -2 gives u = 0
// and x = 1 gives u = 0.75. The side is taken as at least 1, so an empty grid does not divide by
// zero.
bool C3dHeightField::PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                               int32_t)
{
    const uint32_t n = uint32_t(std::max(GridSide(), 1));
    const double half = double(n / 2);
    u = (half + point.x) / n;
    v = (half + point.z) / n;
    tangentU = C3dVector(1, 0, 0);
    tangentV = C3dVector(0, 0, 1);
    return true;
}

bool C3dHeightField::UVToPoint(double u, double v, C3dVector& point, int32_t)
{
    CMemHolder holder(false, this);
    if (!holder.IsHeld())
        return false;
    const int32_t n = GridSide();
    // The product is truncated, so the answer is a grid vertex and not an interpolated point: with
    // side 8, u = 0.3 gives column 2 and x = -2.
    point = VertexPoint(int32_t(n * u), int32_t(n * v), RayGridFor(0));
    return true;
}

// Takes p in object space and returns a world-space normal, built from the height differences
// between neighbouring vertices. If the grid can't be held, the answer is straight up.
void C3dHeightField::NormalAt(C3dVector& normal, const C3dVector& p, int32_t)
{
    CMemHolder holder(false, this);
    if (!holder.IsHeld()) {
        normal = C3dVector(0, 1, 0);
        return;
    }
    const SRayGrid& g = RayGridFor(0);
    const int32_t n = GridSide();
    const double gx = n / 2 + p.x;
    const double gz = n / 2 + p.z;
    const int32_t i = int32_t(gx);
    const int32_t j = int32_t(gz);
    C3dVector tx, tz;
    // An edge column has a neighbour on one side only, so the difference runs between that
    // neighbour and p itself. Inner columns use the vertices on both sides.
    if (i == 0)
        tx = VertexPoint(1, int32_t(gz), g) - p;
    else if (i > 0 && i < n - 1)
        tx = VertexPoint(i + 1, j, g) - VertexPoint(i - 1, j, g);
    else
        tx = p - VertexPoint(i - 1, j, g);
    if (j == 0)
        tz = VertexPoint(i, 1, g) - p;
    else if (j > 0 && j < n - 1)
        tz = VertexPoint(i, j + 1, g) - VertexPoint(i, j - 1, g);
    else
        tz = p - VertexPoint(i, j - 1, g);
    // The order of the operands matters: z tangent cross x tangent points towards positive y, and
    // swapping them would turn the normal downwards.
    const C3dVector local = SurfaceUnit_(SurfaceCross_(tz, tx));
    C3dVector world;
    // Normals go through the transpose of the inverse matrix, which keeps them perpendicular to
    // the surface under uneven scaling.
    GetInverseWorldMatrix().TransposeTransformVector(world, local);
    normal = SurfaceUnit_(world);
}

void C3dHeightField::SnapToSurface(C3dVector& point, char axis)
{
    CMemHolder holder(false, this);
    if (!holder.IsHeld())
        return;
    // The axis picks which two coordinates of the point serve as column and row: y and z for 'x',
    // x and z for 'y', otherwise x and y.
    const double first = axis == 'x' ? point.y : point.x;
    const double second = axis == 'x' || axis == 'y' ? point.z : point.y;
    // The coordinates count from the grid's middle; vertices outside the grid are its edge.
    const int32_t n = GridSide();
    // The cast truncates towards zero, so a point moves to the vertex nearer the grid's middle:
    // with side 8, -2.7 becomes -2 and then column 2.
    const int32_t column = std::clamp(int32_t(first) + n / 2, 0, n - 1);
    const int32_t row = std::clamp(int32_t(second) + n / 2, 0, n - 1);
    point = VertexPoint(column, row, RayGridFor(0));
}

bool C3dHeightField::IsInside(const C3dVector& p)
{
    if (!capMask && !TestAttributeFlag(this, 0x40))
        return false;
    const C3dVector o = GetInverseWorldMatrix().TransformPoint(p);
    CMemHolder holder(false, this);
    if (!holder.IsHeld())
        return false;
    // The solid test works in grid coordinates, counted from the first column and row, so half a
    // side and the height offset are added to the object-space point.
    const SRayGrid& g = RayGridFor(0);
    const double half = GridSide() / 2;
    return g.IsInsideSolid(true, o.x + half, o.y + g.HeightOffset(), o.z + half);
}

bool C3dHeightField::IsInsideMT(const C3dVector& p, int32_t thread)
{
    if (!capMask && !TestAttributeFlag(this, 0x40))
        return false;
    // The thread number selects both the memory holder and the ray grid, so it is checked before
    // either is used.
    if (thread < 0 || thread >= int32_t(kRenderThreadSlots))
        return false;
    const C3dVector o = GetInverseWorldMatrix().TransformPoint(p);
    CRenderMemHolderMT holder(thread, this);
    if (!holder.IsHeld())
        return false;
    const SRayGrid& g = RayGridFor(thread);
    const double half = GridSide() / 2;
    return g.IsInsideSolid(true, o.x + half, o.y + g.HeightOffset(), o.z + half);
}

// Reads no elevations and needs no holder: the box comes from the side and the clip fractions
// alone. It is therefore looser than the box ClippedBounds finds.
SBoundingBox& C3dHeightField::BuildOutline(SBoundingBox& box, const C34Matrix& m) const
{
    const double f = std::clamp(clipMin, kSurfaceClipLow, kSurfaceClipHigh);
    const double c = std::clamp(clipMax, kSurfaceClipLow, kSurfaceClipHigh);
    const double half = GridSide() / 2 + 0.01;
    SBoundingBox local;
    SurfaceClipHeights_(symmetric != 0, f, c, local.min.y, local.max.y);
    local.min.x = local.min.z = -half;
    local.max.x = local.max.z = half;
    return TransformBounds(local, box, m);
}

void C3dHeightField::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    SBoundingBox outline;
    ExtendBoundsByBox(BuildOutline(outline, m), box);
}

namespace {

// The highest of count elevations, eight at a time (unsigned 16-bit maxima through the signed
// ones of the base vector unit, the values' top bit flipped).
uint16_t HighestElevationSurface_(const uint16_t* values, int32_t count)
{
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    // Once flipped, 0x8000 stands for elevation 0, so a row of fewer than eight values leaves the
    // lanes at 0 for the loop below. The flip keeps the order: 40000 becomes 7232 and 100 becomes
    // -32668.
    __m128i most = _mm_set1_epi16(int16_t(0x8000));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        most = _mm_max_epi16(most, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), flip));
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(most, flip));
    uint16_t highest = 0;
    for (uint16_t lane : lanes)
        highest = std::max(highest, lane);
    for (; i < count; ++i)
        highest = std::max(highest, values[i]);
    return highest;
}

} // namespace

bool C3dHeightField::ClippedBounds(SBoundingBox& box, const C34Matrix& m)
{
    // The cached box is in object space, so it stays usable for whatever matrix a caller passes.
    // The flag must be cleared when elevations or clip values change, or the old box is returned.
    if (!worldBoundsValid) {
        CMemHolder holder(false, this);
        if (!holder.IsHeld())
            return false;
        const SRayGrid& g = RayGridFor(0);
        const int32_t n = GridSide();
        const int32_t half = n / 2;
        const uint32_t low = uint32_t(std::max(0.0, std::trunc(clipMin * 65535.0)));
        // Kept signed so that a negative limit rejects each elevation instead of wrapping to a
        // huge unsigned value.
        const int64_t highLimit = int64_t(std::trunc(clipMax * 65535.0));
        uint32_t highest = 0;
        // Starting from the middle means the box always includes the grid's centre, even when no
        // elevation lies in the clip range.
        int32_t minColumn = half, maxColumn = half, minRow = half, maxRow = half;
        const auto inside = [&](uint32_t h) { return h >= low && int64_t(h) <= highLimit; };
        for (int32_t j = 0; j < n; ++j) {
            int32_t first = 0, last = n - 1;
            if (g.displacement || !g.base) {
                for (int32_t i = 0; i < n; ++i)
                    highest = std::max(highest, g.Height(j, i));
                while (first < n && !inside(g.Height(j, first)))
                    ++first;
                while (last > first && !inside(g.Height(j, last)))
                    --last;
            } else {
                // Straight from the elevations: the row's highest, then its first and last
                // elevation inside the clip range from either end.
                const uint16_t* row = g.base + size_t(j) * size_t(n);
                highest = std::max(highest, uint32_t(HighestElevationSurface_(row, n)));
                while (first < n && !inside(row[first]))
                    ++first;
                while (last > first && !inside(row[last]))
                    --last;
            }
            if (first == n)
                continue;
            minColumn = std::min(minColumn, first);
            maxColumn = std::max(maxColumn, last);
            minRow = std::min(minRow, j);
            maxRow = std::max(maxRow, j);
        }
        const double f = std::clamp(clipMin, kSurfaceClipLow, kSurfaceClipHigh);
        // The highest elevation counts values outside the clip range too. This is harmless,
        // because the minimum can only lower the clip ceiling.
        const double c = std::min(std::clamp(clipMax, kSurfaceClipLow, kSurfaceClipHigh), highest / 65535.0 + 0.00001);
        SBoundingBox local;
        SurfaceClipHeights_(symmetric != 0, f, c, local.min.y, local.max.y);
        // The box is widened by one column or row, because the surface between a vertex inside the
        // range and its neighbour outside is still partly visible. With side 8, columns 3 to 5
        // give x from -2.01 to 2.01.
        local.min.x = (minColumn == 0 ? -half : minColumn - 1 - half) - 0.01;
        local.max.x = std::min(n, maxColumn + 1) - half + 0.01;
        local.min.z = (minRow == 0 ? -half : minRow - 1 - half) - 0.01;
        local.max.z = std::min(n, maxRow + 1) - half + 0.01;
        localBounds = local;
        worldBoundsValid = 1;
    }
    TransformBounds(localBounds, box, m);
    return true;
}

const SBoundingBox& C3dHeightField::WorldBounds()
{
    // If the grid can't be held, the last known object-space box is transformed instead. The
    // returned reference is to a member that the next call overwrites.
    if (!ClippedBounds(worldBoundsBox, GetWorldMatrix()))
        TransformBounds(localBounds, worldBoundsBox, GetWorldMatrix());
    return worldBoundsBox;
}

// Takes x and z in grid coordinates. The outputs count only when the result is true: a height
// outside the clip range returns false with height and faceNormal already written.
bool SRayGrid::SurfaceAt(double& height, C3dVector& faceNormal, C3dVector& shadingNormal, double x, double z) const
{
    if (side < 2 || !base)
        return false;
    const auto cell = [this](double& t, int32_t& k) {
        // Keeps the cell's far vertices within the grid. With side 8, t = 7 uses cell 6 at
        // fraction 1, and t = 7.5 is moved back to 6.5, giving cell 6 at fraction 0.5.
        if (t > side - 1) {
            k = side - 2;
            t -= 1.0;
        } else if (t == side - 1) {
            k = side - 2;
        } else {
            k = int32_t(std::floor(t));
        }
    };
    int32_t i = 0, j = 0;
    cell(x, i);
    cell(z, j);
    const double fx = x - i;
    const double fz = z - j;
    const double h00 = BaseHeight(j, i);
    const double h10 = BaseHeight(j, i + 1);
    const double h01 = BaseHeight(j + 1, i);
    const double h11 = BaseHeight(j + 1, i + 1);
    // The cell is split along the diagonal from h10 to h01, and both formulas agree on it. With
    // h00 = 10, h10 = 14, h01 = 12 and h11 = 20, the fractions (0.25, 0.5) give 12 and (0.75, 0.5)
    // give 15.
    if (fx + fz < 1.0) {
        height = h00 + fz * (h01 - h00) + fx * (h10 - h00);
        faceNormal = SurfaceUnit_(C3dVector(h00 - h10, 1.0, h00 - h01));
    } else {
        height = h10 + fz * (h11 - h10) + (1.0 - fx) * (h01 - h11);
        faceNormal = SurfaceUnit_(C3dVector(h01 - h11, 1.0, h10 - h11));
    }
    if (height > clipCeiling || height < clipFloor)
        return false;
    const C3dVector n00 = VertexNormal(j, i);
    const C3dVector n10 = VertexNormal(j, i + 1);
    const C3dVector n01 = VertexNormal(j + 1, i);
    const C3dVector n11 = VertexNormal(j + 1, i + 1);
    // Blends the four corner normals across the whole cell, so shading shows no crease at the
    // diagonal where faceNormal changes.
    const auto mix = [fx, fz](double a, double b, double c, double d) {
        const double top = a + (b - a) * fx;
        const double bottom = c + (d - c) * fx;
        return top + (bottom - top) * fz;
    };
    shadingNormal = SurfaceUnit_(C3dVector(mix(n00.x, n10.x, n01.x, n11.x), mix(n00.y, n10.y, n01.y, n11.y),
                                           mix(n00.z, n10.z, n01.z, n11.z)));
    return true;
}
