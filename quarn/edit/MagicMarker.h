#pragma once
// CMagicMarker: freehand strokes over the whole screen. A modal, borderless popup covers the
// primary screen and paints nothing of its own: it starts from the picture of the windows under
// it, and the strokes go straight onto it. The left button draws in the pen's colour and width;
// the right button shows the colour and width bar at the top of the screen while it is held. A
// click on the square of the button that started the marker, or any key, ends it.

#include <cstdint>

#include "platform/PointRect.h"
#include "platform/WinShim.h"

class CMagicMarker {
public:
    // The colours of the bar's eight swatches, 0xRRGGBB.
    static constexpr uint32_t kSwatches[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                              0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    static constexpr int32_t kExitSquare = 20;      // the starting button's square, inclusive
    static constexpr int32_t kBarRows = 22;
    static constexpr int32_t kGaugeLeft = 360, kGaugeRight = 600, kGaugeBottom = 15;
    static constexpr float kPenPixels = 40.0f;      // the width of a full pen

    // Runs the marker modally over the owner: the cursor shape (a cursor number, 0 for none)
    // shown while drawing, x and y the screen corner of the starting button's square.
    CMagicMarker(int32_t cursor, int32_t x, HWND owner, int32_t y);
    virtual ~CMagicMarker();
    CMagicMarker(const CMagicMarker&) = delete;
    CMagicMarker& operator=(const CMagicMarker&) = delete;

    // The window procedure: see the source.
    static intptr_t WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Whether the point lies on the starting button's square (its edges included).
    bool OnExitSquare(POINT p) const { return p.x >= x && p.x <= x + kExitSquare && p.y >= y && p.y <= y + kExitSquare; }
    // The swatch under a point of the bar (-1 for none): x from 45 i up to 45 i + 30, y from 0
    // up to 15, the right and bottom edges left out.
    static int32_t SwatchAt(POINT p);
    // The pen fraction for a pointer x over the gauge: (x - 360) / 240 with the distance held
    // to 1 .. 240.
    static float GaugeFraction(int32_t pointerX);
    int32_t PenPixels() const { return int32_t(penFraction * kPenPixels); }

    uint32_t templateBytes = 0;
    uint8_t ran = 0;
    int32_t cursor = 0;
    HWND owner = 0;
    int32_t x = 0, y = 0;
    uint8_t red = 255, green = 0, blue = 0;
    float penFraction = 0.1f;

private:
    void Draw_(HWND window, POINT from);
    void Bar_(HWND window);
    // The picture of the program's visible windows, back to front, as the screen shows them.
    void ShowScreenUnder_(HWND window);
};

// Geometry of the marker module, also the display palette's.
void RectFromPoints(RECT& out, POINT a, POINT b);
void RectToPoints(POINT& bottomRight, POINT& topLeft, const RECT& r);
void ClientPointToScreen(POINT* out, const POINT* source, HWND window);
void ScreenPointToClient(POINT* out, HWND window, const POINT* source);
