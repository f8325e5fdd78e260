#include "quarn/shell/EditCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/edit/CameraAction.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/editui/EditorUtilities.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/shell/CameraCommands.h"
#include "quarn/shell/DocWindow.h"

namespace {

constexpr double kEditCameraUnit = 10.24;
constexpr double kEditCameraDegree = 0.0174532925199399995;
// The director's camera is the last standard camera.
constexpr uint32_t kEditCameraDirectorSlot = 7;
constexpr uint32_t kEditCameraLocked = 0x2;
constexpr uint32_t kEditCameraShowAsBox = 0x8;
constexpr uint32_t kEditCameraShowOrigin = 0x1000;
constexpr uint32_t kEditCameraHidden = 0x1;

constexpr const char* kEditCameraContainers[] = {"", "tab 1 container|", "tab 2 container|", "tab 3 container|"};
constexpr const char* kEditCameraModes[4] = {"trackball check", "center check", "tripod check", "free check"};
constexpr const char* kEditCameraChecks[4] = {"hidden check", "locked check", "show as box check",
                                              "show origin check"};

// The ranges of the fields, in the order of CEditCamera::kFields.
struct SEditCameraRange {
    double low, high;
};
constexpr SEditCameraRange kEditCameraRanges[CEditCamera::kFieldCount] = {
    {-99999, 99999}, {-99999, 99999}, {-99999, 99999}, {-99999, 99999}, {-99999, 99999},
    {-99999, 99999}, {-999, 999},     {-999, 999},     {-999, 999},     {1, 180},
    {-99999, 99999}, {-99999, 99999}, {1, 1000}};

int32_t EditCameraIndex(const char* name)
{
    for (int32_t i = 0; name && i < CEditCamera::kFieldCount; ++i)
        if (std::strcmp(name, CEditCamera::kFields[i]) == 0)
            return i;
    return -1;
}

double& EditCameraAxis(C3dVector& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The camera's local axes for a pitch and a yaw (radians), as the camera builds its orientation.
void EditCameraAxes(double pitch, double yaw, C3dVector axes[3])
{
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    axes[0] = C3dVector(cy, 0.0, -sy);
    axes[1] = C3dVector(sp * sy, cp, sp * cy);
    axes[2] = C3dVector(cp * sy, -sp, cp * cy);
}

double EditCameraDot(const C3dVector& a, const C3dVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The centre of the world bounds of the document's objects but cameras (only the selected ones
// when asked), in display units; the origin when there are none.
C3dVector EditCameraCentre(C3dDocument& document, bool selectedOnly)
{
    SBoundingBox box;
    InitEmptyBox(box);
    bool any = false;
    C3dBaseSys* database = document.Database();
    for (uint32_t i = 0; database && i < database->Count(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(database->Entity(i));
        if (!o || !o->IsValid() || o->FamilyCode() == FourCC("camr"))
            continue;
        if (selectedOnly && !(o->Flags() & C3dObject::kSelected))
            continue;
        const SBoundingBox& b = o->WorldBounds();
        // An object without extent (or with a broken one) has no place in the centre.
        if (!(b.min.x <= b.max.x) || !std::isfinite(b.min.x + b.max.x + b.min.y + b.max.y + b.min.z + b.max.z))
            continue;
        box.min = C3dVector(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z));
        box.max = C3dVector(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z));
        any = true;
    }
    if (!any)
        return C3dVector(0.0, 0.0, 0.0);
    const C3dVector c = GetBoxCenter(box);
    return C3dVector(c.x * kEditCameraUnit, c.y * kEditCameraUnit, c.z * kEditCameraUnit);
}

} // namespace

CEditCamera::CEditCamera(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

CEditCamera::~CEditCamera() { (void)fields_.DeleteFields(); }

CElement* CEditCamera::Element_(const char* name) const
{
    CElement* root = HoElement();
    if (!root || !name)
        return nullptr;
    for (const char* prefix : kEditCameraContainers) {
        const std::string path = std::string(prefix) + name;
        CElement* found = nullptr;
        if (root->FindByPathName(path.c_str(), found) == kNoErr && found)
            return found;
    }
    return nullptr;
}

CTextEdit* CEditCamera::Field(const char* name) const { return FieldOfElement(Element_(name)); }

int32_t CEditCamera::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    int32_t err = kNoErr;
    if ((err = FindSetElementProcs("ok", &TrackPostingButton, nullptr, &TrackPostingKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey)))
        return err;
    auto bind = [&](const char* name, CElement::TButtonProc proc) {
        CElement* e = Element_(name);
        if (!e)
            return int32_t(kErrNotFound);
        e->SetButton(proc);
        return int32_t(kNoErr);
    };
    for (const char* name : {"tab 1", "tab 2", "tab 3"})
        if ((err = bind(name, &TrackPostingButton)))
            return err;
    for (int i = 0; i < 4; ++i)
        if ((err = bind(kEditCameraModes[i], &TrackCheckButton)) || (err = bind(kEditCameraChecks[i], &TrackCheckButton)))
            return err;
    if ((err = bind("constrain lock", &TrackCheckButton)))
        return err;
    if (fields_.Used() == 0)
        for (const char* name : kFields) {
            CTextEdit* field = nullptr;
            if ((err = AddNumericField(field, *this, fields_, Element_(name))))
                return err;
            if (auto* element = static_cast<CElement*>(field->UserData()))
                element->SetButton(&TextFieldClick);
        }
    return kNoErr;
}

bool CEditCamera::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    if (currentTab == 1)
        fields_.RedrawInRect(rect);
    return done;
}

