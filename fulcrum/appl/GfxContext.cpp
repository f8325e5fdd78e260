/*
 * Keeps the drawing state shared by all forms of context: the selected pen, brush and font, the
 * font colour, and a transform with its scaling. Selections take a reference and replace the
 * previous object, while the push and pop steps copy the current state to and from one stack per
 * attribute. State changes go through virtual methods, so a form that overrides a selection or the
 * origin and clip accessors also has its device updated by a pop. Drawing calls and the origin and
 * clip accessors fail here, which makes pushing those two attributes fail too unless a form
 * supplies them.
 */
#include "fulcrum/appl/GfxContext.h"

#include "fulcrum/core/ResultCodes.h"

#include <cmath>

namespace {

template <class T> void ReleaseAll(std::vector<T*>& stack)
{
    // Null entries are normal: a push made while nothing was selected stores null.
    for (T* object : stack)
        if (object)
            object->Release();
    stack.clear();
}

// Replaces a held object: the new one is taken before the old one goes, so re-selecting the
// same object never deletes it.
template <class T> void Hold(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    T* old = slot;
    slot = object;
    if (old)
        old->Release();
}

} // namespace

CGfxContext::CGfxContext() = default;

CGfxContext::~CGfxContext()
{
    // The cast is needed because T is deduced from both arguments, and a bare nullptr gives no
    // type to deduce.
    Hold(pen_, static_cast<CGfxPen*>(nullptr));
    Hold(brush_, static_cast<CGfxBrush*>(nullptr));
    Hold(font_, static_cast<CGfxFont*>(nullptr));
    ReleaseAll(pens_);
    ReleaseAll(brushes_);
    ReleaseAll(fonts_);
}

CGfxStaticPen& CGfxContext::DefaultPen()
{
    // Built on the first call and shared by every context, so a change made through the returned
    // reference shows in all of them.
    static CGfxStaticPen pen;
    return pen;
}

int32_t CGfxContext::Create(CCanvas* canvas)
{
    if (!canvas)
        return kErrInvalidParameter;
    canvas_ = canvas;
    valid_ = 1;
    return kNoErr;
}

// Selected objects and stacked attributes survive this call; their references are given back by
// the destructor.
int32_t CGfxContext::Destroy()
{
    valid_ = 0;
    canvas_ = nullptr;
    return kNoErr;
}

int32_t CGfxContext::SelectObject(CGfxObject* object)
{
    // Null cannot be used to deselect here; RemoveObject does that for pens and brushes. The type
    // tests below are what make each static_cast valid.
    if (!object)
        return kErrInvalidParameter;
    if (object->IsOfType(CGfxObject::kPenType))
        return SelectPen(static_cast<CGfxPen*>(object));
    if (object->IsOfType(CGfxObject::kBrushType))
        return SelectBrush(static_cast<CGfxBrush*>(object));
    if (object->IsOfType(CGfxObject::kFontType))
        return SelectFont(static_cast<CGfxFont*>(object));
    return kErrGeneric;
}

// The pointer handed out is borrowed, with no reference added. When nothing of a known type is
// selected the answer is success with null, so callers have to test both.
int32_t CGfxContext::GetObject(const uint32_t& type, CGfxObject*& out)
{
    out = nullptr;
    if (type == CGfxObject::kPenType)
        out = pen_;
    else if (type == CGfxObject::kBrushType)
        out = brush_;
    else
        return kErrNotFound;
    return kNoErr;
}

int32_t CGfxContext::RemoveObject(const uint32_t& type)
{
    // Deselecting goes through the virtual selection, so a form can also drop the device object it
    // made for the pen.
    if (type == CGfxObject::kPenType)
        return SelectPen(nullptr);
    if (type == CGfxObject::kBrushType)
        return SelectBrush(nullptr);
    return kErrNotFound;
}

// Member pointers to virtual methods dispatch to the form's override. The steps run in table order
// and stop at the first failure, leaving the earlier pushes in place: mask 0x07 on a context
// without an origin pushes pen and brush, then answers failure. A mask of 0 succeeds and does
// nothing.
int32_t CGfxContext::PushAttrib(uint32_t mask)
{
    using Step = int32_t (CGfxContext::*)();
    static constexpr struct {
        uint32_t bit;
        Step push;
    } kSteps[] = {{kPenAttrib, &CGfxContext::PushPen},         {kBrushAttrib, &CGfxContext::PushBrush},
                  {kOriginAttrib, &CGfxContext::PushOrigin},   {kClipAttrib, &CGfxContext::PushClipRect},
                  {kTransformAttrib, &CGfxContext::PushTransform}, {kFontAttrib, &CGfxContext::PushFont}};
    for (const auto& step : kSteps)
        if ((mask & step.bit) && (this->*step.push)() != kNoErr)
            return kErrGeneric;
    return kNoErr;
}

