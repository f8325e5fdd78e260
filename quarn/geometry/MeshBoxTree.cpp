// The box tree of a triangle mesh: a hierarchy of boxes over the faces that the nearest-hit test
// walks. Built by binned surface-area splits on up to 8 threads from each face's box, widened
// beyond the reach of the face test's edge tolerance, so that a ray that misses a node's box
// cannot hit a face below it.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/MeshBuildParts.h"
#include "quarn/math/WideVectors.h"

namespace {

// A face as the build sorts it: its box and, in the fourth lane of the low side, its index
// (read through FaceOf; the box's lanes are loaded with that lane cleared).
struct alignas(16) STreeRef {
    float lo[4];
    float hi[4];
};

uint32_t FaceOf(const STreeRef& r)
{
    uint32_t face;
    std::memcpy(&face, &r.lo[3], sizeof face);
    return face;
}

// Four floats, of which the build uses the first three (x, y, z); 16-byte aligned when loaded.
struct STreeVec {
#if defined(__SSE2__)
    __m128 v;
    // The first three lanes of p; the fourth 0.
    static STreeVec Load(const float* p)
    {
        return {_mm_and_ps(_mm_load_ps(p), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)))};
    }
    static STreeVec All(float f) { return {_mm_set1_ps(f)}; }
    friend STreeVec Min(STreeVec a, STreeVec b) { return {_mm_min_ps(a.v, b.v)}; }
    friend STreeVec Max(STreeVec a, STreeVec b) { return {_mm_max_ps(a.v, b.v)}; }
    friend STreeVec operator+(STreeVec a, STreeVec b) { return {_mm_add_ps(a.v, b.v)}; }
    friend STreeVec operator-(STreeVec a, STreeVec b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend STreeVec operator*(STreeVec a, STreeVec b) { return {_mm_mul_ps(a.v, b.v)}; }
    // The lanes that are finite, the others 0.
    STreeVec Finite() const { return {_mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps()))}; }
    void Store(float* p) const { _mm_storeu_ps(p, v); }
#else
    float v[4];
    static STreeVec Load(const float* p) { return {{p[0], p[1], p[2], 0.0f}}; }
    static STreeVec All(float f) { return {{f, f, f, f}}; }
    template <class Op>
    static STreeVec Lanes(STreeVec a, STreeVec b, Op op)
    {
        return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
    }
    friend STreeVec Min(STreeVec a, STreeVec b) { return Lanes(a, b, [](float x, float y) { return x < y ? x : y; }); }
    friend STreeVec Max(STreeVec a, STreeVec b) { return Lanes(a, b, [](float x, float y) { return x > y ? x : y; }); }
    friend STreeVec operator+(STreeVec a, STreeVec b) { return Lanes(a, b, [](float x, float y) { return x + y; }); }
    friend STreeVec operator-(STreeVec a, STreeVec b) { return Lanes(a, b, [](float x, float y) { return x - y; }); }
    friend STreeVec operator*(STreeVec a, STreeVec b) { return Lanes(a, b, [](float x, float y) { return x * y; }); }
    STreeVec Finite() const
    {
        STreeVec r = *this;
        for (float& f : r.v)
            f = std::isfinite(f) ? f : 0.0f;
        return r;
    }
    void Store(float* p) const { std::copy(v, v + 4, p); }
#endif
};

constexpr int kTreeBins = 16;
// Beyond kTreeMedianDepth nodes of at most this many faces are leaves.
constexpr size_t kTreeLeafMost = 4;
// Nodes of at most this many faces are split at the middle of their centres' widest spread
// (cheaper to find than the surface-area split, and nearly as good in the lower levels);
// those of at most kTreeSmallLeaf faces are leaves.
constexpr size_t kTreeSmallNode = 256;
constexpr size_t kTreeSmallLeaf = 2;
static_assert(kTreeLeafMost <= SMeshTreeNode::kCountMost && kTreeSmallLeaf <= kTreeLeafMost);
// Nodes above this depth with at least kTreeThreadLeast faces split their parts side by side on
// the build threads; the root's boxes are gathered by several threads.
constexpr uint32_t kTreeThreadDepth = 3;
constexpr size_t kTreeThreadLeast = 16384;
// The children of nodes above this depth with at least kTreeTaskLeast faces are built as tasks,
// which the build's threads take, the largest first, so that they finish close together.
constexpr uint32_t kTreeTaskDepth = 9;
constexpr size_t kTreeTaskLeast = 4096;
// A node built on its parent's thread gives back its refs' pages once its whole subtree is
// built, if it has at least this many faces (fewer hold a page or two, not worth a call).
constexpr size_t kTreeReleaseLeast = 1024;
// At most this many tasks: every child of the nodes above kTreeTaskDepth (1 + 8 + 64 of them).
constexpr size_t kTreeTaskMost = 8 + 64 + 512;
constexpr size_t kTreeParallelBinLeast = size_t(1) << 18;
// From this depth on nodes are split at their middle face, so that no path gets deeper than
// this plus 32 levels.
constexpr uint32_t kTreeMedianDepth = 40;
// Node slots taken at once by a thread of the build.
constexpr size_t kTreeNodeBlock = 256;
constexpr size_t kTreeBuildThreads = size_t(1) << kTreeThreadDepth;

double TreeAxis(const C3dVector& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The box of a face's corners widened by far more than the face test's barycentric tolerance
// (1e-6 of the edges) and the rounding of its hit point, in floats rounded outwards.
void TreeFaceBox(const C3dVector corner[3], STreeRef& ref)
{
    double lo[3], hi[3], extent = 0.0, magnitude = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double a = TreeAxis(corner[0], axis), b = TreeAxis(corner[1], axis), c = TreeAxis(corner[2], axis);
        lo[axis] = MeshLeast3(a, b, c);
        hi[axis] = MeshMost3(a, b, c);
        extent = std::max(extent, hi[axis] - lo[axis]);
        magnitude = MeshMost3(magnitude, std::fabs(lo[axis]), std::fabs(hi[axis]));
    }
    const double margin = 1e-5 * extent + 1e-9 * magnitude + 1e-12;
    for (int axis = 0; axis < 3; ++axis) {
        ref.lo[axis] = MeshFloatBelow(lo[axis] - margin);
        ref.hi[axis] = MeshFloatAbove(hi[axis] + margin);
    }
    ref.hi[3] = 0.0f;
}

// Whether a face can be hit at all: corners in the table and finite, a non-zero normal (the
// face's own, which its test reads).
bool TreeFaceCounts(const SMeshFace& f, const platform::CHugePageVector<C3dVector>& vertices)
{
    for (int32_t i : f.vertex) {
        if (i < 0 || size_t(i) >= vertices.size())
            return false;
        const C3dVector& v = vertices[size_t(i)];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return false;
    }
    return f.faceNormal.x != 0.0 || f.faceNormal.y != 0.0 || f.faceNormal.z != 0.0;
}

// The centre of a face's box (doubled); 0 on an axis where the box reaches infinity.
STreeVec TreeCentre(const STreeRef& r) { return (STreeVec::Load(r.lo) + STreeVec::Load(r.hi)).Finite(); }

