/*
 * Creates, places and paints one window per canvas, and converts its placement and colour to and
 * from a 68-byte big-endian record. Events enter at RCFProc, pass through Dispatch_ and reach a
 * virtual handler. Placement runs from SetCurrentMonitor or ApplyRecord_ through SetLocation to
 * MoveTo and Resize, which keep destination_ (desktop coordinates) and local_ (origin 0,0) in step
 * with the window. Painting ends in Erase unless a derived class overrides Repaint. currMonitor_
 * has to be set before SetLocation runs, because the rectangles given to it are relative to that
 * work area.
 */
#include "fulcrum/appl/Canvas.h"

#include "fulcrum/appl/GfxGDIContext.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/Subscriber.h"
#include "platform/Monitors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// What WM_SIZE says happened to a window.
constexpr WPARAM kSizeRestored = 0;
constexpr WPARAM kSizeMinimized = 1;
constexpr WPARAM kSizeMaximized = 2;

// Each byte is widened to uint32_t before the shift: a plain uint8_t would promote to int, and a
// top byte of 0x80 or more shifted by 24 would not fit one. The bytes 63 61 6E 76 give 0x63616E76,
// the record's tag.
uint32_t GetBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The bits are copied with memcpy because reading a uint32_t through a float pointer breaks the
// aliasing rules. The bytes 3F 80 00 00 give 1.0.
float GetBEFloat(const uint8_t* p)
{
    const uint32_t bits = GetBE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void PutBEFloat(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutBE32(p, bits);
}

// Coordinates beyond this many pixels from the desktop's origin come from damaged
// records: kept within it, sums and differences of two coordinates stay in 32 bits.
constexpr int32_t kMaxCanvasCoordinate = 1 << 24;

// Takes 64 bits so that the caller can add two 32-bit values without overflow before the bound
// applies: 2147483647 + 1000 arrives intact and comes out as 16777216.
int32_t ClampCanvasCoordinate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, -kMaxCanvasCoordinate, kMaxCanvasCoordinate));
}

// Truncation toward zero of a computed coordinate, within the coordinate bound;
// NaN gives 0.
int32_t CanvasTrunc(double v)
{
    // NaN is the one value unequal to itself. It has to be caught here because it passes through
    // std::clamp unchanged, and converting it to an integer is undefined. Infinities need no test,
    // as the clamp brings them to the bound.
    if (!(v == v))
        return 0;
    return int32_t(std::trunc(std::clamp<double>(v, -kMaxCanvasCoordinate, kMaxCanvasCoordinate)));
}

// Drops the alpha byte and hands over red, green and blue: 0xFF102030 becomes red 0x10, green
// 0x20, blue 0x30.
COLORREF CanvasToColorRef(const CImVector& c)
{
    const uint32_t w = c.Get();
    return MakeColorRef(uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w));
}

HWND AppWindow()
{
    CPlatform* appl = CPlatform::Appl();
    return appl ? appl->AppWindow() : 0;
}

// The work area of the monitor the application window is on.
CiRect AppMonitorWork()
{
    SMonitorInfo m;
    // Falls back in two steps: the window's own monitor, then monitor 0, and when neither can be
    // described, the platform's general work area.
    if (!platform::MonitorAt(platform::MonitorFromWindow(AppWindow()), m) && !platform::MonitorAt(0, m))
        return CiRect(platform::WorkArea());
    return CiRect(m.work);
}

} // namespace

// ---- The 'canv' record ------------------------------------------------------------------------

