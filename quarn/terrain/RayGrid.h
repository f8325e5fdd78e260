#pragma once
// SRayGrid: the record through which a terrain's ray tests and surface queries read its
// elevations. Beside the grid side and the elevation references it keeps a min/max pyramid:
// for blocks of 16 x 16 cells, and on grids that allow it for blocks of 64 or 128 cells above
// them, the lowest and highest elevation any cell corner of the block reaches, so that rays
// skip empty space. An optional displacement grid, computed from the displacement texture of
// the terrain's material, is added to the elevations.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quarn/math/3dVector.h"
#include "quarn/math/WideVectors.h"
#include "quarn/scene/Crossing.h"

class C3dHeightField;

// Where a ray at coordinate o moving by d along one axis reaches lo and hi: (lo - o) / d and
// (hi - o) / d, both divisions in one instruction where the processor has two-lane vectors (every
// ray reaching a terrain waits for them).
inline void GridSlabDistances(double o, double d, double lo, double hi, double& toLow, double& toHigh)
{
#if defined(__SSE2__)
    const __m128d q = _mm_div_pd(_mm_set_pd(hi - o, lo - o), _mm_set1_pd(d));
    toLow = _mm_cvtsd_f64(q);
    toHigh = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
#else
    toLow = (lo - o) / d;
    toHigh = (hi - o) / d;
#endif
}

#if defined(__SSE2__)
// The two vectors (x[0], y[0], z[0]) and (x[1], y[1], z[1]) normalised as C3dVector::Normalize
// does, side by side (the same operations in each lane: the same bits, one square root and
// division to wait for).
[[gnu::always_inline]] inline void GridUnitPair(__m128d x, __m128d y, __m128d z, C3dVector& a, C3dVector& b)
{
    const __m128d squared = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z));
    const __m128d inverse = _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(squared));
    double xs[2], ys[2], zs[2];
    _mm_storeu_pd(xs, _mm_mul_pd(x, inverse));
    _mm_storeu_pd(ys, _mm_mul_pd(y, inverse));
    _mm_storeu_pd(zs, _mm_mul_pd(z, inverse));
    a = C3dVector(xs[0], ys[0], zs[0]);
    b = C3dVector(xs[1], ys[1], zs[1]);
}
#endif

// Lowest and highest corner elevation of one block.
struct SCellRange {
    uint16_t minimum = 0;
    uint16_t maximum = 0;
};

// A two-dimensional array of T in plain memory, row-major.
template <class T>
class C2dArray {
public:
    C2dArray() = default;
    ~C2dArray() { delete[] data_; }
    C2dArray(const C2dArray&) = delete;
    C2dArray& operator=(const C2dArray&) = delete;

