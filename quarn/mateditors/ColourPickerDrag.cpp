/*
 * Runs a mouse drag that samples screen colours and reports them through the host: kind 2 at the
 * start, 3 for each new position, 4 with the last colour at release. While the pointer is near the
 * strip's top edge, its x also sets host.hue. ScreenPixelColour does the default reading.
 */
#include "quarn/mateditors/ColourPickerDrag.h"

#include "platform/Gdi.h"
#include "platform/WinShim.h"

namespace {

// The cursor of the colour drag.
constexpr int32_t kColourPickerCursor = 119;
// The pointer picks a hue within this many pixels of the strip's top.
constexpr int32_t kColourPickerStripReach = 10;

} // namespace

uint32_t ScreenPixelColour(const C2iVector& desktop)
{
    const POINT p{desktop.x, desktop.y};
    HWND window = platform::WindowFromPoint(p);
    if (!window)
        return 0;
    HDC dc = platform::GetDC(window);
    if (!dc)
        return 0;
    // The DC covers the window's client area, so the desktop point is converted first.
    const POINT local = platform::ScreenToClient(window, p);
    const COLORREF c = platform::GetPixel(dc, local.x, local.y);
    platform::ReleaseDC(window, dc);
    return c == kInvalidColor ? 0 : ColourRefToRGB(c);
}

int32_t ColourPickerDrag(CColourPickerHost& host, const C2iVector& start)
{
    if (host.OptionHeld())
        return host.OptionTakesOver();
    host.SetCursor(kColourPickerCursor);
    uint32_t colour = host.ReadScreen(start);
    host.ShowStrip(host.ElementDesktopRect());
    host.Notify(2, colour);
    C2iVector last = start, p;
    while (host.TrackPointer(p)) {
        const CiRect& s = host.strip;
        if (p.x >= s.left && p.x < s.right && p.y >= s.top - kColourPickerStripReach &&
            p.y <= s.top + kColourPickerStripReach && s.right > s.left) {
            // Hue falls from 360 at the left edge: with left 100 and right 460, x 190 gives 270.
            host.hue = double(s.right - p.x) / double(s.right - s.left) * 360.0;
            host.RepaintStrip(host.hue);
        }
        if (p.x != last.x || p.y != last.y) {
            colour = host.ReadScreen(p);
            host.Notify(3, colour);
            last = p;
        } else {
            host.Idle();
        }
    }
    host.HideStrip();
    host.ResetCursor();
    host.Notify(4, colour);
    return 0;
}
