/*
 * Runs a modal dialog that edits a camera through a working copy of its values. Load reads the
 * camera into state and saved, clicks and typed numbers arrive at HandleOwn_ and change state,
 * Refresh_ shows state again, and Apply writes it to the camera. Positions are held in display
 * units and angles in degrees. changeBits notes which placement values were edited, while
 * comparison with saved finds changed lens values, so untouched values can be kept. editingMain
 * and editingDirector, set by Load, decide which controls and writes take effect. Close_ drops the
 * camera, so a new Load must come before further editing.
 */
#include "quarn/shell/EditCamera.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <chrono>
#include <thread>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/edit/CameraAction.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/edit/ObjAttrsEditing.h"
#include "quarn/editui/EditorUtilities.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/CameraCommands.h"
#include "quarn/shell/DocWindow.h"

namespace {

// Display units for one scene unit: Load multiplies world positions by this, so a coordinate of
// 2.0 shows as 20.48.
constexpr double kEditCameraUnit = 10.24;
// Radians in one degree. Dividing a stored angle by it gives degrees, multiplying a shown one
// gives radians.
constexpr double kEditCameraDegree = 0.0174532925199399995;
// The director's camera is the last standard camera.
constexpr uint32_t kEditCameraDirectorSlot = 7;
// This bit and the next two are main flags, read with Flags() and written with SetObjectFlags.
// kEditCameraHidden is an attribute flag with its own reader and setter. Bit values repeat between
// the two words (0x2 is used in both), so a constant must go to the matching setter.
constexpr uint32_t kEditCameraLocked = 0x2;
constexpr uint32_t kEditCameraShowAsBox = 0x8;
constexpr uint32_t kEditCameraShowOrigin = 0x1000;
constexpr uint32_t kEditCameraHidden = 0x1;
constexpr uint32_t kEditCameraHiddenInView = 0x2;  // attribute flag
constexpr uint32_t kEditCameraOutOfView = 0x4;     // main flag: not drawn in the views

// Path prefixes that Element_ tries in order, so callers can name an element without knowing which
// tab's container holds it.
constexpr const char* kEditCameraContainers[] = {"", "tab 1 container|", "tab 2 container|", "tab 3 container|"};
// The position in this list is the centring mode: a click on entry i passes i to ChooseCentring,
// and Refresh_ lights entry i when state.centring equals i. Reordering the names would change what
// the buttons do.
constexpr const char* kEditCameraModes[4] = {"trackball check", "center check", "tripod check", "free check"};
// Refresh_ and HandleOwn_ each pair these names with an array of the matching state members, so
// the order must stay the same in all three places.
constexpr const char* kEditCameraChecks[4] = {"hidden check", "locked check", "show as box check",
                                              "show origin check"};
// The index is stored as state.trajectory: 0 hides it, 1 shows it while selected, 2 shows it
// always. Load and Apply translate these to and from two separate flags.
constexpr const char* kEditCameraTrajectory[3] = {"anim check traj hide", "anim check traj show select",
                                                  "anim check traj show always"};
constexpr const char* kEditCameraAlign[4] = {"anim check align to none", "anim check align to traj",
                                             "anim check align with twist", "anim check auto bank"};
// The index is the loop mode itself, as PositionLoopMode returns it and SetPositionLoopMode takes
// it.
constexpr const char* kEditCameraLoop[4] = {"anim check one", "anim check repeat", "anim check pendulum",
                                            "anim check circular"};
constexpr const char* kEditCameraAnimChecks[4] = {"anim check show handles", "anim check show tangents",
                                                  "anim check show as ribbon", "anim check camera up"};
// This flag works in reverse: when it is set the handles are off, so Load and Apply invert it for
// showHandles.
constexpr uint32_t kEditCameraNoHandles = 1u << 30;
constexpr uint32_t kEditCameraTangents = 0x200;
constexpr uint32_t kEditCameraRibbon = 0x100;

constexpr const char* kEditCameraLinkChecks[4] = {"link check prop offset", "link check prop rotation",
                                                  "link check prop size", "link check prop distance"};

// Ticks after opening from the chiclet before a held button makes the use spring-loaded.
constexpr uint32_t kEditCameraSpringTicks = 10;

// The elements that act when a held pointer enters them: the tabs, checks, radio members and the
// parent and track fields.
bool EditCameraSpringTarget(const char* name)
{
    // strcmp must not be given a null pointer, and an element without a name can't be a target.
    if (!name)
        return false;
    if (std::strcmp(name, "tab 1") == 0 || std::strcmp(name, "tab 2") == 0 || std::strcmp(name, "tab 3") == 0 ||
        std::strcmp(name, "link check constrain") == 0 ||
        std::strcmp(name, "constrain lock") == 0 || std::strcmp(name, "link text parent") == 0 ||
        std::strcmp(name, "link text track") == 0)
        return true;
    // The inner loop counts to four without asking the list, so only lists with four names may
    // stand here; the three trajectory names get a loop of their own.
    for (const auto* names : {kEditCameraModes, kEditCameraChecks, kEditCameraAlign, kEditCameraLoop,
                              kEditCameraAnimChecks, kEditCameraLinkChecks})
        for (int k = 0; k < 4; ++k)
            if (std::strcmp(name, names[k]) == 0)
                return true;
    for (const char* trajectory : kEditCameraTrajectory)
        if (std::strcmp(name, trajectory) == 0)
            return true;
    return false;
}

// The pointer (desktop) and whether the primary button is still held, after the input is read.
constexpr int32_t kEditCameraHierarchyMenu = 301;
// Menu positions count from 1, so object i stands at 3 + i + 1 and the first listed object is item
// 4.
constexpr uint32_t kEditCameraHierarchyOwnItems = 3;  // two modes and a separator
constexpr int32_t kEditCameraParentMenu = 1202;
constexpr int32_t kEditCameraTrackMenu = 1203;
// In the parent and track menus object i stands at 2 + i + 1, so the first object is item 3.
constexpr uint32_t kEditCameraMenuOwnItems = 2;  // none and a separator
// Command numbers for the appended objects start here. A choice is turned back into an object
// through its menu position, not through this number.
constexpr int32_t kEditCameraFirstObjectItem = 1000;
constexpr uint32_t kEditCameraLinked = 0x4;

// The largest key count of the channel over the object and, with ancestors, its parents.
uint32_t EditCameraKeys(C3dObject* o, int32_t channel, bool ancestors)
{
    uint32_t most = 0;
    // Without ancestors the loop ends after the object itself; with them it climbs until there is
    // no parent. A null object gives 0.
    for (; o; o = ancestors ? o->Parent() : nullptr) {
        // A channel beyond the object's timelines, or one with no timeline, counts as having no
        // keys.
        const w3dCTimelineBase* t = o->Timelines().Count() > uint32_t(channel) ? o->Timelines().Timeline(channel) : nullptr;
        // The largest count is kept, not the sum: one key on the object and three on its parent
        // give 3.
        most = std::max(most, t ? t->KeyCount() : 0u);
    }
    return most;
}

// The index of the name in the list, or -1.
int32_t EditCameraOneOf(const char* name, const char* const* names, int32_t n)
{
    // The null test sits in the loop condition, so a null name runs no pass and gives -1.
    for (int32_t i = 0; name && i < n; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return i;
    return -1;
}

// The ranges of the fields, in the order of CEditCamera::kFields.
struct SEditCameraRange {
    // Both ends are allowed values.
    double low, high;
};
// Entries 0 to 2 are the origin, 3 to 5 the position, 6 to 8 the rotation, 9 the field of view, 10
// and 11 the vertical and horizontal pan, 12 the scale. Value_, ShowField_ and TypeValue work with
// the same numbers, so moving a field means changing all of them.
constexpr SEditCameraRange kEditCameraRanges[CEditCamera::kFieldCount] = {
    {-99999, 99999}, {-99999, 99999}, {-99999, 99999}, {-99999, 99999}, {-99999, 99999},
    {-99999, 99999}, {-999, 999},     {-999, 999},     {-999, 999},     {1, 180},
    {-99999, 99999}, {-99999, 99999}, {1, 1000}};

// Gives the field number that the range table and Value_ use, or -1. HandleOwn_ relies on the -1
// to tell other elements from number fields.
int32_t EditCameraIndex(const char* name)
{
    for (int32_t i = 0; name && i < CEditCamera::kFieldCount; ++i)
        if (std::strcmp(name, CEditCamera::kFields[i]) == 0)
            return i;
    return -1;
}

// Returns a reference so that callers can assign or add to one coordinate in place. An axis other
// than 0 or 1 means z.
double& EditCameraAxis(C3dVector& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The camera's local axes for a pitch and a yaw (radians), as the camera builds its orientation.
void EditCameraAxes(double pitch, double yaw, C3dVector axes[3])
{
    // The three axes have unit length and are at right angles, so dot products with them give
    // local coordinates without a matrix inverse. At pitch 0 and yaw 0 they are x, y and z; at yaw
    // 90 degrees axes[2] becomes (1, 0, 0) and axes[0] becomes (0, 0, -1).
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
    // Whether an object was counted is remembered apart from the box, because an untouched box has
    // no usable centre.
    bool any = false;
    C3dBaseSys* database = document.Database();
    for (uint32_t i = 0; database && i < database->Count(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(database->Entity(i));
        // Entities that are not objects fail the cast and are skipped. Leaving out cameras keeps
        // the edited camera from pulling the centre towards itself.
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
    // A box from (0, 0, 0) to (2, 2, 2) has its centre at 1 on each axis and gives 10.24 on each.
    return C3dVector(c.x * kEditCameraUnit, c.y * kEditCameraUnit, c.z * kEditCameraUnit);
}

} // namespace

CEditCamera::CEditCamera(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

// The number fields that SetupDialog put in the table are deleted together with the dialog.
CEditCamera::~CEditCamera() { fields_.DeleteFields(); }

// Returns the first match in the order of the prefixes, so a name present in two containers
// resolves to the earlier one. It is null when no container has the name or the dialog has no root
// element yet, and callers test for that.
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

// The layout must be loaded first, because the bindings look elements up by name in it. An element
// that bind can't find ends setup with kErrNotFound, so renaming one in the layout without
// changing the name here makes the dialog fail to set up.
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
    // The casts give both returns the same type, which the lambda's deduced return type requires.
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
    for (const char* name : kEditCameraLinkChecks)
        if ((err = bind(name, &TrackCheckButton)))
            return err;
    if ((err = bind("link check constrain", &TrackCheckButton)) ||
        (err = bind("link item pos on path", &PathPositionButton)))
        return err;
    if ((err = bind("hierarchy text", &NotifyPopupTrigger)))
        return err;
    // The text that comes with the layout is kept, so that each Load can put it back after another
    // reference was chosen.
    if (auto* label = dynamic_cast<CTxElement*>(Element_("hierarchy text")); label && label->TxString())
        worldLabel_ = label->TxString();
    for (const char* name : {"link text parent", "link text track"})
        if ((err = bind(name, &NotifyPopupTrigger)))
            return err;
    // The groups are passed as bare pointers without a length, so the trajectory group is
    // recognised by its address and stopped at three.
    for (const char* const* group : {&kEditCameraTrajectory[0], &kEditCameraAlign[0], &kEditCameraLoop[0],
                                     &kEditCameraAnimChecks[0]})
        for (int i = 0; i < (group == &kEditCameraTrajectory[0] ? 3 : 4); ++i)
            if ((err = bind(group[i], &TrackCheckButton)))
                return err;
    // Setup may run again without adding a second set of fields. They are created in the order of
    // kFields.
    if (fields_.Used() == 0)
        for (const char* name : kFields) {
            CTextEdit* field = nullptr;
            // The fields lie inside the first tab's container.
            if ((err = AddNumericField(field, *this, fields_, Element_(name), true)))
                return err;
            // The field's user data is its element, and the click procedure belongs on that
            // element.
            static_cast<CElement*>(field->UserData())->SetButton(&TextFieldClick);
        }
    return kNoErr;
}

bool CEditCamera::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    // The canvas is painted first and the number fields over it. They belong to tab 1, so on the
    // other tabs they are not redrawn.
    const bool done = CUIHostCanvas::Repaint(rect);
    if (currentTab == 1)
        fields_.RedrawInRect(rect);
    return done;
}

// ---- Loading ------------------------------------------------------------------------------------------

namespace {

// The length (segments) and closure of a path parent; 0 for another parent.
void EditCameraReadPath(CEditCamera::SState& s, C3dObject* parent)
{
    auto* path = parent && parent->TypeCode() == FourCC("path") ? dynamic_cast<C3dPath*>(parent) : nullptr;
    // A position on the path runs from 0 to this length: with 4 segments, position 1.0 is 25
    // percent. A negative count becomes 0, and the methods that edit the path position refuse a
    // length of 0.
    s.pathLength = path ? std::max(path->SegmentCount(), 0) : 0.0;
    s.pathClosed = path && path->IsClosed() ? 1 : 0;
}

}  // namespace

// With main set this edits the standard camera in slot 0, otherwise the document's current camera.
// Values are gathered in a local copy and stored in state and saved only at the end. Loading again
// discards unsaved edits, since it also clears changeBits.
int32_t CEditCamera::Load(bool main)
{
    if (!document)
        return kErrNotFound;
    auto* mainCamera = dynamic_cast<C3dCamera*>(document->StandardCamera(0));
    auto* current = dynamic_cast<C3dCamera*>(document->CurrentCamera());
    camera = main ? mainCamera : current;
    if (!camera)
        return kErrNotFound;
    // The main camera gets its full set of controls even when it was reached as the current
    // camera. The director test comes second and excludes it, so the two flags can't both be true.
    editingMain = main || camera == mainCamera;
    editingDirector = !editingMain && camera == document->StandardCamera(kEditCameraDirectorSlot);
    changeBits = 0;
    savedWorldKeys.clear();
    // The world keys must be captured before anything is edited: Apply may link the camera to a
    // new parent and then restores the motion from this copy.
    if (editingMain)
        if (const int32_t err = CaptureWorldKeys(camera, savedWorldKeys))
            return err;
    // Mode 1 shows the editable placement, 2 the camera's own transform, and 0 goes with a chosen
    // reference object. Each load starts with the placement, the one mode in which those fields
    // accept typing.
    viewMode = 1;
    viewReference = nullptr;
    hierarchyLabel_ = worldLabel_;

    SState s;
    C3dVector p;
    camera->WorldOrigin(p);
    s.origin = C3dVector(p.x * kEditCameraUnit, p.y * kEditCameraUnit, p.z * kEditCameraUnit);
    camera->GetWorldPosition(p);
    s.position = C3dVector(p.x * kEditCameraUnit, p.y * kEditCameraUnit, p.z * kEditCameraUnit);
    // Roll changes its sign on the way to the dialog: a stored roll of pi/6 shows as -30, while
    // pitch and yaw keep their signs.
    s.rotation = C3dVector(camera->pitch / kEditCameraDegree, camera->yaw / kEditCameraDegree,
                           -camera->roll / kEditCameraDegree);
    // Without a document window the size stays 0 and both pans show as 0. Apply puts the stored
    // pans back unless they were edited, so they are not lost.
    C2iVector image(0, 0);
    if (auto* window = dynamic_cast<CDocWindow*>(CDocWindowLink::sDocWindowLink))
        image = GetWorkingImageSize(*window);
    // The stored pan is a fraction of the working image: 0.25 across a width of 640 shows as 160.
    s.panH = camera->panX * image.x;
    s.panV = camera->panY * image.y;
    // The added 0.0001 means the shown angle differs from the stored one, so a change has to be
    // detected against saved and not against the camera.
    s.fieldOfView = camera->viewAngle / kEditCameraDegree + 0.0001;
    // The scale is the inverse of the zoom in percent: a zoomX of 0.5 shows as 200. A zoom of 0
    // can't be divided by and shows as 100.
    s.scale = camera->zoomX != 0.0 ? 100.0 / camera->zoomX : 100.0;
    // The camera's own name is used when no standard name can be had. snprintf cuts it to the
    // buffer, and a null name becomes an empty one.
    if (GetStandardCameraName(ResEnv(), document, camera, s.name, sizeof s.name) != kNoErr)
        std::snprintf(s.name, sizeof s.name, "%s", camera->Name() ? camera->Name() : "");
    const uint32_t flags = camera->Flags();
    s.hidden = (camera->AttributeFlags() & kEditCameraHidden) ? 1 : 0;
    s.locked = (flags & kEditCameraLocked) ? 1 : 0;
    s.showAsBox = (flags & kEditCameraShowAsBox) ? 1 : 0;
    s.showOrigin = (flags & kEditCameraShowOrigin) ? 1 : 0;
    // A camera that is not the director's has no centring mode here and counts as free, which
    // leaves its origin fields open for typing.
    s.centring = kFree;
    if (editingDirector)
        s.centring = (flags & C3dCamera::kCentreOnScene)       ? kTrackball
                     : (flags & C3dCamera::kCentreOnSelection) ? kCenter
                     : (flags & C3dCamera::kCentreOnItself)    ? kTripod
                                                               : kFree;
    // One origin is remembered for each mode, so ChooseCentring can switch between them. Trackball
    // starts at the centre of all counted objects, center at that of the selected ones, tripod at
    // the camera's own position.
    centres[kTrackball] = EditCameraCentre(*document, false);
    centres[kCenter] = EditCameraCentre(*document, true);
    centres[kTripod] = s.position;
    centres[kFree] = s.origin;
    // In these two modes the computed centre is shown in place of the origin read from the camera.
    if (s.centring == kTrackball || s.centring == kCenter)
        s.origin = centres[s.centring];
    if (editingMain) {
        // When both flags are set, showing always wins over showing while selected.
        s.trajectory = (flags & C3dObject::kShowTrajectory) ? 2 : (flags & C3dObject::kShowTrajectorySelected) ? 1 : 0;
        s.align = (flags & C3dObject::kOrientAlongPath) ? 1 : 0;
        s.loop = PositionLoopMode(camera);
        s.showHandles = (flags & kEditCameraNoHandles) ? 0 : 1;
        s.showTangents = (flags & kEditCameraTangents) ? 1 : 0;
        s.showAsRibbon = (flags & kEditCameraRibbon) ? 1 : 0;
        s.parent = camera->Parent();
        s.track = camera->TrackTarget();
        // These flags block inheritance, so each switch is the opposite of its flag: a clear flag
        // means 1, inherited.
        s.inheritOffset = (flags & C3dObject::kLinkNoPosition) ? 0 : 1;
        s.inheritRotation = (flags & C3dObject::kLinkNoRotation) ? 0 : 1;
        s.inheritSize = (flags & C3dObject::kLinkNoScale) ? 0 : 1;
        s.inheritDistance = (flags & C3dObject::kLinkOffsetOnly) ? 0 : 1;
        s.constrainToPath = s.parent && s.parent->TypeCode() == FourCC("path") && (flags & C3dObject::kFollowPath) ? 1 : 0;
        EditCameraReadPath(s, s.parent);
        s.pathPosition = camera->PathParameter();
    }
    // With the lock on, typing an origin or a position moves the other by the same amount. It
    // starts on in tripod and free mode, but it can be switched only in free mode and only for the
    // main or the director's camera.
    constrainLockAvailable = s.centring == kFree && (editingMain || editingDirector);
    constrainLock = s.centring == kTripod || s.centring == kFree;
    state = s;
    // This copy stays as loaded. Apply compares it with state to see what the user changed.
    saved = s;
    return kNoErr;
}

// ---- Showing ------------------------------------------------------------------------------------------

double* CEditCamera::Value_(int32_t index)
{
    // The first nine fields are three vectors of three axes: index 7 gives 7 / 3 = 2, the
    // rotation, and 7 % 3 = 1, its y.
    if (index < 9) {
        C3dVector* vectors[3] = {&state.origin, &state.position, &state.rotation};
        return &EditCameraAxis(*vectors[index / 3], index % 3);
    }
    // The vertical pan comes before the horizontal one, as in the range table. An index past the
    // last field gives null.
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
    // The pans show as whole numbers, cut towards zero: -12.7 shows as -12.
    if (index >= 10 && index <= 11)
        shown = std::trunc(shown);
    // The offset and rotation fields in the other modes: the camera's own transform (its
    // translation x 100 and Euler angles in degrees), or zeros for an object.
    if (index >= 3 && index < 9 && viewMode != 1) {
        shown = 0.0;
        if (viewMode == 2 && camera) {
            const C34Matrix& m = camera->GetTransform().mainMatrix;
            C3dVector angles;
            m.GetEulerAnglesXYZ(angles);
            // The translation is the matrix's fourth row; 1.5 there shows as 150. Fields 3 to 5
            // take it and fields 6 to 8 take the angles. The const_cast below only satisfies
            // EditCameraAxis, as t is read and not written.
            const C3dVector t(m.m[3][0], m.m[3][1], m.m[3][2]);
            shown = index < 6 ? EditCameraAxis(const_cast<C3dVector&>(t), index % 3) * 100.0
                              : EditCameraAxis(angles, index % 3) / kEditCameraDegree;
        }
    }
    ShowNumber(field, shown, false);
    MirrorFieldText(field);
}

// The radio checks show the last entry of their list when chosen, the first when not; the
// checks the second or the first.
void CEditCamera::Light_(const char* name, bool on)
{
    // A name that is missing, or whose element is not an image, is passed over without an error.
    // Entries count from 0, so 2 is the third.
    if (auto* image = dynamic_cast<CImElement*>(Element_(name))) {
        ShowImageEntry(image, on ? 2u : 0u);
        image->SetImOpacity(1.0f, true);
    }
}

void CEditCamera::ShowCheck_(const char* name, bool on)
{
    if (auto* image = dynamic_cast<CImElement*>(Element_(name))) {
        ShowImageEntry(image, on ? 1u : 0u);
        image->SetImOpacity(1.0f, true);
    }
}

// Shows state without changing it, so it can follow any edit. withTexts also rewrites the camera's
// name and all number fields; handlers of simple checks pass false, which leaves the text in those
// fields alone.
void CEditCamera::Refresh_(bool withTexts)
{
    // The path position group shows while the camera is constrained to its path.
    for (const char* name : {"link item pos on path", "link text pos on path well", "link text pos on path"})
        if (CElement* e = Element_(name); e && e->Visible() != (state.constrainToPath == 1))
            e->SetShown(state.constrainToPath == 1, true);
    if (auto* text = dynamic_cast<CTxElement*>(Element_("link text pos on path"))) {
        const std::string shown = PathPercentText();
        // The text is set only when it differs, so a refresh with an unchanged position doesn't
        // rewrite it.
        if (!text->TxString() || shown != text->TxString())
            CUIHostCanvas::SetTxLocalString(text, shown.c_str(), true, -1);
    }
    for (int i = 0; i < 4; ++i)
        Light_(kEditCameraModes[i], state.centring == i);
    const int32_t checks[4] = {state.hidden, state.locked, state.showAsBox, state.showOrigin};
    for (int i = 0; i < 4; ++i)
        ShowCheck_(kEditCameraChecks[i], checks[i] == 1);
    ShowCheck_("constrain lock", constrainLock);
    for (int i = 0; i < 4; ++i) {
        if (i < 3)
            Light_(kEditCameraTrajectory[i], state.trajectory == i);
        Light_(kEditCameraAlign[i], state.align == i);
        // A loop mode of -1, which HandleOwn_ sets for a click with Option held, equals no index
        // and leaves all four unlit.
        Light_(kEditCameraLoop[i], state.loop == i);
    }
    const int32_t links[4] = {state.inheritOffset, state.inheritRotation, state.inheritSize, state.inheritDistance};
    for (int i = 0; i < 4; ++i)
        ShowCheck_(kEditCameraLinkChecks[i], links[i] == 1);
    ShowCheck_("link check constrain", state.constrainToPath == 1);
    for (auto [label, object] : {std::pair{"link text parent", state.parent}, std::pair{"link text track", state.track}})
        if (auto* text = dynamic_cast<CTxElement*>(Element_(label))) {
            CUIHostCanvas::SetTxLocalString(text, object && object->Name() ? object->Name() : "None", false, -1);
            text->Invalidated(true);
        }
    const int32_t anim[4] = {state.showHandles, state.showTangents, state.showAsRibbon, state.cameraUp};
    for (int i = 0; i < 4; ++i)
        ShowCheck_(kEditCameraAnimChecks[i], anim[i] == 1);
    // Shown for every camera but the main one, in step with ShowTab, which then refuses tabs 2 and
    // 3.
    if (CElement* disabled = Element_("disabled"))
        disabled->SetShown(!editingMain, true);
    // The origin fields take typing only in tripod and free mode.
    for (int a = 0; a < 3; ++a) {
        if (CTextEdit* f = Field(kFields[a]))
            f->Enable((state.centring == kTripod || state.centring == kFree) && viewMode == 1);
        // Fields 3 + a and 6 + a are the position and the rotation. They take typing in every
        // centring mode, but not while the fields show something other than the placement.
        for (int q = 1; q < 3; ++q)
            if (CTextEdit* f = Field(kFields[q * 3 + a]))
                f->Enable(viewMode == 1);
    }
    if (auto* label = dynamic_cast<CTxElement*>(Element_("hierarchy text"))) {
        CUIHostCanvas::SetTxLocalString(label, hierarchyLabel_.empty() ? " " : hierarchyLabel_.c_str(), false, -1);
        label->Invalidated(true);
    }
    // The cheap refresh ends here, before the name and the number fields are rewritten.
    if (!withTexts)
        return;
    if (auto* label = dynamic_cast<CTxElement*>(Element_("object name"))) {
        // Five pixels in from the element's left edge.
        const std::string text = std::string("     ") + (state.name[0] ? state.name : " ");
        CUIHostCanvas::SetTxLocalString(label, text.c_str(), false, -1);
        label->Invalidated(true);
    }
    for (int32_t i = 0; i < kFieldCount; ++i)
        ShowField_(i);
}

int32_t CEditCamera::ShowTab(int32_t n)
{
    // Tabs 2 and 3 are for the main camera. A refused tab leaves currentTab and the screen as they
    // were, yet the request counts as handled.
    if (n < 1 || n > 3 || (n > 1 && !editingMain))
        return kStatusHandled;
    currentTab = n;
    for (int i = 1; i <= 3; ++i) {
        if (CElement* container = Element_(("tab " + std::to_string(i) + " container").c_str()))
            container->SetShown(i == n, true);
        if (auto* tab = dynamic_cast<CImElement*>(Element_(("tab " + std::to_string(i)).c_str())))
            ShowImageEntry(tab, i == n ? 1u : 0u);
    }
    // The number fields are kept in a table of their own, so they are shown or hidden one by one
    // besides their container.
    for (uint32_t i = 0; i < fields_.Used(); ++i)
        if (n == 1)
            ShowTableField(i, fields_);
        else
            HideTableField(i, fields_);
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
    // The result tells whether the value had to be clamped, not whether it was accepted: an
    // unknown name, a missing camera and a refused field give false as well.
    const int32_t index = EditCameraIndex(name);
    if (index < 0 || !camera)
        return false;
    // The placement takes typing only while the fields show it.
    if (index < 9 && viewMode != 1)
        return false;
    const SEditCameraRange range = kEditCameraRanges[index];
    // Written as a negated range test because NaN fails every comparison and so counts as out of
    // range here.
    const bool clamped = !(value >= range.low && value <= range.high);
    if (clamped) {
        // std::clamp would let NaN through, so NaN becomes the low end instead. For the field of
        // view, 200 becomes 180 and NaN becomes 1.
        value = std::isnan(value) ? range.low : std::clamp(value, range.low, range.high);
        Beep_();
    }
    // Pans are stored whole, matching what ShowField_ displays: 12.9 becomes 12.
    if (index >= 10 && index <= 11)
        value = std::trunc(value);
    double* target = Value_(index);
    const double before = *target;
    const int32_t axis = index % 3;
    if (index < 3) {
        // Origin: only while the fields show the placement itself.
        const double delta = value - before;
        *target = value;
        // A smaller difference counts as no edit and sets no bit, so Apply won't key the value
        // because of it.
        if (std::fabs(delta) >= 0.00001) {
            if (constrainLock) {
                // The camera moves along with its origin: origin x from 10 to 15 takes a position
                // x of 100 to 105. The move is recorded as an origin change alone.
                EditCameraAxis(state.position, axis) += delta;
                changeBits |= kChangedOrigin;
            } else {
                // The origin moves and the position stays, but both bits are set, so an animated
                // Apply can key both channels.
                changeBits |= kChangedOrigin | kChangedPosition;
            }
        }
    } else if (index < 6) {
        const double delta = value - before;
        *target = value;
        if (std::fabs(delta) >= 0.00001) {
            if (constrainLock) {
                // With the lock on, a typed position moves the origin too, so it is recorded as an
                // origin change: position x from 100 to 90 takes an origin x of 10 to 0.
                EditCameraAxis(state.origin, axis) += delta;
                changeBits |= kChangedOrigin;
            } else {
                changeBits |= kChangedPosition;
            }
        }
    } else if (index < 9) {
        *target = value;
        // The third angle is the bank and has its own bit; pitch and yaw share one.
        changeBits |= axis == 2 ? kChangedBank : kChangedPitchYaw;
        // In free mode the position orbits the origin as the camera turns.
        const C3dVector arm(state.position.x - state.origin.x, state.position.y - state.origin.y,
                            state.position.z - state.origin.z);
        // Banking turns the camera about its view axis and doesn't move it. An arm of nearly no
        // length has no direction to turn, so the position stays as it is.
        if (axis != 2 && state.centring == kFree && EditCameraDot(arm, arm) > 1e-20) {
            C3dVector from[3], to[3];
            // state.rotation already holds the new angle, so the old one is put into a copy to
            // build the axes from before the edit.
            C3dVector old = state.rotation;
            EditCameraAxis(old, axis) = before;
            EditCameraAxes(old.x * kEditCameraDegree, old.y * kEditCameraDegree, from);
            EditCameraAxes(state.rotation.x * kEditCameraDegree, state.rotation.y * kEditCameraDegree, to);
            // The arm is measured along the old axes and rebuilt along the new ones, which keeps
            // its length. With the origin at 0, pitch 0 and an arm of (0, 0, 100), turning yaw
            // from 0 to 90 gives l = (0, 0, 100) and a position of (100, 0, 0).
            const double l[3] = {EditCameraDot(arm, from[0]), EditCameraDot(arm, from[1]), EditCameraDot(arm, from[2])};
            state.position = C3dVector(state.origin.x + l[0] * to[0].x + l[1] * to[1].x + l[2] * to[2].x,
                                       state.origin.y + l[0] * to[0].y + l[1] * to[1].y + l[2] * to[2].y,
                                       state.origin.z + l[0] * to[0].z + l[1] * to[1].z + l[2] * to[2].z);
            changeBits |= kChangedPosition;
        }
    } else {
        *target = value;
    }
    // A corrected number replaces the typed text and is selected, so further typing overwrites it.
    // A value within range leaves the typed text alone.
    if (clamped)
        if (CTextEdit* field = Field(name)) {
            ShowField_(index);
            field->SelectAll(true);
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
    // The main camera has no choice of centring and stays in free mode. Choosing the current mode
    // again does nothing, so its origin is not overwritten.
    if (mode < kTrackball || mode > kFree || editingMain || mode == state.centring)
        return;
    // The origin of the mode being left is stored before the new one is read, so an origin typed
    // earlier returns when the user switches back.
    centres[state.centring] = state.origin;
    state.centring = mode;
    state.origin = centres[mode];
    // Trackball and center mode have the lock off, tripod and free have it on; only the director's
    // free mode lets the user change it.
    constrainLock = mode == kTripod || mode == kFree;
    constrainLockAvailable = mode == kFree && editingDirector;
    Refresh_(true);
}

// The order matters: the undo action is made first, then flags, parent and track, then the
// placement, then the restored world keys, then new keys, and last the capture for undo. An error
// returns before Close_, so the dialog stays open.
int32_t CEditCamera::Apply()
{
    if (!camera || !document)
        return kErrNotFound;
    CCameraAction* action = nullptr;
    // The action is made before the camera is touched and completed by CaptureAfter once
    // everything is written. Edits of the director's camera get no undo step.
    if (!editingDirector) {
        action = new (std::nothrow) CCameraAction(camera, document);
        if (!action)
            return kErrOutOfMemory;
    }
    const bool animating = editingMain && document->AnimationMode();
    // The time is read once, so all keys set below fall on the same moment.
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
    if (editingMain) {
        // Seen through another camera, a hidden main camera also leaves the selection and the
        // views; shown again it comes back.
        if (document->CurrentCamera() != camera && state.hidden != saved.hidden) {
            if (state.hidden == 1)
                DeselectObject(camera, document->Selection());
            C3dObject::SetAttributeFlag(kEditCameraHiddenInView, camera, state.hidden == 1);
            C3dObject::SetObjectFlags(kEditCameraOutOfView, camera, state.hidden == 1);
        }
        C3dObject::SetObjectFlags(C3dObject::kShowTrajectorySelected, camera, state.trajectory == 1);
        C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, camera, state.trajectory == 2);
        C3dObject::SetObjectFlags(kEditCameraNoHandles, camera, state.showHandles == 0);
        C3dObject::SetObjectFlags(kEditCameraTangents, camera, state.showTangents == 1);
        C3dObject::SetObjectFlags(kEditCameraRibbon, camera, state.showAsRibbon == 1);
        // Leaving the trajectory's alignment gives the camera its own angles back.
        if (saved.align == 1 && state.align != 1)
            changeBits |= kChangedPitchYaw;
        C3dObject::SetObjectFlags(C3dObject::kOrientAlongPath, camera, state.align == 1);
        if (state.parent != saved.parent) {
            // A group of fewer than three objects keeps its link.
            C3dObject* old = camera->Parent();
            const bool keep = old && old->TypeCode() == FourCC("grou") && old->CountChildren(true) < 3;
            if (!keep)
                camera->LinkToParent(state.parent, true, state.constrainToPath == 1);
        }
        // Following needs both a path parent and the switch. When either is lacking, the path
        // parameter goes back to 0.
        const bool onPath = state.parent && state.parent->TypeCode() == FourCC("path") && state.constrainToPath == 1;
        C3dObject::SetObjectFlags(C3dObject::kFollowPath, camera, onPath);
        // An untouched path position is not written again, so the camera keeps the value it holds.
        if (onPath && (changeBits & kChangedPathPosition))
            camera->SetPathParameter(float(state.pathPosition));
        else if (!onPath)
            camera->SetPathParameter(0.0f);
        if (state.track != saved.track)
            camera->SetTrackTarget(state.track);
        // These setters invert Load's reading: a switch at 0 sets the blocking flag.
        C3dObject::SetObjectFlags(C3dObject::kLinkNoPosition, camera, state.inheritOffset == 0);
        C3dObject::SetObjectFlags(C3dObject::kLinkNoRotation, camera, state.inheritRotation == 0);
        C3dObject::SetObjectFlags(C3dObject::kLinkOffsetOnly, camera, state.inheritDistance == 0);
        // The action has not been posted yet, so this function still owns it and must delete it on
        // each error return from here to the posting.
        if (int32_t err = SetPositionLoopMode(camera, state.loop, document)) {
            delete action;
            return err;
        }
    }
    if (editingDirector) {
        static constexpr uint32_t kModes[4] = {C3dCamera::kCentreOnScene, C3dCamera::kCentreOnSelection,
                                               C3dCamera::kCentreOnItself, C3dCamera::kCentreNone};
        // The old mode bits are cleared before the new one is set. Otherwise two could stand
        // together, and Load, which tests them in a fixed order, might read back the wrong mode.
        C3dObject::SetObjectFlags(C3dCamera::kCentreModes | C3dCamera::kCentred, camera, false);
        C3dObject::SetObjectFlags(kModes[state.centring], camera, true);
        // kCentred accompanies the three modes other than free, so it can't be left set when free
        // is chosen.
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
    // The pans in state are measured in pixels of the working image, so its size is passed along
    // with them.
    if (auto* window = dynamic_cast<CDocWindow*>(CDocWindowLink::sDocWindowLink)) {
        const C2iVector image = GetWorkingImageSize(*window);
        values.workingWidth = image.x;
        values.workingHeight = image.y;
    }
    // Values the user left alone are written as the camera holds them, not as shown (the field
    // of view is shown a ten-thousandth above).
    const bool fovChanged = std::fabs(state.fieldOfView - saved.fieldOfView) > 1e-9;
    // An exact comparison is enough here, because an untouched value is still the same double that
    // Load copied to saved.
    const bool scaleChanged = state.scale != saved.scale, panVChanged = state.panV != saved.panV,
               panHChanged = state.panH != saved.panH;
    // ApplyCameraDialogValues receives all the lens values, touched or not. The camera's own
    // numbers are kept from before the call so the unedited ones can be put back exactly; the
    // scale covers two of them, zoomX and zoomY.
    const double keepAngle = camera->viewAngle, keepPanX = camera->panX, keepPanY = camera->panY, keepZoomX = camera->zoomX, keepZoomY = camera->zoomY;
    if (int32_t err = ApplyCameraDialogValues(values, camera, document)) {
        // For the director's camera action is null, and deleting null does nothing.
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
    // The camera's keyed world motion, kept across a new parent.
    if (editingMain && !savedWorldKeys.empty()) {
        const int32_t restored = RestoreWorldKeys(camera, savedWorldKeys);
        // Cleared before the result is tested, so a second Apply after a failure doesn't restore
        // the same keys again.
        savedWorldKeys.clear();
        if (restored) {
            delete action;
            return restored;
        }
    }
    bool keyed = false;
    if (animating) {
        uint8_t changed = 0;
        // A key that can't be set doesn't fail Apply. keyed only records that at least one
        // succeeded, which decides whether NotifyKeyAdded is called.
        auto key = [&](int32_t channel) {
            if (camera->SetKeyAtTime(&now, &changed, channel) == kNoErr)
                keyed = true;
        };
        // The camera's real parent is tested rather than state.parent, because a small group may
        // have kept its link above.
        const bool pathKey = (changeBits & kChangedPathPosition) && state.constrainToPath == 1 &&
                             camera->Parent() && camera->Parent()->TypeCode() == FourCC("path");
        if (pathKey) {
            // On a path the position is the path parameter: its keys replace the position's.
            key(1);
            if (w3dCTimelineBase* position = camera->Timelines().Timeline(2))
                position->RemoveAllKeys();
        }
        // On a path the position was just keyed through channel 1, and a key on channel 2 would
        // bring back what was removed.
        if ((changeBits & kChangedOrigin) && !pathKey)
            key(2);
        if (changeBits & kChangedPosition)
            key(6);
        // Pitch, yaw and bank are recorded by AutoRecordKeys with both pending flags raised,
        // whichever of them changed. The flags are cleared again once the keys are done.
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
        // The scale stands for two zoom values, so it needs a key on both channels.
        if (scaleChanged) {
            key(12);
            key(13);
        }
        camera->SetPendingKeyFlags(0);
    }
    // The state for undo is captured last, when flags, links, placement and keys are all in place.
    if (action) {
        action->CaptureAfter();
        if (int32_t err = document->UndoManager().PostAction(action))
            return err;
    }
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink) {
        if (keyed)
            link->NotifyKeyAdded();
        link->InvalidateViews(true, true);
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoCamera, false);
    }
    Close_();
    return kStatusHandled;
}

// Typed values and switches live in state, so closing without Apply leaves them unwritten.
void CEditCamera::Cancel() { Close_(); }

// Both OK and Cancel end here. With camera null, typing and path edits are refused until the next
// Load. EndModal is called only when the dialog is modal, since it may have been shown otherwise.
void CEditCamera::Close_()
{
    camera = nullptr;
    savedWorldKeys.clear();
    ClearFieldFocus(*this);
    if (Modality() != 0)
        EndModal();
    Hide();
}

// ---- Links --------------------------------------------------------------------------------------------

std::vector<C3dObject*> CEditCamera::LinkMenuObjects(bool parent) const
{
    std::vector<C3dObject*> listed;
    C3dBaseSys* database = document ? document->Database() : nullptr;
    // Climbs from the object towards the root and is true for the camera itself and everything
    // linked under it. For a box in a group whose parent is the camera, the climb is box, group,
    // camera. Making such an object the parent would close a loop.
    auto below = [&](C3dObject* o) {
        for (C3dObject* p = o; p; p = p->Parent())
            if (p == camera)
                return true;
        return false;
    };
    for (uint32_t i = 0; database && i < database->Count(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(database->Entity(i));
        if (!o || !o->IsValid() || o->FamilyCode() == FourCC("camr") || o->TypeCode() == FourCC("sunl"))
            continue;
        // An object below the camera may still be tracked, so the test applies to the parent list
        // alone.
        if (parent && below(o))
            continue;
        // An unnamed object would give a blank menu line, so it is named first when there is a
        // document window. Building the list can therefore change names in the document, although
        // this method is const.
        if ((!o->Name() || !*o->Name()))
            if (auto* window = dynamic_cast<CDocWindow*>(CDocWindowLink::sDocWindowLink))
                window->CommandHost().NameObjectByType(o);
        listed.push_back(o);
    }
    // Sorting comes after the naming, so new names take their proper place. strcmp compares bytes,
    // which puts capitals before small letters.
    std::sort(listed.begin(), listed.end(), [](C3dObject* a, C3dObject* b) {
        return std::strcmp(a->Name() ? a->Name() : "", b->Name() ? b->Name() : "") < 0;
    });
    return listed;
}

bool CEditCamera::TypePathPercent(double percent)
{
    // Without a length a percentage has no meaning. As in TypeValue, the result tells whether the
    // value was clamped, so a refusal gives false.
    if (!camera || state.constrainToPath != 1 || !(state.pathLength > 0.0))
        return false;
    bool clamped = false;
    // Only an open path has ends to clamp to. On a closed path of 4 segments, 150 percent is
    // accepted and stored as 6.0.
    if (!state.pathClosed && !(percent >= 0.0 && percent <= 100.0)) {
        percent = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
        clamped = true;
        Beep_();
    }
    // On a path of 4 segments, 25 percent becomes position 1.0.
    state.pathPosition = percent * state.pathLength / 100.0;
    changeBits |= kChangedPathPosition;
    Refresh_(true);
    return clamped;
}

void CEditCamera::DragPathPosition(int32_t dx)
{
    if (!camera || state.constrainToPath != 1 || !(state.pathLength > 0.0)) {
        Beep_();
        return;
    }
    // A drag of 1000 covers the whole path whatever its length: 50 on a path of 4 segments adds
    // 0.2.
    double p = state.pathPosition + double(dx) * state.pathLength / 1000.0;
    // A closed path is not limited, so its position may run below 0 or past the length.
    if (!state.pathClosed)
        p = std::clamp(p, 0.0, state.pathLength);
    state.pathPosition = p;
    changeBits |= kChangedPathPosition;
    Refresh_(true);
}

std::string CEditCamera::PathPercentText() const
{
    // With no length the division is avoided and the text reads 0.
    const double percent = state.pathLength > 0.0 ? state.pathPosition * 100.0 / state.pathLength : 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%#.1f", percent);
    // The locale's decimal separator in place of the point.
    const lconv* local = std::localeconv();
    // snprintf already follows the C locale, so when that has another separator no point is found
    // and the text stays as it is. One character is replaced in place, so just the first byte of
    // the separator is used.
    if (char* point = std::strchr(text, '.'); point && local && local->decimal_point && *local->decimal_point)
        *point = *local->decimal_point;
    return text;
}

int32_t CEditCamera::PathPositionButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    auto* editor = dynamic_cast<CEditCamera*>(EditDialogOf(element));
    // This is bound as a button procedure on the element, so the dialog is found through the
    // element.
    if (!editor || !HostPresent())
        return kStatusHandled;
    if (editor->state.constrainToPath != 1) {
        editor->Beep_();
        return kStatusHandled;
    }
    // Each step is added to the position already reached, so dx has to be the movement since the
    // previous step and not since the press.
    TrackEditDialogSteps([editor](int32_t dx) { editor->DragPathPosition(dx); });
    return kStatusHandled;
}

void CEditCamera::ChooseLink(bool parent, C3dObject* chosen)
{
    // A track target changes nothing else. A new parent also brings a new path length and new
    // proposals for the link switches.
    if (!parent) {
        state.track = chosen;
        return;
    }
    state.parent = chosen;
    EditCameraReadPath(state, chosen);
    if (chosen && camera) {
        // The limits the parent proposes become the switches; the camera keeps its own bits.
        const uint32_t limits = camera->Flags() & C3dObject::kLinkLimits;
        const bool linked = camera->AttributeFlags() & kEditCameraLinked;
        SetDefaultLinkLimits(camera, chosen);
        C3dObject::SetAttributeFlag(kEditCameraLinked, camera, linked);
        const uint32_t proposed = camera->Flags();
        state.inheritOffset = (proposed & C3dObject::kLinkNoPosition) ? 0 : 1;
        state.inheritRotation = (proposed & C3dObject::kLinkNoRotation) ? 0 : 1;
        state.inheritDistance = (proposed & C3dObject::kLinkOffsetOnly) ? 0 : 1;
        // All limit bits are cleared first, so none of the proposed ones stays behind.
        // kLinkNoScale is then set whatever it was before.
        C3dObject::SetObjectFlags(C3dObject::kLinkLimits, camera, false);
        C3dObject::SetObjectFlags(limits | C3dObject::kLinkNoScale, camera, true);
    }
    // Another kind of parent, or none, ends the constraint. Changing from one path to another
    // leaves the switch as it was.
    if (!chosen || chosen->TypeCode() != FourCC("path"))
        state.constrainToPath = 0;
}

int32_t CEditCamera::LinkMenu_(bool parent, const C2iVector& at)
{
    CMenu* loaded = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), parent ? kEditCameraParentMenu : kEditCameraTrackMenu, loaded, HWND(0)))
        return err;
    if (!loaded)
        return kErrOutOfMemory;
    // The menu is owned from here on, so every later return frees it.
    const std::unique_ptr<CMenu> menu(loaded);
    const std::vector<C3dObject*> objects = LinkMenuObjects(parent);
    for (size_t i = 0; i < objects.size(); ++i)
        menu->AppendItem(CMenuItem(objects[i]->Name(), kEditCameraFirstObjectItem + int32_t(i)));
    C3dObject* current = parent ? state.parent : state.track;
    // Item 1 stands for no link and is marked when the current object is not in the list; the
    // third object would be item 2 + 2 + 1 = 5.
    uint32_t mark = 1;
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] == current)
            mark = kEditCameraMenuOwnItems + uint32_t(i) + 1;
    menu->CheckItem(mark, true, nullptr, true);
    intptr_t chosen = 0;
    uint32_t number = 0;
    bool inSub = false;
    // A chosen command of 0 counts as no choice, even if the menu reports a pick.
    const bool picked = menu->TrackPopup(at, DestWindow(), &chosen, &number, &inSub, true) && chosen != 0;
    ToFront();
    if (!picked)
        return kStatusHandled;
    // The command number is turned into a menu position; if that gives 0, the position reported by
    // the popup is used.
    const uint32_t index = menu->Index(int32_t(chosen));
    const uint32_t item = index ? index : number;
    // Item 2 is the separator and matches neither branch, so it changes no link.
    if (item == 1)
        ChooseLink(parent, nullptr);
    else if (item > kEditCameraMenuOwnItems && item - kEditCameraMenuOwnItems - 1 < objects.size())
        ChooseLink(parent, objects[item - kEditCameraMenuOwnItems - 1]);
    Refresh_(true);
    return kStatusHandled;
}

