// The traversal of a terrain's elevation grid: a two-dimensional digital differential analyser
// over the cells the ray's footprint crosses in the x-z plane, coarse blocks of the min/max
// pyramid first, and the exact test of each cell's two triangles (four on a symmetric lattice,
// whose lower half mirrors the upper one in the clip floor).

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "quarn/scene/PrimitiveRays.h"
#include "quarn/math/WideVectors.h"
#include "quarn/terrain/RayGrid.h"

namespace {

// Distance to an axis-parallel ray's boundary on that axis.
constexpr double kGridTraceParallelDistance = 1e6;
// A walk ends once the next boundary lies this close to its end.
constexpr double kGridTraceEndFraction = 0.9999999;

// v within [low, high] (low for a value that is not a number), by the processor's minimum and
// maximum: whether it lies outside is not predictable, and the compiler branches on std::min
// and max of doubles.
[[gnu::always_inline]] inline double GridTraceClamp(double v, double low, double high)
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_set1_pd(v), _mm_set1_pd(low)), _mm_set1_pd(high)));
#else
    v = v > low ? v : low;
    return v < high ? v : high;
#endif
}

// Without branches: camera and shadow rays alternate.
int32_t GridTraceSign(double d) { return int32_t(d > 0.0) - int32_t(d < 0.0); }

// Distance to the next boundary of block (column, row) of size s, and whether it lies on x.
[[gnu::always_inline]] inline double GridTraceNextBoundary(const SGridTrace& st, const C3dVector& o, double s,
                                                            int32_t column, int32_t row, bool& alongX)
{
    double dx = kGridTraceParallelDistance;
    if (st.signX < 0)
        dx = (s * column - o.x) * st.inverseX;
    else if (st.signX > 0)
        dx = (s * (column + 1) - o.x) * st.inverseX;
    double dz = kGridTraceParallelDistance;
    if (st.signZ < 0)
        dz = (s * row - o.z) * st.inverseZ;
    else if (st.signZ > 0)
        dz = (s * (row + 1) - o.z) * st.inverseZ;
    alongX = dx < dz;
    return alongX ? dx : dz;
}

// Steps to the next block along x or z, up to index last; an axis-parallel ray stepping along
// its own axis, or a walk leaving the grid, ends instead.
[[gnu::always_inline]] inline bool GridTraceAdvance(SGridTrace& st, bool alongX, double exitT, int32_t last,
                                                     int32_t& column, int32_t& row)
{
    const int32_t step = alongX ? st.signX : st.signZ;
    (alongX ? column : row) += step;
    if (step == 0 || column < 0 || row < 0 || column > last || row > last)
        return false;
    st.t = exitT;
    return true;
}

// A sub-walk of a block: same ray and best distance, its own range.
SGridTrace GridTraceSubState(const SGridTrace& st, double tEnd)
{
    SGridTrace sub;
    sub.t = st.t;
    sub.tStart = st.tStart;
    sub.tEnd = std::min(tEnd, st.tEnd);
    // Inside a block the walk ends exactly at the block's edge: a cell whose exit lies a hair
    // before it (the ray leaves it through the other axis near the block's corner) still has
    // its neighbour inside the block to test.
    sub.tStop = tEnd < st.tEnd ? tEnd : st.tStop;
    sub.signX = st.signX;
    sub.signZ = st.signZ;
    sub.rising = st.rising;
    sub.bestT = st.bestT;
    sub.collectAll = st.collectAll;
    sub.distanceOnly = st.distanceOnly;
    sub.crossings = st.crossings;
    sub.scratch = st.scratch;
    sub.inverseX = st.inverseX;
    sub.inverseZ = st.inverseZ;
    return sub;
}

// Whether the ray's crossing of a triangle's plane at t (by GridTraceHitTriangle's division) is a
// hit: within the walk's range and the triangle's part of the cell. Nearest: the state is known
// to ask for the nearest hit alone. AnyHeight: the height limits are infinite (every point lies
// within them, one not a number too), so they are not compared.
template <bool Nearest = false, bool AnyHeight = false>
[[gnu::always_inline]] inline bool GridTraceAcceptTriangle(SGridTrace& st, double t, const C3dVector& o,
                                                            const C3dVector& d, int32_t column, int32_t row,
                                                            bool upperHalf, double yLow, double yHigh, double& tHit,
                                                            C3dVector& point)
{
    if ((Nearest || !st.collectAll) && !(t > st.tStart && t <= st.bestT))
        return false;
    point = C3dVector(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
    const double diagonal = double(column + row + 1);
    if (!upperHalf) {
        if (point.x < column || point.z < row || point.x + point.z > diagonal)
            return false;
    } else if (point.x > column + 1 || point.z > row + 1 || point.x + point.z < diagonal) {
        return false;
    }
    if (!AnyHeight && (point.y < yLow || point.y > yHigh))
        return false;
    tHit = t;
    return true;
}

// The ray against the plane of normal n through p: the denominator m and numerator g of its
// crossing's distance -g / m.
[[gnu::always_inline]] inline void GridTracePlaneTerms(const C3dVector& n, const C3dVector& p, const C3dVector& o,
                                                        const C3dVector& d, double& m, double& g)
{
    m = n.x * d.x + n.y * d.y + n.z * d.z;
    g = n.x * (o.x - p.x) + n.y * (o.y - p.y) + n.z * (o.z - p.z);
}

// One triangle against the ray: plane normal n through corner p, accepted in the cell region
// given by the triangle (0: lower-left of the diagonal, 1: upper-right).
[[gnu::always_inline]] inline bool GridTraceHitTriangle(SGridTrace& st, const C3dVector& n, const C3dVector& p,
                                                         const C3dVector& o, const C3dVector& d, int32_t column,
                                                         int32_t row, bool upperHalf, double yLow, double yHigh,
                                                         double& tHit, C3dVector& point)
{
    double m, g;
    GridTracePlaneTerms(n, p, o, d, m, g);
    if (m == 0.0)
        return false;
    return GridTraceAcceptTriangle(st, -g / m, o, d, column, row, upperHalf, yLow, yHigh, tHit, point);
}

// Whether a ray suits the box walk: far from parallel to an axis, its slopes and heights stay
// well inside single precision.
[[gnu::always_inline]] inline bool GridBoxWalkSuits(const C3dVector& d)
{
    constexpr double kLeast = 1e-12;
    return std::fabs(d.x) >= kLeast && std::fabs(d.y) >= kLeast && std::fabs(d.z) >= kLeast;
}

C3dVector GridTraceUnit(double x, double y, double z)
{
    C3dVector v(x, y, z);
    v.Normalize();
    return v;
}

#if defined(__x86_64__)
// Nearest-first order of a block's children: column by column in the ray's x direction, and
// within a column row by row in its z direction (a ray towards -x meets column 3 first, towards
// -z row 3). Child (column, row) goes to bit 4 (column ^ fx) + (row ^ fz), fx and fz 3 for a
// negative direction, so that the lowest set bit is always the next child. Columns first, as the
// step walk steps along z where the two boundaries tie: a ray through the corner of four cells
// meets them in the step walk's order. The table maps the eight bits of each half of the vector
// mask (rows 0 and 1, rows 2 and 3) for each sign pair (bit 0: -x, bit 1: -z).
struct SGridBoxOrder {
    uint16_t bits[4][2][256];
};

constexpr SGridBoxOrder GridBoxOrderTable()
{
    SGridBoxOrder t{};
    for (int32_t signs = 0; signs < 4; ++signs) {
        const int32_t flipColumn = signs & 1 ? 3 : 0, flipRow = signs & 2 ? 3 : 0;
        for (int32_t half = 0; half < 2; ++half) {
            for (int32_t m = 0; m < 256; ++m) {
                int32_t out = 0;
                for (int32_t c = 0; c < 8; ++c)
                    if (m >> c & 1)
                        out |= 1 << (4 * ((c & 3) ^ flipColumn) + ((2 * half + (c >> 2)) ^ flipRow));
                t.bits[signs][half][m] = uint16_t(out);
            }
        }
    }
    return t;
}

constexpr SGridBoxOrder kGridBoxOrder = GridBoxOrderTable();

// The ray as the box walk tests it, in single precision and in grid height y. The height where
// it crosses a plane x = X is y0 + (X - x0) dy / dx; within a child the ray's heights run between
// the latest of its entry heights and the earliest of its exit heights (and its start and end),
// and it may meet the child where that run overlaps the child's range. Entry heights are widened
// away from the run and exit heights too, beyond every rounding: a child the ray meets in exact
// arithmetic is never missed. Lanes: columns 0-3 twice; rows 0 and 1 in the first vector of a
// pair, rows 2 and 3 in the second.
struct SGridBoxRay {
    __m256 entryLanesX;  // slope x times the column (or column + 1) of each lane's entry plane
    __m256 exitLanesX;
    __m256 entryLanesZ[2];
    __m256 exitLanesZ[2];
    __m256 startHeight;  // height at the walk's start and end, widened outward
    __m256 endHeight;
    __m256 slopeX;  // change of height per unit of x and of z along the ray, in every lane
    __m256 slopeZ;
    __m256 entryX;  // height at x = 0 on the ray, widened for entry and exit planes
    __m256 exitX;
    __m256 entryZ;
    __m256 exitZ;
    const uint16_t (*order)[256] = nullptr;  // kGridBoxOrder's tables for the ray's sign pair
};

#define QUARN_GRID_BOX_TARGET __attribute__((target("avx2,fma")))

// Entry heights join by the minimum for a falling ray, exit heights by the maximum; a rising
// ray the other way round.
template <bool Falling>
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline __m256 GridBoxEntryJoin(__m256 a, __m256 b)
{
    return Falling ? _mm256_min_ps(a, b) : _mm256_max_ps(a, b);
}
template <bool Falling>
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline __m256 GridBoxExitJoin(__m256 a, __m256 b)
{
    return Falling ? _mm256_max_ps(a, b) : _mm256_min_ps(a, b);
}

// The children of a node the ray may meet, as bits in nearest-first order. The node's corner is
// (x0, z0) and its children are width cells wide. A falling ray's run within a child goes from
// the least entry height down to the greatest exit height, a rising ray's from the greatest entry
// height up to the least exit height; the fused multiply-adds round once where a multiply and an
// add would round twice, so the widening covers them too.
// Eight ranges of a node as floats: stored so, or widened from 16 bits (exactly).
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline __m256 GridBoxLoad(const float* v)
{
    return _mm256_load_ps(v);
}
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline __m256 GridBoxLoad(const uint16_t* v)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(v))));
}

// A node's eight-child halves of ranges as floats, read once for all the lanes of a packet.
struct SGridBoxRanges {
    __m256 minimum[2];
    __m256 maximum[2];
};

template <class Node>
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline SGridBoxRanges GridBoxRangesOf(const Node& node)
{
    return {{GridBoxLoad(node.minimum), GridBoxLoad(node.minimum + 8)},
            {GridBoxLoad(node.maximum), GridBoxLoad(node.maximum + 8)}};
}

// Half of a node's least and greatest elevations.
template <class Node>
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline __m256 GridBoxMinimum(const Node& node, int32_t half)
{
    return GridBoxLoad(node.minimum + 8 * half);
}
template <class Node>
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline __m256 GridBoxMaximum(const Node& node, int32_t half)
{
    return GridBoxLoad(node.maximum + 8 * half);
}

template <bool Falling, class Node>
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline uint32_t GridBoxBits(const SGridBoxRay& r, const Node& node,
                                                                         float x0, float z0, float width)
{
    // The corner enters last: the terms of the child width do not wait for it.
    const __m256 s = _mm256_set1_ps(width);
    const __m256 x = _mm256_set1_ps(x0), z = _mm256_set1_ps(z0);
    const auto entryJoin = GridBoxEntryJoin<Falling>;
    const auto exitJoin = GridBoxExitJoin<Falling>;
    const __m256 inX =
        entryJoin(_mm256_fmadd_ps(x, r.slopeX, _mm256_fmadd_ps(s, r.entryLanesX, r.entryX)), r.startHeight);
    const __m256 outX =
        exitJoin(_mm256_fmadd_ps(x, r.slopeX, _mm256_fmadd_ps(s, r.exitLanesX, r.exitX)), r.endHeight);
    uint32_t masks[2];
    // Unrolled for nodes of 16-bit ranges too, so that the masks stay in registers.
#pragma GCC unroll 2
    for (int32_t half = 0; half < 2; ++half) {
        const __m256 in =
            entryJoin(inX, _mm256_fmadd_ps(z, r.slopeZ, _mm256_fmadd_ps(s, r.entryLanesZ[half], r.entryZ)));
        const __m256 out =
            exitJoin(outX, _mm256_fmadd_ps(z, r.slopeZ, _mm256_fmadd_ps(s, r.exitLanesZ[half], r.exitZ)));
        const __m256 low = Falling ? out : in;
        const __m256 high = Falling ? in : out;
        const __m256 meets = _mm256_cmp_ps(_mm256_max_ps(low, GridBoxMinimum(node, half)),
                                           _mm256_min_ps(high, GridBoxMaximum(node, half)), _CMP_LE_OQ);
        masks[half] = uint32_t(_mm256_movemask_ps(meets));
    }
    return uint32_t(r.order[0][masks[0]]) | uint32_t(r.order[1][masks[1]]);
}

