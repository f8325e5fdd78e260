/*
 * Builds the arithmetic, comparisons and length functions of six vector types from compile-time
 * walks over lists of member pointers. Each type passes itself to the base template, which casts
 * back to it and visits the members listed in its CVectorParts_ specialization. The lists and the
 * conversions between integer and float types stand after the classes because they need the
 * complete types. C3lVector stays outside this scheme and has no operators, so its users work on
 * the components.
 */
#pragma once
// The framework's small vectors: integer C2iVector, C3iVector, C4iVector, float C2Vector,
// C3Vector, C4Vector and the double C3lVector that carries rays.
//
// The family shares its operations through CVectorOps_, which holds no data: each vector is a
// plain value with its components contiguous from x. Integer components wrap like 32-bit words;
// float results with more than one operation are computed in double and stored as float.

#include "fulcrum/core/Math.h"
#include "fulcrum/core/MemberList.h"
#include "platform/PointRect.h"

#include <array>
#include <cstdint>
#include <type_traits>

class C2iVector;
class C3iVector;
class C4iVector;
class C2Vector;
class C3Vector;
class C4Vector;

// The components of each vector type, in order.
template <class V> struct CVectorParts_;

// V is the deriving class itself, T its component type and N its component count. Acc is the type
// sums are gathered in: double for float vectors, and uint32_t for integer ones, because unsigned
// overflow wraps by definition while signed overflow is undefined.
template <class V, class T, int N> class CVectorOps_ {
    using Acc = std::conditional_t<std::is_floating_point_v<T>, double, uint32_t>;

    // The downcast holds only while V really derives from CVectorOps_ of V; naming another class
    // in the base list would compile into undefined behaviour.
    V& self() { return static_cast<V&>(*this); }
    const V& self() const { return static_cast<const V&>(*this); }
    // The member list is looked up when a function using it is instantiated, not here, which is
    // why the specializations may follow further down. They must still come before the first use.
    template <class F> static void forParts(F&& f) { ForEachMember_<CVectorParts_<V>::kMembers>(f); }

    // Replaces each component by f of its old value and the matching component of v. One component
    // is read and written at a time, so v may be this same vector, as in a += a.
    template <class F> V& each(const V& v, F f)
    {
        forParts([&](auto m) { self().*m.value = f(self().*m.value, v.*m.value); });
        return self();
    }
    // The scalar is taken by value on purpose: in v *= v.x the first step changes x, and a
    // reference would feed the changed x to the later components.
    template <class F> V& each(T s, F f)
    {
        forParts([&](auto m) { self().*m.value = f(self().*m.value, s); });
        return self();
    }
    template <class P> static bool all(const V& a, const V& b, P p)
    {
        return AllMembers_<CVectorParts_<V>::kMembers>(
            [&](auto m) { return p(a.*m.value, b.*m.value); });
    }
    // Both factors are widened to Acc before they are multiplied. For integers this gives the
    // right low 32 bits for negative values too: -2 times 3 becomes 4294967290, which reads as -6
    // once it is cast back to int32_t.
    static Acc sumOf(const V& a, const V& b)
    {
        Acc sum = 0;
        forParts([&](auto m) { sum += Acc(a.*m.value) * Acc(b.*m.value); });
        return sum;
    }

public:
    using Component = T;
    static constexpr int kCount = N;

    // The address of the first listed member, used as an array of kCount components. Indexing past
    // the first relies on the components being declared next to each other in list order.
    T* Access() { return &MemberAt_<CVectorParts_<V>::kMembers, 0>(self()); }
    const T* Access() const { return &MemberAt_<CVectorParts_<V>::kMembers, 0>(self()); }

    V& operator+=(const V& v) { return each(v, [](T a, T b) { return fcarith::add(a, b); }); }
    V& operator-=(const V& v) { return each(v, [](T a, T b) { return fcarith::sub(a, b); }); }
    V& operator*=(const V& v) { return each(v, [](T a, T b) { return fcarith::mul(a, b); }); }
    V& operator/=(const V& v) { return each(v, [](T a, T b) { return fcarith::div(a, b); }); }
    V& operator+=(T s) { return each(s, [](T a, T b) { return fcarith::add(a, b); }); }
    V& operator-=(T s) { return each(s, [](T a, T b) { return fcarith::sub(a, b); }); }
    V& operator*=(T s) { return each(s, [](T a, T b) { return fcarith::mul(a, b); }); }
    V& operator/=(T s) { return each(s, [](T a, T b) { return fcarith::div(a, b); }); }
    V operator-() const
    {
        V r = self();
        forParts([&](auto m) { r.*m.value = fcarith::neg(r.*m.value); });
        return r;
    }

    // The left operand is passed by value and the copy becomes the result, so the caller's
    // operands stay unchanged.
    friend V operator*(V a, const V& b) { return a *= b; }
    friend V operator/(V a, const V& b) { return a /= b; }
    // The constraint removes this overload and the binary minus below for C2iVector, which keeps
    // the compound += and -=.
    friend V operator+(V a, const V& b)
        requires(!std::is_same_v<V, C2iVector>)
    {
        return a += b;
    }
    friend V operator-(V a, const V& b)
        requires(!std::is_same_v<V, C2iVector>)
    {
        return a -= b;
    }

    // Float components are compared exactly, without a tolerance. A vector holding a NaN is
    // therefore not equal even to itself, while 0 and -0 count as equal.
    friend bool operator==(const V& a, const V& b)
    {
        return all(a, b, [](T x, T y) { return x == y; });
    }
    // A partial order: the relation must hold for every component.
    friend bool operator<(const V& a, const V& b) { return all(a, b, [](T x, T y) { return x < y; }); }
    // Because each component must agree, two vectors can be unordered: for (1, 5) and (2, 3) all
    // of <, >, <= and >= are false. Do not replace !(a < b) by a >= b, and do not sort with these
    // operators.
    friend bool operator>(const V& a, const V& b) { return all(a, b, [](T x, T y) { return x > y; }); }
    friend bool operator<=(const V& a, const V& b) { return all(a, b, [](T x, T y) { return x <= y; }); }
    friend bool operator>=(const V& a, const V& b) { return all(a, b, [](T x, T y) { return x >= y; }); }

    // For float vectors the whole sum is gathered in double and rounded to float once, at the end.
    static T Dot(const V& a, const V& b) { return T(sumOf(a, b)); }
    T SquaredMag() const { return Dot(self(), self()); }
    // The plain sum of the components, signs included: (3, -4) gives -1, not 7.
    T SumC() const
    {
        Acc sum = 0;
        forParts([&](auto m) { sum += Acc(self().*m.value); });
        return T(sum);
    }
    T Mag() const
    {
        // The root is taken from the double sum, not from SquaredMag. A vector such as (1e30, 0)
        // thus keeps a finite length although its square does not fit in a float.
        if constexpr (std::is_floating_point_v<T>) {
            return T(std::sqrt(sumOf(self(), self())));
        } else {
            // The cast back to unsigned recovers sums above the signed range: for (50000, 0)
            // SquaredMag is 2500000000 wrapped to -1794967296, and the cast turns it into
            // 2500000000 again before the root is taken.
            return T(CMath::isqrt_(uint32_t(SquaredMag()), true));
        }
    }

    // A zero-length integer vector is left as it is.
    V& Normalize()
    {
        // The length is read once, before the components change. Float vectors must have a nonzero
        // length, as those branches make no zero test. Two and three float components are
        // multiplied by a reciprocal rounded to float, four are divided directly, so the last bits
        // can differ between the types.
        T mag = Mag();
        if constexpr (std::is_integral_v<T>)
            return mag == 0 ? self() : (*this /= mag);
        else if constexpr (N == 4)
            return *this /= mag;
        else
            return *this *= float(1.0 / mag);
    }
    V& Scale(T length)
    {
        // Integer vectors use a whole-number factor worked out before the multiplication: (3, 4)
        // scaled to 10 has length 5 and factor 2, which gives (6, 8). With two or three float
        // components the reciprocal is rounded to float before it meets the length; with four
        // there is one division in double. Merging these branches would change low bits of the
        // results.
        T mag = Mag();
        if constexpr (std::is_integral_v<T>)
            return mag == 0 ? self() : (*this *= fcarith::div(length, mag));
        else if constexpr (N == 4)
            return *this *= float(double(length) / mag);
        else
            return *this *= float(double(float(1.0 / mag)) * length);
    }
    // Works component by component, so the result may equal neither input: (1, 8) with (4, 2)
    // gives (1, 2). A comparison with NaN is false, so a NaN in v leaves the component here as it
    // was.
    V& Minimize(const V& v) { return each(v, [](T a, T b) { return b < a ? b : a; }); }
    V& Maximize(const V& v) { return each(v, [](T a, T b) { return b > a ? b : a; }); }
};

