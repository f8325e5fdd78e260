#pragma once
// The document window's agents for its working view: a manipulation object draws the view's
// editing overlay and turns the view's pointer events into edits of the selected objects. The
// bounds manipulation object is the one the window keeps active: it draws the selection's box
// with fourteen grab handles and the chiclets beside it, routes presses to the handles first,
// else selects and drags objects, and brackets every edit in one matrix action so that one
// gesture is one undo step. The rotation manipulation object is a sphere gizmo the window keeps
// but never makes active.

#include <cstdint>
#include <vector>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Vector.h"
#include "quarn/edit/Manipulation.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/Quaternion.h"
#include "quarn/scene/GrabHandleManager.h"

class C3dDocument;
class C3dDraw;
class C3dObject;
class C3dObjectTable;
class CBoundsManipObj;
class CDragTranslation;
class CMatrixAction;
class CRotation;
class CScale;
class CSetToUnity;
class CSmartTranslation;

class CManipulationObject : public CBaseObject {
public:
    explicit CManipulationObject(C3dObjectTable* selectionTable) : selection(selectionTable) {}
    ~CManipulationObject() override = default;

    virtual int32_t Draw(C3dDraw& view) = 0;
    virtual int32_t MouseDown(C3dDraw& view, const C2iVector& point) = 0;
    virtual int32_t MouseMove(C3dDraw& view, const C2iVector& point) = 0;
    virtual int32_t MouseUp(C3dDraw& view, const C2iVector& point) = 0;

    C3dObjectTable* selection;  // not owned
    SBoundingBox selectionBounds{};
    uint32_t reserved = 0;
};

