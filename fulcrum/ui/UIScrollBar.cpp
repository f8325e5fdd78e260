/*
 * Drives a vertical scroll bar assembled from named child elements, and also a horizontal value
 * bar that shares the same value. Create binds the pieces and lays them out; SetRect measures the
 * track, and UpdateThumb turns value, page and maximum into a thumb position. The pointer
 * procedures are static: they recover their control from the piece's user data, then keep control
 * in a loop until the button is released, sending kScrollChanged as the value moves. Scroll values
 * start at 1, and layout lengths are pixels in the element's local coordinates.
 */
#include "fulcrum/ui/UIScrollBar.h"

#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/WinShim.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

// The arrows and the track answer this once their loop has run. A thumb drag, a value bar and a
// refused press answer 0.
constexpr int32_t kScrollBarHandled = 26;
// Both tables run from the start of the track to its end, and SetupScrollCtrl binds them by
// position, so their order must stay.
constexpr const char* kThumbNames[3] = {"inc tip", "mid", "dec tip"};
constexpr const char* kTrackNames[3] = {"inc tip back", "mid back", "dec tip back"};
// The longest pause of a tracking loop whose pointer stands still, in milliseconds.
constexpr uint32_t kScrollIdleWaitMs = 50;

// Ticks (sixtieths of a second) as milliseconds, rounded up.
uint32_t ScrollTicksToMs(uint32_t ticks)
{
    // Rounding up keeps a wait from ending just short of its tick: 1 tick gives 17 ms, 3 ticks
    // give 50.
    return (ticks * 1000 + 59) / 60;
}

// The scroll bars that live: pieces carry their control as a number, which is believed only
// while that control exists.
std::unordered_set<const CUIScrollBar*>& LivingScrollBars()
{
    static std::unordered_set<const CUIScrollBar*> living;
    return living;
}

// A pixel count from a computed length: truncated, within the range of the coordinates, and
// 0 for what is not a number.
int32_t Pixels(double v)
{
    // Infinity becomes half the integer range, which leaves room to add an offset or a length
    // afterwards. Both comparisons fail for a value that is not a number, which gives 0.
    if (!std::isfinite(v))
        return v > 0 ? std::numeric_limits<int32_t>::max() / 2 : (v < 0 ? -std::numeric_limits<int32_t>::max() / 2 : 0);
    // The clamp comes before the conversion because converting a double outside the integer range
    // is undefined.
    return int32_t(std::clamp(std::trunc(v), -1e9, 1e9));
}

CPlatform* ScrollBarAppl()
{
    return CPlatform::Appl();
}

} // namespace

CUIScrollBar::CUIScrollBar()
{
    LivingScrollBars().insert(this);
}

CUIScrollBar::CUIScrollBar(const CUIScrollBar& other) : CUIControl(other)
{
    *this = other;
    LivingScrollBars().insert(this);
}

CUIScrollBar::~CUIScrollBar()
{
    // From here on FromElement refuses the address, even if a piece still carries it.
    LivingScrollBars().erase(this);
}

CUIScrollBar* CUIScrollBar::FromElement(const CElement* element)
{
    // The address is only compared with the living bars, not followed, until it is known to be one
    // of them.
    auto* bar = element ? reinterpret_cast<CUIScrollBar*>(element->UserData0()) : nullptr;
    return bar && LivingScrollBars().count(bar) ? bar : nullptr;
}

// A missing piece counts as height 0, so the layout sums work for a bar without arrows or tips.
int32_t CUIScrollBar::Height_(const CImElement* piece)
{
    return piece ? piece->Location().Height() : 0;
}

// ---- Creation and binding ---------------------------------------------------------------------------

int32_t CUIScrollBar::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    if (!parent)
        return kErrInvalidParameter;
    SetAttr(kAttrEnabled);
    // Names chosen before Create are kept. The empty ones are filled in here because
    // SetupScrollCtrl passes over an empty name.
    if (barName_.empty())
        SetBarName(nullptr, true);
    if (incName_.empty())
        SetIncArrowName(nullptr, true);
    if (decName_.empty())
        SetDecArrowName(nullptr, true);
    element_ = nullptr;
    CElSystem* children = parent->Descendency();
    CElement* found = nullptr;
    if (children && name && children->FindByName(name, found) == 0)
        element_ = found;
    if (element_)
        element_->SetUserData0(reinterpret_cast<intptr_t>(this));
    SetScroll(value_, false);
    Bind_(canvas, parent, callback);
    SetName(name);
    // The pieces must be bound before SetRect below, which takes the track and tip lengths from
    // their heights.
    SetupScrollCtrl();
    if (element_) {
        const CiRect r = element_->Location();
        SetRect(r.left, r.top, r.right, r.bottom);
        // The bar starts hidden; SetScrollMax and SetScrollPageLen show it when the content is
        // longer than a page.
        element_->Hide(true);
    }
    return 0;
}

