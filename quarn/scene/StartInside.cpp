#include "quarn/scene/StartInside.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/Crossing.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

namespace {

// A thread of -1 stands for the single-thread path.
C3dObjectStack& CameraStackOf(C3dRaytraceParm& p, int32_t thread)
{
    return thread < 0 ? p.cameraStack : p.startStacks[thread];
}

C3dObjectStack& WorkStackOf(C3dRaytraceParm& p, int32_t thread)
{
    return thread < 0 ? p.workStack : p.workingStacks[thread];
}

uint32_t* InsideCounterOf(C3dObject* o, int32_t thread)
{
    return thread < 0 ? &o->InsideCounter() : o->InsideCounterForThread(thread);
}

bool IsGroupObject(const C3dObject* o)
{
    return o->TypeCode() == FourCC("grou");
}

// The last crossing of the object's all-crossings test that lies behind the ray's origin, or
// null: the object encloses the origin when one exists.
const SCrossing* CrossingBehindOrigin(C3dObject* o, SRay& ray, int32_t thread)
{
    CCrossingList* list = thread < 0 ? &o->Crossings() : o->CrossingsForThread(thread);
    if (!list)
        return nullptr;
    ClearCrossings(*list);
    if (!(o->AttributeFlags() & ObjectTestBits::kHidden))
        (void)(thread < 0 ? o->IntersectAll(ray) : o->IntersectAllMT(ray));
    for (uint32_t i = list->Used(); i-- > 0;) {
        const SCrossing* c = list->GetEntry(i);
        if (!(c->distance >= 0.0))
            return c;
    }
    return nullptr;
}

bool StartInside(C3dRaytraceParm& parameters, SRay& ray, int32_t thread)
{
    C3dObjectStack& w = WorkStackOf(parameters, thread);
    const C3dObjectStack& camera = CameraStackOf(parameters, thread);
    if (camera.Count() == 0) {
        // A camera outside every object, as most are: every camera ray only empties the stack.
        w.Empty();
        return true;
    }
    if (!w.CopyFrom(camera))
        w.Reset();  // no room to take the camera's stack: trace as from outside every object
    if (w.Count() == 0)
        return true;

    if (w.Count() == 1) {
        S3dObjectStackEntry* e = w.Top();
        if (e->object && IsGroupObject(e->object)) {
            if (const SCrossing* c = CrossingBehindOrigin(e->object, ray, thread))
                e->member = c->object;
            else
                w.RemoveAt(0);
        }
    } else {
        // From the top down; an entry the ray does not start inside leaves the stack.
        for (int32_t p = w.Count() - 1; p >= 0; --p) {
            S3dObjectStackEntry& entry = w[p];
            if (!entry.object)
                continue;
            if (const SCrossing* c = CrossingBehindOrigin(entry.object, ray, thread)) {
                if (IsGroupObject(entry.object))
                    entry.member = c->object;
                entry.distance = c->distance;
            } else {
                w.RemoveAt(p);
            }
        }
        w.SortByDistance();
    }

    int32_t position = 0;
    if (S3dObjectStackEntry* top = w.Top(&position)) {
        ray.enclosingObject = top->object;
        ray.enclosingSubObject = top->subObject;
        ray.enclosingMember = top->member;
        for (int32_t p = position; p >= 0; --p)
            if (uint32_t* counter = w[p].object ? InsideCounterOf(w[p].object, thread) : nullptr)
                *counter = 1;
    }
    return true;
}

// Objects that can never be the medium a camera sits in.
bool MayEnclose(const C3dObject* o)
{
    if (o->FamilyCode() == FourCC("camr"))
        return false;
    const uint32_t a = o->AttributeFlags();
    if (a & (ObjectTestBits::kEnclosingSkipped | ObjectTestBits::kHidden))
        return false;
    return !IsLightObject(o) || (a & ObjectTestBits::kVisibleLight);
}

uint32_t CachedThreadCount()
{
    static const uint32_t count = GetProcessorCount();
    return count;
}

// Fills the camera stack of the path; the thread-indexed path clears every per-thread inside
// counter and asks the thread-indexed inside test with thread index 0.
bool CollectEnclosing(C3dRaytraceParm& parameters, const C3dVector& point, int32_t thread)
{
    C3dObjectStack& stack = CameraStackOf(parameters, thread);
    if (!stack.Reset())
        return false;
    C3dBaseSpoolTable* table = parameters.ObjectTable();
    if (!table)
        return true;
    CHolder holder(table);
    if (!holder.IsHeld())
        return false;
    for (uint32_t i = 0; i < table->Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*(*table)[i]);
        if (!o)
            continue;
        if (thread < 0) {
            o->InsideCounter() = 0;
        } else {
            for (uint32_t k = 0; k < kRenderThreadSlots; ++k)
                *o->InsideCounterForThread(int32_t(k)) = 0;
        }
        if (!MayEnclose(o))
            continue;
        const bool inside = thread < 0 ? o->IsInside(point) : o->IsInsideMT(point, 0);
        if (inside && !stack.Push(o, 0))
            return false;
    }
    return true;
}

}  // namespace

bool CollectEnclosingObjectsST(C3dRaytraceParm& parameters, const C3dVector& point)
{
    return CollectEnclosing(parameters, point, -1);
}

bool CollectEnclosingObjectsMT(C3dRaytraceParm& parameters, const C3dVector& point)
{
    // Every thread's stack holds the same objects (each is asked with thread index 0, and the
    // collection clears every thread's counters): they are found once and copied to the others.
    if (!CollectEnclosing(parameters, point, 0))
        return false;
    const C3dObjectStack& first = CameraStackOf(parameters, 0);
    const uint32_t threads = CachedThreadCount();
    for (uint32_t t = 1; t < threads; ++t) {
        C3dObjectStack& stack = CameraStackOf(parameters, int32_t(t));
        if (!stack.Reset())
            return false;
        for (int32_t i = 0; i < first.Count(); ++i)
            if (!stack.Push(first[i].object, 0))
                return false;
    }
    return true;
}

bool StartInsideObjectsST(SRay& ray)
{
    return ray.parameters ? StartInside(*ray.parameters, ray, -1) : true;
}

bool CameraStartsOutsideEveryObjectMT(C3dRaytraceParm& parameters, int32_t thread)
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots && CameraStackOf(parameters, thread).Count() == 0;
}

bool StartInsideObjectsMT(C3dRaytraceParm& parameters, SRay& ray)
{
    if (!ray.HasThreadSlot())
        return true;
    return StartInside(parameters, ray, ray.threadIndex);
}
