/*
 * Two modal dialogs that copy the selected objects: one in regular steps of offset, scale and
 * rotation, the other scattered at random inside a box. The shared base class builds the fields,
 * opens and closes the window and routes its messages. Each typed number arrives as a message, is
 * clamped and stored in the dialog, so that OK can close the window first and then run Apply from
 * the stored values. Apply turns them into a run description, and a command function performs the
 * replication and brings the document, the selection and the window up to date.
 */
#include "quarn/editui/ReplicateDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/edit/LandObjects.h"
#include "quarn/math/Quaternion.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/KindBrowser.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/SceneHelpers.h"
#include "quarn/scene/Selection.h"

namespace {

constexpr double kReplicateDialogUnit = 10.24;        // dialog units per scene unit
// The exact reciprocal of kReplicateDialogUnit, so a value converted one way and back is
// unchanged: 102.4 in the dialog is 10 in the scene.
constexpr double kReplicateSceneUnit = 0.09765625;    // scene units per dialog unit
constexpr double kReplicateDegree = std::numbers::pi / 180.0;
// The number a field shows when it is created; Open replaces it through ShowFields before the
// window appears.
constexpr float kReplicateFieldStart = 20.48f;

constexpr SReplicateFieldRange kQuantityRange{0.0, 999.0, 0.0, 999.0};
constexpr SReplicateFieldRange kOffsetRange{-99999.0, 99999.0, -99999.0, 99999.0};
constexpr SReplicateFieldRange kScaleRange{0.001, 9999.0, 0.0, 9999.0};
constexpr SReplicateFieldRange kRotateRange{-999.0, 999.0, -999.0, 999.0};
constexpr SReplicateFieldRange kBoundaryRange{-9999.0, 9999.0, -9999.0, 9999.0};

// A prefix test, so one call covers a whole row of fields whose names begin alike. A null name
// matches nothing.
bool ReplicateNameIs(const char* name, const char* prefix)
{
    return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Handed to the replication runs as a function they can ask whether to stop. Without an
// application object the answer is no.
bool ReplicateInterrupted()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->InterruptionInQueue();
}

// The fields' key procedure: Up and Down step the value (by the dialog's step for the keys
// held), then every handled key goes on as in any numeric field.
int32_t ReplicateFieldKey(void* userData, LPARAM* keyData, CPlatformData& event)
{
    auto* element = static_cast<CElement*>(userData);
    CTextEdit* field = FieldOfElement(element);
    auto* dialog = dynamic_cast<CReplicateDialogBase*>(TextFieldHostOf(element));
    // Returning 0 leaves the key unhandled when the element has no field, belongs to another kind
    // of dialog, or is disabled or without focus.
    if (!field || !dialog || !field->IsEnabled() || !field->IsFocused())
        return 0;
    const uint32_t key = uint32_t(event.WParam());
    if (key == VK_UP || key == VK_DOWN) {
        // Only the key-down messages step the value, so releasing the arrow does not step it
        // again. The system variant is needed because holding Alt turns the press into
        // WM_SYSKEYDOWN.
        if (event.Message() != WM_KEYDOWN && event.Message() != WM_SYSKEYDOWN)
            return 0;
        const double step = dialog->ArrowStep(element->Name(), platform::IsKeyDown(VK_CONTROL),
                                               platform::IsKeyDown(VK_MENU), platform::IsKeyDown(VK_SHIFT));
        field->StepValue(key == VK_UP, float(step));
    }
    return TextFieldKey(userData, keyData, event);
}

// The document window's steps after a replication: the spools rebuilt (the window marked
// changed), the selection list rebuilt from the selected bits, the kind browser pointed at the
// last copy, the copies landed when asked, the window told that the objects changed.
int32_t FinishReplicateCommand(C3dDocument& document, C3dObject* last, int32_t result, bool land)
{
    // Each step runs even if an earlier one failed, so the document is brought up to date after a
    // partial replication too. The errors are collected and looked at together at the end.
    const int32_t marked = document.RebuildSpools(true);
    const int32_t rebuilt = RebuildSelection(document.Selection());
    const int32_t pointed = last ? PointKindBrowser(last, document.Selection().typeSelector) : int32_t(kNoErr);
    if (land)
        LandSelectedObjects(document);
    // The window is told only if it shows this very document.
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink; link && &link->LinkedDocument() == &document) {
        link->SceneChanged();
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoAttributes, false);
    }
    // The first error in this order is returned, so a failure of the replication itself outranks
    // those of the clean-up.
    for (int32_t err : {result, marked, rebuilt, pointed})
        if (err)
            return err;
    return kNoErr;
}

