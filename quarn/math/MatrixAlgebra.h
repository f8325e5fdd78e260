#pragma once
// The arithmetic shared by every member of the matrix family, written once over the kinds of
// MatrixKinds.h, so that a product or a transform gives the same value whatever the storage of
// its operands.
//
// Conventions: points are row vectors (p' = p * M), rows 0-2 the linear part, row 3 the
// translation. Multiply(out, a, b) is the row-major product a x b: a is applied first. Sums are
// accumulated in double and rounded once to the element type they are stored in; a reciprocal is
// formed once, rounded to the element type of the matrix and then multiplied in. A degenerate
// length or determinant is one strictly inside (-1e-10, 1e-10) in double and (-1e-6, 1e-6) in
// float.

#include <ostream>

#include "quarn/math/MatrixKinds.h"
#include "quarn/math/ScalarMath.h"

namespace matfam {

// ---- Reading ----------------------------------------------------------------------------

// Element (r, c) of a matrix read as a 4x4, widened to double.
template <Matrix M> inline double At(const M& a, int r, int c)
{
    if constexpr (SKind<M>::kAffine) {
        if (c == 3) return r == 3 ? 1.0 : 0.0;
    }
    return double(a.m[r][c]);
}

// Element (r, c) of a x b. The known zeros of an affine column 3 are left out of the sums, so
// an affine operand gives exactly what the sum over its three columns gives.
template <Matrix A, Matrix B> inline double ProductElement(const A& a, const B& b, int r, int c)
{
    if constexpr (SKind<B>::kAffine) {
        if (c == 3) return At(a, r, 3);
    }
    double s = double(a.m[r][0]) * At(b, 0, c) + double(a.m[r][1]) * At(b, 1, c) + double(a.m[r][2]) * At(b, 2, c);
    if constexpr (SKind<A>::kAffine) {
        if (r == 3) s += At(b, 3, c);
    } else {
        s += double(a.m[r][3]) * At(b, 3, c);
    }
    return s;
}

// ---- Writing ----------------------------------------------------------------------------

template <Matrix M> constexpr int kColumns = SKind<M>::kAffine ? 3 : 4;

// Column 3 of a row-aligned affine matrix: (0, 0, 0, 1), so that its storage is its 4x4.
template <Matrix M> inline void SetColumn3(M& out)
{
    if constexpr (SKind<M>::kAffine && SKind<M>::kAligned) {
        out.m[0][3] = out.m[1][3] = out.m[2][3] = 0;
        out.m[3][3] = 1;
    }
}

template <Matrix M> inline void Store(M& out, const double (&p)[4][4])
{
    using E = ElementOf<M>;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < kColumns<M>; ++c) out.m[r][c] = E(p[r][c]);
    SetColumn3(out);
}

template <Matrix M> inline M& SetIdentity(M& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < kColumns<M>; ++c) out.m[r][c] = r == c ? 1 : 0;
    SetColumn3(out);
    return out;
}

// out = a x b (a applied first). Formed in full before anything is stored, so out may be a or b.
template <Matrix Out, Matrix A, Matrix B> inline Out& Multiply(Out& out, const A& a, const B& b)
{
    double p[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < kColumns<Out>; ++c) p[r][c] = ProductElement(a, b, r, c);
    Store(out, p);
    return out;
}

// Affine to affine: the twelve values converted; column 3 of the source is not read.
template <Affine Out, Affine In> inline Out& Assign(Out& out, const In& in)
{
    using E = ElementOf<Out>;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = E(in.m[r][c]);
    SetColumn3(out);
    return out;
}

// Rows 0-2 of the linear part and the translation t (the vectors' x, y, z).
template <Affine M, Vector3 V> inline M& SetRows(M& out, const V& r0, const V& r1, const V& r2, const V* t)
{
    using E = ElementOf<M>;
    const V* rows[3] = {&r0, &r1, &r2};
    for (int r = 0; r < 3; ++r) {
        out.m[r][0] = E(rows[r]->x);
        out.m[r][1] = E(rows[r]->y);
        out.m[r][2] = E(rows[r]->z);
    }
    for (int c = 0; c < 3; ++c) out.m[3][c] = 0;
    if (t) {
        out.m[3][0] = E(t->x);
        out.m[3][1] = E(t->y);
        out.m[3][2] = E(t->z);
    }
    SetColumn3(out);
    return out;
}

