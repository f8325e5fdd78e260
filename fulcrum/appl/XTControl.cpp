/*
 * Implements a control: a rectangle on a canvas that can hold child controls and passes messages
 * down to them. Create places it under a parent control or directly on the canvas, and Destroy
 * takes it out again and may delete it. Its rectangle is kept in canvas coordinates at every
 * depth, so hit tests, clipping and repaints need no walk up the parents. OnMsg tries the
 * control's own handlers first and then the children, while mouse messages reach only children
 * under the point.
 */
#include "fulcrum/appl/XTControl.h"

#include "fulcrum/appl/GfxContext.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTCtrlMgr.h"
#include "fulcrum/appl/XTGlobals.h"
#include "fulcrum/core/XPException.h"

#include <cmath>
#include <new>

namespace {

int32_t XTControlTrunc(float v)
{
    return int32_t(std::trunc(v));
}

// Each edge goes toward zero, so 10.9 becomes 10 and -1.5 becomes -1.
CiRect Truncated(const CRect& r)
{
    return CiRect(XTControlTrunc(r.top), XTControlTrunc(r.left), XTControlTrunc(r.bottom), XTControlTrunc(r.right));
}

} // namespace

// ---- Styles and conditions ------------------------------------------------------------------------

CCtrlStyle::CCtrlStyle(std::initializer_list<uint32_t> pairs)
{
    // The list reads kind, bits, kind, bits, and ends at sm_kTypeNone or at its own end.
    // {kControlStyle, 0x3, sm_kTypeNone} gives one entry, {kControlStyle} alone gives none. The
    // test for a missing partner also keeps the step of 2 from passing the end.
    for (auto it = pairs.begin(); it != pairs.end() && *it != sm_kTypeNone; it += 2) {
        if (it + 1 == pairs.end())
            break; // a kind without its bits
        entries_.push_back(SEntry{uint16_t(*it), *(it + 1)});
    }
}

// The first entry of a kind wins when it is listed twice. For a kind that is not listed, bits
// keeps the caller's value.
int32_t CCtrlStyle::GetStyle(uint16_t kind, uint32_t& bits) const
{
    for (const SEntry& e : entries_) {
        if (e.kind == kind) {
            bits = e.bits;
            return 0;
        }
    }
    return 1;
}

bool CXTCtrlMsgCond::CanSendMsg(CXTControl*)
{
    return true;
}

bool CXTCtrlMsgPtInCond::CanSendMsg(CXTControl* control)
{
    return control && control->PtInControl(point_);
}

// ---- Creation parameters ----------------------------------------------------------------------------

CXTControl::CCreateParms::CCreateParms(uint32_t ctrlId, const CRect& rect, CXTCanvas* owner, const CCtrlStyle* style,
                                       CXTPropBase* property)
    : ctrlId_(ctrlId), rect_(rect), owner_(owner), parent_(nullptr), property_(property), style_(style)
{
}

// The canvas is taken from the parent, so both cannot disagree. A null parent leaves both null,
// and Create then fails because there is nothing to join.
CXTControl::CCreateParms::CCreateParms(uint32_t ctrlId, const CRect& rect, CXTControl* parent,
                                       const CCtrlStyle* style, CXTPropBase* property)
    : ctrlId_(ctrlId),
      rect_(rect),
      owner_(parent ? parent->OwnerCanvas() : nullptr),
      parent_(parent),
      property_(property),
      style_(style)
{
}

// ---- Life ---------------------------------------------------------------------------------------------

CXTControl::CXTControl(const CXTControl&) : CMsgTarget()
{
    throw CXPRunTimeError("CXTControl copy constructor shouldn't be used");
}

CXTControl::~CXTControl()
{
    deleting_ = 1; // references dropped from here on must not delete it again
    // Called from the destructor, OnMsg inside Destroy is the version of this class and handlers
    // of a derived class no longer run. A derived control that needs its destroy message must be
    // destroyed before it is deleted.
    Destroy();
    DestroyCtrlMgr(children_);
}

int32_t CXTControl::Release()
{
    if (--refCount_ > 0)
        return refCount_;
    refCount_ = 0;
    if (!deleting_)
        delete this;
    return 0;
}

