/*
 * Duplicates the selected objects and posts the copies to the host as one creation action; the
 * redraw, the modified mark and the notice of changed information follow only once that action is
 * accepted.
 */
#include "quarn/shell/DuplicateCommands.h"

#include <memory>
#include <new>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/shell/CreateCommands.h"

int32_t DuplicateSelectionCommand(CCreateCommandHost& host, bool repeatLastStep, bool makeInstances)
{
    C3dDocument* document = host.Document();
    if (!document)
        return kErrUnexpectedStatus;
    std::vector<C3dObject*> copies;
    const int32_t result = document->DuplicateSelection(repeatLastStep, makeInstances, &copies);
    // With no copies there is nothing to undo, so the duplication's result goes back unchanged,
    // even when it is kNoErr.
    if (copies.empty())
        return result;
    std::unique_ptr<CCreateAction> action(new (std::nothrow) CCreateAction(document->Database()));
    if (!action)
        return kErrOutOfMemory;
    for (C3dObject* copy : copies)
        if (!action->AddObject(copy, true))
            return kErrOutOfMemory;
    // release() gives up ownership before the call, so the unique_ptr won't delete the posted
    // action.
    if (const int32_t err = host.PostAction(action.release()))
        return err;
    host.InvalidateViews();
    const int32_t modified = host.MarkModified(1);
    host.NotifyObjectInfoChanged(2);
    return result != kNoErr ? result : modified;
}
