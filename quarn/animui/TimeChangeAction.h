#pragma once
// CTimeChangeAction: the undo step of a move of the document's current time. It remembers the
// key time the document stood at when it was made; undoing and redoing both exchange that time
// with the document's current one, so that a second undo returns to where the first came from.

#include <cstdint>

#include "quarn/scene/UndoManager.h"

class CTimeChangeAction : public CUndoableAction {
public:
    // Remembers the document's current key time.
    explicit CTimeChangeAction(C3dDocument* document);
    ~CTimeChangeAction() override = default;

    // Both: the document goes to the remembered time (evaluated, the animation mode held on)
    // and the time it came from is remembered instead. The document's answer.
    int32_t Undo() override { return Exchange_(); }
    int32_t Redo() override { return Exchange_(); }

    double RememberedTime() const { return remembered_; }

private:
    int32_t Exchange_();

    double remembered_ = 0.0;
};
