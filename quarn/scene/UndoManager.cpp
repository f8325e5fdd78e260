/*
 * Keeps undoable actions in a fixed ring and moves through it as they are posted, undone and
 * redone. A post fills the slot at next_ and makes it last_; an undo steps both indices back and a
 * redo steps them forward, so the action itself never leaves its slot. The action's undone mark
 * tells the two directions apart: undo needs it clear, redo needs it set. The same mark decides
 * inside the action which document time is saved and which is restored, so it must change only
 * after the action has run.
 */
#include "quarn/scene/UndoManager.h"

#include "fulcrum/core/ResultCodes.h"
#include "platform/Beep.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"

namespace {
constexpr uint32_t kUndoManagerBeepOk = 0;  // the system's default beep
} // namespace

// ---- CUndoableAction ----------------------------------------------------------------------------

CUndoableAction::CUndoableAction(C3dDocument* document) : document_(document)
{
    CaptureTime();
}

C3dBaseSys* CUndoableAction::CreatePrivateDatabase() const
{
    // The caller must check for null. A database that was created but reports itself invalid is
    // deleted here, so it never gets out.
    C3dDocument* document = document_ ? document_ : GetCurrentDocument();
    C3dBaseSys* database = document ? document->CreateBaseSys(0, 100) : NewOrNull_<C3dBaseSys>(0u, 100u);
    if (database && !database->IsValid()) {
        delete database;
        database = nullptr;
    }
    return database;
}

void CUndoableAction::CaptureTime()
{
    recordedTime = document_ ? document_->CurrentKeyTime() : 0.0;
    animationMode = document_ && document_->AnimationMode() ? 1 : 0;
}

int32_t CUndoableAction::GoToRecordedTime()
{
    if (keepTimeOnUndo || !document_)
        return 0;
    const double now = document_->CurrentKeyTime();
    // Only an undo stores the return time. During a redo the mark is still set, so the time saved
    // by the undo survives for SwapDocumentTime.
    if (!undone)
        returnTime = now;
    if (now == recordedTime)
        return 0;
    document_->Clock().SetAnimationTime(recordedTime);
    return C3dDocument::EvaluateAtCurrentTime(document_, nullptr);
}

int32_t CUndoableAction::SwapDocumentTime()
{
    if (keepDocumentTime)
        return 0;
    int32_t err = 0;
    if (document_)
        err = undone ? document_->SetTime(returnTime, true) : document_->SetTime(recordedTime, false);
    undone = undone ? 0 : 1;
    return err;
}

// ---- CUndoManager -------------------------------------------------------------------------------

CUndoManager::CUndoManager()
{
    ResetSlots_();
}

CUndoManager::~CUndoManager()
{
    DeleteActions_();
}

void CUndoManager::DeleteActions_()
{
    for (uint32_t i = 0; i < slots_.Used(); ++i) {
        delete *slots_[i];
        *slots_[i] = nullptr;
    }
}

void CUndoManager::ResetSlots_()
{
    // The slots hold plain pointers, so emptying the table frees no action; ClearHistory therefore
    // deletes them first. The expansion is set again because an earlier reset left it at 0.
    CUndoableAction* const empty = nullptr;
    slots_.RemoveAll();
    slots_.SetExpansion(32);
    if (!slots_.Grow(&empty, uint32_t(ringSize_)))
        slots_.RemoveAll();
    slots_.Optimize();
    slots_.SetExpansion(0);
}

int32_t CUndoManager::PostAction(CUndoableAction* action)
{
    if (!IsUsable()) {
        delete action;
        return kErrOutOfMemory;
    }
    CUndoableAction** slots = slots_.First();
    // With A, B, C in slots 0 to 2 and C and B undone, next_ is 1: the new action replaces B here,
    // and the loop below deletes C and stops at the empty slot 3.
    delete slots[next_];
    slots[next_] = action;
    last_ = next_;
    next_ = (next_ + 1) % ringSize_;
    // The undone actions that follow were taken back before this one was made: redoing one of
    // them would replay it onto a scene it no longer fits.
    for (int32_t i = next_; i != last_ && slots[i] && slots[i]->undone; i = (i + 1) % ringSize_) {
        delete slots[i];
        slots[i] = nullptr;
    }
    if (action)
        action->Posted(*this);
    return 0;
}

int32_t CUndoManager::Undo()
{
    if (!IsUsable())
        return kErrOutOfMemory;
    CUndoableAction* action = LastAction();
    // After 16 undos in a full ring last_ has come round to an action already undone, which ends
    // the walk.
    if (!action || action->undone) {
        platform::MessageBeep(kUndoManagerBeepOk);
        return 0;
    }
    next_ = last_;
    if (ringSize_ > 1)
        last_ = PreviousIndex();
    // The mark is set after the call because GoToRecordedTime and SwapDocumentTime read it as
    // still clear during an undo.
    const int32_t result = action->Undo();
    action->undone = 1;
    return result;
}

int32_t CUndoManager::Redo()
{
    if (!IsUsable())
        return kErrOutOfMemory;
    CUndoableAction* action = NextAction();
    if (!action || !action->undone) {
        platform::MessageBeep(kUndoManagerBeepOk);
        return 0;
    }
    last_ = next_;
    if (ringSize_ > 1)
        next_ = (next_ + 1) % ringSize_;
    const int32_t result = action->Redo();
    action->undone = 0;
    return result;
}

int32_t CUndoManager::ClearHistory()
{
    DeleteActions_();
    ResetSlots_();
    return 0;
}
