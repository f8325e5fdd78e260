#pragma once
// The document's undo history: a ring of the last 16 undoable actions. Posting takes the slot
// after the last action, dropping the action that held it: the oldest one, or one that was
// undone and is now replaced. Undo takes the action at `last`, redo the one NextAction answers.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"

// One undoable editing command; the ring owns it once posted.
class CUndoAction : public CBaseObject {
public:
    ~CUndoAction() override = default;
    // Takes the action back, or does it again; 0 when there is nothing to do.
    virtual int32_t Undo() { return 0; }
    virtual int32_t Redo() { return 0; }
};

class CUndoManager : public CBaseObject {
public:
    static constexpr int32_t kRingSize = 16;

    CUndoManager() = default;
    ~CUndoManager() override;
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    // Takes ownership of the action; always 0.
    int32_t PostAction(CUndoAction* action);
    // The action in the slot after `last`, wrapping to slot 0: what redo would repeat.
    CUndoAction* NextAction() const;
    // The most recently posted or redone action (null when none).
    CUndoAction* LastAction() const { return actions_[last_]; }
    // Destroys every action.
    void ClearHistory();

    int32_t RingSize() const { return ringSize_; }
    int32_t NextIndex() const { return next_; }
    int32_t LastIndex() const { return last_; }
    CUndoAction* Slot(int32_t i) const { return i >= 0 && i < ringSize_ ? actions_[i] : nullptr; }

private:
    CUndoAction* actions_[kRingSize] = {};
    int32_t ringSize_ = kRingSize;
    int32_t next_ = 0;
    int32_t last_ = kRingSize - 1;
};
