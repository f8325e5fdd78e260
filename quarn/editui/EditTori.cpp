/*
 * Runs a modal dialog that edits the tube and outer radius of the selected toruses, with a live
 * wireframe preview. Opening loads the first selected torus into the radius values; typing and
 * dragging change those values alone, and "ok" writes them to the selection as one undoable
 * action. Key presses in the field and drag steps both arrive as messages in DispatchUIMessage,
 * which updates the values and redraws the preview. The heartbeat polls the keys, makes the first
 * drawing and spins the torus. The static element procedures find the dialog through Current(),
 * and the key modes are static too, so the code counts on one dialog being in use at a time.
 */
#include "quarn/editui/EditTori.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "quarn/controls/EditDialogSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoCanvas.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/edit/TorusAction.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"

namespace {

// Set by the constructor and cleared by the destructor only if it still names that dialog, so
// destroying an older dialog does not hide a newer one.
CEditTori* gCurrentEditTori = nullptr;

constexpr double kToriHalfPi = 1.570796326795;
constexpr double kToriQuarterPi = 0.785398163;
// Pixels of a drag per 1/256 unit of radius, and the Control-drag's turn and camera steps.
constexpr double kToriTurnPerPixel = 0.01;
// Dragging 100 pixels turns the torus by 1 radian; 50 pixels move the camera by 1 unit.
constexpr double kToriCameraPerPixel = 0.02;
// Colours of the preview's lines: near and far ends of the depth cue (the far one is the well's).
constexpr uint32_t kToriLineColour = 0xE6E9EE;
constexpr uint32_t kToriFarColour = 0x1E2024;

int32_t EditToriHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    // The dialog's procedure takes the window's place in the application's heartbeat chain: the
    // window's own heartbeat (the radius field's pointer, the elements' procedures) goes on too.
    CHoCanvas::Heartbeat(identity, parms, data);
    // The identity must be the address of the CEditTori itself, because reinterpret_cast adjusts
    // nothing.
    auto* dialog = reinterpret_cast<CEditTori*>(identity);
    // A true answer ends the beat here, so neither the key modes nor the preview are touched.
    if (dialog->PreHeartbeatCheck(parms))
        return kNoErr;
    return dialog->Heartbeat();
}

// The numeric field tells the dialog of every key that changed it.
int32_t EditToriFieldChangedProc(void* userData, LPARAM*, CPlatformData&)
{
    auto* dialog = static_cast<CEditTori*>(userData);
    // The same notification an element named "text radius" would send, so typing takes the one
    // path through DispatchUIMessage that reads the field and redraws the preview.
    CUIMessage changed(CUIMessage::kUIMsgNotify, "text radius", "", "edit tori", CUIMessage::kMsgLocal);
    return dialog->DispatchUIMessage(&changed);
}

// Copies the pixels the two pictures have in common; false when one cannot be walked.
bool CopyToriPixels(CImage* from, CImage* to)
{
    CImNavigator source(from, nullptr, true, false);
    CImNavigator target(to, nullptr, true, true);
    if (!source.IsValid() || !target.IsValid())
        return false;
    // The overlap is anchored at the top left corner: from 100 x 80 into 90 x 90, 90 x 80 pixels
    // are copied and the target's last ten rows stay as they were.
    const int32_t w = std::min(source.TotalX(), target.TotalX());
    const int32_t h = std::min(source.TotalY(), target.TotalY());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *target.AtAbs(x, y) = *source.AtAbs(x, y);
    return true;
}

} // namespace

// Heartbeat sets sSpaceMode and sSpinning anew from the keys on each of its runs; a value written
// elsewhere lasts until the next one.
bool CEditTori::sSpaceMode = false;
bool CEditTori::sLastSpaceState = false;
bool CEditTori::sSpinning = false;

// ---- The preview camera and view -----------------------------------------------------------

