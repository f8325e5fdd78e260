/*
 * Asks for nine numbers and applies them, as changes relative to where each object stands, to the
 * objects of a document window's matrix action. Open resets the numbers and fetches the bounds
 * manipulation, messages from the fields store what is typed, and "ok" closes the dialog and runs
 * Apply. Apply brackets ApplyToObject, called object by object, between BeginEdit and EndEdit,
 * then tells the document window link. The offset, rotation and scale arrays are the shared state,
 * and their order must match kFieldNames.
 */
#include "quarn/editui/Edit3dTrans.h"

#include <cmath>
#include <cstring>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/edit/MatrixAction.h"
#include "quarn/editui/EditorUtilities.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"

namespace {

// Scene units per displayed unit: a typed offset of 10.24 moves an object by 1.0.
constexpr double kEdit3dTransSceneUnit = 100.0 / 1024.0;
constexpr double kEdit3dTransRadians = 3.14159265358979323846 / 180.0;
constexpr uint32_t kEdit3dTransChannels = 0x3C;  // position, rotation, size, shear

// Tells which fields step by the display steps: "offset y" does, "scale y" does not, and neither
// does a null name.
bool Edit3dTransIsOffset(const char* name)
{
    return name && std::strncmp(name, "offset", 6) == 0;
}

// Up and Down step the number (the offset fields by the display steps with Command held), then
// the key goes on as in any numeric field.
int32_t Edit3dTransFieldKey(void* userData, LPARAM* keyData, CPlatformData& event)
{
    return SteppedNumberFieldKey(userData, keyData, event, &Edit3dTransIsOffset);
}

} // namespace

// Null until it is installed, so callers test it before the call; without it Apply ends with
// kErrNotFound.
CBoundsManipObj* (*CEdit3dTrans::sBoundsOfDocWindow)() = nullptr;

CEdit3dTrans::CEdit3dTrans(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

CEdit3dTrans::~CEdit3dTrans() { fields_.DeleteFields(); }

int32_t CEdit3dTrans::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    int32_t err = kNoErr;
    if ((err = FindSetElementProcs("ok", &TrackPostingButton, nullptr, &TrackPostingKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey)))
        return err;
    // The fields are made only while the table is empty, so a repeated set-up does not lay a
    // second field over each element.
    if (fields_.Used() == 0) {
        for (const char* name : kFieldNames) {
            CElement* found = nullptr;
            if ((err = FindGetElementProcs(name, found, &TextFieldClick, &TextFieldHover, nullptr)))
                return err;
            CTextEdit* field = nullptr;
            if ((err = AddNumericField(field, *this, fields_, found)))
                return err;
            // Added to the flags the field already has, which are kept.
            field->SetFlags(field->Flags() | CTextEdit::kStepKeys);
            field->SetCallback(&Edit3dTransFieldKey);
        }
    }
    CElement* root = HoElement();
    firstOffset_ = FindEditDialogElement(root, "offset x");
    firstRotation_ = FindEditDialogElement(root, "rotate x");
    firstScale_ = FindEditDialogElement(root, "scale x");
    lastFocused_ = FieldOfElement(firstOffset_);
    ShowValues();
    return kNoErr;
}

// Finds a field through the name of the element kept as its user data. Null when no field carries
// the name, so callers must test the result.
CTextEdit* CEdit3dTrans::Field(const char* name) const
{
    for (uint32_t i = 0; i < fields_.Used(); ++i) {
        CTextEdit* field = *const_cast<CTextEditTable&>(fields_)[i];
        auto* element = field ? static_cast<CElement*>(field->UserData()) : nullptr;
        if (element && element->Name() && std::strcmp(element->Name(), name) == 0)
            return field;
    }
    return nullptr;
}

void CEdit3dTrans::ShowValues()
{
    const double* values[3] = {offset, rotation, scale};
    // The index gives group and axis: 7 is "scale y", so group 7 / 3 = 2 (scale) and axis 7 % 3 =
    // 1.
    for (int i = 0; i < 9; ++i) {
        CTextEdit* field = Field(kFieldNames[i]);
        ShowNumber(field, values[i / 3][i % 3], false);
        MirrorFieldText(field);
    }
}

