#pragma once
// The replicate dialogs: CReplicate ("replicate" of "replicate.dat") asks for the number of
// copies and the step of offset, rotation and scale from one copy to the next; CRandomReplicate
// ("random replicate" of "randomreplicate.dat") for the number of copies scattered inside a
// boundary box around the selection. Both are modal, open on a message named after their
// layout, and on "ok" run their command on the program's document window's document as one
// undoable creation.
//
// The dialog arithmetic (field ranges, arrow-key steps, the step record and its units, the
// boundary box) is kept apart from the windows so that it can be checked on its own.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/edit/RandomScatter.h"
#include "quarn/edit/ReplicateObjects.h"
#include "quarn/math/TransformComponents.h"

class C3dDocument;
class C3dObject;
class CImElement;

// The accepted range of a field and the range its whole part is clamped to when outside.
struct SReplicateFieldRange {
    double low, high;
    double clampLow, clampHigh;
};
// The value inside the range, else its whole part clamped: true when it was replaced.
bool ClampReplicateField(const SReplicateFieldRange& range, double& value);
// What Up and Down add to a field of the replicate dialog with the keys held.
double ReplicateArrowStep(bool offsetField, bool ctrl, bool alt, bool shift);
// The same for the random replicate dialog.
double RandomReplicateArrowStep(bool boundaryField, bool ctrl, bool shift);

// The replicate dialog's step record, in dialog units: offset in 1/10.24 scene units, rotation
// in degrees, scale in percent.
struct SReplicateStep {
    int32_t quantity = 1;
    double offset[3] = {0.0, 0.0, 0.0};
    double rotation[3] = {0.0, 0.0, 0.0};
    double scale[3] = {0.0, 0.0, 0.0};
};
// The step of the replication: offset x 0.09765625, the rotation of (-x, y, -z) degrees, the
// scale x 0.01, no shear.
STransformComponents ReplicateStepComponents(const SReplicateStep& step);
// The record from the pose kept with each selected object (the last one wins): 1 when nothing
// is selected, else 0.
int32_t LoadReplicateStep(C3dDocument& document, SReplicateStep& step);
// The confirmed step is kept as the pose of every selected object.
void StoreReplicatePose(C3dDocument& document, const STransformComponents& step);

// The boundary box of the random replicate: centred on the average world origin of the
// selected objects, boundary (dialog units) x 0.09765625 wide per axis. anyTree and allTrees
// tell whether a selected object is a tree and whether all are trees or terrains.
SBoundingBox RandomReplicateBox(C3dDocument& document, const double boundary[3], bool& anyTree, bool& allTrees);

// Runs a replication on the document as the document window does: under a progress level whose
// text is entry 0 of "progress replicate" (else the fallback), then the spools rebuilt, the
// selection list rebuilt from the selected bits, the kind browser pointed at the last copy and
// the window told that the objects changed. The first error.
int32_t RunReplicateCommand(C3dDocument& document, const SReplicateRun& run, const char* progressText);
// The same for a random scatter; afterwards the copies are landed when any source is a tree or
// landing is asked for.
int32_t RunRandomReplicateCommand(C3dDocument& document, const SRandomScatterRun& run, const char* progressText,
                                  SRandomScatterResult& result);

// What the two dialogs share: their numeric fields with the arrow keys, their toggles and the
// modal opening and closing.
class CReplicateDialogBase : public CUIHostCanvas, public CTextFieldHost {
public:
    CReplicateDialogBase(CUICmFunction* function, CResourceEnv* env, const char* layout);
    ~CReplicateDialogBase() override;

    CTextEditTable& TextFields() override { return fields_; }
    bool Repaint(const CiRect* rect) override;
    // The field of the given name, or null.
    CTextEdit* Field(const char* name) const;
    // The toggle's on state.
    bool ToggleOn(const char* name) const;
    void SetToggle(const char* name, bool on);

    // The Up or Down step of the field with the keys held.
    virtual double ArrowStep(const char* field, bool ctrl, bool alt, bool shift) const = 0;
    // The opening on the message named after the layout, and the confirmed values applied.
    virtual int32_t Open() = 0;
    virtual int32_t Apply() = 0;
    // Other kinds go to the canvas; the opening message opens; nothing while hidden; the
    // dialog's own fields and toggles, then "cancel" (closes) and "ok" (closes and applies,
    // answering the error or 26).
    int32_t DispatchUIMessage(CUIMessage* message) override;

