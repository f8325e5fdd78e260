/*
 * Holds rectangle arithmetic, window-to-screen conversion and a pixel buffer that can be copied to
 * a GDI device context. The buffer's constructor works out row size and layout, then allocates one
 * block for header and colour table; the pixels follow in that block or live in a separate DIB
 * section. Both kinds fill the same fields and pixel descriptor, so drawing code need not tell
 * them apart. Only a section can be selected into a device context, so GetDC needs one, while Blit
 * handles both. GetDC and ReleaseDC share a counter and must be paired.
 */
#include "plugins/terrainsaver/render/Offscreen.h"

#include "platform/WinShim.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- Rectangles and windows ----------------------------------------------------------------

void CPB_Rect::SetBounds(const CPB_IntPoint* a, const CPB_IntPoint* b)
{
    // With either corner missing the rectangle keeps its old edges.
    if (!a || !b)
        return;
    left = std::min(a->x, b->x);
    right = std::max(a->x, b->x);
    top = std::min(a->y, b->y);
    bottom = std::max(a->y, b->y);
}

// Edges are half-open: 0..10 and 10..20 only touch, since 10 < 10 fails, and do not intersect.
// Without a result this is a pure test.
bool CPB_Rect::Intersect(const CPB_Rect* other, CPB_Rect* result) const
{
    if (!other)
        return false;
    if (!result)
        return left < other->right && other->left < right && top < other->bottom && other->top < bottom;
    // Built in a local first, so result may be the same object as either input. It is stored even
    // when the overlap is empty, so a caller must check the return value before using it.
    const CPB_Rect r{std::max(left, other->left), std::max(top, other->top), std::min(right, other->right),
                     std::min(bottom, other->bottom)};
    *result = r;
    return !r.IsEmpty();
}

void CPB_Rect::CentreIn(const CPB_Rect& outer)
{
    // The size has to be read before the edges it comes from are overwritten.
    const int32_t w = Width();
    const int32_t h = Height();
    // Half the size is truncated: centring width 5 in 0..101 gives 50 - 2 = 48 and a right edge of
    // 53.
    left = ((outer.left + outer.right) >> 1) - int32_t(float(w) * 0.5f);
    top = ((outer.top + outer.bottom) >> 1) - int32_t(float(h) * 0.5f);
    right = left + w;
    bottom = top + h;
}

namespace {

// Shared body of the two point conversions, which differ only in the callable passed in. A null
// window or point leaves the point as it was.
template <class Convert>
void OffscreenConvertPoint_(HWND window, CPB_IntPoint* point, Convert convert)
{
    if (!window || !point)
        return;
    const POINT p = convert(window, POINT{point->x, point->y});
    point->x = p.x;
    point->y = p.y;
}

} // namespace

void CPB_ClientToScreenPoint(HWND window, CPB_IntPoint* point)
{
    OffscreenConvertPoint_(window, point, [](HWND w, POINT p) { return platform::ClientToScreen(w, p); });
}

void CPB_ScreenToClientPoint(HWND window, CPB_IntPoint* point)
{
    OffscreenConvertPoint_(window, point, [](HWND w, POINT p) { return platform::ScreenToClient(w, p); });
}

void CPB_ClientToScreenRect(HWND window, CPB_Rect* rect)
{
    if (!window || !rect)
        return;
    CPB_IntPoint a{rect->left, rect->top}, b{rect->right, rect->bottom};
    CPB_ClientToScreenPoint(window, &a);
    CPB_ClientToScreenPoint(window, &b);
    // Converted corners can swap sides, as in a mirrored right-to-left window, so the edges are
    // sorted again instead of being copied straight back.
    rect->SetBounds(&a, &b);
}

void CPB_ScreenToClientRect(HWND window, CPB_Rect* rect)
{
    if (!window || !rect)
        return;
    CPB_IntPoint a{rect->left, rect->top}, b{rect->right, rect->bottom};
    CPB_ScreenToClientPoint(window, &a);
    CPB_ScreenToClientPoint(window, &b);
    rect->SetBounds(&a, &b);
}

bool CPB_GetWindowRect(HWND window, bool wholeWindow, CPB_Rect* rect)
{
    if (!window || !rect)
        return false;
    const RECT r = wholeWindow ? platform::GetWindowRect(window) : platform::GetClientRect(window);
    *rect = {r.left, r.top, r.right, r.bottom};
    // A client rectangle is already in client coordinates, but a window rectangle arrives in
    // screen coordinates. Converting it gives both modes the same origin; a frame or title bar
    // then shows up as negative left or top.
    if (wholeWindow)
        CPB_ScreenToClientRect(window, rect);
    return true;
}

bool CPB_StretchCopy(HDC destination, HDC source, const CPB_Rect& to, const CPB_Rect& from)
{
    return platform::StretchBlt(destination, to.left, to.top, to.Width(), to.Height(), source, from.left, from.top,
                                from.Width(), from.Height(), platform::SRCCOPY);
}

// ---- Screen probes -------------------------------------------------------------------------

int CPB_ScreenBitsPerPixel()
{
    return 32;
}

