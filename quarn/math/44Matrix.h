#pragma once
// C44MatrixT<T>: the homogeneous 4x4 matrix of the matrix family, in double and in float; a
// separate type from the framework's float C44Matrix.
//
// Points are row vectors (x, y, z, 1) and p' = p x M; column 3 is the homogeneous column.
// Composition a o b applies b first: (a o b) = b x a in row-major terms, so SetProduct(a, b)
// takes its operands in the opposite order from C34Matrix::SetProduct. The rotations turn points
// by -angle about their axis (the transposes of the C34Matrix builders). Affine operands take
// part as the 4x4 whose column 3 is (0, 0, 0, 1). The builders that can fail (a null axis, a
// distance or determinant strictly inside (-eps, eps), eps = 1e-10 in double and 1e-6 in float)
// answer false and leave the identity.

#include <type_traits>

#include "quarn/math/4dVector.h"
#include "quarn/math/MatrixAlgebra.h"
#include "quarn/math/Quaternion.h"
#include "quarn/math/ScalarMath.h"

template <class T> class C44MatrixT {
    static_assert(std::same_as<T, double> || std::same_as<T, float>, "C44MatrixT is double or float");

public:
    T m[4][4];

    C44MatrixT() { SetIdentity(); }

    C44MatrixT& SetIdentity() { return matfam::SetIdentity(*this); }
    C44MatrixT& Clear()
    {
        for (auto& row : m)
            for (T& e : row) e = 0;
        return *this;
    }
    T& Element(int i, int j) { return m[i][j]; }
    const T& Element(int i, int j) const { return m[i][j]; }
    void SetDiagonal00(T v) { m[0][0] = v; }
    void SetDiagonal11(T v) { m[1][1] = v; }
    void SetDiagonal22(T v) { m[2][2] = v; }
    void SetDiagonal33(T v) { m[3][3] = v; }

    // Widening from float or rounding from double, element by element.
    template <class U>
        requires(!std::same_as<U, T>)
    C44MatrixT& operator=(const C44MatrixT<U>& a)
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m[i][j] = T(a.m[i][j]);
        return *this;
    }

    // Rows from four 4-vectors (C4dVector or w3dCQuatR), all four components.
    template <matfam::Vector4 V> C44MatrixT& SetRows(const V& r0, const V& r1, const V& r2, const V& r3)
    {
        const V* rows[4] = {&r0, &r1, &r2, &r3};
        for (int i = 0; i < 4; ++i) SetRow_(i, *rows[i]);
        return *this;
    }
    // Rows 0-2 from three 4-vectors; row 3 = (0, 0, 0, 1).
    template <matfam::Vector4 V> C44MatrixT& SetAffineRows(const V& r0, const V& r1, const V& r2)
    {
        SetRow_(0, r0);
        SetRow_(1, r1);
        SetRow_(2, r2);
        m[3][0] = m[3][1] = m[3][2] = 0;
        m[3][3] = 1;
        return *this;
    }

    C44MatrixT& SetRotationX(T angle) { return matfam::ElementaryRotation(*this, 0, angle); }
    C44MatrixT& SetRotationY(T angle) { return matfam::ElementaryRotation(*this, 1, angle); }
    C44MatrixT& SetRotationZ(T angle) { return matfam::ElementaryRotation(*this, 2, angle); }

    // Rotation by the angle about the normalised x, y, z of the axis (its w is not read).
    bool SetAxisRotation(const w3dCQuatL& axis, T angle) { return SetAxisRotation_(axis.AxisLength(), axis, angle); }
    bool SetAxisRotation(const w3dCQuatR& axis, T angle) { return SetAxisRotation_(axis.AxisLength(), axis, angle); }

    // first o second o third, the rotations named by the order code (0 XYZ, 1 XZY, 2 YXZ,
    // 3 YZX, 4 ZXY, 5 ZYX): points turn by the third-named first. Another code answers false
    // and leaves the matrix as it was.
    bool SetEulerRotation(T ax, T ay, T az, int order) { return matfam::EulerRotation(*this, ax, ay, az, order); }

    // The projection onto z = 0 from the eye at distance d: (x, y, z) goes to (x, y, 0, z/d - 1).
    bool SetPerspective(T d)
    {
        SetIdentity();
        if (matfam::IsDegenerate<T>(d)) return false;
        m[2][3] = T(1) / d;
        m[2][2] = 0;
        m[3][2] = 0;
        m[3][3] = -1;
        return true;
    }

    C44MatrixT& GetTranspose(C44MatrixT& out) const
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) out.m[j][i] = m[i][j];
        return out;
    }
    // out[i][j] = (-1)^(i+j) times the minor without row j and column i.
    C44MatrixT& GetAdjoint(C44MatrixT& out) const
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const T minor = Minor_(j, i);
                out.m[i][j] = (i + j) % 2 ? T(-minor) : minor;
            }
        return out;
    }
    // Laplace expansion along column 0.
    T Determinant() const
    {
        return m[0][0] * Minor_(0, 0) - m[1][0] * Minor_(1, 0) + m[2][0] * Minor_(2, 0) - m[3][0] * Minor_(3, 0);
    }
    // out (not this) = the inverse: false and the identity when the determinant is degenerate.
    bool GetInverse(C44MatrixT& out) const
    {
        GetAdjoint(out);
        const T det = ((m[0][0] * out.m[0][0] + m[1][0] * out.m[0][1]) + m[2][0] * out.m[0][2]) + m[3][0] * out.m[0][3];
        if (matfam::IsDegenerate<T>(det)) {
            out.SetIdentity();
            return false;
        }
        out.DivideBy(det);
        return true;
    }
    bool Invert()
    {
        const C44MatrixT self = *this;
        return self.GetInverse(*this);
    }
    // Every element times 1/s; s = 0 gives infinities or NaN.
    C44MatrixT& DivideBy(T s)
    {
        const T r = T(1) / s;
        for (auto& row : m)
            for (T& e : row) e *= r;
        return *this;
    }

    // this = a o b (b applied first). One of the two is a 4x4; the other any matrix of the family.
    template <matfam::Matrix A, matfam::Matrix B>
        requires(matfam::Full44<A> || matfam::Full44<B>)
    C44MatrixT& SetProduct(const A& a, const B& b)
    {
        return matfam::Multiply(*this, b, a);
    }
    // this = this o n: n applied first.
    template <matfam::Matrix N> C44MatrixT& PreMultiply(const N& n) { return matfam::Multiply(*this, n, *this); }
    template <matfam::Matrix N> C44MatrixT& operator*=(const N& n) { return PreMultiply(n); }
    // this = n o this: this applied first.
    template <matfam::Matrix N> C44MatrixT& PostMultiply(const N& n) { return matfam::Multiply(*this, *this, n); }
    // this o n; the result is in double when either operand is.
    template <matfam::Matrix N> auto operator*(const N& n) const
    {
        using R = std::conditional_t<std::same_as<T, double> || std::same_as<matfam::ElementOf<N>, double>, double, float>;
        C44MatrixT<R> out;
        matfam::Multiply(out, n, *this);
        return out;
    }

    // p x M in full: C3dVector or C4dVector into a C4dVector, w3dC3VctR or w3dCQuatR into a
    // w3dCQuatR (a 3-vector is a point, w = 1).
    template <matfam::AnyVector In, matfam::Vector4 Out>
        requires matfam::SamePrecision<In, Out>
    Out& Transform(const In& in, Out& out) const
    {
        using C = matfam::ComponentOf<Out>;
        const matfam::SHomogeneous p = matfam::Homogeneous(in);
        const double x = matfam::Column(*this, p, 0), y = matfam::Column(*this, p, 1);
        const double z = matfam::Column(*this, p, 2), w = matfam::Column(*this, p, 3);
        matfam::Write(out, x, y, z);
        out.w = C(w);
        return out;
    }
    // The transform divided by w' (not tested: w' = 0 gives infinities or NaN); a 4-vector
    // result gets w = 1, a 3-vector result of the input's precision just x, y, z.
    template <matfam::AnyVector In, matfam::AnyVector Out>
        requires matfam::SamePrecision<In, Out>
    Out& TransformProjected(const In& in, Out& out) const
    {
        using C = matfam::ComponentOf<Out>;
        const matfam::SHomogeneous p = matfam::Homogeneous(in);
        const C x = C(matfam::Column(*this, p, 0)), y = C(matfam::Column(*this, p, 1));
        const C z = C(matfam::Column(*this, p, 2));
        const T w = T(matfam::Column(*this, p, 3));
        const T r = T(1.0 / double(w));
        matfam::Write(out, double(x) * r, double(y) * r, double(z) * r);
        if constexpr (matfam::Vector4<Out>) out.w = 1;
        return out;
    }
    template <matfam::Vector3 In, matfam::Vector4 Out>
        requires matfam::SamePrecision<In, Out>
    Out& TransformPoint(const In& in, Out& out) const
    {
        return Transform(in, out);
    }
    template <matfam::Vector3 In, matfam::AnyVector Out>
        requires matfam::SamePrecision<In, Out>
    Out& TransformPointProjected(const In& in, Out& out) const
    {
        return TransformProjected(in, out);
    }