struct STreeBounds {
    STreeBounds() : lo(STreeVec::All(std::numeric_limits<float>::infinity())), hi(STreeVec::All(-std::numeric_limits<float>::infinity())) {}
    STreeVec lo;
    STreeVec hi;
    void Grow(STreeVec l, STreeVec h)
    {
        lo = Min(lo, l);
        hi = Max(hi, h);
    }
    void Grow(const STreeBounds& b) { Grow(b.lo, b.hi); }
    float Lo(int axis) const { return Lane(lo, axis); }
    float Hi(int axis) const { return Lane(hi, axis); }
    static float Lane(STreeVec v, int axis)
    {
        float f[4];
        v.Store(f);
        return f[axis];
    }
    // Half the surface area; 0 for an empty box. Infinite boxes count as very large.
    float HalfArea() const
    {
        float l[4], h[4], e[3];
        lo.Store(l);
        hi.Store(h);
#pragma GCC unroll 3
        for (int axis = 0; axis < 3; ++axis)
            e[axis] = std::min(std::max(h[axis] - l[axis], 0.0f), 1e18f);
        return e[0] * e[1] + e[1] * e[2] + e[2] * e[0];
    }
};

// The bins of one node on each axis: the box of their faces and their count. Only the first
// bins (as many as the map uses) are set up.
struct STreeBinning {
    explicit STreeBinning(int used = kTreeBins)
    {
        const STreeBounds empty;
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < used; ++k) {
                lo[axis][k] = empty.lo;
                hi[axis][k] = empty.hi;
                count[axis][k] = 0;
            }
    }
    STreeBounds Box(int axis, int k) const
    {
        STreeBounds b;
        b.lo = lo[axis][k];
        b.hi = hi[axis][k];
        return b;
    }
    void Grow(int axis, int k, STreeVec l, STreeVec h)
    {
        lo[axis][k] = Min(lo[axis][k], l);
        hi[axis][k] = Max(hi[axis][k], h);
    }
    STreeVec lo[3][kTreeBins];
    STreeVec hi[3][kTreeBins];
    size_t count[3][kTreeBins];
};

// Where the centres of a node's faces go among the bins of each axis: as many bins as faces, at
// most kTreeBins.
struct STreeBinMap {
    // No bins: a node split without the surface-area estimate sets none up.
    STreeBinMap() : used(0) {}
    STreeBinMap(const STreeBounds& centres, size_t count) : used(int(std::min<size_t>(count, kTreeBins)))
    {
        float lo[4], hi[4];
        alignas(16) float scale[4] = {0, 0, 0, 0};
        centres.lo.Store(lo);
        centres.hi.Store(hi);
#pragma GCC unroll 3
        for (int axis = 0; axis < 3; ++axis) {
            const float extent = hi[axis] - lo[axis];
            scale[axis] = extent > 0.0f ? float(used) * 0.99999f / extent : 0.0f;
        }
        origin = centres.lo;
        factor = STreeVec::Load(scale);
    }
    // The bin of a face's centre on each axis.
    void Bins(STreeVec centre, int32_t bin[4]) const
    {
        const STreeVec b = Min(Max((centre - origin) * factor, STreeVec::All(0.0f)),
                               STreeVec::All(float(used - 1)));
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bin), _mm_cvttps_epi32(b.v));
#else
        for (int axis = 0; axis < 4; ++axis)
            bin[axis] = int32_t(b.v[axis]);
#endif
    }
    int used;
    STreeVec origin;
    STreeVec factor;
};

#if defined(__x86_64__)
// Binning with eight-lane vectors. A bin keeps its box as (low x, y, z, -, -high x, y, z, -), so
// that one minimum grows both sides. The faces are dealt to four sets as the narrow binning deals
// them and merged in the same order, each minimum with its operands in the same order as the
// narrow one's minimum and maximum, so that both give the same bits.
struct alignas(32) STreeWideSet {
    float box[3][kTreeBins][8];
    uint32_t count[3][kTreeBins];
};

__attribute__((target("avx2"))) inline void TreeWideAdd(const STreeRef& r, STreeWideSet& set, __m128 origin,
                                                          __m128 factor, __m128 top)
{
    const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 lo = _mm_and_ps(_mm_load_ps(r.lo), keep), hi = _mm_and_ps(_mm_load_ps(r.hi), keep);
    __m128 centre = _mm_add_ps(lo, hi);
    centre = _mm_and_ps(centre, _mm_cmpeq_ps(_mm_sub_ps(centre, centre), _mm_setzero_ps()));
    const __m128i bin = _mm_cvttps_epi32(
        _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(centre, origin), factor), _mm_setzero_ps()), top));
    const __m256 sides = _mm256_xor_ps(_mm256_loadu_ps(r.lo), _mm256_setr_ps(0, 0, 0, 0, -0.0f, -0.0f, -0.0f, -0.0f));
    const int32_t slot[3] = {_mm_cvtsi128_si32(bin), _mm_extract_epi32(bin, 1), _mm_extract_epi32(bin, 2)};
#pragma GCC unroll 3
    for (int axis = 0; axis < 3; ++axis) {
        float* box = set.box[axis][slot[axis]];
        _mm256_store_ps(box, _mm256_min_ps(_mm256_load_ps(box), sides));
        ++set.count[axis][slot[axis]];
    }
}

// Bins refs [from, to) into out, whose first map.used bins of each axis are empty.
__attribute__((target("avx2"))) void TreeBinWide(const STreeRef* refs, size_t from, size_t to,
                                                   const STreeBinMap& map, STreeBinning& out)
{
    STreeWideSet sets[4];
    const __m256 empty = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    for (STreeWideSet& set : sets)
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < map.used; ++k) {
                _mm256_store_ps(set.box[axis][k], empty);
                set.count[axis][k] = 0;
            }
    const __m128 origin = map.origin.v, factor = map.factor.v, top = _mm_set1_ps(float(map.used - 1));
    size_t i = from;
    for (; i + 3 < to; i += 4) {
        TreeWideAdd(refs[i], sets[0], origin, factor, top);
        TreeWideAdd(refs[i + 1], sets[1], origin, factor, top);
        TreeWideAdd(refs[i + 2], sets[2], origin, factor, top);
        TreeWideAdd(refs[i + 3], sets[3], origin, factor, top);
    }
    for (; i < to; ++i)
        TreeWideAdd(refs[i], sets[0], origin, factor, top);
    const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < map.used; ++k) {
            __m256 box = _mm256_load_ps(sets[0].box[axis][k]);
            uint32_t n = sets[0].count[axis][k];
            for (int m = 1; m < 4; ++m) {
                box = _mm256_min_ps(box, _mm256_load_ps(sets[m].box[axis][k]));
                n += sets[m].count[axis][k];
            }
            out.lo[axis][k] = {_mm_and_ps(_mm256_castps256_ps128(box), keep)};
            out.hi[axis][k] = {_mm_and_ps(_mm_xor_ps(_mm256_extractf128_ps(box, 1), sign), keep)};
            out.count[axis][k] = n;
        }
}

// Whether the wide binning is used: the processor has it and the tests have not turned it off.
bool TreeBinsWide()
{
    return WideVectorsAvailable() && MeshBuildWideAllowed().load(std::memory_order_relaxed);
}
#else
bool TreeBinsWide() { return false; }
#endif

#if defined(__x86_64__)
// The lanes of a four-lane double mask as four 32-bit lanes.
__attribute__((target("avx2"))) inline __m128 TreeNarrowMask(__m256d mask)
{
    const __m128i lanes = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(_mm256_movemask_pd(mask)), lanes), lanes));
}

// The finite lanes.
__attribute__((target("avx2"))) inline __m256d TreeFiniteLanes(__m256d v)
{
    return _mm256_cmp_pd(_mm256_sub_pd(v, v), _mm256_setzero_pd(), _CMP_EQ_OQ);
}