void CUIScrollBar::SetupScrollCtrl()
{
    // Attaches the procedure and this control's address to the named child. A child that is
    // missing or is not an image element leaves a null pointer, which the layout skips.
    auto bind = [&](const std::string& name, CElement::TButtonProc proc) -> CImElement* {
        CElement* found = nullptr;
        if (!element_ || name.empty() ||
            CUIHostCanvas::FindGetDescElementProcs(element_, name.c_str(), found, proc, nullptr, nullptr) != 0)
            return nullptr;
        found->SetUserData0(reinterpret_cast<intptr_t>(this));
        return dynamic_cast<CImElement*>(found);
    };
    incArrow_ = bind(incName_, &ScrollIncButton);
    decArrow_ = bind(decName_, &ScrollDecButton);
    incTip_ = bind(kThumbNames[0], &ScrollButton);
    mid_ = bind(kThumbNames[1], &ScrollButton);
    decTip_ = bind(kThumbNames[2], &ScrollButton);
    incTipBack_ = bind(kTrackNames[0], &ScrollBack);
    midBack_ = bind(kTrackNames[1], &ScrollBack);
    decTipBack_ = bind(kTrackNames[2], &ScrollBack);
}

// ---- Values -----------------------------------------------------------------------------------------

float CUIScrollBar::Limited_(float value) const
{
    // A comparison with a value that is not a number is false, so it would otherwise be replaced
    // by the upper limit.
    if (std::isnan(value))
        return 1.0f;
    if (!(value <= Top_()))
        value = Top_();
    // The lower limit is applied last and wins: when Top_() is below 1 or not a number, the result
    // is 1.
    if (!(value >= 1.0f))
        value = 1.0f;
    return value;
}

void CUIScrollBar::SetScrollValue(const float& value)
{
    value_ = Limited_(value);
    UpdateThumb();
}

void CUIScrollBar::SetScrollMax(const float& max)
{
    if (max != max_) {
        max_ = max;
        value_ = Limited_(value_);
        UpdateThumb();
    }
    // Runs even when the maximum is unchanged, so it also undoes an earlier Show. With a page of
    // 10, a maximum of 100 shows the bar and a maximum of 10 hides it.
    Show(!(page_ >= max_));
}

void CUIScrollBar::SetScrollPageLen(const float& page)
{
    if (page != page_) {
        page_ = page;
        UpdateThumb();
    }
    Show(!(page_ >= max_));
}

void CUIScrollBar::Show(bool show)
{
    if (!element_)
        return;
    if (!show) {
        element_->Hide(true);
        return;
    }
    element_->Show(true);
    // Showing the bar does not by itself bring the arrows back: they follow the enabled attribute.
    const bool enabled = IsAttrSet(kAttrEnabled);
    for (CImElement* arrow : {incArrow_, decArrow_}) {
        if (arrow)
            arrow->SetShown(enabled, true);
    }
}

// ---- Layout -----------------------------------------------------------------------------------------

void CUIScrollBar::Place_(CImElement* piece, int32_t top, int32_t height, bool redraw)
{
    if (!piece || !element_)
        return;
    // CiRect takes top, left, bottom, right. Each piece spans the full local width, so callers
    // give only its vertical extent.
    const CiRect local = element_->LocalLocation();
    piece->SetLocation(CiRect(top, local.left, top + height, local.right), redraw);
}