// The linear part from nine values, the translation 0 (a 4x4 also gets column 3 = (0, 0, 0, 1)).
template <Matrix M> inline M& SetLinear(M& out, const double (&l)[3][3])
{
    double p[4][4] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) p[r][c] = l[r][c];
    p[3][3] = 1.0;
    Store(out, p);
    return out;
}

// ---- Builders of linear parts (computed in Q, then carried exactly in double) --------------

// Rotation about X (0), Y (1) or Z (2) from its cosine and sine: under row vectors it turns by
// -angle, the transpose of the scene's own builders.
template <class Q> inline void ElementaryLinear(double (&l)[3][3], int axis, Q c, Q s)
{
    const double cd = c, sd = s, ms = -s;
    const double x[3][3] = {{1, 0, 0}, {0, cd, ms}, {0, sd, cd}};
    const double y[3][3] = {{cd, 0, sd}, {0, 1, 0}, {ms, 0, cd}};
    const double z[3][3] = {{cd, ms, 0}, {sd, cd, 0}, {0, 0, 1}};
    const double(&src)[3][3] = axis == 0 ? x : axis == 1 ? y : z;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) l[r][k] = src[r][k];
}

// The rotation matrix of the quaternion (x, y, z, w), not normalised, products formed in Q.
template <class Q> inline void QuaternionLinear(double (&l)[3][3], Q x, Q y, Q z, Q w)
{
    const Q one = 1, two = 2;
    l[0][0] = one - two * y * y - two * z * z;
    l[0][1] = two * x * y - two * z * w;
    l[0][2] = two * x * z + two * y * w;
    l[1][0] = two * x * y + two * z * w;
    l[1][1] = one - two * x * x - two * z * z;
    l[1][2] = two * y * z - two * x * w;
    l[2][0] = two * x * z - two * y * w;
    l[2][1] = two * y * z + two * x * w;
    l[2][2] = one - two * x * x - two * y * y;
}

// Rotation by the angle (cosine c, sine s) about the axis as given; xx, yy, zz are the squares,
// which a float axis forms in single precision.
template <class Q> inline void AxisLinear(double (&l)[3][3], Q x, Q y, Q z, Q xx, Q yy, Q zz, Q c, Q s)
{
    const Q t = Q(1) - c;
    l[0][0] = c + t * xx;
    l[0][1] = t * x * y - s * z;
    l[0][2] = t * x * z + s * y;
    l[1][0] = t * x * y + s * z;
    l[1][1] = c + t * yy;
    l[1][2] = t * y * z - s * x;
    l[2][0] = t * x * z - s * y;
    l[2][1] = t * y * z + s * x;
    l[2][2] = c + t * zz;
}

// Sine and cosine in the precision of the matrix: double through Sine and Cosine, float
// through SineF and CosineF.
template <class E> inline E SinOf(E a)
{
    if constexpr (std::same_as<E, float>)
        return SineF(a);
    else
        return Sine(a);
}
template <class E> inline E CosOf(E a)
{
    if constexpr (std::same_as<E, float>)
        return CosineF(a);
    else
        return Cosine(a);
}

template <Matrix M> inline M& ElementaryRotation(M& out, int axis, ElementOf<M> angle)
{
    double l[3][3];
    ElementaryLinear(l, axis, CosOf(angle), SinOf(angle));
    return SetLinear(out, l);
}

// The quaternion's components taken in the precision of the matrix (rounded to float for a
// float matrix, widened for a double one) and its products formed there.
template <Matrix M, Vector4 Q> inline M& QuaternionRotation(M& out, const Q& q)
{
    using E = ElementOf<M>;
    double l[3][3];
    QuaternionLinear<E>(l, E(q.x), E(q.y), E(q.z), E(q.w));
    return SetLinear(out, l);
}

