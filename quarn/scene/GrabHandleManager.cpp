/*
 * Handles are hit-tested, drawn and dragged through a manager that walks its list of registered
 * tables. Registration is held on both sides, in the manager's list and in the table's manager_
 * pointer, and the destructor of either side cuts the link. A press picks a handle by hit test
 * and, if the handle answers 0, keeps it in active_; later drags and the release go to that handle
 * wherever the pointer is. The highlight frame bypasses the manager and works from two static
 * fields shared by all framed handles.
 */
#include "quarn/scene/GrabHandleManager.h"

#include <algorithm>

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "platform/GdiDraw.h"
#include "quarn/scene/3dDraw.h"

namespace {
uint32_t gGrabHandleCounter = 0;
}

SHandleHighlightSurface CFramedHandle::sSurface;
CiRect CFramedHandle::sHighlight;

// Serials count up from 0 in construction order; a handle filled by CopyInto gives up its own for
// that of its source.
CGrabHandle::CGrabHandle() : serial(gGrabHandleCounter++) {}

bool CGrabHandle::HitTest(const C2iVector& p) const
{
    // With left 10 and right 14, x from 8 to 16 hits.
    return p.x > rect.left - 3 && p.x < rect.right + 3 && p.y > rect.top - 3 && p.y < rect.bottom + 3;
}

CGrabHandle* CGrabHandle::CopyInto(CGrabHandle* target) const
{
    if (target) {
        target->rect = rect;
        target->notDrawn = notDrawn;
        target->disabled = disabled;
        target->serial = serial;
    }
    return target;
}

int32_t CGrabHandle::Draw(C3dDraw& view)
{
    if (disabled)
        return kNoErr;
    const uint32_t colour = view.currentColour;
    // The edges may come in either order, so they are sorted before any strip is built.
    const int32_t top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
    const int32_t left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
    // Lines are kept one pixel inside the view image's edges.
    const auto strip = [&](int32_t t, int32_t l, int32_t b, int32_t r) {
        const CiRect cut(std::max(t, 1), std::max(l, 1), std::min(b, view.height - 2), std::min(r, view.width - 2));
        // Edges are inclusive, so equal ones still make a strip one pixel thick; crossed ones mean
        // the strip lies wholly outside the permitted area.
        if (cut.top <= cut.bottom && cut.left <= cut.right)
            view.FillRect(cut, colour);
    };
    if (!hollow) {
        strip(top, left, bottom, right);
        return kNoErr;
    }
    // The outline: one-pixel strips along the four edges.
    strip(top, left, top, right);
    strip(top, right, bottom, right);
    strip(bottom, left, bottom, right);
    strip(top, left, bottom, left);
    return kNoErr;
}

int32_t CFramedHandle::DrawHighlight(bool on)
{
    const SHandleHighlightSurface& s = sSurface;
    if (!s.window || !s.view)
        return kNoErr;
    HDC dc = s.window->DrawingDest();
    if (!dc)
        return kNoErr;
    const CiRect v = s.view->Translate(s.view->LocalLocation(), nullptr);
    if (on) {
        const CiRect r = s.view->Translate(rect, nullptr);
        // The right edge is made exclusive here, while the bottom stays inclusive until the RECT
        // adds 1. A square from 10 to 14 both ways gives the RECT 8, 8, 17, 17, and FrameRect
        // leaves out the far edges, so pixels 8 to 16 are framed.
        CiRect f(r.top - 2, r.left - 2, r.bottom + 2, r.right + 3);
        f.left = std::max(f.left, v.left + 1);
        f.right = std::min(f.right, v.right - 1);
        f.top = std::max(f.top, v.top + 1);
        f.bottom = std::min(f.bottom, v.bottom - 1);
        sHighlight = f;
        const RECT frame{f.left, f.top, f.right, f.bottom + 1};
        platform::FrameRect(dc, frame, platform::GetStockBrush(platform::BLACK_BRUSH));
    } else if (sHighlight.top < sHighlight.bottom && sHighlight.left < sHighlight.right) {
        CiRect grown = sHighlight;
        grown.top -= 1;
        grown.left -= 1;
        grown.bottom += 1;
        grown.right += 1;
        if (s.image) {
            CiRect source = grown;
            // The image starts at the view's corner, so the window position of the view is
            // subtracted to find the source pixels.
            source.Offset(-v.left, -v.top);
            s.image->Blit(dc, source, grown);
        }
        // Emptying the rectangle makes a second call with off do nothing.
        sHighlight = CiRect(0, 0, 0, 0);
    }
    s.window->ReleaseDrawingDest(dc);
    return kNoErr;
}

CGrabHandleTable::~CGrabHandleTable()
{
    Unregister();
}

