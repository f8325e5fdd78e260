/*
 * Works out where a picture lands when it is fitted into an area, and draws it there by nearest
 * pixel. DrawPictureFitted places the source with FitRect and copies the pixels itself, while
 * FitResample places it with ProportionalFitRect and leaves the copying to Resample. In both, a
 * source so thin that one fitted side rounds to 0 is not drawn.
 */
#include "quarn/mateditors/PictureFit.h"

#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"

CiRect FitRect(const CiRect& target, const C2iVector& sourceSize)
{
    // The floor of 1 keeps the divisions valid for an empty source. For a 100 x 100 target and a
    // 200 x 50 source, m is 200, so w = 100, h = 25 and top moves down by 75 / 2 = 37.
    const int32_t m = std::max(1, std::max(sourceSize.x, sourceSize.y));
    const int32_t w = int32_t(int64_t(target.Width()) * sourceSize.x / m);
    const int32_t h = int32_t(int64_t(target.Height()) * sourceSize.y / m);
    const int32_t left = target.left + (target.Width() - w) / 2;
    const int32_t top = target.top + (target.Height() - h) / 2;
    return CiRect(top, left, top + h, left + w);
}

CiRect ProportionalFitRect(const CiRect& target, const C2iVector& sourceSize)
{
    // The scale is the smaller of the two ratios: a wide or tall target is filled along one side.
    const int64_t tw = std::max(0, target.Width()), th = std::max(0, target.Height());
    int32_t w = 0, h = 0;
    if (sourceSize.x > 0 && sourceSize.y > 0) {
        const int64_t sx = sourceSize.x, sy = sourceSize.y;
        // Compares tw / sx with th / sy by cross-multiplying, so no rounding enters the choice. A
        // 100 x 50 target with a 30 x 30 source gives 3000 against 1500, so the height rules: h =
        // 50, w = 50 and left moves by 25.
        if (tw * sy <= th * sx) {
            w = int32_t(tw);
            h = int32_t(tw * sy / sx);
        } else {
            w = int32_t(th * sx / sy);
            h = int32_t(th);
        }
    }
    const int32_t left = target.left + (int32_t(tw) - w) / 2;
    const int32_t top = target.top + (int32_t(th) - h) / 2;
    return CiRect(top, left, top + h, left + w);
}

CiRect DrawPictureFitted(CImage* target, const CiRect* area, CImage* source, bool alphaAsGrey, uint32_t frame)
{
    CiRect fit;
    if (!target)
        return fit;
    CImNavigator t(target, nullptr, true, true);
    if (!t.IsValid())
        return fit;
    CiRect box = area ? *area : CiRect(0, 0, t.TotalY(), t.TotalX());
    // Clipping to the target here lets the loops below write without further checks, since the
    // fitted rectangle lies inside box.
    box = CiRect(std::max(box.top, 0), std::max(box.left, 0), std::min(box.bottom, t.TotalY()),
                 std::min(box.right, t.TotalX()));
    if (box.Width() <= 0 || box.Height() <= 0)
        return fit;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x)
            *t.AtAbs(x, y) = CImVector(0u);
    if (!source)
        return fit;
    CImNavigator s(source, nullptr, false, false);
    if (!s.IsValid() || s.TotalX() <= 0 || s.TotalY() <= 0)
        return fit;
    fit = FitRect(box, C2iVector(s.TotalX(), s.TotalY()));
    if (fit.Width() <= 0 || fit.Height() <= 0)
        return CiRect();
    for (int32_t y = fit.top; y < fit.bottom; ++y)
        for (int32_t x = fit.left; x < fit.right; ++x) {
            // Scales the offset to a source column: 2 columns spread over 5 give 0, 0, 0, 1, 1.
            const int32_t sx = std::min(int32_t(int64_t(x - fit.left) * s.TotalX() / fit.Width()), s.TotalX() - 1);
            const int32_t sy = std::min(int32_t(int64_t(y - fit.top) * s.TotalY() / fit.Height()), s.TotalY() - 1);
            const uint32_t p = s.AtAbs(sx, sy)->Get();
            const uint32_t a = p >> 24;
            *t.AtAbs(x, y) = alphaAsGrey ? CImVector(0xFF000000u | a << 16 | a << 8 | a) : CImVector(p | 0xFF000000u);
        }
    if (frame) {
        for (int32_t x = fit.left; x < fit.right; ++x) {
            *t.AtAbs(x, fit.top) = CImVector(frame);
            *t.AtAbs(x, fit.bottom - 1) = CImVector(frame);
        }
        for (int32_t y = fit.top; y < fit.bottom; ++y) {
            *t.AtAbs(fit.left, y) = CImVector(frame);
            *t.AtAbs(fit.right - 1, y) = CImVector(frame);
        }
    }
    return fit;
}

int32_t FitResample(CImage* target, CImage* source)
{
    if (!target || !source || !target->IsValid() || !source->IsValid())
        return kErrOutOfMemory;
    const CiRect whole(0, 0, int32_t(target->TotalRows()), int32_t(target->UnitsPerRow()));
    const CiRect fit =
        ProportionalFitRect(whole, C2iVector(int32_t(source->UnitsPerRow()), int32_t(source->TotalRows())));
    if (fit.Width() <= 0 || fit.Height() <= 0)
        return kErrOutOfMemory;
    // The saver must live through the Resample call: it narrows the target's active area to fit
    // and puts the old one back when it leaves scope.
    const CImAcSaver area(target, fit);
    return target->Resample(source, CImage::kFilterNearest) ? int32_t(kNoErr) : int32_t(kErrOutOfMemory);
}