// ---- Integer vectors -------------------------------------------------------------------

class C2iVector : public CVectorOps_<C2iVector, int32_t, 2> {
public:
    int32_t x = 0;
    int32_t y = 0;

    C2iVector() = default;
    explicit C2iVector(int32_t s) : x(s), y(s) {}
    C2iVector(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    explicit C2iVector(const C2Vector& v);
    C2iVector(const POINT& p) : x(p.x), y(p.y) {}
    operator POINT() const { return POINT{x, y}; }

    void Get(int32_t& x_, int32_t& y_) const { x_ = x, y_ = y; }
    void Set(int32_t x_, int32_t y_) { x = x_, y = y_; }
};

class C3iVector : public CVectorOps_<C3iVector, int32_t, 3> {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    C3iVector() = default;
    explicit C3iVector(int32_t s) : x(s), y(s), z(s) {}
    C3iVector(int32_t x_, int32_t y_, int32_t z_) : x(x_), y(y_), z(z_) {}
    explicit C3iVector(const C3Vector& v);
    // The third component is not in the initializer list and takes its default of 0.
    explicit C3iVector(const C2iVector& v) : x(v.x), y(v.y) {}
    operator C2iVector() const { return C2iVector(x, y); }

    void Get(int32_t& x_, int32_t& y_, int32_t& z_) const { x_ = x, y_ = y, z_ = z; }
    void Set(int32_t x_, int32_t y_, int32_t z_) { x = x_, y = y_, z = z_; }
    static C3iVector Cross(const C3iVector& a, const C3iVector& b);
};

class C4iVector : public CVectorOps_<C4iVector, int32_t, 4> {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t w = 0;