// The faces [begin, end) that can be hit gathered into out as the one-face-at-a-time gather
// does (TreeFaceCounts, TreeFaceBox, the boxes grown in face order), a face's corners in four-lane
// vectors: each step the narrow one takes lane by lane, in the same order of operands, so that
// both give the same bits. Answers how many refs it wrote.
__attribute__((target("avx2"))) size_t TreeGatherWide(const SMeshFace* faces, size_t begin, size_t end,
                                                        const C3dVector* vertices, size_t vertexCount, STreeRef* out,
                                                        STreeBounds& box, STreeBounds& centres)
{
    const __m256i three = _mm256_set_epi64x(0, -1, -1, -1);
    const __m256d magnitudeMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128i one = _mm_set1_epi32(1);
    size_t at = 0;
    for (size_t i = begin; i < end; ++i) {
        const SMeshFace& f = faces[i];
        bool inTable = true;
#pragma GCC unroll 3
        for (int32_t v : f.vertex)
            inTable &= v >= 0 && size_t(v) < vertexCount;
        if (!inTable)
            continue;
        const __m256d a = _mm256_maskload_pd(&vertices[size_t(f.vertex[0])].x, three);
        const __m256d b = _mm256_maskload_pd(&vertices[size_t(f.vertex[1])].x, three);
        const __m256d c = _mm256_maskload_pd(&vertices[size_t(f.vertex[2])].x, three);
        if (_mm256_movemask_pd(_mm256_and_pd(_mm256_and_pd(TreeFiniteLanes(a), TreeFiniteLanes(b)), TreeFiniteLanes(c))) != 0xF ||
            !(f.faceNormal.x != 0.0 || f.faceNormal.y != 0.0 || f.faceNormal.z != 0.0))
            continue;
        // MeshLeast3 and MeshMost3 of the corners, lane by lane.
        const __m256d lo = _mm256_min_pd(c, _mm256_min_pd(b, a));
        const __m256d hi = _mm256_max_pd(c, _mm256_max_pd(b, a));
        // The largest extent and magnitude (the fourth lanes are 0): values of 0 or more, whose
        // largest is the same whichever order they are taken in.
        const __m256d extents = _mm256_sub_pd(hi, lo);
        const __m256d magnitudes = _mm256_max_pd(_mm256_and_pd(lo, magnitudeMask), _mm256_and_pd(hi, magnitudeMask));
        const __m128d e2 = _mm_max_pd(_mm256_castpd256_pd128(extents), _mm256_extractf128_pd(extents, 1));
        const __m128d m2 = _mm_max_pd(_mm256_castpd256_pd128(magnitudes), _mm256_extractf128_pd(magnitudes, 1));
        const double extent = std::max(_mm_cvtsd_f64(e2), _mm_cvtsd_f64(_mm_unpackhi_pd(e2, e2)));
        const double magnitude = std::max(_mm_cvtsd_f64(m2), _mm_cvtsd_f64(_mm_unpackhi_pd(m2, m2)));
        const __m256d margin = _mm256_set1_pd(1e-5 * extent + 1e-9 * magnitude + 1e-12);
        // MeshFloatBelow and MeshFloatAbove of the widened sides.
        const __m256d vlo = _mm256_sub_pd(lo, margin), vhi = _mm256_add_pd(hi, margin);
        const __m128 flo = _mm256_cvtpd_ps(vlo), fhi = _mm256_cvtpd_ps(vhi);
        const __m128i glo = _mm_castps_si128(_mm_xor_ps(_mm_add_ps(_mm_xor_ps(flo, sign), _mm_setzero_ps()), sign));
        const __m128i ghi = _mm_castps_si128(_mm_add_ps(fhi, _mm_setzero_ps()));
        const __m128 below =
            _mm_castsi128_ps(_mm_add_epi32(_mm_sub_epi32(glo, one), _mm_slli_epi32(_mm_srli_epi32(glo, 31), 1)));
        const __m128 above =
            _mm_castsi128_ps(_mm_sub_epi32(_mm_add_epi32(ghi, one), _mm_slli_epi32(_mm_srli_epi32(ghi, 31), 1)));
        const __m128 sideLo = _mm_blendv_ps(flo, below, TreeNarrowMask(_mm256_cmp_pd(_mm256_cvtps_pd(flo), vlo, _CMP_GT_OQ)));
        const __m128 sideHi = _mm_blendv_ps(fhi, above, TreeNarrowMask(_mm256_cmp_pd(_mm256_cvtps_pd(fhi), vhi, _CMP_LT_OQ)));
        STreeRef& r = out[at++];
        _mm_store_ps(r.lo, _mm_castsi128_ps(_mm_insert_epi32(_mm_castps_si128(sideLo), int32_t(uint32_t(i)), 3)));
        _mm_store_ps(r.hi, _mm_blend_ps(sideHi, _mm_setzero_ps(), 8));
        box.Grow(STreeVec::Load(r.lo), STreeVec::Load(r.hi));
        const STreeVec centre = TreeCentre(r);
        centres.Grow(centre, centre);
    }
    return at;
}
#endif

// Whether a node of count faces at a depth is a leaf.
bool TreeIsLeaf(size_t count, uint32_t depth)
{
    return count <= (depth < kTreeMedianDepth ? kTreeSmallLeaf : kTreeLeafMost);
}

// Whether count faces at a depth fit the leaves of one node. A node of more faces does not split
// such a part of its range further but makes it a node of its own: split among the parent's
// children, the faces of a part that small would fill only a few children of the nodes below.
bool TreeFitsOneNode(size_t count, uint32_t depth)
{
    return count <= SMeshTreeNode::kWidth * (depth < kTreeMedianDepth ? kTreeSmallLeaf : kTreeLeafMost);
}

class CMeshTreeBuild {
public:
    // A thread's run of node slots.
    struct SBlock {
        size_t next = 0;
        size_t end = 0;
    };
    // A range of refs with its box and the box of its centres.
    struct SRange {
        size_t begin = 0;
        size_t end = 0;
        STreeBounds box;
        STreeBounds centres;
    };

    // Builds the tree over refs into nodes, listing the leaves' faces in faces (one per ref).
    // releaseRefs: the refs lie in a large block, whose pages a finished task gives back.
    CMeshTreeBuild(STreeRef* refs, uint32_t* faces, SMeshTreeNode* nodes, size_t capacity, bool releaseRefs)
        : refs_(refs), faces_(faces), nodes_(nodes), capacity_(capacity), releaseRefs_(releaseRefs)
    {
    }