    // Room for width x height elements; false (and empty) when memory fails.
    bool Resize(int32_t width, int32_t height);
    void Clear();
    bool IsValid() const { return data_ != nullptr; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    T& At(int32_t column, int32_t row) { return data_[column + row * width_]; }
    const T& At(int32_t column, int32_t row) const { return data_[column + row * width_]; }

private:
    T* data_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// One level of the pyramid.
struct CGrid {
    int32_t level = 0;
    int32_t blockSize = 0;         // cells per block side
    double inverseBlockSize = 0.0;
    int32_t blocksPerRow = 0;
    C2dArray<SCellRange> cellRanges;  // blocksPerRow x blocksPerRow, row = z
};

struct SRayGrid;

// The ranges of the 4 x 4 children of a pyramid block above level 0 (the blocks one level down),
// row by row (index 4 row + column), as floats the box walk loads directly: lowest corners, then
// highest. Children beyond the grid have the range [kHeightNodeNone, -kHeightNodeNone], which no
// ray meets.
constexpr float kHeightNodeNone = 1e30f;
struct alignas(64) SHeightNode {
    float minimum[16];
    float maximum[16];
};

// The same for a block of level 0, whose children are cells: the elevations as they are, one
// cache line a block (the most numerous nodes). Cells beyond the grid have the range [65535, 0].
struct alignas(64) SHeightCellNode {
    uint16_t minimum[16];
    uint16_t maximum[16];
};

// The min/max pyramid the ray walk descends: level k has blocks of 2^(k+1) x 2^(k+1) cells, the
// last level one block over the whole grid. Each block keeps the lowest and highest corner
// elevation of its cells (blocks on the far edge cover only the cells that exist).
class CHeightPyramid {
public:
    static constexpr int32_t kMaxLevels = 16;
    // log2 of the factor between the block sides of neighbouring levels: 4 takes the fewest
    // mispredicted steps on the benchmark terrains once a falling ray moves on to a block's top
    // (2 and 8 take more), and its pyramid is a fifth of the size of 2's.
    static constexpr int32_t kShift = 2;
    // log2 of the cells per block side at a level.
    static constexpr int32_t LevelShift(int32_t level) { return (level + 1) * kShift; }

    CHeightPyramid() = default;
    ~CHeightPyramid() { Clear(); }
    CHeightPyramid(const CHeightPyramid&) = delete;
    CHeightPyramid& operator=(const CHeightPyramid&) = delete;

    // Rebuilds from the record's elevations (base plus displacement); false, and empty, when
    // memory fails or the record has no elevations.
    bool Build(const SRayGrid& grid);
    void Clear();
    int32_t LevelCount() const { return levelCount_; }
    // The grid side the pyramid was built for.
    int32_t Side() const { return side_; }
    // Blocks per row of a level.
    int32_t Width(int32_t level) const { return widths_[level]; }
    const SCellRange& At(int32_t level, int32_t column, int32_t row) const
    {
        return levels_[level][column + row * widths_[level]];
    }
    // The box walk's nodes, built only where the processor runs the box walk: block (column, row)
    // of a level with the ranges of its 4 x 4 children (Node above level 0, CellNode at level 0).
    bool HasNodes() const { return cellNodes_ != nullptr; }
    const SHeightNode& Node(int32_t level, int32_t column, int32_t row) const
    {
        return nodeLevels_[level][column + row * widths_[level]];
    }
    const SHeightCellNode& CellNode(int32_t column, int32_t row) const { return cellNodes_[column + row * widths_[0]]; }
    // Of an undisplaced grid, row by row: 1 / |(-2 dx, 4, -2 dz)| of each vertex not on the
    // border (dx, dz the differences of its neighbours), the factor that makes its normal unit,
    // so that a hit's shading normal waits for no square root or division. Null otherwise.
    const double* VertexInverseLengths() const { return inverseLengths_; }

private:
    bool BuildInverseLengths_(const SRayGrid& grid);
    bool BuildNodes_(const SRayGrid& grid);

    SCellRange* data_ = nullptr;
    double* inverseLengths_ = nullptr;
    SHeightCellNode* cellNodes_ = nullptr;
    SHeightNode* nodes_ = nullptr;
    SHeightNode* nodeLevels_[kMaxLevels] = {};
    SCellRange* levels_[kMaxLevels] = {};
    int32_t widths_[kMaxLevels] = {};
    int32_t levelCount_ = 0;
    int32_t side_ = 0;
};

// The levels a grid of side n gets: the count, and the factor from level 0 to level 1.
struct SRayGridPlan {
    int32_t levels = 0;
    int32_t factor = 0;
};
SRayGridPlan RayGridLevelPlan(int32_t side);

// What the displacement grid is computed from: the material's displacement texture. The
// materials code installs one; without it no terrain is displaced.
class CDisplacementSource {
public:
    virtual ~CDisplacementSource() = default;
    // Whether the terrain's material has a displacement texture; its level and whether that
    // texture is procedural.
    virtual bool HasDisplacement(C3dHeightField& terrain, float& level, bool& procedural) = 0;
    // The texture at the surface point of texture coordinates (u, v): colour through the
    // renderer's output gamma, and the scalar output.
    virtual void Sample(C3dHeightField& terrain, double u, double v, float rgb[3], float& value) = 0;
};

// One running traversal of the elevation grid, in grid space (x = column, z = row, y =
// elevation); each pyramid level walks with its own copy.
struct SGridTrace {
    double t = 0.0;       // where the walk stands (the step walks': the box walk leaves it, the signs
                          // and rising as they were)
    double tStart = 0.0;  // clipped start of the whole traversal
    double tEnd = 0.0;    // clipped end of this walk
    double tStop = 0.0;   // the walk ends at the first step whose exit reaches this
    int32_t entryColumn = 0;
    int32_t entryRow = 0;
    int32_t exitColumn = 0;
    int32_t exitRow = 0;
    int32_t signX = 0;  // signs of the direction's x and z: which boundary comes next
    int32_t signZ = 0;
    int32_t rising = 0;
    double bestT = 0.0;  // the best hit so far
    C3dVector shadingNormal;
    C3dVector faceNormal;
    C3dVector hitPoint;
    uint8_t found = 0;
    uint8_t collectAll = 0;            // every crossing into crossings, not only the nearest hit
    // The nearest hit's shading normal is not wanted, and its face normal is left as the plane's
    // (not unit; TestCaps' normals are unit either way).
    uint8_t distanceOnly = 0;
    CCrossingList* crossings = nullptr;
    SCrossing* scratch = nullptr;      // filled before it is appended
    double inverseX = 0.0;
    double inverseZ = 0.0;
    double cellLow = 0.0;  // the ray's grid height range inside the current cell
    double cellHigh = 0.0;
    uint8_t listFailed = 0;  // a crossing could not be appended
};

// The lanes of a packet of rays as TracePacket takes them.
constexpr uint32_t kGridPacketLanes = 8;
// Only the lanes of the mask are read (and the record is not cleared: it is made for every packet).
struct SGridPacketLanes {
    const C3dVector* origin[kGridPacketLanes];
    const C3dVector* direction[kGridPacketLanes];
    double tNear[kGridPacketLanes];
    double tFar[kGridPacketLanes];
    SGridTrace* state[kGridPacketLanes];
};

struct SRayGrid {
    static constexpr int32_t kMaxLevels = 2;
    static constexpr int32_t kBaseBlockSize = 16;

    static CDisplacementSource* sDisplacementSource;

    SRayGrid() = default;
    // Destroys the levels; the displacement elevations belong to the terrain.
    ~SRayGrid() { ClearLevels(); }
    SRayGrid(const SRayGrid&) = delete;
    SRayGrid& operator=(const SRayGrid&) = delete;

    // Rebuilds the levels for side n (displacement first unless keepDisplacement); 0 or 9.
    // Levels built before a failure stay and are counted. The full pyramid is rebuilt too,
    // unless pyramid refers to another record's, which this record then shares.
    int32_t Build(int32_t n, C3dHeightField* terrain, int32_t keepDisplacement);
    // Takes the levels of a record over the same elevations and displacement (what Build would
    // make of them, without reading the grid again); the pyramid as Build treats it. 0 or 9.
    int32_t CopyLevels(const SRayGrid& from);
    // The cell ranges of one level (level 0 from the elevations, above from the level below).
    bool FillLevel(int32_t level);
    // Recomputes the displacement elevations from the terrain's material; false (keeping any
    // earlier ones) without a displacement texture, false and none when memory fails.
    bool BuildDisplacement(C3dHeightField& terrain);
    void ClearLevels();

    // Elevations at vertex (row j, column i), indices clamped to the grid: base plus
    // displacement saturated at 65535, the same unsaturated, and the base alone.
    uint32_t Height(int32_t j, int32_t i) const
    {
        const int32_t k = Index_(j, i);
        uint32_t h = base[k];
        if (displacement) {
            h += displacement[k];
            if (h > 65535)
                h = 65535;
        }
        return h;
    }
    uint32_t HeightSum(int32_t j, int32_t i) const
    {
        const int32_t k = Index_(j, i);
        return displacement ? uint32_t(base[k]) + displacement[k] : base[k];
    }
    uint32_t BaseHeight(int32_t j, int32_t i) const { return base[Index_(j, i)]; }

    // ---- Ray tests ------------------------------------------------------------------------
    // Height offset between object and grid space: 32767.5 for a plain terrain, 0 symmetric.
    double HeightOffset() const { return symmetric ? 0.0 : 32767.5; }
    // Walks the grid for the object-space ray between tNear and tFar (the pyramid first when
    // useLevels); the hit point (and in collect-all mode every crossing's) comes back in object
    // space. True when a nearest-mode walk found a hit. Inline: one call a ray fewer.
    bool Trace(const C3dVector& origin, double tNear, const C3dVector& direction, double tFar, SGridTrace& state,
               bool useLevels) const
    {
#if defined(__x86_64__)
        if (sBoxWalk)
            return TraceWide_(origin, tNear, direction, tFar, state, useLevels);
#endif
        return TracePlain_(origin, tNear, direction, tFar, state, useLevels);
    }
    // The nearest-hit walks (with the pyramid) of up to eight rays of the thread that owns the
    // record: lane k's object-space ray lanes.origin[k] + t lanes.direction[k] between lanes.tNear[k]
    // and lanes.tFar[k], walked with lanes.state[k], for the lanes of the mask. Falling rays with
    // the same signs of x and z take the box walk together; every lane's hit (found, distance,
    // normals, point) ends as Trace would leave it, bit for bit (a lane without one keeps its
    // point in grid space). The lanes that found a hit.
    // Only where the processor has the box walk's wide vectors (BoxWalkAvailable).
#if defined(__x86_64__)
    [[gnu::target("avx2,fma")]]
#endif
    uint32_t TracePacket(const SGridPacketLanes& lanes, uint32_t mask) const;
    // Entry and exit cell (level -1) or block (a pyramid level) of the walk between the two
    // grid-space points.
    void LocateCells(int32_t level, const C3dVector& exitPoint, SGridTrace& state, const C3dVector& entryPoint) const;
    template <bool Symmetric>
    bool WalkBlocks(const C3dVector& origin, const C3dVector& direction, int32_t level, SGridTrace& state) const;
    // The walk through the full pyramid: down wherever the ray's height range meets a block's,
    // across and up wherever it misses; the cells it reaches are tested as the fine walk does.
    // One copy for rising and one for falling rays: camera and shadow rays alternate, and each
    // copy's branches then learn the pattern of one kind.
    template <bool Symmetric, bool Rising>
    bool WalkPyramid(SGridTrace& state, const C3dVector& origin, const C3dVector& direction) const;
    // The box walk for nearest hits on plain lattices: the 4 x 4 children of a block (blocks or
    // cells) are tested against the ray at once with wide vectors, in single precision widened
    // beyond its rounding, and those the ray may meet are visited nearest first; cells get the
    // exact test of the other walks, so hits are theirs. Falling rays go from the block over the
    // whole grid down, rising ones up from their first cell. Taken where the processor has the
    // vector units and the bit instructions (BMI, BMI2: three-operand shifts, the lowest bit
    // cleared in one) that the single walk is built for (BoxWalkAvailable) unless switched off.
    static bool BoxWalkAvailable()
    {
        return WideVectorsAvailable() && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    }
    // Switches the box walk on (where available) or off; returns whether it is now on.
    static bool SetBoxWalk(bool on);
    // Whether the processor also has the 512-bit vectors, with which a single ray's box walk
    // tests all 16 children of a node in one vector, already in nearest-first order (the same
    // tests lane for lane, so the same walk and hits); SetBoxWalk16 switches that walk on (where
    // available) or off and returns whether it is now on.
    static bool BoxWalk16Available();
    static bool SetBoxWalk16(bool on);
    template <bool Falling>
#if defined(__x86_64__)
    [[gnu::target("avx2,fma,bmi,bmi2")]]
#endif
    bool WalkBoxes(SGridTrace& state, const C3dVector& origin, const C3dVector& direction) const;
    template <bool Falling>
#if defined(__x86_64__)
    [[gnu::target("avx2,fma,avx512f")]]
#endif
    bool WalkBoxes16(SGridTrace& state, const C3dVector& origin, const C3dVector& direction) const;
    // The box walk of rays that all fall or all rise, with the same signs of x and z, lanes of
    // the mask (at least one), in grid space, from the node that holds every lane's walk down: a
    // node is entered when any lane may meet it, each lane tests only the nodes its own walk tests
    // and its own cells in its own order (a rising lane, which WalkBoxes walks up from its first
    // cell, only the children on from there), and stops at its first hit as WalkBoxes does. The
    // lanes that found a hit.
    template <bool Falling>
#if defined(__x86_64__)
    [[gnu::target("avx2,fma")]]
#endif
    uint32_t WalkBoxesPacket(SGridTrace* const states[], const C3dVector origins[], const C3dVector* const directions[],
                             uint32_t mask) const;
    template <bool Symmetric>
    bool WalkCells(SGridTrace& state, const C3dVector& origin, const C3dVector& direction) const;
    template <bool Symmetric>
    bool TestCell(SGridTrace& state, int32_t column, int32_t row, const C3dVector& origin,
                  const C3dVector& direction) const;
    // The triangle tests of every crossing, and of symmetric lattices: kept out of TestCell, whose
    // common case (the nearest hit on a regular lattice) then runs without their stack frame.
    template <bool Symmetric>
    [[gnu::noinline]] bool TestCellTriangles(SGridTrace& state, int32_t column, int32_t row, const C3dVector& origin,
                                             const C3dVector& direction, double h00, double h10, double h01,
                                             double h11) const;
    // Shading normal of the hit in triangle (0..3) of the cell, from the vertex normals, and
    // with face the face normal from that plane normal, normalised together; in collect-all
    // mode also the scratch crossing's surface values.
    void FinishHit(SGridTrace& state, int32_t column, int32_t row, int32_t triangle,
                   const C3dVector* face = nullptr) const;
    C3dVector VertexNormal(int32_t row, int32_t column) const;
    // Whether the grid-space point lies in the terrain's solid (clipped to its height range
    // when clip).
    bool IsInsideSolid(bool clip, double x, double y, double z) const;

    // The surface over grid position (x, z) from the base elevations: height in grid units,
    // the unit face normal of the cell's triangle and the blended unit shading normal. False
    // when the height lies outside the clip range.
    bool SurfaceAt(double& height, C3dVector& faceNormal, C3dVector& shadingNormal, double x, double z) const;

    int32_t side = 0;
    CGrid levels[kMaxLevels];
    const uint16_t* base = nullptr;
    uint16_t* displacement = nullptr;
    uint8_t symmetric = 0;
    double clipFloor = 0.0;
    double clipCeiling = 0.0;
    uint32_t levelCount = 0;
    // The full pyramid the walk reads: this record's own, or another record's on the same
    // elevations (render threads share one).
    const CHeightPyramid* pyramid = nullptr;
    CHeightPyramid ownPyramid;
    // The nearest-hit test's walk state, reused from ray to ray by the one thread that owns this
    // record: a fresh one would be cleared on every ray. Trace sets what each walk reads. It is
    // written on every ray, so two cache lines' worth of bytes on either side keep it off the
    // lines that other threads read on every ray (the pyramid above, the next thread's record
    // below), and off the pairs of lines the processor fetches together, whatever the record's
    // alignment.
    unsigned char nearestTraceBefore[128] = {};
    SGridTrace nearestTrace;
    // The same for the lanes of a packet of rays (TracePacket's callers).
    SGridTrace packetTraces[kGridPacketLanes];
    unsigned char nearestTraceAfter[128] = {};

private:
    static bool sBoxWalk;
    static bool sBoxWalk16;

    // The body of WalkBoxes and WalkBoxes16, with the node test (Boxes) of each.
    template <bool Falling, class Boxes>
    bool WalkBoxesWith_(SGridTrace& state, const C3dVector& origin, const C3dVector& direction) const;

    // A cell's corner elevations (h00 at its column and row, h10 one column on) and their range.
    struct SCellCorners {
        double h00, h10, h01, h11;
        double low, high;
    };
    template <bool Symmetric>
    SCellCorners CellCorners_(int32_t column, int32_t row) const;
    // Nearest: the walk's state is known to ask for the nearest hit alone (the box walks), so
    // that the walk holds no call to the other triangle tests, around which it would have to
    // keep its vector registers in memory.
    template <bool Symmetric, bool Nearest = false>
    bool TestCellAt_(SGridTrace& state, int32_t column, int32_t row, const C3dVector& origin,
                     const C3dVector& direction) const;
    // The same with the cell's corners read (the lanes of a packet that reach a cell share them).
    template <bool Symmetric, bool Nearest = false>
    bool TestCellCorners_(SGridTrace& state, int32_t column, int32_t row, const C3dVector& origin,
                          const C3dVector& direction, const SCellCorners& corners) const;
    // FinishHit's body, inlined into the walks' cell tests.
    void FinishHitAt_(SGridTrace& state, int32_t column, int32_t row, int32_t triangle, const C3dVector* face) const;
    // Trace in its three steps: the set-up (the walk to take, kNone when nothing can be found;
    // the grid-space origin), the walk, and the hit point back into object space.
    enum class EGridWalk : uint8_t { kNone, kBoxesFalling, kBoxesRising, kPyramid, kBlocks, kCells };
    // What the set-up reads of the record, the same for every ray (formed once a packet): the
    // shift into grid space, the height slab, and the walk a nearest-hit ray takes (kNone when the
    // record has no elevations; the box walk still only for rays it suits).
    struct STraceSetUp {
        double half, offset;
        double low, high;
        bool boxes;      // the box walk for the rays it suits
        EGridWalk walk;  // for the others
    };
    STraceSetUp TraceSetUp_(bool useLevels) const;
    template <bool Wide>
    EGridWalk BeginTrace_(const STraceSetUp& setUp, const C3dVector& origin, double tNear, const C3dVector& direction,
                          double tFar, SGridTrace& state, C3dVector& gridOrigin) const;
    bool RunWalk_(EGridWalk walk, SGridTrace& state, const C3dVector& o, const C3dVector& d) const;
    template <bool Wide>
    bool TraceWith_(const C3dVector& origin, double tNear, const C3dVector& direction, double tFar, SGridTrace& state,
                    bool useLevels) const;
    bool TracePlain_(const C3dVector& origin, double tNear, const C3dVector& direction, double tFar, SGridTrace& state,
                     bool useLevels) const;
    // Trace's body, entered as TracePacket enters each lane (its divisions in one wide
    // instruction, the same bits): only where the processor has the wide vectors.
#if defined(__x86_64__)
    [[gnu::target("avx2,fma")]]
#endif
    bool TraceWide_(const C3dVector& origin, double tNear, const C3dVector& direction, double tFar, SGridTrace& state,
                    bool useLevels) const;
    void EndTrace_(const STraceSetUp& setUp, SGridTrace& state, uint32_t firstCrossing) const;
    int32_t BuildPyramid_();
    int32_t Index_(int32_t j, int32_t i) const
    {
        j = j < 0 ? 0 : (j >= side ? side - 1 : j);
        i = i < 0 ? 0 : (i >= side ? side - 1 : i);
        return i + j * side;
    }
};