// ---- Loading ------------------------------------------------------------------------------------------

int32_t CEditCamera::Load(bool main)
{
    if (!document)
        return kErrNotFound;
    auto* mainCamera = dynamic_cast<C3dCamera*>(document->StandardCamera(0));
    auto* current = dynamic_cast<C3dCamera*>(document->CurrentCamera());
    camera = main ? mainCamera : current;
    if (!camera)
        return kErrNotFound;
    editingMain = main || camera == mainCamera;
    editingDirector = !editingMain && camera == document->StandardCamera(kEditCameraDirectorSlot);
    changeBits = 0;

    SState s;
    C3dVector p;
    camera->WorldOrigin(p);
    s.origin = C3dVector(p.x * kEditCameraUnit, p.y * kEditCameraUnit, p.z * kEditCameraUnit);
    camera->GetWorldPosition(p);
    s.position = C3dVector(p.x * kEditCameraUnit, p.y * kEditCameraUnit, p.z * kEditCameraUnit);
    s.rotation = C3dVector(camera->pitch / kEditCameraDegree, camera->yaw / kEditCameraDegree,
                           -camera->roll / kEditCameraDegree);
    C2iVector image(0, 0);
    if (auto* window = dynamic_cast<CDocWindow*>(CDocWindowLink::sDocWindowLink))
        image = GetWorkingImageSize(*window);
    s.panH = camera->panX * image.x;
    s.panV = camera->panY * image.y;
    s.fieldOfView = camera->viewAngle / kEditCameraDegree + 0.0001;
    s.scale = camera->zoomX != 0.0 ? 100.0 / camera->zoomX : 100.0;
    if (GetStandardCameraName(ResEnv(), document, camera, s.name, sizeof s.name) != kNoErr)
        std::snprintf(s.name, sizeof s.name, "%s", camera->Name() ? camera->Name() : "");
    const uint32_t flags = camera->Flags();
    s.hidden = (camera->AttributeFlags() & kEditCameraHidden) ? 1 : 0;
    s.locked = (flags & kEditCameraLocked) ? 1 : 0;
    s.showAsBox = (flags & kEditCameraShowAsBox) ? 1 : 0;
    s.showOrigin = (flags & kEditCameraShowOrigin) ? 1 : 0;
    s.centring = kFree;
    if (editingDirector)
        s.centring = (flags & C3dCamera::kCentreOnScene)       ? kTrackball
                     : (flags & C3dCamera::kCentreOnSelection) ? kCenter
                     : (flags & C3dCamera::kCentreOnItself)    ? kTripod
                                                               : kFree;
    centres[kTrackball] = EditCameraCentre(*document, false);
    centres[kCenter] = EditCameraCentre(*document, true);
    centres[kTripod] = s.position;
    centres[kFree] = s.origin;
    if (s.centring == kTrackball || s.centring == kCenter)
        s.origin = centres[s.centring];
    constrainLockAvailable = s.centring == kFree && (editingMain || editingDirector);
    constrainLock = s.centring == kTripod || s.centring == kFree;
    state = s;
    saved = s;
    return kNoErr;
}

