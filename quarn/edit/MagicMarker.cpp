/*
 * Lets the user draw freehand over a picture of the screen. The constructor runs a modal window
 * that covers the first monitor, and that window's procedure finds the marker object through the
 * window's user data. The left button draws a stroke and the right button opens a bar that sets
 * colour and pen width, each in a polling loop of its own that lasts until the button is let go.
 * The strokes exist just as pixels in the window, so painting is suppressed and the bar saves and
 * restores the rows it covers.
 */
#include "quarn/edit/MagicMarker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fulcrum/ui/Cursor.h"
#include "platform/Bitmap.h"
#include "platform/Gdi.h"
#include "platform/GdiDraw.h"
#include "platform/ModalDialog.h"
#include "platform/Monitors.h"

namespace {

constexpr int32_t kMarkerSwatchStep = 45, kMarkerSwatchWidth = 30, kMarkerSwatchHeight = 15;
constexpr int32_t kMarkerGaugeSpan = 240;
// The bytes of the empty window template the marker's window is made from.
constexpr uint32_t kMarkerTemplateBytes = 58;

COLORREF MarkerColour(uint32_t rgb)
{
    // Red is the high byte: 0xFF8000 gives red 255, green 128, blue 0.
    return MakeColorRef(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// A round dot of the pen's width at the point: the pen is one pixel wide on this layer, so a
// wide stroke is a row of dots.
void MarkerDot(HDC dc, POINT p, int32_t width)
{
    // The box is exactly the given width: 5 runs from p - 2 to p + 3, and 4 from p - 2 to p + 2. A
    // width below 1 counts as 1.
    const int32_t r = std::max(width, 1) / 2;
    platform::Ellipse(dc, p.x - r, p.y - r, p.x - r + std::max(width, 1), p.y - r + std::max(width, 1));
}

void MarkerStroke(HDC dc, POINT a, POINT b, int32_t width)
{
    // One dot per pixel of the longer axis leaves no gaps. From (0,0) to (10,4) there are 10
    // steps, and step 5 lands on (5,2). Equal points give no steps, and the start point itself is
    // left to the caller.
    const int32_t steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    for (int32_t i = 1; i <= steps; ++i)
        MarkerDot(dc, POINT{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps}, width);
}

// A swatch with rounded corners (corner size 15) in a white outline.
void MarkerSwatch(HDC dc, const RECT& r, COLORREF fill)
{
    constexpr int32_t kCut = 4;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // Distance to the nearer of the top and bottom rows. Rows at distance 0, 1, 2 and 3 are
        // drawn in by 4, 3, 2 and 1 pixels, which cuts the corners.
        const int32_t edge = std::min(y - r.top, r.bottom - 1 - y);
        const int32_t inset = edge < kCut ? kCut - edge : 0;
        const bool rim = edge == 0;
        platform::FillSolidRect(dc, RECT{r.left + inset, y, r.right - inset, y + 1},
                                rim ? MakeColorRef(255, 255, 255) : fill);
        // The first and last rows are white throughout; the others get one white pixel at each end
        // to close the outline.
        if (!rim) {
            platform::SetPixelV(dc, r.left + inset, y, MakeColorRef(255, 255, 255));
            platform::SetPixelV(dc, r.right - inset - 1, y, MakeColorRef(255, 255, 255));
        }
    }
}

bool MarkerMessageWaiting(HWND window, UINT message)
{
    // Both ends of the range are the same message, so other waiting input does not end a stroke.
    MSG waiting;
    return platform::PeekMessage(waiting, window, message, message, false);
}

}  // namespace

CMagicMarker::CMagicMarker(int32_t cursorShape, int32_t atX, HWND ownerWindow, int32_t atY)
    : cursor(cursorShape), owner(ownerWindow), x(atX), y(atY)
{
    if (cursor)
        CCursor::SetCursor(cursor, true);
    red = 255;
    green = blue = 0;
    templateBytes += kMarkerTemplateBytes;
    // The whole drawing session runs inside this call, so the constructor returns after the window
    // has closed. The template bytes are counted just for that time.
    const intptr_t result = platform::DialogBox(owner, WS_POPUP, &CMagicMarker::WindowProc, LPARAM(this));
    templateBytes -= kMarkerTemplateBytes;
    // A result of -1 means the window could not be made, and ran is then left as it was.
    if (result != -1)
        ran = 1;
}

CMagicMarker::~CMagicMarker()
{
    ran = 0;
}

int32_t CMagicMarker::SwatchAt(POINT p)
{
    // Swatches start 45 apart and are 30 wide, so x = 50 is in swatch 1 (45 to 74), while x = 40
    // falls in a gap and gives -1.
    for (int32_t i = 0; i < 8; ++i)
        if (p.x >= kMarkerSwatchStep * i && p.x < kMarkerSwatchStep * i + kMarkerSwatchWidth && p.y >= 0 &&
            p.y < kMarkerSwatchHeight)
            return i;
    return -1;
}

float CMagicMarker::GaugeFraction(int32_t pointerX)
{
    // The lower bound of 1 keeps the fraction above zero. A pointer 120 pixels right of the
    // gauge's left edge gives 0.5.
    const int32_t d = std::clamp(pointerX - kGaugeLeft, 1, kMarkerGaugeSpan);
    return float(d) / float(kMarkerGaugeSpan);
}

intptr_t CMagicMarker::WindowProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, which is why the other cases test it.
    auto* marker = reinterpret_cast<CMagicMarker*>(platform::GetWindowUserData(window));
    switch (message) {
    case WM_INITDIALOG: {
        marker = reinterpret_cast<CMagicMarker*>(lParam);
        if (!marker)
            return 1;
        platform::SetWindowUserData(window, intptr_t(marker));
        SMonitorInfo primary;
        // The window gets its size first, because ShowScreenUnder_ takes the area to fill from the
        // window rectangle.
        if (platform::MonitorAt(0, primary))
            platform::MoveWindow(window, 0, 0, primary.bounds.right - primary.bounds.left,
                                 primary.bounds.bottom - primary.bounds.top);
        marker->ShowScreenUnder_(window);
        platform::ShowWindow(window, true);
        platform::SetFocus(window);
        return 0;
    }
    case WM_SETCURSOR:
        if (marker && marker->cursor)
            CCursor::SetCursor(marker->cursor, true);
        return 1;
    case WM_PAINT:
    case WM_ERASEBKGND: {
        // Nothing is painted: the strokes stay as they were drawn.
        PAINTSTRUCT paint;
        // The begin and end pair marks the window as painted; without it WM_PAINT would keep
        // coming.
        if (message == WM_PAINT && platform::BeginPaint(window, paint))
            platform::EndPaint(window, paint);
        return 1;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CLOSE:
    case WM_COMMAND:
        platform::EndDialog(window, 0);
        return 1;
    case WM_LBUTTONDOWN:
        if (marker)
            marker->Draw_(window, platform::GetCursorPos());
        return 1;
    case WM_RBUTTONDOWN:
        if (marker)
            marker->Bar_(window);
        return 1;
    default:
        return 0;
    }
}

void CMagicMarker::ShowScreenUnder_(HWND window)
{
    const RECT area = platform::GetWindowRect(window);
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0)
        return;
    std::vector<HWND> order;
    // Windows are gathered in walking order and drawn in reverse, so the first one found ends up
    // on top.
    for (HWND other = platform::NextInZOrder(0); other; other = platform::NextInZOrder(other))
        if (other != window && platform::IsWindowVisible(other))
            order.push_back(other);
    HDC dc = platform::GetDC(window);
    if (!dc)
        return;
    // Whatever no window covers stays black.
    platform::FillSolidRect(dc, RECT{0, 0, w, h}, MakeColorRef(0, 0, 0));
    BITMAPINFOHEADER header;
    header.biBitCount = 32;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        int32_t pw = 0, ph = 0;
        const uint32_t* pixels = platform::WindowPixels(*it, pw, ph);
        if (!pixels)
            continue;
        const POINT at = platform::ClientToScreen(*it, POINT{0, 0});
        header.biWidth = pw;
        // A negative height tells the bitmap call that the rows run from the top down.
        header.biHeight = -ph;
        platform::StretchDIBits(dc, at.x - area.left, at.y - area.top, pw, ph, 0, 0, pw, ph, pixels, header);
    }
    platform::ReleaseDC(window, dc);
}

