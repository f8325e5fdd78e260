#include "quarn/shell/LandSelection.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/edit/Manipulation.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/shell/DocWindow.h"

namespace {

// A lander's casts pass through objects that carry this attribute (pick rays skip them).
constexpr uint32_t kLandNotHit = 0x2;
// A group member with this attribute is selectable inside its group.
constexpr uint32_t kLandSelectableInGroup = 0x4;
// A move shorter than this is no move.
constexpr double kLandTolerance = 0.001;
constexpr int32_t kLandPasses = 1000;
constexpr int32_t kLandDragReason = int32_t(0x80000005u);

struct SLanderEntry {
    C3dObject* object = nullptr;
    C3dVector position;  // the centre of the world bounds in x and z, their minimum in y
    double distance = 0.0;
    int32_t index = 0;
    uint8_t cast = 0;
    C3dVector world;  // the object's world position at the cast
};

bool LandIsGroup(const C3dObject* o) { return o && o->TypeCode() == FourCC("grou"); }

// The members of a group that are not selectable inside it stop the casts too; what they had
// is kept in saved, in the order they were marked.
void LandMarkMembers(C3dObject* group, std::vector<std::pair<C3dObject*, bool>>& saved)
{
    for (uint32_t i = 0; i < group->CountChildren(false); ++i) {
        C3dObject* member = group->GetChild(i);
        if (!member || C3dObject::TestAttributeFlag(member, kLandSelectableInGroup))
            continue;
        saved.emplace_back(member, C3dObject::TestAttributeFlag(member, kLandNotHit));
        C3dObject::SetAttributeFlag(kLandNotHit, member, true);
        if (LandIsGroup(member))
            LandMarkMembers(member, saved);
    }
}

// The nearest hit along the vertical ray from the point, within length; length when nothing
// is hit.
double LandCast(C3dObjectSpoolTable& table, const C3dVector& from, double direction, double length)
{
    SRay ray;
    ray.origin = from;
    ray.direction = C3dVector(0.0, direction, 0.0);
    ray.nearLimit = 1e-9;
    ray.farLimit = length;
    ray.pick = 1;
    ray.includeLocked = 1;
    ray.mode = 1;
    ray.id = uint32_t(C3dObject::NextSerial());
    double best = length;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*table[i]);
        if (!o || o->FamilyCode() == FourCC("camr"))
            continue;
        // Only what stands across the vertical line can be hit.
        const SBoundingBox& b = o->WorldBounds();
        if (!(from.x >= b.min.x && from.x <= b.max.x && from.z >= b.min.z && from.z <= b.max.z) && !o->IsUnbounded())
            continue;
        ray.hitObject = nullptr;
        ray.nearestLimit = best;
        if (TestObjectST(o, ray) && ray.hitObject && ray.hitDistance >= 0.0 && ray.hitDistance < best)
            best = ray.hitDistance;
    }
    return best;
}

// Casts the entry's ray with the object (and its group, when it is not selectable inside it)
// out of the way; the distance and the world position are stored in the entry.
void LandCastEntry(C3dObjectSpoolTable& table, SLanderEntry& entry, std::vector<std::pair<C3dObject*, bool>>& saved)
{
    C3dObject* o = entry.object;
    C3dObject* parent = o->Parent();
    const bool parentMarked = parent && !C3dObject::TestAttributeFlag(o, kLandSelectableInGroup);
    const bool own = C3dObject::TestAttributeFlag(o, kLandNotHit);
    const bool parents = parentMarked && C3dObject::TestAttributeFlag(parent, kLandNotHit);
    C3dObject::SetAttributeFlag(kLandNotHit, o, true);
    if (parentMarked)
        C3dObject::SetAttributeFlag(kLandNotHit, parent, true);
    saved.clear();
    if (LandIsGroup(o))
        LandMarkMembers(o, saved);

    const double y = entry.position.y;
    const double length = std::fabs(y);
    const double direction = y >= 0.0 ? -1.0 : 1.0;
    const double hit = length > 0.0 ? LandCast(table, entry.position, direction, length) : 0.0;
    entry.distance = hit < kLandTolerance ? 0.0 : hit * direction;
    entry.cast = 1;
    o->GetWorldPosition(entry.world);

    C3dObject::SetAttributeFlag(kLandNotHit, o, own);
    if (parentMarked)
        C3dObject::SetAttributeFlag(kLandNotHit, parent, parents);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        C3dObject::SetAttributeFlag(kLandNotHit, it->first, it->second);
}

} // namespace