private:
    template <matfam::Vector4 V> void SetRow_(int i, const V& v)
    {
        m[i][0] = T(v.x);
        m[i][1] = T(v.y);
        m[i][2] = T(v.z);
        m[i][3] = T(v.w);
    }

    template <class Q> bool SetAxisRotation_(double length, const Q& axis, T angle)
    {
        const T len = T(length);
        if (matfam::IsDegenerate<T>(len)) {
            SetIdentity();
            return false;
        }
        const T k = T(1) / len;
        const T x = T(axis.x) * k, y = T(axis.y) * k, z = T(axis.z) * k;
        const T s = matfam::SinOf(angle), c = matfam::CosOf(angle), t = T(1) - c;
        const double l[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                                {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                                {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
        matfam::SetLinear(*this, l);
        return true;
    }

    // Determinant of the 3x3 left when row `row` and column `col` are struck out, expanded along
    // its first row by 2x2 sub-determinants.
    T Minor_(int row, int col) const
    {
        int rs[3], cs[3];
        for (int i = 0, n = 0; i < 4; ++i)
            if (i != row) rs[n++] = i;
        for (int j = 0, n = 0; j < 4; ++j)
            if (j != col) cs[n++] = j;
        auto e = [&](int i, int j) { return m[rs[i]][cs[j]]; };
        return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
               e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
    }
};
