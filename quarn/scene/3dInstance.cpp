/*
 * Answers geometry questions by handing them to the object in master_, and gives a plain answer of
 * its own when there is none. Ray and inside tests go through ForwardMarked_, which puts this
 * instance in the master's slot for the calling thread and empties the slot afterwards. Linking
 * takes two steps: ReadRecord keeps just the master's id and raises pendingLink_, then
 * AttachToSpool searches the database for that id and joins the master's instance chain. Hit
 * storage per thread is one array: entry 0 serves the single-thread path, entry 1 + t render
 * thread t.
 */
#include "quarn/scene/3dInstance.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/BoxTransform.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/ThreadSpacing.h"
#include "quarn/scene/TriangleCache.h"

// A thread's last-hit distance (unused in the single-thread entry, which keeps lastHitDistance_)
// and the deferred hit of the master's triangle cache, then the gap to the next thread's entry.
struct C3dInstance::SThreadEntry {
    double hitDistance = 0.0;
    STriangleCacheHit cacheSavedHit;
    unsigned char separation[kThreadEntryGap];
};

C3dInstance::C3dInstance(uint32_t renderThreads)
{
    // A count of 1 becomes n = 0, since the single-thread entry serves that case; a count of 4, if
    // within kRenderThreadSlots, gives five entries.
    uint32_t n = renderThreads > kRenderThreadSlots ? kRenderThreadSlots : renderThreads;
    if (n < 2)
        n = 0;
    threadEntries_ = new (std::nothrow) SThreadEntry[1 + n]();
    // A failed allocation leaves renderThreads_ at 0, so both accessors answer null instead of
    // indexing a missing array.
    renderThreads_ = threadEntries_ ? n : 0;
}

C3dInstance::~C3dInstance() { delete[] threadEntries_; }

STriangleCacheHit* C3dInstance::CacheSavedHit(int32_t thread)
{
    if (!threadEntries_)
        return nullptr;
    // A negative thread means the single-thread path. With four render threads, thread 3 gets
    // entry 4 and thread 4 gets null.
    if (thread < 0)
        return &threadEntries_[0].cacheSavedHit;
    return uint32_t(thread) < renderThreads_ ? &threadEntries_[1 + thread].cacheSavedHit : nullptr;
}

int32_t C3dInstance::CopyValuesTo(C3dBase* other) const
{
    // A destination of another class skips this step and still receives the object's values. A
    // null master_ is handed over too.
    if (auto* instance = dynamic_cast<C3dInstance*>(other))
        instance->SetMaster(master_);
    return C3dObject::CopyValuesTo(other);
}

// ---- Record -----------------------------------------------------------------------------------

int32_t C3dInstance::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data);
    int32_t version = 0, identity = 0;
    // The fields are read at offset and offset + 4 while offset itself stands still; it advances
    // once both reads have succeeded.
    if (!GetRecordField(data, size, offset, foreign, version) || !GetRecordField(data, size, offset + 4, foreign, identity))
        return kErrDamagedData;
    storedMasterId_ = identity;
    offset += kInstancePartSize;
    // The record holds an id, not a pointer, so the search has to wait for a database.
    pendingLink_ = 1;
    return kNoErr;
}

int32_t C3dInstance::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dObject::WriteRecord(data, size, offset))
        return err;
    // A linked master's present id goes first. An unlinked instance writes back the id it was read
    // with, so saving before the master turns up does not lose the reference.
    const int32_t identity = master_ ? master_->ResourceId() : storedMasterId_;
    if (!PutRecordField(data, size, offset, int32_t(1)) || !PutRecordField(data, size, offset + 4, identity))
        return kErrBufferSize;
    offset += kInstancePartSize;
    return kNoErr;
}

int32_t C3dInstance::AttachToSpool(C3dBaseSys* database)
{
    const int32_t result = C3dObject::AttachToSpool(database);
    if (!pendingLink_ || !database)
        return result;
    C3dObject* found = nullptr;
    for (uint32_t i = 0; i < database->Count() && !found; ++i) {
        C3dBase* entity = nullptr;
        // The instance skips itself, as it could otherwise become its own master. A matching
        // entity that is not a scene object leaves found null, and the search goes on.
        if (database->EntityAt(i, entity) == kNoErr && entity != this && entity->ResourceId() == storedMasterId_)
            found = dynamic_cast<C3dObject*>(entity);
    }
    // An instance is never a master: its own master would be the one to show.
    if (found && (found->StateFlags() & kIsInstance))
        found = found->InstanceMaster();
    // With nothing found this stores null and pendingLink_ stays set, so a later attach searches
    // again.
    SetMaster(found);
    if (!found)
        return kNoErr;
    C3dObject* last = found;
    // Stopping at this instance as well as at the chain's end keeps it from being appended twice,
    // which would close the chain into a ring.
    while (last->NextInstance() && last->NextInstance() != this)
        last = last->NextInstance();
    if (!last->NextInstance())
        last->SetNextInstance(this);
    SetStateFlags(kHasInstances, found, true);
    pendingLink_ = 0;
    return result;
}

