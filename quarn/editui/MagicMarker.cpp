/*
 * Runs a full-screen drawing mode as one modal popup: the constructor opens the window and does
 * not return until it has ended. WindowProc receives the object through WM_INITDIALOG, stores it
 * as the window's user data, and from then on hands button presses to the stroke loop and the bar
 * loop. Both loops poll the mouse until their button is released, so no other message is
 * dispatched from them meanwhile. They share the colour and the pen fraction: the bar sets them
 * and the next stroke reads them. Strokes live in the popup's own pixels, which is why painting
 * and background erasing are answered without drawing.
 */
#include "quarn/editui/MagicMarker.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "fulcrum/ui/Cursor.h"
#include "platform/Bitmap.h"
#include "platform/Gdi.h"
#include "platform/GdiDraw.h"
#include "platform/ModalDialog.h"
#include "platform/Monitors.h"

namespace {

// The bytes of the window record the marker runs from: a popup style and no controls.
constexpr uint32_t kMagicMarkerTemplateBytes = 58;

BITMAPINFOHEADER MagicMarkerHeader(int32_t width, int32_t height)
{
    BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = -height; // rows from the top
    header.biBitCount = 32;
    return header;
}

// The bounds of monitor 0, or a 1024 x 768 rectangle when no monitor can be read, so the popup has
// a usable size either way.
RECT MagicMarkerScreen()
{
    SMonitorInfo monitor;
    if (platform::MonitorCount() > 0 && platform::MonitorAt(0, monitor))
        return monitor.bounds;
    return RECT{0, 0, 1024, 768};
}

// Whether the button is up or its release already waits in the queue.
bool MagicMarkerReleased(UINT virtualKey, UINT upMessage)
{
    // The last argument leaves the message in the queue. Looking at the queue as well as the key
    // ends a loop even if the button was released and pressed again between two polls.
    MSG waiting;
    return !platform::IsKeyDown(virtualKey) || platform::PeekMessage(waiting, 0, upMessage, upMessage, false);
}

// One piece of a stroke the pen's width wide: the one-pixel line drawn again shifted across and
// down by every offset within the width.
void MagicMarkerSegment(HDC dc, POINT from, POINT to, int32_t width)
{
    // Gives exactly width offsets, with the odd one to the right and below: width 4 runs from -1
    // to 2, width 5 from -2 to 2, width 1 is just 0.
    const int32_t low = -(width - 1) / 2, high = width / 2;
    // LineTo leaves out its end point, so a segment from a point to itself would draw nothing. One
    // extra pixel in that case turns a plain click into a dot.
    for (int32_t o = low; o <= high; ++o) {
        (void)platform::MoveToEx(dc, from.x + o, from.y, nullptr);
        (void)platform::LineTo(dc, to.x + o, to.y + (from.x == to.x && from.y == to.y ? 1 : 0));
        (void)platform::MoveToEx(dc, from.x, from.y + o, nullptr);
        (void)platform::LineTo(dc, to.x + (from.x == to.x && from.y == to.y ? 1 : 0), to.y + o);
    }
}

} // namespace

// The window procedure runs inside this constructor, so cursor, owner, start point and colour must
// be set before DialogBox is called. When the constructor returns, the colour and pen the user
// ended with can be read from the object.
CMagicMarker::CMagicMarker(int32_t cursor, int32_t x, HWND owner, int32_t y)
    : cursor_(cursor), owner_(owner), x_(x), y_(y)
{
    if (cursor_)
        (void)CCursor::SetCursor(cursor_, true);
    red_ = 255;
    green_ = 0;
    blue_ = 0;
    templateBytes_ += kMagicMarkerTemplateBytes;
    const intptr_t result =
        platform::DialogBox(owner_, WS_POPUP, &CMagicMarker::WindowProc, reinterpret_cast<LPARAM>(this));
    templateBytes_ -= kMagicMarkerTemplateBytes;
    // DialogBox gives -1 when the window could not be run; ending it by key, close or exit square
    // gives 0 and counts as having run.
    ran_ = result != -1 ? 1 : 0;
}

CMagicMarker::~CMagicMarker()
{
    ran_ = 0;
}

uint32_t CMagicMarker::SwatchColour(int32_t i)
{
    static constexpr uint32_t kSwatches[8] = {MakeColorRef(0, 0, 0),     MakeColorRef(255, 255, 255),
                                              MakeColorRef(255, 0, 0),   MakeColorRef(0, 255, 0),
                                              MakeColorRef(0, 0, 255),   MakeColorRef(255, 255, 0),
                                              MakeColorRef(0, 255, 255), MakeColorRef(255, 0, 255)};
    return i >= 0 && i < 8 ? kSwatches[i] : kSwatches[0];
}

int32_t CMagicMarker::SwatchAt(const POINT& p)
{
    if (p.y < 0 || p.y >= kBarHeight || p.x < 0)
        return -1;
    // Swatches are 30 wide in steps of 45, so the remainder tells a swatch from the gap after it:
    // x = 50 is 5 pixels into swatch 1, while x = 80 is 35 pixels in and yields -1.
    const int32_t i = p.x / kSwatchStep;
    return i < 8 && p.x - i * kSwatchStep < kSwatchWidth ? i : -1;
}

