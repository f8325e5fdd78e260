#pragma once
// The document's undo history: a ring of the last 16 undoable actions. Posting takes the slot
// at `next`, dropping the action that held it (the oldest one) and the undone actions after it,
// which no redo may replay onto the changed scene. Undo takes back the action at `last`, redo
// makes the one NextAction answers again; both move the indices before the action runs.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"

class CUndoManager;

// One undoable editing command; the ring owns it once posted.
class CUndoAction : public CBaseObject {
public:
    ~CUndoAction() override = default;
    // Takes the action back, or does it again; 0 when there is nothing to do.
    virtual int32_t Undo() { return 0; }
    virtual int32_t Redo() { return 0; }
    // The ring has just taken the action: it is filled and will not grow. An action may pack
    // what it keeps here, and share read-only tables with the actions the ring already holds.
    virtual void Posted(const CUndoManager& ring) { (void)ring; }

    // True while the action's change is taken back. The ring sets it after every undo and
    // clears it after every redo, whatever the action answered.
    uint8_t undone = 0;
};

class C3dDocument;

// An undoable action made at a document time: it records the time and the animation mode it
// was made at. An action that follows the document's time calls GoToRecordedTime first in its
// Undo and Redo and ends them with SwapDocumentTime: after an undo the document stands at the
// recorded time, after the redo back at the time of the undo, evaluated there.
class CUndoableAction : public CUndoAction {
public:
    // Records the document's current time and animation mode; a null document records 0.
    explicit CUndoableAction(C3dDocument* document);
    ~CUndoableAction() override = default;

    virtual bool IsValid() const { return valid != 0; }
    // Nothing when keepTimeOnUndo is set. Before an undo the document's time is kept as the
    // return time. When the document is elsewhere, its clock takes the recorded time and the
    // scene is evaluated there: the evaluation's answer (9 without memory), else 0.
    virtual int32_t GoToRecordedTime();
    // Nothing when keepDocumentTime is set. Otherwise the document takes the recorded time
    // (an undo is running, no evaluation) or the return time (a redo, evaluated) and the
    // undone flag flips; the document's answer.
    virtual int32_t SwapDocumentTime();
    // Records the document's current key time and animation mode.
    virtual void CaptureTime();

    C3dDocument* Document() const { return document_; }

    uint8_t valid = 1;
    double recordedTime = 0.0;
    double returnTime = 0.0;
    uint8_t animationMode = 0;
    uint8_t keepTimeOnUndo = 0;
    uint8_t keepDocumentTime = 0;

private:
    C3dDocument* document_;
};

class CUndoManager : public CBaseObject {
public:
    static constexpr int32_t kRingSize = 16;

    CUndoManager() = default;
    ~CUndoManager() override;
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    // Takes ownership of the action and stores it at next; the action that held the slot and
    // the undone actions after it are deleted. Always 0.
    int32_t PostAction(CUndoAction* action);
    // Takes back the action at last: beeps (and answers 0) when there is none or it is undone
    // already; otherwise the action's own answer, the ring moved and the action marked undone
    // either way.
    [[nodiscard]] int32_t Undo();
    // Makes the action NextAction answers again: beeps (0) when there is none or it is not
    // undone; otherwise the action's answer, the ring moved and the mark cleared either way.
    [[nodiscard]] int32_t Redo();
    // The action in the slot after `last`, wrapping to slot 0: what redo would repeat.
    CUndoAction* NextAction() const;
    // The undo candidate: the most recently posted or redone action (null when none).
    CUndoAction* LastAction() const { return actions_[last_]; }
    // The slot before last, wrapping to the last slot.
    int32_t PreviousIndex() const { return last_ == 0 ? ringSize_ - 1 : last_ - 1; }
    // Deletes every action; next and last keep their values. Always 0.
    int32_t ClearHistory();

    // Whether the Edit menu offers undo and redo: the candidate exists and is (not) undone.
    bool CanUndo() const { return LastAction() && !LastAction()->undone; }
    bool CanRedo() const { return NextAction() && NextAction()->undone; }

    int32_t RingSize() const { return ringSize_; }
    int32_t NextIndex() const { return next_; }
    int32_t LastIndex() const { return last_; }
    CUndoAction* Slot(int32_t i) const { return i >= 0 && i < ringSize_ ? actions_[i] : nullptr; }

private:
    // The slot table is a fixed array: it cannot fail to exist, so the ring has no
    // out-of-memory answer.
    CUndoAction* actions_[kRingSize] = {};
    int32_t ringSize_ = kRingSize;
    int32_t next_ = 0;
    int32_t last_ = 0;
};