// The selected objects in selection order.
template <class Visit>
void ForEachSelected(C3dDocument& document, Visit visit)
{
    C3dObjectTable& selection = document.SelectionTable();
    for (uint32_t i = 0; i < selection.Used(); ++i)
        if (C3dObject* o = *selection[i])
            visit(o);
}

} // namespace

// ---- Arithmetic ---------------------------------------------------------------------------------

bool ClampReplicateField(const SReplicateFieldRange& range, double& value)
{
    if (value >= range.low && value <= range.high)
        return false;
    // NaN fails both comparisons above and lands here, where it becomes the lower clamp; an
    // infinite value becomes the clamp on its own side.
    const double whole = std::isfinite(value) ? std::trunc(value) : (value > 0 ? range.clampHigh : range.clampLow);
    value = std::clamp(whole, range.clampLow, range.clampHigh);
    return true;
}

// The combinations are tested from the most keys to the fewest, since a test for Ctrl alone placed
// first would catch them all. For offsets, 10.24 is one scene unit, 5.12 a half and 2.56 a
// quarter. Shift is tested before Alt, so the two together without Ctrl give 10.
double ReplicateArrowStep(bool offsetField, bool ctrl, bool alt, bool shift)
{
    if (ctrl && alt && shift)
        return offsetField ? 2.56 : 10.0;
    if (ctrl && alt)
        return offsetField ? 0.08 : 0.1;
    if (ctrl && shift)
        return offsetField ? 10.24 : 10.0;
    if (ctrl)
        return offsetField ? 5.12 : 1.0;
    if (shift)
        return 10.0;
    if (alt)
        return 0.1;
    return 1.0;
}

// Only the boundary fields react to modifiers, and only with Ctrl: 5, or 10 with Shift as well.
// Shift alone still steps by 1.
double RandomReplicateArrowStep(bool boundaryField, bool ctrl, bool shift)
{
    if (!boundaryField || !ctrl)
        return 1.0;
    return shift ? 10.0 : 5.0;
}

// Converts what the dialog shows into a transform: dialog units to scene units, degrees to
// radians, percent to factors. An offset of 102.4 becomes 10, a scale of 150 becomes 1.5, and an x
// rotation of 90 goes in as minus a quarter turn.
STransformComponents ReplicateStepComponents(const SReplicateStep& s)
{
    STransformComponents c;
    c.Position.position = C3dVector(s.offset[0] * kReplicateSceneUnit, s.offset[1] * kReplicateSceneUnit,
                                    s.offset[2] * kReplicateSceneUnit);
    EulerToQuaternion(C3dVector(-s.rotation[0] * kReplicateDegree, s.rotation[1] * kReplicateDegree,
                                -s.rotation[2] * kReplicateDegree),
                      c.Rotation);
    c.Scale = C3dVector(s.scale[0] * 0.01, s.scale[1] * 0.01, s.scale[2] * 0.01);
    return c;
}