C34Matrix SToriPreviewCamera::ViewToWorld() const
{
    // The eye: the offset turned by yaw (about y) and pitch (about x), from the position.
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const C3dVector axisZ(sy * cp, -sp, cy * cp);
    const C3dVector axisX(cy, 0.0, -sy);
    C3dVector axisY;
    // Cross puts its result in the middle argument and multiplies the third by the first. Swapping
    // the outer two would flip the axis; the two calls below rely on the same order.
    C3dVector::Cross(axisX, axisY, axisZ);  // z x x
    // With the set-up camera (yaw of -45 degrees, position (0, 1.2, 0), offset (0, 1.25, -5.396))
    // the eye comes to about (3.816, 2.45, -3.816).
    const C3dVector eye(position.x + axisX.x * originOffset.x + axisY.x * originOffset.y + axisZ.x * originOffset.z,
                        position.y + axisX.y * originOffset.x + axisY.y * originOffset.y + axisZ.y * originOffset.z,
                        position.z + axisX.z * originOffset.x + axisY.z * originOffset.y + axisZ.z * originOffset.z);
    // It looks at the position it turns about, rolled about that line.
    C3dVector forward(position.x - eye.x, position.y - eye.y, position.z - eye.z);
    const double length = std::sqrt(C3dVector::Dot(forward, forward));
    // With a zero offset the eye sits on the position and there is no direction to normalise, so
    // the yaw and pitch axis stands in. The negated test also catches a NaN length.
    if (!(length > 0.0))
        forward = axisZ;
    else
        forward = C3dVector(forward.x / length, forward.y / length, forward.z / length);
    C3dVector flatRight;
    C3dVector::Cross(forward, flatRight, C3dVector(0.0, 1.0, 0.0));  // up x forward
    const double side = std::sqrt(C3dVector::Dot(flatRight, flatRight));
    // Looking exactly along the vertical makes the cross product zero; the yawed x axis then
    // serves as the right direction instead of a division by zero.
    flatRight = side > 0.0 ? C3dVector(flatRight.x / side, flatRight.y / side, flatRight.z / side) : axisX;
    C3dVector flatUp;
    C3dVector::Cross(flatRight, flatUp, forward);  // forward x right
    const double cr = std::cos(roll), sr = std::sin(roll);
    // The roll turns right and up together in the plane across the line of sight, so the three
    // axes stay perpendicular and of unit length. A positive roll turns right towards up.
    const C3dVector right(flatRight.x * cr + flatUp.x * sr, flatRight.y * cr + flatUp.y * sr,
                          flatRight.z * cr + flatUp.z * sr);
    const C3dVector up(flatUp.x * cr - flatRight.x * sr, flatUp.y * cr - flatRight.y * sr,
                       flatUp.z * cr - flatRight.z * sr);
    C34Matrix m;
    // The matrix holds its axes as rows and the translation in row 3, the same layout the preview
    // torus's matrix uses below.
    m.SetRows(right, up, forward, eye);
    return m;
}

// Fills the draw's projection and matrices from the camera. The draw must already have its target
// image, and a width and height above zero, because the aspect divides by the height.
int32_t SetUpToriPreviewView(C3dDraw& draw, const SToriPreviewCamera& camera)
{
    if (!draw.Target() || draw.width <= 0 || draw.height <= 0)
        return kErrOutOfMemory;
    // The film: its height the film scale, its width that times the picture's aspect; the
    // focal distance shows 0.8 of the view angle across the film's width.
    const double s = camera.filmScale * 0.00001;
    const double aspect = double(draw.width) / double(draw.height);
    const float filmWidth = float(aspect * camera.aspectFactor * s);
    const float filmHeight = float(s);
    // The cap lies just below pi: at pi the half angle would reach pi/2, where the tangent has no
    // finite value and the focal distance would collapse to zero.
    const double angle = std::min(camera.viewAngle * 0.8, 3.12413936107);
    // Half the film width over the tangent of half the angle: an effective angle of 90 degrees
    // gives a focal distance of half the width. It uses the width before zoom, so zoomX changes
    // the field shown and not the focal distance.
    draw.focal = float((double(filmWidth) / 2.0) / std::tan(angle / 2.0));
    draw.filmWidth = float(filmWidth * camera.zoomX);
    draw.filmHeight = float(filmHeight * camera.zoomY);
    draw.scaleX = 1.0f / draw.filmWidth;
    draw.scaleY = 1.0f / draw.filmHeight;
    draw.offsetX = float(draw.width * camera.panX);
    draw.offsetY = float(draw.height * camera.panY);
    draw.projectionBits = 0;
    draw.orthographic = 0;
    draw.viewToWorld = camera.ViewToWorld();
    // Must follow the line above, since the view matrix is the inverse of what was just stored.
    draw.viewToWorld.GetInverse(draw.viewMatrix);
    return kNoErr;
}

// Takes the angles from the rotation that Decompose separates out, because the preview torus's
// matrix also carries a scale.
void GetObjectEulerAngles(C3dObject& object, C3dVector& angles)
{
    STransformComponents parts;
    C34Matrix rotation;
    object.GetTransform().mainMatrix.Decompose(parts, &rotation);
    rotation.GetEulerAnglesXYZ(angles);
}