float CMagicMarker::GaugeFraction(int32_t x)
{
    // The span is 240, so x = 480 gives 120 / 240 = 0.5, a pen of 20 pixels. The lower bound of 1
    // keeps the fraction above zero.
    const int32_t span = kGaugeRight - kGaugeLeft;
    return float(std::clamp(x - kGaugeLeft, 1, span)) / float(span);
}

bool CMagicMarker::InExitSquare(const POINT& p, int32_t x, int32_t y)
{
    return p.x >= x && p.x <= x + kExitSide && p.y >= y && p.y <= y + kExitSide;
}

// Paints copies of the other visible windows into the popup. The popup must already be placed at
// the screen's origin, because screen positions are used directly as its client positions.
void CMagicMarker::ShowScreenUnder_(HWND window)
{
    // The windows under the marker, back to front, so the screen looks as it was.
    std::vector<HWND> order;
    for (HWND w = platform::NextInZOrder(0); w; w = platform::NextInZOrder(w))
        if (w != window && platform::IsWindowVisible(w))
            order.push_back(w);
    HDC dc = platform::GetDC(window);
    if (!dc)
        return;
    (void)platform::FillSolidRect(dc, platform::GetClientRect(window), MakeColorRef(0, 0, 0));
    // The list was gathered from the front, so it is walked in reverse: nearer windows are painted
    // later and cover those behind them. A window without pixels is skipped.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        int32_t width = 0, height = 0;
        const uint32_t* pixels = platform::WindowPixels(*it, width, height);
        if (!pixels || width <= 0 || height <= 0)
            continue;
        const POINT at = platform::ClientToScreen(*it, POINT{0, 0});
        (void)platform::StretchDIBits(dc, at.x, at.y, width, height, 0, 0, width, height, pixels,
                                      MagicMarkerHeader(width, height));
    }
    (void)platform::ReleaseDC(window, dc);
}