int32_t CEdit3dTrans::Open(int32_t focusGroup)
{
    if (!IsSetup())
        if (int32_t err = Setup())
            return err;
    // Fetched again at each opening, since the document window may have changed since the last
    // one.
    bounds_ = sBoundsOfDocWindow ? sBoundsOfDocWindow() : nullptr;
    CElement* chosen = focusGroup == 0 ? firstScale_ : focusGroup == 1 ? firstRotation_ : focusGroup == 2 ? firstOffset_ : nullptr;
    // A focus group outside 0 to 2 leaves chosen null, which falls back to the field that had the
    // focus at the last closing.
    CTextEdit* focus = chosen ? FieldOfElement(chosen) : lastFocused_;
    if (!focus)
        focus = FieldOfElement(firstOffset_);
    // These are the neutral values: "ok" with nothing typed adds 0 to position and angles and
    // keeps 100 percent of the size.
    for (int i = 0; i < 3; ++i) {
        offset[i] = rotation[i] = 0.0;
        scale[i] = 100.0;
    }
    ShowValues();
    BeginModal(false);
    if (!focus)
        return kNoErr;
    // The old focus is cleared first so that two fields do not hold it at once.
    ClearFieldFocus(*this);
    focus->SetFocus(true);
    focus->SelectAll(true);
    currentTextElement = static_cast<CElement*>(focus->UserData());
    lastFocused_ = focus;
    return kNoErr;
}

void CEdit3dTrans::Close_()
{
    // The focused field has to be noted before ClearFieldFocus, or the next opening could not
    // return to it.
    for (uint32_t i = 0; i < fields_.Used(); ++i)
        if (CTextEdit* field = *fields_[i]; field && field->IsFocused())
            lastFocused_ = field;
    ClearFieldFocus(*this);
    EndModal();
    Hide();
}

int32_t CEdit3dTrans::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    // An opening request carries the dialog's name but comes from another group; messages of the
    // dialog's own elements carry the layout as their group and are handled further down.
    if (message->MsgType() == CUIMessage::kUIMsgNotify && !message->GroupEqual(kLayout) && message->NameEqual(kLayout)) {
        if (!IsSetup())
            if (int32_t err = Setup())
                return err;
        bounds_ = sBoundsOfDocWindow ? sBoundsOfDocWindow() : nullptr;
        OpenEditDialogModal(*this);
        return kStatusHandled;
    }
    if (!Visible())
        return 0;
    if (message->MsgType() != CUIMessage::kUIMsgNotify || !message->GroupEqual(kLayout))
        return CUIHostCanvas::DispatchUIMessage(message);
    for (int i = 0; i < 9; ++i) {
        if (!message->NameEqual(kFieldNames[i]))
            continue;
        static constexpr double kLimits[3] = {kOffsetLimit, kRotationLimit, kScaleLimit};
        double value = lastTypedNumber;
        const double limit = kLimits[i / 3];
        // The limits are symmetric: a rotation of 1200 becomes 999 and -1200 becomes -999.
        const bool clamped = value < -limit || value > limit;
        if (clamped)
            value = value < 0 ? -limit : limit;
        double* values[3] = {offset, rotation, scale};
        values[i / 3][i % 3] = value;
        // Only a clamped number is written back to its field. Rewriting an accepted one would
        // disturb the text while it is being typed.
        if (clamped) {
            CTextEdit* field = Field(kFieldNames[i]);
            ShowNumber(field, value, false);
            MirrorFieldText(field);
            if (field)
                field->SelectAll(true);
            ++beeps;
            FulcrumBeep_();
        }
        return kStatusHandled;
    }
    if (message->NameEqual("cancel")) {
        Close_();
        return kStatusHandled;
    }
    if (message->NameEqual("ok")) {
        // Closing leaves the typed values and bounds_ in place, so Apply can still use them with
        // the dialog already gone.
        Close_();
        const int32_t err = Apply();
        return err ? err : int32_t(kStatusHandled);
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

bool CEdit3dTrans::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // Drawn after the canvas, so that the fields lie on top of it.
    fields_.RedrawInRect(rect);
    return done;
}