    C4iVector() = default;
    explicit C4iVector(int32_t s) : x(s), y(s), z(s), w(s) {}
    C4iVector(int32_t x_, int32_t y_, int32_t z_, int32_t w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit C4iVector(const C4Vector& v);
    // Widening sets w to 1 and leaves z at 0, so (5, 6) becomes (5, 6, 0, 1). The default
    // constructor differs: it leaves w at 0.
    explicit C4iVector(const C2iVector& v) : x(v.x), y(v.y), w(1) {}
    explicit C4iVector(const C3iVector& v) : x(v.x), y(v.y), z(v.z), w(1) {}
    operator C2iVector() const { return C2iVector(x, y); }
    operator C3iVector() const { return C3iVector(x, y, z); }

    void Get(int32_t& x_, int32_t& y_, int32_t& z_, int32_t& w_) const { x_ = x, y_ = y, z_ = z, w_ = w; }
    void Set(int32_t x_, int32_t y_, int32_t z_, int32_t w_) { x = x_, y = y_, z = z_, w = w_; }
};

// ---- Float vectors ---------------------------------------------------------------------

class C2Vector : public CVectorOps_<C2Vector, float, 2> {
public:
    float x = 0;
    float y = 0;

    C2Vector() = default;
    explicit C2Vector(float s) : x(s), y(s) {}
    C2Vector(float x_, float y_) : x(x_), y(y_) {}
    explicit C2Vector(const C2iVector& v) : x(float(v.x)), y(float(v.y)) {}

