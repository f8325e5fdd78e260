#pragma once
// CTorusAction: makes one change of the radii of a set of tori undoable. The tori's radii before
// the change are recorded as they are added; their radii after it are captured, torus by torus,
// at the first undo, so that a redo gives every torus back its own radii. In animation mode undo
// and redo also key the radius channels (7 tube, 8 ring).

#include <cstdint>
#include <vector>

#include "quarn/scene/UndoManager.h"

class C3dDocument;
class C3dTorus;

struct UndoTorusData {
    double ring = 0.0;
    double tube = 0.0;
};

class CTorusAction : public CUndoAction {
public:
    // The document whose clock and animation mode the action follows; null for none (no keys).
    explicit CTorusAction(C3dDocument* document);

    // Records the document's time and animation mode; with add the torus joins the action with
    // its current radii as its before values, else its current radii become its after values
    // (a torus not in the action is ignored then). False when the torus cannot be added.
    bool RecordTorus(C3dTorus* torus, bool add);
    // Gives each torus that is still valid its before radii (capturing its after radii first, on
    // the first undo), keys them at the recorded time when the action was recorded in animation
    // mode; the first key error is returned. 0 when already undone.
    int32_t Undo() override;
    // Gives each torus its own after radii, keyed at the current time in animation mode. 0
    // unless undone.
    int32_t Redo() override;

    uint32_t Count() const { return uint32_t(tori_.size()); }
    bool IsUndone() const { return undone_; }
    double RecordedTime() const { return recordedTime_; }
    bool RecordedAnimationMode() const { return recordedAnimating_; }

private:
    void CaptureTime();
    // Sets both radii and keys them at time t when keyed; notifies the torus.
    int32_t ApplyRadii(C3dTorus& torus, const UndoTorusData& radii, bool keyed, double t, bool& keysAdded);
    void KeysAdded();

    C3dDocument* document_;
    std::vector<C3dTorus*> tori_;
    std::vector<UndoTorusData> before_;
    std::vector<UndoTorusData> after_;
    bool afterRecorded_ = false;
    bool undone_ = false;
    double recordedTime_ = 0.0;
    bool recordedAnimating_ = false;
};