int32_t SetTextFieldNumber(CTextEdit* field, float value)
{
    if (SetFieldNumber(field, value) != kNoErr)
        return 1;
    field->SelectAll(false);
    return kNoErr;
}

// Writes the field first and then copies the field's own text to the element, so both show the
// same formatting of the number.
void CEditTori::ShowValue(float value)
{
    SetTextFieldNumber(radiusField, value);
    // The element under the field shows the same text, for a field not (yet) over it.
    if (radiusText && radiusField)
        SetTxLocalString(radiusText, radiusField->GetText(), true, -1);
}

// ---- Life ------------------------------------------------------------------------------------

CEditTori::CEditTori(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP)
{
    // The ring radius comes first, then the tube radius; the same 3 and 1 are given to the preview
    // torus. They stand until a selected torus is loaded.
    values.Initialise(3.0, 1.0);
    initial = values;
    gCurrentEditTori = this;
}

CEditTori::~CEditTori()
{
    // Unsubscribed before anything is freed, so that no beat can draw into a scene that is being
    // taken down.
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed);
    // The element borrows previewImage, which the dialog owns. It has to let go before the delete
    // below, or it would keep a pointer to a freed picture.
    if (torusElement && previewImage && torusElement->Image() == previewImage)
        torusElement->ImResetImage(false, false, false);
    ReleaseScene_();
    delete previewImage;
    delete backgroundCopy;
    textEdits.DeleteFields();
    if (gCurrentEditTori == this)
        gCurrentEditTori = nullptr;
}

// Frees the draw, the torus and the table and clears each pointer, so calling it again does
// nothing. The table's entry still points at the torus after that is deleted, so nothing may walk
// the table between the two deletes.
void CEditTori::ReleaseScene_()
{
    delete previewDraw;
    previewDraw = nullptr;
    delete previewTorus;
    previewTorus = nullptr;
    delete previewTable;
    previewTable = nullptr;
}

int32_t CEditTori::Create(CEditTori*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

CEditTori* CEditTori::Current()
{
    return gCurrentEditTori;
}

// ---- Set-up ----------------------------------------------------------------------------------

int32_t CEditTori::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    int32_t err = SetupFromRes(*env, "edit tori");
    if (err != kNoErr)
        return err;
    CHoElement* root = HoElement();
    backgroundElement = FindEditDialogElement<CImElement>(root, "torus background");
    torusElement = FindEditDialogElement<CImElement>(root, "torus");
    sliderElement = FindEditDialogElement<CImElement>(root, "slider radius");
    radiusText = FindEditDialogElement<CTxElement>(root, "text radius");
    // The code below uses these four elements without further null checks, so a layout lacking one
    // of them, or having it with another type, is refused here.
    if (!backgroundElement || !torusElement || !sliderElement || !radiusText)
        return kErrUnexpectedType;
    // The calls run in order and stop at the first error, which err then holds.
    if ((err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImCancelKey)) ||
        (err = FindSetElementProcs("slider radius", &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr)) ||
        (err = FindSetElementProcs("text radius", &CEditTori::TextFieldMouseDownProc, &CEditTori::TextFieldTrackProc,
                                   nullptr)) ||
        (err = FindSetElementProcs("torus", &CEditTori::PreviewButtonProc, nullptr, nullptr)))
        return err;

    // The numeric field lies over "text radius" and tells the dialog of its changes.
    if (!radiusField) {
        // Made once: the guard keeps an existing field if the set-up runs again. The field takes
        // its rectangle from the text element, so that element has to be found first.
        const CTextEditCreation creation(radiusText->Location(), DestWindow(), 32000, 2, false);
        if (CTextEditTable::AddEdit(radiusField, textEdits, creation, true) != kNoErr || !radiusField)
            return kErrOutOfMemory;
        radiusField->SetFlags(CTextEdit::kNumeric);
        radiusField->SetUserData(this);
        radiusField->SetCallback(&EditToriFieldChangedProc);
        ShowValue(float(values.tubeValue));
    }

    backgroundElement->SetImUseAlpha(true, false);
    // A state for the time before the first drawing; UpdatePreview turns it off when it draws for
    // the first time.
    torusElement->SetImRendReverse(true, false);
    if ((err = BuildPreviewScene()) != kNoErr)
        return err;
    const CiRect area = torusElement->Location();
    if (!backgroundCopy && !(backgroundCopy = NewEditDialogPicture(area.Width(), area.Height())))
        return kErrOutOfMemory;

    // Subscribed last, because a beat may call UpdatePreview at once, and that needs the scene and
    // the copy of the background to exist.
    if (!SubscribeEditDialogHeartbeat(this, &EditToriHeartbeatProc, heartbeatSubscribed))
        return kErrFailedCreation;
    return kNoErr;
}

