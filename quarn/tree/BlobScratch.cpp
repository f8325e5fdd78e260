#include "quarn/tree/BlobScratch.h"

#include <algorithm>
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
};

SBlobScratchState* gBlobScratchState = nullptr;
bool gMakingBlobScratch = false;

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
    if (!path.scratch || !path.material)
        return false;
    path.material->SetDefaults();
    try {
        path.collection.reserve(kBlobListRoom);
        path.lastHit.reserve(kBlobListRoom);
        path.weights.reserve(kBlobListRoom);
        path.terms.reserve(kBlobListRoom);
        path.near.reserve(kBlobListRoom);
        path.reaches.reserve(kBlobListRoom);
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

bool CBlobVisits::Grow_()
{
    if (full_)
        return false;
    std::vector<SSlot> grown;
    try {
        grown.resize(std::max<size_t>(64, 2 * slots_.size()));
    } catch (...) {
        full_ = true;
        return false;
    }
    const size_t mask = grown.size() - 1;
    for (const SSlot& s : slots_)
        if (s.generation == generation_) {
            size_t i = Home_(s.object, mask);
            while (grown[i].generation == generation_)
                i = (i + 1) & mask;
            grown[i] = s;
        }
    slots_.swap(grown);
    return true;
}

bool AcquireBlobScratch()
{
    if (gBlobScratchState) {
        ++gBlobScratchState->holders;
        return true;
    }
    gBlobScratchState = new (std::nothrow) SBlobScratchState;
    if (!gBlobScratchState)
        return false;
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

SBlobPath* BlobPathFor(int32_t thread)
{
    if (!gBlobScratchState)
        return nullptr;
    if (thread < 0)
        return &gBlobScratchState->single;
    return uint32_t(thread) < kRenderThreadSlots ? &gBlobScratchState->threads[thread] : nullptr;
}
