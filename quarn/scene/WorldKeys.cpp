/*
 * Samples an object's frame matrix at the merged key times of its parent chain, and later turns
 * those samples back into keys. Both entry points first put the chain into an SSavedChain, pose it
 * time by time with EvaluateAt, and call Restore after the last time. The table carries everything
 * between them: times, matrices, channel bits and key flags. The second call builds its chain from
 * the parents the object has by then, so the parent may change in between.
 */
#include "quarn/scene/WorldKeys.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr uint32_t kFirstPlacementChannel = 2;
constexpr uint32_t kLastPlacementChannel = 5;
// Key times closer than this count as one. Keys at 1.0 and 1.00000000005 differ by 5e-11 and share
// a row, which keeps the earlier time.
constexpr double kWorldKeyMerge = 1e-10;

// The object and its ancestors, the root first, each saved as it was. Besides its record the
// whole transform block is kept, since evaluating at a time rewrites the block's components too.
struct SSavedChain {
    std::vector<SParRecord> records;
    std::vector<std::unique_ptr<C3dObjectTransform>> transforms;

    explicit SSavedChain(C3dObject* object)
    {
        std::vector<C3dObject*> objects;
        for (C3dObject* o = object; o; o = o->Parent())
            objects.insert(objects.begin(), o);
        for (C3dObject* o : objects) {
            C3dObjectTransform& block = o->GetTransform();
            SParRecord r;
            r.object = o;
            r.transform = block.mainMatrix;
            r.origin = C3dVector(block.originMatrix.m[3][0], block.originMatrix.m[3][1], block.originMatrix.m[3][2]);
            r.pathParameter = o->PathParameter();
            records.push_back(r);
            transforms.push_back(std::make_unique<C3dObjectTransform>(o));
            CopyTransformBlock(*transforms.back(), block);
            block.validBits = 0;
        }
    }
    void Invalidate()
    {
        for (const SParRecord& r : records)
            r.object->GetTransform().validBits = 0;
    }
    // Every object of the chain at the time, parents first.
    void EvaluateAt(double t)
    {
        uint8_t changed = 0;
        for (const SParRecord& r : records) {
            // The valid bits of the whole chain are cleared after every object, not once at the
            // end, so that nothing further down keeps a matrix worked out from a parent's former
            // placement.
            r.object->EvaluateTransformAtTime(&t, &changed, -1);
            Invalidate();
        }
    }
    void Restore()
    {
        for (size_t i = 0; i < records.size(); ++i) {
            CopyTransformBlock(records[i].object->GetTransform(), *transforms[i]);
            records[i].object->SetPathParameter(float(records[i].pathParameter));
        }
        Invalidate();
    }
};

w3dCTimelineBase* PlacementTimeline(C3dObject* object, uint32_t channel)
{
    return object->Timelines().Timeline(int32_t(channel));
}

bool HasPlacementKeys(C3dObject* object)
{
    for (uint32_t c = kFirstPlacementChannel; c <= kLastPlacementChannel; ++c)
        if (w3dCTimelineBase* t = PlacementTimeline(object, c); t && t->KeyCount())
            return true;
    return false;
}

} // namespace

int32_t& Transform4D::KeyFlags(uint32_t channel)
{
    switch (channel) {
    case 3: return orientationKeyFlags;
    case 4: return scaleKeyFlags;
    case 5: return shearKeyFlags;
    default: return positionKeyFlags;
    }
}

int32_t CaptureWorldKeys(C3dObject* object, CWorldKeyTable& table)
{
    table.clear();
    // Keys of the ancestors alone give no rows. The empty table then makes RestoreWorldKeys return
    // before it removes anything.
    if (!object || !HasPlacementKeys(object))
        return kNoErr;
    try {
        SSavedChain chain(object);
        for (const SParRecord& saved : chain.records)
            for (uint32_t c = kFirstPlacementChannel; c <= kLastPlacementChannel; ++c)
                if (w3dCTimelineBase* t = PlacementTimeline(saved.object, c))
                    for (uint32_t k = 0; k < t->KeyCount(); ++k) {
                        Transform4D r;
                        r.time = t->KeyAt(int32_t(k))->time;
                        r.channels = int32_t(1u << c);
                        r.KeyFlags(c) = int32_t(t->KeyAt(int32_t(k))->flags);
                        table.push_back(r);
                    }
        // Rows were collected from the root down, and the stable sort keeps that order among equal
        // times. When they merge below, the object's own flags therefore overwrite an ancestor's
        // for the same channel.
        std::stable_sort(table.begin(), table.end(),
                         [](const Transform4D& a, const Transform4D& b) { return a.time < b.time; });
        CWorldKeyTable merged;
        for (const Transform4D& r : table) {
            if (!merged.empty() && std::fabs(r.time - merged.back().time) < kWorldKeyMerge) {
                Transform4D& into = merged.back();
                for (uint32_t c = kFirstPlacementChannel; c <= kLastPlacementChannel; ++c)
                    if (r.channels & int32_t(1u << c)) {
                        // A position key (4) and an orientation key (8) at one time leave a single
                        // row with channels 12.
                        into.channels |= int32_t(1u << c);
                        into.KeyFlags(c) = r.KeyFlags(c);
                    }
                continue;
            }
            merged.push_back(r);
        }
        table.swap(merged);
        for (Transform4D& r : table) {
            chain.EvaluateAt(r.time);
            CTransformation::SComp::Copy(r.parts, object->GetTransform().mainComponents);
            r.world = object->FrameMatrix();
        }
        chain.Restore();
    } catch (const std::bad_alloc&) {
        table.clear();
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t RestoreWorldKeys(C3dObject* object, const CWorldKeyTable& table)
{
    if (!object || table.empty())
        return kNoErr;
    try {
        SSavedChain chain(object);
        for (uint32_t c = kFirstPlacementChannel; c <= kLastPlacementChannel; ++c)
            if (w3dCTimelineBase* t = PlacementTimeline(object, c))
                t->RemoveAllKeys();
        int32_t result = kNoErr;
        for (const Transform4D& r : table) {
            // The parents must stand as they do at this time before the world matrix is set, since
            // the object's own parts depend on them.
            chain.EvaluateAt(r.time);
            object->SetFrameMatrix(r.world);
            for (uint32_t c = kFirstPlacementChannel; c <= kLastPlacementChannel; ++c) {
                w3dCTimelineBase* t = PlacementTimeline(object, c);
                // Position keys where the position was keyed; the other parts where any was.
                const bool wanted = c == kFirstPlacementChannel ? (r.channels & int32_t(1u << c)) != 0
                                                                : (r.channels & ~int32_t(1u << kFirstPlacementChannel)) != 0;
                // With channels 16 a row keys orientation, scale and shear but not position; with
                // 4 it keys position alone. A channel without a timeline is passed over.
                if (!t || !wanted)
                    continue;
                uint8_t changed = 0;
                if (int32_t err = object->SetKeyAtTime(&r.time, &changed, int32_t(c))) {
                    // The first error is kept for the caller, and the remaining channels and times
                    // are still tried.
                    result = result ? result : err;
                    continue;
                }
                const int32_t i = t->LocateKey(&r.time, false);
                // Flags go only to a key lying at the row's time, so a neighbour that the lookup
                // might return keeps its own.
                if (i >= 0 && std::fabs(t->KeyAt(i)->time - r.time) < w3dCTimelineBase::kKeyTolerance)
                    t->KeyAt(i)->flags = decltype(t->KeyAt(i)->flags)(r.KeyFlags(c));
            }
        }
        chain.Restore();
        return result;
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
}