// The sphere gizmo: a drag on the sphere accumulates a rotation; nothing is changed.
class CRotationManipObj : public CManipulationObject {
public:
    explicit CRotationManipObj(C3dObjectTable* selectionTable);
    int32_t Draw(C3dDraw& view) override;
    // 1 with an empty selection or a miss of the sphere; 9 when a start matrix cannot be kept.
    int32_t MouseDown(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseMove(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseUp(C3dDraw& view, const C2iVector& point) override;

    float radius = 0.0f;
    C3dVector lastPoint;
    bool dragging = false;
    CDynTable<C34Matrix> startMatrices{CDynParms(0, 32)};
    w3dCQuatL rotation;
    bool firstStep = false;

    // (cos, sin) of 0, pi/16 ... pi/2, filled by the first construction.
    static float sCircle[9][2];

private:
    // The point where the view ray through the pixel meets the sphere, else its meeting with
    // the plane through the centre facing the viewer moved out to the radius (false: neither).
    bool SpherePoint_(C3dDraw& view, const C2iVector& point, bool planeFallback, C3dVector& out) const;
};

// What the bounds manipulation object needs of the document window.
class CManipulationHost {
public:
    virtual ~CManipulationHost() = default;
    // Shows the chiclets of the mask in one column from the position (view pixels).
    virtual void PlaceChiclets(const C2iVector& position, int32_t count, uint32_t mask) = 0;
    virtual void HideChiclets() = 0;
    // The size of the window's view area (the chiclet column stays inside it).
    virtual C2iVector ViewAreaSize() = 0;
    // Key command n of the window is held (its modifiers match and its key is down).
    virtual bool KeyCommandHeld(int32_t n) = 0;
    // Opens the editor that fits the selection (a double click).
    virtual int32_t EditSelection() = 0;
    // The hint of the chiclet under the point; true when the point is on a chiclet.
    virtual bool ChicletHint(const C2iVector& point) = 0;
    // After an align or snap: the window is marked modified, redrawn and its palettes told.
    virtual void SelectionEdited() = 0;
    // The pick menu at the pointer: one checkable item per object (checked when selected),
    // then "Select All", "Deselect All" and "Invert All"; false when nothing was chosen, else
    // the choice: 1 to 3 for those, 4 + i for object i.
    virtual bool ShowPickMenu(const std::vector<C3dObject*>& objects, intptr_t& choice) = 0;
    // The pointer position in window pixels.
    virtual C2iVector PointerInWindow() = 0;
    // Moves the pointer back to a window position (a turning drag keeps it in place).
    virtual void WarpPointer(const C2iVector& windowPoint) = 0;
    // Two styled lines on the control palette's display (a rotation's caption and angle).
    virtual void ShowStatusLines(const char*, const char*) {}
    // Makes the direction (unit) the sky's sun direction as one sky edit with its undo step.
    virtual void PlaceSun(const C3dVector&) {}
    // Keys were recorded for the edited objects (the time palette hears "added key").
    virtual void KeysRecorded() {}
};

// One of the fourteen squares on the selection's box: 0-5 the face centres (-X, +X, -Y, +Y,
// -Z, +Z), 6-13 the corners. A drag resizes the selection, a Control drag turns it, a Control
// and Alt press resets its rotation and scale at the release.
class CBoundsHandle : public CFramedHandle {
public:
    CBoundsHandle() = default;
    ~CBoundsHandle() override;
    CBoundsHandle(const CBoundsHandle&) = delete;
    CBoundsHandle& operator=(const CBoundsHandle&) = delete;

    CGrabHandle* CopyInto(CGrabHandle* target) const override;
    // Face handles in 0x4D4D4D, corners in black.
    int32_t Draw(C3dDraw& view) override;
    int32_t MouseDown(C3dDraw& view, const C2iVector& point) override;
    int32_t Drag(C3dDraw& view, const C2iVector& point) override;
    // Ends the drag (a reset press resets now); 1.
    int32_t MouseUp(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseEnter(C3dDraw& view, const C2iVector& point) override;
    int32_t Query(C3dDraw&, const C2iVector&) override { return 1; }
    // The pointer shape for the keys held and the handle's place.
    int32_t CursorForKeys() const;

    int32_t index = 6;
    C3dObjectTable* selection = nullptr;
    C2iVector pressPoint;
    C2iVector movement;
    float angle = 0.0f;
    C3dVector point;
    CRotation* rotation = nullptr;
    CScale* scale = nullptr;
    CSetToUnity* reset = nullptr;
    bool turning = false;
    CBoundsHandle* handles = nullptr;
    CBoundsManipObj* owner = nullptr;
    bool active = true;
    CDynTable<SOrigObjInfo>* startRecords = nullptr;

private:
    int32_t TurnCorner_(C3dDraw& view, const C2iVector& d);
    int32_t TurnFace_(C3dDraw& view, const C2iVector& d);
    int32_t Resize_(C3dDraw& view, const C2iVector& d, const C2iVector& pointer);
};

class CBoundsManipObj : public CManipulationObject {
public:
    static constexpr int32_t kHandleCount = 14;
    static constexpr int32_t kChicletCount = 13;

    CBoundsManipObj(CGrabHandleManager* manager, C3dObjectTable* selectionTable, C3dDocument* scene,
                    CManipulationHost* host);
    ~CBoundsManipObj() override;
    CBoundsManipObj(const CBoundsManipObj&) = delete;
    CBoundsManipObj& operator=(const CBoundsManipObj&) = delete;
    // Everything it needs was made and the handle table is registered.
    bool IsUsable() const;

    int32_t Draw(C3dDraw& view) override;
    int32_t MouseDown(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseMove(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseUp(C3dDraw& view, const C2iVector& point) override;

    // The start records and the action of an edit; 9 when the action cannot be made.
    virtual int32_t BeginEdit();
    // Posts the action when something changed (else drops it), records keys, ends the gesture.
    virtual int32_t EndEdit(int32_t unused = 0);
    // axis +-1..3, angle the running total, step the change since the last call.
    virtual int32_t RotateBy(C3dDraw& view, int32_t space, int32_t axis, float angle, float step);
    virtual int32_t MoveBy(C3dDraw& view, int32_t space, int32_t axis, float amount, bool fixedSteps);
    virtual int32_t ScaleBy(C3dDraw& view, int32_t space, int32_t mode, const C3dVector& factors);
    // One edit each; 26 when done.
    virtual int32_t Align(int32_t mode);
    virtual int32_t SnapToPosition(int32_t mode);
    virtual int32_t ApplyManipulation(CManipulation* manipulation, bool skipCameras);

    // The hover protocol: lights the handle under the point (entering and leaving through a
    // copy of it); 1 when no handle is under the point.
    int32_t Hover(C3dDraw& view, const C2iVector& point, bool onChiclet);
    // Places the handles from the box under the matrix and works out the chiclet column: the
    // position, the count and the mask.
    void PlaceHandles(C3dDraw& view, const SBoundingBox& box, const C34Matrix& matrix, C2iVector& column,
                      int32_t& count, uint32_t& mask);
    // The whole number of turns in the angle, a fraction above one half counting as one more,
    // negative then.
    static float TurnCount(float angle);

    CGrabHandleManager* manager;
    C3dDocument* scene;
    CManipulationHost* host;
    CBoundsHandle handles[kHandleCount + 1];
    CGrabHandleTable handleTable;
    CDynTable<SOrigObjInfo> startRecords{CDynParms(0, 32)};
    bool dragging = false;
    int32_t hoverKeys = 0;
    CGrabHandle* hoverCopy = nullptr;
    CDragTranslation* dragTranslation = nullptr;
    CSmartTranslation* smartTranslation = nullptr;
    CRotation* rotation = nullptr;
    CScale* scale = nullptr;
    CMatrixAction* action = nullptr;
    C3dObject* pressedObject = nullptr;
    char spaceText[30] = {};
    char captionText[30] = {};
    char valueText[30] = {};
    bool changed = false;
    bool cameraMoved = false;
    // The previous press, for the double click (ticks), and the double-click time setting (ms).
    static uint32_t sLastPressTicks;
    static bool sHasLastPress;
    static uint32_t sDoubleClickMilliseconds;
    // The edit palette's align-to-first setting; Option held inverts it for one align.
    static bool sAlignToFirst;

private:
    int32_t AddToEdit_(C3dObject* object);
    int32_t StartFreeDrag_(C3dDraw& view, C3dObject* hit, const C3dVector& at, const C2iVector& point);
    int32_t ShiftPress_(C3dDraw& view, const C2iVector& point);
    // A Control+Option press while the document picks the sun: the view ray through the point
    // (reversed with Shift) becomes the sun direction.
    void PlaceSun_(C3dDraw& view, const C2iVector& point);
    int32_t RecordKeys_();
    void DropGesture_();
};

// Every object the view ray through the pixel passes, nearest first, into out (when given);
// the nearest, with its hit point, or null.
C3dObject* PickAllAtPoint(C3dDraw& view, C3dDocument& scene, const C2iVector& pixel, C3dVector& hitPoint,
                          C3dObjectTable* out);
// The object the view ray through the pixel hits first: selected objects first, then the
// others; with anyObject a single pass over all. Null when nothing is hit.
C3dObject* PickObjectAt(C3dDraw& view, C3dDocument& scene, const C2iVector& pixel, C3dVector& hitPoint,
                        bool anyObject);

// Whether the whole selection can be edited as one: every object has an editor of its own and
// all are of one family and type (a group of meshes counts as a mesh, every light as a light).
// 0; the answer in out.
int32_t SelectionEditableAsOne(const C3dObjectTable& selection, bool& out);

struct SSelectionRecord;
// The pick menu's objects: the picked ones that can be selected (state flag 0x40000 left out).
std::vector<C3dObject*> PickMenuObjects(const C3dObjectTable& picked);
// The pick menu's choice (ShowPickMenu's numbering, objects being the PickMenuObjects of the
// picked table): Select All adds every picked object, Deselect All removes them, Invert All
// toggles them; an object becomes the only one selected, or with Shift is toggled. 26 when the
// selection changed, else 24.
int32_t ApplyPickMenuChoice(SSelectionRecord& selection, const C3dObjectTable& picked, intptr_t choice, bool shift);

// Whether a manipulator can be used: it exists, its selection table is allocated and valid,
// and a bounds manipulator also holds its handles and start records.
bool ManipulatorIsValid(const CManipulationObject* manipulator);