// The style bits and the canvas rectangle are in place before the create message goes out, so its
// handler can rely on them. Joining the parent or canvas comes last, and its failure makes the
// whole creation fail.
int32_t CXTControl::Create(const CCreateParms& parms)
{
    if (valid_)
        return 1; // created already
    ctrlId_ = parms.ControlID();
    rect_ = parms.ControlRect();
    owner_ = parms.OwnerCanvas();
    parent_ = parms.ParentControl();
    auto fail = [this]() {
        valid_ = 0;
        DestroyCtrlMgr(children_);
        owner_ = nullptr;
        parent_ = nullptr;
        ctrlId_ = 0;
        return 1;
    };
    uint32_t bits = 0;
    if (parms.Style() && parms.Style()->GetStyle(CCtrlStyle::kControlStyle, bits) == 0)
        SetStyle(CCtrlStyle::kControlStyle, bits);
    if (parent_) {
        if (!parent_->IsValid())
            return fail(); // "Parent control not valid"
        // The given rectangle is relative to the parent. With the parent's top at 20 and left at
        // 10, {5, 5, 25, 45} becomes {25, 15, 45, 55}.
        parent_->LocalToCanvas(rect_);
    }
    if (CreateCtrlMgr(children_) != 0)
        return fail(); // "control manager creation error"
    // Set before the message, and after the control manager is made, so that the create handler
    // can already add children: their Create refuses a parent that is not valid, and AddChild
    // needs children_.
    valid_ = 1;
    CXTCreateCtrlMsg created(parms.Property());
    OnMsg(created);
    // A parent takes precedence over the canvas; with neither the answer is 1.
    const int32_t joined = parent_ ? parent_->AddChild(this) : owner_ ? owner_->AddControl(this) : 1;
    if (joined != 0)
        return fail(); // "unable to add as a child"
    return 0;
}

int32_t CXTControl::Destroy()
{
    if (!valid_)
        return 0;
    // Leaving the parent or canvas below may drop the last reference held elsewhere, and the rest
    // of this method still uses the members.
    AddRef(); // alive until the end of this call
    // A canvas never keeps its capture on a control that is gone.
    if (owner_ && owner_->GetCapture() == this)
        owner_->SetCapture(nullptr);
    if (parent_)
        parent_->RemoveChild(this);
    else if (owner_)
        owner_->RemoveControl(this);
    // Sent after the control has left its parent, but while parent_, owner_, ctrlId_ and the
    // children are still set, so the handler can use them.
    CXTDestroyCtrlMsg destroyed;
    OnMsg(destroyed);
    if (children_) {
        // children_ stays set during this call because a child being destroyed calls RemoveChild
        // on its parent.
        children_->DestroyAll();
        DestroyCtrlMgr(children_);
    }
    parent_ = nullptr;
    owner_ = nullptr;
    ctrlId_ = 0;
    valid_ = 0;
    Release(); // may delete this control: nothing may follow
    return 0;
}

int32_t CXTControl::CreateCtrlMgr(CXTCtrlMgr*& manager)
{
    return CXTCtrlMgr::MakeNew(manager);
}

int32_t CXTControl::DestroyCtrlMgr(CXTCtrlMgr*& manager)
{
    return CXTCtrlMgr::DestroyMade(manager);
}

// ---- Place and style ------------------------------------------------------------------------------------

int32_t CXTControl::SetCtrlRect(const CRect& rect)
{
    // Takes a rectangle relative to the parent, while GetCtrlRect answers canvas coordinates. The
    // two do not round-trip for a child: under a parent at left 10, a left of 5 is kept as 15, and
    // setting that 15 again would give 25. Children keep the canvas coordinates they had.
    rect_ = rect;
    if (parent_)
        parent_->LocalToCanvas(rect_);
    return 0;
}

int32_t CXTControl::GetCtrlRect(CRect& rect)
{
    rect = rect_;
    return 0;
}

int32_t CXTControl::GetClientRect(CRect& rect)
{
    rect = CRect(0, 0, (rect_.bottom - rect_.top) - 1, (rect_.right - rect_.left) - 1);
    return 0;
}

int32_t CXTControl::SetCtrlID(uint32_t)
{
    return 0;
}

int32_t CXTControl::SetStyle(uint16_t kind, uint32_t bits)
{
    if (kind != CCtrlStyle::kControlStyle)
        return 16;
    // Bits are added to those already set; clearing them takes RemoveStyle.
    style_ |= bits;
    return 0;
}

bool CXTControl::HasStyle(uint16_t kind, uint32_t bits) const
{
    return kind == CCtrlStyle::kControlStyle && HasCtrlStyle_(bits);
}

int32_t CXTControl::RemoveStyle(uint16_t kind, uint32_t bits)
{
    if (kind == CCtrlStyle::kControlStyle)
        style_ &= ~bits;
    return 1;
}

// The integer forms truncate the control's origin first, so a left of 10.6 moves a point by 10.
// CanvasToLocal truncates the same way, which makes the integer round trip exact.
void CXTControl::LocalToCanvas(C2iVector& point) const
{
    point.x += XTControlTrunc(rect_.left);
    point.y += XTControlTrunc(rect_.top);
}