void CEditCamera::ChooseHierarchy(int32_t item, C3dObject* object, const char* label)
{
    // Items 1 and 2 are the view modes themselves, so their numbers must stay equal to the values
    // that ShowField_ tests.
    if (item == 1 || item == 2) {
        viewMode = item;
        viewReference = nullptr;
    } else if (object) {
        viewMode = 0;
        viewReference = object;
    } else {
        // An item that is neither a mode nor an object, such as the separator, leaves the view and
        // its label alone.
        return;
    }
    // An object's name comes before the label passed in, and a null label gives an empty text.
    hierarchyLabel_ = object && object->Name() ? object->Name() : label ? label : "";
    Refresh_(true);
}

int32_t CEditCamera::HierarchyMenu_(const C2iVector& at)
{
    CMenu* loaded = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kEditCameraHierarchyMenu, loaded, HWND(0)))
        return err;
    if (!loaded)
        return kErrOutOfMemory;
    const std::unique_ptr<CMenu> menu(loaded);
    // The document's objects by name, the edited camera left out.
    std::vector<C3dObject*> objects;
    C3dBaseSys* database = document ? document->Database() : nullptr;
    for (uint32_t i = 0; database && i < database->Count(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(database->Entity(i)); o && o->IsValid() && o != camera && o->Name() && *o->Name())
            objects.push_back(o);
    // Unnamed objects were skipped above, unlike in LinkMenuObjects, which names them. That is why
    // the comparison can use the names without a null test.
    std::sort(objects.begin(), objects.end(), [](C3dObject* a, C3dObject* b) { return std::strcmp(a->Name(), b->Name()) < 0; });
    for (size_t i = 0; i < objects.size(); ++i)
        menu->AppendItem(CMenuItem(objects[i]->Name(), kEditCameraFirstObjectItem + int32_t(i)));
    // Mode 2 marks the second item. Item 1 also serves when the reference object is no longer
    // listed.
    uint32_t mark = viewMode == 2 ? 2u : 1u;
    for (size_t i = 0; i < objects.size(); ++i)
        if (viewMode == 0 && objects[i] == viewReference)
            mark = kEditCameraHierarchyOwnItems + uint32_t(i) + 1;
    menu->CheckItem(mark, true, nullptr, true);
    intptr_t chosen = 0;
    uint32_t number = 0;
    bool inSub = false;
    const bool picked = menu->TrackPopup(at, DestWindow(), &chosen, &number, &inSub, true) && chosen != 0;
    ToFront();
    if (!picked)
        return kStatusHandled;
    const uint32_t index = menu->Index(int32_t(chosen));
    const uint32_t item = index ? index : number;
    std::string label;
    if (item >= 1 && item <= 2) {
        // The entry is read while the menu is held, and label copies its name. Items count from 1
        // but entries from 0, hence the minus one.
        CHolder hold(menu.get());
        if (hold.IsHeld() && item <= menu->Used())
            if (const CMenuItem* entry = menu->GetEntry(item - 1); entry && entry->Name())
                label = entry->Name();
    }
    // Item 5 gives 5 - 3 - 1 = 1, the second object. For other items ~0u lies beyond the list, so
    // a null object is passed.
    const uint32_t objectIndex = item > kEditCameraHierarchyOwnItems ? item - kEditCameraHierarchyOwnItems - 1 : ~0u;
    ChooseHierarchy(int32_t(item), objectIndex < objects.size() ? objects[objectIndex] : nullptr, label.c_str());
    return kStatusHandled;
}

