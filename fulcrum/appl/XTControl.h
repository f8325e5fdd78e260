#pragma once
// Controls of the widget layer: rectangles on a widget window that receive its messages, paint
// themselves through a drawing context and may hold child controls. A control belongs to the
// list of its parent or of its window, which holds a reference on it; destroying it takes it
// out of that list and normally deletes it.
//
// Index
//   CCtrlStyle          the style words a control is created with
//   CXTCtrlMsgCond      which controls a message is offered to
//   CXTControl          the control, with its creation parameters CCreateParms

#include "fulcrum/appl/MsgTarget.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class CGfxContext;
class CResourceEnv;
class CXTCanvas;
class CXTControl;
class CXTCtrlMgr;
class CXTPropBase;

// Style words by kind: kind 1 is the control's own style, kind 2 the scroll bar's.
class CCtrlStyle {
public:
    static constexpr uint16_t sm_kTypeNone = 0;
    static constexpr uint16_t kControlStyle = 1;
    static constexpr uint16_t kScrollBarStyle = 2;

    struct SEntry {
        uint16_t kind = 0;
        uint32_t bits = 0;
    };

    CCtrlStyle() = default;
    // (kind, bits) pairs ended by kind 0 (or by the end of the list).
    CCtrlStyle(std::initializer_list<uint32_t> pairs);

    // The bits of the first entry of the kind: 0, or 1 when there is none.
    int32_t GetStyle(uint16_t kind, uint32_t& bits) const;
    int32_t Count() const { return int32_t(entries_.size()); }

private:
    std::vector<SEntry> entries_;
};

// Accepts every control.
class CXTCtrlMsgCond {
public:
    virtual ~CXTCtrlMsgCond() = default;
    virtual bool CanSendMsg(CXTControl* control);
};

// Accepts the controls that contain a point of the canvas.
class CXTCtrlMsgPtInCond : public CXTCtrlMsgCond {
public:
    explicit CXTCtrlMsgPtInCond(const C2Vector& point) : point_(point) {}
    bool CanSendMsg(CXTControl* control) override;

private:
    C2Vector point_;
};

class CXTControl : public CMsgTarget {
public:
    // Control style bits.
    static constexpr uint32_t kVisible = 0x1;

    class CCreateParms {
    public:
        // A control placed on the canvas; the rectangle is in canvas coordinates.
        CCreateParms(uint32_t ctrlId, const CRect& rect, CXTCanvas* owner, const CCtrlStyle* style,
                     CXTPropBase* property);
        // A child control; the rectangle is relative to the parent and the canvas its parent's.
        CCreateParms(uint32_t ctrlId, const CRect& rect, CXTControl* parent, const CCtrlStyle* style,
                     CXTPropBase* property);
        CCreateParms(const CCreateParms&) = default;
        CCreateParms& operator=(const CCreateParms&) = default;
        virtual ~CCreateParms() = default;

        uint32_t ControlID() const { return ctrlId_; }
        const CRect& ControlRect() const { return rect_; }
        CXTCanvas* OwnerCanvas() const { return owner_; }
        CXTControl* ParentControl() const { return parent_; }
        CResourceEnv* ResourceEnv() const { return env_; }
        CXTPropBase* Property() const { return property_; }
        const CCtrlStyle* Style() const { return style_; }

    private:
        uint32_t ctrlId_;
        CRect rect_;
        CXTCanvas* owner_;
        CXTControl* parent_;
        CResourceEnv* env_ = nullptr;
        CXTPropBase* property_; // not owned
        const CCtrlStyle* style_; // not owned
    };

    CXTControl() = default;
    // Raises CXPRunTimeError: a control has one place in one list.
    CXTControl(const CXTControl& other);
    CXTControl& operator=(const CXTControl&) = delete;
    // Destroys the control when it is still valid.
    ~CXTControl() override;

    int32_t AddRef() override { return ++refCount_; }
    // Deletes the control when the count falls from 1 to 0; the new count.
    int32_t Release() override;
    int32_t OnMsg(CXTMsg& msg) override;
    int32_t OnLButtonDown(CXTLButtonDownMsg& msg) override;
    int32_t OnLButtonUp(CXTLButtonUpMsg& msg) override;
    int32_t OnMouseMove(CXTMouseMoveMsg& msg) override;
    int32_t OnMouseDragged(CXTMouseDraggedMsg& msg) override;
    int32_t OnMouseEnter(CXTMouseEnterMsg& msg) override;
    int32_t OnMouseExit(CXTMouseExitMsg& msg) override;
    int32_t OnPaint(CXTPaintMsg& msg) override;

