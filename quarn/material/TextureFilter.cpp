/*
 * Shapes a raw value by one switch on the filter's type, in which gain p, bias q and steps n take
 * on a different role from case to case. FilterValue reads only the context it is handed, so the
 * inline single-thread and per-thread forms differ just in which global set they pass. That set
 * must be filled before filtering, because types 8 to 11, 13 and 14 read it.
 */
#include "quarn/material/TextureFilter.h"

#include <cmath>

STextureContext gTextureContextST;
STextureContext gTextureContextMT[kRenderThreadSlots];

namespace {

inline double FilterClamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

inline double FilterSmooth(double t) { return t * t * (3.0 - 2.0 * t); }

} // namespace

double FilterValue(const STextureContext& context, const STextureFilter& filter, double x)
{
    const double p = filter.gain, q = filter.bias;
    const int32_t n = filter.steps;
    switch (filter.type) {
    case 0:
        return x;
    case 1: {
        const double e = x * p + q;
        // Rounds e up to a multiple of 1/n: with n = 4, e = 0.3 gives 0.5. Without a positive n
        // the loop is skipped and the result is 1.
        for (int32_t i = 0; i < n; ++i)
            if (e <= double(i) / double(n))
                return double(i) / double(n);
        return 1.0;
    }
    case 2: {
        const double e = x * p + q;
        // Negative e counts back from 1, so the ramp still rises there: e = -0.25 gives f = 0.75.
        const double f = e > 0.0 ? e - std::floor(e) : 1.0 - ((-e) - std::floor(-e));
        return FilterSmooth(f);
    }
    case 3:
        return FilterClamp01((std::sin(x * p) + 1.0) / 2.0 + q);
    case 4: {
        const double c = std::fabs(x * p + q);
        if (c > 1.0)
            return 1.0;
        // Both branches meet at 0.5, so the curve has no jump.
        return c < 0.5 ? c * (c + 0.5) : c;
    }
    case 5: {
        double v;
        if (p == 2.0)
            v = x * x;
        else if (p == 0.5)
            v = std::sqrt(x);
        else
            v = std::exp(p * std::log(x));
        // Negative x gives NaN through the root or the logarithm: it filters to q.
        if (std::isnan(v))
            v = 0.0;
        return FilterClamp01(v + q);
    }
    case 6: {
        const double g = p * (x + q);
        return std::exp(-(g * g));
    }
    case 7:
        return FilterClamp01(x * p + q);
    case 8: {
        const double l = (context.b - 0.33) * 4.0;
        // Zero up to b = 0.33, then a fade that reaches full strength at b = 0.58.
        if (l <= 0.0)
            return 0.0;
        double c = p * (1.2 * context.b - 0.5 * n * context.a) + q * x;
        if (l < 1.0)
            c *= l;
        return c < 0.0 ? 0.0 : (c > 1.0 ? 1.0 : c);
    }
    case 9:
        return FilterClamp01(x * (q + p * context.a));
    case 10:
        return FilterClamp01(x * (q + p * context.b));
    case 11:
        return FilterClamp01(x * (q + p * context.c));
    case 12:
        return FilterSmooth(FilterSmooth(FilterClamp01(x * p + q)));
    case 13: {
        // The floor at 0 keeps two negative factors from multiplying to a positive result.
        const double d = FilterClamp01((q + x * p + context.b) * std::fmax(0.0, 0.9 - n * context.a));
        return FilterSmooth(FilterSmooth(d));
    }
    case 14:
        return FilterClamp01(x * (q + p * double(context.d)));
    default:
        return 0.0;
    }
}
