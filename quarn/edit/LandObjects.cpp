/*
 * Moves selected objects vertically by casting a ray down from the bottom centre of each one's
 * world box. The movers are gathered first, then each is measured and moved in turn by changing
 * the translation of its frame matrix and announcing the change.
 */
#include "quarn/edit/LandObjects.h"

#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Ray.h"

namespace {

// The height of the nearest unselected surface straight below the point, or ground when none.
double LandingHeight(C3dDocument& document, const C3dVector& from, double ground)
{
    SRay ray;
    ray.origin = from;
    ray.direction = C3dVector(0.0, -1.0, 0.0);
    ray.nearLimit = 1e-9;
    ray.farLimit = 1e300;
    ray.pick = 1;
    ray.unselectedOnly = 1;
    ray.mode = 1;
    ray.id = uint32_t(C3dObject::NextSerial());
    C3dObjectSpoolTable& table = document.ObjectTable();
    CHolder holder(&table);
    // A table that cannot be held is not searched, and the ground height is used.
    if (!holder.IsHeld())
        return ground;
    double best = 1e300;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*table[i]);
        if (!o || o->FamilyCode() == FourCC("camr") || o->FamilyCode() == FourCC("lght"))
            continue;
        // Reset for each object, or a hit on an earlier one would count again; the limit shrinks
        // to the best distance so far.
        ray.hitObject = nullptr;
        ray.nearestLimit = best;
        if (TestObjectST(o, ray) && ray.hitObject && ray.hitDistance < best)
            best = ray.hitDistance;
    }
    // A ray from height 5 that hits at distance 3 gives a surface at height 2.
    return best < 1e300 ? from.y - best : ground;
}

} // namespace

int32_t LandSelectedObjects(C3dDocument& document)
{
    std::vector<C3dObject*> movers;
    C3dObjectTable& selection = document.SelectionTable();
    for (uint32_t i = 0; i < selection.Used(); ++i)
        if (C3dObject* o = *selection[i]; o && !C3dObject::HasSelectedAncestor(o))
            movers.push_back(o);
    int32_t moved = 0;
    for (C3dObject* o : movers) {
        const SBoundingBox box = o->WorldBounds();
        // Written as a negated test so that bounds that are not numbers are skipped along with
        // empty boxes.
        if (!(box.min.y <= box.max.y))
            continue;  // nothing to rest on the surface
        const C3dVector foot((box.min.x + box.max.x) / 2.0, box.min.y, (box.min.z + box.max.z) / 2.0);
        // A box bottom at 5 over a surface at 2 gives -3. A bottom at -1 with nothing below gives
        // +1, so the object is raised to the ground.
        const double drop = LandingHeight(document, foot, 0.0) - box.min.y;
        C3dVector world(0.0, drop, 0.0), local = world;
        // The drop is a world direction, so it is turned into the parent's space as a vector,
        // without the parent's translation.
        if (C3dObject* parent = o->Parent())
            parent->GetInverseWorldMatrix().TransformVector(world, local);
        C34Matrix m = o->FrameMatrix();
        m.m[3][0] += local.x;
        m.m[3][1] += local.y;
        m.m[3][2] += local.z;
        o->SetFrameMatrix(m);
        o->MarkDirty();
        o->NotifyChanged(C3dObject::NextSerial(), 7);
        ++moved;
    }
    return moved;
}