    // Takes its place, style and child list from the parameters, tells itself of its creation
    // and joins its parent or canvas. 1 on failure: no canvas, parent or identifier is kept.
    virtual int32_t Create(const CCreateParms& parms);
    // Leaves its list, tells itself, destroys its children; deletes the control unless another
    // reference holds it. 0; nothing for a control that is not valid.
    virtual int32_t Destroy();
    // The rectangle given relative to the parent, when there is one.
    virtual int32_t SetCtrlRect(const CRect& rect);
    // Canvas coordinates.
    virtual int32_t GetCtrlRect(CRect& rect);
    // {0, 0, height - 1, width - 1}.
    virtual int32_t GetClientRect(CRect& rect);
    // The identifier is fixed by Create: nothing changes.
    virtual int32_t SetCtrlID(uint32_t ctrlId);
    virtual bool IsOfType(uint16_t type) const { return type == 1; }
    // Kind 1 only (16 for others).
    virtual int32_t SetStyle(uint16_t kind, uint32_t bits);
    virtual bool HasStyle(uint16_t kind, uint32_t bits) const;
    // Always 1.
    virtual int32_t RemoveStyle(uint16_t kind, uint32_t bits);
    virtual void LocalToCanvas(C2iVector& point) const;
    virtual void LocalToCanvas(CiRect& rect) const;
    virtual void LocalToCanvas(C2Vector& point) const;
    virtual void LocalToCanvas(CRect& rect) const;
    virtual void CanvasToLocal(C2iVector& point) const;
    virtual void CanvasToLocal(CiRect& rect) const;
    virtual void CanvasToLocal(C2Vector& point) const;
    virtual void CanvasToLocal(CRect& rect) const;
    // Strictly inside: a point on an edge is outside.
    virtual bool PtInControl(const C2Vector& point) const;
    virtual int32_t AddChild(CXTControl* control);
    virtual int32_t RemoveChild(CXTControl* control);
    // A rectangle in local coordinates (null: the whole control), clipped to the control.
    virtual void Invalidate(const CRect* rect);
    virtual int32_t SetTimer(uint32_t timerId, uint32_t elapse, int32_t& handle);
    virtual int32_t KillTimer(int32_t& handle);
    virtual int32_t CreateCtrlMgr(CXTCtrlMgr*& manager);
    virtual int32_t DestroyCtrlMgr(CXTCtrlMgr*& manager);
    virtual int32_t DispatchMsgToChildren(CXTMsg& msg, uint32_t flags);
    virtual int32_t DispatchMsgToChildren(CXTMsg& msg, uint32_t flags, CXTCtrlMsgCond& condition);
    // Clips to the control and moves the origin to its corner, saving every attribute.
    virtual int32_t BeginPaint(CGfxContext& context);
    virtual int32_t EndPaint(CGfxContext& context);
    // The parent's answer, else the canvas's, else 26.
    virtual int32_t NotifyParent(CXTNotifyMsg& msg);
    virtual bool CanProcessMsg() const { return IsVisible(); }

    CXTCanvas* OwnerCanvas() const { return owner_; }
    CXTControl* ParentCtrl() const { return parent_; }
    bool IsValid() const { return valid_ != 0; }
    uint32_t CtrlID() const { return ctrlId_; }
    bool IsMouseIn() const { return mouseIn_ != 0; }
    bool IsVisible() const { return HasCtrlStyle_(kVisible); }
    CXTControl* ChildFromID(const uint32_t& ctrlId) const;
    CXTCtrlMgr* ChildMgr() const { return children_; }
    int32_t RefCount() const { return refCount_; }

private:
    bool HasCtrlStyle_(uint32_t bits) const { return (style_ & bits) == bits; }
    // The point of a mouse message in floats.
    static C2Vector Point_(const CXTMouseMsg& msg) { return C2Vector(float(msg.x()), float(msg.y())); }
    int32_t OfferAt_(CXTMouseMsg& msg, bool checkEnterExit);

    int32_t refCount_ = 0;
    uint32_t ctrlId_ = 0;
    CRect rect_;
    CXTCanvas* owner_ = nullptr;  // not owned
    CXTControl* parent_ = nullptr; // not owned
    uint8_t valid_ = 0;
    CXTCtrlMgr* children_ = nullptr; // owned
    uint8_t mouseIn_ = 0;
    uint32_t style_ = 0;
    uint8_t deleting_ = 0;
};
