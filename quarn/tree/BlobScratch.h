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

#include "quarn/math/3dVector.h"
#include "quarn/scene/Ray.h"

class C3dBlob;
class C3dBlobMaterial;
class C3dTinyBlob;

struct SBlobPath {
    C3dBlob* scratch = nullptr;
    C3dBlobMaterial* material = nullptr;
    std::vector<C3dBlob*> collection;  // the merged set being gathered
    std::vector<C3dBlob*> lastHit;     // the merged set of the last kept hit
    std::vector<double> weights;       // one per blob of lastHit
    std::vector<double> along;         // per blob of collection, the ray span of its sphere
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