bool CEditTori::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The fields lie over the canvas, so they are redrawn after it; the other way round the canvas
    // would paint over them.
    textEdits.RedrawInRect(rect);
    return done;
}

// ---- The preview scene ------------------------------------------------------------------------

int32_t CEditTori::BuildPreviewScene()
{
    if (!previewTable) {
        previewTable = new (std::nothrow) C3dObjectSpoolTable;
        if (!previewTable)
            return kErrOutOfMemory;
    }
    {
        // A trial hold, released at the end of the block: a table that cannot be held fails the
        // set-up here and not at the first drawing.
        CHolder hold(previewTable, true, true);
        if (!hold.IsHeld())
            return kErrOutOfMemory;
    }
    SetUpPreviewCamera();
    if (int32_t err = CreatePreviewTorus())
        return err;
    // The draw is rebuilt on every run, while the table is kept. Its document is set again before
    // each drawing, since a later opening may bring another one.
    delete previewDraw;
    previewDraw = new (std::nothrow) C3dDraw(document);
    if (!previewDraw)
        return kErrOutOfMemory;
    // A small lit well: no ground clipping or shadows, lines fading into the well with depth.
    previewDraw->groundClip = 0;
    previewDraw->groundShadows = 0;
    previewDraw->objectColour = kToriLineColour;
    previewDraw->backgroundColour = kToriFarColour;
    return kNoErr;
}

// Puts the camera at its starting place, with a z offset of -4.596 - 0.8 = -5.396. This runs
// during set-up and not at each opening, so a distance changed by Control-Option dragging lasts
// until the dialog is set up again.
int32_t CEditTori::SetUpPreviewCamera()
{
    previewCamera = SToriPreviewCamera{};
    previewCamera.yaw = -0.7853981633973;
    previewCamera.originOffset = C3dVector(0.0, 1.25, -4.596194077713);
    // Placed at the torus's position, keeping the offset, then moved back along its z axis.
    previewCamera.position = C3dVector(0.0, 1.2, 0.0);
    previewCamera.originOffset.z -= 0.8;
    return kNoErr;
}

