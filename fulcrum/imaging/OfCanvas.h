#pragma once
// A canvas that paints through an offscreen bitmap: the subclass's DoPaint draws into a memory
// context, whose result goes to the window in one copy. When the offscreen path is not
// available the canvas paints into the window directly.

#include "fulcrum/appl/Canvas.h"
#include "platform/GdiDraw.h"

#include <cstdint>

class COfCanvas : public CCanvas {
public:
    COfCanvas(const CiRect& desktop, bool visible, EStyle style, const CImVector* background, int32_t priority);
    ~COfCanvas() override;

    // The canvas is valid and its offscreen bitmap exists.
    bool IsValid() const { return CCanvas::IsValid() && bitmap_ != nullptr; }
    HDC Offscreen() const { return offscreen_; }

    // Paint (or erase) through the bitmap and copy to the window; falling back to painting
    // the window directly, answering false.
    bool Repaint(const CiRect* rect) override;
    bool Erase(const CiRect* rect) override;
    // Paint (or erase) into the bitmap only.
    bool RepaintOfs(const CiRect* rect) { return PaintOffscreen(false, rect); }
    bool EraseOfs(const CiRect* rect) { return PaintOffscreen(true, rect); }
    // Copies the bitmap's area to the window.
    bool BlitOfs(const CiRect* rect);
    // The bitmap exists and can be selected into the memory context.
    bool ValidOfs();

protected:
    // The drawing procedure: draws the area (local coordinates) into the canvas's drawing
    // context, erasing first when asked.
    virtual void DoPaint(bool erase, const CiRect* area) = 0;

private:
    bool UpdateOfsBitmap();
    bool PaintOffscreen(bool erase, const CiRect* rect);
    bool PaintBlitOffscreen(bool erase, const CiRect* rect);
    void PaintDirectly(bool erase, const CiRect* rect);
    bool PaintOffscreen_(bool erase, const CiRect& area, bool blit);
    CiRect Area_(const CiRect* rect) const { return rect ? CiRect::Intersection(Local(), *rect) : Local(); }

    HDC offscreen_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    bool valid_ = false;
    // The bitmap's size, to know when the canvas has been resized since.
    int32_t bitmapWidth_ = 0;
    int32_t bitmapHeight_ = 0;
};
