/*
 * Owns the posted actions in a ring whose indexes wrap at ringSize_.
 */
#include "quarn/edit/UndoManager.h"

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
    // NextAction then reads slot (15 + 1) % 16 = 0, where the next post goes.
    last_ = ringSize_ - 1;
}
