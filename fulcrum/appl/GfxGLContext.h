#pragma once
// The OpenGL form of the graphics context: lines, frames and fills in 2D, drawn into the
// rendering context that is current on the canvas (its event handler makes it so). The
// projection maps the clipping rectangle's size onto its viewport with y growing downward.
// Pixels, ellipses, bitmaps and text are not drawn by this form.

#include "fulcrum/appl/GfxContext.h"

class CGfxGLContext : public CGfxContext {
public:
    CGfxGLContext() = default;

    // Clips to the canvas's local rectangle and sets viewport and projection from it.
    int32_t Create(CCanvas* canvas) override;
    // Leaves OpenGL alone.
    int32_t Destroy() override;
    int32_t Line(const C2Vector& from, const C2Vector& to) override;
    int32_t FrameRect(const CRect& rect) override;
    // Solid brushes fill in their colour, any other brush in opaque black.
    int32_t FillRect(const CRect& rect) override;
    int32_t GetClippingRect(CRect& rect) override;
    int32_t SetClippingRect(const CRect& rect) override;
    // The origin is stored only: nothing drawn is moved by it.
    int32_t GetOrigin(C2Vector& origin) override;
    int32_t SetOrigin(const C2Vector& origin) override;

protected:
    void SetupViewport(const CRect& rect);
    void Setup2DProjection(const CRect& rect);

private:
    C2Vector origin_;
    CRect clip_;
};
