/*
 * Tests boxes for overlap, links blobs that overlap and prepares the three images of a transition.
 * The image overloads form a chain: the shortest picks a spool system, the next wraps it in a
 * maker, and the last does the work on the record.
 */
#include "quarn/terrain/BlobTransitionServices.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/tree/3dTinyBlob.h"

#include <new>

bool BoxesOverlap(const double (&a)[6], const double (&b)[6])
{
    // Written as "separated when max <= min" so that a NaN, which compares false, never
    // separates the boxes.
    for (int axis = 0; axis < 3; ++axis) {
        if (a[3 + axis] <= b[axis])
            return false;
        if (b[3 + axis] <= a[axis])
            return false;
    }
    return true;
}

// Links one direction only; the caller swaps the arguments for the reverse link. The box test
// comes first, so the list is searched only for blobs that do overlap.
bool AddOverlappingNeighbour(C3dTinyBlob* blob, C3dTinyBlob* other)
{
    if (!blob || !other)
        return false;
    if (!BoxesOverlap(other->box, blob->box))
        return false;
    if (blob->HasNeighbour(other))
        return false;
    return blob->AppendNeighbour(other);
}

// Nulling each pointer lets this run again, as it does when the destructor follows a failed
// preparation.
void STransitionRecord::DestroyImages()
{
    for (CImage** image : {&first, &second, &third}) {
        delete *image;
        *image = nullptr;
    }
}

int32_t PrepareTransitionImages(STransitionRecord& record, const CiRect& area, const TransitionImageMaker& make)
{
    if (!record.enabled)
        return kNoErr;
    record.top = area.top;
    record.left = area.left;
    record.bottom = area.bottom;
    record.right = area.right;
    // The old images go before new ones are made, so two sets never exist at once.
    record.DestroyImages();
    // An inverted area has no pixels; it is not a size.
    const int64_t w = int64_t(area.right) - area.left;
    // The subtraction is done in 64 bits because the span of two int32 values can exceed int32;
    // the largest, 4294967295, still fits uint32.
    const int64_t h = int64_t(area.bottom) - area.top;
    const uint32_t width = w > 0 ? uint32_t(w) : 0;
    const uint32_t height = h > 0 ? uint32_t(h) : 0;
    for (CImage** image : {&record.first, &record.second, &record.third}) {
        *image = make ? make(width, height) : nullptr;
        // An empty maker counts as a failed image. If the third image fails, the first two are
        // destroyed with it.
        if (!*image) {
            record.DestroyImages();
            return kErrOutOfMemory;
        }
    }
    record.prepared = true;
    return kNoErr;
}

int32_t PrepareTransitionImages(STransitionRecord& record, const CiRect& area, CSpoolSys* env)
{
    return PrepareTransitionImages(record, area, [env](uint32_t width, uint32_t height) -> CImage* {
        if (!env)
            return nullptr;
        CImParms parms;
        auto* image = new (std::nothrow) CImage(CImCreation(env, width, height), parms);
        // An image that was constructed but is not valid is turned into null, the only failure the
        // caller's loop recognises.
        if (image && !image->IsValid()) {
            delete image;
            image = nullptr;
        }
        return image;
    });
}

int32_t PrepareTransitionImages(STransitionRecord& record, const CiRect& area)
{
    return PrepareTransitionImages(record, area, HostScratchSpool());
}