void CMagicMarker::Draw_(HWND window, POINT p)
{
    // The point is still in screen coordinates here; it is converted to the window's for the
    // stroke below.
    if (OnExitSquare(p)) {
        platform::EndDialog(window, 0);
        CCursor::SetCursor(CCursor::kArrow, true);
        return;
    }
    const COLORREF colour = MakeColorRef(red, green, blue);
    HPEN pen = platform::CreatePen(platform::PS_SOLID, PenPixels(), colour);
    HBRUSH brush = platform::CreateSolidBrush(colour);
    if (!pen || !brush) {
        // One of the two may have been made, and that one must be freed.
        if (pen)
            platform::DeleteObject(pen);
        if (brush)
            platform::DeleteObject(brush);
        return;
    }
    POINT last = platform::ScreenToClient(window, p);
    for (;;) {
        HDC dc = platform::GetDC(window);
        if (!dc)
            break;
        HPEN oldPen = platform::SelectObject(dc, pen);
        HBRUSH oldBrush = platform::SelectObject(dc, brush);
        const POINT now = platform::ScreenToClient(window, platform::GetCursorPos());
        // Drawn before the stroke so that a click without movement still leaves a dot.
        MarkerDot(dc, last, PenPixels());
        MarkerStroke(dc, last, now, PenPixels());
        last = now;
        // The old pen and brush go back before the context is released, since GDI objects must not
        // be deleted while selected.
        platform::SelectObject(dc, oldPen);
        platform::SelectObject(dc, oldBrush);
        platform::ReleaseDC(window, dc);
        platform::PollInput();
        // The waiting message catches a release followed by a new press between two polls, when
        // the key state alone would still read as down.
        if (!platform::IsKeyDown(VK_LBUTTON) || MarkerMessageWaiting(window, WM_LBUTTONUP))
            break;
        platform::WaitInput(10);
    }
    platform::DeleteObject(pen);
    platform::DeleteObject(brush);
}