// Measures how many high bits of each channel survive a write and read back of one pixel. On
// failure the outputs are untouched; a null output is skipped.
bool CPB_Probe16BitLayout(int* redBits, int* greenBits, int* blueBits)
{
    BITMAPINFOHEADER info;
    info.biWidth = 32;
    info.biHeight = 32;
    info.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP bitmap = platform::CreateDIBSection(info, &pixels);
    if (!bitmap)
        return false;
    HDC dc = platform::CreateCompatibleDC(nullptr);
    if (!dc) {
        platform::DeleteObject(bitmap);
        return false;
    }
    HBITMAP previous = platform::SelectObject(dc, bitmap);
    int* counts[3] = {redBits, greenBits, blueBits};
    for (int channel = 0; channel < 3; ++channel) {
        int significant = 8;
        // Slides a pair of adjacent bits down from the top until the channel reads back as zero.
        // If only bits 7..3 are kept, the pair 3,2 still leaves bit 3, the pair 2,1 leaves nothing
        // at k = 2, and the result is 7 - 2 = 5.
        for (int k = 7; k >= 1; --k) {
            // COLORREF keeps red in the lowest byte, so channels 0, 1 and 2 are red, green and
            // blue, matching the order of counts.
            const COLORREF probe = COLORREF((1u << k) | (1u << (k - 1))) << (8 * channel);
            platform::SetPixelV(dc, 0, 0, probe);
            if ((platform::GetPixel(dc, 0, 0) & (0xFFu << (8 * channel))) == 0) {
                significant = 7 - k;
                break;
            }
        }
        if (counts[channel])
            *counts[channel] = significant;
    }
    // The bitmap must be out of the device context before it is deleted, as GDI does not delete a
    // selected one.
    platform::SelectObject(dc, previous);
    platform::DeleteDC(dc);
    platform::DeleteObject(bitmap);
    return true;
}

// Any combination not listed falls back to 9, the 5-5-5 layout. The codes must stay in step with
// the masks in OffscreenMasksOf_.
int32_t CPB_LayoutCode16(int redBits, int greenBits, int blueBits)
{
    if (greenBits == 5 && blueBits == 5 && (redBits == 5 || redBits == 6))
        return redBits == 5 ? 9 : 10;
    if (redBits == 5 && greenBits == 5 && blueBits == 6)
        return 11;
    if (redBits == 5 && greenBits == 6 && blueBits == 5)
        return 12;
    return 9;
}

// ---- The offscreen buffer ------------------------------------------------------------------

namespace {

struct OffscreenMasks_ {
    uint32_t red, green, blue;
};

OffscreenMasks_ OffscreenMasksOf_(int32_t code)
{
    switch (code) {
    case 10: return {0xFC00, 0x03E0, 0x001F};
    case 11: return {0xF800, 0x07C0, 0x003F};
    case 12: return {0xF800, 0x07E0, 0x001F};
    default: return {0x7C00, 0x03E0, 0x001F};
    }
}

constexpr int32_t kOffscreenHeaderBytes = 40;

} // namespace

// Each early return leaves valid unset, so callers must test it before using the buffer.
CPB_Offscreen::CPB_Offscreen(int w, int h, int b, bool wantTopDown, bool dibSection)
{
    bool bitFields = false;
    if (b == 0) {
        b = CPB_ScreenBitsPerPixel();
        // Masks are considered only when the depth is taken from the screen. A caller asking for
        // 16 outright gets no masks and format code 0.
        bitFields = b == 16;
    }
    if (w <= 0 || h <= 0 || b <= 0 || b > 32)
        return;
    // Rows are padded to whole 32-bit words, in 64-bit arithmetic so that large sizes do not wrap.
    // Width 3 at 24 bits is 72 bits: (72 + 31) >> 5 = 3 words, or 12 bytes, 3 of them padding.
    const int64_t rowBytes64 = ((int64_t(w) * b + 31) >> 5) * 4;
    const int64_t imageBytes = rowBytes64 * h;
    int32_t code = 0;
    OffscreenMasks_ masks{};
    if (bitFields) {
        int red = 5, green = 5, blue = 5;
        if (CPB_Probe16BitLayout(&red, &green, &blue))
            code = CPB_LayoutCode16(red, green, blue);
        else
            code = 9;
        masks = OffscreenMasksOf_(code);
    }
    const int32_t colours = b == 1 ? 2 : b == 8 ? 256 : 0;
    int64_t blockBytes = bitFields ? kOffscreenHeaderBytes + 12 : kOffscreenHeaderBytes + 4 * colours;
    if (!dibSection)
        blockBytes += imageBytes;
    if (blockBytes > INT32_MAX)
        return;
    if (dibSection)
        CPB_CountBytes(int32_t(std::min<int64_t>(imageBytes, INT32_MAX)));
    // Section pixels are counted before anything is allocated, so each failure exit below has to
    // take the amount off again.
    auto uncount = [&] {
        if (dibSection)
            CPB_CountBytes(-int32_t(std::min<int64_t>(imageBytes, INT32_MAX)));
    };
    header = static_cast<uint8_t*>(CPB_Alloc(int32_t(blockBytes), true));
    if (!header) {
        uncount();
        return;
    }
    infoHeader = new (header) BITMAPINFOHEADER;
    infoHeader->biWidth = w;
    // A negative height is how a DIB header marks rows stored top to bottom.
    infoHeader->biHeight = wantTopDown ? -h : h;
    infoHeader->biBitCount = uint16_t(b);
    // 3 is BI_BITFIELDS, which makes GDI read the red, green and blue masks placed right after the
    // header; 0 is plain BI_RGB.
    infoHeader->biCompression = bitFields ? 3 : 0;
    if (infoHeader->biClrUsed == 0 && b < 9)
        infoHeader->biClrUsed = 1u << b;
    if (infoHeader->biSizeImage == 0)
        infoHeader->biSizeImage = uint32_t(imageBytes);
    colorTable = reinterpret_cast<uint32_t*>(header + kOffscreenHeaderBytes);
    if (bitFields) {
        colorTable[0] = masks.red;
        colorTable[1] = masks.green;
        colorTable[2] = masks.blue;
    } else if (b == 1) {
        colorTable[1] = 0x00FFFFFFu;
    }
    uint8_t* pixels = header + kOffscreenHeaderBytes + 4 * int64_t(infoHeader->biClrUsed) + (bitFields ? 12 : 0);
    if (dibSection) {
        void* sectionBits = nullptr;
        section = platform::CreateDIBSection(*infoHeader, &sectionBits);
        if (!section) {
            uncount();
            CPB_Free(header);
            header = nullptr;
            infoHeader = nullptr;
            colorTable = nullptr;
            return;
        }
        pixels = static_cast<uint8_t*>(sectionBits);
        memset(pixels, 0, size_t(imageBytes));
    }
    bits = pixels;
    width = w;
    height = h;
    bitsPerPixel = b;
    rowBytes = int32_t(rowBytes64);
    rowPadding = rowBytes - b * w / 8;
    bytesPerPixel = b >> 3;
    topDown = infoHeader->biHeight <= 0 ? 1 : 0;
    formatCode = code;
    desc.Init(bits, rowBytes, width, height, b, b, bytesPerPixel, topDown != 0, code);
    valid = 1;
}

