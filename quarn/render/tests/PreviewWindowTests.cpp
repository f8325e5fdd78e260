// A preview rendered into a window on a real X server: what the passes copy to the window is the
// finished picture, with no marker row left on it. With QUARN_SHOT_DIR set the window is kept
// as preview-window.png there.

#include "quarn/render/PreviewRender.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "platform/Gdi.h"
#include "platform/WinShim.h"
#include "platform/WinShimInternal.h"
#include "platform/tests/XServerFixture.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/render/tests/SamplerFixtures.h"
#include "ui/tests/ScreenGrab.h"

namespace {

// Every message gets the default handling, so nothing is drawn here; the pixels compared below
// come from the test's own fill and from the preview passes.
LRESULT PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// Runs for the whole time given, with no early return. Messages are taken off the queue and
// dropped, not dispatched.
void SettlePreviewWindow(Display* display, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        platform::PollInput();
        MSG m;
        while (platform::PeekMessage(m, 0, 0, 0, true)) {
        }
        // XSync returns once the server has handled this connection's requests; False keeps its
        // pending events instead of discarding them.
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A sunset of sorts: a bright disc over a gradient sky, and dark ground below a slanted horizon.
void PreviewWindowShading(SRay& ray)
{
    // Dividing by z makes the colour depend on the ray's direction alone; z must not be 0.
    const double u = ray.direction.x / ray.direction.z, v = ray.direction.y / ray.direction.z;
    // The horizon rises to the right: v is -0.1 at u = 0 and 0.05 at u = 1.
    if (v < -0.1 + 0.15 * u) {
        ray.color.SetRGB(0.15f, float(0.3 + 0.2 * v), 0.1f);
        return;
    }
    // The disc's lowest point is v = 0.02 and the horizon at u = 0.35 is -0.0475, so the ground,
    // though tested first, does not cut it.
    const double d = std::hypot(u - 0.35, v - 0.2);
    if (d < 0.18) {
        ray.color.SetRGB(1.0f, 0.9f, 0.5f);
        return;
    }
    ray.color.SetRGB(float(0.9 - 0.5 * v), float(0.5 - 0.2 * v), float(0.3 + 0.5 * v));
}

// The X server is chosen before the application starts the display.
class PreviewWindow : public RenderImageTest {
protected:
    void SetUp() override
    {
        haveServer_ = xtest::UseXServer(why_);
        RenderImageTest::SetUp();
    }
    // SetUp only records the outcome; the test body does the skipping, with why_ as its message.
    bool haveServer_ = false;
    std::string why_;
};

}  // namespace

TEST_F(PreviewWindow, ScreenshotOfAnAntialiasedProgressivePreview)
{
    if (!haveServer_)
        GTEST_SKIP() << why_;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "the X display cannot be opened";
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("previewwindow", &PreviewWindowProc));
    // The margins differ, so swapped axes would show. The window is 280 x 192 with the picture's
    // corner at column 20, row 16.
    const int32_t w = 240, h = 160, left = 20, top = 16;
    const HWND window = platform::CreateWindow(0, "previewwindow", "preview", WS_POPUP | WS_VISIBLE, 100, 100,
                                               w + 2 * left, h + 2 * top, 0, 0, nullptr);
    ASSERT_NE(window, HWND(0));
    ASSERT_TRUE(platform::MoveWindow(window, 100, 100, w + 2 * left, h + 2 * top));
    SettlePreviewWindow(display, 200);
    {
        HDC dc = platform::GetDC(window);
        ASSERT_NE(dc, nullptr);
        // No colour of the shading matches this grey, so a picture row that is never copied counts
        // as different.
        EXPECT_TRUE(platform::FillSolidRect(dc, RECT{0, 0, w + 2 * left, h + 2 * top}, MakeColorRef(60, 60, 70)));

        CScopedShading shading(PreviewWindowShading, nullptr);
        SSamplerScene scene;
        std::unique_ptr<CImage> picture = MakeImage(w, h);
        CImage& image = *picture;
        C3dRasterParm raster;
        raster.Init(&image, 0);
        raster.deviceContext = dc;
        scene.parms.raster = &raster;
        C3dRaytracePreview preview;
        preview.SetParameters(&scene.parms);
        preview.Prepare(w, h);
        preview.mode = 1;
        // The marker is switched on so that the comparison below can prove it is gone at the end.
        preview.rowMarker = 1;
        preview.antialias = 1;
        preview.Restart(1);
        int32_t result = kRenderCancelled;
        // A cancelled result means call again, and the starting value lets the loop begin. The
        // bound of 100 turns a preview that never finishes into a failure instead of a hang.
        // CiRect takes top and left first, RECT left and top.
        for (int32_t calls = 0; result == kRenderCancelled && calls < 100; ++calls)
            result = RenderPreviewPassST(preview, CiRect(top, left, top + h, left + w), true);
        ASSERT_EQ(result, kRenderDone);
        EXPECT_TRUE(platform::ReleaseDC(window, dc));
        SettlePreviewWindow(display, 400);

        // The position is read back because the window may not be where it was asked to go.
        const RECT placed = platform::GetWindowRect(window);
        const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, w + 2 * left, h + 2 * top);
        // Must hold before the loop indexes the shot.
        ASSERT_EQ(shot.argb.size(), size_t(w + 2 * left) * size_t(h + 2 * top));
        // The window shows the picture as it is in the image, every row: no marker stays.
        CHolder hold(&image);
        // Counting gives one failure, not up to 38400.
        int32_t differing = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t want = uint32_t(image.Get()[size_t(y) * image.UnitsPerRow() + size_t(x)]);
                // The shot includes the margins: picture pixel (0, 0) is at 16 * 280 + 20 = 4500.
                const uint32_t seen = shot.argb[size_t(y + top) * size_t(w + 2 * left) + size_t(x + left)];
                differing += Near(want, seen, 1) ? 0 : 1;
            }
        EXPECT_EQ(differing, 0);
        // Also reached when pixels differ, so a failing picture can be looked at.
        if (const char* folder = std::getenv("QUARN_SHOT_DIR")) {
            EXPECT_TRUE(uires::WritePng(std::string(folder) + "/preview-window.png", shot));
        }
    }
    XCloseDisplay(display);
    platform::ResetWindowing();
}