int32_t SCanvasRecord::Read(const uint8_t* bytes, size_t size, SCanvasRecord& out)
{
    // The size is tested before any byte is read, so every fixed offset below lies inside the
    // buffer. Fields go into a local record first, and out is written only after all checks pass;
    // a refused record leaves the caller's copy as it was.
    if (!bytes || size != kSize || GetBE32(bytes) != kTag || GetBE32(bytes + 4) != kVersion)
        return 2;
    SCanvasRecord r;
    r.location = CiRect(int32_t(GetBE32(bytes + 24)), int32_t(GetBE32(bytes + 28)), int32_t(GetBE32(bytes + 32)),
                        int32_t(GetBE32(bytes + 36)));
    r.flags = GetBE32(bytes + 40);
    r.anchor = C2Vector(GetBEFloat(bytes + 44), GetBEFloat(bytes + 48));
    r.scale = C2Vector(GetBEFloat(bytes + 52), GetBEFloat(bytes + 56));
    r.color = GetBE32(bytes + 60);
    r.options = GetBE32(bytes + 64);
    for (const int32_t v : {r.location.top, r.location.left, r.location.bottom, r.location.right})
        if (v < -kMaxCanvasCoordinate || v > kMaxCanvasCoordinate)
            return 2;
    // SetLocation multiplies by these four values, so NaN and infinity are refused here. Flags and
    // options are taken as they come, without a check for unknown bits.
    for (const float v : {r.anchor.x, r.anchor.y, r.scale.x, r.scale.y})
        if (!std::isfinite(v))
            return 2;
    out = r;
    return 0;
}

void SCanvasRecord::Write(uint8_t (&bytes)[kSize]) const
{
    // Clearing first gives the 16 bytes at offsets 8 to 23, which no line below sets, a fixed
    // value of zero. Reading a record and writing it again therefore does not preserve what was
    // there. Ranges are not checked here, so a location beyond the coordinate bound is written but
    // refused by Read.
    std::memset(bytes, 0, kSize);
    PutBE32(bytes, kTag);
    PutBE32(bytes + 4, kVersion);
    PutBE32(bytes + 24, uint32_t(location.top));
    PutBE32(bytes + 28, uint32_t(location.left));
    PutBE32(bytes + 32, uint32_t(location.bottom));
    PutBE32(bytes + 36, uint32_t(location.right));
    PutBE32(bytes + 40, flags);
    PutBEFloat(bytes + 44, anchor.x);
    PutBEFloat(bytes + 48, anchor.y);
    PutBEFloat(bytes + 52, scale.x);
    PutBEFloat(bytes + 56, scale.y);
    PutBE32(bytes + 60, color);
    PutBE32(bytes + 64, options);
}

std::ostream& operator<<(std::ostream& os, const SCanvasRecord& r)
{
    // std::hex stays in force until std::dec: the options rely on the one set before the colour,
    // and the last std::dec leaves the caller's stream printing decimal.
    return os << "canv{location " << r.location.top << ',' << r.location.left << ',' << r.location.bottom << ','
              << r.location.right << " flags 0x" << std::hex << r.flags << std::dec << " anchor " << r.anchor.x
              << ',' << r.anchor.y << " scale " << r.scale.x << ',' << r.scale.y << " colour 0x" << std::hex
              << r.color << " options 0x" << r.options << std::dec << '}';
}

// ---- Construction ---------------------------------------------------------------------------------

CCanvas::CCanvas(const CiRect& desktop, bool visible, EStyle style, const CImVector* background, int32_t priority)
{
    Construct_(desktop, visible, style, background, priority, true, nullptr);
}

CCanvas::~CCanvas()
{
    Destruct_();
}

// The desktop rectangle only gives the window its first position and size; SetCurrentMonitor at
// the end moves the canvas over the whole work area of the application's monitor. Rectangles are
// built as top, left, bottom, right, hence height before width in local_.
bool CCanvas::Construct_(const CiRect& desktop, bool visible, EStyle style, const CImVector* background,
                         int32_t priority, bool subscribe, const char* windowClass)
{
    destination_ = desktop;
    local_ = CiRect(0, 0, desktop.Height(), desktop.Width());
    minimized_ = 0;
    dc_ = nullptr;

    CPlatform* appl = CPlatform::Appl();
    if (!appl)
        return false;
    window_ = platform::CreateWindow(WS_EX_TOOLWINDOW, windowClass ? windowClass : kWindowClass, "",
                                     visible ? style | WS_VISIBLE : style, desktop.left, desktop.top, desktop.Width(),
                                     desktop.Height(), appl->AppWindow(), appl->AppInstance(), appl);
    if (subscribe) {
        // The object's address is its identity in the chain, and RCFProc casts it back. The canvas
        // must therefore stay at this address and be unsubscribed before it dies.
        subscribed_ = appl->SubscribeToRCF(reinterpret_cast<intptr_t>(this), &RCFProc, priority);
        valid_ = subscribed_;
    } else {
        valid_ = 1;
    }
    if (!valid_)
        return false;

    // The colour is the caller's if given, else that of the application's cover canvas, else
    // opaque black. The cover may be this very canvas, which has no colour of its own to inherit
    // yet.
    CImVector color(0xFF000000u);
    if (background)
        color = *background;
    else if (CCanvas* cover = appl->FulcrumCover(); cover && cover != this)
        color = cover->BkColor();
    SetBkColor(color);
    if (visible)
        Show(true);
    SetCurrentMonitor(0);
    return true;
}

