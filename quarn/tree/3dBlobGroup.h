#pragma once
// SBlobGroupIndex: a connected group of blobs that a grid holds as one entry. The members are
// kept in their sum order (C3dBlob::SumOrder, the order in which a merged set sums them), their
// world boxes, the magnitudes of their inverse matrices that the march's bounds read, and a tree
// of four-wide nodes over the members' boxes that finds, for a ray, the members whose boxes it
// meets. Each member also has a slot, its place in the order of the tree's leaves (so members
// near one another have slots near one another), and a row of bits per slot names the slots of
// the members whose boxes overlap its own (the touching lists as bits, itself included): the few
// members a ray meets lie in a few words of the rows. The leaves hold the boxes as the single-precision slab
// test of the gatherings reads them, and test four of them as that test does, bit for bit; the
// nodes above hold their children's boxes widened beyond rounding, tested with a relative slack,
// so that they never turn away a leaf the ray meets (and their empty places hold boxes that are
// not numbers, which the test turns away).

#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quarn/math/BoundingBox.h"
#include "quarn/scene/Ray.h"
#include "quarn/tree/BlobScratch.h"

class C3dBlob;

struct SBlobGroupIndex {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // The largest group held as one entry: its rows take members^2 / 8 bytes (2 MB here).
    static constexpr uint32_t kMaxMembers = 4096;
    // The walk's stack of nodes still to visit: a tree deeper than it can hold is not built.
    static constexpr uint32_t kStackNodes = 64;

    struct alignas(16) SNode {
        float lo[3][4];
        float hi[3][4];
        uint32_t child[4];  // a member's slot (in a leaf) or a node; kNone for an empty place
    };

    std::vector<C3dBlob*> members;      // in sum order
    std::vector<SBoundingBox> boxes;     // the members' world boxes
    std::vector<SBlobMatrixMagnitudes> magnitudes;
    uint32_t words = 0;                  // 64-bit words of a row
    std::vector<uint32_t> slotOf;        // per member, its slot
    std::vector<uint32_t> memberAt;      // per slot, its member
    std::vector<uint64_t> rows;          // slots x words
    std::vector<SNode> nodes;            // the leaves first, the root last
    uint32_t leafCount = 0;

    // Fills the index from the blobs of one group (in any order), their touching lists filled.
    // False when out of memory, beyond kMaxMembers or when the tree is too deep for the walk.
    bool Build(const std::vector<C3dBlob*>& blobs);
    const uint64_t* Row(uint32_t slot) const { return rows.data() + size_t(slot) * words; }

    // Calls visit(slot, entry) for every member (by its slot) whose box the single-precision slab
    // test (RayBoxDetail::EntryExitPacked) finds met by the segment [nearLimit, farLimit] of the
    // ray, with the entry that test gives.
    template <class Visit>
    void ForEachMet(const C3dVector& origin, const C3dVector& direction, double nearLimit, double farLimit,
                    Visit&& visit) const;
};