void CXTControl::LocalToCanvas(CiRect& rect) const
{
    rect.Offset(XTControlTrunc(rect_.left), XTControlTrunc(rect_.top));
}

void CXTControl::LocalToCanvas(C2Vector& point) const
{
    point.x += rect_.left;
    point.y += rect_.top;
}

void CXTControl::LocalToCanvas(CRect& rect) const
{
    rect.top += rect_.top;
    rect.left += rect_.left;
    rect.bottom += rect_.top;
    rect.right += rect_.left;
}

void CXTControl::CanvasToLocal(C2iVector& point) const
{
    point.x -= XTControlTrunc(rect_.left);
    point.y -= XTControlTrunc(rect_.top);
}

void CXTControl::CanvasToLocal(CiRect& rect) const
{
    rect.Offset(-XTControlTrunc(rect_.left), -XTControlTrunc(rect_.top));
}

void CXTControl::CanvasToLocal(C2Vector& point) const
{
    point.x -= rect_.left;
    point.y -= rect_.top;
}

void CXTControl::CanvasToLocal(CRect& rect) const
{
    rect.top -= rect_.top;
    rect.left -= rect_.left;
    rect.bottom -= rect_.top;
    rect.right -= rect_.left;
}

// Takes a canvas point. All four edges are outside: with left 10 and right 20, whole-number
// positions 11 to 19 hit. A point on an edge shared by two neighbours belongs to neither.
bool CXTControl::PtInControl(const C2Vector& point) const
{
    return rect_.left < point.x && point.x < rect_.right && rect_.top < point.y && point.y < rect_.bottom;
}

// ---- Children, timers, drawing --------------------------------------------------------------------------

int32_t CXTControl::AddChild(CXTControl* control)
{
    if (!control)
        return 16;
    return children_ ? children_->Add(control) : 1;
}

int32_t CXTControl::RemoveChild(CXTControl* control)
{
    if (!control)
        return 16;
    return children_ ? children_->Remove(control) : 1;
}

CXTControl* CXTControl::ChildFromID(const uint32_t& ctrlId) const
{
    return children_ ? children_->GetControlFromID(ctrlId) : nullptr;
}

void CXTControl::Invalidate(const CRect* rect)
{
    if (!owner_ || !IsVisible())
        return;
    const CiRect whole = Truncated(rect_);
    if (!rect) {
        owner_->Invalidate(&whole);
        return;
    }
    // The given rectangle is local and is cut to the control, so a control cannot ask for a
    // repaint beyond itself. In a control at {10, 10, 50, 90}, {0, 0, 100, 20} moves to {10, 10,
    // 110, 30} and is cut to {10, 10, 50, 30}.
    CiRect area = Truncated(*rect);
    LocalToCanvas(area);
    area = CiRect::Intersection(area, whole);
    owner_->Invalidate(&area);
}

int32_t CXTControl::SetTimer(uint32_t timerId, uint32_t elapse, int32_t& handle)
{
    handle = 0;
    if (!owner_)
        return 1;
    // The timer runs in the canvas's event handler, with this control as the target of its
    // messages.
    return owner_->SetTimer(this, timerId, elapse, handle);
}

int32_t CXTControl::KillTimer(int32_t& handle)
{
    if (!owner_)
        return 1;
    const int32_t r = owner_->KillTimer(handle);
    if (r == 0)
        handle = 0;
    return r;
}

int32_t CXTControl::DispatchMsgToChildren(CXTMsg& msg, uint32_t flags)
{
    CXTCtrlMsgCond all;
    return DispatchMsgToChildren(msg, flags, all);
}

int32_t CXTControl::DispatchMsgToChildren(CXTMsg& msg, uint32_t flags, CXTCtrlMsgCond& condition)
{
    return children_ ? children_->SendMsg(msg, flags, condition) : kXTNotHandled;
}

// The clip is the overlap of the control with the current one, so a nested control can narrow the
// area but not widen it. Both queries come before the push, so their failures have nothing to pop.
// After a 0 the caller owes one EndPaint; after a 1 it owes none.
int32_t CXTControl::BeginPaint(CGfxContext& context)
{
    CRect control, clip;
    if (GetCtrlRect(control) != 0)
        return 1; // "unable to get the control rectangle"
    if (context.GetClippingRect(clip) != 0)
        return 1; // "unable to get current clipping rectangle"
    if (context.PushAttrib(CGfxContext::kAllAttribs) != 0)
        return 1; // "error pushing attributes"
    // The attributes go back when the rest fails, so that every push has its pop.
    if (context.SetClippingRect(CRect::Intersection(control, clip)) != 0 ||
        context.SetOrigin(C2Vector(control.left, control.top)) != 0) {
        context.PopAttrib(CGfxContext::kAllAttribs);
        return 1; // "unable to set the clipping rectangle", "unable to set the context origin"
    }
    return 0;
}