void CUIScrollBar::SetRect(const int32_t& left, const int32_t& top, const int32_t& right, const int32_t& bottom)
{
    if (!element_)
        return;
    element_->SetLocation(CiRect(top, left, bottom, right), true);
    const CiRect local = element_->LocalLocation();
    const int32_t h = bottom - top;
    for (CImElement* piece : {incArrow_, decArrow_, incTip_, mid_, decTip_, incTipBack_, decTipBack_, midBack_}) {
        if (!piece)
            continue;
        piece->SetImFitH(true, false);
        piece->SetImFitV(true, false);
        piece->ImResetRendering();
        piece->Invalidated(true);
    }
    const int32_t incHeight = Height_(incArrow_), decHeight = Height_(decArrow_);
    // The first arrow keeps its own top and is only stretched to the width; the second is moved to
    // the lower end.
    if (incArrow_)
        Place_(incArrow_, incArrow_->Location().top, incHeight, true);
    trackStart_ = incHeight;
    Place_(decArrow_, local.top + h - decHeight, decHeight, true);
    // For a height of 200, arrows of 16 and tips of 4, the track starts at 16 and is 168 long, and
    // freeLength_ is 160, the part shared by the thumb's middle and its travel.
    trackLength_ = h - incHeight - decHeight;
    incTipLength_ = Height_(incTip_);
    decTipLength_ = Height_(decTip_);
    freeLength_ = trackLength_ - incTipLength_ - decTipLength_;

    const double pages = std::ceil(double(max_) / double(page_));
    // A page of 0 makes the quotient infinite or not a number, and the middle then takes the whole
    // free length.
    midLength_ = pages > 0.0 && std::isfinite(pages) ? Pixels(double(freeLength_) / pages) : freeLength_;
    midLength_ = std::max(midLength_, incTipLength_);
    PlaceThumb_(incTip_ ? incTip_->Location().top : trackStart_);

    Place_(incTipBack_, trackStart_, Height_(incTipBack_), true);
    // The background pieces are laid out from their neighbours' edges, so each must be placed
    // before the next is computed; a missing neighbour is replaced by the end of the track or of
    // the bar.
    const int32_t midBackTop = incTipBack_ ? incTipBack_->Location().bottom : trackStart_;
    Place_(midBack_, midBackTop, freeLength_, true);
    const int32_t decTop = decArrow_ ? decArrow_->Location().top : local.top + h;
    Place_(decTipBack_, decTop - Height_(decTipBack_), Height_(decTipBack_), true);
    // Gives the thumb its final length and position from the value, using the track lengths
    // measured above.
    UpdateThumb();
}

void CUIScrollBar::GetRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const
{
    if (!element_)
        return;
    const CiRect r = element_->Location();
    left = r.left, top = r.top, right = r.right, bottom = r.bottom;
}

void CUIScrollBar::Move(int32_t dx, int32_t dy)
{
    if (element_)
        element_->OffsetLocation(C2iVector(dx, dy), true);
}

C2iVector CUIScrollBar::Pos() const
{
    return element_ ? element_->Location().TopLeft() : C2iVector(0, 0);
}

// Without an element the arguments keep what they held, whereas Pos answers (0, 0).
void CUIScrollBar::GetPos(int32_t& x, int32_t& y) const
{
    if (!element_)
        return;
    x = element_->Location().left, y = element_->Location().top;
}

void CUIScrollBar::SetPos(int32_t x, int32_t y)
{
    if (element_)
        element_->SetLocation(C2iVector(x, y), true);
}

// A page of 0, or a max no larger than the page, leaves nothing to scroll through: the thumb
// then fills the track from its start instead of dividing by 0.
void CUIScrollBar::UpdateThumb()
{
    if (!element_)
        return;
    const double max = double(max_), page = double(page_);
    const double share = max > 0.0 ? double(freeLength_) * page / max : double(freeLength_);
    // The middle is never shorter than the first tip. With a free length of 160, a page of 1 in
    // 1000 gives 1 pixel after rounding up, which a tip of 4 raises to 4.
    midLength_ = std::max(Pixels(std::ceil(share)), incTipLength_);
    const double pages = page > 0.0 ? std::ceil(max / page) * page : 0.0;
    const double span = max - page;
    int32_t top = trackStart_;
    if (pages != 0.0 && std::isfinite(pages) && span > 0.0) {
        const double room = double(trackLength_ - decTipLength_ - midLength_ - incTipLength_);
        // Value 1 puts the thumb at the start of the track. With a track of 168 from 16, tips of
        // 4, a maximum of 100 and a page of 30, the middle is 48 and the room 112, so value 36
        // gives 35 / 70 * 112 + 16 = 72.
        top = Pixels((double(value_) - 1.0) / span * room + double(trackStart_));
    }
    PlaceThumb_(top);
}

void CUIScrollBar::PlaceThumb_(int32_t top)
{
    Place_(incTip_, top, incTipLength_, true);
    Place_(mid_, top + incTipLength_, midLength_, true);
    Place_(decTip_, top + incTipLength_ + midLength_, decTipLength_, true);
    // The track's hit test and the drag both measure from this stored top, so the thumb should be
    // moved only through this method.
    thumbTop_ = top;
}