// Draws one stroke, from the press until the left button is released. A press in the exit square
// ends the dialog instead and leaves no mark.
void CMagicMarker::Draw_(HWND window, POINT p)
{
    if (InExitSquare(p, x_, y_)) {
        (void)platform::EndDialog(window, 0);
        (void)CCursor::SetCursor(CCursor::kArrow, true);
        return;
    }
    HDC dc = platform::GetDC(window);
    if (!dc)
        return;
    // The smallest gauge fractions come to less than one pixel and PenPixels cuts them to 0, so
    // the width is raised to 1.
    HPEN pen = platform::CreatePen(platform::PS_SOLID, std::max(PenPixels(), 1), MakeColorRef(red_, green_, blue_));
    if (!pen) {
        (void)platform::ReleaseDC(window, dc);
        return;
    }
    HPEN before = platform::SelectObject(dc, pen);
    const int32_t width = std::max(PenPixels(), 1);
    POINT last = p;
    MagicMarkerSegment(dc, last, last, width);
    while (!MagicMarkerReleased(VK_LBUTTON, WM_LBUTTONUP)) {
        const POINT at = platform::ScreenToClient(window, platform::GetCursorPos());
        if (at.x != last.x || at.y != last.y) {
            MagicMarkerSegment(dc, last, at, width);
            last = at;
            // Each piece shows at once.
            (void)platform::ReleaseDC(window, dc);
            // A newly fetched device context does not have the pen selected, so it is selected
            // again below. If none can be had the stroke ends, and the pen is still deleted after
            // the loop.
            dc = platform::GetDC(window);
            if (!dc)
                break;
            (void)platform::SelectObject(dc, pen);
        }
        MSG pending;
        // The position is read from the cursor itself, so queued move messages are thrown away
        // before they pile up during a long stroke.
        while (platform::PeekMessage(pending, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, true)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (dc) {
        (void)platform::SelectObject(dc, before);
        (void)platform::ReleaseDC(window, dc);
    }
    (void)platform::DeleteObject(pen);
}

// Shows the bar while the right button is held. The pen width follows the pointer during the hold,
// whereas the colour is taken from where the button is released, so one press can change both.
void CMagicMarker::Bar_(HWND window)
{
    int32_t width = 0, height = 0;
    const uint32_t* pixels = platform::WindowPixels(window, width, height);
    HDC dc = platform::GetDC(window);
    if (!dc || !pixels || width <= 0 || height <= 0) {
        if (dc)
            (void)platform::ReleaseDC(window, dc);
        return;
    }
    const int32_t rows = std::min(kStripRows, height);
    // The strip is copied before the bar is painted over it, strokes included, and is put back at
    // the end. A window lower than 22 rows limits the copy to its own height.
    const std::vector<uint32_t> saved(pixels, pixels + size_t(width) * size_t(rows));
    (void)platform::FillSolidRect(dc, RECT{0, 0, width, rows}, MakeColorRef(0, 0, 0));
    for (int32_t i = 0; i < 8; ++i) {
        const RECT swatch{kSwatchStep * i, 0, kSwatchStep * i + kSwatchWidth, kBarHeight};
        (void)platform::FillSolidRect(dc, swatch, MakeColorRef(255, 255, 255));
        (void)platform::FillSolidRect(dc, RECT{swatch.left + 1, 1, swatch.right - 1, kBarHeight - 1}, SwatchColour(i));
    }
    POINT at{};
    while (!MagicMarkerReleased(VK_RBUTTON, WM_RBUTTONUP)) {
        at = platform::ScreenToClient(window, platform::GetCursorPos());
        // Outside the gauge the pen keeps its last value, so moving on to a swatch does not
        // disturb the width.
        if (at.x >= kGaugeLeft && at.x < kGaugeRight && at.y >= 0 && at.y < kBarHeight)
            pen_ = GaugeFraction(at.x);
        // Turns the fraction back into a gauge position: 0.5 fills up to 360 + 120 = 480.
        const int32_t filled = kGaugeLeft + int32_t(pen_ * float(kGaugeRight - kGaugeLeft));
        (void)platform::FillSolidRect(dc, RECT{kGaugeLeft, 0, kGaugeRight, kBarHeight}, MakeColorRef(255, 255, 255));
        (void)platform::FillSolidRect(dc, RECT{kGaugeLeft + 1, 1, filled, kBarHeight - 1}, MakeColorRef(128, 128, 128));
        (void)platform::FillSolidRect(dc, RECT{filled, 1, kGaugeRight - 1, kBarHeight - 1}, MakeColorRef(0, 0, 0));
        (void)platform::ReleaseDC(window, dc);
        dc = platform::GetDC(window);
        if (!dc)
            return;
        MSG pending;
        while (platform::PeekMessage(pending, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, true)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    at = platform::ScreenToClient(window, platform::GetCursorPos());
    if (const int32_t i = SwatchAt(at); i >= 0) {
        const uint32_t c = SwatchColour(i);
        // Red is the lowest byte of the colour value, then green, then blue: yellow, 0x00FFFF,
        // unpacks to 255, 255, 0.
        red_ = uint8_t(c);
        green_ = uint8_t(c >> 8);
        blue_ = uint8_t(c >> 16);
    }
    (void)platform::StretchDIBits(dc, 0, 0, width, rows, 0, 0, width, rows, saved.data(), MagicMarkerHeader(width, rows));
    (void)platform::ReleaseDC(window, dc);
}

intptr_t CMagicMarker::WindowProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the object, so the cases that use it test it first.
    auto* marker = reinterpret_cast<CMagicMarker*>(platform::GetWindowUserData(window));
    switch (message) {
    case WM_INITDIALOG: {
        marker = reinterpret_cast<CMagicMarker*>(lParam);
        if (!marker)
            return 1;
        platform::SetWindowUserData(window, lParam);
        const RECT screen = MagicMarkerScreen();
        (void)platform::MoveWindow(window, 0, 0, screen.right - screen.left, screen.bottom - screen.top);
        (void)platform::ShowWindow(window, true);
        (void)platform::BringToFront(window);
        marker->ShowScreenUnder_(window);
        (void)platform::SetFocus(window);
        // Returning 0 here tells the dialog manager to leave the focus where SetFocus put it.
        return 0;
    }
    case WM_SETCURSOR:
        if (marker && marker->cursor_)
            (void)CCursor::SetCursor(marker->cursor_, true);
        return 1;
    case WM_PAINT: {
        // The begin and end pair marks the window as painted without touching it; otherwise
        // WM_PAINT would keep coming back.
        PAINTSTRUCT paint;
        if (platform::BeginPaint(window, paint))
            (void)platform::EndPaint(window, paint);
        return 1;
    }
    // Claiming the background as erased keeps the copied screen and the strokes from being wiped.
    case WM_ERASEBKGND:
        return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CLOSE:
    case WM_COMMAND:
        (void)platform::EndDialog(window, 0);
        return 1;
    case WM_LBUTTONDOWN:
        if (marker)
            marker->Draw_(window, platform::ScreenToClient(window, platform::GetCursorPos()));
        return 1;
    case WM_RBUTTONDOWN:
        if (marker)
            marker->Bar_(window);
        return 1;
    default:
        return 0;
    }
}

void RectFromPoints(RECT& out, const POINT& a, const POINT& b)
{
    out.left = std::min(a.x, b.x);
    out.right = std::max(a.x, b.x);
    out.top = std::min(a.y, b.y);
    out.bottom = std::max(a.y, b.y);
}

void RectToPoints(POINT& bottomRight, POINT& topLeft, const RECT& r)
{
    bottomRight = POINT{r.right, r.bottom};
    topLeft = POINT{r.left, r.top};
}

void ClientPointToScreen(POINT& out, const POINT& source, HWND window)
{
    if (!window)
        return;
    out = platform::ClientToScreen(window, source);
}

void ScreenPointToClient(POINT& out, HWND window, const POINT& source)
{
    if (!window)
        return;
    out = platform::ScreenToClient(window, source);
}