// For each sign pair and child bit b (nearest-first order), the children after b in that order,
// as bits in the node's own order (bit 4 row + column).
struct SGridBoxAfter {
    uint16_t bits[4][16];
};

constexpr SGridBoxAfter GridBoxAfterTable()
{
    SGridBoxAfter t{};
    for (int32_t signs = 0; signs < 4; ++signs) {
        const int32_t flipColumn = signs & 1 ? 3 : 0, flipRow = signs & 2 ? 3 : 0;
        for (int32_t b = 0; b < 16; ++b)
            for (int32_t row = 0; row < 4; ++row)
                for (int32_t column = 0; column < 4; ++column)
                    if (4 * (column ^ flipColumn) + (row ^ flipRow) > b)
                        t.bits[signs][b] |= uint16_t(1 << (4 * row + column));
    }
    return t;
}

constexpr SGridBoxAfter kGridBoxAfter = GridBoxAfterTable();

// What a box walk reads of its ray in the cell steps, in locals.
struct SGridBoxLane {
    double ox, oy, oz, dy;
    double inverseX, inverseZ;
    double tStart, tStop;
    bool towardsX, towardsZ;
    int32_t startColumn, startRow;
};

[[gnu::always_inline]] inline SGridBoxLane GridBoxLaneOf(const SGridTrace& st, const C3dVector& o, const C3dVector& d)
{
    return {o.x,         o.y,         o.z,         d.y,           st.inverseX,   st.inverseZ,
            st.tStart,   st.tStop,    st.inverseX > 0.0, st.inverseZ > 0.0, st.entryColumn, st.entryRow};
}

// The scalar terms of the box walk's single-precision ray (see SGridBoxRay) for the walk of st.
struct SGridBoxTerms {
    float slopeX, slopeZ;
    float entryX, exitX, entryZ, exitZ;
    float startHeight, endHeight;
};

template <bool Falling>
[[gnu::always_inline]] inline SGridBoxTerms GridBoxTermsOf(const SGridTrace& st, const SGridBoxLane& lane, double dx,
                                                          double dz, double n)
{
    const double tStart = lane.tStart, dy = lane.dy, inverseX = lane.inverseX, inverseZ = lane.inverseZ;
    const double startX = lane.ox + tStart * dx, startZ = lane.oz + tStart * dz;
    const double start = lane.oy + tStart * dy;
    const double end = lane.oy + st.tEnd * dy + (st.tEnd - tStart) * dy * 1e-6;
    const double slopeX = dy * inverseX, slopeZ = dy * inverseZ;
    const double steepest = std::max(std::fabs(slopeX), std::fabs(slopeZ));
    // Rounding: a few units in the last place of the largest height met (planes lie up to 4 n
    // from the start), and a unit of height beyond it (elevations are whole numbers).
    const double rounding =
        1e-6 * (std::fabs(start) + std::fabs(end) + (std::fabs(startX) + std::fabs(startZ) + 8.0 * n) * steepest) +
        1.0;
    // A 64th of a cell, more on huge grids, of x and z: far beyond the rounding of the start point.
    const double slack = 1.0 / 64.0 + 1e-5 * n;
    // Widened away from the run: up for a falling ray's entries, down for its exits.
    const double outward = Falling ? 1.0 : -1.0;
    SGridBoxTerms t;
    t.slopeX = float(slopeX);
    t.slopeZ = float(slopeZ);
    t.entryX = float(start - startX * slopeX + outward * (slack * std::fabs(slopeX) + rounding));
    t.exitX = float(start - startX * slopeX - outward * (slack * std::fabs(slopeX) + rounding));
    t.entryZ = float(start - startZ * slopeZ + outward * (slack * std::fabs(slopeZ) + rounding));
    t.exitZ = float(start - startZ * slopeZ - outward * (slack * std::fabs(slopeZ) + rounding));
    t.startHeight = float(start + outward * rounding);
    t.endHeight = float(end - outward * rounding);
    return t;
}

// The box walk's single-precision ray (see SGridBoxRay) for the walk of st.
template <bool Falling>
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline void GridBoxRaySetUp(SGridBoxRay& r, const SGridTrace& st,
                                                                         const SGridBoxLane& lane, double dx, double dz,
                                                                         double n)
{
    const SGridBoxTerms t = GridBoxTermsOf<Falling>(st, lane, dx, dz, n);
    r.slopeX = _mm256_set1_ps(t.slopeX);
    r.slopeZ = _mm256_set1_ps(t.slopeZ);
    r.entryX = _mm256_set1_ps(t.entryX);
    r.exitX = _mm256_set1_ps(t.exitX);
    r.entryZ = _mm256_set1_ps(t.entryZ);
    r.exitZ = _mm256_set1_ps(t.exitZ);
    r.startHeight = _mm256_set1_ps(t.startHeight);
    r.endHeight = _mm256_set1_ps(t.endHeight);
    const __m256 columns = _mm256_setr_ps(0, 1, 2, 3, 0, 1, 2, 3);
    const __m256 columnsPlusOne = _mm256_setr_ps(1, 2, 3, 4, 1, 2, 3, 4);
    const __m256 rows[2] = {_mm256_setr_ps(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_ps(2, 2, 2, 2, 3, 3, 3, 3)};
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 sx = r.slopeX, sz = r.slopeZ;
    const bool towardsX = lane.towardsX, towardsZ = lane.towardsZ;
    r.entryLanesX = _mm256_mul_ps(towardsX ? columns : columnsPlusOne, sx);
    r.exitLanesX = _mm256_mul_ps(towardsX ? columnsPlusOne : columns, sx);
    for (int32_t half = 0; half < 2; ++half) {
        const __m256 rowsPlusOne = _mm256_add_ps(rows[half], one);
        r.entryLanesZ[half] = _mm256_mul_ps(towardsZ ? rows[half] : rowsPlusOne, sz);
        r.exitLanesZ[half] = _mm256_mul_ps(towardsZ ? rowsPlusOne : rows[half], sz);
    }
    r.order = kGridBoxOrder.bits[(towardsX ? 0 : 1) | (towardsZ ? 0 : 2)];
}

// A packet lane's ray for the packet walk's node test: each node takes the heights at its children's
// four column entries and exits and four row entries and exits once (a vector each), which the
// test then spreads over the children. The terms and operations of each height are those of
// SGridBoxRay's, so the bits are the same.
struct SGridBoxPacketRay {
    __m256 slopeX, slopeZ;
    __m256 lanesX;  // slope x times the entry column of columns 0-3, then their exit columns
    __m256 baseX;   // entryX four times, then exitX
    __m256 lanesZ;  // the same for the rows
    __m256 baseZ;
    __m256 startHeight, endHeight;
};

template <bool Falling>
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline void GridBoxPacketRaySetUp(SGridBoxPacketRay& r,
                                                                               const SGridTrace& st,
                                                                               const SGridBoxLane& lane, double dx,
                                                                               double dz, double n)
{
    const SGridBoxTerms t = GridBoxTermsOf<Falling>(st, lane, dx, dz, n);
    r.slopeX = _mm256_set1_ps(t.slopeX);
    r.slopeZ = _mm256_set1_ps(t.slopeZ);
    r.startHeight = _mm256_set1_ps(t.startHeight);
    r.endHeight = _mm256_set1_ps(t.endHeight);
    r.baseX = _mm256_setr_ps(t.entryX, t.entryX, t.entryX, t.entryX, t.exitX, t.exitX, t.exitX, t.exitX);
    r.baseZ = _mm256_setr_ps(t.entryZ, t.entryZ, t.entryZ, t.entryZ, t.exitZ, t.exitZ, t.exitZ, t.exitZ);
    // Entry and exit column (row) of each of the four: c and c + 1, the other way round towards -x.
    const __m256 towards = _mm256_setr_ps(0, 1, 2, 3, 1, 2, 3, 4), away = _mm256_setr_ps(1, 2, 3, 4, 0, 1, 2, 3);
    r.lanesX = _mm256_mul_ps(lane.towardsX ? towards : away, r.slopeX);
    r.lanesZ = _mm256_mul_ps(lane.towardsZ ? towards : away, r.slopeZ);
}

// The four lanes of bits as a vector's lanes of all ones.
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline __m256d GridBoxLaneMask(uint32_t bits)
{
    return _mm256_castsi256_pd(_mm256_setr_epi64x(-int64_t(bits & 1u), -int64_t(bits >> 1 & 1u),
                                                  -int64_t(bits >> 2 & 1u), -int64_t(bits >> 3 & 1u)));
}

// The children of a node a packet lane may meet (see GridBoxBits), as bits in the node's own order
// (bit 4 row + column); s, x and z the child width and the node's corner in every lane.
template <bool Falling>
[[gnu::always_inline]] QUARN_GRID_BOX_TARGET inline uint32_t GridBoxPacketBits(const SGridBoxPacketRay& r,
                                                                               const SGridBoxRanges& node, __m256 s,
                                                                               __m256 x, __m256 z)
{
    const auto entryJoin = GridBoxEntryJoin<Falling>;
    const auto exitJoin = GridBoxExitJoin<Falling>;
    // Columns' entry heights joined with the start's, their exit heights with the end's.
    const __m256 columns = _mm256_fmadd_ps(x, r.slopeX, _mm256_fmadd_ps(s, r.lanesX, r.baseX));
    const __m256 joined =
        _mm256_blend_ps(entryJoin(columns, r.startHeight), exitJoin(columns, r.endHeight), 0xF0);
    const __m256 rows = _mm256_fmadd_ps(z, r.slopeZ, _mm256_fmadd_ps(s, r.lanesZ, r.baseZ));
    const __m256 inX = _mm256_permutevar8x32_ps(joined, _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3));
    const __m256 outX = _mm256_permutevar8x32_ps(joined, _mm256_setr_epi32(4, 5, 6, 7, 4, 5, 6, 7));
    uint32_t masks[2];
    for (int32_t half = 0; half < 2; ++half) {
        const int32_t a = 2 * half, b = 2 * half + 1;
        const __m256 in =
            entryJoin(inX, _mm256_permutevar8x32_ps(rows, _mm256_setr_epi32(a, a, a, a, b, b, b, b)));
        const __m256 out = exitJoin(
            outX, _mm256_permutevar8x32_ps(rows, _mm256_setr_epi32(a + 4, a + 4, a + 4, a + 4, b + 4, b + 4, b + 4, b + 4)));
        const __m256 low = Falling ? out : in;
        const __m256 high = Falling ? in : out;
        const __m256 meets = _mm256_cmp_ps(_mm256_max_ps(low, node.minimum[half]),
                                           _mm256_min_ps(high, node.maximum[half]), _CMP_LE_OQ);
        masks[half] = uint32_t(_mm256_movemask_ps(meets));
    }
    return masks[0] | masks[1] << 8;
}

// The single walk's node test with 256-bit vectors: a node's children in two halves, their masks
// put into nearest-first order by table. Not forced inline: the walks' bodies are flattened into
// callers built for these units.
template <bool Falling>
struct SGridBoxes8 {
    SGridBoxRay r;

    QUARN_GRID_BOX_TARGET void SetUp(const SGridTrace& st, const SGridBoxLane& lane, double dx, double dz, double n)
    {
        GridBoxRaySetUp<Falling>(r, st, lane, dx, dz, n);
    }
    template <class Node>
    QUARN_GRID_BOX_TARGET uint32_t Bits(const Node& node, float x0, float z0, float width) const
    {
        return GridBoxBits<Falling>(r, node, x0, z0, width);
    }
};

#define QUARN_GRID_BOX_TARGET16 __attribute__((target("avx2,fma,avx512f")))