// Rotation about the axis as given. The products are formed in double when the matrix or the
// axis is double, else in float; the squares of the axis always in its own precision.
template <Matrix M, Vector3 V> inline M& AxisRotation(M& out, const V& axis, ElementOf<M> c, ElementOf<M> s)
{
    using A = ComponentOf<V>;
    using Calc = std::common_type_t<ElementOf<M>, A>;
    const A xx = axis.x * axis.x, yy = axis.y * axis.y, zz = axis.z * axis.z;
    double l[3][3];
    AxisLinear<Calc>(l, axis.x, axis.y, axis.z, xx, yy, zz, c, s);
    return SetLinear(out, l);
}

// ---- Degenerate input -------------------------------------------------------------------

template <class E> inline bool IsDegenerate(double value)
{
    if constexpr (std::same_as<E, float>)
        return IsNearZeroF(float(value), 1e-6f);
    else
        return IsNearZero(1e-10, value);
}

// Rotation about (x, y, z) divided by its length, computed in A: the reciprocal of the length
// is rounded to the matrix's element type once. A degenerate length gives false and the
// identity.
template <Matrix M, class A> inline bool NormalizedAxisRotation(M& out, A length, A x, A y, A z, ElementOf<M> angle)
{
    using E = ElementOf<M>;
    if (IsDegenerate<E>(length)) {
        SetIdentity(out);
        return false;
    }
    const A r = A(E(A(1) / length));
    x *= r;
    y *= r;
    z *= r;
    double l[3][3];
    AxisLinear<A>(l, x, y, z, x * x, y * y, z * z, CosOf(angle), SinOf(angle));
    SetLinear(out, l);
    return true;
}

// ---- Euler orders -----------------------------------------------------------------------

// The rotations named first, second and third by an order code 0-5 (0 = X, 1 = Y, 2 = Z).
inline bool EulerAxes(int order, int (&axes)[3])
{
    static const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    if (order < 0 || order > 5) return false;
    for (int i = 0; i < 3; ++i) axes[i] = kOrders[order][i];
    return true;
}

// out = third x second x first of the rotations Rx(ax), Ry(ay), Rz(az) named first, second and
// third by the order: the third-named rotation is applied first. An unknown order leaves out as
// it was and answers false.
template <Matrix M> inline bool EulerRotation(M& out, ElementOf<M> ax, ElementOf<M> ay, ElementOf<M> az, int order)
{
    int axes[3];
    if (!EulerAxes(order, axes)) return false;
    M r[3], partial;
    ElementaryRotation(r[0], 0, ax);
    ElementaryRotation(r[1], 1, ay);
    ElementaryRotation(r[2], 2, az);
    Multiply(partial, r[axes[1]], r[axes[0]]);
    Multiply(out, r[axes[2]], partial);
    return true;
}

// ---- Affine adjoint and inverses, in the element type -------------------------------------

template <Affine M> inline M& AffineAdjoint(const M& a, M& out)
{
    using E = ElementOf<M>;
    const E m00 = a.m[0][0], m01 = a.m[0][1], m02 = a.m[0][2];
    const E m10 = a.m[1][0], m11 = a.m[1][1], m12 = a.m[1][2];
    const E m20 = a.m[2][0], m21 = a.m[2][1], m22 = a.m[2][2];
    const E tx = a.m[3][0], ty = a.m[3][1], tz = a.m[3][2];
    out.m[0][0] = m11 * m22 - m12 * m21;
    out.m[0][1] = m02 * m21 - m01 * m22;
    out.m[0][2] = m01 * m12 - m02 * m11;
    out.m[1][0] = m12 * m20 - m10 * m22;
    out.m[1][1] = m00 * m22 - m02 * m20;
    out.m[1][2] = m02 * m10 - m00 * m12;
    out.m[2][0] = m10 * m21 - m11 * m20;
    out.m[2][1] = m01 * m20 - m00 * m21;
    out.m[2][2] = m00 * m11 - m01 * m10;
    for (int c = 0; c < 3; ++c) out.m[3][c] = -(tx * out.m[0][c] + ty * out.m[1][c] + tz * out.m[2][c]);
    SetColumn3(out);
    return out;
}