    // Lets a bare float stand on the right. The shared operator* cannot accept one, since the
    // constructor from a single float is explicit.
    C2Vector operator*(float s) const { return C2Vector(x * s, y * s); }
    void Get(float& x_, float& y_) const { x_ = x, y_ = y; }
    void Set(float x_, float y_) { x = x_, y = y_; }
    static C2Vector Lerp(const C2Vector& t, const C2Vector& a, const C2Vector& b);
};

class C3Vector : public CVectorOps_<C3Vector, float, 3> {
public:
    float x = 0;
    float y = 0;
    float z = 0;

    C3Vector() = default;
    explicit C3Vector(float s) : x(s), y(s), z(s) {}
    C3Vector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit C3Vector(const C3iVector& v) : x(float(v.x)), y(float(v.y)), z(float(v.z)) {}
    explicit C3Vector(const C2Vector& v) : x(v.x), y(v.y) {}
    operator C2Vector() const { return C2Vector(x, y); }

    void Get(float& x_, float& y_, float& z_) const { x_ = x, y_ = y, z_ = z; }
    void Set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }
    static C3Vector Cross(const C3Vector& a, const C3Vector& b);
    static C3Vector Lerp(const C3Vector& t, const C3Vector& a, const C3Vector& b);
    // The part of v perpendicular to the unit normal n.
    static C3Vector ProjectionOnPlane(const C3Vector& v, const C3Vector& n);
    // The point of the plane through o with unit normal n that is nearest to p.
    static C3Vector NearestOnPlane(const C3Vector& p, const C3Vector& o, const C3Vector& n);
};

class C4Vector : public CVectorOps_<C4Vector, float, 4> {
public:
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    C4Vector() = default;
    explicit C4Vector(float s) : x(s), y(s), z(s), w(s) {}
    C4Vector(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit C4Vector(const C4iVector& v)
        : x(float(v.x)), y(float(v.y)), z(float(v.z)), w(float(v.w)) {}
    explicit C4Vector(const C2Vector& v) : x(v.x), y(v.y), w(1) {}
    explicit C4Vector(const C3Vector& v) : x(v.x), y(v.y), z(v.z), w(1) {}
    operator C2Vector() const { return C2Vector(x, y); }
    // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6). A perspective divide has to be
    // done before this conversion.
    operator C3Vector() const { return C3Vector(x, y, z); }

    void Get(float& x_, float& y_, float& z_, float& w_) const { x_ = x, y_ = y, z_ = z, w_ = w; }
    void Set(float x_, float y_, float z_, float w_) { x = x_, y = y_, z = z_, w = w_; }
    static C4Vector Lerp(const C4Vector& t, const C4Vector& a, const C4Vector& b);
};

// Three doubles: the rays of the reflection and refraction routines.
class C3lVector {
public:
    double x = 0;
    double y = 0;
    double z = 0;

