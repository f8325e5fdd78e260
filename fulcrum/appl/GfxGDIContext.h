#pragma once
// The GDI forms of the graphics context: CGfxGDIContext draws on a device context, borrowed
// from its canvas or given by the caller, with device pens and brushes made for the selected
// objects; CGfxGDIPLUSContext adds alpha-blended bitmaps and blended, coloured text. Text is
// rasterised by the framework's own fonts into a cache image and drawn as a bitmap.

#include "fulcrum/appl/GfxContext.h"
#include "platform/GdiDraw.h"

#include <cstdint>

class CImage;

class CGfxGDIContext : public CGfxContext {
public:
    CGfxGDIContext() = default;
    // Puts back the device context's pen and brush, deletes those it made and the text cache.
    ~CGfxGDIContext() override;

    // Borrows the canvas's drawing destination: 16 for no canvas, 1 when it has none.
    int32_t Create(CCanvas* canvas) override;
    // Puts back pen and brush and hands a borrowed device context back to the canvas.
    int32_t Destroy() override;
    int32_t SetPixel(const C2Vector& point) override;
    int32_t Line(const C2Vector& from, const C2Vector& to) override;
    int32_t FrameRect(const CRect& rect) override;
    int32_t FillRect(const CRect& rect) override;
    int32_t FrameEllipse(const CRect& rect) override;
    int32_t DrawBitmap(CGfxBitmap& bitmap, const CRect& source, const CRect& destination) override;
    int32_t DrawTextA(const C2Vector& position, const char* text) override;
    int32_t GetClippingRect(CRect& rect) override;
    int32_t SetClippingRect(const CRect& rect) override;
    int32_t GetOrigin(C2Vector& origin) override;
    int32_t SetOrigin(const C2Vector& origin) override;

    // Draws on the caller's device context, which is never handed back.
    virtual int32_t Create(HDC dc, CCanvas* canvas);
    // The text cache, at least as large as the rectangle: 1 (and null) for a size below 1 or
    // when it cannot be made. The cache only grows in the dimension that was too small.
    virtual int32_t GetTxCache(const CiRect& rect, CImage*& image);
    virtual int32_t ReleaseTxCache();

    HDC DeviceContext() const { return dc_; }

protected:
    int32_t SelectPen(CGfxPen* pen) override;
    int32_t SelectBrush(CGfxBrush* brush) override;

    int32_t GfxColorToCOLORREF(const CGfxColor& color, uint32_t& out) const;
    // Only a solid brush becomes a device brush; 1 for any other.
    int32_t GfxBrushToGDIBrush(const CGfxBrush& brush, HBRUSH& out) const;
    // Normalised (top above bottom, left before right) and truncated.
    int32_t GfxCRectToRECT(const CRect& rect, RECT& out) const;

    // The image's source rectangle, clipped to the image, stretched into the destination.
    int32_t BlitImage_(CImage& image, const CiRect& source, const CiRect& destination);
    // Makes the pen or brush again when its version moved on since it was selected.
    void RefreshPen_();
    void RefreshBrush_();
    // What text drawing does after the cache is filled: the interface of its bitmap, whether
    // the bounds are moved to start at 0, and the cache's fill before the glyphs go in.
    virtual uint32_t TextInterface_() const { return CGfxObject::kGDIInterface; }
    virtual bool TextFromZero_() const { return false; }

private:
    void PutBackPen_();
    void PutBackBrush_();

    HDC dc_ = nullptr;
    uint8_t external_ = 1;
    HPEN gdiPen_ = nullptr;     // owned
    HPEN savedPen_ = nullptr;
    HBRUSH gdiBrush_ = nullptr; // owned
    HBRUSH savedBrush_ = nullptr;
    CImage* txCache_ = nullptr; // owned
};

class CGfxGDIPLUSContext : public CGfxGDIContext {
public:
    // Bitmaps of interface 1 are drawn as the GDI form does; those of interface 4 are blended
    // by their premultiplied alpha.
    int32_t DrawBitmap(CGfxBitmap& bitmap, const CRect& source, const CRect& destination) override;

protected:
    uint32_t TextInterface_() const override { return CGfxObject::kGDIPLUSInterface; }
    bool TextFromZero_() const override { return true; }
};