void SetDefaultLinkLimits(C3dObject* child, C3dObject* parent)
{
    if (!child || !parent)
        return;
    const bool camera = child->FamilyCode() == FourCC("camr");
    // The parent's keys are counted together with its ancestors', because their motion carries the
    // parent along. For the child only its own keys matter.
    const uint32_t d = EditCameraKeys(parent, 4, true), c = EditCameraKeys(parent, 5, true);
    const uint32_t b = EditCameraKeys(parent, parent->FamilyCode() == FourCC("camr") ? 7 : 3, true);
    const uint32_t e = EditCameraKeys(child, 4, false), f = EditCameraKeys(child, 5, false);
    // For a camera two channels are added, so a single key on each already makes 2 and counts as
    // motion.
    const uint32_t g = camera ? EditCameraKeys(child, 7, false) + EditCameraKeys(child, 8, false) : EditCameraKeys(child, 3, false);
    const uint32_t h = EditCameraKeys(child, 2, false);
    // It takes two keys to describe a change, so fewer than two on a channel count as standing
    // still.
    const bool parentStill = d < 2 && c < 2;
    // Set when the parent chain has motion on one of its three channels and the child has at least
    // two keys on channel 2. Three parent keys on channel 4 with two child keys set it; with one
    // child key it is cleared.
    C3dObject::SetObjectFlags(C3dObject::kLinkOffsetOnly, child, !((parentStill && b < 2) || h < 2));
    C3dObject::SetObjectFlags(C3dObject::kLinkNoPosition, child, false);
    // Both sides must be animated; if either has fewer than two keys, the flag is cleared and the
    // rotation is inherited.
    C3dObject::SetObjectFlags(C3dObject::kLinkNoRotation, child, b >= 2 && g >= 2);
    // A camera child and a path parent always hold scale and shear. Otherwise it takes a parent
    // animated on channel 4 or 5 and a child with at least two keys on one of its own channels.
    const bool hold = camera || parent->TypeCode() == FourCC("path") || (!parentStill && !(g < 2 && e < 2 && f < 2));
    C3dObject::SetObjectFlags(C3dObject::kLinkNoScale | C3dObject::kLinkNoShear, child, hold);
    // The child is marked as linked here. ChooseLink, which wants just the proposal, puts this bit
    // back afterwards.
    C3dObject::SetAttributeFlag(kEditCameraLinked, child, true);
}

