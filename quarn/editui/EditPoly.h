#pragma once
// CEditPoly: the modal dialog "edit poly" through which the user smooths or unsmooths the
// normals of the selected triangle meshes at a chosen angle and marks them solid. The angle is
// set with a vertical slider (0 to 180 degrees); the status line shows the selection's size,
// the slider's angle and the progress of a long smoothing. Closing it after a change posts one
// CMeshAction.

#include <cstdint>
#include <vector>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/edit/MeshAction.h"
#include "quarn/scene/ObjectTable.h"

class C3dDocument;
class CMeshExportTarget;
class C3dTriangleMesh;
class CImElement;
class CTxElement;

class CEditPoly : public CUIHostCanvas {
public:
    // The solid state of the selection.
    enum ESolidState : uint8_t { kSolidNone = 0, kSolidAll = 1, kSolidMixed = 2 };
    // The smoothing phases the progress reports.
    enum EPhase : int32_t { kPhaseFaceNormals = 1, kPhaseSmoothing = 2 };
    // The status line's texts, by their index in the "status text" list.
    enum EStatusText : uint32_t {
        kTextMeshCount = 0,
        kTextFaceTotal = 1,
        kTextMeshNumber = 2,
        kTextPhase = 3,
        kTextDone = 4,
        kTextPreparing = 5,
        kTextSlider = 6,
    };
    static constexpr int32_t kMaxAngle = 180;
    // The slider's fill, from its bottom edge up to the angle's share of its height.
    static constexpr uint32_t kSliderFill = 0x007F2020;

    CEditPoly(CUICmFunction* function, CResourceEnv* env);
    ~CEditPoly() override;
    CEditPoly(const CEditPoly&) = delete;
    CEditPoly& operator=(const CEditPoly&) = delete;

    // Makes the dialog: 0, 13 when the canvas is not valid, 9 when memory runs out.
    static int32_t Create(CEditPoly*& out, CUICmFunction* function, CResourceEnv* env);
    // The dialog made last, through which the meshes' progress reaches the status line.
    static CEditPoly* Current();

    // Lays out "edit poly", binds its elements and subscribes the heartbeat: 0, the layout's
    // error, 14 for a missing element, 13 when the heartbeat cannot be subscribed.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Keys only while the dialog is shown and is the current modal window.
    int32_t HandleKeyDown(CPlatformData& data) override;

    // CollectSelectedMeshes, then Refresh(true). 0, or 9 when the table cannot grow.
    int32_t OpenForSelection(const C3dObjectTable& selection);
    // A new action; the selection's solid state, common angle, counts and initial states; the
    // slider, the solid mark and the status line show them.
    int32_t Refresh(bool open);

    // The buttons' work.
    int32_t Smooth(bool smooth);
    void ToggleSolid();
    // Closing: the solid marks (unless mixed), then one action posted when something changed.
    int32_t Close();

    // "MeshExport": the meshes through the object export plug-in that the plug-in host put in
    // sExportTarget: 0, or the export's error (6 when no plug-in can take them).
    int32_t ExportMeshes();
    static CMeshExportTarget* sExportTarget;

    // The slider's element procedure (drag) and drawing procedure (fill).
    static int32_t SliderTrackProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t SliderFillProc(CElement* element, uint32_t layer, CImage* image);
    // The progress procedures installed in the meshes.
    static void ProgressBeginProc(C3dTriangleMesh* mesh, uint32_t total, int32_t phase);
    static void ProgressStepProc(C3dTriangleMesh* mesh, uint32_t index, uint32_t total);

    // The status line's texts.
    void ShowSummary();
    void ShowStatus(uint32_t text);
    void ShowProgress();
    void ShowSliderStatus();
    const char* StatusLine() const { return statusLine_; }

    // ---- Hooks of the window (the tests script them) ---------------------------------------
    virtual bool OptionHeld() const;
    virtual C2iVector PointerLocation() const;
    virtual bool TrackPointer(C2iVector& out);

    // ---- Data ------------------------------------------------------------------------------
    C3dDocument* document = nullptr;   // where the action is posted, not owned
    CImElement* checkElement = nullptr;
    CTxElement* statusText = nullptr;
    CElement* sliderElement = nullptr;
    C3dObjectTable meshes{32};
    char firstName[256] = {};
    // Progress.
    int32_t meshNumber = 0;
    int32_t phase = 0;
    int32_t percent = 0;
    uint32_t steps = 0;
    uint32_t stepTotal = 0;
    uint32_t stepsPerReport = 0;
    uint32_t nextReport = 0;
    bool reportProgress = true;
    int32_t meshCount = 0;
    uint32_t faceTotal = 0;
    int32_t angle = 85;
    uint8_t solidState = kSolidNone;
    CMeshAction* action = nullptr;     // owned until posted
    uint8_t lastSmoothing = 1;
    bool changed = false;
    std::vector<MeshData> initialStates;
    bool heartbeatSubscribed = false;

private:
    // Text of the status list, or the empty text.
    const char* StatusText_(uint32_t index) const;
    void SetStatusLine_(const char* text);
    void ShowSolidState_();

    char statusLine_[256] = {};
};

// The first step of opening the mesh editor: its mesh table emptied, then every selected mesh
// of the table (once) and every mesh inside a selected group; the first mesh's or group's name
// becomes the title text. 0, or 9 when the table cannot grow.
int32_t CollectSelectedMeshes(CEditPoly& editor, const C3dObjectTable& selection);
