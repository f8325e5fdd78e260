#pragma once
// The document window as the spray render tool sees it (and the render command, which asks the
// same of a window): the document's render image, float buffer and raytrace parameters, the
// view the image is shown in, how the window shows it (plain, or zoomed and scrolled), the
// pointer and keys, and the window's part at the start and the end of the tool.
//
// The view is the window's whole client area with its top-left at the window's. The OpenGL
// preview window, its palettes and the floating palette are not held by the document window:
// their hooks keep CSprayWindow's do-nothing defaults.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "quarn/render/SprayRender.h"

class CDocWindow;
class C3dHDRImage;

class CDocSprayWindow : public CSprayWindow {
public:
    explicit CDocSprayWindow(CDocWindow& window) : window_(window) {}

    // ---- What the render command asks ----
    int32_t PrepareRender() override;
    C3dRaytraceParm* RaytraceParm() override;
    CImage* RenderImage() override;
    SFloatColorBuffer* FloatBuffer() override;
    // The part of the image a render covers: the whole image until someone narrows it.
    CiRect& RenderRect() override;
    int32_t ImageWidth() override;
    int32_t ImageHeight() override;
    void ViewRects(CiRect& view, CiRect& source, CiRect& display) override;
    // The document's end of a render; the image information is to be shown again.
    void FinishRender() override;
    // No status display on the document window: nothing is shown.
    int32_t SendStatus(const char*, const char*) override { return 0; }
    void DocumentName(char* out, uint32_t size) override;
    void InvalidateView(const CiRect& area) override;
    // The window's device context, which a render blits its image into while it runs.
    SDeviceContext_* DrawingContext() override;
    void ReleaseDrawingContext(SDeviceContext_* dc) override;

    // ---- What the spray tool asks ----
    C2iVector DesktopToView(const C2iVector& point) override;
    C2iVector ViewSize() override;
    // A scene change not yet drawn asks for the views to be drawn before the tool starts.
    bool WantsViewRedraw() override;
    void RedrawViews() override;
    bool ZoomedDisplay() override { return zoomed; }
    int32_t ZoomLevel() override { return zoomLevel; }
    C2iVector ScrollOffset() override { return scrollOffset; }
    void ShowImageArea(const CiRect& area) override;
    void ShowVisibleView() override;
    void SetCursor(int32_t cursor) override;
    void PrepareSkyLighting() override;
    void SetImageChanged() override { imageChanged = true; }
    void MarkViewsForRedraw() override;
    void FlushEvents() override;

    // How the window shows its render image: zoomed (at the zoom level, from the scroll offset
    // in image pixels) or one image pixel per view pixel.
    bool zoomed = false;
    int32_t zoomLevel = 0;
    C2iVector scrollOffset{0, 0};
    // The zoomed display's image changed and is to be shown anew.
    bool imageChanged = false;
    // The image information was shown since the last render.
    bool imageInfoShown = false;

private:
    // The image pixels the view shows, clipped to the image: the whole view, or in the zoomed
    // display the view divided by the zoom's scale from the scroll offset.
    CiRect ShownImageArea();

    CDocWindow& window_;
    CiRect renderRect_;
    bool renderRectSet_ = false;
};

// Makes the HDRI image's light samples in high quality before a pixel is traced with it: when
// it takes part in rendering (flag 0x2), has pixels to sample and was not prepared with quality
// flag 1. True when it prepared them.
bool PrepareHdriForSpray(C3dHDRImage* image);
