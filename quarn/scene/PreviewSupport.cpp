/*
 * Serves a preview frame from the scene: it collects objects, sets the kernel's lights, draws
 * trajectories and draws overlays. The functions that read a document's table or fill a given one
 * hold it through a CHolder first and give up when the hold fails. Overlay drawing goes through
 * DrawPreviewObjectAt, which writes the placed object's matrix into the preview object just before
 * rendering it, while OverlayColor supplies the colour for both objects and boxes. The shared
 * geometries live in one static array, filled through slot addresses and emptied in a single call.
 */
#include "quarn/scene/PreviewSupport.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetLight.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dInstance.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr uint32_t kNoTrajectoryWalk = 0x4;    // main flag word

bool PreviewIsGroup(const C3dObject* o)
{
    return o->TypeCode() == FourCC("grou");
}

// The table is held by the caller.
int32_t AddHeld(C3dBaseSpoolTable& table, C3dObject* object, bool expandGroups)
{
    int32_t result = kNoErr;
    // Expansion comes before the duplicate test, so a group the table already holds still gets its
    // missing children added.
    if (expandGroups && PreviewIsGroup(object)) {
        const uint32_t n = object->CountChildren(false);
        for (uint32_t i = 0; i < n; ++i) {
            C3dObject* child = object->GetChild(i);
            // A hidden child is skipped with its whole subtree. The object first passed in is not
            // tested, so a hidden one is still added.
            if (!child || C3dObject::TestAttributeFlag(child, C3dObject::kHidden))
                continue;
            const int32_t error = AddHeld(table, child, true);
            // Only the first error is kept and the loop goes on, so one failed child does not stop
            // its siblings or the group itself from being tried.
            if (result == kNoErr)
                result = error;
        }
    }
    // Identity is the pointer. The scan reads the table afresh for each object, so it also sees
    // entries added earlier in the same recursion.
    for (uint32_t i = 0; i < table.Used(); ++i)
        if (*table[i] == object)
            return result;
    if (!table.Grow(static_cast<C3dBase*>(object), 1) && result == kNoErr)
        result = kErrOutOfMemory;
    return result;
}

bool WalksTrajectories(const C3dObject* o)
{
    // The flag stops the walk for ordinary objects only; on a group it is ignored, so the group's
    // children are still reached.
    return PreviewIsGroup(o) || !(o->Flags() & kNoTrajectoryWalk);
}

void DrawTrajectoryTree(C3dObject* object, C3dDraw& view)
{
    const uint32_t n = object->CountChildren(false);
    for (uint32_t i = 0; i < n; ++i) {
        C3dObject* child = object->GetChild(i);
        if (child && WalksTrajectories(child))
            DrawTrajectoryTree(child, view);
    }
    const uint32_t flags = object->Flags();
    // The selected-only flag needs the selection as well, whereas kShowTrajectory is enough alone.
    const bool selectedShown = (flags & C3dObject::kSelected) && (flags & C3dObject::kShowTrajectorySelected);
    if (selectedShown || (flags & C3dObject::kShowTrajectory))
        object->DrawTrajectory(view, true);
}

} // namespace

int32_t AddObjectUnique(C3dBaseSpoolTable& table, C3dObject* object, bool expandGroups)
{
    if (!object)
        return kNoErr;
    // One hold covers the whole recursion, which is why AddHeld takes none itself.
    CHolder holder(&table, true, true);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    return AddHeld(table, object, expandGroups);
}

void SetupPreviewLights(C3dDocument* document)
{
    if (!document)
        return;
    C3dLightSpoolTable& lights = document->LightTable();
    CHolder holder(&lights);
    if (!holder.IsHeld())
        return;
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    // Comes after every early return, so a failed hold leaves the kernel's lights as they were.
    context->DisableAllLights();
    uint32_t next = 0;
    // i counts table entries and next counts kernel lights: with entries on, off, on, entries 0
    // and 2 take kernel lights 0 and 1.
    for (uint32_t i = 0; i < lights.Used() && next < context->LightCapacity(); ++i) {
        auto* light = dynamic_cast<C3dObject*>(*lights[i]);
        if (!light || !C3dObject::TestAttributeFlag(light, C3dObject::kLightOn))
            continue;
        if (CGarnetLight* kernelLight = context->GetGarnetLight(next)) {
            light->SetupPreviewLight(*kernelLight);
            // Advances only after a light was set up, so the kernel lights are filled without
            // gaps.
            ++next;
        }
    }
}