// Reads the step back from the selected objects. Each object overwrites the values of the one
// before, so the last in selection order decides. The quantity is not touched, and an empty
// selection returns 1 with the step unchanged.
int32_t LoadReplicateStep(C3dDocument& document, SReplicateStep& step)
{
    if (document.SelectionTable().Used() == 0)
        return 1;
    ForEachSelected(document, [&](C3dObject* o) {
        const C3dObjectTransform& t = o->GetTransform();
        const double position[3] = {t.headerPosition.x, t.headerPosition.y, t.headerPosition.z};
        const double scale[3] = {t.headerScale.x, t.headerScale.y, t.headerScale.z};
        // The dialog writes its angles (x, y, z) as the rotation of (-x, y, -z); its inverse
        // turns by (x, -y, z) in the order the rotation angles read, so the angles of the
        // conjugate (the flip flag kept) give back what was typed.
        w3dCQuatL inverse = t.headerRotation;
        inverse.x = -inverse.x;
        inverse.y = -inverse.y;
        inverse.z = -inverse.z;
        C3dVector angles;
        GetRotationAngles(inverse, angles);
        // Only y changes sign here: a typed y of 30 is read from the inverse as -30 and turned
        // back to 30.
        const double turn[3] = {angles.x, -angles.y, angles.z};
        for (int k = 0; k < 3; ++k) {
            step.offset[k] = position[k] * kReplicateDialogUnit;
            step.scale[k] = scale[k] * 100.0;
            step.rotation[k] = turn[k] / kReplicateDegree;
        }
    });
    return 0;
}

// Writes the step into the same header values that LoadReplicateStep reads, so the dialog offers
// it again when it is next opened on these objects.
void StoreReplicatePose(C3dDocument& document, const STransformComponents& step)
{
    ForEachSelected(document, [&](C3dObject* o) {
        C3dObjectTransform& t = o->GetTransform();
        t.headerPosition = step.Position.position;
        t.headerRotation = step.Rotation;
        t.headerScale = step.Scale;
    });
}

// The box is centred on the average of the selected objects' world origins and sized by the
// boundary. With origins at x = 0 and 20 and a boundary of 200, the half width is 9.765625 and x
// runs from 0.234375 to 19.765625.
SBoundingBox RandomReplicateBox(C3dDocument& document, const double boundary[3], bool& anyTree, bool& allTrees)
{
    anyTree = false;
    allTrees = true;
    C3dVector sum(0.0, 0.0, 0.0);
    uint32_t count = 0;
    ForEachSelected(document, [&](C3dObject* o) {
        C3dVector origin;
        o->WorldOrigin(origin);
        sum = sum + origin;
        ++count;
        const bool tree = o->TypeCode() == FourCC("tree");
        anyTree = anyTree || tree;
        // Starts true and is cleared by the first object of another type. Height fields count here
        // but do not set anyTree.
        allTrees = allTrees && (tree || o->TypeCode() == FourCC("hfld"));
    });
    // With nothing selected the flag would still be true from its start value, so it is cleared.
    // The centre then stays at the origin, which also avoids dividing by zero.
    if (count == 0)
        allTrees = false;
    const C3dVector centre = count ? C3dVector(sum.x / count, sum.y / count, sum.z / count) : sum;
    const C3dVector half(boundary[0] * kReplicateSceneUnit / 2.0, boundary[1] * kReplicateSceneUnit / 2.0,
                         boundary[2] * kReplicateSceneUnit / 2.0);
    return SBoundingBox{centre - half, centre + half};
}

// There is no early return, so the arrow cursor comes back even when the replication fails.
int32_t RunReplicateCommand(C3dDocument& document, const SReplicateRun& run, const char* progressText)
{
    CCursor::SetCursor(CCursor::kWait);
    C3dObject* last = nullptr;
    int32_t result;
    {
        // The inner block ends the progress object's life before the document and window are
        // updated.
        CProgress progress(1, progressText, 0);
        result = ReplicateSelection(document, run, last);
        progress.AdvanceAll(nullptr);
    }
    result = FinishReplicateCommand(document, last, result, false);
    CCursor::SetCursor(CCursor::kArrow);
    return result;
}

int32_t RunRandomReplicateCommand(C3dDocument& document, const SRandomScatterRun& run, const char* progressText,
                                  SRandomScatterResult& result)
{
    CCursor::SetCursor(CCursor::kWait);
    int32_t err;
    {
        CProgress progress(1, progressText, 0);
        err = RandomReplicateSelection(document, run, result);
        progress.AdvanceAll(nullptr);
    }
    // A selection containing a tree has its copies landed whether or not landing was asked for.
    err = FinishReplicateCommand(document, result.last, err, run.anyTree || run.land);
    CCursor::SetCursor(CCursor::kArrow);
    return err;
}