// For each sign pair (bit 0: -x, bit 1: -z) and nearest-first bit j: the child's index in a node
// (4 row + column), and its column and row as floats.
struct SGridBoxLanes16 {
    alignas(64) int32_t child[4][16];
    alignas(64) float column[4][16];
    alignas(64) float row[4][16];
};

constexpr SGridBoxLanes16 GridBoxLanes16Table()
{
    SGridBoxLanes16 t{};
    for (int32_t signs = 0; signs < 4; ++signs)
        for (int32_t j = 0; j < 16; ++j) {
            const int32_t column = (j >> 2) ^ (signs & 1 ? 3 : 0), row = (j & 3) ^ (signs & 2 ? 3 : 0);
            t.child[signs][j] = 4 * row + column;
            t.column[signs][j] = float(column);
            t.row[signs][j] = float(row);
        }
    return t;
}

constexpr SGridBoxLanes16 kGridBoxLanes16 = GridBoxLanes16Table();

// The same with 512-bit vectors: lane j holds the child j-th in nearest-first order, the ray's
// lane terms in that order, and each node's ranges put in it as they are read, so that the
// compare's mask is the order's bits (no table). Each lane's terms and operations are the 256-bit
// test's, so its masks are the same bit for bit. (The masked forms with every lane set: GCC 12's
// unmasked forms warn on their undefined source.)
template <bool Falling>
struct SGridBoxes16 {
    __m512 entryLanesX, exitLanesX, entryLanesZ, exitLanesZ;
    __m512 slopeX, slopeZ, entryX, exitX, entryZ, exitZ, startHeight, endHeight;
    __m512i child;

    static constexpr __mmask16 kAll = 0xFFFF;

    QUARN_GRID_BOX_TARGET16 void SetUp(const SGridTrace& st, const SGridBoxLane& lane, double dx, double dz, double n)
    {
        const SGridBoxTerms t = GridBoxTermsOf<Falling>(st, lane, dx, dz, n);
        slopeX = _mm512_set1_ps(t.slopeX);
        slopeZ = _mm512_set1_ps(t.slopeZ);
        entryX = _mm512_set1_ps(t.entryX);
        exitX = _mm512_set1_ps(t.exitX);
        entryZ = _mm512_set1_ps(t.entryZ);
        exitZ = _mm512_set1_ps(t.exitZ);
        startHeight = _mm512_set1_ps(t.startHeight);
        endHeight = _mm512_set1_ps(t.endHeight);
        const int32_t signs = (lane.towardsX ? 0 : 1) | (lane.towardsZ ? 0 : 2);
        child = _mm512_load_si512(kGridBoxLanes16.child[signs]);
        const __m512 columns = _mm512_load_ps(kGridBoxLanes16.column[signs]);
        const __m512 rows = _mm512_load_ps(kGridBoxLanes16.row[signs]);
        const __m512 one = _mm512_set1_ps(1.0f);
        const __m512 columnsPlusOne = _mm512_add_ps(columns, one), rowsPlusOne = _mm512_add_ps(rows, one);
        entryLanesX = _mm512_mul_ps(lane.towardsX ? columns : columnsPlusOne, slopeX);
        exitLanesX = _mm512_mul_ps(lane.towardsX ? columnsPlusOne : columns, slopeX);
        entryLanesZ = _mm512_mul_ps(lane.towardsZ ? rows : rowsPlusOne, slopeZ);
        exitLanesZ = _mm512_mul_ps(lane.towardsZ ? rowsPlusOne : rows, slopeZ);
    }
    QUARN_GRID_BOX_TARGET16 static __m512 Min(__m512 a, __m512 b) { return _mm512_mask_min_ps(a, kAll, a, b); }
    QUARN_GRID_BOX_TARGET16 static __m512 Max(__m512 a, __m512 b) { return _mm512_mask_max_ps(a, kAll, a, b); }
    // The joins of GridBoxEntryJoin and GridBoxExitJoin.
    QUARN_GRID_BOX_TARGET16 static __m512 Entry(__m512 a, __m512 b) { return Falling ? Min(a, b) : Max(a, b); }
    QUARN_GRID_BOX_TARGET16 static __m512 Exit(__m512 a, __m512 b) { return Falling ? Max(a, b) : Min(a, b); }
    // A node's 16 ranges in the lanes' order.
    QUARN_GRID_BOX_TARGET16 __m512 Load(const float* v) const
    {
        const __m512 raw = _mm512_load_ps(v);
        return _mm512_mask_permutexvar_ps(raw, kAll, child, raw);
    }
    QUARN_GRID_BOX_TARGET16 __m512 Load(const uint16_t* v) const
    {
        const __m512i words =
            _mm512_mask_cvtepu16_epi32(child, kAll, _mm256_load_si256(reinterpret_cast<const __m256i*>(v)));
        const __m512 raw = _mm512_mask_cvtepi32_ps(_mm512_castsi512_ps(words), kAll, words);
        return _mm512_mask_permutexvar_ps(raw, kAll, child, raw);
    }
    template <class Node>
    QUARN_GRID_BOX_TARGET16 uint32_t Bits(const Node& node, float x0, float z0, float width) const
    {
        const __m512 s = _mm512_set1_ps(width);
        const __m512 x = _mm512_set1_ps(x0), z = _mm512_set1_ps(z0);
        const __m512 inX = Entry(_mm512_fmadd_ps(x, slopeX, _mm512_fmadd_ps(s, entryLanesX, entryX)), startHeight);
        const __m512 outX = Exit(_mm512_fmadd_ps(x, slopeX, _mm512_fmadd_ps(s, exitLanesX, exitX)), endHeight);
        const __m512 in = Entry(inX, _mm512_fmadd_ps(z, slopeZ, _mm512_fmadd_ps(s, entryLanesZ, entryZ)));
        const __m512 out = Exit(outX, _mm512_fmadd_ps(z, slopeZ, _mm512_fmadd_ps(s, exitLanesZ, exitZ)));
        const __m512 low = Falling ? out : in;
        const __m512 high = Falling ? in : out;
        return uint32_t(
            _mm512_cmp_ps_mask(Max(low, Load(node.minimum)), Min(high, Load(node.maximum)), _CMP_LE_OQ));
    }
};

// A node's child width at each level, 4^level cells, as a float: read where the walks test a
// node, in place of a shift and a conversion.
struct SGridBoxWidths {
    float at[CHeightPyramid::kMaxLevels];
};

constexpr SGridBoxWidths GridBoxWidthsTable()
{
    SGridBoxWidths t{};
    for (int32_t level = 0; level < CHeightPyramid::kMaxLevels; ++level)
        t.at[level] = float(1 << (2 * level));
    return t;
}

constexpr SGridBoxWidths kGridBoxWidths = GridBoxWidthsTable();

// The lowest level, up to top, whose node (4^(level + 1) cells wide) holds two cells whose
// column and row indices differ in the bits of differ.
[[gnu::always_inline]] inline int32_t GridBoxCommonLevel(uint32_t differ, int32_t top)
{
    return differ == 0 ? 0 : std::min((31 - __builtin_clz(differ)) / 2, top);
}

// Where a falling ray's box walk starts: the smallest block that holds every cell between the
// first and the last (a cell beyond each end too, against the rounding of the end points): the
// levels above it would only lead down to it. Its level and its node's column and row, and the
// cell (lowColumn, lowRow) whose node it is at that level and above.
[[gnu::always_inline]] inline void GridBoxFallingStart(const SGridTrace& st, int32_t side, int32_t top, int32_t& level,
                                                       int32_t& column, int32_t& row, int32_t& lowColumn,
                                                       int32_t& lowRow)
{
    const int32_t lastCell = side - 2;
    lowColumn = std::max(std::min(st.entryColumn, st.exitColumn) - 1, 0);
    const int32_t highColumn = std::min(std::max(st.entryColumn, st.exitColumn) + 1, lastCell);
    lowRow = std::max(std::min(st.entryRow, st.exitRow) - 1, 0);
    const int32_t highRow = std::min(std::max(st.entryRow, st.exitRow) + 1, lastCell);
    level = GridBoxCommonLevel(uint32_t((lowColumn ^ highColumn) | (lowRow ^ highRow)), top);
    const int32_t shift = 2 * (level + 1);
    column = lowColumn >> shift;
    row = lowRow >> shift;
}

// The same without the cell.
[[gnu::always_inline]] inline void GridBoxFallingStart(const SGridTrace& st, int32_t side, int32_t top, int32_t& level,
                                                       int32_t& column, int32_t& row)
{
    int32_t lowColumn, lowRow;
    GridBoxFallingStart(st, side, top, level, column, row, lowColumn, lowRow);
}

// A cell of a box walk: its entry and exit as the fine walk steps them, for the same test, into
// the state's height range. False when the fine walk would not test it: it tests its first cell,
// and ends at the step whose exit reaches its stop. The four plane distances in one vector: the
// same conversions, subtractions and products. Not forced inline: the walks that call it are
// flattened or built for these units.
template <bool Falling>
QUARN_GRID_BOX_TARGET inline bool GridBoxCellRange(SGridTrace& st, const SGridBoxLane& lane, int32_t column,
                                                   int32_t row)
{
    const int32_t awayX = lane.towardsX ? 0 : 1, awayZ = lane.towardsZ ? 0 : 1;
    const __m256d planes = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_setr_epi32(column, row, column, row),
                                                            _mm_setr_epi32(awayX, awayZ, 1 - awayX, 1 - awayZ)));
    const __m256d t = _mm256_mul_pd(_mm256_sub_pd(planes, _mm256_setr_pd(lane.ox, lane.oz, lane.ox, lane.oz)),
                                    _mm256_setr_pd(lane.inverseX, lane.inverseZ, lane.inverseX, lane.inverseZ));
    const __m128d entries = _mm256_castpd256_pd128(t), exits = _mm256_extractf128_pd(t, 1);
    const double xEntry = _mm_cvtsd_f64(entries), zEntry = _mm_cvtsd_f64(_mm_unpackhi_pd(entries, entries));
    const double xExit = _mm_cvtsd_f64(exits), zExit = _mm_cvtsd_f64(_mm_unpackhi_pd(exits, exits));
    const double tIn = std::max(lane.tStart, std::max(xEntry, zEntry));
    const double tOut = std::min(xExit, zExit);
    if (tIn >= lane.tStop && (column != lane.startColumn || row != lane.startRow))
        return false;
    const double heightIn = lane.oy + tIn * lane.dy, heightOut = lane.oy + tOut * lane.dy;
    st.cellLow = Falling ? heightOut : heightIn;
    st.cellHigh = Falling ? heightIn : heightOut;
    return true;
}
#endif

} // namespace

[[gnu::always_inline]] inline void SRayGrid::FinishHitAt_(SGridTrace& st, int32_t column, int32_t row, int32_t triangle,
                                                          const C3dVector* face) const
{
    C3dVector n00, n10, n01, n11;
    if (!displacement && column >= 1 && row >= 1 && column + 2 < side && row + 2 < side) {
        // Away from the edges the neighbours need no clamping: the same normals, read directly,
        // two at a time (the same operations in each lane as one at a time).
        const int32_t n = side;
        const uint16_t* v = base + column + row * n;
        // The vertices' inverse lengths from the pyramid's table where it has one: the same
        // values, without the square roots and divisions the hit would wait for.
        const double* lengths = pyramid && pyramid->Side() == side ? pyramid->VertexInverseLengths() : nullptr;
#if defined(__SSE2__)
        auto normalPair = [n](const uint16_t* a, const double* inverseLengths, C3dVector& na, C3dVector& nb) {
            // The elevations read, widened and converted in groups (exactly): a[-1] .. a[2] in
            // one read, a[-n], a[1 - n] and a[n], a[n + 1] in one each.
            uint32_t below, above;
            std::memcpy(&below, a - n, sizeof(below));
            std::memcpy(&above, a + n, sizeof(above));
            const __m128i zero = _mm_setzero_si128();
            const __m128i row = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a - 1)), zero);
            const __m128d left = _mm_cvtepi32_pd(row), right = _mm_cvtepi32_pd(_mm_unpackhi_epi64(row, row));
            const __m128d down = _mm_cvtepi32_pd(_mm_unpacklo_epi16(_mm_cvtsi32_si128(int32_t(below)), zero));
            const __m128d up = _mm_cvtepi32_pd(_mm_unpacklo_epi16(_mm_cvtsi32_si128(int32_t(above)), zero));
            const __m128d minusTwo = _mm_set1_pd(-2.0);
            const __m128d x = _mm_mul_pd(minusTwo, _mm_sub_pd(right, left));
            const __m128d z = _mm_mul_pd(minusTwo, _mm_sub_pd(up, down));
            __m128d inverse;
            if (inverseLengths) {
                inverse = _mm_loadu_pd(inverseLengths);
            } else {
                const __m128d squared =
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_set1_pd(16.0)), _mm_mul_pd(z, z));
                inverse = _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(squared));
            }
            double xs[2], ys[2], zs[2];
            _mm_storeu_pd(xs, _mm_mul_pd(x, inverse));
            _mm_storeu_pd(ys, _mm_mul_pd(_mm_set1_pd(4.0), inverse));
            _mm_storeu_pd(zs, _mm_mul_pd(z, inverse));
            na = C3dVector(xs[0], ys[0], zs[0]);
            nb = C3dVector(xs[1], ys[1], zs[1]);
        };