#if defined(__SSE2__)
template <class Visit>
void SBlobGroupIndex::ForEachMet(const C3dVector& origin, const C3dVector& direction, double nearLimit,
                                 double farLimit, Visit&& visit) const
{
    if (nodes.empty())
        return;
    // The nodes' test: inverse directions kept finite, so that no product is undefined (a
    // component 0 makes its slab's distances huge, of the sign of the side's offset).
    const auto inverse = [](double d) {
        constexpr double kHuge = 1e20;
        if (d == 0.0)
            return float(kHuge);
        const double i = 1.0 / d;
        return float(i > kHuge ? kHuge : i < -kHuge ? -kHuge : i);
    };
    // The ray and the limits as the slab test takes them.
    const float of[3] = {float(origin.x), float(origin.y), float(origin.z)};
    const float df[3] = {float(direction.x), float(direction.y), float(direction.z)};
    const __m128 o[3] = {_mm_set1_ps(of[0]), _mm_set1_ps(of[1]), _mm_set1_ps(of[2])};
    const __m128 d[3] = {_mm_set1_ps(df[0]), _mm_set1_ps(df[1]), _mm_set1_ps(df[2])};
    const __m128 inv[3] = {_mm_set1_ps(inverse(direction.x)), _mm_set1_ps(inverse(direction.y)),
                           _mm_set1_ps(inverse(direction.z))};
    const __m128 nearF = _mm_set1_ps(float(nearLimit)), farF = _mm_set1_ps(float(farLimit));
    const __m128 nearT = _mm_set1_ps(float(nearLimit < -1e30 ? -1e30 : nearLimit));
    const __m128 farT = _mm_set1_ps(float(farLimit > 1e30 ? 1e30 : farLimit));
    const __m128 relative = _mm_set1_ps(1e-5f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_setzero_ps();
    uint32_t stack[kStackNodes];
    uint32_t top = 0;
    stack[top++] = uint32_t(nodes.size() - 1);
    while (top > 0) {
        const uint32_t index = stack[--top];
        const SNode& node = nodes[index];
        if (index < leafCount) {
            // EntryExitPacked lane by lane: the same operations on the same floats.
            __m128 behind = zero, lows[3], highs[3];
            for (int a = 0; a < 3; ++a) {
                const __m128 tA = _mm_div_ps(_mm_sub_ps(_mm_load_ps(node.hi[a]), o[a]), d[a]);
                const __m128 tB = _mm_div_ps(_mm_sub_ps(_mm_load_ps(node.lo[a]), o[a]), d[a]);
                behind = _mm_or_ps(behind, _mm_and_ps(_mm_cmple_ps(tA, zero), _mm_cmple_ps(tB, zero)));
                lows[a] = _mm_min_ps(tA, tB);
                highs[a] = _mm_max_ps(tA, tB);
            }
            const __m128 n = _mm_max_ps(_mm_max_ps(lows[0], lows[1]), lows[2]);
            const __m128 f = _mm_min_ps(_mm_min_ps(highs[0], highs[1]), highs[2]);
            const __m128 missed = _mm_or_ps(_mm_or_ps(behind, _mm_cmplt_ps(farF, n)),
                                            _mm_or_ps(_mm_cmplt_ps(f, n), _mm_cmplt_ps(f, nearF)));
            int mask = ~_mm_movemask_ps(missed) & 0xF;
            alignas(16) float entries[4];
            _mm_store_ps(entries, n);
            while (mask) {
                const int k = __builtin_ctz(unsigned(mask));
                mask &= mask - 1;
                if (node.child[k] != kNone)
                    visit(node.child[k], entries[k]);
            }
            continue;
        }
        __m128 lowest = _mm_set1_ps(-3e38f), highest = _mm_set1_ps(3e38f);
        for (int a = 0; a < 3; ++a) {
            const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[a]), o[a]), inv[a]);
            const __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[a]), o[a]), inv[a]);
            lowest = _mm_max_ps(lowest, _mm_min_ps(t1, t2));
            highest = _mm_min_ps(highest, _mm_max_ps(t1, t2));
        }
        const __m128 slack =
            _mm_mul_ps(relative, _mm_add_ps(_mm_andnot_ps(signBit, lowest), _mm_andnot_ps(signBit, highest)));
        const __m128 reach = _mm_add_ps(highest, slack);
        const __m128 hits = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(reach, lowest), _mm_cmpge_ps(reach, nearT)),
                                       _mm_cmple_ps(_mm_sub_ps(lowest, slack), farT));
        // (An empty place's box is not a number: every comparison with it is false.)
        int mask = _mm_movemask_ps(hits);
        while (mask) {
            const int k = __builtin_ctz(unsigned(mask));
            mask &= mask - 1;
            if (top < kStackNodes)
                stack[top++] = node.child[k];
        }
    }
}
#endif