// ---- The shared dialog ----------------------------------------------------------------------------

CReplicateDialogBase::CReplicateDialogBase(CUICmFunction* function, CResourceEnv* env, const char* layout)
    : CUIHostCanvas(function, env, EStyle(0x80000000u)), layout_(layout)
{
}

CReplicateDialogBase::~CReplicateDialogBase() { fields_.DeleteFields(); }

// Loads the layout and connects the buttons and fields, stopping at the first error. The fields
// array must hold at least one name, because its first entry receives the focus.
int32_t CReplicateDialogBase::SetupFields_(CResourceEnv* env, const char* const* toggles, int toggleCount,
                                           const char* const* fields, int fieldCount)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, layout_))
        return err;
    int32_t err = kNoErr;
    if ((err = FindSetElementProcs("ok", &TrackPostingButton, nullptr, &TrackPostingKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey)))
        return err;
    for (int i = 0; i < toggleCount; ++i)
        if ((err = FindSetElementProcs(toggles[i], &TrackToggleButton, nullptr, nullptr)))
            return err;
    CElement* found = nullptr;
    // Fields are created only while the table is empty, so running the setup again does not add a
    // second set.
    if (fields_.Used() == 0) {
        for (int i = 0; i < fieldCount; ++i) {
            if ((err = FindGetElementProcs(fields[i], found, &TextFieldClick, &TextFieldHover, nullptr)))
                return err;
            CTextEdit* field = nullptr;
            if ((err = AddNumericField(field, *this, fields_, found)))
                return err;
            // Turns on arrow stepping for the field; ReplicateFieldKey, set next, chooses the step
            // size.
            field->SetFlags(field->Flags() | CTextEdit::kStepKeys);
            field->SetCallback(&ReplicateFieldKey);
            SetFieldNumber(field, kReplicateFieldStart);
            MirrorFieldText(field);
        }
    }
    // Looked up again because found now refers to the last field created, or to nothing if the
    // fields existed already.
    if ((err = FindGetElementProcs(fields[0], found, &TextFieldClick, &TextFieldHover, nullptr)))
        return err;
    currentTextElement = found;
    if (CTextEdit* quantity = FieldOfElement(found)) {
        ClearFieldFocus(*this);
        quantity->SetFocus(true);
        quantity->SelectAll(true);
    }
    return kNoErr;
}

// Compares the full name of the element behind each field and returns null if none matches. The
// cast is there because the table is indexed through a non-const reference.
CTextEdit* CReplicateDialogBase::Field(const char* name) const
{
    for (uint32_t i = 0; i < fields_.Used(); ++i) {
        CTextEdit* field = *const_cast<CTextEditTable&>(fields_)[i];
        auto* element = field ? static_cast<CElement*>(field->UserData()) : nullptr;
        if (element && element->Name() && std::strcmp(element->Name(), name) == 0)
            return field;
    }
    return nullptr;
}

bool CReplicateDialogBase::ToggleOn(const char* name) const
{
    CElement* root = HoElement();
    return IsElementOn(root ? FindEditDialogElement(root, name) : nullptr);
}

void CReplicateDialogBase::SetToggle(const char* name, bool on)
{
    if (CElement* root = HoElement())
        SetElementOn(true, FindEditDialogElement(root, name), on);
}

// Puts the focus back on the field that had it when the dialog was last closed, or on the first
// field. The other fields lose it first, so that typing reaches one field.
void CReplicateDialogBase::OpenModal_()
{
    OpenEditDialogModal(*this);
    CTextEdit* focus = lastFocused_ ? lastFocused_ : (fields_.Used() ? *fields_[0] : nullptr);
    if (focus) {
        ClearFieldFocus(*this);
        focus->SetFocus(true);
        focus->SelectAll(true);
        currentTextElement = static_cast<CElement*>(focus->UserData());
    }
}

// The focused field must be remembered before ClearFieldFocus runs, since afterwards it could not
// be found. OpenModal_ uses it the next time.
void CReplicateDialogBase::Close_()
{
    lastFocused_ = nullptr;
    for (uint32_t i = 0; i < fields_.Used(); ++i)
        if (CTextEdit* field = *fields_[i]; field && field->IsFocused())
            lastFocused_ = field;
    ClearFieldFocus(*this);
    EndModal();
    Hide();
}

