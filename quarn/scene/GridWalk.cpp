/*
 * A ray is followed cell by cell through a uniform grid. Init fixes the grid, Start sets up one
 * ray and Next yields the cells, so one Init serves many rays. The axis with the largest direction
 * component leads; two accumulators tell when another axis must step before it.
 */
#include "quarn/scene/GridWalk.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "quarn/scene/RenderMath.h"

namespace {

double GridAxisOf(const C3dVector& v, int32_t axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

}  // namespace

void SGridWalk::Init(const SBoundingBox& gridBox, int32_t nx, int32_t ny, int32_t nz)
{
    counts[0] = nx;
    counts[1] = ny;
    counts[2] = nz;
    box = gridBox;
    for (int32_t q = 0; q < 3; ++q) {
        // Each count must be non-zero, since it divides here.
        cellSize[q] = (GridAxisOf(box.max, q) - GridAxisOf(box.min, q)) / double(counts[q]);
        sign[q] = 0;
    }
    state = 0;
}

void SGridWalk::Start(const C3dVector& point, const C3dVector& direction)
{
    double offset[3];
    for (int32_t q = 0; q < 3; ++q) {
        const double lo = GridAxisOf(box.min, q);
        const double extent = GridAxisOf(box.max, q) - lo;
        const double f = (GridAxisOf(point, q) - lo) / extent * double(counts[q]);
        // Compared in double first: a flat box or a far point never reaches the conversion.
        int32_t c = 0;
        // A point on the far face belongs to the last cell: in a box from 0 to 10 with 5 cells, 10
        // gives f = 5 and cell 4. A NaN fails both tests and leaves cell 0.
        if (f >= double(counts[q]))
            c = counts[q] - 1;
        else if (f >= 0.0)
            c = int32_t(f);
        cell[q] = c < 0 ? 0 : c;
        sign[q] = GridAxisOf(direction, q) < 0 ? -1 : 1;
        offset[q] = GridAxisOf(point, q) - (lo + double(cell[q]) * cellSize[q]);
    }

    const double ax = std::fabs(direction.x), ay = std::fabs(direction.y), az = std::fabs(direction.z);
    dominant = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
    a.axis = dominant == 0 ? 1 : 0;
    b.axis = dominant == 2 ? 1 : 2;

    const int32_t m = dominant;
    const double dm = GridAxisOf(direction, m);
    const double cm = cellSize[m];
    const double inf = std::numeric_limits<double>::infinity();
    for (SSecondary* s : {&a, &b}) {
        const int32_t q = s->axis;
        s->sign = sign[q];
        s->cellSize = cellSize[q];
        const double u = GridAxisOf(direction, q) / dm;
        s->increment = std::fabs(cm * u);
        const double e = offset[q] - offset[m] * u;  // offset on q where the ray crosses the cell's low face on m
        double t;
        if (IsWithinEpsilon(u)) {
            s->perCell = 0.0;
            // An infinite distance lets the other secondary axis win the comparison in Next.
            t = inf;
        } else {
            s->perCell = std::fabs(s->cellSize / u);
            t = -e / u;
        }
        if (sign[m] > 0) {
            // Backward movement is mirrored, so the accumulator grows either way. With unit cells,
            // slope 0.5 and a start at 0.25 on the low face, it begins at 0.75 and toBoundary at
            // 1.5.
            s->accumulator = (s->sign > 0 ? e : s->cellSize - e) + s->increment;
            s->toBoundary = s->sign > 0 ? t + s->perCell : t;
        } else {
            s->accumulator = s->sign > 0 ? e : s->cellSize - e;
            // The ray now travels from the high face to the low one, so distances count from cm.
            s->toBoundary = t == inf ? inf : (s->sign > 0 ? cm - t + s->perCell : cm - t);
        }
    }
    state = 0;
}

bool SGridWalk::Next(int32_t out[3])
{
    if (state < 0)
        return false;
    if (state > 0) {
        // The leading axis steps only when neither secondary boundary is crossed inside this cell.
        // Continuing the example, 0.75 allows a step to 1.25, which then forces the secondary step
        // and leaves 0.25.
        if (!ExceedsByEpsilon(a.accumulator, a.cellSize) && !ExceedsByEpsilon(b.accumulator, b.cellSize)) {
            cell[dominant] += sign[dominant];
            a.accumulator += a.increment;
            b.accumulator += b.increment;
            a.toBoundary -= cellSize[dominant];
            b.toBoundary -= cellSize[dominant];
        } else if (b.toBoundary > a.toBoundary) {
            cell[a.axis] += a.sign;
            a.accumulator -= a.cellSize;
            a.toBoundary += a.perCell;
        } else {
            cell[b.axis] += b.sign;
            b.accumulator -= b.cellSize;
            b.toBoundary += b.perCell;
        }
        if (!IsCellInGrid()) {
            state = -1;
            return false;
        }
    }
    ++state;
    out[0] = cell[0];
    out[1] = cell[1];
    out[2] = cell[2];
    return true;
}