// Column 0 of a's linear part against row 0 of b's.
template <Affine M> inline ElementOf<M> ColumnDotRow(const M& a, const M& b)
{
    return a.m[0][0] * b.m[0][0] + a.m[1][0] * b.m[0][1] + a.m[2][0] * b.m[0][2];
}

template <Affine M> inline M& ScaleAll(M& out, ElementOf<M> r)
{
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) out.m[i][c] *= r;
    return out;
}

// out = the inverse of a (not the same object): false and the identity when the determinant of
// the linear part is degenerate.
template <Affine M> inline bool AffineInverse(const M& a, M& out)
{
    using E = ElementOf<M>;
    AffineAdjoint(a, out);
    const E det = ColumnDotRow(a, out);
    if (IsDegenerate<E>(det)) {
        SetIdentity(out);
        return false;
    }
    ScaleAll(out, E(E(1) / det));
    return true;
}

// The inverse of a linear part that is a rotation times a uniform scale: its transpose divided
// by the squared length of column 0. Other linear parts give no inverse, and nothing checks.
template <Affine M> inline bool ScaledOrthogonalInverse(const M& a, M& out)
{
    using E = ElementOf<M>;
    const E d = a.m[0][0] * a.m[0][0] + a.m[1][0] * a.m[1][0] + a.m[2][0] * a.m[2][0];
    if (IsDegenerate<E>(d)) {
        SetIdentity(out);
        return false;
    }
    const E f = E(1) / d;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = f * a.m[c][r];
    const E tx = a.m[3][0], ty = a.m[3][1], tz = a.m[3][2];
    for (int c = 0; c < 3; ++c) out.m[3][c] = -(tx * out.m[0][c] + ty * out.m[1][c] + tz * out.m[2][c]);
    SetColumn3(out);
    return true;
}

// ---- Transforms -------------------------------------------------------------------------

// A vector as (x, y, z, w) in double; a 3-vector is a point with w = 1.
struct SHomogeneous {
    double x, y, z, w;
};
template <AnyVector V> inline SHomogeneous Homogeneous(const V& v)
{
    if constexpr (Vector4<V>)
        return {double(v.x), double(v.y), double(v.z), double(v.w)};
    else
        return {double(v.x), double(v.y), double(v.z), 1.0};
}

// Column c of p x M: x * m[0][c] + y * m[1][c] + z * m[2][c] + w * m[3][c].
template <Matrix M> inline double Column(const M& a, const SHomogeneous& p, int c)
{
    return p.x * At(a, 0, c) + p.y * At(a, 1, c) + p.z * At(a, 2, c) + p.w * At(a, 3, c);
}

template <AnyVector V> inline V& Write(V& out, double x, double y, double z)
{
    using C = ComponentOf<V>;
    out.x = C(x);
    out.y = C(y);
    out.z = C(z);
    return out;
}

// Affine transform: xyz' = x row0 + y row1 + z row2 + w row3; a 4-vector result keeps the w of
// a 4-vector input and gets 1 from a point.
template <Affine M, AnyVector In, AnyVector Out> inline Out& AffineTransform(const M& a, const In& in, Out& out)
{
    const SHomogeneous p = Homogeneous(in);
    const double x = Column(a, p, 0), y = Column(a, p, 1), z = Column(a, p, 2);
    Write(out, x, y, z);
    if constexpr (Vector4<Out>) out.w = ComponentOf<Out>(p.w);
    return out;
}