// ---- Opening and messages -----------------------------------------------------------------------------

int32_t CEditCamera::Open(bool fromControlPalette)
{
    if (Visible())
        return kNoErr;
    // Setup must come before Load, which takes the reference label that setup read from the
    // layout.
    if (!IsSetup())
        if (int32_t err = Setup())
            return err;
    if (!document)
        document = CDocWindowLink::Document();
    // From the control palette the current camera is edited, from elsewhere the main one.
    if (const int32_t err = Load(!fromControlPalette))
        return err;
    if (!fromControlPalette) {
        // Beside the pointer, inside the work area.
        const C2iVector pointer = EditDialogPointer();
        const RECT area = platform::WorkArea();
        const RECT placed = platform::GetWindowRect(DestWindow());
        const int32_t w = placed.right - placed.left, h = placed.bottom - placed.top;
        // The right edge is limited first and the left edge last, so a window wider than the work
        // area starts at its left side. With the pointer at 1900, a work area of 0 to 1920 and a
        // width of 400, min(1915, 1520) gives 1520.
        const int32_t x = std::max<int32_t>(std::min<int32_t>(pointer.x + 15, area.right - w), area.left);
        const int32_t y = std::max<int32_t>(std::min<int32_t>(pointer.y + 5, area.bottom - h), area.top);
        platform::MoveWindow(DestWindow(), x, y, w, h);
    }
    BeginModal(false);
    // The remembered tab may be 2 or 3, which ShowTab refuses for any camera but the main one, so
    // the others start on tab 1.
    ShowTab(editingMain ? currentTab : 1);
    Refresh_(true);
    // The focus goes to the first field that takes typing: the origin in tripod and free mode,
    // otherwise field 3, the position, because the origin fields are disabled then.
    if (currentTab == 1)
        if (CTextEdit* first = Field(kFields[state.centring == kTripod || state.centring == kFree ? 0 : 3])) {
            ClearFieldFocus(*this);
            first->SetFocus(true);
            first->SelectAll(true);
            currentTextElement = static_cast<CElement*>(first->UserData());
        }
    if (!fromControlPalette) {
        ForceUpdate();
        // If the button is still held, the dialog goes straight into the press, drag and release
        // way of use, which ends by applying.
        if (EditDialogHeldOpen(kEditCameraSpringTicks))
            return SpringLoaded();
    }
    return kStatusHandled;
}

