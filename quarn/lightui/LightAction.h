#pragma once
// CLightAction: the undo record of one use of the light editor. It holds, for every light that
// was open in the editor, a copy of the light from before the editing; the first undo also takes
// copies of the lights as they are then, so that redo can put those back. Undo and redo keep
// each light's selection and, when the action was recorded in animation mode, key the restored
// channels at the recorded time.

#include <cstdint>
#include <vector>

#include "quarn/scene/UndoManager.h"

class C3dDocument;
class C3dObject;

class CLightAction : public CUndoAction {
public:
    struct SUndoLightData {
        C3dObject* light = nullptr;  // the document's
        C3dObject* copy = nullptr;   // owned by the action
    };

    // The document whose time and animation mode the action follows; null for none.
    explicit CLightAction(C3dDocument* document);
    ~CLightAction() override;
    CLightAction(const CLightAction&) = delete;
    CLightAction& operator=(const CLightAction&) = delete;

    // Appends the light and its copy from before the edit (the action takes the copy) and
    // records the document's time and mode; 9 (the copy deleted) when the table cannot grow.
    int32_t AddBefore(C3dObject* light, C3dObject* copy);
    // Appends a copy of the light as it is now, named like the light; 9 when it cannot be made.
    int32_t AddAfter(C3dObject* light);

    // Moves the document to the recorded time and gives every light its copy from before (the
    // copies from after are taken first, on the first undo). 0 when already undone; else the
    // first error met.
    int32_t Undo() override;
    // Gives every light its copy from after the edit again. 0 unless undone.
    int32_t Redo() override;

    bool IsUndone() const { return undone_; }
    bool AfterCaptured() const { return afterCaptured_; }
    double RecordedTime() const { return recordedTime_; }
    bool RecordedAnimationMode() const { return recordedAnimating_; }
    const std::vector<SUndoLightData>& Before() const { return before_; }
    const std::vector<SUndoLightData>& After() const { return after_; }

    // A copy of the light with its values and timelines, named like it, for the tables of the
    // action and of the light editor; null when it cannot be made.
    static C3dObject* SavedCopy(C3dObject* light);
    // Whether undo and the editor's cancel restore a light of that type code (sun and HDRI
    // lights are edited elsewhere and never restored here).
    static bool RestoresType(uint32_t typeCode);

private:
    void CaptureTime();
    int32_t GoToRecordedTime();
    int32_t SwapDocumentTime();
    // Gives entry's light the copy's values, its selection kept, keyed in animation mode.
    int32_t Restore(const SUndoLightData& entry);

    C3dDocument* document_;
    std::vector<SUndoLightData> before_;
    std::vector<SUndoLightData> after_;
    bool afterCaptured_ = false;
    bool undone_ = false;
    double recordedTime_ = 0.0;
    bool recordedAnimating_ = false;
};
