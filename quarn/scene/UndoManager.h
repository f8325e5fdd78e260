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

class C3dDocument;

// An undoable action made at a document time: it records the time and the animation mode it
// was made at, and undo and redo first take the document back to that time.
class CUndoableAction : public CUndoAction {
public:
    // GoToRecordedTime's answer when it moved the document: the action itself waits for the
    // next undo or redo.
    static constexpr int32_t kMovedToRecordedTime = -1;

    // Records the document's current time and animation mode; a null document records 0.
    explicit CUndoableAction(C3dDocument* document);
    ~CUndoableAction() override = default;

    virtual bool IsValid() const { return valid != 0; }
    // When not suppressed and the document's time differs from the recorded one: the document
    // takes the recorded time (its time before is kept as the second time) and the answer is
    // the document's error, else kMovedToRecordedTime. 0 otherwise.
    virtual int32_t GoToRecordedTime();
    // Marks the action undone (or no longer undone) after an undo or a redo. 0.
    virtual int32_t SwapDocumentTime();
    // Records the document's current key time and animation mode.
    virtual void CaptureTime();

    C3dDocument* Document() const { return document_; }

    uint8_t undone = 0;
    uint8_t valid = 1;
    double recordedTime = 0.0;
    double secondTime = 0.0;
    uint8_t animationMode = 0;
    uint8_t suppressGoToTime = 0;
    uint8_t suppressTimeSwap = 0;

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
