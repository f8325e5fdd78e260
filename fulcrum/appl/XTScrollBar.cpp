/*
 * Runs a scroll bar made of two arrows and a scrubber. Creation lays the three regions out from
 * the client rectangle and loads their bitmaps from a scroll bar property. A press is tested
 * against those regions, sets the pressed state and moves the position by one, and painting picks
 * the arrow bitmaps by that state. Changes of the position keep it between min_ and max_; arrow
 * steps notify the parent, while SetPos and SetRange only ask for a repaint.
 */
#include "fulcrum/appl/XTScrollBar.h"

#include "fulcrum/appl/GfxContext.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTProperty.h"

namespace {

constexpr float kThird = 1.0f / 3.0f;      // 0.33333334
constexpr float kTwoThirds = 2.0f / 3.0f;  // 0.6666667

} // namespace

int32_t CXTScrollBar::Create(const CCreateParms& parms)
{
    // The style bits go in before the base creation, so they are already set when it runs.
    uint32_t bits = 0;
    if (parms.Style() && parms.Style()->GetStyle(CCtrlStyle::kScrollBarStyle, bits) == 0)
        SetStyle(CCtrlStyle::kScrollBarStyle, bits);
    return CXTControl::Create(parms);
}

// ---- Styles, range and position ------------------------------------------------------------------

int32_t CXTScrollBar::SetStyle(uint16_t kind, uint32_t bits)
{
    if (kind == CCtrlStyle::kScrollBarStyle) {
        sbStyle_ |= bits;
        return 0;
    }
    return kind == CCtrlStyle::kControlStyle ? CXTControl::SetStyle(kind, bits) : 16;
}

bool CXTScrollBar::HasStyle(uint16_t kind, uint32_t bits) const
{
    if (kind == CCtrlStyle::kScrollBarStyle)
        return HasScrollbarStyle(bits);
    return kind == CCtrlStyle::kControlStyle && CXTControl::HasStyle(kind, bits);
}

int32_t CXTScrollBar::RemoveStyle(uint16_t kind, uint32_t bits)
{
    if (kind == CCtrlStyle::kScrollBarStyle)
        sbStyle_ &= ~bits;
    else if (kind == CCtrlStyle::kControlStyle)
        CXTControl::RemoveStyle(kind, bits);
    return 1;
}

int32_t CXTScrollBar::SetRange(int32_t minimum, int32_t maximum)
{
    if (maximum < minimum)
        return 16;
    if (minimum == min_ && maximum == max_)
        return 0;
    min_ = minimum;
    max_ = maximum;
    // Pulls the position into the new range without telling the parent: position 8 with the range
    // 0 to 5 becomes 5. As the maximum is not below the minimum, the second check cannot undo the
    // first.
    if (pos_ > max_)
        pos_ = max_;
    if (pos_ < min_)
        pos_ = min_;
    Invalidate(nullptr);
    return 0;
}

int32_t CXTScrollBar::GetRange(int32_t& minimum, int32_t& maximum) const
{
    minimum = min_;
    maximum = max_;
    return 0;
}

int32_t CXTScrollBar::SetPos(int32_t position)
{
    // SetRange clamps the position, but here a value outside the range is refused and the old
    // position stays.
    if (position < min_ || position > max_)
        return 16;
    if (position != pos_) {
        pos_ = position;
        Invalidate(nullptr);
    }
    return 0;
}

void CXTScrollBar::IncrPosition()
{
    if (pos_ >= max_)
        return;
    // The position already holds its new value when the parent is told. At the maximum nothing
    // changes and nothing is sent.
    ++pos_;
    CXTScrollBarNotifyMsg moved(CtrlID(), kPositionChanged);
    NotifyParent(moved);
}

void CXTScrollBar::DecrPosition()
{
    if (pos_ <= min_)
        return;
    --pos_;
    CXTScrollBarNotifyMsg moved(CtrlID(), kPositionChanged);
    NotifyParent(moved);
}

// ---- Regions -------------------------------------------------------------------------------------

