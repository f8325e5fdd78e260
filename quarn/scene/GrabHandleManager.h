#pragma once
// Grab handles, their tables and the document's handle manager. A handle is a small square of
// the working view that the user points at and drags; its square is in view pixels, all four
// edges inclusive. Tables hold handles without owning them; a table is registered with at most
// one manager, which hit-tests and draws the handles of its tables and routes one gesture to the
// one handle that took its press.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

class C3dDraw;
class CCanvas;
class CElement;
class CGrabHandleManager;
class CImage;

class CGrabHandle : public CBaseObject {
public:
    // Handle kinds.
    enum : int32_t { kPlainHandle = 0, kVertexHandleKind = 1 };

    CGrabHandle();
    ~CGrabHandle() override = default;

    // The point lies strictly within 3 pixels of the square.
    virtual bool HitTest(const C2iVector& point) const;
    // Copies the rectangle, the not-drawn and disabled flags and the serial number into the
    // target and returns it (not the hollow flag); null for a null target. Subclasses make a
    // handle of their own class for a null target.
    virtual CGrabHandle* CopyInto(CGrabHandle* target) const;
    // The square in the view's current line colour (its outline when hollow), cut to the view
    // image; nothing when disabled. 0.
    virtual int32_t Draw(C3dDraw& view);
    // 0 when the handle takes the gesture; anything else declines it.
    virtual int32_t MouseDown(C3dDraw& view, const C2iVector& point) = 0;
    virtual int32_t Drag(C3dDraw& view, const C2iVector& point) = 0;
    virtual int32_t MouseUp(C3dDraw& view, const C2iVector& point) = 0;
    virtual int32_t MouseEnter(C3dDraw& view, const C2iVector& point) = 0;
    virtual int32_t MouseLeave(C3dDraw& view, const C2iVector& point) = 0;
    virtual int32_t Query(C3dDraw& view, const C2iVector& point) = 0;
    virtual int32_t Kind() const { return kPlainHandle; }

    uint32_t serial;  // copies share the serial of the handle they copy
    CiRect rect;
    bool notDrawn = false;
    bool disabled = false;
    bool hollow = false;
};

// Where the highlight frame goes: the document window, its working view element and the
// view's image, from which the frame's pixels are put back.
struct SHandleHighlightSurface {
    CCanvas* window = nullptr;
    CElement* view = nullptr;
    CImage* image = nullptr;
};

// A handle that frames itself while the pointer rests on it.
class CFramedHandle : public CGrabHandle {
public:
    int32_t MouseEnter(C3dDraw&, const C2iVector&) override { return DrawHighlight(true); }
    int32_t MouseLeave(C3dDraw&, const C2iVector&) override { return DrawHighlight(false); }
    // On: a one-pixel black frame 2 pixels outside the square, straight onto the window and
    // kept inside the view; off: the pixels under the last frame come back from the view image.
    // Only one frame is shown at a time. 0.
    virtual int32_t DrawHighlight(bool on);

    // Set by the document window while it has a working view.
    static SHandleHighlightSurface sSurface;
    // The window rectangle of the frame last drawn; empty when none shows.
    static CiRect sHighlight;
};

class CGrabHandleTable : public CDynTable<CGrabHandle*> {
public:
    CGrabHandleTable() : CDynTable<CGrabHandle*>(CDynParms(0, 32)) {}
    ~CGrabHandleTable() override;
    CGrabHandleTable(const CGrabHandleTable&) = delete;
    CGrabHandleTable& operator=(const CGrabHandleTable&) = delete;

    CGrabHandleManager* Manager() const { return manager_; }
    bool IsRegistered() const { return manager_ != nullptr; }
    CGrabHandle* Handle(uint32_t i) const { return *(*this)[i]; }
    // Appends; false when the table cannot grow.
    bool Append(CGrabHandle* handle) { return Grow(handle, 1); }
    // The manager's UnregisterTable for this table; 0 without a manager.
    int32_t Unregister();

    bool notDrawn = false;  // the drawing pass skips the table; its handles are still hit
    bool disabled = false;  // neither hit nor drawn

private:
    friend class CGrabHandleManager;
    CGrabHandleManager* manager_ = nullptr;
};

class CGrabHandleManager : public CBaseObject {
public:
    // The manager's own table is registered first.
    CGrabHandleManager();
    // Every table still registered forgets the manager.
    ~CGrabHandleManager() override;
    CGrabHandleManager(const CGrabHandleManager&) = delete;
    CGrabHandleManager& operator=(const CGrabHandleManager&) = delete;

    // Appends the table and makes the manager its owner; 9 when the list cannot grow (the
    // table then stays unregistered). A table registered here already stays where it is; one
    // registered with another manager leaves it first.
    int32_t RegisterTable(CGrabHandleTable* table);
    // Removes the table and clears its owner; 1 when it was not in the list.
    int32_t UnregisterTable(CGrabHandleTable* table);
    // The handle under the point: the table registered last first, within a table the earlier
    // entry; disabled tables and handles are skipped. Null when none.
    CGrabHandle* HitTest(const C2iVector& point) const;
    // Draws every handle neither not drawn nor disabled of the tables neither not drawn nor
    // disabled, in registration order; the first non-zero answer ends the pass.
    int32_t DrawAll(C3dDraw& view);
    // The handle under the point takes the press: its answer (0 makes it the active handle);
    // 1 when there is none.
    int32_t MouseDown(C3dDraw& view, const C2iVector& point);
    // 1 without an active handle, else 0 whatever the handle answered.
    int32_t Drag(C3dDraw& view, const C2iVector& point);
    // Ends the active handle's gesture; 0.
    int32_t MouseUp(C3dDraw& view, const C2iVector& point);
    bool TablesValid() const;

    CGrabHandleTable& OwnTable() { return own_; }
    CGrabHandle* ActiveHandle() const { return active_; }
    uint32_t TableCount() const { return tables_.Used(); }
    bool Holds(const CGrabHandleTable* table) const;

private:
    CGrabHandleTable own_;
    CDynTable<CGrabHandleTable*> tables_;
    CGrabHandle* active_ = nullptr;
};