// Affine transform of a homogeneous point, then each sum times r = 1/w (rounded to the element
// type of the matrix); a 4-vector result gets w = 1. w = 0 gives what the division gives.
template <Affine M, Vector4 In, AnyVector Out> inline Out& AffineProjected(const M& a, const In& in, Out& out)
{
    using E = ElementOf<M>;
    const SHomogeneous p = Homogeneous(in);
    const double r = E(1.0 / p.w);
    Write(out, Column(a, p, 0) * r, Column(a, p, 1) * r, Column(a, p, 2) * r);
    if constexpr (Vector4<Out>) out.w = 1;
    return out;
}

// Rows 0-2 only (a direction).
template <Affine M, Vector3 V> inline V& AffineDirection(const M& a, const V& in, V& out)
{
    const double x = in.x, y = in.y, z = in.z;
    return Write(out, x * a.m[0][0] + y * a.m[1][0] + z * a.m[2][0], x * a.m[0][1] + y * a.m[1][1] + z * a.m[2][1],
                 x * a.m[0][2] + y * a.m[1][2] + z * a.m[2][2]);
}

// The twelve elements of a packed affine matrix read as three rows of four.
template <Affine M, Vector3 In, Vector4 Out> inline Out& RowsOfFour(const M& a, const In& in, Out& out)
{
    static_assert(!SKind<M>::kAligned, "rows of four are read from packed storage");
    const ElementOf<M>* e = &a.m[0][0];
    const double x = in.x, y = in.y, z = in.z;
    double o[4];
    for (int j = 0; j < 4; ++j) o[j] = x * e[j] + y * e[4 + j] + z * e[8 + j];
    Write(out, o[0], o[1], o[2]);
    out.w = ComponentOf<Out>(o[3]);
    return out;
}

// 3x3 (the first three columns of rows 0-2 of any storage): v * M and M * v.
template <class M, Vector3 In, AnyVector Out> inline Out& LinearTimes(const M& a, const In& in, Out& out)
{
    const double x = in.x, y = in.y, z = in.z;
    Write(out, x * a.m[0][0] + y * a.m[1][0] + z * a.m[2][0], x * a.m[0][1] + y * a.m[1][1] + z * a.m[2][1],
          x * a.m[0][2] + y * a.m[1][2] + z * a.m[2][2]);
    if constexpr (Vector4<Out>) out.w = 0;
    return out;
}
template <class M, Vector3 V> inline V& TransposeLinearTimes(const M& a, const V& in, V& out)
{
    const double x = in.x, y = in.y, z = in.z;
    return Write(out, a.m[0][0] * x + a.m[0][1] * y + a.m[0][2] * z, a.m[1][0] * x + a.m[1][1] * y + a.m[1][2] * z,
                 a.m[2][0] * x + a.m[2][1] * y + a.m[2][2] * z);
}

// Expansion along column 0 of the first three columns of rows 0-2, in the element type E.
template <class E, class M> inline E LinearDeterminant(const M& a)
{
    const E m00 = a.m[0][0], m01 = a.m[0][1], m02 = a.m[0][2];
    const E m10 = a.m[1][0], m11 = a.m[1][1], m12 = a.m[1][2];
    const E m20 = a.m[2][0], m21 = a.m[2][1], m22 = a.m[2][2];
    return m00 * (m11 * m22 - m12 * m21) - m10 * (m01 * m22 - m02 * m21) + m20 * (m01 * m12 - m02 * m11);
}

// ---- Members shared by the classes of the family ------------------------------------------
// Empty bases: they add no data and no virtual table, so the matrices stay plain values of
// their elements, copied bitwise.

// The 3x3 matrices: v * M and M * v of C3dVector or w3dC3VctR, into the same type or (v * M)
// into a C4dVector or w3dCQuatR with w = 0.
template <class D> class CLinearMembers_ {
public:
    template <Vector3 In, AnyVector Out>
        requires SamePrecision<In, Out>
    Out& TransformVector(const In& v, Out& out) const
    {
        return LinearTimes(Self(), v, out);
    }
    template <Vector3 V> V TransformVector(const V& v) const
    {
        V out;
        return LinearTimes(Self(), v, out);
    }
    template <Vector3 V> V& TransposeTransformVector(const V& v, V& out) const
    {
        return TransposeLinearTimes(Self(), v, out);
    }
    template <Vector3 V> V TransposeTransformVector(const V& v) const
    {
        V out;
        return TransposeLinearTimes(Self(), v, out);
    }

private:
    const D& Self() const { return static_cast<const D&>(*this); }
};

