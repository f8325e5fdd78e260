#pragma once
// CEditCamera: the camera editor ("edit camera" of "editcamera.dat"). It shows a camera's
// placement, lens, centring mode and display switches by numbers and writes what the user
// changed back on OK as one undoable camera action (none for the director's camera), with keys
// on the changed channels of the main camera in animation mode. It edits the document's main
// camera (opened from the selection) or the view's current camera (opened from the control
// palette).

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/WorldKeys.h"

class C3dCamera;
class C3dDocument;

class CEditCamera : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "edit camera";
    // The numeric fields of the first tab, in the order of the state's values.
    static constexpr int32_t kFieldCount = 13;
    static constexpr const char* kFields[kFieldCount] = {
        "origin x", "origin y", "origin z", "offset x", "offset y", "offset z", "rotate x",
        "rotate y", "rotate z", "field of view", "pan v",    "pan h",    "scale"};
    // What the user changed since loading.
    enum : uint32_t {
        kChangedOrigin = 0x1,
        kChangedPosition = 0x2,
        kChangedPitchYaw = 0x4,
        kChangedBank = 0x8000,
        kChangedPathPosition = 0x20,
    };
    // The centring modes, as the four radio checks choose them.
    enum : int32_t { kTrackball = 0, kCenter = 1, kTripod = 2, kFree = 3 };

    // What the dialog shows: places in display units (scene units x 10.24), angles in degrees,
    // the pan in pixels of the working image, the scale in percent.
    struct SState {
        C3dVector origin;
        C3dVector position;
        C3dVector rotation;  // pitch, yaw, minus the bank
        double fieldOfView = 60.0;
        double panV = 0.0;
        double panH = 0.0;
        double scale = 100.0;
        int32_t centring = kFree;
        int32_t hidden = 0;
        int32_t locked = 0;
        int32_t showAsBox = 0;
        int32_t showOrigin = 0;
        // The main camera's animation options (third tab): trajectory 0 hidden, 1 when
        // selected, 2 always; align 0 none, 1 to the trajectory, 2 with twist, 3 auto bank;
        // loop 0 one, 1 repeat, 2 pendulum, 3 circular, -1 mixed (not written).
        int32_t trajectory = 0;
        int32_t align = 0;
        int32_t loop = 0;
        int32_t showHandles = 1;
        int32_t showTangents = 0;
        int32_t showAsRibbon = 0;
        int32_t cameraUp = 0;  // kept, not applied
        // The main camera's links (second tab): the parent and the tracked object; the
        // inheritance switches (1 inherited); following its parent path.
        C3dObject* parent = nullptr;
        C3dObject* track = nullptr;
        int32_t inheritOffset = 1;
        int32_t inheritRotation = 1;
        int32_t inheritSize = 1;
        int32_t inheritDistance = 1;
        int32_t constrainToPath = 0;
        // On a path parent: the position along it and its length (path segments), and whether
        // it is closed.
        double pathPosition = 0.0;
        double pathLength = 0.0;
        int32_t pathClosed = 0;
        char name[64] = {};
    };

    CEditCamera(CUICmFunction* function, CResourceEnv* env);
    ~CEditCamera() override;

    CTextEditTable& TextFields() override { return fields_; }
    int32_t SetupDialog(CResourceEnv* env) override;
    bool Repaint(const CiRect* rect) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // Opens on the view's current camera (fromControlPalette) or the document's main camera:
    // loaded, modal, shown, the first field focused. 26; 0 when already open; 6 without a
    // document or its camera; else the set-up's code.
    int32_t Open(bool fromControlPalette);
    // The use with the button still held after an opening from the chiclet: each tab, check,
    // radio member, parent or track field acts once as the pointer enters it; the release
    // applies the dialog as OK. Apply's answer (26 when it answers 0).
    int32_t SpringLoaded();
    // The edit-main-camera switch set, and the dialog loaded again from the camera it now edits.
    // 6 without that camera.
    int32_t SetEditMainCamera(bool on);
    // The modal loop begun; without a focused field the first field of the shown page takes the
    // focus (the camera page always; the object page has no field to take it), and the page shows.
    void BeginModalEditing();
    // Loads the camera (the main camera when main is set, else the document's current camera);
    // the change bits cleared. 6 without a camera.
    int32_t Load(bool main);
    // A number committed in the field (by name): clamped to the field's range (true, with a
    // beep and the clamped value shown), then taken into the camera's values as that field's own rule says.
    bool TypeValue(const char* field, double value);
    // The path position typed as a percentage of the path (0 .. 100 unless the path is closed;
    // clamped with a beep: true), or moved by a drag of dx pixels (a thousandth of the path a
    // pixel). Only while constrained to a path; a drag otherwise beeps.
    bool TypePathPercent(double percent);
    void DragPathPosition(int32_t dx);
    // The path position as the field shows it: "%#.1f" percent with the locale's separator.
    std::string PathPercentText() const;
    static int32_t PathPositionButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // A centring-mode radio check: the origin fields keep the old mode's centre point and show
    // the new mode's. Not for the main camera.
    void ChooseCentring(int32_t mode);
    // OK: the state written into the camera, one camera action posted (not for the director's
    // camera), keys in animation mode for the main camera; the dialog closes. 9 when the action
    // cannot be made (nothing is changed); else the posting's code, or 26.
    int32_t Apply();
    // Cancel: the dialog closes and nothing is written.
    void Cancel();
    // Shows tab n (tabs 2 and 3 only for the main camera); 26.
    int32_t ShowTab(int32_t n);
    // The objects the parent (or track) menu lists after its own items, by name: every object
    // but cameras and suns, and for the parent not the camera's own descendants.
    std::vector<C3dObject*> LinkMenuObjects(bool parent) const;
    // A parent (or track target) chosen, null for none: a parent proposes its link limits to
    // the inheritance switches, the camera itself unchanged until OK.
    void ChooseLink(bool parent, C3dObject* chosen);
    CTextEdit* Field(const char* name) const;

    C3dDocument* document = nullptr;  // not owned; the program's document when null at opening
    // The main camera's world placement at every key time of it and its ancestors, taken at
    // loading and given back at OK, so that a new parent keeps the camera's motion.
    CWorldKeyTable savedWorldKeys;
    C3dCamera* camera = nullptr;      // the camera under edit, null after applying
    bool editingMain = false;
    bool editingDirector = false;
    bool constrainLock = false;
    bool constrainLockAvailable = false;
    uint32_t changeBits = 0;
    SState state;
    SState saved;
    // The centre point of each mode: scene, selection, position and origin (display units).
    C3dVector centres[4];
    int32_t currentTab = 1;
    int beeps = 0;
    // How the offset and rotation fields show the placement ("hierarchy text"): 1 the
    // placement itself (the only mode they take typing in), 2 the camera's own transform, 0 an
    // object's (zeros).
    int32_t viewMode = 1;
    C3dObject* viewReference = nullptr;
    // The pop-up's choice by its 1-based item: 1, 2, or an object after the separator.
    void ChooseHierarchy(int32_t item, C3dObject* object, const char* label);

