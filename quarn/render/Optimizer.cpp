/*
 * Holds what the ray optimizers share: filling and freezing their object tables, admitting
 * objects, testing unbounded objects, and the factory the scene code uses to create an optimizer.
 * A table is reset or reserved, filled through AdmitObject, and frozen before rays are traced.
 * Blobs also need their neighbour lists, which AdmitObject empties and BuildBlobNeighbourLists
 * fills once the table is complete.
 */
#include "quarn/scene/Optimizer.h"

#include <new>

#include "fulcrum/core/FcTypes.h"
#include "quarn/render/BspTree.h"
#include "quarn/render/CandidateTest.h"
#include "quarn/render/GridOptimizer.h"
#include "quarn/render/NullOptimizer.h"
#include "quarn/render/Optimizers.h"
#include "quarn/scene/FloorServices.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/3dObject.h"
#include "quarn/tree/3dBlob.h"

namespace {

constexpr double kEntryBoxGrowth = 0.01;

// Overlap on all three axes; boxes that only touch do not overlap.
bool BoxesOverlapStrictly(const SBoundingBox& a, const SBoundingBox& b)
{
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y &&
           a.min.z < b.max.z && b.min.z < a.max.z;
}

template <bool PerThread>
bool TestUnbounded(const COptimizerTable& unbounded, SRay& ray)
{
    bool found = false;
    for (uint32_t i = 0; i < unbounded.Used(); ++i) {
        C3dObject* object = unbounded[i]->object;
        // The mailbox check skips an object already dealt with for this ray, so it is not tested
        // twice.
        if (PerThread ? MailboxHitMT(object, ray) : MailboxHitST(object, ray))
            continue;
        if (PerThread ? TestObjectMT(object, ray) : TestObjectST(object, ray)) {
            ray.farLimit = ray.nearestLimit = ray.hitDistance;
            found = true;
        }
    }
    return found;
}

}  // namespace

bool ResetOptimizerTable(COptimizerTable& table)
{
    // Freezing sets the expansion to 0, so it has to be restored here before the table can be
    // filled again.
    table.SetExpansion(COptimizerTable::kFillGrowth);
    const bool removed = table.RemoveAll();
    table.Optimize();
    return removed;
}

bool ReserveOptimizerTable(COptimizerTable& table, uint32_t count)
{
    table.RemoveAll();
    // Growing by count entries and removing them again leaves the table empty but is meant to keep
    // the room for the fill that follows.
    const bool grown = table.Grow(nullptr, count);
    table.RemoveAll();
    return grown;
}

void FreezeOptimizerTable(COptimizerTable& table)
{
    // No growth and no spare room, so appending fails.
    table.SetExpansion(0);
    table.Optimize();
}

bool TestUnboundedST(const COptimizerTable& unbounded, SRay& ray)
{
    return TestUnbounded<false>(unbounded, ray);
}

bool TestUnboundedMT(const COptimizerTable& unbounded, SRay& ray)
{
    return TestUnbounded<true>(unbounded, ray);
}

std::ostream& operator<<(std::ostream& os, const SOptimizerObject& entry)
{
    return os << "{object " << static_cast<const void*>(entry.object) << ", box " << entry.box << "}";
}

namespace {

// A code that is neither of the two named ones gives the flat list. Running out of memory gives
// null instead of an exception, so the caller has to check.
CAbstractOptimizer* NewOptimizer(uint32_t code)
{
    try {
        if (code == FourCC("bspT"))
            return new CBSPTreeOptimizer(5, 5);
        if (code == FourCC("grid"))
            return new CGridOptimizer;
        return new CNullOptimizer;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void InstallOptimizers()
{
    SSceneFloorServices services = SceneFloorServices();
    services.createOptimizer = &NewOptimizer;
    SetSceneFloorServices(services);
}

// False means the object stays out of the structures, and the entry is then left untouched.
bool AdmitObject(C3dObject* object, SOptimizerObject& entry)
{
    if (KeptOutOfStructures(object))
        return false;
    entry.object = object;
    entry.box = object->WorldBounds();
    InflateBox(entry.box, kEntryBoxGrowth);
    if (object->TypeCode() == FourCC("blob"))
        if (auto* blob = dynamic_cast<C3dBlob*>(object))
            blob->ClearTouchingBlobs();
    return true;
}

// Each pair is visited once, with j below i, and entered in both lists; every blob is also entered
// in its own. Three blobs that all overlap each end up with 0, 1, 2 in table order. Returns false
// as soon as an append fails, leaving the lists partly filled.
bool BuildBlobNeighbourLists(const COptimizerTable& bounded)
{
    const auto blobAt = [&bounded](uint32_t i) -> C3dBlob* {
        C3dObject* o = bounded[i]->object;
        return o && o->TypeCode() == FourCC("blob") ? dynamic_cast<C3dBlob*>(o) : nullptr;
    };
    for (uint32_t i = 0; i < bounded.Used(); ++i) {
        C3dBlob* blob = blobAt(i);
        if (!blob)
            continue;
        for (uint32_t j = 0; j < i; ++j) {
            C3dBlob* other = blobAt(j);
            // The blobs' own world boxes are compared, not the enlarged boxes in the table, so the
            // growth does not create neighbours.
            if (!other || !BoxesOverlapStrictly(blob->WorldBounds(), other->WorldBounds()))
                continue;
            if (!blob->AppendTouchingBlob(other) || !other->AppendTouchingBlob(blob))
                return false;
        }
        if (!blob->AppendTouchingBlob(blob))
            return false;
    }
    return true;
}

bool TestCandidateST(const SOptimizerObject& entry, SRay& ray, bool boundsTest, SCellWindow& window)
{
    // The box test is passed as a function, so the shared candidate code decides whether and when
    // to run it.
    return TestCandidateWith<false>(entry, ray, boundsTest, window, [&] { return RayHitsBox(entry.box, ray) != 0; });
}

bool TestCandidateMT(const SOptimizerObject& entry, SRay& ray, bool boundsTest, SCellWindow& window)
{
    return TestCandidateWith<true>(entry, ray, boundsTest, window, [&] { return RayHitsBox(entry.box, ray) != 0; });
}
