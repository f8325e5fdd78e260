#pragma once
// The document's undo history: a ring of the last 16 undoable actions. Posting takes the slot
// at `next`, dropping the action that held it (the oldest one) and the undone actions after it,
// which no redo may replay onto the changed scene. Undo takes back the action at `last`, redo
// makes the one NextAction answers again; both move the indices before the action runs.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"

class C3dBaseSys;
class C3dDocument;
class CUndoManager;

// One undoable editing command; the ring owns it once posted. It records the document's time
// and animation mode when it is made (and again at CaptureTime). An action that follows the
// document's time calls GoToRecordedTime first in its Undo and Redo and ends them with
// SwapDocumentTime: after an undo the document stands at the recorded time, after the redo back
// at the time of the undo, evaluated there.
class CUndoableAction : public CBaseObject {
public:
    // Records the document's current time and animation mode; without a document, 0 and off.
    explicit CUndoableAction(C3dDocument* document = nullptr);
    ~CUndoableAction() override = default;

    virtual bool IsValid() const { return valid != 0; }
    // Takes the action back, or does it again; 0 when there is nothing to do.
    virtual int32_t Undo() { return 0; }
    virtual int32_t Redo() { return 0; }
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
    // The ring has just taken the action: it is filled and will not grow. An action may pack
    // what it keeps here, and share read-only tables with the actions the ring already holds.
    virtual void Posted([[maybe_unused]] const CUndoManager& ring) { }

    C3dDocument* Document() const { return document_; }
    // An empty object database of the document's class (the program's current document when
    // the action has none) for the objects the action takes out of the scene; null without
    // memory.
    C3dBaseSys* CreatePrivateDatabase() const;

    uint32_t link = 0;  // not used by the program
    // True while the action's change is taken back. The ring sets it after every undo and
    // clears it after every redo, whatever the action answered.
    uint8_t undone = 0;
    uint8_t valid = 1;
    double recordedTime = 0.0;
    double returnTime = 0.0;
    uint8_t animationMode = 0;
    uint8_t keepTimeOnUndo = 0;
    uint8_t keepDocumentTime = 0;

private:
    C3dDocument* document_;
};

// The name the actions of the other subsystems use for the same base.
using CUndoAction = CUndoableAction;

class CUndoManager : public CBaseObject {
public:
    static constexpr int32_t kRingSize = 16;

    // The slot table: 16 empty slots from the global pool, and then no growth. Without memory
    // for it the ring is unusable: it takes no action and its undo and redo answer 9.
    CUndoManager();
    ~CUndoManager() override;
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    // Takes ownership of the action and stores it at next; the action that held the slot and
    // the undone actions after it are deleted. 0; an unusable ring deletes the action and
    // answers 9.
    int32_t PostAction(CUndoableAction* action);
    // Takes back the action at last: 9 when the ring is unusable; beeps (and answers 0) when
    // there is none or it is undone already; otherwise the action's own answer, the ring moved
    // and the action marked undone either way.
    [[nodiscard]] int32_t Undo();
    // Makes the action NextAction answers again: 9 when the ring is unusable; beeps (0) when
    // there is none or it is not undone; otherwise the action's answer, the ring moved and the
    // mark cleared either way.
    [[nodiscard]] int32_t Redo();
    // The action in the slot after `last`, wrapping to slot 0: what redo would repeat.
    CUndoableAction* NextAction() const { return Slot((last_ + 1) % ringSize_); }
    // The undo candidate: the most recently posted or redone action (null when none).
    CUndoableAction* LastAction() const { return Slot(last_); }
    // The slot before last, wrapping to the last slot.
    int32_t PreviousIndex() const { return last_ == 0 ? ringSize_ - 1 : last_ - 1; }
    // Deletes every action; next and last keep their values. Always 0.
    int32_t ClearHistory();

    // Whether the Edit menu offers undo and redo: the candidate exists and is (not) undone.
    bool CanUndo() const { return LastAction() && !LastAction()->undone; }
    bool CanRedo() const { return NextAction() && NextAction()->undone; }

    // The slot table holds its 16 slots in usable memory.
    bool IsUsable() const { return slots_.IsValid() && slots_.Used() == uint32_t(ringSize_); }
    int32_t RingSize() const { return ringSize_; }
    int32_t NextIndex() const { return next_; }
    int32_t LastIndex() const { return last_; }
    CUndoableAction* Slot(int32_t i) const
    {
        return i >= 0 && uint32_t(i) < slots_.Used() ? *slots_[uint32_t(i)] : nullptr;
    }

private:
    // Fills the table with ringSize_ empty slots, trims it and stops its growth.
    void ResetSlots_();
    void DeleteActions_();

    CDynTable<CUndoableAction*> slots_{CDynParms(0, 32)};
    int32_t ringSize_ = kRingSize;
    int32_t next_ = 0;
    int32_t last_ = 0;
};