    // Builds the tree over the range of all refs, the root's node on this thread and the rest
    // on up to `threads` threads (this one among them).
    void BuildAll(const SRange& all, uint32_t threads);
    // Builds node `node`, whose children hold the range: the range split in two, each part that
    // is not a leaf split again, kLevels times over. depth counts the two-way splits above the
    // range. Answers whether it handed a part of the range to the threads as a task (true) or
    // built all of it (false), after which the range's refs are no longer read.
    bool Build(uint32_t node, const SRange& range, uint32_t depth, SBlock& block);
    size_t SlotsUsed() const { return std::min(nextSlot_.load(), capacity_); }
    bool Failed() const { return failed_.load(); }

private:
    struct STask {
        uint32_t node = 0;
        uint32_t depth = 0;
        SRange range;
    };
    static bool Smaller_(const STask& a, const STask& b)
    {
        return a.range.end - a.range.begin < b.range.end - b.range.begin;
    }
    // Hands a subtree to the threads; false (build it here) when the task list is full.
    bool Queue_(uint32_t node, const SRange& range, uint32_t depth);
    // Builds the queued subtrees, the largest first, until none is left and none can come.
    void Work_(SBlock& block);
    bool TakeNode_(SBlock& block, uint32_t& index);
    void Bin_(size_t begin, size_t end, uint32_t depth, const STreeBinMap& map, STreeBinning& out) const;
    // Splits a range that is not a leaf in two, by the cheapest surface-area split or at the
    // middle of the centres' widest spread.
    void Split_(const SRange& range, uint32_t depth, SRange& left, SRange& right) const;
    // Splits refs [begin, end) into those that go left and the rest; the box and the centres'
    // box of each side in left and right. Returns where the right side begins.
    template <class GoesLeft>
    size_t Partition_(size_t begin, size_t end, GoesLeft&& goesLeft, SRange& left, SRange& right) const;
    // The same partition, refs in the same places, on `parts` threads; false (nothing done) when
    // memory for the sides' marks cannot be had.
    template <class GoesLeft>
    bool PartitionParts_(size_t begin, size_t end, uint32_t parts, GoesLeft&& goesLeft, SRange& left,
                         SRange& right, size_t& middle) const;
    // Partition_ on as many threads as a node of its size and depth gathers its bins on.
    template <class GoesLeft>
    size_t PartitionAny_(size_t begin, size_t end, uint32_t depth, GoesLeft&& goesLeft, SRange& left,
                         SRange& right) const;
    // Builds the children's nodes on this thread, handing some to threads of their own near the root.
    bool BuildChildren_(const uint32_t node[], const SRange child[], const uint32_t depth[], int count,
                        uint32_t parentDepth, SBlock& block);
    // Gives the pages of a built range's refs back to the system (releaseRefs_ only).
    void ReleaseRefs_(const SRange& range) const;

    STreeRef* refs_;
    uint32_t* faces_;
    SMeshTreeNode* nodes_;
    size_t capacity_;
    bool releaseRefs_;
    std::atomic<size_t> nextSlot_{1};  // node 0 is the root
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<STask> tasks_;  // a heap, the largest on top; never grown past its reserve
    uint32_t building_ = 0;     // tasks (and the root) being built, which may queue more
};

// Room for ranges of which each is written before it is read: their boxes are not set up first
// (a node's build holds 32 of them).
template <size_t N>
class CTreeRangeRoom {
public:
    using SRange = CMeshTreeBuild::SRange;
    static_assert(std::is_trivially_copyable_v<SRange> && std::is_trivially_destructible_v<SRange>);
    SRange& operator[](size_t i) { return Ranges()[i]; }
    SRange* Ranges() { return std::launder(reinterpret_cast<SRange*>(bytes_)); }

private:
    alignas(SRange) unsigned char bytes_[N * sizeof(SRange)];
};

void TreeGrow(CMeshTreeBuild::SRange& side, const STreeRef& r, STreeVec c)
{
    side.box.Grow(STreeVec::Load(r.lo), STreeVec::Load(r.hi));
    side.centres.Grow(c, c);
}

bool CMeshTreeBuild::TakeNode_(SBlock& block, uint32_t& index)
{
    if (block.next + 1 > block.end) {
        const size_t base = nextSlot_.fetch_add(kTreeNodeBlock);
        if (base + kTreeNodeBlock > capacity_)
            return false;
        block.next = base;
        block.end = base + kTreeNodeBlock;
    }
    index = uint32_t(block.next);
    block.next += 1;
    return true;
}

// How many threads gather the bins of a node: several only for the largest nodes near the root,
// whose children do not yet run on threads of their own.
uint32_t TreeGatherParts(size_t count, uint32_t depth)
{
    if (count < kTreeParallelBinLeast || depth >= kTreeThreadDepth)
        return 1;
    return std::max<uint32_t>(1, MeshBuildParts(count, kTreeParallelBinLeast / 4) >> depth);
}

void CMeshTreeBuild::Bin_(size_t begin, size_t end, uint32_t depth, const STreeBinMap& map, STreeBinning& out) const
{
    // Neighbouring faces mostly fall in the same bins: four interleaved runs of faces are
    // gathered apart and merged, so that a bin's update seldom waits on the one before.
    [[maybe_unused]] const bool wide = TreeBinsWide();
    const auto bin = [&](size_t from, size_t to, STreeBinning& b) {
#if defined(__x86_64__)
        if (wide) {
            TreeBinWide(refs_, from, to, map, b);
            return;
        }
#endif
        STreeBinning more[3] = {STreeBinning(map.used), STreeBinning(map.used), STreeBinning(map.used)};
        const auto add = [&map](const STreeRef& r, STreeBinning& into) {
            int32_t slot[4];
            map.Bins(TreeCentre(r), slot);
            const STreeVec lo = STreeVec::Load(r.lo), hi = STreeVec::Load(r.hi);
            for (int axis = 0; axis < 3; ++axis) {
                into.Grow(axis, slot[axis], lo, hi);
                ++into.count[axis][slot[axis]];
            }
        };
        size_t i = from;
        for (; i + 3 < to; i += 4) {
            add(refs_[i], b);
            add(refs_[i + 1], more[0]);
            add(refs_[i + 2], more[1]);
            add(refs_[i + 3], more[2]);
        }
        for (; i < to; ++i)
            add(refs_[i], b);
        for (const STreeBinning& m : more)
            for (int axis = 0; axis < 3; ++axis)
                for (int k = 0; k < map.used; ++k) {
                    b.Grow(axis, k, m.lo[axis][k], m.hi[axis][k]);
                    b.count[axis][k] += m.count[axis][k];
                }
    };
    const uint32_t parts = TreeGatherParts(end - begin, depth);
    if (parts == 1) {
        bin(begin, end, out);
        return;
    }
    STreeBinning partBins[kTreeBuildThreads];  // the root's: all bins used
    // Each part bins into its own copy on its stack and stores it once: neighbouring parts'
    // bins share cache lines.
    RunMeshBuildParts(end - begin, parts, [&](uint32_t part, size_t from, size_t to) {
        STreeBinning own;
        bin(begin + from, begin + to, own);
        partBins[part] = own;
    });
    for (uint32_t part = 0; part < parts; ++part)
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < map.used; ++k) {
                out.Grow(axis, k, partBins[part].lo[axis][k], partBins[part].hi[axis][k]);
                out.count[axis][k] += partBins[part].count[axis][k];
            }
}

template <class GoesLeft>
size_t CMeshTreeBuild::Partition_(size_t begin, size_t end, GoesLeft&& goesLeft, SRange& left, SRange& right) const
{
    size_t i = begin, j = end;
    for (;;) {
        while (i < j) {
            const STreeVec c = TreeCentre(refs_[i]);
            if (!goesLeft(c))
                break;
            TreeGrow(left, refs_[i], c);
            ++i;
        }
        while (i < j) {
            const STreeVec c = TreeCentre(refs_[j - 1]);
            if (goesLeft(c))
                break;
            TreeGrow(right, refs_[j - 1], c);
            --j;
        }
        if (i >= j)
            return i;
        std::swap(refs_[i], refs_[j - 1]);
    }
}