// ---- Showing ------------------------------------------------------------------------------------------

double* CEditCamera::Value_(int32_t index)
{
    if (index < 9) {
        C3dVector* vectors[3] = {&state.origin, &state.position, &state.rotation};
        return &EditCameraAxis(*vectors[index / 3], index % 3);
    }
    double* lens[4] = {&state.fieldOfView, &state.panV, &state.panH, &state.scale};
    return index < kFieldCount ? lens[index - 9] : nullptr;
}

void CEditCamera::ShowField_(int32_t index)
{
    CTextEdit* field = Field(kFields[index]);
    const double* value = Value_(index);
    if (!field || !value)
        return;
    double shown = *value;
    if (index >= 10 && index <= 11)
        shown = std::trunc(shown);
    (void)ShowNumber(field, shown, false);
    MirrorFieldText(field);
}

void CEditCamera::Light_(const char* name, bool on) { SetElementOn(true, Element_(name), on); }

void CEditCamera::ShowCheck_(const char* name, bool on)
{
    if (auto* image = dynamic_cast<CImElement*>(Element_(name)))
        (void)image->SetImOpacity(on ? 1.0f : 0.0f, true);
}

void CEditCamera::Refresh_(bool withTexts)
{
    for (int i = 0; i < 4; ++i)
        Light_(kEditCameraModes[i], state.centring == i);
    const int32_t checks[4] = {state.hidden, state.locked, state.showAsBox, state.showOrigin};
    for (int i = 0; i < 4; ++i)
        ShowCheck_(kEditCameraChecks[i], checks[i] == 1);
    ShowCheck_("constrain lock", constrainLock);
    if (CElement* disabled = Element_("disabled"))
        (void)(editingMain ? disabled->Hide(true) : disabled->Show(true));
    // The origin fields take typing only in tripod and free mode.
    for (int a = 0; a < 3; ++a)
        if (CTextEdit* f = Field(kFields[a]))
            (void)f->Enable(state.centring == kTripod || state.centring == kFree);
    if (!withTexts)
        return;
    if (auto* label = dynamic_cast<CTxElement*>(Element_("object name"))) {
        // Five pixels in from the element's left edge.
        const std::string text = std::string("     ") + (state.name[0] ? state.name : " ");
        (void)CUIHostCanvas::SetTxLocalString(label, text.c_str(), false, -1);
        (void)label->Invalidated(true);
    }
    for (int32_t i = 0; i < kFieldCount; ++i)
        ShowField_(i);
}

int32_t CEditCamera::ShowTab(int32_t n)
{
    if (n < 1 || n > 3 || (n > 1 && !editingMain))
        return kStatusHandled;
    currentTab = n;
    for (int i = 1; i <= 3; ++i) {
        if (CElement* container = Element_(("tab " + std::to_string(i) + " container").c_str()))
            (void)(i == n ? container->Show(true) : container->Hide(true));
        if (auto* tab = dynamic_cast<CImElement*>(Element_(("tab " + std::to_string(i)).c_str())))
            ShowImageEntry(tab, i == n ? 1u : 0u);
    }
    for (uint32_t i = 0; i < fields_.Used(); ++i)
        (void)(n == 1 ? ShowTableField(i, fields_) : HideTableField(i, fields_));
    Refresh_(false);
    return kStatusHandled;
}

