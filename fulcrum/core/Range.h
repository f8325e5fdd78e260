#pragma once
// One-dimensional intervals: CiRange with 32-bit integer ends and CRange with float ends.
// A range is empty when low >= high; for CRange an end that is not a number makes it neither
// empty nor not empty.

#include "fulcrum/core/Math.h"
#include "fulcrum/core/Random.h"

#include <cstdint>
#include <type_traits>

template <class R, class T> class CRangeOps_ {
    static constexpr bool kInt = std::is_integral_v<T>;

    R& self() { return static_cast<R&>(*this); }
    const R& self() const { return static_cast<const R&>(*this); }
    template <class F> R& each(const R& r, F f)
    {
        low = f(low, r.low);
        high = f(high, r.high);
        return self();
    }
    static T lower(T a, T b) { return b < a ? b : a; }
    static T higher(T a, T b) { return b > a ? b : a; }
    // x times the span, truncated toward zero for integer ranges.
    static T scaled(double f, double span)
    {
        if constexpr (kInt)
            return CMath::trunc32_(f * span);
        else
            return T(f * span);
    }

protected:
    // f x n with f in [0, 1) from the low 23 bits of the next word.
    static T _rnd(T n, CRndSeed& s)
    {
        float f = std::bit_cast<float>(0x3F800000u | (CRandom::uint32_(s) & 0x7FFFFFu)) - 1.0f;
        return scaled(f, n);
    }

public:
    T low = 0;
    T high = 0;

    CRangeOps_() = default;
    explicit CRangeOps_(T v) : low(v), high(v) {}
    CRangeOps_(T lo, T hi) : low(lo), high(hi) {}

    T* Access() { return &low; }
    const T* Access() const { return &low; }
    void Get(T& lo, T& hi) const { lo = low, hi = high; }
    void Set(T lo, T hi) { low = lo, high = hi; }
    T Low() const { return low; }
    T High() const { return high; }

    R& operator+=(const R& r) { return each(r, [](T a, T b) { return fcarith::add(a, b); }); }
    R& operator-=(const R& r) { return each(r, [](T a, T b) { return fcarith::sub(a, b); }); }
    R& operator*=(const R& r) { return each(r, [](T a, T b) { return fcarith::mul(a, b); }); }
    R& operator/=(const R& r) { return each(r, [](T a, T b) { return fcarith::div(a, b); }); }
    R operator-() const { return R(fcarith::neg(low), fcarith::neg(high)); }
    friend R operator+(R a, const R& b) { return a += b; }
    friend R operator-(R a, const R& b) { return a -= b; }
    friend R operator*(R a, const R& b) { return a *= b; }
    friend R operator/(R a, const R& b) { return a /= b; }
    friend bool operator==(const R& a, const R& b) { return a.low == b.low && a.high == b.high; }

    bool Empty() const { return low >= high; }
    bool NotEmpty() const { return high > low; }
    bool Encloses(const R& r) const { return low <= r.low && r.high <= high; }
    bool Contains(const R& r) const { return low < r.low && r.high < high; }
    bool InClosedRange(T v) const { return low <= v && v <= high; }
    bool InOpenRange(T v) const { return low <= v && v < high; }
    T Magnitude() const { return fcarith::sub(high, low); }
    T Center() const
    {
        if constexpr (kInt)
            return int32_t(low + (int64_t(high) - low) / 2);
        else
            return low + (high - low) * 0.5f;
    }

    // End by end, not an intersection or union.
    R& Minimize(const R& r) { return each(r, lower); }
    R& Maximize(const R& r) { return each(r, higher); }
    R& Stretch(T d)
    {
        low = fcarith::add(low, d);
        high = fcarith::sub(high, d);
        return self();
    }
    R& Offset(T d)
    {
        low = fcarith::add(low, d);
        high = fcarith::add(high, d);
        return self();
    }
    R& AlignLow(const R& r) { return Offset(fcarith::sub(r.low, low)); }
    R& AlignHigh(const R& r) { return Offset(fcarith::sub(r.high, high)); }
    // Keeps the magnitude m and moves into the middle of r.
    R& Center(const R& r)
    {
        T m = Magnitude();
        if constexpr (kInt)
            low = int32_t(r.low + (int64_t(r.high) - r.low) / 2 - m / 2);
        else
            low = r.low + ((r.high - r.low) * 0.5f - m * 0.5f);
        high = fcarith::add(low, m);
        return self();
    }

    T ClampClosed(T v) const { return v < low ? low : (v > high ? high : v); }
    // Limits v to the values below high: high - 1 for CiRange (an empty range keeps v),
    // the float just under high - 2^-22 for CRange.
    T ClampOpen(T v) const
    {
        if constexpr (kInt) {
            if (Empty())
                return v;
            return v < low ? low : (v >= high ? high - 1 : v);
        } else {
            float top = float(double(high) - 1.0 / 4194304.0);
            return v < low ? low : (v > top ? top : v);
        }
    }
    // A random value of [low, high).
    T Value(CRndSeed& s) const
    {
        float f = std::bit_cast<float>(0x3F800000u | (CRandom::uint32_(s) & 0x7FFFFFu)) - 1.0f;
        if constexpr (kInt)
            return int32_t(low + int64_t(scaled(f, double(high) - double(low))));
        else
            return low + f * (high - low);
    }

    // Not normalised.
    static R Intersection(const R& a, const R& b) { return R(higher(a.low, b.low), lower(a.high, b.high)); }
    static R Union(const R& a, const R& b) { return R(lower(a.low, b.low), higher(a.high, b.high)); }
    R Intersect(const R& r) { return self() = Intersection(self(), r); }
    R Unite(const R& r) { return self() = Union(self(), r); }
};

class CiRange : public CRangeOps_<CiRange, int32_t> {
public:
    using CRangeOps_::CRangeOps_;
    CiRange() = default;
};

class CRange : public CRangeOps_<CRange, float> {
public:
    using CRangeOps_::CRangeOps_;
    CRange() = default;

    static CRange Lerp(const CRange& t, const CRange& a, const CRange& b)
    {
        return CRange(float(a.low + (double(b.low) - a.low) * t.low),
                      float(a.high + (double(b.high) - a.high) * t.high));
    }
};
