#pragma once
// The spray render tool: while the mouse button is held over the view, random pixels inside a
// brush under the pointer are ray-traced one at a time into the render image and shown at
// once. The display palette's "spray can" starts it; it runs a modal loop on the
// user-interface thread until the user ends it (Escape, a press outside the image, or a click
// on the "spray can" itself).
//
// The tool reaches the document window through CSprayWindow, which adds to what the render
// command needs the pointer, the keys, the view's zoom and the windows it hides.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "quarn/render/RenderCommand.h"

class CImage;

// The brush: circular or square, half-size in pixels.
struct SSprayBrush {
    bool circular = true;
    int32_t halfSize = 15;
};

// The factor by which the zoomed display shows the image at zoom level z: z > 0: 1 / (2z);
// z < 0: -2z; z = 0: 1.
double SprayZoomScale(int32_t z);

class CSprayWindow : public CRenderWindow {
public:
    // Bit 3 of the second state word asks the zoomed display to forget the marks; bit 2 says
    // they are kept.
    static constexpr uint32_t kForgetMarks = 0x8;
    static constexpr uint32_t kKeepMarks = 0x4;
    // The cursor of the tool.
    static constexpr int32_t kSprayCursor = 130;

    // The pointer in desktop coordinates and whether a mouse button is down (ReadPointerAndButton).
    virtual bool ReadPointer(C2iVector& point);
    virtual bool KeyDown(uint32_t virtualKey);
    // Desktop to view coordinates.
    virtual C2iVector DesktopToView(const C2iVector& point) = 0;
    // The size of the view element.
    virtual C2iVector ViewSize() = 0;
    // The window asks for its views to be drawn again before the tool starts; and drawing them.
    virtual bool WantsViewRedraw() { return false; }
    virtual void RedrawViews() {}
    // The zoomed-display mode, its zoom level and the scroll offset of the shown image.
    virtual bool ZoomedDisplay() { return false; }
    virtual int32_t ZoomLevel() { return 0; }
    virtual C2iVector ScrollOffset() { return C2iVector(0, 0); }
    // The OpenGL preview window's picture into the image (CopyPreviewWindowToImage at (0, 0)).
    virtual void CopyPreviewPicture(CImage& image);
    virtual void ShowPreviewWindow(bool) {}
    // Shows the OpenGL preview window's two palettes of the palette manager again.
    virtual void ShowManagedPalettes() {}
    // Hides the window's floating palette when it is visible: true when it was hidden.
    virtual bool HideFloatingPalette() { return false; }
    virtual void ShowFloatingPalette() {}
    // Copies part of the image to the view: the area at its place (relative to the view's
    // top-left), or the whole visible view scaled by the zoomed display.
    virtual void ShowImageArea(const CiRect&) {}
    virtual void ShowVisibleView() {}
    virtual void SetCursor(int32_t) {}
    // The sky's HDRI light samples prepared in high quality when they are not (before a pixel).
    virtual void PrepareSkyLighting() {}
    // After the tool: the zoomed display's image changed, or the views are to be drawn again.
    virtual void SetImageChanged() {}
    virtual void MarkViewsForRedraw() {}
    virtual void FlushEvents() {}

    uint32_t firstState = 0;  // bits 16..31: the OpenGL preview window and its palettes were shown
};

// Digit keys of the main keyboard choose the brush ('1'..'5' circles of half-size 5..25, '6'..'9'
// and '0' squares of 5..25). True when Escape is down (end the tool).
bool ReadSprayBrushKeys(CSprayWindow& window, SSprayBrush& brush);

// Runs the tool for the window; sprayButton is the "spray can" element's rectangle in desktop
// coordinates. 0 when it ended normally, 9 when the render image cannot be walked or the shadow
// cache cannot be reset.
int32_t SprayRender(CSprayWindow& window, const CiRect& sprayButton);

// The pointer position in desktop coordinates and whether a mouse button is down.
bool ReadPointerAndButton(C2iVector& point);
// Copies the OpenGL preview window's current picture, from the given point of its drawing
// surface, into the image; nothing happens without a current preview context.
void CopyPreviewWindowToImage(CImage& image, const C2iVector& point);
