#pragma once
// CMagicMarker: freehand strokes over the whole screen. A modal, borderless popup covers the
// primary screen and shows the screen as it was (the program's windows, back to front); the left
// button draws with the pen, the right button holds a colour and pen-width bar at the top of the
// screen, any key (or a click on the 21 x 21 square at the button that started it) ends it. The
// strokes are not kept: the windows under it are untouched.

#include <cstdint>

#include "platform/PointRect.h"
#include "platform/WinShim.h"

class CMagicMarker {
public:
    // The square at the starting button that ends the marker: x .. x + kExitSide, inclusive.
    static constexpr int32_t kExitSide = 20;
    // The pen is fraction x kPenScale pixels wide.
    static constexpr float kPenScale = 40.0f;
    // The bar: eight swatches 30 wide every 45 pixels, the width gauge from 360 to 600, 15 high;
    // the strip saved under it is 22 rows.
    static constexpr int32_t kSwatchStep = 45, kSwatchWidth = 30, kBarHeight = 15, kStripRows = 22;
    static constexpr int32_t kGaugeLeft = 360, kGaugeRight = 600;

    // Shows the marker with the cursor (0: the current one) and runs it until it ends; (x, y) is
    // the screen point of the button that started it, owner the window it belongs to.
    CMagicMarker(int32_t cursor, int32_t x, HWND owner, int32_t y);
    virtual ~CMagicMarker();
    CMagicMarker(const CMagicMarker&) = delete;
    CMagicMarker& operator=(const CMagicMarker&) = delete;

    // Whether the window ran.
    bool Ran() const { return ran_ != 0; }
    uint8_t Red() const { return red_; }
    uint8_t Green() const { return green_; }
    uint8_t Blue() const { return blue_; }
    float PenFraction() const { return pen_; }
    int32_t PenPixels() const { return int32_t(pen_ * kPenScale); }

    // The colour of swatch i (0 .. 7): black, white, red, green, blue, yellow, cyan, magenta.
    static uint32_t SwatchColour(int32_t i);
    // The swatch under a screen point (right and bottom edges excluded), or -1.
    static int32_t SwatchAt(const POINT& p);
    // The pen fraction for a gauge point: (x - 360) held to 1 .. 240, over 240.
    static float GaugeFraction(int32_t x);
    // Whether the point lies in the exit square of a marker started at (x, y).
    static bool InExitSquare(const POINT& p, int32_t x, int32_t y);

    static intptr_t WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void Draw_(HWND window, POINT p);
    void Bar_(HWND window);
    void ShowScreenUnder_(HWND window);

    uint32_t templateBytes_ = 0;
    uint8_t ran_ = 0;
    int32_t cursor_ = 0;
    HWND owner_ = 0;
    int32_t x_ = 0, y_ = 0;
    uint8_t red_ = 255, green_ = 0, blue_ = 0;
    float pen_ = 0.1f;
};

// The rectangle spanned by two points (left/top the smaller, right/bottom the larger values).
void RectFromPoints(RECT& out, const POINT& a, const POINT& b);
// The rectangle's corners.
void RectToPoints(POINT& bottomRight, POINT& topLeft, const RECT& r);
// A point of the window's client area on the screen and back; nothing without a window.
void ClientPointToScreen(POINT& out, const POINT& source, HWND window);
void ScreenPointToClient(POINT& out, HWND window, const POINT& source);