// Can run twice: a derived class calls it at its end and ~CCanvas calls it again. Each resource is
// cleared once it is given back, so the second run finds nothing to do.
void CCanvas::Destruct_()
{
    // Leaving the chain comes first, so that it no longer holds this address when the window is
    // hidden and destroyed below.
    if (valid_ && subscribed_) {
        if (CAppl* appl = CAppl::Appl())
            appl->RemoveFromRCF(reinterpret_cast<intptr_t>(this));
    }
    subscribed_ = 0;
    if (context_) { // a context still made on the canvas goes with it
        // ReleaseContext takes a reference and compares it with context_, so it gets a separate
        // variable rather than the member itself.
        CGfxContext* context = context_;
        ReleaseContext(context);
    }
    if (window_) {
        if (dc_) // a drawing destination still held goes back with the window
            platform::ReleaseDC(window_, dc_);
        // Whoever still holds it hears of that: handing it back later does nothing.
        dc_ = nullptr;
        dcCount_ = 0;
        if (valid_)
            platform::ShowWindow(window_, false);
        platform::DestroyWindow(window_);
    }
    dc_ = nullptr;
    dcCount_ = 0;
    window_ = 0;
    valid_ = 0;
}

// Unlike Construct_, this leaves the background colour and currMonitor_ untouched, does not show
// the window, and requires a class name. A later SetLocation without a reference uses whatever
// currMonitor_ holds.
bool CCanvas::CreateWindow_(const CiRect& desktop, EStyle style, const char* windowClass, void* param)
{
    destination_ = desktop;
    local_ = CiRect(0, 0, desktop.Height(), desktop.Width());
    minimized_ = 0;
    dc_ = nullptr;
    CPlatform* appl = CPlatform::Appl();
    if (!appl || !windowClass)
        return false;
    window_ = platform::CreateWindow(WS_EX_TOOLWINDOW, windowClass, "", style, desktop.left, desktop.top,
                                     desktop.Width(), desktop.Height(), appl->AppWindow(), appl->AppInstance(),
                                     param);
    valid_ = window_ ? 1 : 0;
    return valid_ != 0;
}

bool CCanvas::Register()
{
    return platform::RegisterClass(kWindowClass, CPlatform::AppWindowProc());
}

bool CCanvas::Unregister()
{
    return platform::UnregisterClass(kWindowClass);
}

// ---- The receiver ---------------------------------------------------------------------------------

int32_t CCanvas::RCFProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    // The identity is the address given to SubscribeToRCF. A missing canvas, parameter block or
    // event returns 0, which leaves the event to others.
    auto* canvas = reinterpret_cast<CCanvas*>(identity);
    if (!canvas || !parms || !parms->Par0())
        return 0;
    auto* event = reinterpret_cast<CReceiverData*>(parms->Par0());
    if (auto* data = dynamic_cast<CPlatformData*>(event))
        return canvas->Dispatch_(parms->Value(), *data);
    // Modality and global repaints come as plain event records: the handlers get them as a
    // window-less platform record, and what they change is carried back.
    CPlatformData data;
    // Only the CReceiverData part is copied in, and only that part is copied back after the
    // handler has run.
    static_cast<CReceiverData&>(data) = *event;
    const int32_t r = canvas->Dispatch_(parms->Value(), data);
    *event = static_cast<const CReceiverData&>(data);
    return r;
}