void CEditCamera::Beep_()
{
    ++beeps;
    FulcrumBeep_();
}

// ---- Editing ------------------------------------------------------------------------------------------

bool CEditCamera::TypeValue(const char* name, double value)
{
    const int32_t index = EditCameraIndex(name);
    if (index < 0 || !camera)
        return false;
    const SEditCameraRange range = kEditCameraRanges[index];
    const bool clamped = !(value >= range.low && value <= range.high);
    if (clamped) {
        value = std::isnan(value) ? range.low : std::clamp(value, range.low, range.high);
        Beep_();
    }
    if (index >= 10 && index <= 11)
        value = std::trunc(value);
    double* target = Value_(index);
    const double before = *target;
    const int32_t axis = index % 3;
    if (index < 3) {
        // Origin: only while the fields show the placement itself.
        const double delta = value - before;
        *target = value;
        if (std::fabs(delta) >= 0.00001) {
            if (constrainLock) {
                EditCameraAxis(state.position, axis) += delta;
                changeBits |= kChangedOrigin;
            } else {
                changeBits |= kChangedOrigin | kChangedPosition;
            }
        }
    } else if (index < 6) {
        const double delta = value - before;
        *target = value;
        if (std::fabs(delta) >= 0.00001) {
            if (constrainLock) {
                EditCameraAxis(state.origin, axis) += delta;
                changeBits |= kChangedOrigin;
            } else {
                changeBits |= kChangedPosition;
            }
        }
    } else if (index < 9) {
        *target = value;
        changeBits |= axis == 2 ? kChangedBank : kChangedPitchYaw;
        // In free mode the position orbits the origin as the camera turns.
        const C3dVector arm(state.position.x - state.origin.x, state.position.y - state.origin.y,
                            state.position.z - state.origin.z);
        if (axis != 2 && state.centring == kFree && EditCameraDot(arm, arm) > 1e-20) {
            C3dVector from[3], to[3];
            C3dVector old = state.rotation;
            EditCameraAxis(old, axis) = before;
            EditCameraAxes(old.x * kEditCameraDegree, old.y * kEditCameraDegree, from);
            EditCameraAxes(state.rotation.x * kEditCameraDegree, state.rotation.y * kEditCameraDegree, to);
            const double l[3] = {EditCameraDot(arm, from[0]), EditCameraDot(arm, from[1]), EditCameraDot(arm, from[2])};
            state.position = C3dVector(state.origin.x + l[0] * to[0].x + l[1] * to[1].x + l[2] * to[2].x,
                                       state.origin.y + l[0] * to[0].y + l[1] * to[1].y + l[2] * to[2].y,
                                       state.origin.z + l[0] * to[0].z + l[1] * to[1].z + l[2] * to[2].z);
            changeBits |= kChangedPosition;
        }
    } else {
        *target = value;
    }
    if (clamped)
        if (CTextEdit* field = Field(name)) {
            ShowField_(index);
            (void)field->SelectAll(true);
        }
    // The coupled fields show their new values; the typed one keeps its text.
    if (index < 9)
        for (int32_t i = 0; i < 9; ++i)
            if (i != index)
                ShowField_(i);
    return clamped;
}

void CEditCamera::ChooseCentring(int32_t mode)
{
    if (mode < kTrackball || mode > kFree || editingMain || mode == state.centring)
        return;
    centres[state.centring] = state.origin;
    state.centring = mode;
    state.origin = centres[mode];
    constrainLock = mode == kTripod || mode == kFree;
    constrainLockAvailable = mode == kFree && editingDirector;
    Refresh_(true);
}