template <class GoesLeft>
bool CMeshTreeBuild::PartitionParts_(size_t begin, size_t end, uint32_t parts, GoesLeft&& goesLeft, SRange& left,
                                     SRange& right, size_t& middle) const
{
    // The one-thread partition swaps the k-th ref from the left that goes right with the k-th
    // from the right that goes left, for as many as there are: each part marks its refs' sides
    // and gathers the sides' boxes, and then the k-th of each kind are found from the parts'
    // counts, so that each part swaps its own share of the pairs.
    const size_t count = end - begin;
    CMeshTable<uint8_t> goes;  // every mark is written below
    try {
        goes.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto partBegin = [&](uint32_t part) { return count * part / parts; };
    size_t leftCount[kTreeBuildThreads] = {};
    SRange partLeft[kTreeBuildThreads], partRight[kTreeBuildThreads];
    RunMeshBuildParts(count, parts, [&](uint32_t part, size_t from, size_t to) {
        SRange l, r;
        size_t n = 0;
        for (size_t i = from; i < to; ++i) {
            const STreeRef& ref = refs_[begin + i];
            const STreeVec c = TreeCentre(ref);
            const bool toLeft = goesLeft(c);
            goes[i] = toLeft ? 1 : 0;
            n += toLeft ? 1 : 0;
            TreeGrow(toLeft ? l : r, ref, c);
        }
        leftCount[part] = n;
        partLeft[part] = l;
        partRight[part] = r;
    });
    size_t lefts = 0;
    for (uint32_t part = 0; part < parts; ++part) {
        lefts += leftCount[part];
        left.box.Grow(partLeft[part].box);
        left.centres.Grow(partLeft[part].centres);
        right.box.Grow(partRight[part].box);
        right.centres.Grow(partRight[part].centres);
    }
    const size_t mid = lefts;  // where the right side begins, counted from begin
    middle = begin + mid;
    // Per part: its refs before mid that go right, and after it that go left.
    size_t wrongLeft[kTreeBuildThreads] = {}, wrongRight[kTreeBuildThreads] = {};
    RunMeshBuildParts(count, parts, [&](uint32_t part, size_t from, size_t to) {
        size_t a = 0, b = 0;
        for (size_t i = from; i < std::min(to, mid); ++i)
            a += goes[i] ^ 1u;
        for (size_t i = std::max(from, mid); i < to; ++i)
            b += goes[i];
        wrongLeft[part] = a;
        wrongRight[part] = b;
    });
    // Each part swaps the pairs whose ref before mid lies in it. The first pair's rank is the
    // count of such refs in the parts before; its partner is the ref after mid of that rank
    // among those that go left, counted from the end.
    RunMeshBuildParts(count, parts, [&](uint32_t part, size_t from, size_t to) {
        const size_t stop = std::min(to, mid);
        if (wrongLeft[part] == 0)
            return;
        size_t rank = 0;
        for (uint32_t p = 0; p < part; ++p)
            rank += wrongLeft[p];
        uint32_t q = parts - 1;
        while (rank >= wrongRight[q]) {
            rank -= wrongRight[q];
            --q;
        }
        size_t j = partBegin(q + 1);
        do
            --j;
        while (!goes[j] || rank-- != 0);
        for (size_t i = from; i < stop; ++i) {
            if (goes[i])
                continue;
            std::swap(refs_[begin + i], refs_[begin + j]);
            // The next partner: the next ref down that goes left (there is one while this part
            // has refs left to swap; the walk stops at mid otherwise).
            do
                --j;
            while (j > mid && !goes[j]);
        }
    });
    return true;
}

template <class GoesLeft>
size_t CMeshTreeBuild::PartitionAny_(size_t begin, size_t end, uint32_t depth, GoesLeft&& goesLeft, SRange& left,
                                     SRange& right) const
{
    const uint32_t parts = TreeGatherParts(end - begin, depth);
    size_t middle = begin;
    if (parts > 1 && PartitionParts_(begin, end, parts, goesLeft, left, right, middle))
        return middle;
    return Partition_(begin, end, goesLeft, left, right);
}

void CMeshTreeBuild::Split_(const SRange& range, uint32_t depth, SRange& leftOut, SRange& rightOut) const
{
    // The sides are gathered here and stored once at the end: the callers' slots of threads
    // that split side by side share cache lines.
    SRange left, right;
    const size_t begin = range.begin, end = range.end, count = end - begin;
    const STreeBounds& centres = range.centres;
    // The cheapest split between bins by the surface-area estimate (for the nodes that take it).
    STreeBinMap map;
    int bestAxis = -1, bestBin = 0;
    float bestCost = std::numeric_limits<float>::infinity();
    if (depth < kTreeMedianDepth && count > kTreeSmallNode) {
        map = STreeBinMap(centres, count);
        const int bins = map.used;
        STreeBinning binning(bins);
        Bin_(begin, end, depth, map, binning);
        for (int axis = 0; axis < 3; ++axis) {
            if (!(centres.Hi(axis) > centres.Lo(axis)))
                continue;
            float leftArea[kTreeBins];
            size_t leftCount[kTreeBins];
            STreeBounds below;
            size_t n = 0;
            for (int k = 0; k < bins - 1; ++k) {
                below.Grow(binning.Box(axis, k));
                n += binning.count[axis][k];
                leftArea[k] = below.HalfArea();
                leftCount[k] = n;
            }
            STreeBounds above;
            size_t m = 0;
            for (int k = bins - 1; k > 0; --k) {
                above.Grow(binning.Box(axis, k));
                m += binning.count[axis][k];
                if (leftCount[k - 1] == 0 || m == 0)
                    continue;
                const float cost = leftArea[k - 1] * float(leftCount[k - 1]) + above.HalfArea() * float(m);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestBin = k - 1;
                }
            }
        }
    }

    // The widest spread of the centres.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (centres.Hi(a) - centres.Lo(a) > centres.Hi(axis) - centres.Lo(axis))
            axis = a;
    size_t middle = begin;
    if (bestAxis >= 0) {
        middle = PartitionAny_(
            begin, end, depth,
            [&](STreeVec c) {
                int32_t slot[4];
                map.Bins(c, slot);
                return slot[bestAxis] <= bestBin;
            },
            left, right);
    } else if (depth < kTreeMedianDepth && centres.Hi(axis) > centres.Lo(axis)) {
        const float half = 0.5f * centres.Lo(axis) + 0.5f * centres.Hi(axis);
        middle = PartitionAny_(
            begin, end, depth, [&](STreeVec c) { return STreeBounds::Lane(c, axis) <= half; }, left, right);
    }
    if (middle == begin || middle == end) {
        // No split between bins or halves: the middle face along the widest spread.
        middle = begin + count / 2;
        if (centres.Hi(axis) > centres.Lo(axis))
            std::nth_element(refs_ + begin, refs_ + middle, refs_ + end, [axis](const STreeRef& a, const STreeRef& b) {
                return STreeBounds::Lane(TreeCentre(a), axis) < STreeBounds::Lane(TreeCentre(b), axis);
            });
        left = right = SRange();
        for (size_t i = begin; i < end; ++i)
            TreeGrow(i < middle ? left : right, refs_[i], TreeCentre(refs_[i]));
    }
    left.begin = begin;
    left.end = right.begin = middle;
    right.end = end;
    leftOut = left;
    rightOut = right;
}

