#include "quarn/scene/UndoManager.h"

#include "quarn/scene/3dDocument.h"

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
    if (suppressGoToTime || !document_ || document_->CurrentKeyTime() == recordedTime)
        return 0;
    secondTime = document_->CurrentKeyTime();
    const int32_t err = document_->SetTime(recordedTime, true);
    return err ? err : kMovedToRecordedTime;
}

int32_t CUndoableAction::SwapDocumentTime()
{
    if (!suppressTimeSwap)
        undone = undone ? 0 : 1;
    return 0;
}

CUndoManager::~CUndoManager()
{
    ClearHistory();
}

int32_t CUndoManager::PostAction(CUndoAction* action)
{
    delete actions_[next_];
    actions_[next_] = action;
    last_ = next_;
    next_ = (next_ + 1) % ringSize_;
    return 0;
}

CUndoAction* CUndoManager::NextAction() const
{
    return actions_[(last_ + 1) % ringSize_];
}

void CUndoManager::ClearHistory()
{
    for (auto*& a : actions_) {
        delete a;
        a = nullptr;
    }
    next_ = 0;
    last_ = ringSize_ - 1;
}