int32_t CEditCamera::Apply()
{
    if (!camera || !document)
        return kErrNotFound;
    CCameraAction* action = nullptr;
    if (!editingDirector) {
        action = new (std::nothrow) CCameraAction(camera, document);
        if (!action)
            return kErrOutOfMemory;
    }
    const bool animating = editingMain && document->AnimationMode();
    const double now = document->CurrentKeyTime();
    if (editingMain) {
        camera->SetPendingKeyFlags(0);
        if (animating)
            document->Clock().ExtendDurationToCurrent();
    }
    C3dObject::SetObjectFlags(kEditCameraLocked, camera, state.locked == 1);
    C3dObject::SetObjectFlags(kEditCameraShowAsBox, camera, state.showAsBox == 1);
    C3dObject::SetObjectFlags(kEditCameraShowOrigin, camera, state.showOrigin == 1);
    C3dObject::SetAttributeFlag(kEditCameraHidden, camera, state.hidden == 1);
    if (editingDirector) {
        static constexpr uint32_t kModes[4] = {C3dCamera::kCentreOnScene, C3dCamera::kCentreOnSelection,
                                               C3dCamera::kCentreOnItself, C3dCamera::kCentreNone};
        C3dObject::SetObjectFlags(C3dCamera::kCentreModes | C3dCamera::kCentred, camera, false);
        C3dObject::SetObjectFlags(kModes[state.centring], camera, true);
        if (state.centring != kFree)
            C3dObject::SetObjectFlags(C3dCamera::kCentred, camera, true);
    }
    SCameraDialogValues values;
    values.rotation = state.rotation;
    values.position = state.position;
    values.originPoint = state.origin;
    values.fieldOfView = state.fieldOfView;
    values.panX = state.panH;
    values.panY = state.panV;
    values.zoom = state.scale;
    values.changeBits = changeBits;
    if (auto* window = dynamic_cast<CDocWindow*>(CDocWindowLink::sDocWindowLink)) {
        const C2iVector image = GetWorkingImageSize(*window);
        values.workingWidth = image.x;
        values.workingHeight = image.y;
    }
    // Values the user left alone are written as the camera holds them, not as shown (the field
    // of view is shown a ten-thousandth above).
    const bool fovChanged = std::fabs(state.fieldOfView - saved.fieldOfView) > 1e-9;
    const bool scaleChanged = state.scale != saved.scale, panVChanged = state.panV != saved.panV,
               panHChanged = state.panH != saved.panH;
    const double keepAngle = camera->viewAngle, keepPanX = camera->panX, keepPanY = camera->panY, keepZoomX = camera->zoomX, keepZoomY = camera->zoomY;
    if (int32_t err = ApplyCameraDialogValues(values, camera, document)) {
        delete action;
        return err;
    }
    if (!fovChanged)
        camera->viewAngle = keepAngle;
    if (!panHChanged)
        camera->panX = keepPanX;
    if (!panVChanged)
        camera->panY = keepPanY;
    if (!scaleChanged) {
        camera->zoomX = keepZoomX;
        camera->zoomY = keepZoomY;
    }
    bool keyed = false;
    if (animating) {
        uint8_t changed = 0;
        auto key = [&](int32_t channel) {
            if (camera->SetKeyAtTime(&now, &changed, channel) == kNoErr)
                keyed = true;
        };
        if (changeBits & kChangedOrigin)
            key(2);
        if (changeBits & kChangedPosition)
            key(6);
        if (changeBits & (kChangedPitchYaw | kChangedBank)) {
            camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingAngles | C3dCamera::kPendingBank);
            if (camera->AutoRecordKeys(&now, &changed, 0, 1) == kNoErr)
                keyed = true;
        }
        if (fovChanged)
            key(9);
        if (panVChanged)
            key(10);
        if (panHChanged)
            key(11);
        if (scaleChanged) {
            key(12);
            key(13);
        }
        camera->SetPendingKeyFlags(0);
    }
    if (action) {
        action->CaptureAfter();
        if (int32_t err = document->UndoManager().PostAction(action))
            return err;
    }
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink) {
        if (keyed)
            (void)link->NotifyKeyAdded();
        link->InvalidateViews(true, true);
        (void)link->NotifyObjectInfoChanged(CDocWindowLink::kInfoCamera, false);
    }
    Close_();
    return kStatusHandled;
}

