#include "quarn/scene/UndoManager.h"

#include "platform/Beep.h"
#include "quarn/scene/3dDocument.h"

namespace {
constexpr uint32_t kUndoManagerBeepOk = 0;  // the system's default beep
} // namespace

// ---- CUndoableAction ----------------------------------------------------------------------------

CUndoableAction::CUndoableAction(C3dDocument* document) : document_(document)
{
    CaptureTime();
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

CUndoManager::~CUndoManager()
{
    (void)ClearHistory();
}

int32_t CUndoManager::PostAction(CUndoAction* action)
{
    delete actions_[next_];
    actions_[next_] = action;
    last_ = next_;
    next_ = (next_ + 1) % ringSize_;
    // The undone actions that follow were taken back before this one was made: redoing one of
    // them would replay it onto a scene it no longer fits.
    for (int32_t i = next_; i != last_ && actions_[i] && actions_[i]->undone; i = (i + 1) % ringSize_) {
        delete actions_[i];
        actions_[i] = nullptr;
    }
    if (action)
        action->Posted(*this);
    return 0;
}

int32_t CUndoManager::Undo()
{
    CUndoAction* action = actions_[last_];
    if (!action || action->undone) {
        platform::MessageBeep(kUndoManagerBeepOk);
        return 0;
    }
    next_ = last_;
    if (ringSize_ > 1)
        last_ = PreviousIndex();
    const int32_t result = action->Undo();
    action->undone = 1;
    return result;
}

int32_t CUndoManager::Redo()
{
    CUndoAction* action = NextAction();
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

CUndoAction* CUndoManager::NextAction() const
{
    return actions_[(last_ + 1) % ringSize_];
}

int32_t CUndoManager::ClearHistory()
{
    for (auto*& a : actions_) {
        delete a;
        a = nullptr;
    }
    return 0;
}