#else
        auto normalPair = [n](const uint16_t* a, const double*, C3dVector& na, C3dVector& nb) {
            auto normalAt = [n](const uint16_t* w) {
                return GridTraceUnit(-2.0 * (double(w[1]) - double(w[-1])), 4.0,
                                     -2.0 * (double(w[n]) - double(w[-n])));
            };
            na = normalAt(a);
            nb = normalAt(a + 1);
        };
#endif
        const double* at = lengths ? lengths + column + size_t(row) * size_t(n) : nullptr;
        normalPair(v, at, n00, n10);
        normalPair(v + n, at ? at + n : nullptr, n01, n11);
    } else {
        n00 = VertexNormal(row, column);
        n10 = VertexNormal(row, column + 1);
        n01 = VertexNormal(row + 1, column);
        n11 = VertexNormal(row + 1, column + 1);
    }
    if (triangle >= 2) {
        n00.y = -n00.y;
        n10.y = -n10.y;
        n01.y = -n01.y;
        n11.y = -n11.y;
    }
    const double fx = st.hitPoint.x - column;
    const double fz = st.hitPoint.z - row;
    const double w00 = (1 - fx) * (1 - fz), w10 = fx * (1 - fz), w01 = (1 - fx) * fz, w11 = fx * fz;
    const C3dVector shading(w00 * n00.x + w10 * n10.x + w01 * n01.x + w11 * n11.x,
                            w00 * n00.y + w10 * n10.y + w01 * n01.y + w11 * n11.y,
                            w00 * n00.z + w10 * n10.z + w01 * n01.z + w11 * n11.z);
    // The face normal alone first: what follows the hit (the world normal, a shadow ray's origin)
    // then does not wait for the vertex normals' reads and blend.
    if (face)
        st.faceNormal = GridTraceUnit(face->x, face->y, face->z);
    st.shadingNormal = GridTraceUnit(shading.x, shading.y, shading.z);
    if (st.collectAll && st.scratch) {
        SCrossing& c = *st.scratch;
        // Object-space normals until the caller brings the crossing into the world.
        c.hit.objectNormal = st.faceNormal;
        c.hit.normal = st.faceNormal;
        c.hit.shadingNormal = st.shadingNormal;
        c.hit.u = st.hitPoint.x / side;
        c.hit.v = st.hitPoint.z / side;
        c.hit.tangentU = C3dVector(1, 0, 0);
        c.hit.tangentV = C3dVector(0, 0, 1);
        c.valid = 1;
    }
}

// The cell test, inlined into each walk: its branches then learn the rays of that walk alone.
template <bool Symmetric>
[[gnu::always_inline]] inline SRayGrid::SCellCorners SRayGrid::CellCorners_(int32_t column, int32_t row) const
{
    const int32_t k = column + row * side;
    double h00, h10, h01, h11;
    if (Symmetric || !displacement) {
        h00 = base[k];
        h10 = base[k + 1];
        h01 = base[k + side];
        h11 = base[k + side + 1];
    } else {
        h00 = Height(row, column);
        h10 = Height(row, column + 1);
        h01 = Height(row + 1, column);
        h11 = Height(row + 1, column + 1);
    }
    return {h00, h10, h01, h11, std::min(std::min(h00, h10), std::min(h01, h11)),
            std::max(std::max(h00, h10), std::max(h01, h11))};
}

template <bool Symmetric, bool Nearest>
[[gnu::always_inline]] inline bool SRayGrid::TestCellAt_(SGridTrace& st, int32_t column, int32_t row,
                                                         const C3dVector& o, const C3dVector& d) const
{
    return TestCellCorners_<Symmetric, Nearest>(st, column, row, o, d, CellCorners_<Symmetric>(column, row));
}

template <bool Symmetric, bool Nearest>
[[gnu::always_inline]] inline bool SRayGrid::TestCellCorners_(SGridTrace& st, int32_t column, int32_t row,
                                                              const C3dVector& o, const C3dVector& d,
                                                              const SCellCorners& corners) const
{
    const double h00 = corners.h00, h10 = corners.h10, h01 = corners.h01, h11 = corners.h11;
    const double lo = corners.low, hi = corners.high;
    const double floor2 = 2.0 * clipFloor;
    if (Symmetric ? (st.cellLow > hi || floor2 - hi > st.cellHigh) : (st.cellHigh < lo || hi < st.cellLow))
        return false;

    const double x0 = column;
    const double z0 = row;
    if (!Symmetric && (Nearest || !st.collectAll)) {
        // The two upward triangles, both planes' distances in one division (each is accepted as
        // GridTraceHitTriangle would); the face normal of the nearer is normalised once, and not
        // at all for a ray that asks only for the distance (the caller normalises it should it
        // keep the hit).
        const C3dVector n0(h00 - h10, 1.0, h00 - h01);
        const C3dVector n1(h01 - h11, 1.0, h10 - h11);
        double m0, g0, m1, g1;
        GridTracePlaneTerms(n0, C3dVector(x0, h00, z0), o, d, m0, g0);
        GridTracePlaneTerms(n1, C3dVector(x0 + 1, h10, z0), o, d, m1, g1);
        double t0, t1;
#if defined(__SSE2__)
        {
            const __m128d q = _mm_div_pd(_mm_set_pd(-g1, -g0), _mm_set_pd(m1, m0));
            t0 = _mm_cvtsd_f64(q);
            t1 = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
        }
#else
        t0 = -g0 / m0;
        t1 = -g1 / m1;
#endif
        int32_t nearest = -1;
        double t = 0.0;
        C3dVector point;
        if (m0 != 0.0 && GridTraceAcceptTriangle<Nearest, true>(st, t0, o, d, column, row, false, -HUGE_VAL,
                                                                HUGE_VAL, t, point)) {
            st.hitPoint = point;
            st.bestT = t;
            nearest = 0;
        }
        if (m1 != 0.0 && GridTraceAcceptTriangle<Nearest, true>(st, t1, o, d, column, row, true, -HUGE_VAL,
                                                                HUGE_VAL, t, point)) {
            st.hitPoint = point;
            st.bestT = t;
            nearest = 1;
        }
        if (nearest < 0)
            return false;
        const C3dVector& n = nearest == 0 ? n0 : n1;
        if (st.distanceOnly)
            st.faceNormal = n;
        else
            FinishHitAt_(st, column, row, nearest, &n);
        return true;
    }

    return TestCellTriangles<Symmetric>(st, column, row, o, d, h00, h10, h01, h11);
}

namespace {

// The entry and exit cells of a walk: the floor of each coordinate within 0 .. side - 2 (below
// 0, or not a number, 0), clamped before the conversion, which then truncates a non-negative
// value. Inlined into the ray test, which runs it on every ray.
[[gnu::always_inline]] inline void GridTraceLocateCells(int32_t side, const C3dVector& exitPoint, SGridTrace& state,
                                                        const C3dVector& entryPoint)
{
    const double last = double(side - 2);
    auto cellIndex = [last](double c) { return int32_t(GridTraceClamp(c, 0.0, last)); };
    state.entryColumn = cellIndex(entryPoint.x);
    state.entryRow = cellIndex(entryPoint.z);
    state.exitColumn = cellIndex(exitPoint.x);
    state.exitRow = cellIndex(exitPoint.z);
}

} // namespace

void SRayGrid::LocateCells(int32_t level, const C3dVector& exitPoint, SGridTrace& state,
                           const C3dVector& entryPoint) const
{
    if (level < 0) {
        GridTraceLocateCells(side, exitPoint, state, entryPoint);
        return;
    }
    const double scale = levels[level].inverseBlockSize;
    const int32_t last = levels[level].blocksPerRow - 1;
    // Non-negative and below last, truncation is the floor.
    auto cell = [&](double c) {
        if (!(c >= 0.0))
            return 0;
        const double v = c * scale;
        return v >= double(last) ? last : int32_t(v);
    };
    state.entryColumn = cell(entryPoint.x);
    state.entryRow = cell(entryPoint.z);
    state.exitColumn = cell(exitPoint.x);
    state.exitRow = cell(exitPoint.z);
}

[[gnu::always_inline]] inline SRayGrid::STraceSetUp SRayGrid::TraceSetUp_(bool useLevels) const
{
    STraceSetUp setUp;
    setUp.half = double(side / 2);
    setUp.offset = HeightOffset();
    setUp.low = symmetric ? 2.0 * clipFloor - clipCeiling : clipFloor;
    setUp.high = clipCeiling;
    setUp.boxes = useLevels && sBoxWalk && !symmetric && pyramid && pyramid->HasNodes() && pyramid->Side() == side;
    if (side < 2 || !base)
        setUp.walk = EGridWalk::kNone;
    else if (useLevels && pyramid && pyramid->LevelCount() > 0 && pyramid->Side() == side)
        setUp.walk = EGridWalk::kPyramid;
    else if (useLevels && levelCount > 0)
        setUp.walk = EGridWalk::kBlocks;
    else
        setUp.walk = EGridWalk::kCells;
    return setUp;
}

template <bool Wide>
[[gnu::always_inline]] inline SRayGrid::EGridWalk SRayGrid::BeginTrace_(const STraceSetUp& setUp,
                                                                        const C3dVector& origin, double tNear,
                                                                        const C3dVector& direction, double tFar,
                                                                        SGridTrace& state, C3dVector& gridOrigin) const
{
    const double half = setUp.half;
    const C3dVector o(origin.x + half, origin.y + setUp.offset, origin.z + half);
    const C3dVector& d = direction;
    state.found = 0;
    if (setUp.walk == EGridWalk::kNone)
        return EGridWalk::kNone;

    const double low = setUp.low, high = setUp.high;
    // The slab's distances and the direction's inverses: the slab's first, as GridSlabDistances
    // forms them, then 1 / d.x and 1 / d.z, in one four-lane division where the caller has the
    // wide vectors, else in two.
    double toLow, toHigh, inverseX, inverseZ;
    if constexpr (Wide) {
        // A generic vector: one instruction once inlined into a caller built for the wide units.
        typedef double GridTraceQuad __attribute__((vector_size(32)));
        const GridTraceQuad q = GridTraceQuad{low - o.y, high - o.y, 1.0, 1.0} / GridTraceQuad{d.y, d.y, d.x, d.z};
        toLow = q[0];
        toHigh = q[1];
        inverseX = q[2];
        inverseZ = q[3];
    } else {
        GridSlabDistances(o.y, d.y, low, high, toLow, toHigh);
#if defined(__SSE2__)
        const __m128d inverse = _mm_div_pd(_mm_set1_pd(1.0), _mm_set_pd(d.z, d.x));
        inverseX = _mm_cvtsd_f64(inverse);
        inverseZ = _mm_cvtsd_f64(_mm_unpackhi_pd(inverse, inverse));
#else
        inverseX = 1.0 / d.x;
        inverseZ = 1.0 / d.z;
#endif
    }
    if (d.y != 0.0) {
        // The slab's entry and exit, in the order of distance (minimum and maximum rather than a
        // branch on the direction: camera and shadow rays alternate).
        const double a = std::min(toLow, toHigh), b = std::max(toLow, toHigh);
        if (tFar < a || tNear > b)
            return EGridWalk::kNone;
        tNear = std::max(tNear, a);
        tFar = std::min(tFar, b);
    }

    state.tStart = tNear;
    state.tEnd = state.bestT = tFar;
    state.tStop = tFar * kGridTraceEndFraction;
    const C3dVector entry(o.x + tNear * d.x, o.y + tNear * d.y, o.z + tNear * d.z);
    const C3dVector exit(o.x + tFar * d.x, o.y + tFar * d.y, o.z + tFar * d.z);
    gridOrigin = o;

    if (setUp.boxes && !state.collectAll && GridBoxWalkSuits(d)) {
        // The box walk reads neither the signs nor the step walks' position; its direction's x
        // and z are not zero.
        state.inverseX = inverseX;
        state.inverseZ = inverseZ;
        GridTraceLocateCells(side, exit, state, entry);
        return d.y < 0.0 ? EGridWalk::kBoxesFalling : EGridWalk::kBoxesRising;
    }
    state.t = tNear;
    state.signX = GridTraceSign(d.x);
    state.signZ = GridTraceSign(d.z);
    state.rising = d.y > 0.0 ? 1 : 0;
    state.inverseX = d.x != 0.0 ? inverseX : 0.0;
    state.inverseZ = d.z != 0.0 ? inverseZ : 0.0;
    LocateCells(setUp.walk == EGridWalk::kBlocks ? int32_t(levelCount) - 1 : -1, exit, state, entry);
    return setUp.walk;
}

