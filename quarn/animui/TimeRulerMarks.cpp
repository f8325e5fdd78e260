/*
 * Paints ticks pixel by pixel through an image navigator, then hands the labels to the style's
 * text drawing. Ticks are clipped here point by point; labels are attempted even when the
 * rectangle misses the image. A failing label ends the call, leaving the ticks and earlier labels
 * drawn.
 */
#include "quarn/animui/TimeRulerMarks.h"

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"

int32_t DrawTimeRulerMarks(const CiRect& rect, CImage* image, const STimeRulerMarks& marks, const CFoStyle* style,
                           bool vertical, bool centreLabels)
{
    // The ticks stay inside the element's rectangle.
    const CiRect area = CiRect::Intersection(rect, image->LogicalActiveArea());
    if (!area.Empty()) {
        CiRect whole = image->TotalArea();
        CImNavigator nav(image, &whole, true, true);
        if (!nav.IsValid())
            return kErrOutOfMemory;
        const C2iVector origin = image->LogicalOrigin();
        const CImVector colour = style ? style->Color() : CImVector(0xFF000000u);
        for (const STimeRulerTick& tick : marks.ticks)
            for (int32_t i = 0; i < tick.length; ++i) {
                // Ticks are placed from the full rectangle, not the clipped area, so a partly
                // hidden strip keeps its marks in place.
                const C2iVector p = vertical ? C2iVector(rect.left + i, rect.top + tick.position)
                                             : C2iVector(rect.left + tick.position, rect.bottom - 1 - i);
                if (area.InOpenR(p))
                    *nav.AtAbs(p.x - origin.x, p.y - origin.y) = colour;
            }
    }
    if (!style)
        return kNoErr;
    for (const STimeRulerLabel& label : marks.labels) {
        // Measured first, so that the text's top rather than its baseline sits at the position.
        const C2Vector at(float(rect.left + label.x), float(rect.top + label.y));
        const CiRect bounds = style->Bounds(label.text.c_str(), at, CIntlSupport::kDefaultEncoding);
        // With the position at y 2 and measured bounds starting at -7, the drop is 9 and the
        // baseline goes to 11.
        const float drop = bounds.Empty() ? 0.0f : at.y - float(bounds.top);
        // A text 12 wide at x 50 starts at 45.
        const float left = centreLabels ? at.x - float(bounds.Width()) * 0.5f + 1.0f : at.x;
        if (int32_t err = style->Draw(label.text.c_str(), C2Vector(left, at.y + drop), image, CIntlSupport::kDefaultEncoding))
            return err;
    }
    return kNoErr;
}
