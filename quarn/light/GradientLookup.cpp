#include "quarn/light/GradientLookup.h"

#include <cmath>

namespace {

// The position a look-up reads after the repeat and offset rules. A range of zero width (a single
// pivot, or first and last at the same place) cannot repeat or wrap: the position is clamped to
// it instead of dividing by its width.
float FoldGradientPosition_(float a, float offset, float first, float last, uint32_t flags)
{
    const float span = last - first;
    if (!(span > 0.0f))
        return first;
    if (a < first)
        a = (flags & CGradientPivots::kRepeat) ? last + std::fmod(a - first, span) : first;
    if (a > last)
        a = (flags & CGradientPivots::kRepeat) ? first + std::fmod(a - last, span) : last;
    if (offset != 0.0f) {
        a = a + std::fmod(offset, span);
        if (flags & CGradientPivots::kWrapOffset) {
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

} // namespace

int32_t CGradientPivots::InterpolateColour(float x, C3dColor& color) const
{
    const size_t n = colors.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        const SGradientColorEntry& k0 = colors[i];
        const SGradientColorEntry& k1 = colors[i + 1];
        if (k0.position <= x && x <= k1.position) {
            const float e = GradientBlend_(x, k0.position, k1.position, k1.midpoint);
            C3dColor::Lerp(C3dColor(k0.red, k0.green, k0.blue), C3dColor(k1.red, k1.green, k1.blue), color, e);
            return 0;
        }
        if (x < colors.front().position)
            color = C3dColor(colors.front().red, colors.front().green, colors.front().blue);
        else if (x > colors.back().position)
            color = C3dColor(colors.back().red, colors.back().green, colors.back().blue);
    }
    return 0;
}

int32_t CGradientPivots::ColourAt(float a, float b, C3dColor& color) const
{
    if (colors.empty())
        return 0;
    return InterpolateColour(
        FoldGradientPosition_(a, b, colors.front().position, colors.back().position, colorFlags), color);
}

void CGradientPivots::InterpolateAlpha(float t, float& alpha) const
{
    const size_t n = alphas.size();
    if (n < 2)
        return;
    for (size_t i = 0; i + 1 < n; ++i) {
        const SGradientAlphaEntry& k0 = alphas[i];
        const SGradientAlphaEntry& k1 = alphas[i + 1];
        if (k0.position <= t && t <= k1.position) {
            alpha = k0.alpha + GradientBlend_(t, k0.position, k1.position, k1.midpoint) * (k1.alpha - k0.alpha);
            return;
        }
    }
    if (t < alphas.front().position)
        alpha = alphas.front().alpha;
    else if (t > alphas.back().position)
        alpha = alphas.back().alpha;
}

void CGradientPivots::AlphaAt(float t, float offset, float& alpha) const
{
    if (alphas.empty())
        return;
    InterpolateAlpha(FoldGradientPosition_(t, offset, alphas.front().position, alphas.back().position, alphaFlags),
                     alpha);
}

void SetGelGradient(CGradientPivots& destination, const CGradientPivots& source)
{
    if (&destination == &source)
        return;
    destination.colors = source.colors;
    destination.colorFlags = source.colorFlags;
    destination.alphas = source.alphas;
    destination.alphaFlags = source.alphaFlags;
}
