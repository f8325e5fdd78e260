/*
 * Keeps an object's grab handles in step with its keys, flags and the view last drawn. Three
 * tables list the handles; showing and hiding register and unregister them with the current host's
 * manager, while building and clearing create and delete the key handles. Each drawing pass
 * projects the keys and stores squares and visibility in the handles, and the preview's key
 * drawing later reads those stored squares. Building and clearing are virtual, so the path
 * companion's vertex handles are made and removed along the same routes.
 */
#include "quarn/edit/Quarn3dObjectUI.h"

#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/anim/Timeline.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/PathGeometry.h"
#include "quarn/scene/TrajectoryChords.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/view/PixelCanvas.h"

namespace {

// The trajectory keys are filled in blue, given as 0x00BBGGRR.
constexpr uint32_t kKeyColorRef = 0xFF0000;

CGrabHandleManager* HostManager()
{
    return C3dCompanionHost::sCurrent ? C3dCompanionHost::sCurrent->HandleManager() : nullptr;
}

// 0, or the manager's failure.
int32_t Unregister(CGrabHandleTable& table)
{
    // The table's own manager is asked, not the current host's, so this still works when the
    // current host has changed.
    return table.IsRegistered() ? table.Manager()->UnregisterTable(&table) : kNoErr;
}

int32_t Register(CGrabHandleTable& table)
{
    // Without a host this answers success and leaves the table unregistered, so callers must not
    // take 0 as proof of registration.
    CGrabHandleManager* manager = HostManager();
    if (table.IsRegistered() || !manager)
        return kNoErr;
    return manager->RegisterTable(&table);
}

w3dLocationTimeline* Quarn3dObjectUIPositionTimeline(const C3dObject& o)
{
    return dynamic_cast<w3dLocationTimeline*>(o.Timelines().Timeline(2));
}

// Main flag of an object whose trajectory is locked: its key handles are not drawn in the
// preview.
constexpr uint32_t kTrajectoryLocked = 0x40000000;

// Key squares are drawn into the views in blue.
constexpr uint32_t kKeyColour = 0x0000FF;

// A projected pixel kept well inside the 32-bit range, so that squares around it cannot wrap.
int32_t Bounded(int32_t v)
{
    // The limit is 268435456 either way, which leaves ample room for the few pixels added around a
    // point.
    return std::clamp(v, -(1 << 28), 1 << 28);
}

bool InsideView(const C3dDraw& view, int32_t x, int32_t y)
{
    return x >= 0 && x < view.width && y >= 0 && y < view.height;
}

}  // namespace

CQuarn3dObjectUI::~CQuarn3dObjectUI()
{
    // The origin table is left out because its handle is a member of this object and must not be
    // deleted.
    trajectoryHandles_.DeleteHandles(true);
    vertexHandles_.DeleteHandles(true);
}

C3dObjectUI* CQuarn3dObjectUI::Create()
{
    return NewOrNull_<CQuarn3dObjectUI>();
}

bool CQuarn3dObjectUI::Attach(C3dObject* object)
{
    object_ = object;
    originHandle_.object = object;
    if (!originHandles_.Append(GetOriginHandle()))
        return false;
    trajectoryHandles_.notDrawn = true;
    return true;
}

void CQuarn3dObjectUI::Detach()
{
    // The call is virtual, and its failure is not reported: key handles it could not clear stay
    // listed until the destructor deletes them.
    ClearTrajectoryHandles();
    // The entries go with their handles, so that nothing is left pointing at freed handles.
    vertexHandles_.DeleteHandles(true);
    Unregister(vertexHandles_);
    Unregister(originHandles_);
}

int32_t CQuarn3dObjectUI::ShowHandles()
{
    // The first failure ends the sequence, and tables registered before it stay registered. The
    // vertex table needs no flag, unlike the other two.
    if (int32_t err = UpdateTrajectoryHandles())
        return err;
    if (object_ && (object_->Flags() & C3dObject::kShowOrigin))
        if (int32_t err = Register(originHandles_))
            return err;
    return Register(vertexHandles_);
}

int32_t CQuarn3dObjectUI::HideHandles()
{
    if (int32_t err = Unregister(originHandles_))
        return err;
    if (int32_t err = Unregister(vertexHandles_))
        return err;
    // Key handles are deleted here, not just unregistered, so showing them again builds new ones;
    // pointers to the old ones must not be kept.
    return ClearTrajectoryHandles();
}

C3dObject* CQuarn3dObjectUI::ReleaseTrackers()
{
    // Only the registrations end here; the handles stay listed. Failures are ignored so that the
    // base release is reached.
    Unregister(trajectoryHandles_);
    Unregister(originHandles_);
    Unregister(vertexHandles_);
    return C3dObjectUI::ReleaseTrackers();
}

int32_t CQuarn3dObjectUI::AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force)
{
    const int32_t result = C3dObjectUI::AutoRecordKeys(t, changed, redraw, force);
    // Recording may have added keys, which the handles must follow. Only the low byte of redraw
    // counts: 0x100 alone does not rebuild them.
    if (result == kNoErr && (redraw & 0xFF))
        return UpdateTrajectoryHandles();
    return result;
}

