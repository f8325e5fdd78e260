// The document window's undo and redo commands, the boolean mode of the selection that its keys
// set, and where the pointer is in the working view.

#include "quarn/shell/DocWindow.h"

#include <new>
#include <unordered_set>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ImElement.h"
#include "platform/WinShim.h"
#include "quarn/edit/MatrixAction.h"
#include "quarn/scene/3dObject.h"
#include "quarn/shell/DocWindowCommandHost.h"

namespace {

// Main flag of the objects the program keeps for itself (the standard cameras, the sun): the
// boolean-mode keys record them but leave their mode alone.
constexpr uint32_t kDocWindowUndoInternalObject = 0x4;
// What the object-information palette hears after an undo or a redo.
constexpr int32_t kDocWindowUndoInfoReason = 3;

// Records the object in the action (once), with wholeSubtree every object below it as well: an
// object that changes is one the undo takes back. 9 without memory.
int32_t DocWindowUndoRecord(CBoolAttributesAction& action, std::unordered_set<C3dObject*>& recorded,
                            C3dObject* object, bool wholeSubtree)
{
    if (recorded.insert(object).second)
        if (action.AddObject(object) == kErrOutOfMemory)
            return kErrOutOfMemory;
    if (wholeSubtree)
        for (uint32_t c = 0, n = object->CountChildren(false); c < n; ++c)
            if (C3dObject* child = object->GetChild(c))
                if (int32_t err = DocWindowUndoRecord(action, recorded, child, true))
                    return err;
    return kNoErr;
}

// Records the object (and its subtree) and gives it, and with wholeSubtree every object below
// it, exactly the mode bit. 9 without memory.
int32_t DocWindowUndoSetMode(CBoolAttributesAction& action, std::unordered_set<C3dObject*>& recorded,
                             C3dObject* object, uint32_t modeBit, bool wholeSubtree)
{
    if (int32_t err = DocWindowUndoRecord(action, recorded, object, wholeSubtree))
        return err;
    if (wholeSubtree) {
        SetAttributeFlagTree(object, C3dObject::kBooleanRoles & ~modeBit, false, true);
        if (modeBit)
            SetAttributeFlagTree(object, modeBit, true, true);
    } else {
        C3dObject::SetAttributeFlag(C3dObject::kBooleanRoles & ~modeBit, object, false);
        C3dObject::SetAttributeFlag(modeBit, object, true);
    }
    return kNoErr;
}

} // namespace

C2iVector CDocWindow::PointerInView() const
{
    const POINT p = platform::GetCursorPos();
    C2iVector local = FulcrumDesktopToLocal(C2iVector(p.x, p.y));
    if (viewElement_)
        local -= viewElement_->Translate(viewElement_->LocalLocation(), nullptr).TopLeft();
    return local;
}

bool CDocWindow::CanUndo()
{
    return document_.UndoManager().CanUndo();
}

bool CDocWindow::CanRedo()
{
    return document_.UndoManager().CanRedo();
}

bool CDocWindow::HandleMenuCommand(uint32_t code, int32_t& result)
{
    if (code != kMenuUndo && code != kMenuRedo)
        return false;
    CUndoManager& ring = document_.UndoManager();
    int32_t stepped = kNoErr;
    if (code == kMenuUndo && ring.CanUndo())
        stepped = ring.Undo();
    else if (code == kMenuRedo && ring.CanRedo())
        stepped = ring.Redo();
    // An action that failed part-way is marked as the ring says; the window shows what the
    // scene holds either way, and the failure is the command's answer.
    InvalidateViews(true, true);
    CommandHost().MarkWindowChanged();
    result = CommandHost().MarkModified(kDocWindowUndoInfoReason);
    if (result == kNoErr)
        CommandHost().RebuildSelection();
    if (stepped != kNoErr)
        result = stepped;
    return true;
}

int32_t CDocWindow::PostNOPAction()
{
    auto* action = new (std::nothrow) CNOPAction(&document_);
    if (!action)
        return kErrOutOfMemory;
    return document_.UndoManager().PostAction(action);
}

int32_t CDocWindow::SetSelectionBooleanMode(uint32_t modeBit, bool wholeSubtrees)
{
    auto* action = new (std::nothrow) CBoolAttributesAction(&document_);
    if (!action)
        return kErrOutOfMemory;
    C3dObjectTable& selection = document_.SelectionTable();
    int32_t err = kNoErr;
    try {
        std::unordered_set<C3dObject*> recorded;
        for (uint32_t i = 0; i < selection.Used() && err == kNoErr; ++i) {
            C3dObject* object = *selection[i];
            if (!object)
                continue;
            if (object->Flags() & kDocWindowUndoInternalObject) {
                if (recorded.insert(object).second && action->AddObject(object) == kErrOutOfMemory)
                    err = kErrOutOfMemory;
                continue;
            }
            err = DocWindowUndoSetMode(*action, recorded, object, modeBit, wholeSubtrees);
        }
    } catch (const std::bad_alloc&) {
        err = kErrOutOfMemory;
    }
    if (err != kNoErr) {
        // The modes already set are taken back with the action's own record of them.
        action->Undo();
        delete action;
        return err;
    }
    const int32_t result = document_.UndoManager().PostAction(action);
    InvalidateViews(false, true);
    return result;
}