[[gnu::always_inline]] inline bool SRayGrid::RunWalk_(EGridWalk walk, SGridTrace& state, const C3dVector& o,
                                                     const C3dVector& d) const
{
    switch (walk) {
    case EGridWalk::kNone:
        return false;
    case EGridWalk::kBoxesFalling:
        return sBoxWalk16 ? WalkBoxes16<true>(state, o, d) : WalkBoxes<true>(state, o, d);
    case EGridWalk::kBoxesRising:
        return sBoxWalk16 ? WalkBoxes16<false>(state, o, d) : WalkBoxes<false>(state, o, d);
    case EGridWalk::kPyramid:
        if (d.y > 0.0)
            return symmetric ? WalkPyramid<true, true>(state, o, d) : WalkPyramid<false, true>(state, o, d);
        return symmetric ? WalkPyramid<true, false>(state, o, d) : WalkPyramid<false, false>(state, o, d);
    case EGridWalk::kBlocks: {
        const int32_t top = int32_t(levelCount) - 1;
        return symmetric ? WalkBlocks<true>(o, d, top, state) : WalkBlocks<false>(o, d, top, state);
    }
    case EGridWalk::kCells:
        return symmetric ? WalkCells<true>(state, o, d) : WalkCells<false>(state, o, d);
    }
    return false;
}

[[gnu::always_inline]] inline void SRayGrid::EndTrace_(const STraceSetUp& setUp, SGridTrace& state,
                                                       uint32_t firstCrossing) const
{
    const C3dVector shift(setUp.half, setUp.offset, setUp.half);
    state.hitPoint = state.hitPoint - shift;
    if (state.collectAll && state.crossings)
        for (uint32_t i = firstCrossing; i < state.crossings->Used(); ++i)
            (*state.crossings)[i]->hit.objectPoint = (*state.crossings)[i]->hit.objectPoint - shift;
}

template <bool Wide>
[[gnu::always_inline]] inline bool SRayGrid::TraceWith_(const C3dVector& origin, double tNear,
                                                        const C3dVector& direction, double tFar, SGridTrace& state,
                                                        bool useLevels) const
{
    const uint32_t firstCrossing = state.crossings ? state.crossings->Used() : 0;
    C3dVector o;
    const STraceSetUp setUp = TraceSetUp_(useLevels);
    const EGridWalk walk = BeginTrace_<Wide>(setUp, origin, tNear, direction, tFar, state, o);
    if (walk == EGridWalk::kNone)
        return false;
    RunWalk_(walk, state, o, direction);
    EndTrace_(setUp, state, firstCrossing);
    return !state.collectAll && state.found;
}

// Out of line: Trace then saves no registers for the body it does not run.
[[gnu::noinline]] bool SRayGrid::TracePlain_(const C3dVector& origin, double tNear, const C3dVector& direction,
                                             double tFar, SGridTrace& state, bool useLevels) const
{
    return TraceWith_<false>(origin, tNear, direction, tFar, state, useLevels);
}

#if defined(__x86_64__)
QUARN_GRID_BOX_TARGET
bool SRayGrid::TraceWide_(const C3dVector& origin, double tNear, const C3dVector& direction, double tFar,
                          SGridTrace& state, bool useLevels) const
{
    return TraceWith_<true>(origin, tNear, direction, tFar, state, useLevels);
}
#endif

#if defined(__x86_64__)
QUARN_GRID_BOX_TARGET
#endif
uint32_t SRayGrid::TracePacket(const SGridPacketLanes& lanes, uint32_t mask) const
{
    EGridWalk walks[kGridPacketLanes];
    union UGridOrigins {
        UGridOrigins() {}
        C3dVector at[kGridPacketLanes];
    } origins;
    // The box walks by direction: bit 0 -x, bit 1 -z, bit 2 falling.
    uint32_t groups[8] = {};
    uint32_t walking = 0;
    const STraceSetUp setUp = TraceSetUp_(true);
    for (uint32_t m = mask; m != 0; m &= m - 1) {
        const uint32_t k = uint32_t(__builtin_ctz(m));
        SGridTrace& state = *lanes.state[k];
        walks[k] = BeginTrace_<true>(setUp, *lanes.origin[k], lanes.tNear[k], *lanes.direction[k], lanes.tFar[k],
                                     state, origins.at[k]);
        if (walks[k] == EGridWalk::kNone)
            continue;
        walking |= 1u << k;
        if (walks[k] == EGridWalk::kBoxesFalling || walks[k] == EGridWalk::kBoxesRising)
            groups[(state.inverseX > 0.0 ? 0 : 1) | (state.inverseZ > 0.0 ? 0 : 2) |
                   (walks[k] == EGridWalk::kBoxesFalling ? 4 : 0)] |= 1u << k;
    }
    uint32_t together = 0;
    for (uint32_t g = 0; g < 8; ++g) {
        const uint32_t group = groups[g];
        if ((group & (group - 1)) == 0)
            continue;
        (void)(g & 4 ? WalkBoxesPacket<true>(lanes.state, origins.at, lanes.direction, group)
                     : WalkBoxesPacket<false>(lanes.state, origins.at, lanes.direction, group));
        together |= group;
    }
    uint32_t found = 0;
    for (uint32_t m = walking; m != 0; m &= m - 1) {
        const uint32_t k = uint32_t(__builtin_ctz(m));
        SGridTrace& state = *lanes.state[k];
        if (!(together >> k & 1u))
            RunWalk_(walks[k], state, origins.at[k], *lanes.direction[k]);
        // Only a hit's point is read: a lane that found none keeps it in grid space.
        if (!state.found)
            continue;
        EndTrace_(setUp, state, 0);
        found |= 1u << k;
    }
    return found;
}

bool SRayGrid::sBoxWalk = SRayGrid::BoxWalkAvailable();

bool SRayGrid::SetBoxWalk(bool on)
{
    sBoxWalk = on && BoxWalkAvailable();
    return sBoxWalk;
}

bool SRayGrid::BoxWalk16Available()
{
#if defined(__x86_64__)
    static const bool available = [] {
        __builtin_cpu_init();  // may be asked from a static initialiser
        return BoxWalkAvailable() && __builtin_cpu_supports("avx512f");
    }();
    return available;
#else
    return false;
#endif
}

bool SRayGrid::sBoxWalk16 = SRayGrid::BoxWalk16Available();

bool SRayGrid::SetBoxWalk16(bool on)
{
    sBoxWalk16 = on && BoxWalk16Available();
    return sBoxWalk16;
}

template <bool Falling, class Boxes>
[[gnu::always_inline]] inline bool SRayGrid::WalkBoxesWith_([[maybe_unused]] SGridTrace& st,
                                                           [[maybe_unused]] const C3dVector& o,
                                                           [[maybe_unused]] const C3dVector& d) const
{
#if defined(__x86_64__)
    static_assert(CHeightPyramid::kShift == 2, "the box walk takes 4 x 4 children a node");
    const CHeightPyramid& p = *pyramid;
    const int32_t top = p.LevelCount() - 1;
    const SGridBoxLane lane = GridBoxLaneOf(st, o, d);
    Boxes boxes;
    boxes.SetUp(st, lane, d.x, d.z, double(side));
    const uint32_t flipColumn = lane.towardsX ? 0u : 3u, flipRow = lane.towardsZ ? 0u : 3u;
    // The bit of child (column, row) of a node.
    auto bitOf = [flipColumn, flipRow](int32_t column, int32_t row) {
        return (uint32_t(column & 3) ^ flipColumn) << 2 | (uint32_t(row & 3) ^ flipRow);
    };

    // The walk down the tree: per level, the children of the node still to visit.
    // (The bits between the two indices keep the compiler from pairing them in a vector.)
    struct SFrame {
        int32_t column;
        uint32_t bits;
        int32_t row;
    };
    SFrame frames[CHeightPyramid::kMaxLevels];
    // A falling ray (a camera ray) mostly comes in from above the terrain and is walked from the
    // node over the whole grid down. A rising one (a shadow ray) starts on the surface, inside
    // every block around its first cell, and is walked up from that cell instead: the start's
    // node at each level is tested on the way up, keeping only the children at or after the one
    // that holds the start (those before it lie behind the ray).
    constexpr bool FromStart = !Falling;
    const int32_t startColumn = st.entryColumn, startRow = st.entryRow;
    int32_t climbed = 0;
    // A rising walk's climb (see below): the last level it tests, and each level's children.
    int32_t lastClimb = 0;
    uint32_t climbBits[CHeightPyramid::kMaxLevels];
    int32_t level = 0;
    // The frame of the node being visited stays in registers; frames[] keeps those above it, each
    // stored as the walk goes down from it, so a descent does not wait on a store and its reload.
    SFrame here;
    if (FromStart) {
        // The start's cell first, before its node's test, which would put it first: its exact test
        // needs none of the node test's terms, so it need not wait for them (and the node test,
        // widened beyond its rounding, never leaves out a cell the exact test hits).
        if (GridBoxCellRange<Falling>(st, lane, startColumn, startRow) &&
            TestCellAt_<false, true>(st, startColumn, startRow, o, d)) {
            st.found = 1;
            return true;
        }
        const uint32_t first = bitOf(startColumn, startRow);
        const int32_t column = startColumn >> 2, row = startRow >> 2;
        here = {column,
                boxes.Bits(p.CellNode(column, row), float(column << 2), float(row << 2), 1.0f) &
                    ~((2u << first) - 1u),
                row};
        // The climb's nodes: the start's node at each level above, up to the last whose block
        // does not hold the walk's last cell, each keeping the children after the start's block.
        // They depend on the start alone, so they are tested here, beside each other and the
        // first node, rather than one after another as the walk climbs to them.
        lastClimb = GridBoxCommonLevel(uint32_t((startColumn ^ st.exitColumn) | (startRow ^ st.exitRow)), top);
        for (int32_t at = 1; at <= lastClimb; ++at) {
            const int32_t shift = 2 * at;
            const uint32_t from = bitOf(startColumn >> shift, startRow >> shift);
            const int32_t nodeColumn = startColumn >> (shift + 2), nodeRow = startRow >> (shift + 2);
            climbBits[at] = boxes.Bits(p.Node(at, nodeColumn, nodeRow), float(nodeColumn << (shift + 2)),
                                       float(nodeRow << (shift + 2)), kGridBoxWidths.at[at]) &
                            ~((2u << from) - 1u);
        }
    } else {
        int32_t column = 0, row = 0;
        GridBoxFallingStart(st, side, top, level, column, row);
        const int32_t shift = 2 * (level + 1);
        const float x0 = float(column << shift), z0 = float(row << shift), width = kGridBoxWidths.at[level];
        here = {column,
                level > 0 ? boxes.Bits(p.Node(level, column, row), x0, z0, width)
                          : boxes.Bits(p.CellNode(column, row), x0, z0, width),
                row};
    }
    // The walk ends once the frame it started with has no child left.
    const int32_t startLevel = level;
    // Goes up from a node with no child left: false when the walk ends there.
    auto up = [&]() __attribute__((always_inline)) {
        for (;;) {
            if (++level > (FromStart ? top : startLevel))
                return false;
            if (FromStart && level > climbed) {
                // Done with the start's block one level down: the walk ends there if its last
                // cell lies in it, else it goes on in the block's node after that block.
                if (level > lastClimb)
                    return false;
                climbed = level;
                here = {startColumn >> (2 * level + 2), climbBits[level], startRow >> (2 * level + 2)};
            } else {
                here = frames[level];
            }
            if (here.bits != 0)
                return true;
        }
    };
    for (;;) {
        // Down through the nodes above the cells, each loop on its own: the branches of one then
        // learn nodes alone, those of the other cells alone.
        while (level > 0) {
            if (here.bits == 0) {
                if (!up())
                    return false;
                continue;
            }
            const uint32_t next = uint32_t(__builtin_ctz(here.bits));
            here.bits &= here.bits - 1;
            const int32_t column = (here.column << 2) | int32_t((next >> 2) ^ flipColumn);
            const int32_t row = (here.row << 2) | int32_t((next & 3) ^ flipRow);
            frames[level] = here;
            --level;
            const int32_t shift = 2 * level;
            const float x0 = float(column << (shift + 2)), z0 = float(row << (shift + 2));
            here = {column,
                    level > 0 ? boxes.Bits(p.Node(level, column, row), x0, z0, kGridBoxWidths.at[level])
                              : boxes.Bits(p.CellNode(column, row), x0, z0, 1.0f),
                    row};
        }
        // The cells of a level-0 node.
        for (uint32_t bits = here.bits; bits != 0; bits &= bits - 1) {
            const uint32_t next = uint32_t(__builtin_ctz(bits));
            const int32_t column = (here.column << 2) | int32_t((next >> 2) ^ flipColumn);
            const int32_t row = (here.row << 2) | int32_t((next & 3) ^ flipRow);
            if (GridBoxCellRange<Falling>(st, lane, column, row) && TestCellAt_<false, true>(st, column, row, o, d)) {
                st.found = 1;
                return true;
            }
        }
        if (!up())
            return false;
    }
#else
    return false;
#endif
}