int32_t CXTControl::EndPaint(CGfxContext& context)
{
    return context.PopAttrib(CGfxContext::kAllAttribs);
}

// Goes one level up: to the parent control if there is one, else to the canvas. Whether it climbs
// further is up to the receiver.
int32_t CXTControl::NotifyParent(CXTNotifyMsg& msg)
{
    if (parent_)
        return parent_->OnMsg(msg);
    if (owner_)
        return XTSendMsg(static_cast<CMsgTarget*>(owner_), msg);
    return kXTNotHandled;
}

// ---- Messages ---------------------------------------------------------------------------------------------

int32_t CXTControl::OnMsg(CXTMsg& msg)
{
    const bool builtIn = msg.MsgClass() == kXTBuiltInClass;
    // These two pass even when CanProcessMsg refuses, since the control must hear of its own
    // creation and destruction in any state. They are not forwarded: each child gets its own.
    if (builtIn && (msg.Msg() == kXTCreateCtrl || msg.Msg() == kXTDestroyCtrl))
        return CMsgTarget::OnMsg(msg);
    if (!CanProcessMsg())
        return kXTNotHandled;
    const int32_t r = CMsgTarget::OnMsg(msg);
    if (r != kXTNotHandled)
        return r;
    if (builtIn) {
        switch (msg.Msg()) {
        case kXTLButtonDown:
        case kXTLButtonUp:
        case kXTMouseMove:
        case kXTMouseDragged:
            return kXTNotHandled; // their handlers offered them to the children already
        case kXTMouseEnter:
        case kXTMouseExit:
            // OnMouseEnter and OnMouseExit below make the same check; this one also serves a
            // derived control whose handler replaces them and answers kXTNotHandled. The cast
            // guards against a message that carries the number but is of another type.
            if (auto* mouse = dynamic_cast<CXTMouseMsg*>(&msg); mouse && children_)
                children_->CheckMouseEnterExit(Point_(*mouse));
            return kXTNotHandled;
        default:
            break;
        }
    }
    // Reached by messages of other classes too, whose numbers are not compared with the built-in
    // ones.
    return DispatchMsgToChildren(msg, 0);
}

// Shared path of the four button and move handlers. Moves pass true, so children get their enter
// and exit messages before the move itself; buttons pass false and leave that state alone.
// CanProcessMsg is tested again because a handler can be called without going through OnMsg.
int32_t CXTControl::OfferAt_(CXTMouseMsg& msg, bool checkEnterExit)
{
    if (!CanProcessMsg())
        return kXTNotHandled;
    const C2Vector point = Point_(msg);
    if (checkEnterExit && children_)
        children_->CheckMouseEnterExit(point);
    CXTCtrlMsgPtInCond under(point);
    return DispatchMsgToChildren(msg, 0, under);
}

int32_t CXTControl::OnLButtonDown(CXTLButtonDownMsg& msg)
{
    return OfferAt_(msg, false);
}

int32_t CXTControl::OnLButtonUp(CXTLButtonUpMsg& msg)
{
    return OfferAt_(msg, false);
}

int32_t CXTControl::OnMouseMove(CXTMouseMoveMsg& msg)
{
    return OfferAt_(msg, true);
}

int32_t CXTControl::OnMouseDragged(CXTMouseDraggedMsg& msg)
{
    return OfferAt_(msg, true);
}

int32_t CXTControl::OnMouseEnter(CXTMouseEnterMsg& msg)
{
    if (!CanProcessMsg())
        return kXTNotHandled;
    // Set before the children are checked, so that their handlers already find this control
    // entered.
    mouseIn_ = 1;
    if (children_)
        children_->CheckMouseEnterExit(Point_(msg));
    return kXTNotHandled;
}

int32_t CXTControl::OnMouseExit(CXTMouseExitMsg& msg)
{
    if (!CanProcessMsg())
        return kXTNotHandled;
    // Cleared first for the same reason; the children are then checked against the exit point, so
    // that those the pointer has left can be told.
    mouseIn_ = 0;
    if (children_)
        children_->CheckMouseEnterExit(Point_(msg));
    return kXTNotHandled;
}

int32_t CXTControl::OnPaint(CXTPaintMsg& msg)
{
    if (!CanProcessMsg())
        return kXTNotHandled;
    return DispatchMsgToChildren(msg, CXTCtrlMgr::kOldestFirst);
}
