#pragma once
// CCameraAction: the undo record of a change to one camera (a navigation of the working view,
// the camera dialog, copying one standard camera onto another). The matrix action saves and
// swaps the camera's transform; this action adds the nine values it does not hold: the three
// angles, the bank and the lens (field of view, pan and zoom on both axes). A creator makes the
// action before the change, calls CaptureAfter when it is done, and posts it.

#include <cstdint>

#include "quarn/edit/MatrixAction.h"

class C3dCamera;
class C3dDocument;

class CCameraAction : public CMatrixAction {
public:
    // Pitch, yaw, third angle, bank, field of view, pan x, pan y, zoom x, zoom y.
    struct SCameraState {
        double values[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    };

    // Records the camera alone (not its children), its values as the before state, and the
    // document's key time and animation mode; the current document when none is given.
    explicit CCameraAction(C3dCamera* camera, C3dDocument* document = nullptr);
    ~CCameraAction() override { valid = 0; }

    // The matrix action's after-capture, then the camera's values as the after state.
    void CaptureAfter();
    // Swap the transform, write back the before (undo) or after (redo) values, each keyed at
    // the recorded time when the action animates; only the document's main camera is keyed.
    // The animation-mode flag is the same afterwards on every path.
    int32_t Undo() override { return Replay_(before_); }
    int32_t Redo() override { return Replay_(after_); }

    C3dCamera* Camera() const { return camera_; }
    const SCameraState& Before() const { return before_; }
    const SCameraState& After() const { return after_; }
    static SCameraState StateOf(const C3dCamera& camera);

private:
    int32_t Replay_(const SCameraState& state);

    C3dCamera* camera_;
    SCameraState before_;
    SCameraState after_;
};