int32_t CEditTori::CreatePreviewTorus()
{
    auto* torus = new (std::nothrow) C3dTorus;
    if (!torus)
        return kErrOutOfMemory;
    if (!torus->IsValid()) {
        delete torus;
        return kErrFailedCreation;
    }
    torus->SetDefaults();
    torus->SetMinorRadius(1.0);
    torus->SetMajorRadius(3.0);
    torus->UpdateBounds();
    // Fitted into a box of (4, 1, 4): the largest uniform scale that keeps it inside.
    const SBoundingBox& box = torus->LocalBounds();
    const double fit[3] = {4.0, 1.0, 4.0};
    const double extent[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    // Starting from 1 means the torus is shrunk but never enlarged. Bounds of 8 x 2 x 8 give
    // ratios of 4/8, 1/2 and 4/8, so a scale of 0.5; bounds of 2 x 0.5 x 2 keep 1. An axis without
    // extent is skipped to avoid dividing by zero.
    double scale = 1.0;
    for (int i = 0; i < 3; ++i)
        if (extent[i] > 0.0)
            scale = std::min(scale, fit[i] / extent[i]);
    C34Matrix& m = torus->GetTransform().mainMatrix;
    m.SetIdentity(false);
    for (int i = 0; i < 3; ++i)
        m.m[i][i] = scale;
    m.m[3][0] = 0.0;
    m.m[3][1] = 1.2;
    m.m[3][2] = 0.0;
    // UpdatePreview passes this flag on to DrawWireframe, so the torus is drawn as a selected
    // object.
    C3dObject::SetObjectFlags(C3dObject::kSelected, torus, true);
    torus->SetFamily(0);
    delete previewTorus;
    previewTorus = torus;
    // Has to follow the matrix set-up above, because it reads the scale and place back from that
    // matrix. Opening the dialog later sets a turn of its own.
    ReplacePreviewTorus(C3dVector(-kToriHalfPi, -kToriQuarterPi, 0.0));
    if (previewTable) {
        CHolder hold(previewTable, true, true);
        if (!hold.IsHeld())
            return kErrOutOfMemory;
        // On a repeated set-up the first entry still points at the torus deleted above, so it is
        // overwritten; adding a second entry would leave the old pointer to be drawn.
        if (previewTable->Used() > 0)
            *(*previewTable)[0] = torus;
        else if (!previewTable->Grow(torus, 1))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

// Sets the turn to the given angles and keeps the scale and the place. The angles replace the old
// turn and are not added to it.
void CEditTori::ReplacePreviewTorus(const C3dVector& angles)
{
    if (!previewTorus)
        return;
    C34Matrix& m = previewTorus->GetTransform().mainMatrix;
    // The length of the first row is the scale: a row of (0, 0.5, 0) gives 0.5. This holds for all
    // three axes only because CreatePreviewTorus scales uniformly.
    const double scale = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
    const C3dVector place(m.m[3][0], m.m[3][1], m.m[3][2]);
    C34Matrix turned;
    turned.SetEulerAnglesXYZ(angles);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            turned.m[i][j] *= scale;
    turned.m[3][0] = place.x;
    turned.m[3][1] = place.y;
    turned.m[3][2] = place.z;
    m = turned;
    // Cleared whenever mainMatrix is written directly, here and in PreviewMouseDown, so that
    // nothing worked out from the old matrix still counts as valid.
    previewTorus->GetTransform().validBits = 0;
}

// Redraws the preview from the current values: the kept background, a spin step if spinning, the
// new radii, the wireframe, then the element is told. Without a scene it does nothing and returns
// kNoErr.
int32_t CEditTori::UpdatePreview()
{
    if (!previewTorus || !torusElement || !previewDraw)
        return kNoErr;
    const CiRect area = torusElement->Location();
    if (!previewImage) {
        if (!(previewImage = NewEditDialogPicture(area.Width(), area.Height())))
            return kErrOutOfMemory;
    }
    if (firstDraw) {
        // The well under the preview is kept, so that every draw starts from it.
        if (backgroundElement && backgroundElement->Image() && backgroundCopy)
            CopyToriPixels(backgroundElement->Image(), backgroundCopy);
        torusElement->SetImRendReverse(false, false);
        firstDraw = false;
    }
    // Starting from the kept background wipes the lines of the previous drawing.
    if (backgroundCopy && !CopyToriPixels(backgroundCopy, previewImage))
        return kErrOutOfMemory;
    // The step is taken per drawing and not per unit of time, so a redraw caused by a typed key
    // also advances the spin.
    if (sSpinning) {
        C3dVector angles;
        GetObjectEulerAngles(*previewTorus, angles);
        angles.y += kSpinStep;
        ReplacePreviewTorus(angles);
    }
    previewTorus->SetMinorRadius(values.tube);
    previewTorus->SetMajorRadius(values.ring);
    {
        // The draw is given the address of this local navigator, so it may draw only within this
        // block and needs a new target at every call. The block also ends the navigator and the
        // hold before the element is told of the picture.
        CImNavigator target(previewImage, nullptr, true, true);
        CHolder hold(previewTable, true, true);
        if (!target.IsValid() || !previewTable || !hold.IsHeld())
            return kErrOutOfMemory;
        previewDraw->document = document;
        previewDraw->SetTargetImage(&target);
        if (int32_t err = SetUpToriPreviewView(*previewDraw, previewCamera))
            return err;
        // Depth cue over the torus's depth around the point the camera turns about.
        const double distance = std::fabs(previewCamera.originOffset.z);
        // With the starting offset of -5.396 the range runs from about 3.396 to 7.396. It follows
        // the camera when Control-Option dragging changes the offset.
        previewDraw->currentRange = SDepthRange{float(distance - 2.0), float(distance + 2.0), 1.0f / 16.0f};
        for (uint32_t i = 0; i < previewTable->Used(); ++i) {
            auto* object = dynamic_cast<C3dObject*>(*(*previewTable)[i]);
            if (!object)
                continue;
            // An object whose matrix cannot be pushed is skipped whole, so PopMatrix matches a
            // successful push.
            if (!previewDraw->PushMatrix(object->GetWorldMatrix()))
                continue;
            // An object that cannot draw itself as a wireframe is shown by its bounding box.
            if (!object->DrawWireframe(*previewDraw, 0, false, (object->Flags() & C3dObject::kSelected) != 0))
                previewDraw->DrawBox(object->LocalBounds());
            previewDraw->PopMatrix();
        }
    }
    // The first time the element receives the picture; afterwards it already has it and only needs
    // to hear that the pixels changed.
    if (torusElement->Image() != previewImage)
        return torusElement->SetImage(previewImage, true, true, false, false, true);
    return torusElement->ImChanged(false, false, true);
}

// ---- Values ----------------------------------------------------------------------------------

void CEditTori::TakeTypedValue()
{
    double typed = radiusField ? double(radiusField->GetNumber()) : 0.0;
    // The space key decides which radius the number is for: the tube without it, the outer one
    // with it.
    const bool clamped = values.Type(typed, sSpaceMode);
    // Only a clamped number is written back: writing the field puts its caret at the start, so
    // the next key typed would land in front of the number.
    if (clamped) {
        ShowValue(float(typed));
        Beep();
    } else if (radiusText && radiusField) {
        SetTxLocalString(radiusText, radiusField->GetText(), true, -1);
    }
}

void CEditTori::TakeDraggedValue(int32_t value)
{
    // No range check here: TrackRadiusDrag has already clamped the value it sends.
    values.Drag(value, sSpaceMode);
    ShowValue(float(value));
}

int32_t CEditTori::DispatchUIMessage(CUIMessage* message)
{
    const char* name = message ? message->IDName() : nullptr;
    if (!name)
        return CUIHostCanvas::DispatchUIMessage(message);
    const int32_t kind = message->MsgType();
    // Another window opens the dialog.
    if (kind == CUIMessage::kUIMsgNotify && std::strcmp(name, "edit tori") == 0) {
        OpenEditDialogModal(*this);
        return kStatusHandled;
    }
    // While hidden, the dialog reacts to the opening message above but ends other named messages
    // here, without passing them to the base class.
    if (!Visible())
        return kNoErr;
    if (kind == CUIMessage::kUIMsgNotify) {
        if (std::strcmp(name, "text radius") == 0) {
            TakeTypedValue();
            UpdatePreview();
            return kStatusHandled;
        }
        if (std::strcmp(name, "slider radius") == 0) {
            // Shown pressed while the drag lasts, then as it was.
            const float resting = sliderElement->ImOpacity();
            sliderElement->SetImOpacity(1.0f, true);
            // Does not return until the drag is over, so the opacity is restored only then. The
            // Control key works here as it does on the preview.
            PreviewMouseDown();
            sliderElement->SetImOpacity(resting, true);
            return kStatusHandled;
        }
        if (std::strcmp(name, "cancel") == 0 || std::strcmp(name, "ok") == 0) {
            // The dialog leaves the screen before the radii are applied. After "cancel" nothing in
            // the document needs undoing, because typing and dragging changed only the dialog's
            // values and its preview.
            EndModal();
            Hide();
            // Only "ok" and "cancel" get this far, so the first letter tells them apart.
            if (name[0] == 'o')
                RadiiTransfer(false);
            return kStatusHandled;
        }
    }
    if (kind == CUIMessage::kUIMsgTrack && std::strcmp(name, "torus") == 0) {
        TakeDraggedValue(message->Par2());
        UpdatePreview();
        return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// ---- Heartbeat and the pointer ---------------------------------------------------------------

int32_t CEditTori::Heartbeat()
{
    sSpinning = KeyHeld(kKeyCapsLock);
    sSpaceMode = KeyHeld(kKeySpace);
    // The field is rewritten only when the space key changes state; doing so at every beat would
    // overwrite a number while it is being typed.
    if (sSpaceMode != sLastSpaceState) {
        sLastSpaceState = sSpaceMode;
        ShowValue(float(values.Shown(sSpaceMode)));
        UpdatePreview();
    } else if (sSpinning || firstDraw) {
        // Besides the spin, this makes the first picture, which has no key or message to start it.
        UpdatePreview();
    }
    return kNoErr;
}

int32_t CEditTori::PreviewButtonProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CEditTori* dialog = Current();
    if (!dialog)
        return kNoErr;
    hit = element;
    return dialog->PreviewMouseDown();
}

int32_t CEditTori::PreviewMouseDown()
{
    // Control is read once, when the button goes down, and settles the kind of drag until release.
    // Option is read at each step, so the user can switch between turning and moving the camera
    // within one drag.
    if (!KeyHeld(kKeyControl))
        return TrackRadiusDrag();
    HidePointer(true);
    const bool spinning = sSpinning;
    // UpdatePreview would otherwise add a spin step to each step of the drag. The earlier state is
    // put back after the loop.
    sSpinning = false;
    const C2iVector start = PointerLocation();
    C2iVector now;
    while (TrackPointer(now)) {
        const int32_t dx = now.x - start.x, dy = now.y - start.y;
        if (dx == 0 && dy == 0)
            continue;
        // The pointer goes back to the start after each step, so dx and dy are movements since the
        // last step and the screen's edge does not end the drag.
        MovePointer(start);
        if (KeyHeld(kKeyOption)) {
            // The offset is negative, so a positive dy brings the camera nearer: 50 pixels take it
            // from -5.396 to -4.396.
            previewCamera.originOffset.z += dy * kToriCameraPerPixel;
        } else if (previewTorus) {
            C34Matrix turn;
            turn.SetEulerAnglesXYZ(C3dVector(-dy * kToriTurnPerPixel, 0.0, dx * kToriTurnPerPixel));
            previewTorus->GetTransform().mainMatrix.PreMultiply(turn);
            previewTorus->GetTransform().validBits = 0;
        }
        UpdatePreview();
    }
    sSpinning = spinning;
    HidePointer(false);
    return kNoErr;
}

int32_t CEditTori::TrackRadiusDrag()
{
    HidePointer(true);
    const bool ring = sSpaceMode;
    // The limits keep the tube from exceeding the outer radius: the outer one cannot go below the
    // present tube, nor the tube above the present outer one.
    const int32_t low = ring ? values.tubeValue : STorusRadiusValues::kLowestTube;
    const int32_t high = ring ? STorusRadiusValues::kHighestValue : values.outerValue;
    int32_t value = values.Shown(ring);
    const C2iVector start = PointerLocation();
    C2iVector now;
    while (TrackPointer(now)) {
        if (now.x != start.x) {
            // One pixel is one step of the value. With an upper limit of 300, moving 30 pixels
            // right from 280 gives 300, and 5 pixels back gives 295 at once, since the excess is
            // not remembered.
            value = std::clamp(value + (now.x - start.x), low, high);
            MovePointer(start);
        }
        CUIMessage step(CUIMessage::kUIMsgTrack, "torus", "", "edit tori", CUIMessage::kMsgLocal);
        step.SetPar2(value);
        // Each step goes through DispatchUIMessage, whose "torus" branch takes the value and
        // redraws; this loop itself changes no radius.
        DispatchUIMessage(&step);
    }
    // Sent once after release with the final value. DispatchUIMessage has no branch of its own for
    // this kind and leaves it to the base class.
    CUIMessage end(CUIMessage::kUIMsgTrackEnd, "torus", "", "edit tori", CUIMessage::kMsgLocal);
    end.SetPar2(value);
    DispatchUIMessage(&end);
    HidePointer(false);
    return kNoErr;
}

// ---- The numeric field's procedures ----------------------------------------------------------

int32_t CEditTori::TextFieldMouseDownProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    CEditTori* dialog = Current();
    if (dialog && dialog->radiusField && !dialog->radiusField->IsFocused())
        dialog->radiusField->SetFocus(true);
    // The field lets the pointer through to this element: a double click selects its whole
    // number, as the field itself would, so that typing replaces it.
    if (dialog && dialog->radiusField && event.Message() == WM_LBUTTONDBLCLK)
        dialog->radiusField->SetSelection(0, CTextEdit::kSelectToEnd);
    hit = element;
    return kNoErr;
}

int32_t CEditTori::TextFieldTrackProc(CElement* element, const C2iVector& point)
{
    CEditTori* dialog = Current();
    if (!dialog || !dialog->radiusField || !dialog->radiusField->IsFocused())
        return kNoErr;
    const CiRect r = element->Location();
    // The point is measured from the element's own corner, hence the comparison with zero and the
    // size and not with the element's position.
    if (point.x < 0 || point.y < 0 || point.x >= r.Width() || point.y >= r.Height()) {
        CCursor::SetCursor(CCursor::kArrow);
        return kNoErr;
    }
    CCursor::SetCursor(CCursor::kIBeam);
    return kStatusHandled;
}

// ---- Opening and applying --------------------------------------------------------------------

int32_t CEditTori::OpenForDocument(C3dDocument* doc)
{
    // Set first, because both the set-up and the loading of the radii read the document.
    document = doc;
    if (!IsSetup())
        if (int32_t err = Setup())
            return err;
    LoadRadii();
    BeginModal(false);
    return kNoErr;
}

int32_t CEditTori::LoadRadii()
{
    // Clearing both states makes the dialog open on the tube radius. If the space key is already
    // down, the next beat sees a change and switches to the outer radius.
    sSpaceMode = false;
    sLastSpaceState = false;
    return RadiiTransfer(true);
}

// With load true it fills the dialog from the selection; otherwise it applies the dialog's values
// to the selected toruses. Objects of other types are passed over in both directions, and a null
// document counts as an empty selection.
int32_t CEditTori::RadiiTransfer(bool load)
{
    C3dObjectTable* selection = document ? document->Selection().list : nullptr;
    const uint32_t torusType = FourCC("toru");
    if (load) {
        ReplacePreviewTorus(C3dVector(kToriHalfPi, -kToriQuarterPi, 0.0));
        for (uint32_t i = 0; selection && i < selection->Used(); ++i) {
            C3dObject* object = *(*selection)[i];
            if (object && object->TypeCode() == torusType) {
                auto* torus = static_cast<C3dTorus*>(object);
                values.Initialise(torus->RingRadius(), torus->TubeRadius());
                if (previewTorus) {
                    previewTorus->SetMinorRadius(values.tube);
                    previewTorus->SetMajorRadius(values.ring);
                }
                // Only the first torus found supplies the values. With none selected, the values
                // stay as they were.
                break;
            }
        }
        // The starting point against which applying decides which radius the user changed.
        initial = values;
        ShowValue(float(values.tubeValue));
        // Before the first drawing this is left to the heartbeat, which draws as long as firstDraw
        // is set.
        if (!firstDraw)
            UpdatePreview();
        return kNoErr;
    }

    auto* action = new (std::nothrow) CTorusAction(document);
    const bool animating = document && document->AnimationMode();
    if (animating)
        document->Clock().ExtendDurationToCurrent();
    double t = document ? document->CurrentKeyTime() : 0.0;
    bool changed = false, keyAdded = false;
    C3dTorus* last = nullptr;
    for (uint32_t i = 0; selection && i < selection->Used(); ++i) {
        C3dObject* object = *(*selection)[i];
        if (!object || object->TypeCode() != torusType)
            continue;
        auto* torus = static_cast<C3dTorus*>(object);
        // Recorded before the radii are set, so that the action holds the torus as it was.
        if (action)
            action->RecordTorus(torus, true);
        uint8_t created = 0;
        // A radius is written only if it differs from the loaded one. If just the tube changed,
        // each selected torus gets that tube and keeps its own ring. The exact comparison works
        // because initial is a plain copy of values.
        if (values.tube != initial.tube) {
            torus->SetMinorRadius(values.tube);
            if (animating)
                torus->SetKeyAtTime(&t, &created, int32_t(C3dTorus::kTubeChannel));
            changed = true;
        }
        if (values.ring != initial.ring) {
            torus->SetMajorRadius(values.ring);
            if (animating)
                torus->SetKeyAtTime(&t, &created, int32_t(C3dTorus::kRingChannel));
            changed = true;
        }
        keyAdded = keyAdded || created != 0;
        torus->NotifyChanged(C3dObject::NextSerial(), 6);
        last = torus;
    }
    if (changed && document && action) {
        document->UndoManager().PostAction(action);
        // Posting hands the action over, so the pointer is cleared and the delete below does
        // nothing. An action that was not posted is freed there.
        action = nullptr;
    }
    delete action;
    // When changed is true, last cannot be null: both are set in the same pass of the loop.
    if (changed)
        last->SetPreviewStale(1);
    if (keyAdded && document)
        document->KeyAdded();
    TellEditDialogObjectsChanged(keyAdded);
    initial = values;
    return kNoErr;
}

// ---- Hooks -----------------------------------------------------------------------------------

bool CEditTori::KeyHeld(EToriKey key) const
{
    CAppl* appl = CAppl::Appl();
    // Without an application object every key counts as up.
    if (!appl)
        return false;
    switch (key) {
    case kKeySpace: return appl->SpaceDown();
    case kKeyCapsLock: return appl->CapsLockDown();
    case kKeyControl: return appl->ControlDown();
    case kKeyOption: return appl->OptionDown();
    }
    return false;
}

C2iVector CEditTori::PointerLocation() const
{
    return EditDialogPointer();
}

bool CEditTori::TrackPointer(C2iVector& out)
{
    return EditDialogTrackPointer(out);
}

void CEditTori::MovePointer(const C2iVector& to)
{
    if (CAppl* appl = CAppl::Appl())
        appl->SetPointerLoc(to);
}

// The calls come in pairs: each drag hides the pointer once at its start and shows it once at its
// end, so a new way out of a drag loop must show it as well.
void CEditTori::HidePointer(bool hide)
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return;
    if (hide)
        appl->HidePointer();
    else
        appl->ShowPointer();
}

void CEditTori::Beep()
{
    FulcrumBeep_();
}