CPB_Offscreen::~CPB_Offscreen()
{
    // Outstanding GetDC calls are unwound first, because the section cannot be deleted while it is
    // still selected.
    while (dcCount > 0)
        ReleaseDC();
    if (section) {
        CPB_CountBytes(-rowBytes * height);
        platform::DeleteObject(section);
        section = nullptr;
    }
    if (header) {
        // infoHeader and colorTable point into this block, as does bits without a section, so they
        // are cleared along with it.
        CPB_Free(header);
        header = nullptr;
        infoHeader = nullptr;
        colorTable = nullptr;
        bits = nullptr;
        previousBitmap = nullptr;
        dc = nullptr;
    }
    valid = 0;
}

// DrawDib mode needs an open DrawDib handle and a bottom-up image. A refused request leaves the
// current mode in place.
bool CPB_Offscreen::SetBlitMode(int mode)
{
    if (mode == kCPB_BlitDrawDib) {
        const CPB_GlobalsOSData* os = CPB_GetOSData();
        if (!os || !os->drawDib || topDown)
            return false;
    }
    blitMode = mode;
    return true;
}

// Nested calls share one device context: two calls need two ReleaseDC calls before it is
// destroyed. Returns null for a buffer without a section.
HDC CPB_Offscreen::GetDC()
{
    if (dcCount > 0) {
        ++dcCount;
        return dc;
    }
    if (!section)
        return nullptr;
    HDC made = platform::CreateCompatibleDC(nullptr);
    if (!made)
        return nullptr;
    // Counted only once creation has succeeded, so a failed call needs no ReleaseDC.
    dcCount = 1;
    previousBitmap = platform::SelectObject(made, section);
    dc = made;
    return dc;
}

bool CPB_Offscreen::ReleaseDC()
{
    if (dcCount == 0)
        return false;
    if (--dcCount == 0) {
        // The original bitmap goes back in before the context is deleted, which frees the section
        // for later selection or deletion.
        platform::SelectObject(dc, previousBitmap);
        platform::DeleteDC(dc);
        dc = nullptr;
        previousBitmap = nullptr;
    }
    return true;
}

bool CPB_Offscreen::Blit(HDC destination, const CPB_Rect& to, const CPB_Rect& from)
{
    if (blitMode != kCPB_BlitGdi)
        return false;  // no DrawDib here
    if (section) {
        HDC memory = platform::CreateCompatibleDC(nullptr);
        if (!memory)
            return false;
        HBITMAP previous = platform::SelectObject(memory, section);
        const bool copied = CPB_StretchCopy(destination, memory, to, from);
        platform::SelectObject(memory, previous);
        platform::DeleteDC(memory);
        return copied;
    }
    // Without a section GDI reads the pixels straight from memory, using the header for their
    // format. The call returns a count of scan lines, so zero is reported as failure.
    return platform::StretchDIBits(destination, to.left, to.top, to.Width(), to.Height(), from.left, from.top,
                                   from.Width(), from.Height(), bits, *infoHeader) != 0;
}
