/*
 * Lets the user trace chosen parts of a picture by holding the button over it, as with a spray
 * can. SprayRender copies the preview into the image, then keeps picking random pixels under the
 * brush, tracing those not yet sampled and showing the result. CSprayWindow supplies pointer,
 * keys, coordinate conversion and display, partly through the free functions here. Input changes
 * only when it is polled, so the loops depend on regular ReadPointer calls. Escape, a press
 * outside the image or a release on the spray button ends the tool.
 */
#include "quarn/render/SprayRender.h"

#include <GL/gl.h>

#include <optional>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "platform/GLContext.h"
#include "platform/WinShim.h"
#include "quarn/render/Antialias.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/RenderLoop.h"
#include "quarn/scene/StartInside.h"

namespace {

// Excludes all four edges: with left 0 and right 10, x must be from 1 to 9.
bool StrictlyInside(const CiRect& r, const C2iVector& p)
{
    return p.x > r.left && p.x < r.right && p.y > r.top && p.y < r.bottom;
}

// Zeroes the top byte of each pixel and keeps the colour, so 0xFF123456 becomes 0x00123456.
void ClearAlphaBytes(const CPixelNavigator& nav)
{
    for (int32_t y = 0; y < nav.TotalY(); ++y) {
        CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            row[x] = CImVector(uint32_t(row[x]) & 0x00FFFFFFu);
    }
}

} // namespace

// Returns whether the button is down. The point is also written when it is up, which SprayRender
// needs to see where a press was released. Without an application object the point stays
// unchanged.
bool ReadPointerAndButton(C2iVector& point)
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return false;
    // The tool's loop owns the thread: the input state only changes when it is polled.
    platform::PollInput();
    point = appl->PointerLoc();
    const bool down = appl->ButtonDown();
    if (!down)
        platform::WaitInput(2);  // idle between presses: wait for input instead of spinning
    return down;
}

void CopyPreviewWindowToImage(CImage& image, const C2iVector& point)
{
    if (!platform::CurrentGLContext())
        return;
    // Keeps the image memory held while image.Get() is used below.
    CHolder hold(&image, true, true);
    if (!hold.IsHeld())
        return;
    const int32_t w = int32_t(image.UnitsPerRow()), h = int32_t(image.TotalRows());
    if (w <= 0 || h <= 0)
        return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<uint8_t> rows(size_t(w) * size_t(h) * 4);
    // Rows of w * 4 bytes then have no padding. With an alignment of 8, a width of 5 would take 24
    // bytes a row instead of 20 and shift the rows that follow.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The drawing surface counts rows from its bottom; the point is from its top.
    glReadPixels(point.x, viewport[3] - point.y - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL delivers the bottom row first, so image row 0 is read from row h - 1 of the buffer.
    // The bytes come as blue, green, red and are packed as 0x00RRGGBB.
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = rows.data() + size_t(h - 1 - y) * size_t(w) * 4;
        CImVector* out = image.Get() + size_t(y) * image.UnitsPerRow();
        for (int32_t x = 0; x < w; ++x, in += 4)
            out[x] = CImVector(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16);
    }
}

// Gives view pixels per image pixel: level 1 gives 0.5, level 2 gives 0.25, level -1 gives 2 and
// level 0 gives 1. The result is never 0, so callers can divide by it.
double SprayZoomScale(int32_t z)
{
    if (z > 0)
        return 1.0 / (2.0 * z);
    if (z < 0)
        return -2.0 * z;
    return 1.0;
}

bool CSprayWindow::ReadPointer(C2iVector& point)
{
    return ReadPointerAndButton(point);
}

bool CSprayWindow::KeyDown(uint32_t virtualKey)
{
    return HostVirtualKeyHeld(virtualKey);
}

// The point (0, 0) selects the top left corner of the drawing surface.
void CSprayWindow::CopyPreviewPicture(CImage& image)
{
    CopyPreviewWindowToImage(image, C2iVector(0, 0));
}

