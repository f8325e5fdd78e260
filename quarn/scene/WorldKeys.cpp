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
constexpr double kWorldKeyMerge = 1e-10;

// The object and its ancestors, the root first, with their transform blocks and path
// parameters as they were.
struct SSavedChain {
    std::vector<C3dObject*> objects;
    std::vector<std::unique_ptr<C3dObjectTransform>> transforms;
    std::vector<float> pathParameters;

    explicit SSavedChain(C3dObject* object)
    {
        for (C3dObject* o = object; o; o = o->Parent())
            objects.insert(objects.begin(), o);
        for (C3dObject* o : objects) {
            transforms.push_back(std::make_unique<C3dObjectTransform>(o));
            CopyTransformBlock(*transforms.back(), o->GetTransform());
            pathParameters.push_back(o->PathParameter());
        }
    }
    void Invalidate()
    {
        for (C3dObject* o : objects)
            o->GetTransform().validBits = 0;
    }
    // Every object of the chain at the time, parents first.
    void EvaluateAt(double t)
    {
        uint8_t changed = 0;
        for (C3dObject* o : objects) {
            (void)o->EvaluateTransformAtTime(&t, &changed, -1);
            Invalidate();
        }
    }
    void Restore()
    {
        for (size_t i = 0; i < objects.size(); ++i) {
            CopyTransformBlock(objects[i]->GetTransform(), *transforms[i]);
            objects[i]->SetPathParameter(pathParameters[i]);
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

int32_t CaptureWorldKeys(C3dObject* object, CWorldKeyTable& table)
{
    table.clear();
    if (!object || !HasPlacementKeys(object))
        return kNoErr;
    try {
        SSavedChain chain(object);
        for (C3dObject* o : chain.objects)
            for (uint32_t c = kFirstPlacementChannel; c <= kLastPlacementChannel; ++c)
                if (w3dCTimelineBase* t = PlacementTimeline(o, c))
                    for (uint32_t k = 0; k < t->KeyCount(); ++k) {
                        SWorldKeyRecord r;
                        r.time = t->KeyAt(int32_t(k))->time;
                        r.channels = 1u << c;
                        r.keyFlags[c - kFirstPlacementChannel] = t->KeyAt(int32_t(k))->flags;
                        table.push_back(r);
                    }
        std::stable_sort(table.begin(), table.end(),
                         [](const SWorldKeyRecord& a, const SWorldKeyRecord& b) { return a.time < b.time; });
        CWorldKeyTable merged;
        for (const SWorldKeyRecord& r : table) {
            if (!merged.empty() && std::fabs(r.time - merged.back().time) < kWorldKeyMerge) {
                SWorldKeyRecord& into = merged.back();
                for (uint32_t c = kFirstPlacementChannel; c <= kLastPlacementChannel; ++c)
                    if (r.channels & (1u << c)) {
                        into.channels |= 1u << c;
                        into.keyFlags[c - kFirstPlacementChannel] = r.keyFlags[c - kFirstPlacementChannel];
                    }
                continue;
            }
            merged.push_back(r);
        }
        table.swap(merged);
        for (SWorldKeyRecord& r : table) {
            chain.EvaluateAt(r.time);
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
                (void)t->RemoveAllKeys();
        int32_t result = kNoErr;
        for (const SWorldKeyRecord& r : table) {
            chain.EvaluateAt(r.time);
            object->SetFrameMatrix(r.world);
            for (uint32_t c = kFirstPlacementChannel; c <= kLastPlacementChannel; ++c) {
                w3dCTimelineBase* t = PlacementTimeline(object, c);
                // Position keys where the position was keyed; the other parts where any was.
                const bool wanted = c == kFirstPlacementChannel ? (r.channels & (1u << c)) != 0
                                                                : (r.channels & ~(1u << kFirstPlacementChannel)) != 0;
                if (!t || !wanted)
                    continue;
                uint8_t changed = 0;
                if (int32_t err = object->SetKeyAtTime(&r.time, &changed, int32_t(c))) {
                    result = result ? result : err;
                    continue;
                }
                const int32_t i = t->LocateKey(&r.time, false);
                if (i >= 0 && std::fabs(t->KeyAt(i)->time - r.time) < w3dCTimelineBase::kKeyTolerance)
                    t->KeyAt(i)->flags = r.keyFlags[c - kFirstPlacementChannel];
            }
        }
        chain.Restore();
        return result;
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
}
