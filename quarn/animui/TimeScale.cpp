/*
 * Turns the zoom and scroll of the installed source into ticks and labels, then has
 * DrawTimeRulerMarks paint them as a horizontal strip. The marks are computed afresh on each draw,
 * so nothing is cached between calls. Without a source, drawing succeeds and paints nothing.
 */
#include "quarn/animui/TimeScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"

namespace {

// Borrowed, not owned: a source must stay alive until another one or null replaces it.
const CTimeScaleSource* gTimeScaleSource = nullptr;

}  // namespace

int32_t TimeScaleTickUnits(double pixelsPerUnit)
{
    if (pixelsPerUnit < 1.0)
        return 40;
    if (pixelsPerUnit < 7.0)
        return 10;
    return 1;
}

STimeRulerMarks TimeScaleMarks(int32_t width, int32_t height, double pixelsPerUnit, double scrollPixels,
                               double unitScale)
{
    STimeRulerMarks marks;
    // Written as a negation so that NaN is refused too; a spacing of zero would never end the loop
    // below.
    if (!(pixelsPerUnit > 0.0) || width <= 0)
        return marks;
    const int32_t units = TimeScaleTickUnits(pixelsPerUnit);
    const double spacing = pixelsPerUnit * units;
    // The offset wraps at one unit, not one tick step: at 5 pixels per unit and scroll 12, x goes
    // from -2 to 3, and the labels read 3, 23, 43 at unit scale 1.
    double x = -std::fmod(scrollPixels, pixelsPerUnit);
    if (x < 0.0)
        x += pixelsPerUnit;
    for (int32_t k = 0; x < double(width); ++k, x += spacing) {
        const int32_t column = int32_t(x);
        marks.ticks.push_back(STimeRulerTick{column, std::min<int32_t>(6, height)});
        if (k % 2)
            continue;
        char text[32];
        const double time = (scrollPixels + x) / pixelsPerUnit * unitScale;
        // Rounding keeps a quotient just under a whole number from being cut to the one below.
        std::snprintf(text, sizeof text, "%d", int32_t(std::lround(time)));
        marks.labels.push_back(STimeRulerLabel{column, 2, text});
    }
    return marks;
}

void SetTimeScaleSource(const CTimeScaleSource* source) { gTimeScaleSource = source; }

int32_t DrawTimeScale(CElement* element, uint32_t layer, CImage* image)
{
    const CTimeScaleSource* source = gTimeScaleSource;
    if (!element || !image || layer != kTimeScaleLayer || !source)
        return kNoErr;
    const CFoStyle* style = source->Style();
    const CiRect rect = element->LocalLocation();
    const STimeRulerMarks marks = TimeScaleMarks(rect.Width(), rect.Height(), source->PixelsPerUnit(),
                                                 source->ScrollPixels(), source->DisplayUnitScale());
    return DrawTimeRulerMarks(rect, image, marks, style, false, true);
}
