#pragma once
// CGfxContext: what the widget layer and canvases draw through. It holds the selected pen,
// brush and font (one reference each), a font colour, a transform and scaling kept for
// clients, and eight stacks that save and restore those attributes around the drawing of one
// control. The drawing itself is done by its forms (GDI, alpha-blended GDI, OpenGL); the base
// answers 1 (not supported) to every drawing operation.
//
// Coordinates are floats; results are 0 success, 1 failure or not supported, 16 invalid
// argument, 6 no such object.

#include "fulcrum/appl/GfxObject.h"
#include "fulcrum/core/Matrix.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>
#include <vector>

class CCanvas;
class CGfxBitmap;

class CGfxContext : public CBaseObject {
public:
    // Attribute bits of PushAttrib and PopAttrib, handled in this order.
    enum : uint32_t {
        kPenAttrib = 0x01,
        kBrushAttrib = 0x02,
        kOriginAttrib = 0x04,
        kClipAttrib = 0x08,
        kTransformAttrib = 0x10, // transform and scaling
        kFontAttrib = 0x20,      // font and font colour
        kAllAttribs = 0x3F,
    };

    CGfxContext();
    // Contexts are not copied.
    CGfxContext(const CGfxContext&) = delete;
    CGfxContext& operator=(const CGfxContext&) = delete;
    // Gives back the selected and stacked pens, brushes and fonts.
    ~CGfxContext() override;

    virtual int32_t Create(CCanvas* canvas);
    virtual int32_t Destroy();
    // Pens go to SelectPen, then brushes (solid ones too) to SelectBrush, then fonts to
    // SelectFont; anything else answers 1.
    virtual int32_t SelectObject(CGfxObject* object);
    // The selected pen (type 2) or brush (type 3); any other type answers 6 and null.
    virtual int32_t GetObject(const uint32_t& type, CGfxObject*& out);
    virtual int32_t RemoveObject(const uint32_t& type);
    virtual int32_t PushAttrib(uint32_t mask);
    virtual int32_t PopAttrib(uint32_t mask);
    virtual int32_t SetPixel(const C2Vector& point);
    virtual int32_t Line(const C2Vector& from, const C2Vector& to);
    virtual int32_t FrameRect(const CRect& rect);
    virtual int32_t FillRect(const CRect& rect);
    virtual int32_t FrameEllipse(const CRect& rect);
    virtual int32_t DrawBitmap(CGfxBitmap& bitmap, const CRect& source, const CRect& destination);
    virtual int32_t DrawTextA(const C2Vector& position, const char* text);
    virtual int32_t GetClippingRect(CRect& rect);
    virtual int32_t SetClippingRect(const CRect& rect);
    virtual int32_t GetOrigin(C2Vector& origin);
    virtual int32_t SetOrigin(const C2Vector& origin);
    virtual int32_t ResetTransform();
    virtual int32_t AddRotation(const float& degrees);
    virtual int32_t AddTranslation(const C2Vector& offset);
    virtual int32_t AddScaling(const C2Vector& scale);
    virtual int32_t SetFontColor(const CGfxColor& color);

    CCanvas* Canvas() const { return canvas_; }
    bool IsValid() const { return valid_ != 0; }
    const CGfxColor& FontColor() const { return fontColor_; }
    // Drawn with whenever no pen is selected: (0.5, 0.5, 0.5, 1).
    static CGfxStaticPen& DefaultPen();

protected:
    CGfxPen* Pen() const { return pen_; }
    CGfxBrush* Brush() const { return brush_; }
    CGfxFont* Font() const { return font_; }
    // The selected pen's colour, or the default pen's.
    const CGfxColor& PenColor() const { return pen_ ? pen_->Color() : DefaultPen().Color(); }

    virtual int32_t SelectPen(CGfxPen* pen);
    virtual int32_t SelectBrush(CGfxBrush* brush);
    virtual int32_t SelectFont(CGfxFont* font);
    virtual int32_t PushPen();
    virtual int32_t PopPen();
    virtual int32_t PushBrush();
    virtual int32_t PopBrush();
    virtual int32_t PushOrigin();
    virtual int32_t PopOrigin();
    virtual int32_t PushClipRect();
    virtual int32_t PopClipRect();
    virtual int32_t PushTransform();
    virtual int32_t PopTransform();
    virtual int32_t PushFont();
    virtual int32_t PopFont();

    uint32_t PenVersion() const { return penVersion_; }
    uint32_t BrushVersion() const { return brushVersion_; }
    C44Matrix& Transform() { return transform_; }
    const C44Matrix& Transform() const { return transform_; }
    C3Vector& Scaling() { return scaling_; }
    const C3Vector& Scaling() const { return scaling_; }
    void SetValid(uint8_t valid) { valid_ = valid; }

private:
    CCanvas* canvas_ = nullptr; // not owned
    uint8_t valid_ = 0;
    CGfxPen* pen_ = nullptr;
    uint32_t penVersion_ = 0;
    CGfxBrush* brush_ = nullptr;
    uint32_t brushVersion_ = 0;
    CGfxFont* font_ = nullptr;
    CGfxColor fontColor_{0.5f, 0.5f, 0.5f, 1.0f};
    C44Matrix transform_;
    C3Vector scaling_{1, 1, 1};
    std::vector<CGfxPen*> pens_; // each holds a reference
    std::vector<CGfxBrush*> brushes_;
    std::vector<C2Vector> origins_;
    std::vector<CRect> clipRects_;
    std::vector<C44Matrix> transforms_;
    std::vector<C3Vector> scalings_;
    std::vector<CGfxFont*> fonts_;
    std::vector<CGfxColor> fontColors_;
};