// Called when a typed number was out of range: the field shows the clamped number, selected so
// that typing replaces it, and a beep tells the user.
void CReplicateDialogBase::ShowReplaced_(CTextEdit* field, double value)
{
    SetFieldNumber(field, float(value));
    MirrorFieldText(field);
    if (field)
        field->SelectAll(true);
    ++beeps;
    FulcrumBeep_();
}

// Copies the fallback first and lets the resource text replace it if one can be read. The pointer
// returned is to the dialog's own buffer, so the next call overwrites the text.
const char* CReplicateDialogBase::ProgressText_(const char* fallback)
{
    std::strncpy(progressText_, fallback, sizeof progressText_ - 1);
    if (CResourceEnv* env = ResEnv()) {
        CIxText list(*env, "progress replicate", 0);
        const char* text = list.Result() == kNoErr && list.IsValid() ? list.Text() : nullptr;
        if (text && text != CIxText::kInvalidText)
            std::strncpy(progressText_, text, sizeof progressText_ - 1);
    }
    return progressText_;
}

// Messages other than notifications are passed on only while the dialog is visible. A notification
// named after the layout but from another group opens the dialog; notifications from its own group
// are offered to DispatchOwn_ before cancel and ok are tried.
int32_t CReplicateDialogBase::DispatchUIMessage(CUIMessage* message)
{
    if (!message || message->MsgType() != CUIMessage::kUIMsgNotify)
        return message && Visible() ? CUIHostCanvas::DispatchUIMessage(message) : 0;
    if (!message->GroupEqual(layout_) && message->NameEqual(layout_)) {
        Open();
        return kStatusHandled;
    }
    if (!Visible())
        return 0;
    if (message->GroupEqual(layout_)) {
        if (DispatchOwn_(message))
            return kStatusHandled;
        if (message->NameEqual("cancel")) {
            Close_();
            return kStatusHandled;
        }
        if (message->NameEqual("ok")) {
            // The window is closed before the work starts, so the modal state has ended by the
            // time the objects are copied. An error from Apply is returned in place of the handled
            // status.
            Close_();
            const int32_t err = Apply();
            return err ? err : int32_t(kStatusHandled);
        }
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

bool CReplicateDialogBase::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    // The canvas is drawn first and the fields after it, since the background would otherwise
    // cover their text.
    const bool done = CUIHostCanvas::Repaint(rect);
    fields_.RedrawInRect(rect);
    return done;
}

// ---- Replicate ----------------------------------------------------------------------------------

CReplicate::CReplicate(CUICmFunction* function, CResourceEnv* env) : CReplicateDialogBase(function, env, kLayout) {}

int32_t CReplicate::SetupDialog(CResourceEnv* env)
{
    // These counts are tied to the arrays elsewhere in the class: ShowFields and DispatchOwn_ walk
    // the same ten names by index.
    return SetupFields_(env, kToggleNames, 2, kFieldNames, 10);
}

double CReplicate::ArrowStep(const char* field, bool ctrl, bool alt, bool shift) const
{
    return ReplicateArrowStep(ReplicateNameIs(field, "offset"), ctrl, alt, shift);
}

C3dDocument* CReplicate::Document_() const { return CDocWindowLink::Document(); }

void CReplicate::ShowFields()
{
    // The order must match kFieldNames, as each value goes to the field with the same index.
    const double values[10] = {double(step.quantity), step.offset[0],   step.offset[1],   step.offset[2],
                               step.scale[0],         step.scale[1],    step.scale[2],    step.rotation[0],
                               step.rotation[1],      step.rotation[2]};
    for (int i = 0; i < 10; ++i) {
        CTextEdit* field = Field(kFieldNames[i]);
        SetFieldNumber(field, float(values[i]));
        MirrorFieldText(field);
    }
}

// Returns 1 without showing anything when there is no document or no selection. Offset, scale and
// rotation come from the selection each time, while the quantity stays as it was last typed.
int32_t CReplicate::Open()
{
    if (!IsSetup())
        if (int32_t err = Setup())
            return err;
    C3dDocument* document = Document_();
    if (!document || LoadReplicateStep(*document, step) != 0)
        return 1;
    // Flags and buttons are cleared together, so what is shown and what Apply uses agree from the
    // start.
    scaleTranslation = instance = 0;
    for (const char* name : kToggleNames)
        SetToggle(name, false);
    ShowFields();
    OpenModal_();
    return kNoErr;
}

// Shift, Ctrl and Alt are read at this moment, so what counts is the keys held when OK takes
// effect.
int32_t CReplicate::Apply()
{
    C3dDocument* document = Document_();
    if (!document)
        return kErrInvalidParameter;
    SReplicateRun run;
    run.shift = platform::IsKeyDown(VK_SHIFT);
    run.linking = platform::IsKeyDown(VK_CONTROL) && platform::IsKeyDown(VK_MENU);
    run.step = ReplicateStepComponents(step);
    run.quantity = step.quantity;
    run.scaleTranslation = scaleTranslation != 0;
    run.instances = instance != 0;
    run.interrupted = &ReplicateInterrupted;
    // Done before the run, whose final steps rebuild the selection list, so the step is stored on
    // the objects that are selected now.
    StoreReplicatePose(*document, run.step);
    return RunReplicateCommand(*document, run, ProgressText_("14Replicating Objects"));
}

// Handles a number typed in one of the ten fields or a click on a toggle. Returning false lets the
// base class go on to cancel and ok.
bool CReplicate::DispatchOwn_(CUIMessage* message)
{
    static constexpr const SReplicateFieldRange* kRanges[10] = {
        &kQuantityRange, &kOffsetRange, &kOffsetRange, &kOffsetRange, &kScaleRange,
        &kScaleRange,    &kScaleRange,  &kRotateRange, &kRotateRange, &kRotateRange};
    // Runs parallel to kFieldNames and kRanges. The null entry stands for the quantity, which is a
    // whole number and is stored separately: 12.9 counts as 12.
    double* const targets[10] = {nullptr,           &step.offset[0],   &step.offset[1], &step.offset[2],
                                 &step.scale[0],    &step.scale[1],    &step.scale[2],  &step.rotation[0],
                                 &step.rotation[1], &step.rotation[2]};
    for (int i = 0; i < 10; ++i) {
        if (!message->NameEqual(kFieldNames[i]))
            continue;
        double value = lastTypedNumber;
        const bool replaced = ClampReplicateField(*kRanges[i], value);
        if (targets[i])
            *targets[i] = value;
        else
            step.quantity = int32_t(value);
        if (replaced)
            ShowReplaced_(Field(kFieldNames[i]), value);
        return true;
    }
    uint8_t* const flags[2] = {&scaleTranslation, &instance};
    for (int i = 0; i < 2; ++i)
        if (message->NameEqual(kToggleNames[i])) {
            *flags[i] = ToggleOn(kToggleNames[i]) ? 1 : 0;
            return true;
        }
    return false;
}

// ---- Random replicate ---------------------------------------------------------------------------

bool CRandomReplicate::sAllTreesOrTerrains = false;

CRandomReplicate::CRandomReplicate(CUICmFunction* function, CResourceEnv* env)
    : CReplicateDialogBase(function, env, kLayout)
{
    sAllTreesOrTerrains = false;
}

int32_t CRandomReplicate::SetupDialog(CResourceEnv* env)
{
    return SetupFields_(env, kToggleNames, 4, kFieldNames, 4);
}

double CRandomReplicate::ArrowStep(const char* field, bool ctrl, bool, bool shift) const
{
    return RandomReplicateArrowStep(ReplicateNameIs(field, "boundary"), ctrl, shift);
}

C3dDocument* CRandomReplicate::Document_() const { return CDocWindowLink::Document(); }

void CRandomReplicate::ShowFields()
{
    const double values[4] = {double(quantity), boundary[0], boundary[1], boundary[2]};
    for (int i = 0; i < 4; ++i) {
        CTextEdit* field = Field(kFieldNames[i]);
        SetFieldNumber(field, float(values[i]));
        MirrorFieldText(field);
    }
}

// Opens even with nothing selected. The toggles and the boundary start afresh each time, the
// boundary at 200 or 19.53125 scene units, but the quantity is kept.
int32_t CRandomReplicate::Open()
{
    if (!IsSetup())
        if (int32_t err = Setup())
            return err;
    constrainRotation = landObjects = collisionDetection = instance = 0;
    for (const char* name : kToggleNames)
        SetToggle(name, false);
    boundary[0] = boundary[1] = boundary[2] = 200.0;
    C3dDocument* document = Document_();
    C3dObjectTable* selection = document ? &document->SelectionTable() : nullptr;
    C3dObject* first = selection && selection->Used() ? *(*selection)[0] : nullptr;
    // Only the first selected object is looked at here to preset the rotation toggle; Apply
    // examines the whole selection.
    sAllTreesOrTerrains = first && (first->TypeCode() == FourCC("tree") || first->TypeCode() == FourCC("hfld"));
    if (sAllTreesOrTerrains) {
        SetToggle(kToggleNames[0], true);
        constrainRotation = 1;
    }
    ShowFields();
    OpenModal_();
    return kNoErr;
}

int32_t CRandomReplicate::Apply()
{
    C3dDocument* document = Document_();
    if (!document)
        return kErrInvalidParameter;
    uint8_t* const flags[4] = {&constrainRotation, &landObjects, &collisionDetection, &instance};
    // The toggles are read again from the buttons, so the run uses their state at the moment of
    // OK.
    for (int i = 0; i < 4; ++i)
        *flags[i] = ToggleOn(kToggleNames[i]) ? 1 : 0;
    SRandomScatterRun run;
    bool allTrees = false;
    // Also sets run.anyTree, which makes the command land the copies afterwards.
    run.box = RandomReplicateBox(*document, boundary, run.anyTree, allTrees);
    sAllTreesOrTerrains = allTrees;
    // Comes after the toggles are read, so a selection of nothing but trees and height fields
    // constrains the rotation even if the user switched that off.
    if (allTrees) {
        SetToggle(kToggleNames[0], true);
        constrainRotation = 1;
    }
    centre[0] = (run.box.min.x + run.box.max.x) / 2.0;
    centre[1] = (run.box.min.y + run.box.max.y) / 2.0;
    centre[2] = (run.box.min.z + run.box.max.z) / 2.0;
    run.quantity = quantity;
    run.constrainRotation = constrainRotation != 0;
    run.land = landObjects != 0;
    run.collisions = collisionDetection != 0;
    run.instances = instance != 0;
    // A seed of 0 means none was set, and the run keeps the seed it was constructed with.
    if (seed)
        run.seed = seed;
    run.interrupted = &ReplicateInterrupted;
    return RunRandomReplicateCommand(*document, run, ProgressText_("14Replicating Objects Randomly"), lastResult);
}

bool CRandomReplicate::DispatchOwn_(CUIMessage* message)
{
    for (int i = 0; i < 4; ++i) {
        if (!message->NameEqual(kFieldNames[i]))
            continue;
        double value = lastTypedNumber;
        // Field 0 is the quantity and has its own range; fields 1 to 3 are the box sizes, stored
        // one index lower in boundary.
        const bool replaced = ClampReplicateField(i == 0 ? kQuantityRange : kBoundaryRange, value);
        if (i == 0)
            quantity = int32_t(value);
        else
            boundary[i - 1] = value;
        if (replaced)
            ShowReplaced_(Field(kFieldNames[i]), value);
        return true;
    }
    uint8_t* const flags[4] = {&constrainRotation, &landObjects, &collisionDetection, &instance};
    for (int i = 0; i < 4; ++i)
        if (message->NameEqual(kToggleNames[i])) {
            *flags[i] = ToggleOn(kToggleNames[i]) ? 1 : 0;
            return true;
        }
    return false;
}

int32_t CreateReplicateWindow(CReplicate*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

int32_t CreateRandomReplicateWindow(CRandomReplicate*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}
