#pragma once
// Pieces the progressive and the single-thread render drivers share: sampling one image pixel
// with the full pixel pipeline, the render index of the object a pixel shows, the window
// display of a render's progress and its status texts, and the polling intervals.

#include <cstdint>
#include <memory>

#include "fulcrum/core/Rect.h"
#include "quarn/math/3dVector.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/render/Antialias.h"

class C3dObject;
class C3dRaytraceParm;
class CImage;
class CProgress;
class CShadowCacheTree;
struct SDeviceContext_;
struct SFloatColorBuffer;

// Render loops poll every 50 ms, test for a cancel after more than 30 ticks (of 1/60 s) and
// update the window after more than 20.
constexpr uint32_t kRenderPollMilliseconds = 50;
constexpr uint32_t kRenderCancelTicks = 30;
constexpr uint32_t kRenderBlitTicks = 20;

// What sampling an image pixel needs; threadIndex -1 samples with the single-thread forms.
struct SPixelJob {
    C3dRaytraceParm* parm = nullptr;
    C3dVector cameraOrigin;
    int32_t width = 0;
    int32_t height = 0;
    int32_t raysPerPixel = 1;
    int32_t threadIndex = -1;
    const CPixelNavigator* image = nullptr;
    SFloatColorBuffer* floats = nullptr;
    uint32_t options = 0;
};

// Samples pixel (x, y): post gamma (bit 19), the dithered (bit 18) or plain store into the
// pixel with alpha 0x80 and into its float pixel, the colour grid for bit 15. Returns the
// object the sampler names for the pixel, or null.
C3dObject* SampleImagePixel(const SPixelJob& job, int32_t x, int32_t y);
// SampleImagePixel of count pixels (xs[k], y) of one row, each stored as that gives it and its
// object in picked[k]; a render thread traces their camera rays in packets (RenderPixelsMT).
constexpr int32_t kSampleRunPixels = 16;
void SampleImagePixels(const SPixelJob& job, const int32_t* xs, int32_t count, int32_t y, C3dObject** picked);
// ORs the object's render index into the pixel's alpha byte and sets its float coverage; the
// threaded drivers call it under the render block lock (indices come from one table).
void MarkObjectInPixel(C3dRaytraceParm& parm, const CPixelNavigator& image, SFloatColorBuffer* floats,
                       C3dObject* object, int32_t x, int32_t y);

// A render thread's memo of the render indices it has seen handed out: an object keeps its
// index for the whole render, so a pixel of an object met before needs no render block lock
// (taking it for every pixel that hit something kept the threads waiting on each other).
struct SRenderIndexMemo {
    static constexpr uint32_t kSlots = 16;
    C3dObject* objects[kSlots] = {};
    int32_t indices[kSlots] = {};
};
// MarkObjectInPixel for a render thread: the index from the memo, else handed out under the
// render block lock and remembered.
void MarkObjectInPixelMT(C3dRaytraceParm& parm, const CPixelNavigator& image, SFloatColorBuffer* floats,
                         C3dObject* object, int32_t x, int32_t y, SRenderIndexMemo& memo);
// The start of every image render: 26 when the saved progress says complete or the rectangle
// misses the image, 9 without a render image; else 0 with the image and the rectangle clipped
// to it. With a progress object, the texts "14-" and "20-" and the percentage 0.
int32_t BeginImageRender(C3dRaytraceParm& parm, CProgress* progress, const CiRect& renderRect, CImage*& image,
                         CiRect& rect);
// A new image of the size in the application's spool and a writable navigator over all of it;
// false when either cannot be made. Without writeOnRelease the navigator's release only marks
// the image changed, for a copy that ends with the render.
bool MakeWorkImage(int32_t width, int32_t height, std::unique_ptr<CImage>& image,
                   std::unique_ptr<CPixelNavigator>& navigator, bool writeOnRelease = true);
// Resets the parameters' shadow cache to one slot per light of the render; false when the
// light table cannot be held or the slots cannot be made.
bool ResetRenderShadowCache(C3dRaytraceParm& parm);

// Blits of a render's progress into the window; nothing is drawn without a drawing context.
class CRenderDisplay {
public:
    CRenderDisplay(CImage* image, SDeviceContext_* dc, const CiRect& source, const CiRect& display, int32_t width,
                   int32_t height)
        : image(image), dc(dc), sourceRect(source), displayRect(display),
          unscaled(source.Width() == display.Width() && source.Height() == display.Height() &&
                   source.Width() == width && source.Height() == height)
    {
    }
    void Blit(const CiRect& source, const CiRect& dest) const;
    // Unscaled: rows [fromRow, toRow) at their place in the display; scaled: the whole source.
    void BlitBand(int32_t fromRow, int32_t toRow) const;
    // Blits the band and, unscaled, the row above row inverted over it (the render cursor line).
    void ShowCursorRow(const CPixelNavigator& nav, int32_t row, int32_t fromRow) const;

    CImage* image;
    SDeviceContext_* dc;
    CiRect sourceRect;
    CiRect displayRect;
    bool unscaled;
    mutable uint32_t blits = 0;
    mutable std::unique_ptr<CImage> cursorLine;  // the inverted copy of the cursor line
};

// Sets the progress object's user data 0 to userText (when given) and its message, then clears
// the user data; nothing without a progress object.
void SetProgressTexts(CProgress* progress, const char* userText, const char* message);
// "14" + the elapsed time and "20" + the time left, when some is left.
void ShowTimeLeft(CProgress* progress, uint32_t workSeconds, uint32_t remainingAtStart, uint32_t samplesDone);