private:
    int32_t HandleOwn_(CUIMessage* message);
    int32_t LinkMenu_(bool parent, const C2iVector& at);
    int32_t HierarchyMenu_(const C2iVector& at);
    void Refresh_(bool withTexts);
    void ShowField_(int32_t index);
    double* Value_(int32_t index);
    void Light_(const char* name, bool on);
    void ShowCheck_(const char* name, bool on);
    void Beep_();
    void Close_();
    CElement* Element_(const char* name) const;
    // The shown element under the desktop point that a held pointer works (SpringLoaded).
    CElement* SpringElementAt_(const C2iVector& desktop) const;

    CTextEditTable fields_;
    std::string hierarchyLabel_;
    std::string worldLabel_;  // the pop-up's label as the layout gives it
};

// The palette manager's creator of the camera dialog: 9 when memory is short (out null), 13
// when the window is not valid, else 0.
[[nodiscard]] int32_t CreateCameraDialog(CUICmFunction* function, CResourceEnv* env, CEditCamera*& out);

// The link limits a new parent proposes to the child, from the key counts of both: the
// distance limit unless neither side moves (or the child has no position keys), the offset
// always passed on, the rotation held when both turn, size and shear held for a camera, a path
// parent, or when both move; the child marked as linked.
void SetDefaultLinkLimits(C3dObject* child, C3dObject* parent);