// The two single walks: the one body flattened into each, with its node test inlined in the
// vector units it is built for (the 256-bit one with the bit instructions too, for its index
// arithmetic).
template <bool Falling>
#if defined(__x86_64__)
__attribute__((target("avx2,fma,bmi,bmi2"))) __attribute__((flatten))
#endif
bool SRayGrid::WalkBoxes(SGridTrace& st, const C3dVector& o, const C3dVector& d) const
{
#if defined(__x86_64__)
    return WalkBoxesWith_<Falling, SGridBoxes8<Falling>>(st, o, d);
#else
    return false;
#endif
}

template <bool Falling>
#if defined(__x86_64__)
QUARN_GRID_BOX_TARGET16 __attribute__((flatten))
#endif
bool SRayGrid::WalkBoxes16(SGridTrace& st, const C3dVector& o, const C3dVector& d) const
{
#if defined(__x86_64__)
    return WalkBoxesWith_<Falling, SGridBoxes16<Falling>>(st, o, d);
#else
    return false;
#endif
}

template <bool Falling>
#if defined(__x86_64__)
QUARN_GRID_BOX_TARGET
#endif
uint32_t SRayGrid::WalkBoxesPacket(SGridTrace* const states[], const C3dVector origins[],
                                   const C3dVector* const directions[], uint32_t mask) const
{
#if defined(__x86_64__)
    constexpr uint32_t kLanes = kGridPacketLanes;
    const CHeightPyramid& p = *pyramid;
    const int32_t top = p.LevelCount() - 1;
    SGridBoxPacketRay rays[kLanes];
    SGridBoxLane lanes[kLanes];
    // Each lane's highest node (where its single walk starts, or for a rising lane the last node
    // it climbs to) and the packet's: the lowest level at which those nodes lie in one. A lane's
    // node at its own level and above is the one that holds its cell (lowColumns, lowRows).
    int32_t startLevels[kLanes], startColumns[kLanes], startRows[kLanes], lowColumns[kLanes], lowRows[kLanes];
    int32_t startLevel = 0;
    // What the cell tests read of the lanes, side by side (a lane outside the mask has the first's).
    struct alignas(32) SCellLanes {
        double ox[kLanes], oy[kLanes], oz[kLanes], dx[kLanes], dy[kLanes], dz[kLanes];
        double inverseX[kLanes], inverseZ[kLanes], tStart[kLanes], tStop[kLanes], bestT[kLanes];
    } cellLanes;
    // Filled when a cell first has enough lanes.
    bool cellLanesSet = false;
    auto setCellLanes = [&]() __attribute__((always_inline, target("avx2,fma"))) {
        for (uint32_t k = 0; k < kLanes; ++k) {
            const uint32_t from = mask >> k & 1u ? k : uint32_t(__builtin_ctz(mask));
            const SGridTrace& st = *states[from];
            cellLanes.ox[k] = origins[from].x;
            cellLanes.oy[k] = origins[from].y;
            cellLanes.oz[k] = origins[from].z;
            cellLanes.dx[k] = directions[from]->x;
            cellLanes.dy[k] = directions[from]->y;
            cellLanes.dz[k] = directions[from]->z;
            cellLanes.inverseX[k] = st.inverseX;
            cellLanes.inverseZ[k] = st.inverseZ;
            cellLanes.tStart[k] = st.tStart;
            cellLanes.tStop[k] = st.tStop;
            cellLanes.bestT[k] = st.bestT;
        }
        cellLanesSet = true;
    };
    for (uint32_t m = mask; m != 0; m &= m - 1) {
        const uint32_t k = uint32_t(__builtin_ctz(m));
        const SGridTrace& st = *states[k];
        lanes[k] = GridBoxLaneOf(st, origins[k], *directions[k]);
        GridBoxPacketRaySetUp<Falling>(rays[k], st, lanes[k], directions[k]->x, directions[k]->z, double(side));
        if (Falling) {
            GridBoxFallingStart(st, side, top, startLevels[k], startColumns[k], startRows[k], lowColumns[k],
                                lowRows[k]);
        } else {
            // It climbs until the node it is in holds its last cell too.
            const int32_t level = GridBoxCommonLevel(
                uint32_t((st.exitColumn ^ st.entryColumn) | (st.exitRow ^ st.entryRow)), top);
            startLevels[k] = level;
            lowColumns[k] = st.entryColumn;
            lowRows[k] = st.entryRow;
            startColumns[k] = st.entryColumn >> (2 * level + 2);
            startRows[k] = st.entryRow >> (2 * level + 2);
        }
        startLevel = std::max(startLevel, startLevels[k]);
    }
    const uint32_t first = uint32_t(__builtin_ctz(mask));
    const bool towardsX = lanes[first].towardsX, towardsZ = lanes[first].towardsZ;
    const uint32_t flipColumn = towardsX ? 0u : 3u, flipRow = towardsZ ? 0u : 3u;
    auto bitOf = [flipColumn, flipRow](int32_t column, int32_t row) {
        return (uint32_t(column & 3) ^ flipColumn) << 2 | (uint32_t(row & 3) ^ flipRow);
    };
    // The lowest level at or above every lane's own at which their nodes are one (the top level is
    // one node over the whole grid: it holds every start).
    uint32_t differ = 0;
    for (uint32_t m = mask; m != 0; m &= m - 1) {
        const uint32_t k = uint32_t(__builtin_ctz(m));
        differ |= uint32_t((lowColumns[k] ^ lowColumns[first]) | (lowRows[k] ^ lowRows[first]));
    }
    startLevel = std::max(startLevel, GridBoxCommonLevel(differ, top));
    const int32_t startColumn = lowColumns[first] >> (2 * startLevel + 2);
    const int32_t startRow = lowRows[first] >> (2 * startLevel + 2);
    // The children of node (column, row) of a level lane k may meet, as its own walk has them, as
    // bits in the node's own order (bit 4 row + column): above the lane's highest node only the
    // child on its way down to that node, from there on the lane's own test. A rising lane's walk
    // climbs from its first cell: in the nodes on the way up to it, only the children from its
    // first cell on (below level 0, the block it comes from, which it enters untested, and those
    // after it).
    auto rawOf = [](int32_t column, int32_t row) { return uint32_t(row & 3) << 2 | uint32_t(column & 3); };
    const uint16_t* after = kGridBoxAfter.bits[(towardsX ? 0 : 1) | (towardsZ ? 0 : 2)];
    // s, x and z: the child width and the node's corner, in every lane.
    auto laneBits = [&](uint32_t k, int32_t level, int32_t column, int32_t row, const SGridBoxRanges& ranges,
                        __m256 s, __m256 x, __m256 z) __attribute__((always_inline, target("avx2,fma"))) {
        if (level > startLevels[k]) {
            const int32_t shift = 2 * (level - 1 - startLevels[k]);
            return 1u << rawOf(startColumns[k] >> shift, startRows[k] >> shift);
        }
        const int32_t shift = 2 * level;
        uint32_t bits = GridBoxPacketBits<Falling>(rays[k], ranges, s, x, z);
        if (!Falling) {
            const int32_t entryColumn = lanes[k].startColumn, entryRow = lanes[k].startRow;
            if (column == entryColumn >> (shift + 2) && row == entryRow >> (shift + 2)) {
                const uint32_t from = rawOf(entryColumn >> shift, entryRow >> shift);
                const uint32_t later = after[bitOf(entryColumn >> shift, entryRow >> shift)];
                bits = level > 0 ? (bits & later) | 1u << from : bits & (later | 1u << from);
            }
        }
        return bits;
    };
    // Per level: the node, the children some lane still has to visit (nearest first), and each
    // lane's (in the node's order).
    struct alignas(16) SPacketFrame {
        uint16_t bits[kLanes];
        uint32_t any;
        int32_t column;
        int32_t row;
    };
    SPacketFrame frames[CHeightPyramid::kMaxLevels];
    const uint16_t (*order)[256] = kGridBoxOrder.bits[(towardsX ? 0 : 1) | (towardsZ ? 0 : 2)];
    auto enter = [&](int32_t level, int32_t column, int32_t row, uint32_t here) __attribute__((always_inline, target("avx2,fma"))) {
        SPacketFrame& f = frames[level];
        f.column = column;
        f.row = row;
        uint32_t any = 0;
        const SGridBoxRanges ranges =
            level > 0 ? GridBoxRangesOf(p.Node(level, column, row)) : GridBoxRangesOf(p.CellNode(column, row));
        const int32_t shift = 2 * level;
        const __m256 s = _mm256_set1_ps(kGridBoxWidths.at[level]);
        const __m256 x = _mm256_set1_ps(float(column << (shift + 2))), z = _mm256_set1_ps(float(row << (shift + 2)));
        for (uint32_t k = 0; k < kLanes; ++k) {
            const uint32_t bits = here >> k & 1u ? laneBits(k, level, column, row, ranges, s, x, z) : 0u;
            f.bits[k] = uint16_t(bits);
            any |= bits;
        }
        f.any = uint32_t(order[0][any & 0xFFu]) | uint32_t(order[1][any >> 8]);
    };
    // The lanes of a frame that would visit child bit (in the node's order).
    auto lanesOf = [](const SPacketFrame& f, uint32_t bit) __attribute__((always_inline, target("avx2,fma"))) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(f.bits));
        const __m128i none = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(bit))), _mm_setzero_si128());
        return ~uint32_t(_mm_movemask_epi8(_mm_packs_epi16(none, none))) & 0xFFu;
    };
    uint32_t active = mask, found = 0;
    int32_t level = startLevel;
    enter(level, startColumn, startRow, mask);
    for (;;) {
        SPacketFrame& f = frames[level];
        if (f.any == 0) {
            if (++level > startLevel)
                break;
            continue;
        }
        const uint32_t next = uint32_t(__builtin_ctz(f.any));
        f.any &= f.any - 1;
        const uint32_t childColumn = (next >> 2) ^ flipColumn, childRow = (next & 3) ^ flipRow;
        const uint32_t here = lanesOf(f, 1u << (childRow << 2 | childColumn)) & active;
        if (here == 0)
            continue;
        const int32_t column = (f.column << 2) | int32_t(childColumn);
        const int32_t row = (f.row << 2) | int32_t(childRow);
        if (level > 0) {
            --level;
            enter(level, column, row, here);
            continue;
        }
        const SCellCorners corners = CellCorners_<false>(column, row);
        if (__builtin_popcount(here) < 3) {
            // Few lanes: one at a time.
            for (uint32_t m = here; m != 0; m &= m - 1) {
                const uint32_t k = uint32_t(__builtin_ctz(m));
                SGridTrace& st = *states[k];
                if (GridBoxCellRange<Falling>(st, lanes[k], column, row) &&
                    TestCellCorners_<false, true>(st, column, row, origins[k], *directions[k], corners)) {
                    st.found = 1;
                    found |= 1u << k;
                }
            }
            active &= ~found;
            if (active == 0)
                break;
            continue;
        }
        // Else the cell's test (GridBoxCellRange, then TestCellCorners_'s nearest hit on a plain
        // lattice) four lanes a vector: the same operations in each lane, so the same bits; each
        // lane's hit is then finished as TestCellCorners_ finishes it.
        if (!cellLanesSet)
            setCellLanes();
        uint32_t startsHere = 0;
        for (uint32_t m = here; m != 0; m &= m - 1) {
            const uint32_t k = uint32_t(__builtin_ctz(m));
            if (column == lanes[k].startColumn && row == lanes[k].startRow)
                startsHere |= 1u << k;
        }
        const double x0 = column, z0 = row;
        const C3dVector n0(corners.h00 - corners.h10, 1.0, corners.h00 - corners.h01);
        const C3dVector n1(corners.h01 - corners.h11, 1.0, corners.h10 - corners.h11);
        const __m256d columnIn = _mm256_set1_pd(double(towardsX ? column : column + 1));
        const __m256d columnOut = _mm256_set1_pd(double(towardsX ? column + 1 : column));
        const __m256d rowIn = _mm256_set1_pd(double(towardsZ ? row : row + 1));
        const __m256d rowOut = _mm256_set1_pd(double(towardsZ ? row + 1 : row));
        const __m256d low = _mm256_set1_pd(corners.low), high = _mm256_set1_pd(corners.high);
        const __m256d n0x = _mm256_set1_pd(n0.x), n0z = _mm256_set1_pd(n0.z), n1x = _mm256_set1_pd(n1.x),
                      n1z = _mm256_set1_pd(n1.z), one = _mm256_set1_pd(1.0), sign = _mm256_set1_pd(-0.0);
        const __m256d left = _mm256_set1_pd(x0), right = _mm256_set1_pd(x0 + 1), near = _mm256_set1_pd(z0),
                      far = _mm256_set1_pd(z0 + 1), h00 = _mm256_set1_pd(corners.h00),
                      h10 = _mm256_set1_pd(corners.h10), diagonal = _mm256_set1_pd(double(column + row + 1));
        alignas(32) double hitT[kLanes], hitX[kLanes], hitY[kLanes], hitZ[kLanes], cellLow[kLanes], cellHigh[kLanes];
        uint32_t tested = 0, upper = 0, hits = 0;
        for (uint32_t at = 0; at < kLanes; at += 4) {
            const uint32_t group = here >> at & 0xFu;
            if (group == 0)
                continue;
            auto load = [at](const double* v) __attribute__((always_inline, target("avx2,fma"))) {
                return _mm256_load_pd(v + at);
            };
            const __m256d ox = load(cellLanes.ox), oy = load(cellLanes.oy), oz = load(cellLanes.oz);
            const __m256d dx = load(cellLanes.dx), dy = load(cellLanes.dy), dz = load(cellLanes.dz);
            const __m256d ix = load(cellLanes.inverseX), iz = load(cellLanes.inverseZ);
            const __m256d tStart = load(cellLanes.tStart), bestT = load(cellLanes.bestT);
            const __m256d xEntry = _mm256_mul_pd(_mm256_sub_pd(columnIn, ox), ix);
            const __m256d xExit = _mm256_mul_pd(_mm256_sub_pd(columnOut, ox), ix);
            const __m256d zEntry = _mm256_mul_pd(_mm256_sub_pd(rowIn, oz), iz);
            const __m256d zExit = _mm256_mul_pd(_mm256_sub_pd(rowOut, oz), iz);
            // std::max(a, b) is a < b ? b : a, which max_pd(b, a) gives; std::min(a, b) min_pd(b, a).
            const __m256d tIn = _mm256_max_pd(_mm256_max_pd(zEntry, xEntry), tStart);
            const __m256d tOut = _mm256_min_pd(zExit, xExit);
            const uint32_t stopped =
                uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(tIn, load(cellLanes.tStop), _CMP_GE_OQ))) &
                ~(startsHere >> at);
            const __m256d heightIn = _mm256_add_pd(oy, _mm256_mul_pd(tIn, dy));
            const __m256d heightOut = _mm256_add_pd(oy, _mm256_mul_pd(tOut, dy));
            const __m256d lows = Falling ? heightOut : heightIn, highs = Falling ? heightIn : heightOut;
            _mm256_store_pd(cellLow + at, lows);
            _mm256_store_pd(cellHigh + at, highs);
            const uint32_t inRange = group & ~stopped;
            tested |= inRange << at;
            const uint32_t meets =
                inRange & ~uint32_t(_mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(highs, low, _CMP_LT_OQ),
                                                                    _mm256_cmp_pd(high, lows, _CMP_LT_OQ))));
            if (meets == 0)
                continue;
            // The two upward triangles' planes (GridTracePlaneTerms, the normal's y 1) and distances.
            auto plane = [&](__m256d nx, __m256d nz, __m256d px, __m256d py, __m256d& m, __m256d& t)
                             __attribute__((always_inline, target("avx2,fma"))) {
                m = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, dx), _mm256_mul_pd(one, dy)), _mm256_mul_pd(nz, dz));
                const __m256d g = _mm256_add_pd(
                    _mm256_add_pd(_mm256_mul_pd(nx, _mm256_sub_pd(ox, px)), _mm256_mul_pd(one, _mm256_sub_pd(oy, py))),
                    _mm256_mul_pd(nz, _mm256_sub_pd(oz, near)));
                t = _mm256_div_pd(_mm256_xor_pd(g, sign), m);
            };
            __m256d m0, t0, m1, t1;
            plane(n0x, n0z, left, h00, m0, t0);
            plane(n1x, n1z, right, h10, m1, t1);
            // GridTraceAcceptTriangle of each (a point not a number lies in every region): its
            // distance within the range, not outside the triangle's part of the cell.
            auto accepted = [&](__m256d m, __m256d t, __m256d best, __m256d outside)
                                __attribute__((always_inline, target("avx2,fma"))) {
                const __m256d within = _mm256_and_pd(_mm256_cmp_pd(t, tStart, _CMP_GT_OQ), _mm256_cmp_pd(t, best, _CMP_LE_OQ));
                return meets & uint32_t(_mm256_movemask_pd(
                                   _mm256_andnot_pd(outside, _mm256_and_pd(_mm256_cmp_pd(m, _mm256_setzero_pd(), _CMP_NEQ_UQ), within))));
            };
            const __m256d x0s = _mm256_add_pd(ox, _mm256_mul_pd(t0, dx)), z0s = _mm256_add_pd(oz, _mm256_mul_pd(t0, dz));
            const uint32_t take0 = accepted(
                m0, t0, bestT,
                _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(x0s, left, _CMP_LT_OQ), _mm256_cmp_pd(z0s, near, _CMP_LT_OQ)),
                             _mm256_cmp_pd(_mm256_add_pd(x0s, z0s), diagonal, _CMP_GT_OQ)));
            const __m256d x1s = _mm256_add_pd(ox, _mm256_mul_pd(t1, dx)), z1s = _mm256_add_pd(oz, _mm256_mul_pd(t1, dz));
            const uint32_t take1 = accepted(
                m1, t1, _mm256_blendv_pd(bestT, t0, GridBoxLaneMask(take0)),
                _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(x1s, right, _CMP_GT_OQ), _mm256_cmp_pd(z1s, far, _CMP_GT_OQ)),
                             _mm256_cmp_pd(_mm256_add_pd(x1s, z1s), diagonal, _CMP_LT_OQ)));
            if ((take0 | take1) == 0)
                continue;
            const __m256d second = GridBoxLaneMask(take1);
            const __m256d t = _mm256_blendv_pd(t0, t1, second);
            _mm256_store_pd(hitT + at, t);
            _mm256_store_pd(hitX + at, _mm256_blendv_pd(x0s, x1s, second));
            _mm256_store_pd(hitY + at, _mm256_add_pd(oy, _mm256_mul_pd(t, dy)));
            _mm256_store_pd(hitZ + at, _mm256_blendv_pd(z0s, z1s, second));
            hits |= (take0 | take1) << at;
            upper |= take1 << at;
        }
        for (uint32_t m = tested; m != 0; m &= m - 1) {
            const uint32_t k = uint32_t(__builtin_ctz(m));
            states[k]->cellLow = cellLow[k];
            states[k]->cellHigh = cellHigh[k];
        }
        for (uint32_t m = hits; m != 0; m &= m - 1) {
            const uint32_t k = uint32_t(__builtin_ctz(m));
            SGridTrace& st = *states[k];
            st.hitPoint = C3dVector(hitX[k], hitY[k], hitZ[k]);
            st.bestT = hitT[k];
            const int32_t nearest = upper >> k & 1u ? 1 : 0;
            const C3dVector& n = nearest ? n1 : n0;
            if (st.distanceOnly)
                st.faceNormal = n;
            else
                FinishHitAt_(st, column, row, nearest, &n);
            st.found = 1;
            found |= 1u << k;
        }
        active &= ~found;
        if (active == 0)
            break;
    }
    return found;