// ---- Enabling and pieces ----------------------------------------------------------------------------

// The value of a value bar is any number within -max..max; a scroll bar's own value stays
// within its limits through SetScrollValue.
int32_t CUIScrollBar::SetScroll(float value, bool redraw)
{
    // The argument of SetScrollEnable asks for a redraw; the call itself turns the bar off.
    if (element_ && element_->Descendency() && !element_->Active())
        SetScrollEnable(false);
    if (std::isfinite(value)) {
        // The absolute value keeps the lower bound of the clamp at or below the upper one when
        // max_ is negative. With a maximum of 50, -80 becomes -50; a value that is not finite
        // leaves the old one in place.
        const float limit = std::fabs(max_);
        value_ = std::isfinite(limit) ? std::clamp(value, -limit, limit) : value;
    }
    if (redraw && element_)
        element_->Invalidated(true);
    return 0;
}

// Turns the bar off: hides the bar child and the arrows, or the element itself when it has no
// children, and then deactivates the element.
int32_t CUIScrollBar::SetScrollEnable(bool redraw)
{
    if (!element_)
        return 0;
    CElSystem* children = element_->Descendency();
    if (children) {
        CElement* bar = nullptr;
        if (!barName_.empty() && children->FindByName(barName_.c_str(), bar) == 0 && bar)
            bar->Show(false);
        for (CImElement* arrow : {incArrow_, decArrow_}) {
            if (arrow)
                arrow->Show(false);
        }
    } else {
        element_->Show(false);
    }
    element_->Activate(false);
    if (redraw)
        element_->Invalidated(true);
    return 0;
}

int32_t CUIScrollBar::SetScrollElem(CImElement* piece, float amount, float total, bool redraw)
{
    if (!piece)
        return kErrInvalidParameter;
    // Entry 1 of the image list stands for a negative amount, entry 0 for the others.
    if (piece->IxImage())
        CUIHostCanvas::SetImage(piece, amount < 0.0f ? 1u : 0u, false);
    const CiRect ph = piece->PhLocation();
    // A total of 0 gives infinity, limited to 1 below, or for an amount of 0 something that is not
    // a number, which becomes 0.
    double share = double(std::fabs(amount)) / double(total);
    if (!(share >= 0.0))
        share = 0.0;
    share = std::min(share, 1.0);
    // The piece is cut to its share: a height of 120 with an amount of -30 out of 120 leaves 30,
    // and the other 90 go into the lower delta.
    const int32_t bottom = ph.top + Pixels(double(ph.Height()) * share);
    const CiRect location = piece->Location();
    piece->SetPhDelta(piece->PhDeltaUpper(), C2iVector(piece->PhDeltaLower().x, ph.bottom - bottom), false);
    return piece->SetLocation(CiRect(location.top, location.left, std::max(bottom, location.top), location.right),
                              redraw);
}

void CUIScrollBar::ShowPressed_(CImElement* piece, bool pressed)
{
    if (piece && piece->IxImage())
        CUIHostCanvas::SetImage(piece, pressed ? 1u : 0u, true);
}

void CUIScrollBar::Step_(float delta)
{
    // Value and thumb are up to date before the message goes out. The message is sent even when
    // the limit left the value unchanged.
    value_ = Limited_(value_ + delta);
    UpdateThumb();
    SendCallBackMsg(kScrollChanged, 0, 0, this);
}

// ---- Messages ---------------------------------------------------------------------------------------

int32_t CUIScrollBar::DispatchUIMessage(CUIMessage*)
{
    return kNotTaken;
}

void CUIScrollBar::Invalidate()
{
    // Binds the pieces anew before the redraw, so children exchanged since the last binding are
    // picked up.
    SetupScrollCtrl();
    if (element_)
        element_->Invalidated(true);
}

// ---- Pointer procedures -----------------------------------------------------------------------------

int32_t CUIScrollBar::HoldArrow_(CElement* element, float delta)
{
    CUIScrollBar* bar = FromElement(element);
    auto* arrow = dynamic_cast<CImElement*>(element);
    CPlatform* appl = ScrollBarAppl();
    if (!bar || !arrow || !arrow->Active() || !appl)
        return 0;
    bar->ShowPressed_(arrow, true);
    // A click takes one step even when its release is already queued, as a tap does.
    bar->Step_(delta);
    uint32_t last = CTimer::Ticks();
    while (appl->ButtonStillDown()) {
        const uint32_t now = CTimer::Ticks();
        // The unsigned difference stays right when the tick counter wraps. Otherwise at most
        // kStepTicks have passed, so the wait below is at least one tick.
        if (now - last > kStepTicks) {
            last = now;
            bar->Step_(delta);
        } else {
            platform::WaitInput(ScrollTicksToMs(kStepTicks + 1 - (now - last)));
        }
    }
    bar->ShowPressed_(arrow, false);
    return kScrollBarHandled;
}