// Each attribute has its own stack, so popping in the same order as pushing is correct, and a mask
// may pop only some of what was pushed.
int32_t CGfxContext::PopAttrib(uint32_t mask)
{
    using Step = int32_t (CGfxContext::*)();
    static constexpr struct {
        uint32_t bit;
        Step pop;
    } kSteps[] = {{kPenAttrib, &CGfxContext::PopPen},         {kBrushAttrib, &CGfxContext::PopBrush},
                  {kOriginAttrib, &CGfxContext::PopOrigin},   {kClipAttrib, &CGfxContext::PopClipRect},
                  {kTransformAttrib, &CGfxContext::PopTransform}, {kFontAttrib, &CGfxContext::PopFont}};
    for (const auto& step : kSteps)
        if ((mask & step.bit) && (this->*step.pop)() != kNoErr)
            return kErrGeneric;
    return kNoErr;
}

int32_t CGfxContext::SetPixel(const C2Vector&)
{
    return kErrGeneric;
}
int32_t CGfxContext::Line(const C2Vector&, const C2Vector&)
{
    return kErrGeneric;
}
int32_t CGfxContext::FrameRect(const CRect&)
{
    return kErrGeneric;
}
int32_t CGfxContext::FillRect(const CRect&)
{
    return kErrGeneric;
}
int32_t CGfxContext::FrameEllipse(const CRect&)
{
    return kErrGeneric;
}
int32_t CGfxContext::DrawBitmap(CGfxBitmap&, const CRect&, const CRect&)
{
    return kErrGeneric;
}
int32_t CGfxContext::DrawTextA(const C2Vector&, const char*)
{
    return kErrGeneric;
}
int32_t CGfxContext::GetClippingRect(CRect&)
{
    return kErrGeneric;
}
int32_t CGfxContext::SetClippingRect(const CRect&)
{
    return kErrGeneric;
}
int32_t CGfxContext::GetOrigin(C2Vector&)
{
    return kErrGeneric;
}
int32_t CGfxContext::SetOrigin(const C2Vector&)
{
    return kErrGeneric;
}

int32_t CGfxContext::ResetTransform()
{
    transform_ = C44Matrix();
    return kNoErr;
}

int32_t CGfxContext::AddRotation(const float& degrees)
{
    float c, s;
    // Quarter and half turns use exact values, because the cosine of a rounded 90 degrees is a
    // tiny non-zero number that would keep axis-aligned content from staying exactly aligned.
    // Other angles, 270 included, go through cos and sin.
    if (degrees == 90.0f) {
        c = 0, s = 1;
    } else if (degrees == -90.0f) {
        c = 0, s = -1;
    } else if (degrees == 180.0f || degrees == -180.0f) {
        c = -1, s = 0;
    } else {
        const float r = float(double(degrees) * 3.1415927 / 180.0);
        c = std::cos(r);
        s = std::sin(r);
    }
    C44Matrix rotation;
    rotation.m00 = c;
    rotation.m01 = -s;
    rotation.m10 = s;
    rotation.m11 = c;
    transform_ = rotation * transform_;
    return kNoErr;
}

int32_t CGfxContext::AddTranslation(const C2Vector& offset)
{
    const C44Matrix& t = transform_;
    // The offset is carried through the current rotation and divided by the scaling, so both scale
    // factors must be non-zero. With m00 = m11 = 1, m01 = m10 = 0 and scaling (2, 2), an offset of
    // (10, 4) moves by (5, 2). The result therefore depends on what was added before.
    const float a00 = t.m00 / scaling_.x, a01 = t.m10, a10 = t.m01, a11 = t.m11 / scaling_.y;
    C44Matrix move;
    move.m30 = offset.x * a00 + offset.y * a10;
    move.m31 = offset.x * a01 + offset.y * a11;
    transform_ = move * transform_;
    return kNoErr;
}

int32_t CGfxContext::AddScaling(const C2Vector& scale)
{
    // Factors multiply up, so 2 followed by 3 gives 6. They stay out of transform_, and
    // ResetTransform does not touch them.
    scaling_.x *= scale.x;
    scaling_.y *= scale.y;
    return kNoErr;
}