void CEditCamera::Cancel() { Close_(); }

void CEditCamera::Close_()
{
    camera = nullptr;
    ClearFieldFocus(*this);
    if (Modality() != 0)
        EndModal();
    (void)Hide();
}

// ---- Opening and messages -----------------------------------------------------------------------------

int32_t CEditCamera::Open(bool fromControlPalette)
{
    if (Visible())
        return kNoErr;
    if (!IsSetup())
        if (int32_t err = Setup())
            return err;
    if (!document)
        document = CDocWindowLink::Document();
    if (const int32_t err = Load(!fromControlPalette))
        return err;
    if (!fromControlPalette) {
        // Beside the pointer, inside the work area.
        const C2iVector pointer = EditDialogPointer();
        const RECT area = platform::WorkArea();
        const RECT placed = platform::GetWindowRect(DestWindow());
        const int32_t w = placed.right - placed.left, h = placed.bottom - placed.top;
        const int32_t x = std::max<int32_t>(std::min<int32_t>(pointer.x + 15, area.right - w), area.left);
        const int32_t y = std::max<int32_t>(std::min<int32_t>(pointer.y + 5, area.bottom - h), area.top);
        (void)platform::MoveWindow(DestWindow(), x, y, w, h);
    }
    BeginModal(false);
    (void)ShowTab(editingMain ? currentTab : 1);
    Refresh_(true);
    if (currentTab == 1)
        if (CTextEdit* first = Field(kFields[state.centring == kTripod || state.centring == kFree ? 0 : 3])) {
            ClearFieldFocus(*this);
            (void)first->SetFocus(true);
            (void)first->SelectAll(true);
            currentTextElement = static_cast<CElement*>(first->UserData());
        }
    return kStatusHandled;
}

int32_t CEditCamera::HandleOwn_(CUIMessage* message)
{
    const char* name = message->IDName();
    if (!name)
        return kStatusHandled;
    if (const int32_t index = EditCameraIndex(name); index >= 0) {
        const char* text = Field(name) ? Field(name)->GetTextFieldText() : nullptr;
        if (text && *text)
            (void)TypeValue(name, double(lastTypedNumber));
        return kStatusHandled;
    }
    if (std::strncmp(name, "tab ", 4) == 0 && name[4] >= '1' && name[4] <= '3' && name[5] == 0)
        return ShowTab(name[4] - '0');
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(name, kEditCameraModes[i]) == 0) {
            ChooseCentring(i);
            Refresh_(false);
            return kStatusHandled;
        }
        if (std::strcmp(name, kEditCameraChecks[i]) == 0) {
            int32_t* checks[4] = {&state.hidden, &state.locked, &state.showAsBox, &state.showOrigin};
            *checks[i] = *checks[i] == 1 ? 0 : 1;
            Refresh_(false);
            return kStatusHandled;
        }
    }
    if (std::strcmp(name, "constrain lock") == 0) {
        if (constrainLockAvailable)
            constrainLock = !constrainLock;
        Refresh_(false);
        return kStatusHandled;
    }
    if (std::strcmp(name, "cancel") == 0) {
        Cancel();
        return kStatusHandled;
    }
    if (std::strcmp(name, "ok") == 0) {
        const int32_t result = Apply();
        return result == kStatusHandled ? result : result ? result : int32_t(kStatusHandled);
    }
    return 0;
}

int32_t CEditCamera::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    if (message->MsgType() == CUIMessage::kUIMsgNotify && !message->GroupEqual(kLayout) && message->NameEqual(kLayout))
        return Open(message->GroupEqual("control palette"));
    if (!Visible())
        return 0;
    if (message->MsgType() == CUIMessage::kUIMsgNotify && message->GroupEqual(kLayout))
        if (const int32_t handled = HandleOwn_(message))
            return handled;
    return CUIHostCanvas::DispatchUIMessage(message);
}