// ---- Forwarded geometry -------------------------------------------------------------------------

const SBoundingBox& C3dInstance::LocalBounds() { return master_ ? master_->LocalBounds() : C3dObject::LocalBounds(); }

void C3dInstance::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    // Without a master the box is left as it came.
    if (master_)
        master_->ExtendBounds(box, m);
}

bool C3dInstance::PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                            int32_t patch)
{
    return master_ ? master_->PointToUV(point, u, v, tangentU, tangentV, patch)
                   : C3dObject::PointToUV(point, u, v, tangentU, tangentV, patch);
}

bool C3dInstance::UVToPoint(double u, double v, C3dVector& point, int32_t patch)
{
    return master_ ? master_->UVToPoint(u, v, point, patch) : C3dObject::UVToPoint(u, v, point, patch);
}

void C3dInstance::NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch)
{
    if (master_)
        master_->NormalAt(normal, point, patch);
    else
        C3dObject::NormalAt(normal, point, patch);
}

double C3dInstance::InsideValue(const C3dVector& p) { return master_ ? master_->InsideValue(p) : C3dObject::InsideValue(p); }

double C3dInstance::InsideValueMT(const C3dVector& p, int32_t thread)
{
    return master_ ? master_->InsideValueMT(p, thread) : C3dObject::InsideValueMT(p, thread);
}

// ---- Ray and inside tests with the current-instance marking -------------------------------------

template <class Test>
bool C3dInstance::ForwardMarked_(int32_t thread, Test&& test)
{
    // An instance that is its own master would call itself without end, so it gets the same false
    // as one without a master.
    if (!master_ || master_ == this)
        return false;
    master_->SetCurrentInstance(thread, this);
    const bool answer = test(*master_);
    // The slot is set to null, not back to an earlier value, so markings on the same thread cannot
    // be nested.
    master_->SetCurrentInstance(thread, nullptr);
    return answer;
}

// The instance keeps no triangle cache of the master's: the cache stays the master's to own,
// and a render thread writes nothing but its own current-instance slot.
bool C3dInstance::IntersectNearest(SRay& ray)
{
    if (!master_)
        return C3dObject::IntersectNearest(ray);
    return ForwardMarked_(-1, [&ray](C3dObject& m) { return m.IntersectNearest(ray); });
}

bool C3dInstance::IntersectNearestMT(SRay& ray)
{
    if (!master_)
        return C3dObject::IntersectNearestMT(ray);
    return ForwardMarked_(ray.threadIndex, [&ray](C3dObject& m) { return m.IntersectNearestMT(ray); });
}

bool C3dInstance::IntersectAll(SRay& ray)
{
    if (!master_)
        return C3dObject::IntersectAll(ray);
    return ForwardMarked_(ray.threadIndex, [&ray](C3dObject& m) { return m.IntersectAll(ray); });
}

bool C3dInstance::IntersectAllMT(SRay& ray)
{
    if (!master_)
        return C3dObject::IntersectAllMT(ray);
    return ForwardMarked_(ray.threadIndex, [&ray](C3dObject& m) { return m.IntersectAllMT(ray); });
}

bool C3dInstance::IsInside(const C3dVector& p)
{
    if (!master_)
        return C3dObject::IsInside(p);
    return ForwardMarked_(-1, [&p](C3dObject& m) { return m.IsInside(p); });
}

bool C3dInstance::IsInsideMT(const C3dVector& p, int32_t thread)
{
    if (!master_)
        return C3dObject::IsInsideMT(p, thread);
    return ForwardMarked_(thread, [&p, thread](C3dObject& m) { return m.IsInsideMT(p, thread); });
}

double* C3dInstance::SavedHitDistanceMT(int32_t thread)
{
    // Negative threads are refused here, unlike in CacheSavedHit: the single-thread distance lives
    // in lastHitDistance_, outside the array.
    if (thread < 0 || uint32_t(thread) >= renderThreads_)
        return nullptr;
    return &threadEntries_[1 + thread].hitDistance;
}

const SBoundingBox& C3dInstance::WorldBounds()
{
    STriangleCache* cache = master_ ? master_->TriangleCache() : nullptr;
    if (!cache)
        return C3dObject::WorldBounds();
    // The box is computed anew on each call into worldBox_, so a reference from an earlier call
    // sees the new values.
    TransformBounds(cache->GetBounds(), worldBox_, GetWorldMatrix());
    return worldBox_;
}

bool C3dInstance::DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected)
{
    if ((Flags() & kShownAsBox) || !master_)
        return false;
    return master_->DrawWireframe(draw, mode, fast, selected);
}

int32_t C3dInstance::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return master_ ? master_->BuildPreviewObject(style) : kNoErr;
}
