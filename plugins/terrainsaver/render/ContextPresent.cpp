// Clearing the colour and depth targets, the context's own target and its presentation to a
// device context or a window. There is no DirectDraw here: its path is always the bitmap's.
#include "plugins/terrainsaver/render/Context3d.h"

#include "plugins/terrainsaver/render/PixelLayout16.h"
#include "plugins/terrainsaver/render/PixelUtils.h"

#include <cstring>

namespace {

constexpr int32_t kPresentEpochStep = 0x8000000;  // 2^27: sixteen frames between real clears

// The window's device context for the duration of a blit, given back on every path.
class CPB_GetClientDC : public CPB_BaseObject {
public:
    explicit CPB_GetClientDC(HWND w) : window(w), dc(platform::GetDC(w)) {}
    ~CPB_GetClientDC() override
    {
        // GetDC can fail with null, and then there is nothing to give back.
        if (dc)
            platform::ReleaseDC(window, dc);
    }
    HWND window;
    HDC dc;
};

} // namespace

// Fills the part of rect, or of the whole target when rect is null, that lies inside the viewport.
// It returns 0 on every path, so the result does not tell a filled area from an empty one.
int CPB_Context3d::ClearColor(const CPB_Rect* rect)
{
    const CPB_Rect whole{0, 0, colourTarget.width, colourTarget.height};
    CPB_Rect area;
    if (!(rect ? *rect : whole).Intersect(&viewport, &area) || !colourTarget.firstRow)
        return 0;
    const float rgb[3] = {background.x, background.y, background.z};
    const uint32_t value = uint32_t(PixelFromColour(CPB_PixelDesc{.bitsPerPixel = 32}, rgb)) | 0xFF000000u;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint8_t* row = colourTarget.firstRow + ptrdiff_t(y) * colourTarget.rowStep;
        if (colourTarget.bitsPerPixel == 32) {
            auto* pixels = reinterpret_cast<uint32_t*>(row);
            std::fill(pixels + area.left, pixels + area.right, value);
        } else if (colourTarget.bitsPerPixel == 16) {
            const uint16_t pixel = uint16_t(PixelFromColour(colourTarget, rgb));
            // Pixels are written in pairs from an even x, with a single one before or after where
            // needed. For left 3 and right 8, x = 3 goes alone, then the pairs at 4 and 6; for
            // left 2 and right 5, the pair at 2 is followed by 4 alone.
            int32_t x = area.left;
            if (x & 1)
                memcpy(row + 2 * x++, &pixel, 2);
            const uint32_t pair = uint32_t(pixel) | uint32_t(pixel) << 16;
            for (; x + 1 < area.right; x += 2)
                memcpy(row + 2 * x, &pair, 4);
            if (x < area.right)
                memcpy(row + 2 * x, &pixel, 2);
        } else {
            memset(row + ptrdiff_t(area.left) * colourTarget.bytesPerPixel, int(value & 0xFF),
                   size_t(area.Width()) * size_t(colourTarget.bytesPerPixel));
        }
    }
    return 0;
}

// Instead of zeroing the buffer for every frame, this raises the depth offset given to the
// scanners, so that new depths rank above those left by earlier frames. That relies on one frame's
// own depths spanning less than one step.
void CPB_Context3d::ClearDepth()
{
    if (!depthPixels)
        return;
    // Unsigned, so that the sixteenth step wraps without overflow.
    const uint32_t next = uint32_t(depthEpoch) + uint32_t(kPresentEpochStep);
    // From epoch 0, fifteen steps reach 15 * 2^27 = 2013265920. The sixteenth gives 2^31, which is
    // negative as int32_t and triggers the real clear.
    if (int32_t(next) < 0) {
        memset(depthPixels, 0, size_t(colourTarget.width) * size_t(colourTarget.height) * 4);
        depthEpoch = 0;
    } else {
        depthEpoch = int32_t(next);
    }
    // The scanners hold copies of the epoch, so they must be set again after each change.
    flatScanner.depthOffset = gouraudScanner.depthOffset = depthEpoch;
    textureScanner.depthOffset = textureRGBScanner.depthOffset = depthEpoch;
    lineScanner.depthOffset = depthEpoch + depthBias;
}

// The rectangle limits the colour alone; the depth is renewed for the whole target.
int CPB_Context3d::Clear(const CPB_Rect* rect)
{
    ClearDepth();
    return ClearColor(rect);
}

// Sizes are clamped before the comparison, so a repeated 0 x 0 request matches the 2 x 2 target
// made for it and keeps that bitmap. When creation fails the former target is already released and
// ownTarget is null, which makes the blits return false.
bool CPB_Context3d::CreateTarget(int32_t width, int32_t height, int32_t bits, HWND, bool)
{
    if (bits == 0)
        bits = CPB_ScreenBitsPerPixel();
    width = std::max(width, 2);
    height = std::max(height, 2);
    if (ownTarget && width == colourTarget.width && height == colourTarget.height && bits == colourTarget.bitsPerPixel)
        return true;
    ReleaseTarget();
    const int32_t depth = bits == 16 ? 0 : 32;
    ownTarget = CPB_New<CPB_Offscreen>(width, height, depth, false, true);
    if (!ownTarget)
        return false;
    if (!ownTarget->valid) {
        CPB_Delete(ownTarget);
        ownTarget = nullptr;
        return false;
    }
    return SetTarget(ownTarget->desc);
}

// An empty viewport counts as success and is tested before the lock; with something to draw, a
// locked target makes the call fail.
bool CPB_Context3d::BlitToDC(HDC dc)
{
    if (!ownTarget)
        return false;
    const CPB_Rect source = viewport;
    const CPB_Rect destination{viewport.left + blitX, viewport.top + blitY, viewport.right + blitX,
                               viewport.bottom + blitY};
    if (source.IsEmpty() || destination.IsEmpty())
        return true;
    if (lockCount != 0)
        return false;
    if (colourTarget.bitsPerPixel == 16)
        ownTarget->SetBlitMode(kCPB_BlitGdi);
    ownTarget->Blit(dc, destination, source);
    return true;
}

bool CPB_Context3d::BlitToWindow(HWND window, bool centre)
{
    if (!ownTarget)
        return false;
    CPB_GetClientDC client(window);
    CPB_Rect clientRect;
    CPB_GetWindowRect(window, false, &clientRect);
    int32_t dx = 0, dy = 0;
    if (centre) {
        // The whole target is centred, not the viewport, so the viewport keeps its place in the
        // picture: with dx = 220, a viewport starting at x = 10 lands at 230.
        CPB_Rect whole{0, 0, colourTarget.width, colourTarget.height};
        whole.CentreIn(clientRect);
        dx = whole.left;
        dy = whole.top;
    } else {
        dx = blitX;
        dy = blitY;
    }
    const CPB_Rect source = viewport;
    const CPB_Rect destination{viewport.left + dx, viewport.top + dy, viewport.right + dx, viewport.bottom + dy};
    if (source.IsEmpty() || destination.IsEmpty() || !client.dc)
        return true;
    if (colourTarget.bitsPerPixel == 16)
        ownTarget->SetBlitMode(kCPB_BlitGdi);
    ownTarget->Blit(client.dc, destination, source);
    return true;
}