int32_t CUIScrollBar::ScrollIncButton(CElement* element, CElement*&, const C2iVector&, CPlatformData&)
{
    // The inc arrow lies at the start of the track and moves the value down towards 1; the dec
    // arrow moves it up.
    return HoldArrow_(element, -1.0f);
}

int32_t CUIScrollBar::ScrollDecButton(CElement* element, CElement*&, const C2iVector&, CPlatformData&)
{
    return HoldArrow_(element, 1.0f);
}

// The track pages towards the pointer while it lies above or below the thumb; a click pages
// once even when its release is already queued.
int32_t CUIScrollBar::ScrollBack(CElement* element, CElement*&, const C2iVector&, CPlatformData&)
{
    CUIScrollBar* bar = FromElement(element);
    CPlatform* appl = ScrollBarAppl();
    if (!bar || !bar->element_ || !element->Active() || !appl)
        return 0;
    // Reads the pointer and the thumb afresh on each call, so paging stops once the thumb reaches
    // the pointer. With the track from 16 to 184 and the thumb from 72 to 128, y = 40 pages back,
    // y = 150 pages on and y = 100 does nothing.
    auto towardsPointer = [bar, appl] {
        const C2iVector p = bar->element_->FulcrumDesktopToLocal(appl->PointerLoc());
        const int32_t width = bar->incTip_ ? bar->incTip_->Location().Width() : 0;
        // The first tip's width stands for the bar's; a pointer beside it pauses the paging
        // without ending the loop.
        if (p.x < 0 || p.x > width)
            return 0.0f;
        const int32_t thumbBottom = bar->thumbTop_ + bar->incTipLength_ + bar->midLength_ + bar->decTipLength_;
        if (p.y >= bar->trackStart_ && p.y < bar->thumbTop_)
            return -bar->page_;
        if (p.y > thumbBottom && p.y <= bar->trackStart_ + bar->trackLength_)
            return bar->page_;
        return 0.0f;
    };
    bool stepped = false;
    uint32_t last = 0;
    if (const float delta = towardsPointer(); delta != 0.0f) {
        bar->Step_(delta);
        stepped = true;
        last = CTimer::Ticks();
    }
    while (appl->ButtonStillDown()) {
        const float delta = towardsPointer();
        const uint32_t now = CTimer::Ticks();
        // The first step needs no delay, even if the press began beside the track and the pointer
        // came back later. Until then last has no meaning, which is why stepped is tested first.
        if (delta != 0.0f && (!stepped || now - last > kStepTicks)) {
            stepped = true;
            last = now;
            bar->Step_(delta);
        } else {
            platform::WaitInput(delta != 0.0f ? ScrollTicksToMs(kStepTicks + 1 - (now - last)) : kScrollIdleWaitMs);
        }
    }
    return kScrollBarHandled;
}