bool CMeshTreeBuild::Build(uint32_t node, const SRange& range, uint32_t depth, SBlock& block)
{
    constexpr uint32_t kWidth = SMeshTreeNode::kWidth;
    // The node's children: the range split level by level, each part that is not a leaf split
    // again, kLevels times; they stay in the order of the splits (the lower side first). In a
    // node whose faces do not fit one node's leaves, a part whose faces do, and whose other half
    // is no leaf, is not split further. (So a node with a single child that is a node still
    // holds three faces or more in its leaves, which the node table's size relies on.)
    CTreeRangeRoom<kWidth> child;
    uint32_t childDepth[kWidth];
    bool besideLeaf[kWidth];  // whether the other half of the split that made the part is a leaf
    int count = 1;
    child[0] = range;
    childDepth[0] = depth;
    besideLeaf[0] = true;
    const bool large = !TreeFitsOneNode(range.end - range.begin, depth);
    // Each level's parts, made once for the three levels (every one read is written first): the
    // halves of part k at 2 k and 2 k + 1.
    CTreeRangeRoom<2 * kWidth> half;
    bool split[kWidth];
    CTreeRangeRoom<kWidth> next;
    uint32_t nextDepth[kWidth];
    bool nextBeside[kWidth];
    for (uint32_t level = 0; level < SMeshTreeNode::kLevels; ++level) {
        bool any = false;
        for (int k = 0; k < count; ++k) {
            const size_t faces = child[k].end - child[k].begin;
            split[k] = !TreeIsLeaf(faces, childDepth[k]) &&
                       (!large || besideLeaf[k] || !TreeFitsOneNode(faces, childDepth[k]));
            any = any || split[k];
        }
        if (!any)
            break;
        // Near the root the parts are split side by side on the build threads.
        bool apart = false;
        for (int k = 1; k < count; ++k)
            apart = apart || (split[k] && childDepth[k] < kTreeThreadDepth &&
                              child[k].end - child[k].begin >= kTreeThreadLeast);
        RunMeshBuildParts(size_t(count), apart ? uint32_t(count) : 1u, [&](uint32_t, size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k)
                if (split[k])
                    Split_(child[k], childDepth[k], half[2 * k], half[2 * k + 1]);
        });
        int n = 0;
        for (int k = 0; k < count; ++k) {
            if (!split[k]) {
                next[n] = child[k];
                nextBeside[n] = besideLeaf[k];
                nextDepth[n++] = childDepth[k];
                continue;
            }
            next[n] = half[2 * k];
            next[n + 1] = half[2 * k + 1];
            nextDepth[n] = nextDepth[n + 1] = childDepth[k] + 1;
            nextBeside[n] = TreeIsLeaf(half[2 * k + 1].end - half[2 * k + 1].begin, childDepth[k] + 1);
            nextBeside[n + 1] = TreeIsLeaf(half[2 * k].end - half[2 * k].begin, childDepth[k] + 1);
            n += 2;
        }
        count = n;
        std::copy(next.Ranges(), next.Ranges() + n, child.Ranges());
        std::copy(nextDepth, nextDepth + n, childDepth);
        std::copy(nextBeside, nextBeside + n, besideLeaf);
    }

    SMeshTreeNode& nd = nodes_[node];
    uint32_t inner[kWidth];
    for (uint32_t k = 0; k < kWidth; ++k) {
        float lo[4], hi[4];
        if (int(k) < count) {
            child[k].box.lo.Store(lo);
            child[k].box.hi.Store(hi);
        }
#pragma GCC unroll 3
        for (int axis = 0; axis < 3; ++axis) {
            nd.lo[axis][k] = int(k) < count ? lo[axis] : std::numeric_limits<float>::infinity();
            nd.hi[axis][k] = int(k) < count ? hi[axis] : -std::numeric_limits<float>::infinity();
        }
        nd.SetChild(k, 0, 0);
        inner[k] = 0;
        if (int(k) >= count)
            continue;
        const size_t faces = child[k].end - child[k].begin;
        if (!TreeIsLeaf(faces, childDepth[k]) && !TakeNode_(block, inner[k])) {
            failed_ = true;
            return true;
        }
        nd.SetChild(k, inner[k] ? inner[k] : uint32_t(child[k].begin), inner[k] ? 0 : uint32_t(faces));
        if (!inner[k]) {
            uint32_t least = std::numeric_limits<uint32_t>::max(), most = 0;
            for (size_t i = child[k].begin; i < child[k].end; ++i) {
                least = std::min(least, FaceOf(refs_[i]));
                most = std::max(most, FaceOf(refs_[i]));
            }
            // A leaf of one face or of two neighbours names them itself (of two, each face is
            // once in the tree, so most - least = 1 is both) and leaves its part of the face
            // list unwritten: pages of the list that no listed leaf writes are never resident.
            if (faces <= SMeshTreeNode::kNamedMost && most - least + 1 == faces && most <= SMeshTreeNode::kFirstMost)
                nd.SetChild(k, least, SMeshTreeNode::kListedMost + uint32_t(faces));
            else
                for (size_t i = child[k].begin; i < child[k].end; ++i)
                    faces_[i] = FaceOf(refs_[i]);
        }
    }
    return BuildChildren_(inner, child.Ranges(), childDepth, count, depth, block);
}

bool CMeshTreeBuild::BuildChildren_(const uint32_t node[], const SRange child[], const uint32_t depth[], int count,
                                    uint32_t parentDepth, SBlock& block)
{
    bool queued = false;
    for (int k = 0; k < count; ++k) {
        if (!node[k])
            continue;
        if (parentDepth < kTreeTaskDepth && child[k].end - child[k].begin >= kTreeTaskLeast &&
            Queue_(node[k], child[k], depth[k])) {
            queued = true;
            continue;
        }
        if (Build(node[k], child[k], depth[k], block))
            queued = true;
        else if (releaseRefs_ && child[k].end - child[k].begin >= kTreeReleaseLeast)
            ReleaseRefs_(child[k]);
    }
    return queued;
}

void CMeshTreeBuild::ReleaseRefs_(const SRange& range) const
{
    platform::ReleaseLargeBlockPages(refs_ + range.begin, (range.end - range.begin) * sizeof(STreeRef));
}

bool CMeshTreeBuild::Queue_(uint32_t node, const SRange& range, uint32_t depth)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.size() >= tasks_.capacity())
            return false;
        STask task;
        task.node = node;
        task.depth = depth;
        task.range = range;
        tasks_.push_back(task);
        std::push_heap(tasks_.begin(), tasks_.end(), Smaller_);
    }
    wake_.notify_one();
    return true;
}

void CMeshTreeBuild::Work_(SBlock& block)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !tasks_.empty() || building_ == 0; });
        if (tasks_.empty())
            return;
        std::pop_heap(tasks_.begin(), tasks_.end(), Smaller_);
        const STask task = tasks_.back();
        tasks_.pop_back();
        ++building_;
        lock.unlock();
        if (!Build(task.node, task.range, task.depth, block) && releaseRefs_)
            ReleaseRefs_(task.range);
        lock.lock();
        if (--building_ == 0 && tasks_.empty())
            wake_.notify_all();
    }
}

void CMeshTreeBuild::BuildAll(const SRange& all, uint32_t threads)
{
    try {
        tasks_.reserve(kTreeTaskMost);
    } catch (const std::bad_alloc&) {  // no tasks: the whole tree is built on this thread
    }
    building_ = 1;  // the root
    // Each thread takes its node slots from a block of its own.
    SBlock blocks[kTreeBuildThreads];
    Build(0, all, 0, blocks[0]);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        --building_;
    }
    wake_.notify_all();
    // The root queued its subtrees: the build threads take them (a part that no thread takes
    // runs here once the tasks are done, and finds none).
    const uint32_t parts = uint32_t(std::min<size_t>(threads, kTreeBuildThreads));
    RunMeshBuildParts(parts, parts, [&](uint32_t part, size_t, size_t) { Work_(blocks[part]); });
}

