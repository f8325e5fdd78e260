#include "fulcrum/imaging/FrImNavigator.h"

#include <cmath>

CFrImNavigator::CFrImNavigator(CImage* image, const CiRect* area, bool changed, bool write,
                               CHolder::ErrorProcT errorProc)
    : CImNavigator(image, area, changed, write, errorProc)
{
    const float w = float(TotalX()), h = float(TotalY());
    softU_ = w;
    softV_ = h;
    softInvX_ = 1.0f / w;
    softInvY_ = 1.0f / h;
    hardU_ = w - 1.0f;
    hardV_ = h - 1.0f;
    // A rectangle one pixel wide or high has an infinite hard inverse.
    hardInvX_ = 1.0f / hardU_;
    hardInvY_ = 1.0f / hardV_;
}

// ---- Number routines -------------------------------------------------------------------------

uint32_t CFrImNavigator::uint32_(float x)
{
    return uint32_t(Trunc_(x));
}

int32_t CFrImNavigator::flor_(float x, float p)
{
    const int64_t t = x >= 0 ? Trunc_(x) : Trunc_(float(x - p));
    return int32_t(t < INT32_MIN ? INT32_MIN : (t > INT32_MAX ? INT32_MAX : t));
}

float CFrImNavigator::frem_(float x)
{
    return float(x - std::trunc(x));
}

float CFrImNavigator::norm_(float x, float p)
{
    const float f = float(frem_(x) + p);
    if (f < p)
        return f;
    // Just below a whole number the sum rounds up to 2p: that is 0, never p.
    const float g = float(f - p);
    return g >= p ? 0.0f : g;
}

// ---- Nearest samplers ------------------------------------------------------------------------

void CFrImNavigator::NearestS_(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const
{
    const int32_t w = TotalX(), h = TotalY();
    if (w <= 0 || h <= 0) {
        *out = constant_;
        return;
    }
    // Inside for p = 1 already; the wrap keeps other periods and non-numbers in the rectangle.
    const int64_t x = Wrap_(Trunc_(float(norm_(u, p) * softU_)), w);
    const int64_t y = Wrap_(Trunc_(float(norm_(v, p) * softV_)), h);
    *out = *Pixel_(data, rowBytes, x, y);
}

void CFrImNavigator::NearestR_(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float) const
{
    const int32_t w = TotalX(), h = TotalY();
    if (w <= 0 || h <= 0) {
        *out = constant_;
        return;
    }
    const int64_t x = Clamp_(Trunc_(float(softU_ * u)), w);
    const int64_t y = Clamp_(Trunc_(float(softV_ * v)), h);
    *out = *Pixel_(data, rowBytes, x, y);
}

void CFrImNavigator::NearestC_(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const
{
    const int32_t w = TotalX(), h = TotalY();
    // The sums stay in double: a position just left of the rectangle must not round onto it.
    const int64_t x = Trunc_(double(float(softU_ * u)) + double(p));
    const int64_t y = Trunc_(double(float(softV_ * v)) + double(p));
    if (x >= 1 && x <= w && y >= 1 && y <= h)
        *out = *Pixel_(data, rowBytes, x - 1, y - 1);
    else
        *out = constant_;
}
