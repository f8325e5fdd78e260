/*
 * Draws a gradient as horizontal bands, looking up one colour and alpha per row and repeating that
 * pixel across the row.
 */
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/GradientLookup.h"

namespace {

// The fraction is cut off, so 0.5 gives 127 and only 1 or more gives 255.
uint8_t GelPreviewByte_(float x) { return uint8_t((x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x)) * 255.0f); }

} // namespace

int32_t DrawGelPreview(CImage* image, const C3dGradient& gradient)
{
    if (!image || !image->IsValid())
        return kErrInvalidParameter;
    CImNavigator out(image, nullptr, true, true);
    if (!out.IsValid())
        return kErrOutOfMemory;
    const int32_t width = out.TotalX();
    const int32_t height = out.TotalY();
    // An empty area is not an error, but it would divide by 0 below.
    if (height <= 0)
        return kNoErr;
    // Four rows sample 0, 0.25, 0.5 and 0.75, so position 1 itself is not drawn.
    const float step = 1.0f / float(height);
    float t = 0.0f;
    for (int32_t y = 0; y < height; ++y, t += step) {
        C3dColor colour(1.0f, 1.0f, 1.0f);
        gradient.InterpolateColour(t, colour);
        float alpha = 1.0f;
        gradient.InterpolateAlpha(t, alpha);
        const CImVector pixel(GelPreviewByte_(alpha), GelPreviewByte_(colour.r), GelPreviewByte_(colour.g),
                              GelPreviewByte_(colour.b));
        CImVector* row = out.AtAbs(0, y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = pixel;
    }
    return kNoErr;
}