// The used children of a node: the first ones, up to the first unused (an empty box).
uint32_t TreeUsedChildren(const SMeshTreeNode& n)
{
    uint32_t used = 0;
    while (used < SMeshTreeNode::kWidth && n.lo[0][used] <= n.hi[0][used])
        ++used;
    return used;
}

// Half the surface area of child k's box.
double TreeChildHalfArea(const SMeshTreeNode& n, uint32_t k)
{
    double e[3];
#pragma GCC unroll 3
    for (int axis = 0; axis < 3; ++axis)
        e[axis] = std::min(std::max(double(n.hi[axis][k]) - double(n.lo[axis][k]), 0.0), 1e18);
    return e[0] * e[1] + e[1] * e[2] + e[2] * e[0];
}

// The mark of a node slot that no walk reaches (a node pulled up into its parent, or a slot of a
// thread's block that the build left unused).
constexpr uint32_t kTreeUnreached = std::numeric_limits<uint32_t>::max();

// Pulls the children of the node's inner children up into it where its unused children leave
// room for them, the child of the largest box first, and adds its inner children to next
// (which must have room for kWidth more). Marks the node reached in reached.
void CollapseNode(SMeshTreeNode* nodes, uint32_t index, std::vector<uint32_t>& next, uint32_t* reached)
{
    constexpr uint32_t kWidth = SMeshTreeNode::kWidth;
    reached[index] = 0;
    SMeshTreeNode& n = nodes[index];
    // Per child: the used children of an inner child (0 for a leaf) and the box's area.
    uint32_t innerUsed[kWidth];
    double area[kWidth];
    const auto look = [&](uint32_t k) {
        innerUsed[k] = n.Count(k) == 0 ? TreeUsedChildren(nodes[n.First(k)]) : 0;
        area[k] = TreeChildHalfArea(n, k);
    };
    uint32_t used = TreeUsedChildren(n);
    for (uint32_t k = 0; k < used; ++k)
        look(k);
    for (;;) {
        uint32_t best = kWidth;
        for (uint32_t k = 0; k < used; ++k)
            if (innerUsed[k] != 0 && used - 1 + innerUsed[k] <= kWidth && (best == kWidth || area[k] > area[best]))
                best = k;
        if (best == kWidth)
            break;
        const SMeshTreeNode& child = nodes[n.First(best)];
        const uint32_t pulled = innerUsed[best];
        for (uint32_t s = 0; s < pulled; ++s) {
            const uint32_t to = s == 0 ? best : used + s - 1;
            for (int axis = 0; axis < 3; ++axis) {
                n.lo[axis][to] = child.lo[axis][s];
                n.hi[axis][to] = child.hi[axis][s];
            }
            n.child[to] = child.child[s];
            look(to);
        }
        used += pulled - 1;
    }
    for (uint32_t k = 0; k < used; ++k)
        if (innerUsed[k] != 0)
            next.push_back(n.First(k));
}

// CollapseNode over the subtrees below index, each node before its children; false when
// memory for the list of nodes to come runs out (the rest stays as built).
bool CollapseSubtree(SMeshTreeNode* nodes, uint32_t index, std::vector<uint32_t>& todo, uint32_t* reached)
{
    todo.clear();
    todo.push_back(index);
    while (!todo.empty()) {
        const uint32_t at = todo.back();
        todo.pop_back();
        if (todo.capacity() - todo.size() < SMeshTreeNode::kWidth) {
            try {
                todo.reserve(2 * todo.capacity() + SMeshTreeNode::kWidth);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        CollapseNode(nodes, at, todo, reached);
    }
    return true;
}

// Closes the gaps that unreached slots leave among the nodes [0, slots): each reached node
// moves down to its rank among them (marked reached: anything but kTreeUnreached), keeping the
// build's order, in which a node's children were given slots side by side and a subtree's nodes
// lie together; the root stays first. Links the inner children by their new places
// (SMeshTreeNode::PlaceOf), the table split over the build threads. Answers the nodes kept, 0
// when more than a place can name.
uint32_t CompactTree(SMeshTreeNode* nodes, uint32_t* reached, size_t slots)
{
    size_t count = 0;
    for (size_t i = 0; i < slots; ++i)
        if (reached[i] != kTreeUnreached)
            reached[i] = uint32_t(count++);
    if (count > size_t(SMeshTreeNode::kIndexMost) + 1)
        return 0;
    RunMeshBuildParts(slots, MeshBuildParts(slots, kTreeTaskLeast), [=](uint32_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (reached[i] == kTreeUnreached)
                continue;
            for (uint32_t k = 0; k < SMeshTreeNode::kWidth; ++k)
                if (nodes[i].Count(k) == 0 && nodes[i].First(k) != 0)
                    nodes[i].SetChild(k, SMeshTreeNode::PlaceOf(reached[nodes[i].First(k)]), 0);
        }
    });
    // Each node moves to a slot at or below its own, whose node (if any) has moved already.
    for (size_t i = 0; i < slots; ++i)
        if (reached[i] != kTreeUnreached && reached[i] != i)
            std::memcpy(static_cast<void*>(&nodes[reached[i]]), &nodes[i], sizeof(SMeshTreeNode));
    return uint32_t(count);
}

// Pulls the children of a node's inner children up into the node where its unused children
// leave room for them, the child of the largest box first (the one rays enter most often), from
// the root down: a ray then passes fewer nodes on its way to the leaves, each node's test
// weighing all eight boxes either way. The boxes and leaves stay what the build made them; a
// node pulled up is left unreached in the table. A node's children then lie up to kTreeDepth
// splits below it, each node on a path still a split deeper than the one before. The top
// levels on this thread, the subtrees below them on the build threads (each node's pulls read
// only its own children, so the order among subtrees does not matter). Marks the nodes left
// reached in reached (one entry a slot, all kTreeUnreached before); false when memory for the
// lists of nodes to come runs out.
bool CollapseTree(SMeshTreeNode* nodes, uint32_t* reached)
{
    constexpr size_t kSubtrees = 256;
    std::vector<uint32_t> level, below;
    try {
        // A level of fewer than kSubtrees nodes has fewer than kWidth times as many below.
        level.reserve(kSubtrees * SMeshTreeNode::kWidth);
        below.reserve(kSubtrees * SMeshTreeNode::kWidth);
    } catch (const std::bad_alloc&) {
        return false;
    }
    level.push_back(0);
    // Level by level until there are subtrees enough to share out.
    while (!level.empty() && level.size() < kSubtrees) {
        below.clear();
        for (const uint32_t at : level)
            CollapseNode(nodes, at, below, reached);
        level.swap(below);
    }
    std::atomic<bool> failed{false};
    const uint32_t parts = MeshBuildParts(level.size(), 16);
    RunMeshBuildParts(level.size(), parts, [&](uint32_t, size_t begin, size_t end) {
        std::vector<uint32_t> todo;
        try {
            todo.reserve(1024);
        } catch (const std::bad_alloc&) {
            failed = true;
            return;
        }
        for (size_t i = begin; i < end; ++i)
            if (!CollapseSubtree(nodes, level[i], todo, reached)) {
                failed = true;
                return;
            }
    });
    return !failed.load();
}

} // namespace

