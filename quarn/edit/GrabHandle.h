#pragma once
// The grab handles that view companions of objects own: the vertex handle, the origin handle
// and the trajectory handles of keys and path vertices (the handle base and the manager are in
// quarn/scene/GrabHandleManager.h).

#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/edit/DragTranslation.h"
#include "quarn/geometry/VertexAccessor.h"
#include "quarn/scene/GrabHandleManager.h"

class C3dDraw;
class C3dObject;
class CGrabHandleTable;
class CMatrixAction;
class CTrajectoryAction;
class CUICmFunction;

// The handle of one editable point of an object: dragging moves the point on a plane facing
// the viewer. The handle applies the drag's steps itself.
class CVertexHandle : public CFramedHandle {
public:
    // The vertex as the object's vertex access names it.
    virtual C3dVertexID VertexIdentity() const { return C3dVertexID(1, vertex); }
    int32_t Kind() const override { return kVertexHandleKind; }
    // A null target makes a new vertex handle; the object, vertex and drag state are copied.
    CGrabHandle* CopyInto(CGrabHandle* target) const override;
    // The square in the view's current line colour.
    int32_t Draw(C3dDraw& view) override { return CGrabHandle::Draw(view); }
    // Opens the vertex (1 when it cannot be) and starts the drag from its world place.
    int32_t MouseDown(C3dDraw& view, const C2iVector& point) override;
    // Moves the vertex by the drag's step (through the world); 1 unless dragging or when the
    // vertex cannot be opened.
    int32_t Drag(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseUp(C3dDraw&, const C2iVector&) override
    {
        dragging = 0;
        return 0;
    }
    int32_t MouseEnter(C3dDraw& view, const C2iVector& point) override;
    int32_t Query(C3dDraw&, const C2iVector&) override { return 1; }

    C3dObject* object = nullptr;  // not owned
    int32_t vertex = 0;
    CDragTranslation drag;
    uint8_t dragging = 0;

    // Pointer shapes: a drag held to an axis, and a free one.
    static constexpr int32_t kCursorAxis = 112;
    static constexpr int32_t kCursorFree = 124;
    // The window's axis keys and axis space (CDragTranslation's spaces); the document window
    // sets them while it has a working view. Without keys only Control and Option count.
    static const SAxisKeyBinding* sAxisKeys;
    static int32_t sAxisSpace;

protected:
    // Sets the drag up from the point's world position: the plane faces the view camera, the
    // axis mode comes from the axis keys.
    void BeginDrag_(C3dDraw& view, const C3dVector& world, const C2iVector& point);
    // The axis keys again and the pointer shape that goes with them.
    void TrackAxisKeys_();
};

// The handle of an object's origin; the companion places its square when it draws the origin.
// It shows in green while its object is selected and shows its origin handles (flag 0x1000).
// A drag moves the origin; a Shift-press puts the origin back at the object's centre. Each
// gesture is one undo step.
class COriginHandle : public CVertexHandle {
public:
    COriginHandle() = default;
    ~COriginHandle() override;
    COriginHandle(const COriginHandle&) = delete;
    COriginHandle& operator=(const COriginHandle&) = delete;