int32_t CXTScrollBar::InitCtrlRgns()
{
    CRect client;
    if (GetClientRect(client) != 0)
        return 1; // "unable to get client rectangle"
    const float W = client.right, H = client.bottom;
    if (IsHorz()) {
        // A long bar gets square arrows: width 300 and height 20 give arrows at 280 to 300 and 0
        // to 20, with the scrubber from 21 to 279. Once the height reaches a third of the width,
        // the bar is split in thirds: 30 by 20 gives arrows at 20 to 30 and 0 to 10, with the
        // scrubber from 11 to 19.
        if (H < W * kThird) {
            rgn_[kDecrArrow] = CRect(0, W - H, H, W);
            rgn_[kIncrArrow] = CRect(0, 0, H, H);
            rgn_[kScrubber] = CRect(0, H + 1, H, W - H - 1);
        } else {
            rgn_[kDecrArrow] = CRect(0, W * kTwoThirds, H, W);
            rgn_[kIncrArrow] = CRect(0, 0, H, W * kThird);
            rgn_[kScrubber] = CRect(0, W * kThird + 1, H, W * kTwoThirds - 1);
        }
    } else {
        // The same split along the height, but here the decrement arrow has the low coordinates
        // and the increment arrow the high ones, the reverse of the horizontal bar.
        if (W < H * kThird) {
            rgn_[kDecrArrow] = CRect(0, 0, W, W);
            rgn_[kIncrArrow] = CRect(H - W, 0, H, W);
            rgn_[kScrubber] = CRect(W + 1, 0, H - W - 1, W);
        } else {
            rgn_[kDecrArrow] = CRect(0, 0, H * kThird, W);
            rgn_[kIncrArrow] = CRect(H * kTwoThirds, 0, H, W);
            rgn_[kScrubber] = CRect(H * kThird + 1, 0, H * kTwoThirds - 1, W);
        }
    }
    return 0;
}

int32_t CXTScrollBar::SetCtrlRgnRect(int32_t region, const CRect& rect)
{
    if (region < 0 || region > 2)
        return 1;
    rgn_[region] = rect;
    return 0;
}

int32_t CXTScrollBar::GetCtrlRgnRect(int32_t region, CRect& rect) const
{
    if (region < 0 || region > 2)
        return 1;
    rect = rgn_[region];
    return 0;
}

int32_t CXTScrollBar::RgnFromPt(const C2Vector& local) const
{
    // The lowest region index wins if rectangles overlap; a point inside the one-unit gap beside
    // the scrubber belongs to no region.
    for (int32_t r = 0; r < 3; ++r) {
        if (rgn_[r].Encloses(local))
            return r;
    }
    return kNoRgn;
}

// ---- Creation, bitmaps and painting ----------------------------------------------------------------

int32_t CXTScrollBar::OnCreate(CXTCreateCtrlMsg& msg)
{
    InitCtrlRgns();
    // The type test guards the cast: of the classes in XTProperty.h, only the scroll bar property
    // answers yes to 3.
    if (CXTPropBase* property = msg.Property(); property && property->IsOfType(3)) {
        const auto& bar = static_cast<const CXTScrollBarProp&>(*property);
        LoadIncrArrowBitmaps(bar);
        LoadDecrArrowBitmaps(bar);
        LoadScrubberBitmaps(bar);
    }
    return 0;
}

int32_t CXTScrollBar::OnDestroy(CXTDestroyCtrlMsg&)
{
    DestroyIncrArrowBitmaps();
    DestroyDecrArrowBitmaps();
    DestroyScrubberBitmaps();
    return 0;
}

void CXTScrollBar::Load_(const CXTScrollBarProp& property, int32_t region, int32_t setting,
                         CXPSmartPtr<CGfxBitmap>& slot)
{
    // Emptied first, so a failure below leaves an empty slot, which Draw_ skips, and not the
    // previous bitmap.
    slot.Reset();
    const char* name = property.GetBmp(region, setting);
    const uint32_t gfx = OwnerCanvas() ? OwnerCanvas()->GfxInterface() : 0;
    CGfxBitmap* bitmap = nullptr;
    if (!name || !*name || XTLoadGfxBitmap(gfx, property.ResEnv(), name, bitmap) != 0 || !bitmap)
        return;
    // The slot's reference becomes the only one.
    slot = bitmap;
    bitmap->Release();
}

void CXTScrollBar::LoadIncrArrowBitmaps(const CXTScrollBarProp& property)
{
    Load_(property, CXTScrollBarProp::kIncrArrow, 0, incr_[0]);
    Load_(property, CXTScrollBarProp::kIncrArrow, 1, incr_[1]);
    // Without a pressed bitmap the arrow shares the normal one and looks the same when pressed.
    if (!incr_[1])
        incr_[1] = incr_[0];
}

