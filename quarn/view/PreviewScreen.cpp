/*
 * Walks the object trees of the current document twice over: once to count steps for a progress
 * display, once to build and draw. RenderPreviewObjects drives both, holding the object table
 * while it goes through the roots and handing each tree to a recursive walk. The count is taken
 * only while the current screen's ready byte is 0. The building walk leaves its selection results
 * in the screen object, and its first error ends the pass.
 */
#include "quarn/view/PreviewScreen.h"

#include <memory>
#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "garnet/kernel/GarnetContext.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"

CPreviewScreenFrame* CPreviewScreenFrame::sCurrent = nullptr;

bool CPreviewScreenFrame::Visits(const C3dObject* child)
{
    return child && (child->TypeCode() == FourCC("grou") || !(child->Flags() & kSetAside));
}

// The object itself is counted untested, so callers apply Visits first. A group with one plain
// child and one set-aside child that is no group adds 2, whatever lies below the latter.
void CPreviewScreenFrame::CountPreviewTree(C3dObject* object, uint32_t& count)
{
    ++count;
    // The child count is asked again after each child.
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        if (C3dObject* child = object->GetChild(i); Visits(child))
            CountPreviewTree(child, count);
}

int32_t CPreviewScreenFrame::BuildPreviewTree(C3dObject* object, int32_t pass, CProgress* progress)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return kErrOutOfMemory;
    const CGarnetRenderStyle& style = context->GetRenderStyle();
    const C3dDocument* document = C3dDocument::sCurrentDocument;
    // Objects of another database, or marked to have none, get no preview object of their own.
    if (!(object->StateFlags() & kNoPreviewObject) && document && object->Owner() == document->Database()) {
        // An error returns before the pending flag is cleared below, so this object and the
        // ancestors still being walked keep theirs.
        if (const int32_t result = object->BuildPreviewObject(style); result != kNoErr)
            return result;
        object->DrawOverlay(style, pass);
    }
    // Objects that skipped the build above advance it too, since CountPreviewTree counts them as
    // well.
    if (progress)
        progress->Advance(nullptr, 1);
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        if (C3dObject* child = object->GetChild(i); Visits(child))
            if (const int32_t result = BuildPreviewTree(child, pass, progress); result != kNoErr)
                return result;
    // After the children: a selected group is noted after its selected members.
    C3dObject::SetAttributeFlag(kPreviewPending, object, false);
    if (object->Flags() & C3dObject::kSelected) {
        ++selectedCount;
        lastSelected = object;
    }
    return kNoErr;
}

uint32_t CountPreviewObjects(CPreviewScreenFrame& screen)
{
    C3dDocument* document = C3dDocument::sCurrentDocument;
    if (!document)
        return 0;
    C3dObjectSpoolTable& table = document->ObjectTable();
    CHolder hold(&table);
    if (!hold.IsHeld())
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        C3dObject* object = static_cast<C3dObject*>(*table[i]);
        // Only roots start a walk; an object with a parent is reached through that parent and
        // would otherwise be counted twice.
        if (object && !object->Parent() && CPreviewScreenFrame::Visits(object))
            screen.CountPreviewTree(object, count);
    }
    return count;
}

int32_t RenderPreviewObjects(int32_t pass)
{
    CPreviewScreenFrame* screen = CPreviewScreenFrame::sCurrent;
    C3dDocument* document = C3dDocument::sCurrentDocument;
    if (!screen || !document)
        return kNoErr;
    C3dObjectSpoolTable& table = document->ObjectTable();
    CHolder hold(&table);
    if (!hold.IsHeld())
        return kNoErr;
    // The first pass after the objects changed shows its progress, one step per object.
    std::unique_ptr<CProgress> progress;
    // With a count of 0 no progress is made and the pointer stays null, which BuildPreviewTree
    // accepts.
    if (!screen->ready) {
        if (const uint32_t steps = CountPreviewObjects(*screen)) {
            char message[CProgress::kMessageSize];
            // This return and the one after a failed allocation leave ready at 0, so the next pass
            // tries the progress again.
            if (gLoadRenderText("progress ogl render", message, sizeof message) != kNoErr)
                return kNoErr;
            try {
                progress = std::make_unique<CProgress>(steps, message, 0);
            } catch (const std::bad_alloc&) {
                return kNoErr;
            }
        }
    }
    int32_t result = kNoErr;
    for (uint32_t i = 0; i < table.Used() && result == kNoErr; ++i) {
        C3dObject* object = static_cast<C3dObject*>(*table[i]);
        if (object && !object->Parent() && object->IsPickable())
            result = screen->BuildPreviewTree(object, pass, progress.get());
    }
    // Set even after an error, so that the next frame shows no progress again.
    screen->ready = 1;
    return result;
}
