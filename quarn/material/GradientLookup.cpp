// The look-ups of a gradient: the colour and alpha at a position, after its repeat and offset
// rules.

#include "quarn/material/Gradient.h"

#include <cmath>

namespace {

// The position a look-up reads after the repeat and offset rules. A range of zero width (a single
// pivot, or first and last at the same place) cannot repeat or wrap: the position is clamped to
// it instead of dividing by its width.
float FoldGradientPosition_(float a, float offset, float first, float last, int32_t flags)
{
    const float span = last - first;
    if (!(span > 0.0f))
        return first;
    if (a < first)
        a = (flags & C3dGradient::kRepeat) ? last + std::fmod(a - first, span) : first;
    if (a > last)
        a = (flags & C3dGradient::kRepeat) ? first + std::fmod(a - last, span) : last;
    if (offset != 0.0f) {
        a = a + std::fmod(offset, span);
        if (flags & C3dGradient::kWrapOffset) {
            if (a < first)
                a = last + (a - first);
            else if (a > last)
                a = first + (a - last);
        } else {
            a = a < first ? first : (a > last ? last : a);
        }
    }
    return a;
}

// How far between pivot positions p0 and p1 position x has blended, the half-way point lying at
// the fraction mid of the pair.
float GradientBlend_(float x, float p0, float p1, float mid)
{
    const float m = p0 + (p1 - p0) * mid;
    if (x < m)
        return m == p0 ? 0.0f : (x - p0) / (m - p0) * 0.5f;
    return p1 == m ? 1.0f : (x - m) / (p1 - m) * 0.5f + 0.5f;
}

C3dColor PivotColour_(const C3dGradient::SGradientColorEntry& k) { return C3dColor(k.red, k.green, k.blue); }

} // namespace

int32_t C3dGradient::InterpolateColour(float x, C3dColor& colour) const
{
    const uint32_t n = ColorCount();
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const SGradientColorEntry& k0 = ColorPivot(i);
        const SGradientColorEntry& k1 = ColorPivot(i + 1);
        if (k0.position <= x && x <= k1.position) {
            C3dColor::Lerp(PivotColour_(k0), PivotColour_(k1), colour,
                           GradientBlend_(x, k0.position, k1.position, k1.midpoint));
            return 0;
        }
        if (x < ColorPivot(0).position)
            colour = PivotColour_(ColorPivot(0));
        else if (x > ColorPivot(n - 1).position)
            colour = PivotColour_(ColorPivot(n - 1));
    }
    return 0;
}

int32_t C3dGradient::ColourAt(float a, float b, C3dColor& colour) const
{
    const uint32_t n = ColorCount();
    if (n == 0)
        return 0;
    return InterpolateColour(
        FoldGradientPosition_(a, b, ColorPivot(0).position, ColorPivot(n - 1).position, firstSetting), colour);
}

void C3dGradient::InterpolateAlpha(float t, float& alpha) const
{
    const uint32_t n = AlphaCount();
    if (n < 2)
        return;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const SGradientAlphaEntry& k0 = AlphaPivot(i);
        const SGradientAlphaEntry& k1 = AlphaPivot(i + 1);
        if (k0.position <= t && t <= k1.position) {
            alpha = k0.alpha + GradientBlend_(t, k0.position, k1.position, k1.midpoint) * (k1.alpha - k0.alpha);
            return;
        }
    }
    if (t < AlphaPivot(0).position)
        alpha = AlphaPivot(0).alpha;
    else if (t > AlphaPivot(n - 1).position)
        alpha = AlphaPivot(n - 1).alpha;
}

void C3dGradient::AlphaAt(float t, float offset, float& alpha) const
{
    const uint32_t n = AlphaCount();
    if (n == 0)
        return;
    InterpolateAlpha(FoldGradientPosition_(t, offset, AlphaPivot(0).position, AlphaPivot(n - 1).position,
                                           secondSetting),
                     alpha);
}
