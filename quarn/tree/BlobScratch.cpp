/*
 * Makes, counts and destroys the one shared state behind the ray tests, lends each thread its own
 * path in it, and issues the numbers by which a gathering marks the blobs it has met. The pointer
 * and counters are plain, without locks. Until the first acquire succeeds, BlobPathFor gives null
 * and TakeBlobNumber gives kNoBlobNumber. The last release drops the number counter and free list
 * with the paths, so the next state numbers from 0 again; a number must therefore go back before
 * its hold does.
 */
#include "quarn/tree/BlobScratch.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "quarn/tree/3dBlob.h"
#include "quarn/tree/BlobMaterial.h"

namespace {

// The lists start with room for this many entries: merged sets rarely hold more.
constexpr size_t kBlobListRoom = 64;

struct SBlobScratchState {
    SBlobPath single;
    SBlobPath threads[kRenderThreadSlots];
    int32_t holders = 0;
    uint32_t nextNumber = 0;            // the blob numbers never handed out start here
    std::vector<uint32_t> freeNumbers;  // numbers given back, handed out again first
};

SBlobScratchState* gBlobScratchState = nullptr;
bool gMakingBlobScratch = false;

// Handles a half-made path too: each pointer is tested on its own and nulled after its delete.
void FreeBlobPath(SBlobPath& path)
{
    if (path.scratch) {
        path.scratch->SetMaterialUncounted(nullptr);
        delete path.scratch;
        path.scratch = nullptr;
    }
    if (path.material) {
        path.material->SetBlend(nullptr, nullptr, 0);
        delete path.material;
        path.material = nullptr;
    }
}

bool MakeBlobPath(SBlobPath& path)
{
    path.scratch = new (std::nothrow) C3dBlob;
    path.material = new (std::nothrow) C3dBlobMaterial;
    // Whichever object was made stays in the path; AcquireBlobScratch frees it through
    // DestroyBlobScratch.
    if (!path.scratch || !path.material)
        return false;
    path.material->SetDefaults();
    try {
        path.collection.reserve(kBlobListRoom);
        path.lastHit.reserve(kBlobListRoom);
        path.weights.reserve(kBlobListRoom);
        path.terms.reserve(kBlobListRoom);
        path.near.reserve(kBlobListRoom);
        path.live.reserve(kBlobListRoom);
        path.reach.blobs.reserve(kBlobListRoom);
        path.elements.reserve(kBlobListRoom);
        path.lastElements.reserve(kBlobListRoom);
    } catch (...) {
        return false;
    }
    return true;
}

void DestroyBlobScratch()
{
    if (!gBlobScratchState)
        return;
    FreeBlobPath(gBlobScratchState->single);
    for (SBlobPath& path : gBlobScratchState->threads)
        FreeBlobPath(path);
    delete gBlobScratchState;
    gBlobScratchState = nullptr;
}

} // namespace

bool IsMakingBlobScratch() { return gMakingBlobScratch; }

bool AcquireBlobScratch()
{
    if (gBlobScratchState) {
        ++gBlobScratchState->holders;
        return true;
    }
    gBlobScratchState = new (std::nothrow) SBlobScratchState;
    if (!gBlobScratchState)
        return false;
    // Raised while the scratch blobs are constructed, so they can be told from blobs that take a
    // hold; holds of their own would keep the count from ever reaching 0.
    gMakingBlobScratch = true;
    bool ok = MakeBlobPath(gBlobScratchState->single);
    for (SBlobPath& path : gBlobScratchState->threads)
        ok = ok && MakeBlobPath(path);
    gMakingBlobScratch = false;
    if (!ok) {
        DestroyBlobScratch();
        return false;
    }
    gBlobScratchState->holders = 1;
    return true;
}

void ReleaseBlobScratch()
{
    if (gBlobScratchState && --gBlobScratchState->holders <= 0)
        DestroyBlobScratch();
}

uint32_t TakeBlobNumber()
{
    if (!gBlobScratchState)
        return kNoBlobNumber;
    std::vector<uint32_t>& free = gBlobScratchState->freeNumbers;
    if (!free.empty()) {
        const uint32_t number = free.back();
        free.pop_back();
        return number;
    }
    // The counter stops at kNoBlobNumber instead of wrapping, so no number in use is issued twice.
    return gBlobScratchState->nextNumber < kNoBlobNumber ? gBlobScratchState->nextNumber++ : kNoBlobNumber;
}

void GiveBackBlobNumber(uint32_t number)
{
    if (!gBlobScratchState || number == kNoBlobNumber)
        return;
    // A number that finds no room is not handed out again.
    AppendToBlobList(gBlobScratchState->freeNumbers, number);
}

bool SBlobPath::MarkMet(uint32_t number)
{
    if (number >= met.size()) {
        if (number == kNoBlobNumber)
            return false;
        try {
            // At least doubles, to keep regrowth rare: with 100 marks, number 100 gives 200 and
            // number 500 gives 501. New marks are 0, which no gathering started by BeginGathering
            // carries.
            met.resize(std::max<size_t>(size_t(number) + 1, 2 * met.size()), 0);
        } catch (...) {
            return false;
        }
    }
    met[number] = gathering;
    return true;
}

void SBlobPath::BeginGathering()
{
    // When the counter wraps, marks from long ago could equal a new gathering's number, so all are
    // cleared and counting restarts at 1.
    if (++gathering == 0) {
        std::fill(met.begin(), met.end(), 0);
        gathering = 1;
    }
}

SBlobPath* BlobPathFor(int32_t thread)
{
    if (!gBlobScratchState)
        return nullptr;
    if (thread < 0)
        return &gBlobScratchState->single;
    return uint32_t(thread) < kRenderThreadSlots ? &gBlobScratchState->threads[thread] : nullptr;
}

// Rows 0 to 2 are the linear part, row 3 the offset. Rows (2,0,0), (0,-3,1), (0,0,1) with offset
// (5,-7,0) give scale 3, row 4 and shift 7.
SBlobMatrixMagnitudes BlobMatrixMagnitudes(const C34Matrix& m)
{
    double magnitude[3][3];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            magnitude[k][j] = std::fabs(m.m[k][j]);
    SBlobMatrixMagnitudes g;
    for (int k = 0; k < 3; ++k) {
        g.scale = std::max(g.scale, magnitude[0][k] + magnitude[1][k] + magnitude[2][k]);
        g.shift = std::max(g.shift, std::fabs(m.m[3][k]));
        g.row = std::max(g.row, magnitude[k][0] + magnitude[k][1] + magnitude[k][2]);
    }
    return g;
}