void CXTScrollBar::LoadDecrArrowBitmaps(const CXTScrollBarProp& property)
{
    Load_(property, CXTScrollBarProp::kDecrArrow, 0, decr_[0]);
    Load_(property, CXTScrollBarProp::kDecrArrow, 1, decr_[1]);
    if (!decr_[1])
        decr_[1] = decr_[0];
}

void CXTScrollBar::LoadScrubberBitmaps(const CXTScrollBarProp& property)
{
    // Setting 3 is the one scrubber slot that is loaded here and drawn by DrawScrubber, whatever
    // the state.
    Load_(property, CXTScrollBarProp::kScrubber, 3, scrub_[3]);
}

void CXTScrollBar::DestroyIncrArrowBitmaps()
{
    for (auto& slot : incr_)
        slot.Reset();
}

void CXTScrollBar::DestroyDecrArrowBitmaps()
{
    for (auto& slot : decr_)
        slot.Reset();
}

void CXTScrollBar::DestroyScrubberBitmaps()
{
    for (auto& slot : scrub_)
        slot.Reset();
}

void CXTScrollBar::Draw_(CGfxContext& context, int32_t region, CGfxBitmap* bitmap)
{
    CRect rect;
    if (!bitmap || GetCtrlRgnRect(region, rect) != 0)
        return;
    const CRect source(0, 0, float(bitmap->Height()), float(bitmap->Width()));
    context.DrawBitmap(*bitmap, source, rect);
}

void CXTScrollBar::DrawIncrArrow(CGfxContext& context)
{
    const int32_t setting = state_ == kIncrPressed ? 1 : state_ == kIncrSetting2 ? 2 : 0;
    Draw_(context, kIncrArrow, incr_[setting].Get());
}

void CXTScrollBar::DrawDecrArrow(CGfxContext& context)
{
    const int32_t setting = state_ == kDecrPressed ? 1 : state_ == kDecrSetting2 ? 2 : 0;
    Draw_(context, kDecrArrow, decr_[setting].Get());
}

void CXTScrollBar::DrawScrubber(CGfxContext& context)
{
    Draw_(context, kScrubber, scrub_[3].Get());
}

int32_t CXTScrollBar::OnPaint(CXTPaintMsg& msg)
{
    if (!IsValid() || !IsVisible())
        return kXTNotHandled;
    CGfxContext& context = msg.Context();
    // EndPaint runs only after a BeginPaint that returned 0. The answer to the message is the same
    // whether or not anything was drawn.
    if (BeginPaint(context) == 0) {
        DrawScrubber(context);
        DrawIncrArrow(context);
        DrawDecrArrow(context);
        EndPaint(context);
    }
    return kXTNotHandled;
}

// ---- Mouse ---------------------------------------------------------------------------------------

C2Vector CXTScrollBar::Local_(const CXTMouseMsg& msg) const
{
    // The regions are in local coordinates, so the mouse point must be converted before the hit
    // test.
    C2Vector p(float(msg.x()), float(msg.y()));
    CanvasToLocal(p);
    return p;
}

int32_t CXTScrollBar::OnLButtonDown(CXTLButtonDownMsg& msg)
{
    if (!IsVisible())
        return kXTNotHandled;
    const int32_t before = state_;
    switch (RgnFromPt(Local_(msg))) {
    case kDecrArrow:
        state_ = kDecrPressed;
        DecrPosition();
        break;
    case kIncrArrow:
        state_ = kIncrPressed;
        IncrPosition();
        break;
    default:
        state_ = kNormal;
        break;
    }
    // A press outside both arrows has set the state to normal; a repaint is asked for here only
    // when the state differs from the one before the press.
    if (state_ != before)
        Invalidate(nullptr);
    return 0;
}

int32_t CXTScrollBar::Release_(const CXTMouseMsg& msg)
{
    if (!IsVisible())
        return kXTNotHandled;
    const int32_t region = RgnFromPt(Local_(msg));
    // Serves both button release and mouse move. Over either arrow a state other than normal ends;
    // elsewhere the state stays, and the answer is still 0.
    if ((region == kDecrArrow || region == kIncrArrow) && state_ != kNormal) {
        state_ = kNormal;
        Invalidate(nullptr);
    }
    return 0;
}

int32_t CXTScrollBar::OnLButtonUp(CXTLButtonUpMsg& msg)
{
    return Release_(msg);
}

int32_t CXTScrollBar::OnMouseMove(CXTMouseMoveMsg& msg)
{
    return Release_(msg);
}