// Kinds fall into three groups: button and update events count only for this canvas's window,
// while keys, suspend, resume, commands, pointer, modality and global repaint reach every canvas
// whatever the window. Window messages arrive as kRcvWindowsMessage plus the message number and,
// apart from WM_SIZE, count only for this window.
int32_t CCanvas::Dispatch_(int32_t kind, CPlatformData& data)
{
    const bool mine = data.Window() == window_;
    switch (kind) {
    case kRcvButtonDown:
        return mine ? HandleButtonDown(data) : 0;
    case kRcvKey:
        return HandleKeyDown(data);
    case kRcvUpdate:
        return mine ? HandleUpdate(data) : 0;
    case kRcvSuspend:
        return HandleSuspend(data);
    case kRcvResume:
        return HandleResume(data);
    case kRcvCommand:
        return HandleCommand(data);
    case kRcvPointer:
        return HandlePointer(data);
    case kRcvModality:
        return HandleModality(data);
    case kRcvOsModality:
        return HandleOsModality(data);
    case kRcvGlobalRepaint:
        return HandleGlobalRepaint(data);
    default:
        break;
    }
    // Handled before the test on mine because HandleSize reacts to the application window's size,
    // not to that of the canvas.
    if (kind == kRcvWindowsMessage + int32_t(WM_SIZE))
        return HandleSize(data);
    if (!mine)
        return 0;
    switch (kind - kRcvWindowsMessage) {
    case WM_CREATE:
        return HandleCreate(data);
    case WM_DESTROY:
        return HandleDestroy(data);
    case WM_MOVE:
        return HandleMove(data);
    case WM_CLOSE:
        return HandleClose(data);
    case WM_QUIT:
        return HandleQuit(data);
    case WM_ERASEBKGND:
        return HandleEraseBkgnd(data);
    case 0x0024: // WM_GETMINMAXINFO
        return HandleGetMinMaxInfo(data);
    case 0x0085: // WM_NCPAINT
        return HandleNCPaint(data);
    case WM_NCACTIVATE:
        return HandleNCActivate(data);
    case WM_COMMAND:
        return HandleWinCommand(data);
    case WM_SYSCOMMAND:
        return HandleSysCommand(data);
    case WM_MENUSELECT:
        return HandleMenuSelect(data);
    case WM_MOUSEMOVE:
        return HandleMouseMove(data);
    default:
        return 0;
    }
}

// ---- Handlers -------------------------------------------------------------------------------------

int32_t CCanvas::HandleUpdate(CPlatformData&)
{
    // Raising the count and putting the paint context in dc_ makes DrawingDest hand out that same
    // context during Repaint. A matching ReleaseDrawingDest brings the count from 2 back to 1, so
    // the paint context is not released before EndPaint. The earlier dc_ is restored afterwards.
    IncrDCCount();
    const HDC saved = dc_;
    PAINTSTRUCT paint;
    if (HDC dc = platform::BeginPaint(window_, paint)) {
        dc_ = dc;
        const CiRect area(paint.rcPaint);
        Repaint(&area);
        platform::EndPaint(window_, paint);
    } else if (platform::WindowPixelsFailed(window_)) {
        PaintFailed_(kErrOutOfMemory);
    }
    DecrDCCount();
    dc_ = saved;
    return 1;
}

void CCanvas::PaintFailed_(int32_t code)
{
    if (CAppl* appl = CAppl::Appl())
        appl->Tell(code == kErrOutOfMemory ? kErrCanvasMemory : kErrCanvasUpdate);
}

int32_t CCanvas::HandleSize(CPlatformData& data)
{
    // The second test matters when there is no application window: an event without a window would
    // otherwise compare equal to it. The handler returns 0 on every path, so the other canvases in
    // the chain see the event too.
    if (data.Window() != AppWindow() || !AppWindow())
        return 0;
    const WPARAM how = data.WParam();
    if (how == kSizeRestored || how == kSizeMaximized) {
        if (minimized_) {
            // Cleared before Show, which would otherwise only note the wish in visibleBefore_. For
            // the same reason the minimising branch calls Hide before it sets minimized_.
            minimized_ = 0;
            if (visibleBefore_)
                Show(false);
        }
    } else if (how == kSizeMinimized && !minimized_) {
        visibleBefore_ = Visible();
        if (visibleBefore_)
            Hide();
        minimized_ = 1;
    }
    return 0;
}