int32_t CQuarn3dObjectUI::UpdateTrajectoryHandles()
{
    // Without an object the flags are 0, which leads to clearing. The second display flag counts
    // only while the object is selected.
    const uint32_t flags = object_ ? object_->Flags() : 0;
    const bool shown = (flags & C3dObject::kShowTrajectory) ||
                       ((flags & C3dObject::kShowTrajectorySelected) && (flags & C3dObject::kSelected));
    if (!shown)
        return ClearTrajectoryHandles();
    int32_t err = BuildTrajectoryHandles();
    // A rebuild unregisters the table first, so it is registered again here; a failure of any kind
    // is reported as out of memory.
    if (err == kNoErr && !trajectoryHandles_.IsRegistered() && Register(trajectoryHandles_) != kNoErr)
        err = kErrOutOfMemory;
    return err;
}

int32_t CQuarn3dObjectUI::BuildTrajectoryHandles()
{
    // Clearing first prevents a second set of handles for the same keys.
    if (int32_t err = ClearTrajectoryHandles())
        return err;
    w3dLocationTimeline* t = object_ ? Quarn3dObjectUIPositionTimeline(*object_) : nullptr;
    if (!t || t->KeyCount() <= 1)
        return kNoErr;
    // A closed loop's last key repeats its first.
    const uint32_t n = t->RepeatMode() == 1 ? t->KeyCount() - 1 : t->KeyCount();
    for (uint32_t i = 0; i < n; ++i) {
        auto* h = NewOrNull_<CTrajectoryHandle>(int32_t(CTrajectoryHandle::kKey), int32_t(i), object_);
        if (!h)
            return kErrOutOfMemory;
        if (!trajectoryHandles_.Append(h)) {
            // A handle that was not listed belongs to nobody yet, so it is deleted here; those
            // already listed stay for the next clearing.
            delete h;
            return kErrOutOfMemory;
        }
    }
    return kNoErr;
}

int32_t CQuarn3dObjectUI::ClearTrajectoryHandles()
{
    // The table leaves the manager before its handles are freed; if that fails, the handles are
    // kept, since the manager may still reach them.
    if (int32_t err = Unregister(trajectoryHandles_))
        return err;
    trajectoryHandles_.DeleteHandles(true);
    return kNoErr;
}

uint32_t CQuarn3dObjectUI::FamilyEntry() const
{
    const SFamilyTable* table = C3dCompanionHost::sCurrent ? C3dCompanionHost::sCurrent->FamilyTable() : nullptr;
    if (!table || !object_)
        return 0;
    const int32_t family = object_->GetFamily();
    // A family outside the table, negative or too large, takes the colour of entry 0; 0 itself is
    // returned only without a table or an object.
    const uint32_t i = (family < 0 || uint32_t(family) >= SFamilyTable::kEntries) ? 0 : uint32_t(family);
    return table->entries[i].colour;
}

bool CQuarn3dObjectUI::IsValid() const
{
    return trajectoryHandles_.IsValid() && originHandles_.IsValid() && vertexHandles_.IsValid();
}

bool CQuarn3dObjectUI::DrawTrajectoryKeys(CPixelCanvas& canvas)
{
    const w3dLocationTimeline* t = object_ ? Quarn3dObjectUIPositionTimeline(*object_) : nullptr;
    if (t && object_->Timelines().Count() > 2 && t->KeyCount() > 1) {
        for (uint32_t i = 0; i < trajectoryHandles_.Used(); ++i) {
            auto* h = static_cast<CTrajectoryHandle*>(trajectoryHandles_.Handle(i));
            if (!h || !h->visible)
                continue;
            // The square is copied, so widening it does not alter the stored one. It is whatever
            // the last placement left.
            CiRect r = h->rect;
            r.right += 1;
            r.bottom += 1;
            canvas.FillRect(r, PixelFromColorRef(kKeyColorRef));
        }
    }
    return C3dObjectUI::DrawTrajectoryKeys(canvas);
}

void CQuarn3dObjectUI::SetOriginHandlePoint(const C2iVector& point)
{
    // The rectangle takes top, left, bottom, right: the point (10, 20) gives rows 20 to 22 and
    // columns 10 to 12.
    originHandle_.rect.Set(point.y, point.x, point.y + 2, point.x + 2);
}