int32_t CUIScrollBar::ScrollButton(CElement* element, CElement*&, const C2iVector&, CPlatformData&)
{
    CUIScrollBar* bar = FromElement(element);
    CPlatform* appl = ScrollBarAppl();
    if (!bar || !bar->element_ || !element->Active() || !appl)
        return 0;
    CImElement* pieces[3] = {bar->incTip_, bar->mid_, bar->decTip_};
    for (CImElement* piece : pieces)
        bar->ShowPressed_(piece, true);
    const C2iVector start = appl->PointerLoc();
    // Starting from the press position means that a click without vertical movement changes
    // neither value nor thumb.
    int32_t seenY = start.y;
    bool gripped = false;
    int32_t grip = 0;
    while (appl->ButtonStillDown()) {
        const C2iVector at = appl->PointerLoc();
        const int32_t d = bar->element_->FulcrumDesktopToLocal(at).y - bar->trackStart_;
        // Nothing new: wait for the next event instead of spinning.
        if (at.y == seenY || d < 0 || d >= bar->trackLength_) {
            seenY = at.y;
            platform::WaitInput(kScrollIdleWaitMs);
            continue;
        }
        seenY = at.y;
        if (!gripped) {
            gripped = true;
            // Distance from the thumb's top to the pointer, kept for the whole drag so that the
            // thumb does not jump under it. With the track at 16 and the thumb at 72, a pointer at
            // 90 gives d = 74 and a grip of 18.
            grip = d + bar->trackStart_ - bar->thumbTop_;
        }
        const int32_t t = d - grip, room = bar->freeLength_ - bar->midLength_;
        const float before = bar->value_;
        const int32_t thumbBefore = bar->thumbTop_;
        int32_t position;
        if (t <= 0) {
            bar->value_ = 1.0f;
            position = 0;
        } else if (t >= room) {
            bar->value_ = bar->Limited_(bar->Top_());
            position = room;
        } else {
            // Here t lies strictly between 0 and room, so the division is never by 0. With a
            // maximum of 100, a page of 30 and a room of 112, t = 66 gives 41.25, rounded up to 42
            // before the limit.
            bar->value_ = bar->Limited_(std::ceil((bar->max_ - bar->page_) * float(t) / float(room)));
            position = t;
        }
        // During the drag the thumb follows the pointer by pixels; UpdateThumb after the loop sets
        // it to the place that belongs to the final value.
        bar->PlaceThumb_(bar->trackStart_ + position);
        if (bar->value_ != before || bar->thumbTop_ != thumbBefore)
            bar->SendCallBackMsg(kScrollChanged, 0, 0, bar);
    }
    bar->UpdateThumb();
    for (CImElement* piece : pieces)
        bar->ShowPressed_(piece, false);
    return 0;
}

int32_t CUIScrollBar::HandleScrollButton(CElement* element, CElement*& hit, const C2iVector& point,
                                         CPlatformData& event)
{
    CElSystem* children = element ? element->Descendency() : nullptr;
    CElement* found = nullptr;
    if (!children || barName_.empty() || children->FindByName(barName_.c_str(), found) != 0)
        return 0;
    auto* bar = dynamic_cast<CImElement*>(found);
    // Only a press within the bar child's physical rectangle starts the drag; elsewhere the answer
    // is 0 and hit is untouched.
    if (!bar || !bar->PhLocation().Encloses(point))
        return 0;
    return HandleMouseOnBar(bar, element, hit, point, event);
}

// A horizontal value bar: the value follows the pointer's movement, with the pointer hidden and
// put back after every step, and is reported at every change.
int32_t CUIScrollBar::HandleMouseOnBar(CImElement* bar, CElement* element, CElement*& hit, const C2iVector& point,
                                       CPlatformData&)
{
    CPlatform* appl = ScrollBarAppl();
    if (!bar || !element || !appl)
        return 0;
    const C2iVector anchor = element->LocalToFulcrumDesktop(point);
    CPointerHider hider;
    const int32_t width = bar->Location().Width();
    // The press sets the value at the middle of the pressed pixel: x = 49 on a width of 200 with a
    // maximum of 100 gives 24.75. A value that was negative stays on the negative side, here
    // -24.75.
    float value = width > 0 ? max_ * (float(point.x) + 0.5f) / float(width) : value_;
    if (value_ < 0.0f)
        value = -value;
    const float before = value_;
    SetScroll(value, true);
    if (value_ != before)
        SendCallBackMsg(kScrollChanged, 0, 0, this);
    const bool relative = platform::SetRelativePointer(true);
    while (appl->ButtonStillDown()) {
        const C2iVector at = appl->PointerLoc();
        // Only sideways movement counts.
        if (at.x == anchor.x) {
            platform::WaitInput(kScrollIdleWaitMs);
            continue;
        }
        const float was = value_;
        // One pixel of movement is one unit of value, whatever the bar's width. At a limit the
        // value stays the same and no message is sent.
        SetScroll(value_ + float(at.x - anchor.x), true);
        if (value_ != was)
            SendCallBackMsg(kScrollChanged, 0, 0, this);
        // With the pointer back at the anchor, the next difference is again the movement of one
        // step, and the drag does not run out of screen.
        appl->SetPointerLoc(anchor);
    }
    platform::SetRelativePointer(relative);
    const C2iVector edge = bar->LocalToFulcrumDesktop(C2iVector(bar->LocalLocation().right, 0));
    // The pointer comes back at the bar's right edge, at the height where it was pressed.
    appl->SetPointerLoc(C2iVector(edge.x, anchor.y));
    hit = bar;
    return 0;
}