int32_t CCanvas::HandleEraseBkgnd(CPlatformData& data)
{
    CAppl* appl = CAppl::Appl();
    // With the application's erase option on, nothing is filled here and the background is left to
    // Repaint. The result is 1 either way, which tells the system that no erasing remains.
    if (!appl || !appl->UseEraseOpt()) {
        HDC dc = reinterpret_cast<HDC>(data.WParam());
        platform::FillSolidRect(dc, RECT(local_), CanvasToColorRef(bkColor_));
    }
    data.SetResult(1);
    return 1;
}

int32_t CCanvas::HandleGlobalRepaint(CPlatformData& data)
{
    const auto* desktop = reinterpret_cast<const CiRect*>(data.Message0());
    if (!desktop)
        return 0;
    // The rectangle arrives in desktop coordinates and is cut to the canvas; one that misses it
    // paints nothing.
    const CiRect r = CiRect::Intersection(FulcrumDesktopToLocal(*desktop), local_);
    if (r.NotEmpty())
        Repaint(&r);
    return 0;
}

// ---- Contexts and drawing destinations --------------------------------------------------------------

int32_t CCanvas::GetContext(CGfxContext*& out)
{
    // A canvas has one context at a time: a second request returns 1 with out null until
    // ReleaseContext has run. The canvas keeps ownership of what it hands out.
    out = nullptr;
    if (context_)
        return 1;
    CGfxGDIContext* context = nullptr;
    try {
        context = new CGfxGDIContext;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (context->Create(this) != 0) {
        delete context; // context creation error
        return 1;
    }
    context_ = context;
    out = context;
    return 0;
}

// Returns 16 for null. On success both the caller's pointer and context_ become null, so neither
// is left pointing at the deleted object.
int32_t CCanvas::ReleaseContext(CGfxContext*& context)
{
    if (!context)
        return 16;
    // A context this canvas did not make is left alone.
    if (context != context_)
        return 0;
    context->Destroy();
    delete context;
    context = nullptr;
    context_ = nullptr;
    return 0;
}

// Users share one device context. Two calls give the same handle with counts 1 and 2; the first
// release leaves it in place and the second, reaching 0, gives it back.
HDC CCanvas::DrawingDest()
{
    if (dcCount_ == 0 || !dc_)
        dc_ = platform::GetDC(window_);
    IncrDCCount();
    return dc_;
}

bool CCanvas::ReleaseDrawingDest(HDC dc)
{
    // With no users counted there is nothing to give back, so a release that arrives after
    // Destruct_ has no effect.
    if (!dc || dcCount_ <= 0)
        return true;
    DecrDCCount();
    if (dcCount_ == 0) {
        platform::ReleaseDC(window_, dc_);
        dc_ = nullptr;
    }
    return true;
}

// ---- State ----------------------------------------------------------------------------------------

bool CCanvas::Visible() const
{
    return platform::IsWindowVisible(window_);
}

bool CCanvas::WasVisible() const
{
    return minimized_ ? visibleBefore_ != 0 : Visible();
}

bool CCanvas::SetBkColor(const CImVector& color)
{
    // Nothing is painted at once: the whole canvas is marked, and the next update paints it
    // through HandleUpdate and Repaint.
    bkColor_ = color;
    Invalidate(nullptr);
    return true;
}

bool CCanvas::Repaint(const CiRect* rect)
{
    return Erase(rect);
}

bool CCanvas::Erase(const CiRect* rect)
{
    const CiRect area = rect ? CiRect::Intersection(*rect, local_) : local_;
    if (area.Empty())
        return true;
    // Takes a context of its own, independent of dc_ and its count, so it works both inside and
    // outside an update.
    HDC dc = platform::GetDC(window_);
    if (!dc)
        return false;
    platform::FillSolidRect(dc, RECT(area), CanvasToColorRef(bkColor_));
    platform::ReleaseDC(window_, dc);
    return true;
}

bool CCanvas::Invalidate(const CiRect* rect)
{
    const CiRect area = rect ? CiRect::Intersection(*rect, local_) : local_;
    if (area.NotEmpty()) {
        const RECT r(area);
        // The last argument asks for no background erase, as Repaint covers the area itself.
        platform::InvalidateRect(window_, &r, false);
    }
    return true;
}

bool CCanvas::Validate(const CiRect* rect)
{
    const CiRect area = rect ? CiRect::Intersection(*rect, local_) : local_;
    if (area.NotEmpty()) {
        const RECT r(area);
        platform::ValidateRect(window_, &r);
    }
    return true;
}

// ---- Placement ------------------------------------------------------------------------------------

bool CCanvas::ToFront()
{
    // The application window comes forward too; the windows it owns stay in front of it.
    platform::BringToFront(window_);
    if (HWND app = AppWindow())
        platform::BringToFront(app);
    return true;
}

bool CCanvas::ToBack()
{
    platform::PlaceBehind(window_, AppWindow());
    return true;
}

// Only the position changes, so local_ needs no update. The size is read before destination_ is
// overwritten.
bool CCanvas::MoveTo(const C2iVector& topLeft)
{
    const int32_t width = destination_.Width(), height = destination_.Height();
    destination_ = CiRect(topLeft.y, topLeft.x, topLeft.y + height, topLeft.x + width);
    platform::MoveWindow(window_, topLeft.x, topLeft.y, width, height);
    if (Visible())
        platform::InvalidateRect(window_, nullptr, false);
    return true;
}

// Keeps the top left corner and rebuilds local_, to which all drawing rectangles are cut.
bool CCanvas::Resize(const C2iVector& size, bool repaint)
{
    destination_.SetWidth(size.x);
    destination_.SetHeight(size.y);
    local_ = CiRect(0, 0, size.y, size.x);
    platform::MoveWindow(window_, destination_.left, destination_.top, size.x, size.y);
    if (repaint)
        platform::InvalidateRect(window_, nullptr, false);
    return true;
}

bool CCanvas::Show(bool toFront, bool)
{
    if (toFront)
        ToFront();
    // While minimised the window stays hidden and only the wish is kept; HandleSize carries it out
    // on restore. Hide works the same way.
    if (minimized_)
        visibleBefore_ = 1;
    else
        platform::ShowWindow(window_, true);
    return true;
}

bool CCanvas::Hide(bool)
{
    if (minimized_)
        visibleBefore_ = 0;
    else
        platform::ShowWindow(window_, false);
    return true;
}

bool CCanvas::SetCurrentMonitor(uint32_t monitor)
{
    // Cleared first, so that every early return reports the application's monitor.
    onAnotherMonitor_ = 0;
    const CiRect appWork = AppMonitorWork();
    const int32_t count = platform::MonitorCount();
    // currMonitor_ is set before the call because SetLocation adds its top left corner to the
    // rectangle. With flags 0 the reference, anchor and scale have no effect, so the canvas covers
    // the work area exactly.
    auto placeOver = [this](const CiRect& work) {
        currMonitor_ = work;
        SetLocation(CiRect(0, 0, work.Height(), work.Width()), 0, &work, C2Vector(0, 0), C2Vector(1, 1));
    };
    if (monitor == 0 || count == 1) {
        placeOver(appWork);
        return false;
    }
    if (count <= 0)
        return false;
    // A number past the end means the last monitor: with 2 monitors, asking for 5 gives index 1.
    int32_t index = monitor < uint32_t(count) ? int32_t(monitor) : count - 1;
    SMonitorInfo m;
    if (!platform::MonitorAt(index, m))
        return false;
    if (CiRect(m.work) == appWork) {
        index = count - index - 1;
        if (!platform::MonitorAt(index, m))
            return false;
    }
    placeOver(CiRect(m.work));
    onAnotherMonitor_ = 1;
    return true;
}

// The steps run in a fixed order. The rectangle is shifted to the current monitor, its size is
// settled, and then each position flag moves it. A later flag overrides an earlier one on the same
// axis, so kAlignLeft with kAlignRight ends at the right. Size comes first because most position
// rules use the new width or height.
bool CCanvas::SetLocation(const CiRect& rect, uint32_t flags, const CiRect* reference, const C2Vector& anchor,
                          const C2Vector& scale)
{
    const CiRect& f = reference ? *reference : currMonitor_;
    // A reference to the live member: it shows the old place until MoveTo runs below, which the
    // kKeepAnchor flags rely on.
    const CiRect& d = destination_;
    CiRect n(ClampCanvasCoordinate(int64_t(rect.top) + currMonitor_.top),
             ClampCanvasCoordinate(int64_t(rect.left) + currMonitor_.left),
             ClampCanvasCoordinate(int64_t(rect.bottom) + currMonitor_.top),
             ClampCanvasCoordinate(int64_t(rect.right) + currMonitor_.left));
    const double fw = float(f.right - f.left), fh = float(f.bottom - f.top);
    const double ax = anchor.x, ay = anchor.y;
    // Moves the rectangle without resizing it, reading the width before left changes. setTop does
    // the same for the height.
    auto setLeft = [&n](int32_t left) {
        const int32_t w = n.Width();
        n.left = left;
        n.right = left + w;
    };
    auto setTop = [&n](int32_t top) {
        const int32_t h = n.Height();
        n.top = top;
        n.bottom = top + h;
    };

    // Width and height come from the reference times the scale: with left 100, a reference 1000
    // wide and scale 0.5, right becomes 600.
    if (flags & kWidthFromRef)
        n.right = CanvasTrunc(n.left + fw * double(scale.x));
    if (flags & kHeightFromRef)
        n.bottom = CanvasTrunc(n.top + fh * double(scale.y));
    // The anchor is a fraction of the reference. For a reference from 0 to 1000, anchor 0.5 and a
    // canvas 200 wide, left is 500; kAnchorSelfH also subtracts that fraction of the canvas's own
    // width, giving 400 and centring it.
    if (flags & kAnchorH)
        setLeft(CanvasTrunc(f.left + fw * ax - ((flags & kAnchorSelfH) ? n.Width() * ax : 0.0)));
    if (flags & kAnchorV)
        setTop(CanvasTrunc(f.top + fh * ay - ((flags & kAnchorSelfV) ? n.Height() * ay : 0.0)));
    if (flags & kAlignTop)
        setTop(f.top);
    if (flags & kAlignLeft)
        setLeft(f.left);
    if (flags & kAlignBottom)
        setTop(f.bottom - n.Height());
    if (flags & kAlignRight)
        setLeft(f.right - n.Width());
    if (flags & kCenterH)
        setLeft(CanvasTrunc(double(f.right - f.left - n.Width()) * 0.5 + f.left));
    if (flags & kCenterV)
        setTop(CanvasTrunc(double(f.bottom - f.top - n.Height()) * 0.5 + f.top));
    // Puts the point a third of the way down the canvas on the point a third of the way down the
    // reference: heights 900 and 300 give 300 - 100 = 200 below its top.
    if (flags & kOneThird)
        setTop(f.top + (f.bottom - f.top) / 3 - n.Height() / 3);
    // Holds the anchor point of the old place still while the size changes: from 100 to 300 with
    // anchor 0.5, a new width of 100 gives left 100 + 100 - 50 = 150, and the middle stays at 200.
    if (flags & kKeepAnchorH)
        setLeft(CanvasTrunc(d.left + double(d.right - d.left) * ax - n.Width() * ax));
    if (flags & kKeepAnchorV)
        setTop(CanvasTrunc(d.top + double(d.bottom - d.top) * ay - n.Height() * ay));

    // Worked out before the calls below, since Resize overwrites the size that d refers to. MoveTo
    // still uses the old size, and Resize then applies the new one.
    const bool sizeChanged = n.Width() != d.Width() || n.Height() != d.Height();
    MoveTo(n.TopLeft());
    Resize(C2iVector(n.Width(), n.Height()), sizeChanged);
    return true;
}

CiRect CCanvas::FulcrumDesktopToLocal(const CiRect& rect) const
{
    // Both corners go through the window's actual position on screen, not through destination_.
    return CiRect(FulcrumDesktopToLocal(rect.TopLeft()), FulcrumDesktopToLocal(rect.BottomRight()));
}

C2iVector CCanvas::FulcrumDesktopToLocal(const C2iVector& point) const
{
    return C2iVector(platform::ScreenToClient(window_, POINT(point)));
}

CiRect CCanvas::LocalToFulcrumDesktop(const CiRect& rect) const
{
    return CiRect(LocalToFulcrumDesktop(rect.TopLeft()), LocalToFulcrumDesktop(rect.BottomRight()));
}

C2iVector CCanvas::LocalToFulcrumDesktop(const C2iVector& point) const
{
    return C2iVector(platform::ClientToScreen(window_, POINT(point)));
}

// ---- Records --------------------------------------------------------------------------------------

int32_t CCanvas::ApplyRecord_(const SCanvasRecord& record)
{
    // Hiding first keeps the move and the colour change off the screen. A record without kShow
    // therefore leaves the canvas hidden even if it was visible before.
    Hide();
    SetLocation(record.location, record.flags, nullptr, record.anchor, record.scale);
    if (record.options & SCanvasRecord::kApplyColor)
        SetBkColor(CImVector(record.color));
    if (record.options & SCanvasRecord::kShow)
        Show(true);
    return 0;
}

// Copies the bytes out, so the caller does not depend on the subscription, which ends with this
// call. On failure out stays empty.
int32_t CCanvas::ReadRecord_(CResourceEnv& env, const char* type, int32_t identity, const char* name,
                             CSpoolMem::StorageProcT storage, std::vector<uint8_t>& out, bool& notFound)
{
    out.clear();
    notFound = false;
    CSubscriber record{CSuCreation(&env, 0)};
    if (!record.IsValid())
        return AE_(env.ResResult());
    const CResRef ref = name ? CResRef(type, name) : CResRef(type, identity);
    CSuParms parms(true, ref, CSmRef(), storage, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    // Clears any code left by earlier work, so that a non-zero result after a failed Subscribe
    // belongs to this record.
    env.SetResResult(kNoErr);
    if (!record.Subscribe(parms)) {
        // A record refused by its storage procedure leaves its code on the block.
        const int32_t error = env.ResResult() ? env.ResResult() : AE_(record.SmResult());
        notFound = error == kErrNotFound;
        return error;
    }
    // The data is held while it is copied; the address from Get is used only within the holder's
    // lifetime.
    CHolder holder(&record);
    if (!holder.IsHeld())
        return AE_(record.SmResult());
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.Get());
    out.assign(bytes, bytes + record.Size());
    return kNoErr;
}

int32_t CCanvas::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    std::vector<uint8_t> bytes;
    bool notFound = false;
    if (const int32_t error = ReadRecord_(env, "canv", identity, name, &CSpoolMem::StorageP, bytes, notFound))
        return error;
    SCanvasRecord record;
    if (const int32_t error = SCanvasRecord::Read(bytes.data(), bytes.size(), record))
        return error;
    return ApplyRecord_(record);
}

namespace {

// Either hands over a fully set up canvas, which the caller owns, or deletes it and leaves out
// null.
int32_t CreateCanvasFromRes(CCanvas*& out, CResourceEnv& env, int32_t identity, const char* name)
{
    try {
        // The empty rectangle does not matter: the constructor places the canvas on the
        // application's monitor, which also sets the currMonitor_ that the record's location is
        // relative to.
        out = new CCanvas(CiRect(), false, WS_POPUP, nullptr, CCanvas::kResPriority);
    } catch (const std::bad_alloc&) {
        out = nullptr;
    }
    if (!out)
        return kErrOutOfMemory;
    int32_t error = out->IsValid() ? out->SetupFromRes(env, identity, name) : kErrFailedCreation;
    if (error != kNoErr) {
        delete out;
        out = nullptr;
    }
    return error;
}

} // namespace

int32_t CCanvas::CreateFromRes(CCanvas*& out, CResourceEnv& env, int32_t identity)
{
    return CreateCanvasFromRes(out, env, identity, nullptr);
}

int32_t CCanvas::CreateFromRes(CCanvas*& out, CResourceEnv& env, const char* name)
{
    return CreateCanvasFromRes(out, env, 0, name);
}