CElement* CEditCamera::SpringElementAt_(const C2iVector& desktop) const
{
    return EditDialogSpringElementAt(HoElement(), desktop, &EditCameraSpringTarget);
}

int32_t CEditCamera::SpringLoaded()
{
    // An element entered with the button held gets a notify message made here and passes through
    // HandleOwn_, so it acts just as if it had been clicked.
    RunEditDialogSpringLoaded(*this, &EditCameraSpringTarget, [this](CElement* under) {
        CUIMessage message(CUIMessage::kUIMsgNotify, under, CUIMessage::kMsgGlobal);
        HandleOwn_(&message);
    });
    // If the dialog was closed during the tracking, there is no camera left to apply to.
    if (!Visible())
        return kStatusHandled;
    const int32_t result = Apply();
    return result ? result : int32_t(kStatusHandled);
}

int32_t CEditCamera::SetEditMainCamera(bool on)
{
    // Load sets this again from the camera it finds, so passing false still ends in main editing
    // when the current camera is the main one. Edits not yet applied are lost.
    editingMain = on;
    if (const int32_t err = Load(on))
        return err;
    Refresh_(true);
    return kNoErr;
}

void CEditCamera::BeginModalEditing()
{
    BeginModal(false);
    const int32_t tab = editingMain ? currentTab : 1;
    // A field that already has the focus keeps it, together with its selection.
    if (!currentTextElement && tab == 1)
        if (CTextEdit* first = Field(kFields[0])) {
            ClearFieldFocus(*this);
            first->SetFocus(true);
            first->SelectAll(true);
            currentTextElement = static_cast<CElement*>(first->UserData());
        }
    ShowTab(tab);
}

