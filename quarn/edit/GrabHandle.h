#pragma once
// Grab handles: the small squares the working view shows over the scene for the user to point
// at and drag. This file holds what every handle is (its serial number, square and flags, and
// the mouse operations the handle manager calls) and the handles that view companions of
// objects own: the vertex handle, the origin handle and the trajectory handles of keys and
// path vertices. A handle's square is in view pixels, all four edges inclusive.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "quarn/edit/DragTranslation.h"
#include "quarn/geometry/VertexAccessor.h"
#include "quarn/scene/GrabHandleManager.h"

class C3dDraw;
class C3dObject;
class CGrabHandleTable;
class CTrajectoryAction;
class CUICmFunction;

// What a handle draws with: the view and the handle colour (0x00RRGGBB).
struct SHandleDrawRecord {
    C3dDraw* view = nullptr;
    uint32_t colour = 0;
};

class CGrabHandle : public CBaseObject {
public:
    // Handle kinds.
    enum : int32_t { kPlainHandle = 0, kVertexHandleKind = 1 };

    CGrabHandle();
    ~CGrabHandle() override = default;

    // The point lies within 3 pixels of the square.
    virtual bool HitTest(const C2iVector& point) const;
    // Copies the handle part into target; null target: a new handle (null when memory fails).
    virtual CGrabHandle* CopyInto(CGrabHandle* target) const;
    // Fills the square in the record's colour.
    virtual void Draw(SHandleDrawRecord& record);
    virtual int32_t MouseDown(C3dDraw&, const C2iVector&) { return 0; }
    virtual int32_t Drag(const C2iVector&) { return 0; }
    virtual int32_t MouseUp() { return 0; }
    virtual void MouseEnter() { highlighted = 1; }
    virtual void MouseLeave() { highlighted = 0; }
    virtual int32_t Kind() const { return kPlainHandle; }
    virtual void DrawHighlight(SHandleDrawRecord&) {}

    uint32_t serial;
    CiRect rect;
    bool notDrawn = false;
    bool disabled = false;
    bool hollow = false;
    uint8_t highlighted = 0;
};

class CFramedHandle : public CGrabHandle {};

// The handle of one editable point of an object: dragging moves the point on a plane facing
// the viewer. The handle applies the drag's steps itself.
class CVertexHandle : public CFramedHandle {
public:
    // The vertex as the object's vertex access names it.
    virtual C3dVertexID VertexIdentity() const { return C3dVertexID(1, vertex); }
    int32_t Kind() const override { return kVertexHandleKind; }
    // Opens the vertex (1 when it cannot be) and starts the drag from its world place.
    int32_t MouseDown(C3dDraw& view, const C2iVector& point) override;
    // Moves the vertex by the drag's step (through the world); 1 unless dragging or when the
    // vertex cannot be opened.
    int32_t Drag(const C2iVector& point) override;
    int32_t MouseUp() override
    {
        dragging = 0;
        return 0;
    }

    C3dObject* object = nullptr;  // not owned
    int32_t vertex = 0;
    CDragTranslation drag;
    uint8_t dragging = 0;

protected:
    // Sets the drag up from the vertex's world position: the plane faces the view camera.
    void BeginDrag_(C3dDraw& view, const C3dVector& world, const C2iVector& point);
};

// The handle of an object's origin; the companion places its square when it draws the origin.
class COriginHandle : public CVertexHandle {
public:
    uint8_t belowGround = 0;  // the point's world height is negative
    uint8_t visible = 0;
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
    void Draw(SHandleDrawRecord& record) override;
    int32_t MouseDown(C3dDraw& view, const C2iVector& point) override;
    int32_t Drag(const C2iVector& point) override;
    int32_t MouseUp() override;
    void MouseEnter() override;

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
