#pragma once
// What the object attributes editor does to the scene, apart from its window: reading the
// selection into one merged record (equal values kept, differing ones marked mixed), the
// placement of every edited object with the changes that typing into the placement fields makes,
// the two coordinate modes, and applying the record back onto the objects as one attributes
// action. The dialog derives from it; the attributes action's undo and redo call it as well.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/edit/AttrValues.h"
#include "quarn/edit/MatrixAction.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"

class C3dDocument;
class C3dObject;

class CObjAttrsEditing : public IObjectAttributesEditor {
public:
    // Change-mask bits: what the user changed.
    enum : uint32_t {
        kChangedPosition = 0x1,
        kChangedOffset = 0x2,
        kChangedRotation = 0x4,
        kChangedSize = 0x8,
        kShearRemoved = 0x10,
        kChangedPathPosition = 0x20,
        kChangedLive = 0x40,  // objects already changed while the dialog is open
        kPathPositionTyped = 0x80,
        kModeGeometry = 0x200,
        kModeFrame = 0x400,
        kOriginMoved = 0x1000,
        kParentChanged = 0x2000,
        kHeldByGroup = 0x4000,
    };
    // Flag bits the editor reads and writes.
    enum : uint32_t {
        kAttrHidden = 0x1,
        kAttrLockedToo = 0x2,
        kAttrHeldInGroup = 0x4,
        kAttrNoTransfer = 0x80,
        kAttrCannotHide = 1u << 22,
        kMainLocked = 0x2,
        kMainBoxMember = 0x4,
        kMainShowAsBox = 0x8,
        kMainShowOrigin = 0x1000,
        kMainTangents = 0x200,
        kMainRibbon = 0x100,
        kMainNoHandles = 1u << 30,
    };
    static constexpr double kDisplayUnit = 10.24;
    static constexpr double kSceneUnit = 0.09765625;
    static constexpr double kRadiansPerDegree = 0.01745329251994;
    static constexpr double kPositionLimit = 102400.0;
    static constexpr double kAngleLimit = 999.0;
    static constexpr uint32_t kNameLimit = 31;
    static constexpr uint32_t kWebLinkLimit = 255;

    struct SGeomData {
        C3dVector origin;  // display units
        C3dVector offset;  // display units
        C3dVector rotation;  // radians
        C3dVector size;    // display units
        C3dVector frameShear;
        C3dVector geometryShear;
        C3dVector geometryRotation;  // radians
        C3dVector geometrySize;      // display units
        C3dVector geometryScale;
        C3dObject* object = nullptr;
        C34Matrix savedParentFrame;
        C34Matrix savedTransform;
        C34Matrix savedGeometryToFrame;
    };

    CObjAttrsEditing();
    ~CObjAttrsEditing() override;
    CObjAttrsEditing(const CObjAttrsEditing&) = delete;
    CObjAttrsEditing& operator=(const CObjAttrsEditing&) = delete;

    // The document whose selection is edited.
    C3dDocument* document = nullptr;

    // ---- Reading ----
    // Reads the object's placement into entry (appended when entry is the table's size) and
    // into the record's placement values; with geometryOffset the offset comes from the
    // geometry-to-frame matrix. 9 when the table cannot grow.
    int32_t ReadPlacement(C3dObject* object, uint32_t entry, SAttrValues& record, bool geometryOffset);
    // Everything of the object into the record (placement included), registered with the
    // pending action; children selected below it are merged in. 9 without memory.
    int32_t ReadObject(C3dObject* object, SAttrValues& record);
    // Merges a record into another: values on which they differ become mixed.
    static void Merge(SAttrValues& state, const SAttrValues& other);
    static void MergePlacement(CTEVector& into, const CTEVector& other);
    // The selection read into the state (apply off), or the state applied (apply on).
    int32_t LoadSelection(bool apply);

    // ---- Placement fields (axis 0..2); value is the typed number, clamped in place: true
    // when it had to be clamped ----
    bool TypeOrigin(int axis, double& value, bool notEmpty);
    bool TypeOffset(int axis, double& value, bool notEmpty);
    bool TypeRotation(int axis, double& value, bool notEmpty);
    bool TypeSize(int axis, double& value, bool notEmpty);
    // Coordinate mode switching, "apply now" and "remove shear".
    void SwitchMode(int mode);
    void ApplyNow();
    void RemoveShear();
    // Puts entry i into the record in scene units and radians (after values stored in the
    // action at record i first, when an action is given); 6 when i is out of range.
    int32_t PutEntry(uint32_t i, SAttrValues& record, CAttributesAction* action);
    // Mode 1: the frame from the record; mode 2: the geometry-to-frame matrix.
    static void ApplyFramePlacement(C3dObject* object, const SAttrValues& values, bool offsetAsOrigin);
    static void ApplyGeometryPlacementTo(C3dObject* object, const SAttrValues& values, bool withTranslation);

    // ---- Applying ----
    uint32_t ChangeMask() const override { return changeMask; }
    void SetChangeMask(uint32_t mask) override { changeMask = mask; }
    int32_t ApplyGeometryPlacement(C3dObject* object, const SAttrValues& values) override;
    int32_t ApplyToObject(const CWorldKeyTable* placements, const SAttrValues& values, C3dObject* object,
                          bool animationMode) override;
    // Moves the object under the record's parent; 0 also when it stays.
    int32_t Reparent(C3dObject* object, const SAttrValues& values);
    // Undoes live changes when any, and drops the pending action and the entries.
    void CloseEditing();
    // The loop mode refused for the keys there are.
    bool LoopModeAllowed(int32_t mode) const;
    // Link limits at their defaults for a parent chosen in the parent menu, read back.
    void ChooseParent(C3dObject* parent);
    // The path parameter moved to the path position along the parent path.
    void MoveAlongPath();

    uint32_t changeMask = kModeFrame;
    uint8_t constrainLock = 1;
    SAttrValues state;
    uint32_t maxPositionKeys = 0;
    uint8_t hasParent = 0;
    uint8_t parentIsPath = 0;
    double pathSegments = 0.0;
    uint8_t keysAdded = 0;
    CAttributesAction* pendingAction = nullptr;
    CDynTable<SGeomData> geometry{CDynParms(0, 32)};
    // Names an unnamed object by its type (the document window's naming); may be null.
    static int32_t (*sNameByType)(C3dObject* object);

protected:
    SGeomData* Entry_(uint32_t i) { return i < geometry.Used() ? geometry[i] : nullptr; }
    // Reads the entries again after they were applied (entry 0 into the state, the others
    // merged), the offset from the geometry matrix in mode 2.
    void ReReadEntries_(bool geometryOffset);
    // Merges the selected objects below o (through unselected ones) into the record.
    void MergeSelectedBelow_(C3dObject* o, SAttrValues& r);
};

// The number inside [-limit, limit]: true when it was outside (or not a number).
bool ClampAttrValue(double& value, double limit);

// The loop mode (0 one, 1 repeat, 2 pendulum, 3 circular) of the object's position timeline; 0
// without one.
int32_t PositionLoopMode(C3dObject* object);
// Gives the position timeline the loop mode when it holds keys enough for it (three for
// circular, else two) and the mode changes; the object is then evaluated again at the
// document's time (when one is given). 0, or the timeline's or the evaluation's error.
int32_t SetPositionLoopMode(C3dObject* object, int32_t loopMode, C3dDocument* document);