int32_t CreateCameraDialog(CUICmFunction* function, CResourceEnv* env, CEditCamera*& out)
{
    return CreateEditDialog(out, function, env);
}

// Tries the element's name against the groups in turn and acts on the first match. 0 means that no
// name matched, which lets DispatchUIMessage pass the message on to the canvas.
int32_t CEditCamera::HandleOwn_(CUIMessage* message)
{
    const char* name = message->IDName();
    if (!name)
        return kStatusHandled;
    if (const int32_t index = EditCameraIndex(name); index >= 0) {
        // An empty field is not read as zero: the old value stays until there is text again.
        const char* text = Field(name) ? Field(name)->GetTextFieldText() : nullptr;
        if (text && *text)
            TypeValue(name, double(lastTypedNumber));
        return kStatusHandled;
    }
    // The test for the end of the string at position 5 keeps "tab 1 container" from being taken
    // for "tab 1".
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
    if (std::strcmp(name, "hierarchy text") == 0)
        return HierarchyMenu_(message->XY0());
    // The prefix "link text " is ten characters long, so name[10] is the p of parent or the t of
    // track.
    if (std::strcmp(name, "link text parent") == 0 || std::strcmp(name, "link text track") == 0)
        return LinkMenu_(name[10] == 'p', message->XY0());
    if (std::strcmp(name, "link check constrain") == 0) {
        // Only a path parent can be followed.
        const bool path = state.parent && state.parent->TypeCode() == FourCC("path");
        // Without a path parent the switch always ends up off, so a click can't turn it on.
        state.constrainToPath = path && state.constrainToPath != 1 ? 1 : 0;
        Refresh_(false);
        return kStatusHandled;
    }
    int32_t index = EditCameraOneOf(name, kEditCameraLinkChecks, 4);
    if (index >= 0) {
        // A camera's size is never inherited: its check does not change.
        int32_t* links[4] = {&state.inheritOffset, &state.inheritRotation, nullptr, &state.inheritDistance};
        if (links[index])
            *links[index] = *links[index] == 1 ? 0 : 1;
        Refresh_(false);
        return kStatusHandled;
    }
    // index carries the match through the chain and ends at -1 when no list has the name, so the
    // single test after it can refresh for all four groups.
    index = EditCameraOneOf(name, kEditCameraTrajectory, 3);
    if (index >= 0)
        state.trajectory = index;
    else if ((index = EditCameraOneOf(name, kEditCameraAlign, 4)) >= 0)
        state.align = index;
    else if ((index = EditCameraOneOf(name, kEditCameraLoop, 4)) >= 0)
        // With Option the loop mode is left mixed: each camera keeps its own.
        state.loop = platform::IsKeyDown(VK_MENU) ? -1 : index;
    else if ((index = EditCameraOneOf(name, kEditCameraAnimChecks, 4)) >= 0) {
        int32_t* checks[4] = {&state.showHandles, &state.showTangents, &state.showAsRibbon, &state.cameraUp};
        *checks[index] = *checks[index] == 1 ? 0 : 1;
    }
    if (index >= 0) {
        Refresh_(false);
        return kStatusHandled;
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
        // An error is passed on, and a result of 0 is turned into handled, because 0 would send
        // the message on to the canvas.
        const int32_t result = Apply();
        return result == kStatusHandled ? result : result ? result : int32_t(kStatusHandled);
    }
    return 0;
}

int32_t CEditCamera::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    // A notify that bears the layout's name but comes from another group opens the dialog. This
    // must be tested before the visibility check, as the dialog is normally hidden then, and the
    // group test keeps its own messages from opening it again.
    if (message->MsgType() == CUIMessage::kUIMsgNotify && !message->GroupEqual(kLayout) && message->NameEqual(kLayout))
        return Open(message->GroupEqual("control palette"));
    if (!Visible())
        return 0;
    // Elements of this dialog are handled here first; what HandleOwn_ answers with 0 goes on to
    // the canvas.
    if (message->MsgType() == CUIMessage::kUIMsgNotify && message->GroupEqual(kLayout))
        if (const int32_t handled = HandleOwn_(message))
            return handled;
    return CUIHostCanvas::DispatchUIMessage(message);
}