void DrawSceneTrajectories(C3dDraw& view, C3dDocument* document)
{
    if (!document)
        return;
    C3dObjectSpoolTable& objects = document->ObjectTable();
    CHolder holder(&objects);
    if (!holder.IsHeld())
        return;
    for (uint32_t i = 0; i < objects.Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*objects[i]);
        // Only parentless objects start a walk, since DrawTrajectoryTree reaches the children
        // itself; starting from a child too would draw its trajectory twice.
        if (object && !object->Parent() && WalksTrajectories(object))
            DrawTrajectoryTree(object, view);
    }
}

CRGBAColor OverlayColor(const C3dObject& object)
{
    CRGBAColor color = redC;
    if (!(object.Flags() & C3dObject::kSelected)) {
        const uint32_t family = object.FamilyEntry();
        // The family entry packs red, green and blue from bit 16 down, and the casts drop higher
        // bits: 0x3366CC gives 51, 102, 204.
        color.Set8Bit(uint8_t(family >> 16), uint8_t(family >> 8), uint8_t(family), 255);
    }
    return color;
}

void DrawBoxOverlay(C3dObject& object, const SBoundingBox& box)
{
    const CRGBAColor color = OverlayColor(object);
    float placement[16];
    object.GetPreviewMatrix(placement);
    const float lo[3] = {float(box.min.x), float(box.min.y), float(box.min.z)};
    const float hi[3] = {float(box.max.x), float(box.max.y), float(box.max.z)};
    CGarnetGeometry::DrawBoundBox(lo, hi, color, CMatrix(placement));
}

namespace {

// Draws the preview object where the placed object stands, at its detail and in its colour.
void DrawPreviewObjectAt(C3dObject& placed, CGarnetObject& preview, const CGarnetRenderStyle& style)
{
    // Tracking is tested first, so a selected object is also drawn at motion detail while the view
    // tracks.
    const eGeometryDetail detail = style.Tracking()                                ? kGarnetMotionDetail
                                   : (placed.Flags() & C3dObject::kSelected) != 0 ? kGarnetSelectDetail
                                                                                  : kGarnetStaticDetail;
    float placement[16];
    placed.GetPreviewMatrix(placement);
    // This overwrites the preview object's own transform and leaves it changed; a caller that
    // borrows another object's preview must put it back.
    preview.GetTransform() = CMatrix(placement);
    preview.GarnetRender(detail, OverlayColor(placed));
}

} // namespace

void C3dObject::DrawOverlay(const CGarnetRenderStyle& style, int32_t)
{
    if (CGarnetObject* preview = PreviewObject())
        DrawPreviewObjectAt(*this, *preview, style);
}

void C3dInstance::DrawOverlay(const CGarnetRenderStyle& style, int32_t)
{
    // The master's preview object, drawn where the instance stands and in its colours.
    CGarnetObject* preview = master_ ? master_->PreviewObject() : nullptr;
    if (!preview)
        return;
    // A copy, not a reference: the draw below overwrites the master's transform, and without the
    // restore the master's preview would stay at the instance's place.
    const CMatrix masterPlacement = preview->GetTransform();
    DrawPreviewObjectAt(*this, *preview, style);
    preview->GetTransform() = masterPlacement;
}

namespace {

CGarnetGeometry* gSharedPreviewGeometries[kSharedPreviewGeometries] = {};

} // namespace

CGarnetGeometry** SharedPreviewGeometrySlot(int32_t index)
{
    // Hands out the slot's address, so a builder can store its new geometry there. Storing it
    // passes ownership to the array, whose clearing deletes it.
    return index >= 0 && index < kSharedPreviewGeometries ? &gSharedPreviewGeometries[index] : nullptr;
}

void DeleteSharedPreviewGeometries()
{
    for (CGarnetGeometry*& geometry : gSharedPreviewGeometries) {
        delete geometry;
        // Nulling the slot lets a later builder see it as empty and makes a second call harmless.
        geometry = nullptr;
    }
}
