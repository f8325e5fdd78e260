// The renderer's pixel buffers outside a caller's image: a device-independent bitmap (header,
// colour table or masks, pixels in a bitmap section or in the header block) that the context uses
// as its own target and as the environment picture, the screen probes, and the integer
// rectangle with its window conversions.
#pragma once

#include "platform/Bitmap.h"
#include "platform/GdiDraw.h"
#include "plugins/terrainsaver/render/PixelDesc.h"
#include "plugins/terrainsaver/render/RenderGlobals.h"

#include <cstdint>

struct CPB_IntPoint {
    int32_t x = 0, y = 0;
};

// Right and bottom are exclusive; empty when left >= right or top >= bottom.
struct CPB_Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    void SetBounds(const CPB_IntPoint* a, const CPB_IntPoint* b);
    bool IsEmpty() const { return left >= right || top >= bottom; }
    // With a result: the intersection and whether it is not empty; without: whether the two
    // overlap (touching edges do not).
    bool Intersect(const CPB_Rect* other, CPB_Rect* result) const;
    // Keeps the size and moves the rectangle to the middle of outer.
    void CentreIn(const CPB_Rect& outer);
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

void CPB_ClientToScreenPoint(HWND window, CPB_IntPoint* point);
void CPB_ScreenToClientPoint(HWND window, CPB_IntPoint* point);
void CPB_ClientToScreenRect(HWND window, CPB_Rect* rect);
void CPB_ScreenToClientRect(HWND window, CPB_Rect* rect);
// The client rectangle, or the whole window in client coordinates (the frame at negative ones).
bool CPB_GetWindowRect(HWND window, bool wholeWindow, CPB_Rect* rect);
bool CPB_StretchCopy(HDC destination, HDC source, const CPB_Rect& to, const CPB_Rect& from);

// The screen's bits per pixel; every window here shows 32-bit pixels.
int CPB_ScreenBitsPerPixel();
// Counts the significant bits the display keeps per channel by writing two-bit colours into a
// screen-compatible bitmap and reading them back.
bool CPB_Probe16BitLayout(int* redBits, int* greenBits, int* blueBits);
// The 16-bit layout code (9 to 12) of the measured channel widths; unlisted widths give 9.
int32_t CPB_LayoutCode16(int redBits, int greenBits, int blueBits);

enum : int32_t { kCPB_BlitGdi = 0, kCPB_BlitDrawDib = 1 };

class CPB_Offscreen : public CPB_BaseObject {
public:
    // bitsPerPixel 0 takes the screen's depth (with bit fields on a 16-bit screen).
    CPB_Offscreen(int width, int height, int bitsPerPixel, bool topDown, bool dibSection);
    CPB_Offscreen(const CPB_Offscreen&) = delete;
    CPB_Offscreen& operator=(const CPB_Offscreen&) = delete;
    ~CPB_Offscreen() override;

    // DrawDib is refused without a DrawDib handle or for a top-down buffer.
    bool SetBlitMode(int mode);
    // A counted memory context over the bitmap section; none without one.
    HDC GetDC();
    bool ReleaseDC();
    bool Blit(HDC destination, const CPB_Rect& to, const CPB_Rect& from);

    uint8_t valid = 0;
    int32_t blitMode = kCPB_BlitGdi;
    CPB_PixelDesc desc;
    int32_t formatCode = 0;
    int32_t dcCount = 0;
    HBITMAP previousBitmap = nullptr;
    HDC dc = nullptr;
    uint8_t* header = nullptr;  // the header block: 40-byte header, then colours or masks
    BITMAPINFOHEADER* infoHeader = nullptr;
    uint32_t* colorTable = nullptr;
    uint8_t* bits = nullptr;
    HBITMAP section = nullptr;
    int32_t width = 0, height = 0;
    int32_t bitsPerPixel = 0, rowBytes = 0, rowPadding = 0, bytesPerPixel = 0;
    uint8_t topDown = 0;
};
