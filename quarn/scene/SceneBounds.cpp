#include "quarn/scene/SceneBounds.h"

#include <limits>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/render/Crossing.h"
#include "quarn/render/Ray.h"
#include "quarn/render/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr uint32_t kNotTraced = 0x1;           // attribute: left out of ray tests
constexpr uint32_t kExcludedFromBounds = 0x400000;

void Extend(SBoundingBox& box, const C3dVector& p)
{
    box.min.x = p.x < box.min.x ? p.x : box.min.x;
    box.min.y = p.y < box.min.y ? p.y : box.min.y;
    box.min.z = p.z < box.min.z ? p.z : box.min.z;
    box.max.x = p.x > box.max.x ? p.x : box.max.x;
    box.max.y = p.y > box.max.y ? p.y : box.max.y;
    box.max.z = p.z > box.max.z ? p.z : box.max.z;
}

void MakeEmpty(SBoundingBox& box)
{
    const double inf = std::numeric_limits<double>::infinity();
    box.min = C3dVector(inf, inf, inf);
    box.max = C3dVector(-inf, -inf, -inf);
}

// The crossing behind the ray's start that is furthest along, or null: the object still
// encloses the start when one exists.
const SCrossing* CrossingBehindStart(C3dObject* o, SRay& ray)
{
    CCrossingList* list = o->CrossingsForThread(ray.threadIndex);
    if (!list)
        return nullptr;
    ClearCrossings(*list);
    if (!(o->AttributeFlags() & (kNotTraced | kExcludedFromBounds)))
        (void)o->IntersectAllMT(ray);
    for (uint32_t i = list->Used(); i-- > 0;) {
        const SCrossing* c = list->GetEntry(i);
        if (!(c->distance >= 0.0))
            return c;
    }
    return nullptr;
}

bool IsGroup(const C3dObject* o)
{
    return o->TypeCode() == FourCC("grou");
}

} // namespace

bool ComputeSceneBounds(C3dRaytraceParm& parms)
{
    MakeEmpty(parms.worldBounds);
    MakeEmpty(parms.cameraBounds);
    C3dBaseSpoolTable* table = parms.ObjectTable();
    if (!table)
        return true;
    CHolder holder(table);
    if (!holder.IsValid())
        return false;
    for (uint32_t i = 0; i < table->Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*(*table)[i]);
        if (!object || (object->AttributeFlags() & kExcludedFromBounds))
            continue;
        const SBoundingBox box = object->WorldBounds();
        // An object without geometry keeps the reset box (min above max): it adds nothing,
        // where its corners would stretch the scene to infinity on every axis.
        if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z))
            continue;
        Extend(parms.worldBounds, box.min);
        Extend(parms.worldBounds, box.max);
        for (int corner = 0; corner < 8; ++corner) {
            const C3dVector p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                              (corner & 4) ? box.max.z : box.min.z);
            C3dVector q;
            parms.cameraInverse.TransformPoint(p, q);
            Extend(parms.cameraBounds, q);
        }
    }
    return true;
}

bool UpdateInsideStackMT(C3dRaytraceParm& parms, SRay& ray)
{
    if (ray.threadIndex < 0 || uint32_t(ray.threadIndex) >= C3dRaytraceParm::kThreadStacks)
        return true;
    const int32_t t = ray.threadIndex;
    C3dObjectStack& w = parms.workingStacks[t];
    if (!w.CopyFrom(parms.startStacks[t]))
        w.Reset(); // no room to take the start: trace as from outside every object
    if (w.Count() == 0)
        return true;

    if (w.Count() == 1) {
        S3dObjectStackEntry* e = w.Top();
        C3dObject* o = e->object;
        if (o && IsGroup(o)) {
            if (const SCrossing* c = CrossingBehindStart(o, ray))
                e->member = c->object;
            else // the entry leaves whatever sub-object id it was entered with
                (void)w.Remove(o, e->subObject);
        }
    } else {
        // Every entry is tested, from the top down; an entry the ray no longer starts inside
        // leaves the stack, and the walk goes on with the entry that was below it.
        for (int32_t p = w.Count() - 1; p >= 0; --p) {
            S3dObjectStackEntry& entry = w[p];
            C3dObject* o = entry.object;
            if (!o)
                continue;
            const int32_t sub = entry.subObject;
            if (const SCrossing* c = CrossingBehindStart(o, ray)) {
                if (IsGroup(o))
                    entry.member = c->object;
                entry.distance = c->distance;
            } else {
                (void)w.Remove(o, sub);
            }
        }
        w.SortByDistance();
    }

    int32_t position = 0;
    if (S3dObjectStackEntry* top = w.Top(&position)) {
        ray.enclosingObject = top->object;
        ray.enclosingSubObject = top->subObject;
        ray.enclosingMember = top->member;
        for (int32_t p = position; p >= 0; --p) {
            if (uint32_t* counter = w[p].object ? w[p].object->InsideCounterForThread(t) : nullptr)
                *counter = 1;
        }
    }
    return true;
}
