#pragma once
// The shared working state of the metaball ray tests: one path for the single-thread render and
// one per render thread, each with its scratch blob (the hit object of every metaball and tree
// wood hit), its blend material, its merged-set lists and its weights. The
// state exists while any blob or wood element does: each holds it by a plain count, taken in its
// constructor and given back in its destructor (scratch blobs themselves take none).
//
// The lists are reserved when the state is made and grow only for larger merged sets; a list
// that cannot grow ends the test as a miss.

#include <cstdint>
#include <vector>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/Ray.h"

class C3dBlob;
class C3dBlobMaterial;
class C3dTinyBlob;

// A set of the objects met by one walk, kept from walk to walk: each walk starts a new
// generation, so starting one clears nothing.
class CBlobVisits {
public:
    void Begin()
    {
        ++generation_;
        used_ = 0;
        full_ = false;
    }
    // 1 when p joins the set, 0 when it was met before in this walk, -1 once the set could not
    // grow (for the rest of the walk).
    int Mark(const void* p)
    {
        // Open addressing at most half full; the table doubles as the walk grows.
        if (2 * (used_ + 1) > slots_.size() && !Grow_())
            return -1;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Home_(p, mask);; i = (i + 1) & mask) {
            SSlot& slot = slots_[i];
            if (slot.generation != generation_) {
                slot = SSlot{p, generation_};
                ++used_;
                return 1;
            }
            if (slot.object == p)
                return 0;
        }
    }

private:
    struct SSlot {
        const void* object = nullptr;
        uint64_t generation = 0;
    };
    static size_t Home_(const void* p, size_t mask)
    {
        return size_t((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 40) & mask;
    }
    bool Grow_();

    std::vector<SSlot> slots_;
    uint64_t generation_ = 1;
    size_t used_ = 0;
    bool full_ = false;
};

// One blob of the merged set a ray meets, in the ray's terms: its sign and inverse matrix,
// the ray parameters of its sphere of influence (SphereRayRange), the ray in its local space
// (origin o, direction d, d.d and the parameter of the point closest to the local origin), how
// far rounding can move the local point of a sample on the ray (slack), and its squared length
// (tolerance).
struct SBlobRayTerm {
    C3dBlob* blob = nullptr;
    const C34Matrix* inverse = nullptr;
    double sign = 1.0;
    double entry = 1.0;
    double exit = -1.0;
    C3dVector o, d;
    double dd = 0.0;
    double closest = 0.0;
    double slack = 0.0;
    double tolerance = 0.0;
};

// The path of each render thread is written by that thread alone: the paths lie apart so that
// no two share a cache line.
struct alignas(128) SBlobPath {
    C3dBlob* scratch = nullptr;
    C3dBlobMaterial* material = nullptr;
    std::vector<C3dBlob*> collection;  // the merged set being gathered
    std::vector<C3dBlob*> lastHit;     // the merged set of the last kept hit
    std::vector<double> weights;       // one per blob of lastHit
    std::vector<double> along;         // per wood element gathered, the ray span of its sphere
    std::vector<SBlobRayTerm> terms;   // per blob of collection
    std::vector<uint32_t> near;        // the terms that can reach the samples being taken
    std::vector<uint8_t> reaches;      // per blob of lastHit: its field can be nonzero at the hit
    CBlobVisits visits;                // the blobs the gathering of collection met
    std::vector<C3dTinyBlob*> elements;      // the wood elements being gathered
    std::vector<C3dTinyBlob*> lastElements;  // those of the last kept wood hit
};

// Takes one hold on the state, making it with the first; false (nothing held) when it cannot be
// made. Only on the user-interface thread.
bool AcquireBlobScratch();
// Gives one hold back; the last one destroys the state.
void ReleaseBlobScratch();
// The path of a thread (-1: the single-thread path); null without state or for a thread
// outside the render threads.
SBlobPath* BlobPathFor(int32_t thread);
// Whether a blob is one of the scratch blobs (it takes no hold of its own).
bool IsMakingBlobScratch();

// Appends to a list; false when it cannot grow.
template <class T>
bool AppendToBlobList(std::vector<T>& list, const T& value)
{
    try {
        list.push_back(value);
    } catch (...) {
        return false;
    }
    return true;
}