int32_t LandSelection(CDocWindow* window, bool recordUndo)
{
    if (!window)
        return kErrInvalidParameter;
    C3dDocument& document = window->Document();
    CDynTable<SLanderEntry> landers(CDynParms(0, 32));
    if (!landers.IsValid())
        return kErrOutOfMemory;
    if (!window->BoundsManipulation())
        if (const int32_t err = window->BuildManipulators())
            return err;
    CBoundsManipObj* manipulation = window->BoundsManipulation();
    if (const int32_t err = manipulation->BeginEdit())
        return err;

    bool moved = false;
    {
        C3dObjectSpoolTable& table = document.ObjectTable();
        CHolder holder(&table);
        if (!holder.IsHeld()) {
            manipulation->changed = false;
            manipulation->EndEdit();
            return kErrOutOfMemory;
        }
        CDynTable<SOrigObjInfo>& edit = manipulation->startRecords;
        for (uint32_t i = 0; i < edit.Used(); ++i) {
            C3dObject* o = edit[i]->object;
            if (!o || o->IsLocked(false) || o->FollowsPath())
                continue;
            const SBoundingBox& b = o->WorldBounds();
            // An object without bounds has nothing to rest on.
            if (!(b.min.y <= b.max.y) || !std::isfinite(b.min.y))
                continue;
            SLanderEntry entry;
            entry.object = o;
            entry.position = C3dVector((b.min.x + b.max.x) * 0.5, b.min.y, (b.min.z + b.max.z) * 0.5);
            entry.index = int32_t(i);
            if (!landers.Grow(entry, 1)) {
                manipulation->changed = false;
                manipulation->EndEdit();
                return kErrOutOfMemory;
            }
        }
        std::vector<std::pair<C3dObject*, bool>> saved;
        // The one nearest the ground level first.
        std::stable_sort(landers.First(), landers.First() + landers.Used(),
                         [](const SLanderEntry& a, const SLanderEntry& b) {
                             return std::fabs(a.position.y) < std::fabs(b.position.y);
                         });

        for (int32_t pass = 0; pass < kLandPasses && landers.Used() > 0; ++pass) {
            // An entry keeps its cast until an object across its vertical line moves.
            bool anyMove = false;
            for (uint32_t i = 0; i < landers.Used(); ++i) {
                SLanderEntry& entry = *landers[i];
                if (!entry.cast)
                    LandCastEntry(table, entry, saved);
                anyMove = anyMove || entry.distance != 0.0;
            }
            if (!anyMove)
                break;
            // Only the first one lands in a pass; the others are cast again over its new place.
            SLanderEntry& first = *landers[0];
            C3dObject* o = first.object;
            const C3dVector to(first.world.x, first.world.y + first.distance, first.world.z);
            const bool landed = first.distance != 0.0;
            if (landed) {
                o->SetPosition(to, false);
                o->MarkDirty();
            }
            o->NotifyChanged(C3dObject::NextSerial(), 7);
            moved = moved || landed;
            landers.Remove(0, 1);
            if (!landed)
                continue;
            const SBoundingBox& b = o->WorldBounds();
            const bool everywhere = o->IsUnbounded() || LandIsGroup(o) || o->Parent();
            for (uint32_t i = 0; i < landers.Used(); ++i) {
                SLanderEntry& entry = *landers[i];
                const C3dVector& p = entry.position;
                if (everywhere || (p.x >= b.min.x && p.x <= b.max.x && p.z >= b.min.z && p.z <= b.max.z))
                    entry.cast = 0;
            }
        }
    }

    manipulation->changed = recordUndo && moved;
    if (const int32_t err = manipulation->EndEdit())
        return err;
    window->InvalidateViews(true, true);
    if (moved)
        window->SetDocumentFlags(window->DocumentFlags() | CDocWindow::kDocumentChanged);
    window->NotifyObjectInfoChanged(CDocWindowLink::kInfoSelection, false);
    if (window->ShouldUpdateObjectInfo())
        window->NotifyObjectInfoChanged(kLandDragReason, false);
    return kNoErr;
}