void CMagicMarker::Bar_(HWND window)
{
    HDC dc = platform::GetDC(window);
    if (!dc)
        return;
    const RECT area = platform::GetClientRect(window);
    const int32_t w = area.right - area.left;
    HDC saved = platform::CreateCompatibleDC(dc);
    BITMAPINFOHEADER header;
    header.biBitCount = 32;
    header.biWidth = std::max(w, 1);
    header.biHeight = -kBarRows;
    void* bits = nullptr;
    HBITMAP strip = saved ? platform::CreateDIBSection(header, &bits) : nullptr;
    if (!saved || !strip) {
        if (saved)
            platform::DeleteDC(saved);
        platform::ReleaseDC(window, dc);
        return;
    }
    HBITMAP oldStrip = platform::SelectObject(saved, strip);
    // Saved before the bar is drawn, so that the strip holds the user's strokes and not the bar.
    platform::StretchBlt(saved, 0, 0, w, kBarRows, dc, 0, 0, w, kBarRows, platform::SRCCOPY);
    platform::FillSolidRect(dc, RECT{0, 0, w, kBarRows}, MakeColorRef(0, 0, 0));
    for (int32_t i = 0; i < 8; ++i)
        MarkerSwatch(dc, RECT{kMarkerSwatchStep * i, 0, kMarkerSwatchStep * i + kMarkerSwatchWidth, kMarkerSwatchHeight},
                     MarkerColour(kSwatches[i]));
    platform::ReleaseDC(window, dc);

    for (;;) {
        dc = platform::GetDC(window);
        if (!dc)
            break;
        const POINT p = platform::ScreenToClient(window, platform::GetCursorPos());
        // Outside the gauge the fraction keeps its last value, so the pointer can move on to a
        // swatch without changing the width.
        if (p.x >= kGaugeLeft && p.x < kGaugeRight && p.y >= 0 && p.y < kGaugeBottom)
            penFraction = GaugeFraction(p.x);
        // A fraction of 0.5 fills 120 pixels from the left edge.
        const int32_t filled = kGaugeLeft + int32_t(penFraction * float(kMarkerGaugeSpan));
        const COLORREF white = MakeColorRef(255, 255, 255);
        platform::FillSolidRect(dc, RECT{kGaugeLeft, 0, kGaugeRight, kGaugeBottom}, white);
        platform::FillSolidRect(dc, RECT{kGaugeLeft + 1, 1, filled, kGaugeBottom - 1},
                                MakeColorRef(128, 128, 128));
        // The bound keeps the black part off the white left frame when the fill rounds down to
        // nothing.
        platform::FillSolidRect(dc, RECT{std::max(filled, kGaugeLeft + 1), 1, kGaugeRight - 1, kGaugeBottom - 1},
                                MakeColorRef(0, 0, 0));
        platform::ReleaseDC(window, dc);
        platform::PollInput();
        if (!platform::IsKeyDown(VK_RBUTTON) || MarkerMessageWaiting(window, WM_RBUTTONUP))
            break;
        platform::WaitInput(10);
    }
    // The colour is picked by where the pointer is when the button is let go; anywhere off the
    // swatches keeps the current one.
    const int32_t swatch = SwatchAt(platform::ScreenToClient(window, platform::GetCursorPos()));
    if (swatch >= 0) {
        red = uint8_t(kSwatches[swatch] >> 16);
        green = uint8_t(kSwatches[swatch] >> 8);
        blue = uint8_t(kSwatches[swatch]);
    }
    if ((dc = platform::GetDC(window)) != nullptr) {
        platform::StretchBlt(dc, 0, 0, w, kBarRows, saved, 0, 0, w, kBarRows, platform::SRCCOPY);
        platform::ReleaseDC(window, dc);
    }
    // The strip must be selected out of its context before it can be deleted.
    platform::SelectObject(saved, oldStrip);
    platform::DeleteObject(strip);
    platform::DeleteDC(saved);
}

void RectFromPoints(RECT& out, POINT a, POINT b)
{
    // The corners may come in either order: (10,2) and (4,8) give left 4, top 2, right 10, bottom
    // 8.
    out.left = std::min(a.x, b.x);
    out.right = std::max(a.x, b.x);
    out.top = std::min(a.y, b.y);
    out.bottom = std::max(a.y, b.y);
}

void RectToPoints(POINT& bottomRight, POINT& topLeft, const RECT& r)
{
    // The bottom right corner is the first argument, ahead of the top left.
    bottomRight = POINT{r.right, r.bottom};
    topLeft = POINT{r.left, r.top};
}

void ClientPointToScreen(POINT* out, const POINT* source, HWND window)
{
    // A null pointer or window leaves the output untouched.
    if (!out || !source || !window)
        return;
    *out = platform::ClientToScreen(window, *source);
}

void ScreenPointToClient(POINT* out, HWND window, const POINT* source)
{
    // Same rule as ClientPointToScreen, but the window is the second argument here and the last
    // one there.
    if (!out || !source || !window)
        return;
    *out = platform::ScreenToClient(window, *source);
}