// Returns true while Escape is held. With no digit held the brush keeps its shape and size.
bool ReadSprayBrushKeys(CSprayWindow& window, SSprayBrush& brush)
{
    // '1'..'9' then '0': circles of 5..25, then squares of 5..25.
    static constexpr char kKeys[10] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
    // There is no early exit, so with several keys held the last in the table wins. Key '7' has
    // index 6 and gives a square with half size 5 * (1 + 1) = 10.
    for (int32_t i = 0; i < 10; ++i)
        if (window.KeyDown(uint32_t(kKeys[i]))) {
            brush.circular = i < 5;
            brush.halfSize = 5 * (i % 5 + 1);
        }
    return window.KeyDown(VK_ESCAPE);
}

// Runs until the user ends the tool and returns kNoErr, or an error if the image, the parameters
// or the shadow cache are not available.
int32_t SprayRender(CSprayWindow& window, const CiRect& sprayButton)
{
    // 1. Start.
    if (window.WantsViewRedraw())
        window.RedrawViews();
    CImage* image = window.RenderImage();
    C3dRaytraceParm* parm = window.RaytraceParm();
    if (!image || !parm)
        return kErrOutOfMemory;
    const CiRect whole = image->TotalArea();
    CPixelNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const C2iVector viewSize = window.ViewSize();
    // Limits painting to image pixels that fit in the view; a press outside this area ends the
    // tool.
    CiRect visible = whole;
    visible.Intersect(CiRect(0, 0, viewSize.y, viewSize.x));

    window.CopyPreviewPicture(*image);
    window.ShowPreviewWindow(false);
    window.ShowImageArea(visible);

    const bool zoomed = window.ZoomedDisplay();
    if (!zoomed) {
        ClearAlphaBytes(nav);
    } else if (window.secondFlags & CSprayWindow::kForgetMarks) {
        // kForgetMarks is tested first, so it wins when both bits are set, and both are then
        // dropped.
        ClearAlphaBytes(nav);
        window.secondFlags &= ~(CSprayWindow::kForgetMarks | CSprayWindow::kKeepMarks);
    } else if (window.secondFlags & CSprayWindow::kKeepMarks) {
        return kNoErr;
    } else {
        ClearAlphaBytes(nav);
    }

    // Read before the palette is hidden and the render prepared, because the end of the function
    // decides by the state at the start.
    const uint32_t firstStateAtStart = window.firstState;
    // Remembered so that both the failure exit below and the normal end show the palette again
    // only if it was hidden here.
    const bool paletteHidden = window.HideFloatingPalette();
    window.PrepareRender();  // a failed preparation does not stop the tool
    // The colour grid stays resident while pixels are traced into it.
    std::optional<CHolder> gridHold;
    if (parm->ColorGrid())
        gridHold.emplace(parm->ColorGrid(), true, true);
    SPixelJob job;
    job.parm = parm;
    C3dVector corner;
    ComputeViewOrigin(*parm, job.cameraOrigin, corner);
    SelectFilter(*parm);
    // The collecting call and job.threadIndex must agree: -1 goes with the ST variant, 0 with the
    // MT one.
    const bool oneProcessor = GetProcessorCount() < 2;
    if (oneProcessor)
        CollectEnclosingObjectsST(*parm, job.cameraOrigin);
    else
        CollectEnclosingObjectsMT(*parm, job.cameraOrigin);
    job.threadIndex = oneProcessor ? -1 : 0;
    job.raysPerPixel = C3dRaytraceParm::RaysPerPixel(*parm);
    job.width = nav.TotalX();
    job.height = nav.TotalY();
    job.image = &nav;
    job.floats = window.FloatBuffer();
    job.options = parm->settings ? parm->settings->options : 0;
    if (!ResetRenderShadowCache(*parm)) {
        if (paletteHidden)
            window.ShowFloatingPalette();
        return kErrOutOfMemory;
    }
    window.SetCursor(CSprayWindow::kSprayCursor);

    // 2. Loop until done.
    SSprayBrush brush;
    const int32_t zoomLevel = window.ZoomLevel();
    const double scale = SprayZoomScale(zoomLevel);
    bool painted = false;
    for (;;) {
        // Keys are read only between presses, so the brush stays the same during a drag, and
        // Escape works once the button is up.
        if (ReadSprayBrushKeys(window, brush))
            break;
        C2iVector pointer;
        if (!window.ReadPointer(pointer))
            continue;
        bool onButton = StrictlyInside(sprayButton, pointer);
        {
            const C2iVector v = window.DesktopToView(pointer);
            if (!onButton && !StrictlyInside(visible, v))
                break;  // a press that begins outside the image ends the tool
        }
        bool down = true;
        while (down) {
            // A drag that reaches the button counts as well, so releasing there ends the tool even
            // if the press began in the image.
            if (StrictlyInside(sprayButton, pointer))
                onButton = true;
            C2iVector v = window.DesktopToView(pointer);
            if (StrictlyInside(visible, v)) {
                int32_t t = v.x, u = v.y;
                // From view to image pixels: at level 1 a view x of 100 becomes 100 / 0.5 = 200.
                // The scroll offset is added afterwards, since it is in image pixels.
                if (zoomed && zoomLevel != 0) {
                    t = int32_t(t / scale);
                    u = int32_t(u / scale);
                }
                if (zoomed) {
                    const C2iVector offset = window.ScrollOffset();
                    t += offset.x;
                    u += offset.y;
                }
                const int32_t s = brush.halfSize;
                CiRect area(u - s, t - s, u + s, t + s);
                // Near a border only the part inside the image remains. If nothing is left, the
                // loop below is skipped and the pointer is read again.
                area.Intersect(whole);
                const C2iVector at = pointer;
                while (!area.Empty()) {
                    const uint32_t r1 = CRandom::uint32_(CRandom::gs);
                    const uint32_t r2 = CRandom::uint32_(CRandom::gs);
                    // Scales a 32-bit random number to the range 0 to width - 1 without a
                    // division. For width 10, 0x80000000 gives 5 and 0xFFFFFFFF gives 9.
                    const int32_t x = area.left + int32_t((uint64_t(r1) * uint64_t(area.Width())) >> 32);
                    const int32_t y = area.top + int32_t((uint64_t(r2) * uint64_t(area.Height())) >> 32);
                    // Measured from the unclipped centre, so the circle keeps its shape at a
                    // border. With s at 5, an offset of (3, 4) gives 25 and is inside; (4, 4)
                    // gives 32 and is outside.
                    const bool outsideCircle =
                        brush.circular && int64_t(y - u) * (y - u) + int64_t(x - t) * (x - t) > int64_t(s) * s;
                    if (!outsideCircle && !(uint32_t(*nav.AtAbs(x, y)) & kPixelSampled)) {
                        window.PrepareSkyLighting();
                        if (C3dObject* picked = SampleImagePixel(job, x, y))
                            MarkObjectInPixel(*parm, nav, job.floats, picked, x, y);
                        ++parm->statistics.samplesDone;
                        painted = true;
                        if (zoomed && zoomLevel != 0)
                            window.ShowVisibleView();
                        else
                            window.ShowImageArea(area);
                        break;  // read the pointer again
                    }
                    // Every pixel may be traced already: keep picking while nothing changes.
                    C2iVector now;
                    // The area stays fixed in this loop, so a release or a pointer move must end
                    // it when no pixel can be traced.
                    if (!window.ReadPointer(now) || now.x != at.x || now.y != at.y)
                        break;
                }
            }
            // Reads into pointer itself, which the release test after the loop uses; the read
            // above only filled a local copy.
            down = window.ReadPointer(pointer);
        }
        // Released: a click that began on the "spray can" and ends on it ends the tool.
        if (onButton && StrictlyInside(sprayButton, pointer))
            break;
    }

    // 3. End.
    window.FinishRender();
    if (firstStateAtStart & 0xFFFF0000u) {
        window.ShowPreviewWindow(true);
        window.ShowManagedPalettes();
    }
    if (paletteHidden)
        window.ShowFloatingPalette();
    // Without a traced pixel nothing is marked as changed or redrawn.
    if (painted) {
        if (zoomed)
            window.SetImageChanged();
        else
            window.MarkViewsForRedraw();
    }
    window.FlushEvents();
    return kNoErr;
}
