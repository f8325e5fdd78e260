#pragma once
// Inside the drawing stand-in: what a device context and the drawing objects hold. Only the
// stand-in's own sources include this.

#include "platform/Gdi.h"
#include "platform/GdiDraw.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SGdiObject_ {
    virtual ~SGdiObject_() = default;
    bool stock = false;   // never deleted
    int32_t selected = 0; // device contexts it is selected into
};

struct SGdiPen_ : SGdiObject_ {
    bool null = false;
    COLORREF color = 0;
};

struct SGdiBrush_ : SGdiObject_ {
    bool null = false;
    COLORREF color = 0;
};

// A 32-bit device-independent bitmap: rows bottom-up for a positive height in its header.
struct SGdiBitmap_ : SGdiObject_ {
    int32_t width = 0;
    int32_t height = 0;
    bool bottomUp = true;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, B,G,R,A in memory
};

struct SGdiRegion_ : SGdiObject_ {
    RECT box; // device coordinates; empty rectangles are the null region
};

struct SDeviceContext_ {
    HWND window = 0;                // a window's context
    bool memory = false;            // a memory context: draws into its selected bitmap
    bool desktop = false;           // the desktop's context: reads the windows under a point
    SGdiBitmap_* bitmap = nullptr;  // selected bitmap of a memory context
    RECT clip;                      // device coordinates: paint area of a window context
    bool hasClipRegion = false;
    RECT clipRegion;                // device coordinates
    POINT origin;                   // viewport origin: device = logical + origin
    POINT position;                 // current position (logical)
    SGdiPen_* pen = nullptr;
    SGdiBrush_* brush = nullptr;
    int32_t stretchMode = platform::BLACKONWHITE;
    COLORREF textColor = 0;              // text output
    COLORREF bkColor = 0x00FFFFFF;       // text background in the opaque mode
    int32_t bkMode = 2;                  // 1 transparent, 2 opaque
};

namespace platform::gdi_ {

// Where a context's pixels are: row y of the target starts at base + y x stride (stride in
// pixels, negative for bottom-up bitmaps).
struct SPixels {
    uint32_t* base = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;
    bool opaque = true; // window pixels are always opaque; bitmap pixels keep alpha 0 under GDI drawing

    uint32_t* Row(int32_t y) const { return base + ptrdiff_t(y) * stride; }
};

// The context's target; false for a memory context without a bitmap or a gone window.
bool PixelsOf(HDC dc, SPixels& out);
// The device rectangle drawing may touch: paint area, clip region and target bounds.
RECT DeviceClip(HDC dc, const SPixels& pixels);
// The default pen and brush every new context starts with.
SGdiPen_* DefaultPen();
SGdiBrush_* DefaultBrush();

} // namespace platform::gdi_