// The affine matrices C34MatrixR, C34MatrixAL and C34MatrixAR: builders, transforms and products.
template <class D> class CAffineMembers_ {
public:
    using Element = ElementOf<D>;

    // Rows 0-2 and the translation from four C3dVector or w3dC3VctR.
    template <Vector3 V> D& SetRows(const V& r0, const V& r1, const V& r2, const V& t)
    {
        return matfam::SetRows(Self(), r0, r1, r2, &t);
    }
    // Rows 0-2; the translation 0.
    template <Vector3 V> D& SetLinearRows(const V& r0, const V& r1, const V& r2)
    {
        return matfam::SetRows(Self(), r0, r1, r2, static_cast<const V*>(nullptr));
    }
    // The rotation matrix of a w3dCQuatL or w3dCQuatR, not normalised first, its components
    // taken in the matrix's precision; translation 0.
    template <Vector4 Q>
        requires(std::same_as<Q, w3dCQuatL> || std::same_as<Q, w3dCQuatR>)
    D& SetQuaternion(const Q& q)
    {
        return QuaternionRotation(Self(), q);
    }
    // Rotation about the axis as given (C3dVector or w3dC3VctR), not normalised: a null or long
    // axis gives no rotation. Translation 0.
    template <Vector3 V> D& SetAxisRotation(const V& axis, Element angle)
    {
        return AxisRotation(Self(), axis, CosOf(angle), SinOf(angle));
    }

    // p * M with the translation, into the same type.
    template <Vector3 V> V& TransformPoint(const V& in, V& out) const { return AffineTransform(Self(), in, out); }
    // (p * M, 1): C3dVector into a C4dVector, w3dC3VctR into a w3dCQuatR.
    template <Vector3 In, Vector4 Out>
        requires SamePrecision<In, Out>
    Out& TransformPointH(const In& in, Out& out) const
    {
        return AffineTransform(Self(), in, out);
    }
    // A homogeneous point (C4dVector or w3dCQuatR): xyz' = x row0 + y row1 + z row2 + w row3, w' = w.
    template <Vector4 V> V& Transform(const V& in, V& out) const { return AffineTransform(Self(), in, out); }
    // Transform's sums times 1/w (rounded to the element type; w = 0 is not tested), into the
    // same 4-vector type (w = 1) or the 3-vector of its precision.
    template <Vector4 In, AnyVector Out>
        requires SamePrecision<In, Out>
    Out& TransformProjected(const In& in, Out& out) const
    {
        return AffineProjected(Self(), in, out);
    }

    // this = y * x: y applied first. x is affine; y affine or a 4x4, whose column 3 is dropped.
    template <Affine X, Matrix Y> D& SetProduct(const X& x, const Y& y) { return Multiply(Self(), y, x); }
    // this = n * this: n applied first.
    template <Matrix N> D& PreMultiply(const N& n) { return Multiply(Self(), n, Self()); }

protected:
    D& Self() { return static_cast<D&>(*this); }
    const D& Self() const { return static_cast<const D&>(*this); }
};

}  // namespace matfam

// Every matrix of the family prints its rows.
template <class M>
    requires(matfam::Matrix<M> && !std::same_as<M, C34Matrix>)
std::ostream& operator<<(std::ostream& os, const M& a)
{
    os << '[';
    for (int r = 0; r < 4; ++r) {
        os << (r ? " (" : "(");
        for (int c = 0; c < matfam::kColumns<M>; ++c) os << (c ? ", " : "") << a.m[r][c];
        os << ')';
    }
    return os << ']';
}