int32_t CEdit3dTrans::ApplyToObject(C3dObject* o, const double offset[3], const double rotation[3],
                                    const double scale[3])
{
    if (!o || !o->IsValid())
        return kErrNotFound;
    // Counts as success, so that one such object does not stop the loop in Apply.
    if (o->Flags() & C3dObject::kSetAside)
        return kNoErr;
    // A copy, because the camera branch uses the turn up and zeroes it, while the caller's array
    // serves the next object too.
    double turn[3] = {rotation[0], rotation[1], rotation[2]};
    if (auto* camera = dynamic_cast<C3dCamera*>(o)) {
        // A camera turns by its own angles, once: roll about the view axis, yaw and pitch.
        if (turn[2] != 0.0) {
            camera->roll += turn[2] * kEdit3dTransRadians;
            camera->ApplyBank();
            o->GetTransform().validBits = 0;
            C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, o, true);
            o->SetPendingKeyFlags(o->PendingKeyFlags() | C3dCamera::kPendingBank);
        }
        if (turn[1] != 0.0 || turn[0] != 0.0) {
            camera->AddYaw(turn[1] * kEdit3dTransRadians);
            // The pitch runs against "rotate x": typing 10 pitches the camera by -10 degrees.
            camera->AddPitch(-turn[0] * kEdit3dTransRadians);
            o->SetPendingKeyFlags(o->PendingKeyFlags() | C3dCamera::kPendingAngles);
        }
        camera->UpdateOrientation();
        // Without this the common code below would add the same turn to the camera's angles a
        // second time.
        turn[0] = turn[1] = turn[2] = 0.0;
    }
    C3dVector size, position, shear, angles;
    // The present placement is read first and the typed amounts are added to it, which makes the
    // change relative. Shear is read only to be handed back unchanged.
    o->GetWorldBoxSize(size, position, &shear);
    o->CurrentRotationAngles(angles);
    position.Set(position.x + offset[0] * kEdit3dTransSceneUnit, position.y + offset[1] * kEdit3dTransSceneUnit,
                 position.z + offset[2] * kEdit3dTransSceneUnit);
    angles.Set(angles.x + turn[0] * kEdit3dTransRadians, angles.y + turn[1] * kEdit3dTransRadians,
               angles.z + turn[2] * kEdit3dTransRadians);
    // Percent of the present size: a side of 8 at 50 becomes 4.
    size.Set(size.x * scale[0] / 100.0, size.y * scale[1] / 100.0, size.z * scale[2] / 100.0);
    const double remembered[3] = {angles.x, angles.y, angles.z};
    o->SetPlacement(shear, position, angles, size, nullptr, remembered);
    return kNoErr;
}

int32_t CEdit3dTrans::Apply()
{
    // Covers a call to Apply without an opening before it.
    if (!bounds_ && sBoundsOfDocWindow)
        bounds_ = sBoundsOfDocWindow();
    CBoundsManipObj* bounds = bounds_;
    if (!bounds)
        return kErrNotFound;
    // A failed BeginEdit returns at once, without EndEdit and without notifying anyone. After a
    // successful one the loop leaves by break, not return, so that EndEdit is reached.
    if (const int32_t err = bounds->BeginEdit())
        return err;
    int32_t result = kNoErr;
    bool processed = false;
    if (CMatrixAction* action = bounds->action)
        for (uint32_t i = 0; i < action->Count(); ++i) {
            C3dObject* o = action->ObjectAt(i);
            if ((result = ApplyToObject(o, offset, rotation, scale)) != kNoErr)
                break;
            o->SetPendingKeyFlags(o->PendingKeyFlags() | kEdit3dTransChannels);
            processed = true;
        }
    // Objects changed before an error still go into the undo ring, so that they can be undone.
    bounds->changed = bounds->changed || processed;
    const int32_t ended = bounds->EndEdit();
    // An object's error takes precedence; that of EndEdit is reported only when the objects went
    // well.
    if (result == kNoErr)
        result = ended;
    // Sent after an error as well, since objects before the failing one have already moved.
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink) {
        link->SceneChanged();
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoTransform, false);
    }
    return result;
}

int32_t CreateEdit3dTrans(CEdit3dTrans*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

int32_t OpenTransformDialog(CEdit3dTrans* dialog, int32_t kind)
{
    return dialog ? dialog->Open(kind) : int32_t(kNoErr);
}