int32_t CGfxContext::SetFontColor(const CGfxColor& color)
{
    fontColor_ = color;
    return kNoErr;
}

int32_t CGfxContext::SelectPen(CGfxPen* pen)
{
    Hold(pen_, pen);
    // Remembers the state of the pen at selection; a form compares it with the pen's current
    // version to notice later changes.
    penVersion_ = pen ? pen->Version() : 0;
    return kNoErr;
}

int32_t CGfxContext::SelectBrush(CGfxBrush* brush)
{
    Hold(brush_, brush);
    brushVersion_ = brush ? brush->Version() : 0;
    return kNoErr;
}

int32_t CGfxContext::SelectFont(CGfxFont* font)
{
    Hold(font_, font);
    return kNoErr;
}

// ---- Attribute stacks ----------------------------------------------------------------------
// A popped pen, brush or font is selected again and the stack's reference given back; the pop
// itself succeeded whatever the form answers to the selection, so the stacks stay in step.

int32_t CGfxContext::PushPen()
{
    if (pen_)
        pen_->AddRef();
    // Null is pushed as well, so that each push has an entry for its pop.
    pens_.push_back(pen_);
    return kNoErr;
}

int32_t CGfxContext::PopPen()
{
    if (pens_.empty())
        return kErrGeneric;
    CGfxPen* pen = pens_.back();
    pens_.pop_back();
    // The selection takes its own reference before the stack's is released below; the other order
    // could delete a pen that only the stack still held.
    SelectPen(pen);
    if (pen)
        pen->Release();
    return kNoErr;
}

int32_t CGfxContext::PushBrush()
{
    if (brush_)
        brush_->AddRef();
    brushes_.push_back(brush_);
    return kNoErr;
}

int32_t CGfxContext::PopBrush()
{
    if (brushes_.empty())
        return kErrGeneric;
    CGfxBrush* brush = brushes_.back();
    brushes_.pop_back();
    SelectBrush(brush);
    if (brush)
        brush->Release();
    return kNoErr;
}

int32_t CGfxContext::PushOrigin()
{
    C2Vector origin;
    // When the form cannot report its origin nothing is pushed, so a failed push must not be
    // matched by a pop.
    if (GetOrigin(origin) != kNoErr)
        return kErrGeneric;
    origins_.push_back(origin);
    return kNoErr;
}

int32_t CGfxContext::PopOrigin()
{
    if (origins_.empty())
        return kErrGeneric;
    // Copied, because pop_back destroys the element. The entry is gone even when setting the
    // origin then fails.
    const C2Vector origin = origins_.back();
    origins_.pop_back();
    return SetOrigin(origin);
}

int32_t CGfxContext::PushClipRect()
{
    CRect rect;
    if (GetClippingRect(rect) != kNoErr)
        return kErrGeneric;
    clipRects_.push_back(rect);
    return kNoErr;
}

int32_t CGfxContext::PopClipRect()
{
    if (clipRects_.empty())
        return kErrGeneric;
    const CRect rect = clipRects_.back();
    clipRects_.pop_back();
    return SetClippingRect(rect);
}

int32_t CGfxContext::PushTransform()
{
    // Transform and scaling are saved as a pair because AddTranslation combines them; restoring
    // one alone would misplace later offsets.
    transforms_.push_back(transform_);
    scalings_.push_back(scaling_);
    return kNoErr;
}

int32_t CGfxContext::PopTransform()
{
    if (transforms_.empty() || scalings_.empty())
        return kErrGeneric;
    transform_ = transforms_.back();
    transforms_.pop_back();
    scaling_ = scalings_.back();
    scalings_.pop_back();
    return kNoErr;
}

int32_t CGfxContext::PushFont()
{
    if (font_)
        font_->AddRef();
    fonts_.push_back(font_);
    fontColors_.push_back(fontColor_);
    return kNoErr;
}

int32_t CGfxContext::PopFont()
{
    if (fonts_.empty())
        return kErrGeneric;
    CGfxFont* font = fonts_.back();
    fonts_.pop_back();
    SelectFont(font);
    if (font)
        font->Release();
    if (!fontColors_.empty()) {
        // The colour is passed as a reference into the vector, so the entry may be removed only
        // after the call.
        SetFontColor(fontColors_.back());
        fontColors_.pop_back();
    }
    return kNoErr;
}
