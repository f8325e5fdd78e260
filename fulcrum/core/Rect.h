#pragma once
// The framework's rectangles: CiRect with 32-bit integer edges and CRect with float edges,
// both stored top, left, bottom, right. y grows downward, so a rectangle that is not empty has
// top < bottom and left < right. Width and height are right - left and bottom - top.
//
// The two share their operations through CRectOps_, which holds the four edges.

#include "fulcrum/core/Math.h"
#include "fulcrum/core/Vector.h"
#include "platform/PointRect.h"

#include <cstdint>
#include <type_traits>

template <class R, class T, class P> class CRectOps_ {
    static constexpr bool kInt = std::is_integral_v<T>;

    R& self() { return static_cast<R&>(*this); }
    const R& self() const { return static_cast<const R&>(*this); }

    template <class F> R& each(const R& r, F f)
    {
        top = f(top, r.top), left = f(left, r.left);
        bottom = f(bottom, r.bottom), right = f(right, r.right);
        return self();
    }
    static T lower(T a, T b) { return b < a ? b : a; }
    static T higher(T a, T b) { return b > a ? b : a; }
    static T fromRect(int32_t v) { return T(v); }
    static int32_t toRect(T v)
    {
        if constexpr (kInt)
            return v;
        else
            return CMath::trunc32_(v);
    }
    // The new low edge that centres a span of this length inside [lo, hi].
    static T centred(T lo, T hi, T length)
    {
        if constexpr (kInt)
            return fcarith::add(lo, CMath::trunc32_(double(fcarith::sub(fcarith::sub(hi, lo), length)) * 0.5));
        else
            return lo + ((hi - lo) * 0.5f - length * 0.5f);
    }

public:
    T top = 0;
    T left = 0;
    T bottom = 0;
    T right = 0;

    CRectOps_() = default;
    explicit CRectOps_(T s) : top(s), left(s), bottom(s), right(s) {}
    CRectOps_(T t, T l, T b, T r) : top(t), left(l), bottom(b), right(r) {}
    explicit CRectOps_(const P& p) : top(p.y), left(p.x), bottom(p.y), right(p.x) {}
    CRectOps_(const P& topLeft, const P& bottomRight)
        : top(topLeft.y), left(topLeft.x), bottom(bottomRight.y), right(bottomRight.x) {}
    CRectOps_(const RECT& r)
        : top(fromRect(r.top)), left(fromRect(r.left)), bottom(fromRect(r.bottom)),
          right(fromRect(r.right)) {}
    operator RECT() const { return RECT{toRect(left), toRect(top), toRect(right), toRect(bottom)}; }

    T* Access() { return &top; }
    const T* Access() const { return &top; }
    void Get(T& t, T& l, T& b, T& r) const { t = top, l = left, b = bottom, r = right; }
    void Set(T t, T l, T b, T r) { top = t, left = l, bottom = b, right = r; }

    R& operator+=(const R& r) { return each(r, [](T a, T b) { return fcarith::add(a, b); }); }
    R& operator-=(const R& r) { return each(r, [](T a, T b) { return fcarith::sub(a, b); }); }
    R& operator*=(const R& r) { return each(r, [](T a, T b) { return fcarith::mul(a, b); }); }
    R& operator/=(const R& r) { return each(r, [](T a, T b) { return fcarith::div(a, b); }); }
    R operator-() const
    {
        using fcarith::neg;
        return R(neg(top), neg(left), neg(bottom), neg(right));
    }
    friend R operator+(R a, const R& b) { return a += b; }
    friend R operator-(R a, const R& b) { return a -= b; }
    friend R operator*(R a, const R& b) { return a *= b; }
    friend R operator/(R a, const R& b) { return a /= b; }

    // Edge by edge, not an intersection or union.
    R& Minimize(const R& r) { return each(r, lower); }
    R& Maximize(const R& r) { return each(r, higher); }

    // Positive values shrink the rectangle on all sides.
    R& Stretch(T dx, T dy)
    {
        using namespace fcarith;
        top = add(top, dy), left = add(left, dx), bottom = sub(bottom, dy), right = sub(right, dx);
        return self();
    }
    R& Stretch(const P& d) { return Stretch(d.x, d.y); }
    R& Offset(T dx, T dy)
    {
        using namespace fcarith;
        top = add(top, dy), left = add(left, dx), bottom = add(bottom, dy), right = add(right, dx);
        return self();
    }
    R& Offset(const P& d) { return Offset(d.x, d.y); }

    bool NotEmpty() const { return top < bottom && left < right; }
    bool Empty() const { return !NotEmpty(); }

    bool Encloses(const P& p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
    bool Contains(const P& p) const { return left < p.x && p.x < right && top < p.y && p.y < bottom; }
    bool InOpenR(const P& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
    bool Encloses(const R& r) const { return Encloses(r.TopLeft()) && Encloses(r.BottomRight()); }
    bool Contains(const R& r) const { return Contains(r.TopLeft()) && Contains(r.BottomRight()); }
    bool InOpenR(const R& r) const { return InOpenR(r.TopLeft()) && InOpenR(r.BottomRight()); }

    T Width() const { return fcarith::sub(right, left); }
    T Height() const { return fcarith::sub(bottom, top); }
    void SetWidth(T w) { right = fcarith::add(left, w); }
    void SetHeight(T h) { bottom = fcarith::add(top, h); }
    P TopLeft() const { return P(left, top); }
    P TopRight() const { return P(right, top); }
    P BottomLeft() const { return P(left, bottom); }
    P BottomRight() const { return P(right, bottom); }
    P Diagonal() const { return P(Width(), Height()); }
    P Center() const
    {
        if constexpr (kInt)
            return P(int32_t((int64_t(left) + right) / 2), int32_t((int64_t(top) + bottom) / 2));
        else
            return P((left + right) * 0.5f, (top + bottom) * 0.5f);
    }

    friend bool operator==(const R& a, const R& b)
    {
        return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
    }
    // a < b: a lies strictly inside b; a <= b: inside, edges may touch.
    friend bool operator<(const R& a, const R& b)
    {
        return b.top < a.top && b.left < a.left && a.bottom < b.bottom && a.right < b.right;
    }
    friend bool operator<=(const R& a, const R& b)
    {
        return b.top <= a.top && b.left <= a.left && a.bottom <= b.bottom && a.right <= b.right;
    }
    friend bool operator>(const R& a, const R& b) { return b < a; }
    friend bool operator>=(const R& a, const R& b) { return b <= a; }

    // Move the rectangle, keeping its size, into the middle of r or against one of r's edges.
    R& CenterV(const R& r)
    {
        T h = Height();
        top = centred(r.top, r.bottom, h);
        bottom = fcarith::add(top, h);
        return self();
    }
    R& CenterH(const R& r)
    {
        T w = Width();
        left = centred(r.left, r.right, w);
        right = fcarith::add(left, w);
        return self();
    }
    R& Center(const R& r) { return CenterH(r), CenterV(r); }
    R& AlignTop(const R& r) { return Offset(0, fcarith::sub(r.top, top)); }
    R& AlignLeft(const R& r) { return Offset(fcarith::sub(r.left, left), 0); }
    R& AlignBottom(const R& r) { return Offset(0, fcarith::sub(r.bottom, bottom)); }
    R& AlignRight(const R& r) { return Offset(fcarith::sub(r.right, right), 0); }

    // Not normalised: the result is empty when a and b do not overlap.
    static R Intersection(const R& a, const R& b)
    {
        return R(higher(a.top, b.top), higher(a.left, b.left), lower(a.bottom, b.bottom),
                 lower(a.right, b.right));
    }
    static R Intersection(const R& a, const R& b, const R& c) { return Intersection(Intersection(a, b), c); }
    // The bounding rectangle; an empty operand still takes part.
    static R Union(const R& a, const R& b)
    {
        return R(lower(a.top, b.top), lower(a.left, b.left), higher(a.bottom, b.bottom),
                 higher(a.right, b.right));
    }
    R Intersect(const R& r) { return self() = Intersection(self(), r); }
    R Unite(const R& r) { return self() = Union(self(), r); }
    // r's own area in its local coordinates, clipped.
    static R ClippedLocal(const R& r, const R& clip) { return Intersection(R(0, 0, r.Height(), r.Width()), clip); }

    // The parts of a that b does not cover, as up to 4 pieces written to out (room for 4):
    // the band above b, the band below, then the parts left and right of b between the bands.
    static int32_t Difference(const R& a, const R& b, R* out)
    {
        R i = Intersection(a, b);
        if (i == a)
            return 0;
        if (i.Empty()) {
            out[0] = a;
            return 1;
        }
        using fcarith::add, fcarith::sub;
        T t = higher(sub(b.top, a.top), 0), u = higher(sub(a.bottom, b.bottom), 0);
        T l = higher(sub(b.left, a.left), 0), r = higher(sub(a.right, b.right), 0);
        int32_t n = 0;
        if (t > 0)
            out[n++] = R(a.top, a.left, add(a.top, t), a.right);
        if (u > 0)
            out[n++] = R(sub(a.bottom, u), a.left, a.bottom, a.right);
        if (l > 0)
            out[n++] = R(add(a.top, t), a.left, sub(a.bottom, u), add(a.left, l));
        if (r > 0)
            out[n++] = R(add(a.top, t), sub(a.right, r), sub(a.bottom, u), a.right);
        return n;
    }
};

class CiRect : public CRectOps_<CiRect, int32_t, C2iVector> {
public:
    using CRectOps_::CRectOps_;
    CiRect() = default;
};

class CRect : public CRectOps_<CRect, float, C2Vector> {
public:
    using CRectOps_::CRectOps_;
    CRect() = default;

    // a + (b - a) x t, edge by edge.
    static CRect Lerp(const CRect& t, const CRect& a, const CRect& b)
    {
        auto lerp = [](float tt, float x, float y) { return float(x + (double(y) - x) * tt); };
        return CRect(lerp(t.top, a.top, b.top), lerp(t.left, a.left, b.left),
                     lerp(t.bottom, a.bottom, b.bottom), lerp(t.right, a.right, b.right));
    }
};