#else
    uint32_t found = 0;
    for (uint32_t m = mask; m != 0; m &= m - 1) {
        const uint32_t k = uint32_t(__builtin_ctz(m));
        if (WalkBoxes<Falling>(*states[k], origins[k], *directions[k]))
            found |= 1u << k;
    }
    return found;
#endif
}

template <bool Symmetric>
bool SRayGrid::WalkBlocks(const C3dVector& o, const C3dVector& d, int32_t level, SGridTrace& st) const
{
    const CGrid& g = levels[level];
    if (!g.cellRanges.IsValid())
        return false;
    const double s = double(g.blockSize);
    const int32_t w = g.blocksPerRow;
    int32_t column = st.entryColumn;
    int32_t row = st.entryRow;
    double entryHeight = o.y + st.t * d.y;
    bool any = false;
    for (;;) {
        bool alongX = false;
        const double exitT = GridTraceNextBoundary(st, o, s, column, row, alongX);
        const double exitHeight = o.y + exitT * d.y;
        const double low = st.rising ? entryHeight : exitHeight;
        const double high = st.rising ? exitHeight : entryHeight;
        const SCellRange& range = g.cellRanges.At(column, row);
        const bool overlap = Symmetric ? !(2.0 * clipFloor - range.maximum > high || range.maximum < low)
                                       : !(range.minimum > high || range.maximum < low);
        if (overlap) {
            SGridTrace sub = GridTraceSubState(st, exitT);
            const C3dVector from(o.x + sub.t * d.x, o.y + sub.t * d.y, o.z + sub.t * d.z);
            const C3dVector to(o.x + sub.tEnd * d.x, o.y + sub.tEnd * d.y, o.z + sub.tEnd * d.z);
            LocateCells(level - 1, to, sub, from);
            // The sub-walk ends by distance only: near the block's corner the rounded exit point
            // can lie in the cell beside the ray's last one, and stopping there would skip it.
            sub.exitColumn = sub.exitRow = -1;
            const bool hit = level > 0 ? WalkBlocks<Symmetric>(o, d, level - 1, sub)
                                       : WalkCells<Symmetric>(sub, o, d);
            st.listFailed |= sub.listFailed;
            if (hit) {
                st.bestT = sub.bestT;
                st.faceNormal = sub.faceNormal;
                st.shadingNormal = sub.shadingNormal;
                st.hitPoint = sub.hitPoint;
                st.found = 1;
                any = true;
                if (!st.collectAll)
                    return true;
            }
        }
        if (exitT >= st.tStop || (column == st.exitColumn && row == st.exitRow))
            break;
        if (!GridTraceAdvance(st, alongX, exitT, w - 1, column, row))
            break;
        entryHeight = o.y + st.t * d.y;
    }
    return any;
}