    int beeps = 0;

protected:
    // Lays the layout out, binds "ok", "cancel" and the toggles, makes the fields (showing
    // 20.48) and gives the quantity field the focus.
    int32_t SetupFields_(CResourceEnv* env, const char* const* toggles, int toggleCount, const char* const* fields,
                         int fieldCount);
    // Modal, shown in front, the last focused field (else the quantity) focused and selected.
    void OpenModal_();
    void Close_();
    // Shows the value (whole when within 0.001 of its whole part), selects it and beeps.
    void ShowReplaced_(CTextEdit* field, double value);
    // Entry 0 of the dialog's "progress replicate" list, or the fallback.
    const char* ProgressText_(const char* fallback);
    // A message of the dialog's own group for a field or a toggle: true when it was one.
    virtual bool DispatchOwn_(CUIMessage* message) = 0;

    const char* layout_;
    CTextEditTable fields_;
    CTextEdit* lastFocused_ = nullptr;
    char progressText_[64] = {};
};

class CReplicate : public CReplicateDialogBase {
public:
    static constexpr const char* kLayout = "replicate";
    static constexpr const char* kFieldNames[10] = {"quanity",  "offset x", "offset y", "offset z", "scale x",
                                                    "scale y",  "scale z",  "rotate x", "rotate y", "rotate z"};
    static constexpr const char* kToggleNames[2] = {"scale translation check", "instance check"};

    CReplicate(CUICmFunction* function, CResourceEnv* env);

    int32_t SetupDialog(CResourceEnv* env) override;
    double ArrowStep(const char* field, bool ctrl, bool alt, bool shift) const override;

    // Sets up the window when needed (its error), loads the step from the selection and, when
    // something is selected, opens modally: 0, or 1 when nothing is selected.
    int32_t Open() override;
    // Shows every field's value.
    void ShowFields();
    // The confirmed step applied: the pose stored and the replication run; its error.
    int32_t Apply() override;

    SReplicateStep step;
    uint8_t scaleTranslation = 0;
    uint8_t instance = 0;

private:
    bool DispatchOwn_(CUIMessage* message) override;
    C3dDocument* Document_() const;
};

class CRandomReplicate : public CReplicateDialogBase {
public:
    static constexpr const char* kLayout = "random replicate";
    static constexpr const char* kFieldNames[4] = {"quanity", "boundary x", "boundary y", "boundary z"};
    static constexpr const char* kToggleNames[4] = {"constrain rotation check", "land objects check",
                                                    "collision detection check", "instance check"};

    CRandomReplicate(CUICmFunction* function, CResourceEnv* env);

    int32_t SetupDialog(CResourceEnv* env) override;
    double ArrowStep(const char* field, bool ctrl, bool alt, bool shift) const override;

    // Sets up the window when needed, resets the boundary to 200 and the flags, and opens
    // modally; the window set-up's error.
    int32_t Open() override;
    void ShowFields();
    int32_t Apply() override;

    int32_t quantity = 1;
    double boundary[3] = {0.0, 0.0, 0.0};
    double centre[3] = {0.0, 0.0, 0.0};
    uint8_t constrainRotation = 0;
    uint8_t landObjects = 0;
    uint8_t collisionDetection = 0;
    uint8_t instance = 0;
    // Set while every selected object is a tree or a terrain.
    static bool sAllTreesOrTerrains;
    // The last scatter's outcome, and the seed of the next (0: the clock).
    SRandomScatterResult lastResult;
    uint32_t seed = 0;

private:
    bool DispatchOwn_(CUIMessage* message) override;
    C3dDocument* Document_() const;
};

// The palette manager's creators: 9 when memory is short, 13 when the window is not valid.
[[nodiscard]] int32_t CreateReplicateWindow(CReplicate*& out, CUICmFunction* function, CResourceEnv* env);
[[nodiscard]] int32_t CreateRandomReplicateWindow(CRandomReplicate*& out, CUICmFunction* function, CResourceEnv* env);