    CGrabHandle* CopyInto(CGrabHandle* target) const override;
    int32_t Draw(C3dDraw& view) override;
    int32_t MouseDown(C3dDraw& view, const C2iVector& point) override;
    int32_t Drag(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseUp(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseEnter(C3dDraw& view, const C2iVector& point) override;
    int32_t Query(C3dDraw&, const C2iVector&) override { return 0; }

    uint8_t belowGround = 0;  // the point's world height is negative
    uint8_t visible = 0;
    C34Matrix matrices[2];
    int32_t reserved = 1;
    C3dVector originPoint;                // in the object's own frame
    CMatrixAction* action = nullptr;      // owned until posted
    bool changed = false;
};

// A handle on an object's trajectory: a key of its position channel (kind 1) or a vertex of
// a path (kind 2). Letter keys held at mouse-down turn the drag into an edit of the vertex's
// tension (T), continuity (C) or bias (B), Option into one of its twist; Shift-click adds the
// handle to or takes it from the handle selection, whose vertices a drag edits together;
// Control-click on a path vertex makes its automatic handles explicit. Each drag is one undo
// step. The selection is shared by every trajectory handle and lives while any handle does.
class CTrajectoryHandle : public CVertexHandle {
public:
    enum : int32_t { kKey = 1, kPathVertex = 2 };
    // Edit modes chosen at mouse-down.
    enum : int32_t { kMove = 0, kTwist = 1, kTension = 10, kContinuity = 100, kBias = 1000 };
    static constexpr uint32_t kTextSize = 50;
    // Framework cursors: a letter key held, and the plain drag.
    static constexpr int32_t kCursorEdit = 112;
    static constexpr int32_t kCursorMove = 124;

    CTrajectoryHandle(int32_t kind, int32_t index, C3dObject* object, CGrabHandleTable* owner = nullptr);
    // Leaves the selection first; the last handle takes the shared selection with it.
    ~CTrajectoryHandle() override;
    CTrajectoryHandle(const CTrajectoryHandle&) = delete;
    CTrajectoryHandle& operator=(const CTrajectoryHandle&) = delete;

    C3dVertexID VertexIdentity() const override { return C3dVertexID(kind, index); }
    // Copies the handle without its action; a null target makes a new handle.
    CGrabHandle* CopyInto(CGrabHandle* target) const override;
    // Colour 0xFFFF when selected, 0xFF otherwise.
    int32_t Draw(C3dDraw& view) override;
    int32_t MouseDown(C3dDraw& view, const C2iVector& point) override;
    int32_t Drag(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseUp(C3dDraw& view, const C2iVector& point) override;
    int32_t MouseEnter(C3dDraw& view, const C2iVector& point) override;

    // Selection (Shift-click): 9 when the selection cannot grow.
    int32_t Select();
    int32_t Deselect();
    // The handle's place in the selection list; false when it is not selected.
    static bool IndexOf(const CTrajectoryHandle* handle, uint32_t& position);
    // The selected handles in the order of selection.
    static uint32_t SelectionCount();
    static CTrajectoryHandle* SelectedHandle(uint32_t i);

    // What the handles use of the program: the keyboard (a virtual-key code: 'B', 'C', 'T',
    // 'R', Shift, Control, Option), the control palette's message chain, "added key" to the time
    // palette, a redraw of the views and the item of the application's "special text" list
    // (null when it cannot be had). The defaults reach the application and its document window.
    struct SHooks {
        bool (*keyHeld)(uint32_t key);
        CUICmFunction* (*paletteChain)();
        void (*keyAdded)();
        void (*redrawViews)(uint32_t flags);
        bool (*specialText)(uint32_t item, char* out, uint32_t size);
    };
    static SHooks sHooks;

    CGrabHandleTable* owner = nullptr;
    int32_t kind;
    int32_t index;
    uint8_t visible = 0;
    uint8_t belowGround = 0;  // the point's world height is negative
    uint8_t marker = 0;
    uint8_t selected = 0;
    uint8_t onPathVertex = 0;
    CTrajectoryAction* action = nullptr;  // owned until posted
    int32_t editMode = kMove;
    int32_t lastX = 0;
    char valueText[kTextSize] = {};
    char nameText[kTextSize] = {};

private:
    // Records every other selected handle's vertex (and this one's, with self) in the action.
    int32_t RecordSelection_(bool self);
    // Changes the vertex of every other selected handle through an access of its own; 1 when
    // one cannot be opened.
    template <class ChangeF>
    int32_t ChangeOthers_(ChangeF&& change);
    int32_t EditDrag_(const C2iVector& point);
    int32_t MoveDrag_(const C2iVector& point);
    // The name and format of a value shown on the control palette: "special text" items, else
    // the built-in texts.
    void ValueTexts_(uint32_t nameItem, const char* name, const char* format, char* formatOut, uint32_t size);
    int32_t ShowValue_();
};

// A handle table that owns its handles (a view companion's vertex and trajectory handles).
class CVertexHandleTable : public CGrabHandleTable {
public:
    // Deletes every handle; with removeEntries the table is emptied too.
    void DeleteHandles(bool removeEntries);
};