template <bool Symmetric, bool Rising>
bool SRayGrid::WalkPyramid(SGridTrace& st, const C3dVector& o, const C3dVector& d) const
{
    const CHeightPyramid& p = *pyramid;
    const int32_t last = side - 2;
    const int32_t top = p.LevelCount() - 1;
    const double floor2 = 2.0 * clipFloor;
    const double endT = st.tEnd * kGridTraceEndFraction;
    // The ray in locals: the cell test writes into the state, which would force reloads.
    const double ox = o.x, oy = o.y, oz = o.z, dx = d.x, dy = d.y, dz = d.z;
    const double inverseX = st.inverseX, inverseZ = st.inverseZ;
    const int32_t signX = st.signX, signZ = st.signZ;
    const int32_t upX = signX > 0 ? 1 : 0, upZ = signZ > 0 ? 1 : 0;
    const bool rising = Rising;
    const int32_t exitColumn = st.exitColumn, exitRow = st.exitRow;
    // A falling ray that enters a block above the block's highest corner meets no cell of it
    // before it sinks to that height: the walk moves on to that point before it goes down.
    // Only for the nearest hit (every crossing of a cell counts there, even before the walk's
    // start) and for plain lattices, whose triangles all lie below the block's maximum.
    const bool skipToTop = !Symmetric && !Rising && !st.collectAll && dy < 0.0;
    const double inverseY = dy != 0.0 ? 1.0 / dy : 0.0;
    int32_t column = st.entryColumn;
    int32_t row = st.entryRow;
    // Level -1 is the single cell; blocks of level k span 2^LevelShift(k) cells. The walk may
    // start at any level: it starts at blocks about a sixteenth of the grid wide, since larger ones
    // nearly always meet a ray inside the height slab and would only be descended through.
    int32_t level = std::max(top - 4 / CHeightPyramid::kShift, -1);
    double entryHeight = oy + st.t * dy;
    {
        // A ray that starts inside the height range of the smallest block around its first cell
        // (a shadow ray leaving the surface) meets every larger block there: it starts at the cell.
        const int32_t shift = CHeightPyramid::LevelShift(0);
        const SCellRange& range = p.At(0, column >> shift, row >> shift);
        const double lowest = Symmetric ? floor2 - range.maximum : double(range.minimum);
        if (entryHeight >= lowest && entryHeight <= range.maximum)
            level = -1;
    }
    bool any = false;
    for (;;) {
        const int32_t shift = CHeightPyramid::LevelShift(level);
        const int32_t blockColumn = column >> shift;
        const int32_t blockRow = row >> shift;
        // The block's exit: the nearer of its next x and z boundaries (ties step along z).
        const double exitX = signX != 0 ? (double((blockColumn + upX) << shift) - ox) * inverseX
                                        : kGridTraceParallelDistance;
        const double exitZ = signZ != 0 ? (double((blockRow + upZ) << shift) - oz) * inverseZ
                                        : kGridTraceParallelDistance;
        const bool alongX = exitX < exitZ;
        const double exitT = alongX ? exitX : exitZ;
        const double exitHeight = oy + exitT * dy;
        const double low = rising ? entryHeight : exitHeight;
        const double high = rising ? exitHeight : entryHeight;
        if (level >= 0) {
            const SCellRange& range = p.At(level, blockColumn, blockRow);
            const bool overlap = Symmetric ? !(floor2 - range.maximum > high || range.maximum < low)
                                           : !(range.minimum > high || range.maximum < low);
            if (overlap) {
                // One unit above the maximum: a cell crossed before that point lies wholly
                // above its corners, well beyond rounding (elevations are whole numbers).
                const double top = double(range.maximum) + 1.0;
                if (skipToTop && entryHeight > top) {
                    const double t = (top - oy) * inverseY;
                    const int32_t firstColumn = blockColumn << shift, firstRow = blockRow << shift;
                    column = int32_t(GridTraceClamp(ox + t * dx, double(firstColumn),
                                                    double(std::min(firstColumn + (1 << shift) - 1, last))));
                    row = int32_t(GridTraceClamp(oz + t * dz, double(firstRow),
                                                 double(std::min(firstRow + (1 << shift) - 1, last))));
                    entryHeight = top;
                }
                --level;
                continue;
            }
            // No cell of the block can be crossed: the walk ends where the fine walk would.
            if (exitT >= endT || ((exitColumn >> shift) == blockColumn && (exitRow >> shift) == blockRow))
                break;
        } else {
            st.cellLow = low;
            st.cellHigh = high;
            if (TestCellAt_<Symmetric>(st, column, row, o, d)) {
                any = true;
                st.found = 1;
                if (!st.collectAll)
                    return true;
            }
            if (exitT >= endT || (column == exitColumn && row == exitRow))
                break;
        }
        // Into the next block of this level. Its other coordinate is the cell where the ray
        // leaves, kept inside the block it leaves.
        const int32_t step = alongX ? signX : signZ;
        if (step == 0)
            break;
        const int32_t before = alongX ? column : row;
        const int32_t block = alongX ? blockColumn : blockRow;
        const int32_t after = step > 0 ? (block + 1) << shift : (block << shift) - 1;
        if (level >= 0) {
            const int32_t across = alongX ? blockRow : blockColumn;
            const double first = double(across << shift);
            const double lastInBlock = double(std::min(((across + 1) << shift) - 1, last));
            const double c = alongX ? oz + exitT * dz : ox + exitT * dx;
            // Clamped first, so the conversion truncates a non-negative value (the floor).
            (alongX ? row : column) = int32_t(GridTraceClamp(c, first, lastInBlock));
        }
        (alongX ? column : row) = after;
        if (after < 0 || after > last)
            break;
        st.t = exitT;
        entryHeight = exitHeight;
        // Up while the step also left the enclosing blocks: the highest bit in which the
        // indices differ names the largest block boundary crossed.
        const int32_t crossed = 31 - __builtin_clz(uint32_t(after ^ before));
        level = std::max(level, std::min(top, crossed / CHeightPyramid::kShift - 1));
    }
    return any;
}

template <bool Symmetric>
bool SRayGrid::WalkCells(SGridTrace& st, const C3dVector& o, const C3dVector& d) const
{
    const int32_t last = side - 2;
    int32_t column = st.entryColumn;
    int32_t row = st.entryRow;
    double entryHeight = o.y + st.t * d.y;
    bool any = false;
    for (;;) {
        bool alongX = false;
        const double exitT = GridTraceNextBoundary(st, o, 1.0, column, row, alongX);
        const double exitHeight = o.y + exitT * d.y;
        st.cellLow = st.rising ? entryHeight : exitHeight;
        st.cellHigh = st.rising ? exitHeight : entryHeight;
        if (TestCellAt_<Symmetric>(st, column, row, o, d)) {
            any = true;
            st.found = 1;
            if (!st.collectAll)
                return true;
        }
        if (exitT >= st.tStop || (column == st.exitColumn && row == st.exitRow))
            break;
        if (!GridTraceAdvance(st, alongX, exitT, last, column, row))
            break;
        entryHeight = o.y + st.t * d.y;
    }
    return any;
}

template <bool Symmetric>
bool SRayGrid::TestCell(SGridTrace& st, int32_t column, int32_t row, const C3dVector& o, const C3dVector& d) const
{
    return TestCellAt_<Symmetric>(st, column, row, o, d);
}

template <bool Symmetric>
bool SRayGrid::TestCellTriangles(SGridTrace& st, int32_t column, int32_t row, const C3dVector& o, const C3dVector& d,
                                 double h00, double h10, double h01, double h11) const
{
    const double x0 = column;
    const double z0 = row;
    const double floor2 = 2.0 * clipFloor;
    // Plane normals (unnormalised) and a corner of each triangle; 2 and 3 mirror 0 and 1.
    const C3dVector normals[4] = {
        C3dVector(h00 - h10, 1.0, h00 - h01), C3dVector(h01 - h11, 1.0, h10 - h11),
        C3dVector(h00 - h10, -1.0, h00 - h01), C3dVector(h01 - h11, -1.0, h10 - h11)};
    const C3dVector corners[4] = {C3dVector(x0, h00, z0), C3dVector(x0 + 1, h10, z0),
                                  C3dVector(x0, floor2 - h00, z0), C3dVector(x0 + 1, floor2 - h10, z0)};
    const double yLow[4] = {Symmetric ? clipFloor : -HUGE_VAL, Symmetric ? clipFloor : -HUGE_VAL,
                            floor2 - clipCeiling, floor2 - clipCeiling};
    const double yHigh[4] = {Symmetric ? clipCeiling : HUGE_VAL, Symmetric ? clipCeiling : HUGE_VAL, clipFloor,
                             clipFloor};
    const int32_t triangles = Symmetric ? 4 : 2;
    int32_t nearest = -1;
    for (int32_t tri = 0; tri < triangles; ++tri) {
        double t = 0.0;
        C3dVector point;
        if (!GridTraceHitTriangle(st, normals[tri], corners[tri], o, d, column, row, (tri & 1) != 0, yLow[tri],
                                  yHigh[tri], t, point))
            continue;
        st.hitPoint = point;
        st.faceNormal = GridTraceUnit(normals[tri].x, normals[tri].y, normals[tri].z);
        st.bestT = t;
        nearest = tri;
        if (st.collectAll && st.crossings && st.scratch) {
            SCrossing& c = *st.scratch;
            c = SCrossing();
            c.distance = t;
            c.hit.objectPoint = point;
            FinishHit(st, column, row, tri);
            if (!InsertHitRecords(1, *st.crossings, st.crossings->Used(), &c))
                st.listFailed = 1;
        }
    }
    if (nearest < 0)
        return false;
    if (!st.collectAll && !st.distanceOnly)
        FinishHit(st, column, row, nearest);
    return true;
}

C3dVector SRayGrid::VertexNormal(int32_t row, int32_t column) const
{
    const double dx = double(HeightSum(row, column + 1)) - double(HeightSum(row, column - 1));
    const double dz = double(HeightSum(row + 1, column)) - double(HeightSum(row - 1, column));
    return GridTraceUnit(-2.0 * dx, 4.0, -2.0 * dz);
}

void SRayGrid::FinishHit(SGridTrace& st, int32_t column, int32_t row, int32_t triangle, const C3dVector* face) const
{
    FinishHitAt_(st, column, row, triangle, face);
}

bool SRayGrid::IsInsideSolid(bool clip, double x, double y, double z) const
{
    if (clip) {
        if (y > clipCeiling + 1e-10)
            return false;
        const double low = symmetric ? 2.0 * clipFloor - clipCeiling : clipFloor;
        if (y < low - 1e-10)
            return false;
    }
    const int32_t n = side;
    if (!base || n < 2 || x < 0 || x > n || z < 0 || z > n)
        return false;
    auto cell = [n](double& c) {
        if (c == n - 1)
            return n - 2;
        if (c > n - 1) {
            c -= 1.0;
            return n - 2;
        }
        return int32_t(std::floor(c));
    };
    const int32_t i = cell(x);
    const int32_t j = cell(z);
    const double h00 = BaseHeight(j, i), h10 = BaseHeight(j, i + 1), h01 = BaseHeight(j + 1, i),
                 h11 = BaseHeight(j + 1, i + 1);
    const double hi = std::max(std::max(h00, h10), std::max(h01, h11));
    const double lo = std::min(std::min(h00, h10), std::min(h01, h11));
    const double floor2 = 2.0 * clipFloor;
    if (y > hi || (symmetric && y < floor2 - hi))
        return false;
    if (y < lo && (!symmetric || y > floor2 - lo))
        return true;
    const double fx = x - i;
    const double fz = z - j;
    const double h = fx + fz < 1.0 ? h00 + fx * (h10 - h00) + fz * (h01 - h00)
                                    : h10 + fz * (h11 - h10) + (1.0 - fx) * (h01 - h11);
    if (y > h || (symmetric && y < floor2 - h))
        return false;
    return true;
}

template bool SRayGrid::WalkBlocks<false>(const C3dVector&, const C3dVector&, int32_t, SGridTrace&) const;
template bool SRayGrid::WalkBlocks<true>(const C3dVector&, const C3dVector&, int32_t, SGridTrace&) const;
template bool SRayGrid::WalkPyramid<false, false>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::WalkPyramid<false, true>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::WalkPyramid<true, false>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::WalkPyramid<true, true>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::WalkBoxes<false>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::WalkBoxes<true>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::WalkBoxes16<false>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::WalkBoxes16<true>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template uint32_t SRayGrid::WalkBoxesPacket<false>(SGridTrace* const[], const C3dVector[], const C3dVector* const[],
                                                   uint32_t) const;
template uint32_t SRayGrid::WalkBoxesPacket<true>(SGridTrace* const[], const C3dVector[], const C3dVector* const[],
                                                  uint32_t) const;
template bool SRayGrid::WalkCells<false>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::WalkCells<true>(SGridTrace&, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::TestCell<false>(SGridTrace&, int32_t, int32_t, const C3dVector&, const C3dVector&) const;
template bool SRayGrid::TestCell<true>(SGridTrace&, int32_t, int32_t, const C3dVector&, const C3dVector&) const;

#if defined(__x86_64__)
#undef QUARN_GRID_BOX_TARGET
#undef QUARN_GRID_BOX_TARGET16
#endif