bool CQuarn3dObjectUI::PlaceKeyHandles(C3dDraw& view, bool fill)
{
    w3dLocationTimeline* t = object_ ? DrawnPositionTimeline(*object_) : nullptr;
    if (!t)
        return true;
    // The update can delete and replace the handles, so pointers into the table are fetched only
    // after it.
    if (trajectoryHandles_.Used() != DrawnKeyCount(*t) && UpdateTrajectoryHandles() != kNoErr)
        return false;
    for (uint32_t i = 0; i < trajectoryHandles_.Used(); ++i) {
        auto* h = static_cast<CTrajectoryHandle*>(trajectoryHandles_.Handle(i));
        if (!h || h->kind != CTrajectoryHandle::kKey || h->index < 0 || uint32_t(h->index) >= t->KeyCount())
            continue;
        C3dVector p;
        object_->ParentToWorld(p, t->KeyAt(h->index)->value.position);
        h->belowGround = p.y < 0.0;
        if (!view.IsInFront(p)) {
            // The old square stays in the handle, so its position means nothing while visible is
            // 0.
            h->visible = 0;
            continue;
        }
        int32_t x, y;
        view.ProjectPoint(p, x, y);
        x = Bounded(x);
        y = Bounded(y);
        h->rect.Set(y - 2, x - 2, y + 2, x + 2);
        // The centre decides: at x = 0 the handle is visible though its square starts at -2, at x
        // = -1 it is not.
        h->visible = InsideView(view, x, y);
        if (fill && h->visible)
            view.FillRect(h->rect, kKeyColour);
    }
    return true;
}

bool CQuarn3dObjectUI::DrawTrajectory2D(C3dDraw& view, bool drawHandles)
{
    // The squares are filled before the base draws the trajectory, so its lines come over them.
    if (drawHandles && !view.HandlesSuppressed() && !PlaceKeyHandles(view, true))
        return false;
    return C3dObjectUI::DrawTrajectory2D(view, drawHandles);
}

bool CQuarn3dObjectUI::DrawTrajectory(C3dDraw& view, bool drawHandles)
{
    if (drawHandles && !view.HandlesSuppressed()) {
        // Nothing is filled, because the keys are handed to the kernel below as world points.
        if (!PlaceKeyHandles(view, false))
            return false;
        w3dLocationTimeline* t = DrawnPositionTimeline(*object_);
        const uint8_t locked = (object_->Flags() & kTrajectoryLocked) ? 1 : 0;
        GarnetVertexArray keys;
        for (uint32_t i = 0; t && i < trajectoryHandles_.Used(); ++i) {
            auto* h = static_cast<CTrajectoryHandle*>(trajectoryHandles_.Handle(i));
            if (!h || h->kind != CTrajectoryHandle::kKey)
                continue;
            // Set before the visibility test, so that hidden keys carry the current lock state
            // too.
            h->marker = locked;
            if (!h->visible || locked || h->index < 0 || uint32_t(h->index) >= t->KeyCount())
                continue;
            C3dVector p;
            object_->ParentToWorld(p, t->KeyAt(h->index)->value.position);
            GarnetVertex v;
            v.SetPosition(float(p.x), float(p.y), float(p.z));
            keys.push_back(v);
        }
        if (!keys.empty())
            CGarnetGeometry::DrawTrajectoryHandles(keys, CRGBAColor(0.0f, 0.0f, 1.0f, 1.0f));
    }
    return C3dObjectUI::DrawTrajectory(view, drawHandles);
}

int32_t CQuarn3dObjectUI::DrawOrigin(C3dDraw& view)
{
    C3dObjectUI::DrawOrigin(view);
    if (!object_ || view.HandlesSuppressed())
        return kNoErr;
    // The fourth row of the frame matrix holds its translation, the object's origin in the world.
    const C34Matrix& f = object_->FrameMatrix();
    const C3dVector origin(f.m[3][0], f.m[3][1], f.m[3][2]);
    int32_t x, y;
    view.ProjectPoint(origin, x, y);
    x = Bounded(x);
    y = Bounded(y);
    originHandle_.belowGround = origin.y < 0.0;
    originHandle_.visible = view.IsInFront(origin) && InsideView(view, x, y);
    SetOriginHandlePoint(C2iVector(x, y));
    return kNoErr;
}

int32_t CQuarn3dPathUI::BuildTrajectoryHandles()
{
    // The base build clears through the virtual call, which empties the vertex handles too, so the
    // loop below starts from an empty table. It also succeeds for a path without keys, which still
    // gets its vertex handles.
    if (int32_t err = CQuarn3dObjectUI::BuildTrajectoryHandles())
        return err;
    const auto* path = dynamic_cast<const C3dPathGeometry*>(object_);
    const uint32_t vertices = path ? path->VertexCount() : 0;
    for (uint32_t i = 0; i < vertices; ++i) {
        auto* h = NewOrNull_<CTrajectoryHandle>(int32_t(CTrajectoryHandle::kPathVertex), int32_t(i), object_,
                                                static_cast<CGrabHandleTable*>(&vertexHandles_));
        if (!h)
            return kErrOutOfMemory;
        // Appending in vertex order makes table position i the handle of vertex i, as the path's
        // drawing expects when it looks one up.
        if (!vertexHandles_.Append(h)) {
            delete h;
            return kErrOutOfMemory;
        }
    }
    return kNoErr;
}

int32_t CQuarn3dPathUI::ClearTrajectoryHandles()
{
    // The vertex handles go even when clearing the key handles then fails; their table stays
    // registered, but empty.
    vertexHandles_.DeleteHandles(true);
    return CQuarn3dObjectUI::ClearTrajectoryHandles();
}

int32_t CQuarn3dPathUI::ClearPathEditState()
{
    editState[0] = editState[1] = editState[2] = 0;
    return kNoErr;
}