void C3dTriangleMesh::FreeBoxTree()
{
    CMeshTable<SMeshTreeNode>().swap(treeNodes_);
    CMeshTable<uint32_t>().swap(treeFaces_);
    treeNodeCount_ = 0;
    treeReach_ = 0.0;
}

// Sets a flag and wakes its waiters, at the latest when leaving the scope.
class CTreeGatheredSignal {
public:
    explicit CTreeGatheredSignal(std::atomic<bool>* flag) : flag_(flag) {}
    ~CTreeGatheredSignal() { Signal(); }
    CTreeGatheredSignal(const CTreeGatheredSignal&) = delete;
    CTreeGatheredSignal& operator=(const CTreeGatheredSignal&) = delete;
    void Signal()
    {
        if (!flag_)
            return;
        flag_->store(true);
        flag_->notify_all();
        flag_ = nullptr;
    }

private:
    std::atomic<bool>* flag_;
};

int32_t C3dTriangleMesh::BuildBoxTree(std::atomic<bool>* facesGathered)
{
    CTreeGatheredSignal gathered(facesGathered);
    FreeBoxTree();
    const size_t faceCount = faces.size();
    if (faceCount == 0 || tableFaces_ != faceCount)
        return 0;
    if (faceCount > size_t(SMeshTreeNode::kFirstMost))  // beyond the nodes' face and node indices
        return kErrOutOfMemory;

    // The faces that can be hit, in face order: each part lists its faces from its own start on
    // and gathers their boxes; the gaps that faces which cannot be hit leave are closed after.
    const uint32_t parts = MeshBuildParts(faceCount, 50000);
    // The threads that build the tree, each taking node slots a block at a time: the table's
    // room for the blocks' unused ends is theirs alone (a small mesh's tree is built on this
    // thread, and its table stays this size for the mesh's life).
    const uint32_t threads = std::min<uint32_t>(MeshBuildParts(faceCount, kTreeTaskLeast), kTreeBuildThreads);
    CMeshTable<STreeRef> refs;
    try {
        refs.resize(faceCount);
        // A node that is not the root holds at least three faces of its own (in its leaves)
        // where at most one of its children is a node, and the nodes with two or more children
        // that are nodes are fewer than those with none: so at most 2 count / 3 nodes, besides
        // the root and the unused ends of the threads' blocks.
        treeNodes_.resize(faceCount / 3 * 2 + 3 + (4 * size_t(threads) + 2) * kTreeNodeBlock);
        treeFaces_.resize(faceCount);
    } catch (const std::bad_alloc&) {
        FreeBoxTree();
        return kErrOutOfMemory;
    }
    size_t partCount[kTreeBuildThreads] = {};
    STreeBounds partBox[kTreeBuildThreads], partCentres[kTreeBuildThreads];
    RunMeshBuildParts(faceCount, parts, [&](uint32_t part, size_t begin, size_t end) {
        size_t at = begin;
        STreeBounds box, centres;
        bool gathered = false;
#if defined(__x86_64__)
        if (TreeBinsWide()) {
            at += TreeGatherWide(faces.data(), begin, end, vertices.data(), vertices.size(), &refs[begin], box, centres);
            gathered = true;
        }
#endif
        if (!gathered) {
            for (size_t i = begin; i < end; ++i) {
                const SMeshFace& f = faces[i];
                if (!TreeFaceCounts(f, vertices))
                    continue;
                const C3dVector corner[3] = {vertices[size_t(f.vertex[0])], vertices[size_t(f.vertex[1])],
                                             vertices[size_t(f.vertex[2])]};
                STreeRef& r = refs[at++];
                TreeFaceBox(corner, r);
                const uint32_t face = uint32_t(i);
                std::memcpy(&r.lo[3], &face, sizeof face);
                box.Grow(STreeVec::Load(r.lo), STreeVec::Load(r.hi));
                const STreeVec centre = TreeCentre(r);
                centres.Grow(centre, centre);
            }
        }
        partCount[part] = at - begin;
        partBox[part] = box;
        partCentres[part] = centres;
    });
    CMeshTreeBuild::SRange all;
    for (uint32_t part = 0; part < parts; ++part) {
        const size_t begin = faceCount * part / parts;
        if (all.end != begin)
            std::memmove(&refs[all.end], &refs[begin], partCount[part] * sizeof(STreeRef));
        all.end += partCount[part];
        all.box.Grow(partBox[part]);
        all.centres.Grow(partCentres[part]);
    }
    // The faces are read: what follows works on the refs alone.
    gathered.Signal();
    const size_t count = all.end;
    if (count == 0) {
        FreeBoxTree();
        return 0;
    }
    treeFaces_.resize(count);
    // The face list is written leaf by leaf all over its length while the refs' pages are given
    // back: in huge pages it would be resident whole from the first leaves on (34 MB at 8
    // million faces, the build's peak above the finished tree).
    if (SMeshTableAllocator<uint32_t>::ComesZeroFilled(treeFaces_.capacity()))
        platform::UseSmallPagesInLargeBlock(treeFaces_.data(), treeFaces_.size() * sizeof(uint32_t));

    // A task's refs are read by no one once it is built: their pages go back to the system
    // then, so that the refs and the nodes, which grow as they shrink, are not both held whole.
    CMeshTreeBuild build(refs.data(), treeFaces_.data(), treeNodes_.data(), treeNodes_.size(),
                         SMeshTableAllocator<STreeRef>::ComesZeroFilled(refs.size()));
    build.BuildAll(all, std::min(threads, MeshBuildParts(count, kTreeTaskLeast)));
    if (build.Failed()) {
        FreeBoxTree();
        return kErrOutOfMemory;
    }
    // The nodes pulled up and the blocks' unused slots are taken out of the table, so that the
    // nodes a walk reads lie closer together and the table holds no node that no walk reaches.
    const size_t slots = build.SlotsUsed();
    std::vector<uint32_t> reached;
    try {
        reached.assign(slots, kTreeUnreached);
    } catch (const std::bad_alloc&) {
        FreeBoxTree();
        return kErrOutOfMemory;
    }
    if (!CollapseTree(treeNodes_.data(), reached.data())) {
        FreeBoxTree();
        return kErrOutOfMemory;
    }
    treeNodeCount_ = CompactTree(treeNodes_.data(), reached.data(), slots);
    if (treeNodeCount_ == 0) {
        FreeBoxTree();
        return kErrOutOfMemory;
    }
    // A table from the heap keeps only the nodes it holds (a sixth of its room for a small
    // mesh): the rest would hold heap memory, never touched, for the mesh's life. A table from
    // the system gives back the pages of the slots beyond them.
    if (!SMeshTableAllocator<SMeshTreeNode>::ComesZeroFilled(treeNodes_.size())) {
        treeNodes_.resize(treeNodeCount_);
        treeNodes_.shrink_to_fit();
    } else {
        platform::ReleaseLargeBlockPages(treeNodes_.data() + treeNodeCount_,
                                         (slots - treeNodeCount_) * sizeof(SMeshTreeNode));
    }
    treeReach_ = 0.0;
    for (int axis = 0; axis < 3; ++axis)
        treeReach_ = std::max({treeReach_, std::fabs(double(all.box.Lo(axis))), std::fabs(double(all.box.Hi(axis)))});
    return 0;
}