int32_t CGrabHandleTable::Unregister()
{
    return manager_ ? manager_->UnregisterTable(this) : kNoErr;
}

CGrabHandleManager::CGrabHandleManager() : tables_(CDynParms(0, 32))
{
    RegisterTable(&own_);
}

// Members are destroyed in reverse order, so own_ outlives tables_. Clearing its pointer here
// keeps its destructor from calling UnregisterTable on a list that no longer exists.
CGrabHandleManager::~CGrabHandleManager()
{
    // A table registered still must not keep a pointer to a manager that is gone.
    for (uint32_t i = 0; i < tables_.Used(); ++i)
        (*tables_[i])->manager_ = nullptr;
}

int32_t CGrabHandleManager::RegisterTable(CGrabHandleTable* table)
{
    if (!table)
        return kErrInvalidParameter;
    if (table->manager_ == this && Holds(table))
        return kNoErr;
    if (table->manager_ && table->manager_ != this)
        table->manager_->UnregisterTable(table);
    // Cleared before the list grows, so a failed Grow leaves no pointer to a manager that does not
    // list the table.
    table->manager_ = nullptr;
    if (!tables_.Grow(table, 1))
        return kErrOutOfMemory;
    table->manager_ = this;
    return kNoErr;
}

int32_t CGrabHandleManager::UnregisterTable(CGrabHandleTable* table)
{
    if (!table)
        return kErrInvalidParameter;
    // Stands both for a table that is not listed and for a removal that fails.
    int32_t result = kErrGeneric;
    for (uint32_t i = 0; i < tables_.Used(); ++i) {
        if (*tables_[i] != table)
            continue;
        if (tables_.Remove(i, 1))
            result = kNoErr;
        break;
    }
    if (table->manager_ == this)
        table->manager_ = nullptr;
    // A gesture whose handle sits in the removed table is dropped without a MouseUp, so later
    // drags cannot reach a handle through a table that has left.
    if (active_ && result == kNoErr)
        for (uint32_t i = 0; i < table->Used(); ++i)
            if (table->Handle(i) == active_)
                active_ = nullptr;
    return result;
}

bool CGrabHandleManager::Holds(const CGrabHandleTable* table) const
{
    for (uint32_t i = 0; i < tables_.Used(); ++i)
        if (*tables_[i] == table)
            return true;
    return false;
}

CGrabHandle* CGrabHandleManager::HitTest(const C2iVector& point) const
{
    // Counting down tests tables in the reverse of drawing order, so the handles drawn last are
    // hit first. The decrement sits in the test because t is unsigned.
    for (uint32_t t = tables_.Used(); t-- > 0;) {
        const CGrabHandleTable* table = *tables_[t];
        if (table->disabled)
            continue;
        for (uint32_t i = 0; i < table->Used(); ++i) {
            CGrabHandle* h = table->Handle(i);
            if (h && !h->disabled && h->HitTest(point))
                return h;
        }
    }
    return nullptr;
}

int32_t CGrabHandleManager::DrawAll(C3dDraw& view)
{
    for (uint32_t t = 0; t < tables_.Used(); ++t) {
        const CGrabHandleTable* table = *tables_[t];
        if (table->notDrawn || table->disabled)
            continue;
        for (uint32_t i = 0; i < table->Used(); ++i) {
            CGrabHandle* h = table->Handle(i);
            if (!h || h->notDrawn || h->disabled)
                continue;
            if (const int32_t code = h->Draw(view))
                return code;
        }
    }
    return kNoErr;
}

int32_t CGrabHandleManager::MouseDown(C3dDraw& view, const C2iVector& point)
{
    CGrabHandle* h = HitTest(point);
    if (!h) {
        active_ = nullptr;
        return kErrGeneric;
    }
    const int32_t r = h->MouseDown(view, point);
    // Set only after the handle has answered; a handle that declines also ends any earlier
    // gesture.
    active_ = r == kNoErr ? h : nullptr;
    return r;
}

int32_t CGrabHandleManager::Drag(C3dDraw& view, const C2iVector& point)
{
    if (!active_)
        return kErrGeneric;
    active_->Drag(view, point);
    return kNoErr;
}

int32_t CGrabHandleManager::MouseUp(C3dDraw& view, const C2iVector& point)
{
    if (active_) {
        CGrabHandle* h = active_;
        // Cleared before the call, so ActiveHandle() is already null while the handle's MouseUp
        // runs.
        active_ = nullptr;
        h->MouseUp(view, point);
    }
    return kNoErr;
}

bool CGrabHandleManager::TablesValid() const
{
    return own_.IsValid() && tables_.IsValid();
}
