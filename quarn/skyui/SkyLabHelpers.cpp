/*
 * Sets the quality of the sky lab's preview render and produces the time room's ruler strips. Both
 * drawing procedures end in DrawTimeRuler_, which asks the installed source for label style and
 * graph scale, has the marks of its axis computed from the element's size, and passes them on to
 * DrawTimeRulerMarks. The source is one shared plain pointer, not owned here, so it has to be set
 * back to null before its object is destroyed.
 */
#include "quarn/skyui/SkyLabHelpers.h"

#include <cstdio>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "quarn/view/PreviewObject.h"

void SkyLabSetPreviewQuality(uint32_t& windowPreviewCode, CPreviewObject& preview, uint32_t code)
{
    windowPreviewCode = code;
    C3dRaytracePreview& render = preview.RaytracePreview();
    const bool coarse = code == FourCC("prvq");
    render.antialias = coarse ? 0 : 1;
    render.mode = coarse ? 4 : 1;
}

namespace {

// Indexed by k % 4: ticks 0, 4, 8 and so on are 5 long, those halfway between them 4, the odd ones
// 2.
constexpr int32_t kRulerTickLengths[4] = {5, 2, 4, 2};

int32_t RoundRulerPosition_(double p) { return int32_t(p + 0.5); }

std::string RulerLabelText_(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    CIntlSupport::ConvertToIntlRadix(text);
    return text;
}

} // namespace

STimeRulerMarks HorizontalTimeRulerMarks(int32_t width, double start, double span)
{
    STimeRulerMarks marks;
    for (int32_t k = 0;; ++k) {
        // The ticks ignore width: k = 24 rounds to x = 255 and k = 25 would give 265, so there are
        // 25.
        const int32_t x = RoundRulerPosition_(7.0 + k * 10.333333);
        if (x > 255)
            break;
        marks.ticks.push_back({x, kRulerTickLengths[k % 4]});
    }
    // The label positions step in single precision: 1 + 3 x 41.333332 lands on 125.
    for (float x = 1.0f; x < float(width); x += 41.333332f)
        marks.labels.push_back({int32_t(x), 0, RulerLabelText_(start + (x - 1.0) * span / 248.0)});
    return marks;
}

STimeRulerMarks VerticalTimeRulerMarks(int32_t height, double start, double span)
{
    STimeRulerMarks marks;
    for (int32_t k = 0;; ++k) {
        // k = 16 gives y = 4 and k = 17 gives -4, which ends the loop.
        const int32_t y = RoundRulerPosition_(143.0 - k * 8.6875);
        if (y < 0)
            break;
        marks.ticks.push_back({y, kRulerTickLengths[k % 4]});
    }
    // The value uses the unrounded y, so the fifth label, 139 pixels above the first, reads start
    // + span.
    for (float y = float(height) - 8.0f; y >= 0.0f; y -= 34.75f)
        marks.labels.push_back({6, int32_t(y), RulerLabelText_(start + (height - y - 8.0) * span / 139.0)});
    return marks;
}

namespace {

const CTimeRulerSource* gTimeRulerSource = nullptr;

// Draws the marks into the element's rectangle of the image.
int32_t DrawTimeRuler_(CElement* element, uint32_t layer, CImage* image, bool vertical)
{
    if (!element || !image || layer != 0)
        return kNoErr;
    const CTimeRulerSource* source = gTimeRulerSource;
    const CFoStyle* style = source ? source->LabelStyle() : nullptr;
    double start = 0.0, span = 0.0;
    // Without a graph both numbers are zeroed again, whatever the call left in them, and the
    // labels read 0.
    if (!source || !source->CurrentGraphScale(start, span))
        start = span = 0.0;
    const CiRect rect = element->LocalLocation();
    const STimeRulerMarks marks =
        vertical ? VerticalTimeRulerMarks(rect.Height(), start, span) : HorizontalTimeRulerMarks(rect.Width(), start, span);

    return DrawTimeRulerMarks(rect, image, marks, style, vertical, false);
}

} // namespace

void SetTimeRulerSource(const CTimeRulerSource* source) { gTimeRulerSource = source; }

const CTimeRulerSource* TimeRulerSource() { return gTimeRulerSource; }

int32_t TimeRoomHorizontalRuler(CElement* element, uint32_t layer, CImage* image)
{
    return DrawTimeRuler_(element, layer, image, false);
}

int32_t TimeRoomVerticalRuler(CElement* element, uint32_t layer, CImage* image)
{
    return DrawTimeRuler_(element, layer, image, true);
}
