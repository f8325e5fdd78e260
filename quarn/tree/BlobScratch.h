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

// What the march's bounds read of a blob's inverse matrix: the largest column sum and the largest
// row sum of its linear part's magnitudes, and the largest magnitude of its offset.
struct SBlobMatrixMagnitudes {
    double scale = 0.0;
    double row = 0.0;
    double shift = 0.0;
};

SBlobMatrixMagnitudes BlobMatrixMagnitudes(const C34Matrix& inverse);

// One blob of the merged set a ray meets, in the ray's terms: its sign and inverse matrix,
// the ray parameters of its sphere of influence (SphereRayRange), the ray in its local space
// (origin o, direction d, d.d and the parameter of the point closest to the local origin), how
// far rounding can move the local point of a sample on the ray (slack), its squared length
// (tolerance), and the largest row sum of the inverse's magnitudes (how far a world offset moves
// the local point).
struct SBlobRayTerm {
    C3dBlob* blob = nullptr;
    const C34Matrix* inverse = nullptr;
    const SBlobMatrixMagnitudes* magnitudes = nullptr;  // taken from the inverse when null
    double sign = 1.0;
    double entry = 1.0;
    double exit = -1.0;
    C3dVector o, d;
    double dd = 0.0;
    double closest = 0.0;
    double slack = 0.0;
    double tolerance = 0.0;
    double row = 0.0;
    double squaredAtPoint = 0.0;  // the squared local distance at the point the normal is taken
};

// The blobs of a kept hit's merged set whose field can be nonzero at the hit, by their place in
// the set, in order, and the place of the set's last negative blob (kNone without one). The
// place could be found again from the set where the weights are made, but that scan of the
// blobs costs more than recording it while the terms are set up.
struct SBlobReach {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    std::vector<uint32_t> blobs;  // the first count are the reaching blobs
    uint32_t count = 0;
    uint32_t lastNegative = kNone;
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
    std::vector<uint32_t> live;        // the terms whose sphere the ray meets, in order
    std::vector<uint32_t> liveByEntry; // the same by the entries of their spheres' ranges
    SBlobReach reach;                  // of lastHit at the kept hit
    // The gathering of a merged set meets each blob once: met holds, by blob number, the number
    // of the latest gathering that met the blob.
    uint32_t gathering = 0;
    std::vector<uint32_t> met;
    // A group entry's test (3dBlobGroup.h): the members whose boxes the ray meets, as bits by
    // slot, the set being marched, as bits by member, each met member's entry into its box (by
    // slot), and the queue of slots of the set's walk through the rows.
    std::vector<uint64_t> groupHits;
    std::vector<uint64_t> groupSet;
    std::vector<double> groupEntry;
    std::vector<uint32_t> groupQueue;
    std::vector<uint32_t> groupMembers;  // per blob of collection, its member of the group
    std::vector<C3dTinyBlob*> elements;      // the wood elements being gathered
    std::vector<C3dTinyBlob*> lastElements;  // those of the last kept wood hit

    // A new gathering: no blob has been met in it yet.
    void BeginGathering();
    // Marks the blob of the number met; false when there is no room for the mark.
    bool MarkMet(uint32_t number);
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
// A number for a blob that holds the state, unique among such blobs and kept small (numbers
// given back are handed out again): the gatherings mark the blobs they meet by it. Only on the
// user-interface thread, as the holds.
constexpr uint32_t kNoBlobNumber = 0xFFFFFFFFu;
uint32_t TakeBlobNumber();
void GiveBackBlobNumber(uint32_t number);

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