    void Set(double x_, double y_, double z_) { x = x_, y = y_, z = z_; }
    void Get(double& x_, double& y_, double& z_) const { x_ = x, y_ = y, z_ = z; }
};

// ---- Component lists -------------------------------------------------------------------

template <> struct CVectorParts_<C2iVector> {
    // Each list must begin with x, since Access returns the address of entry 0, and must name
    // every component: one left out would be skipped by arithmetic and comparisons alike. The
    // count given to CVectorOps_ is written separately and has to match.
    static constexpr std::array kMembers{&C2iVector::x, &C2iVector::y};
};
template <> struct CVectorParts_<C3iVector> {
    static constexpr std::array kMembers{&C3iVector::x, &C3iVector::y, &C3iVector::z};
};
template <> struct CVectorParts_<C4iVector> {
    static constexpr std::array kMembers{&C4iVector::x, &C4iVector::y, &C4iVector::z, &C4iVector::w};
};
template <> struct CVectorParts_<C2Vector> {
    static constexpr std::array kMembers{&C2Vector::x, &C2Vector::y};
};
template <> struct CVectorParts_<C3Vector> {
    static constexpr std::array kMembers{&C3Vector::x, &C3Vector::y, &C3Vector::z};
};
template <> struct CVectorParts_<C4Vector> {
    static constexpr std::array kMembers{&C4Vector::x, &C4Vector::y, &C4Vector::z, &C4Vector::w};
};

// ---- Conversions and static operations -------------------------------------------------

inline C2iVector::C2iVector(const C2Vector& v) : x(CMath::trunc32_(v.x)), y(CMath::trunc32_(v.y)) {}
// These constructors are defined here because they read members of the float classes, which are
// still incomplete where the integer classes are declared.
inline C3iVector::C3iVector(const C3Vector& v)
    : x(CMath::trunc32_(v.x)), y(CMath::trunc32_(v.y)), z(CMath::trunc32_(v.z)) {}
inline C4iVector::C4iVector(const C4Vector& v)
    : x(CMath::trunc32_(v.x)), y(CMath::trunc32_(v.y)), z(CMath::trunc32_(v.z)),
      w(CMath::trunc32_(v.w)) {}

// The order of the operands sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping
// them gives (0, 0, -1).
inline C3iVector C3iVector::Cross(const C3iVector& a, const C3iVector& b)
{
    using namespace fcarith;
    return C3iVector(sub(mul(a.y, b.z), mul(a.z, b.y)), sub(mul(a.z, b.x), mul(a.x, b.z)),
                     sub(mul(a.x, b.y), mul(a.y, b.x)));
}

// The product of two floats fits exactly in a double, so when two nearly equal products are
// subtracted the small difference is not lost to earlier rounding.
inline C3Vector C3Vector::Cross(const C3Vector& a, const C3Vector& b)
{
    return C3Vector(float(double(a.y) * b.z - double(a.z) * b.y),
                    float(double(a.z) * b.x - double(a.x) * b.z),
                    float(double(a.x) * b.y - double(a.y) * b.x));
}

// t holds a separate weight for each component. With a.x = 10, b.x = 20 and t.x = 0.25 the result
// is 12.5. Weights are not clamped, so values outside 0 to 1 extrapolate beyond the end points.
inline C2Vector C2Vector::Lerp(const C2Vector& t, const C2Vector& a, const C2Vector& b)
{
    return C2Vector(float(a.x + (double(b.x) - a.x) * t.x), float(a.y + (double(b.y) - a.y) * t.y));
}

inline C3Vector C3Vector::Lerp(const C3Vector& t, const C3Vector& a, const C3Vector& b)
{
    return C3Vector(float(a.x + (double(b.x) - a.x) * t.x), float(a.y + (double(b.y) - a.y) * t.y),
                    float(a.z + (double(b.z) - a.z) * t.z));
}

inline C4Vector C4Vector::Lerp(const C4Vector& t, const C4Vector& a, const C4Vector& b)
{
    return C4Vector(float(a.x + (double(b.x) - a.x) * t.x), float(a.y + (double(b.y) - a.y) * t.y),
                    float(a.z + (double(b.z) - a.z) * t.z), float(a.w + (double(b.w) - a.w) * t.w));
}

// Subtracts the share of v that lies along n: for v = (3, 4, 5) and n = (0, 0, 1), d is 5 and the
// result is (3, 4, 0). The unit length matters: with n = (0, 0, 2), d becomes 10 and z comes out
// as -15.
inline C3Vector C3Vector::ProjectionOnPlane(const C3Vector& v, const C3Vector& n)
{
    double d = double(v.x) * n.x + double(v.y) * n.y + double(v.z) * n.z;
    return C3Vector(float(v.x - d * n.x), float(v.y - d * n.y), float(v.z - d * n.z));
}

// Works relative to o, then moves back: with p = (1, 2, 7), o = (0, 0, 3) and n = (0, 0, 1), the
// offset (1, 2, 4) projects to (1, 2, 0) and the result is (1, 2, 3).
inline C3Vector C3Vector::NearestOnPlane(const C3Vector& p, const C3Vector& o, const C3Vector& n)
{
    return o + ProjectionOnPlane(p - o, n);
}
