#pragma once
// The single-precision packed matrices of the matrix family: C34MatrixR, an affine 3x4 of twelve
// floats with the layout and point convention of C34Matrix (four rows of three, row 3 the
// translation, p' = p * M), and C33MatrixR, a 3x3 of nine floats (the first nine of a
// C34MatrixR).
//
// Against the C34Matrix operations: SetProduct(x, y) applies y first, the rotation builders give
// the transposed rotation (under row vectors they turn by -angle), and the inverses and the
// normalising builders answer false and leave the identity when a length or determinant lies
// strictly inside (-1e-6, 1e-6). Every stored element is rounded to float; double operands are
// read at their own precision; angles are float radians through SineF and CosineF.

#include <cstdint>
#include <type_traits>

#include "quarn/math/4dVector.h"
#include "quarn/math/MatrixAlgebra.h"
#include "quarn/math/Quaternion.h"

class C34MatrixR;

// v * M and M * v through matfam::CLinearMembers_.
class C33MatrixR : public matfam::CLinearMembers_<C33MatrixR> {
public:
    float m[3][3];

    C33MatrixR() : m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}
    // The linear part of an affine matrix.
    explicit C33MatrixR(const C34MatrixR& a);

    // Expansion along column 0, rounded to float.
    float Determinant() const { return float(matfam::LinearDeterminant<double>(*this)); }
    // out's linear part = the transpose, its translation 0.
    C34MatrixR& GetTranspose(C34MatrixR& out) const;
};

class C34MatrixR : public matfam::CAffineMembers_<C34MatrixR> {
public:
    float m[4][3];

    C34MatrixR() { SetIdentity(); }

    C34MatrixR& SetIdentity() { return matfam::SetIdentity(*this); }
    float& Element(int r, int c) { return m[r][c]; }
    float Element(int r, int c) const { return m[r][c]; }

    // All twelve elements times 1/s (rounded to float); s = 0 gives infinities or NaN.
    C34MatrixR& DivideBy(float s) { return matfam::ScaleAll(*this, 1.0f / s); }

    // From a C34Matrix (rounded) or a row-aligned affine matrix (its column 3 ignored).
    template <matfam::Affine S>
        requires(!std::same_as<S, C34MatrixR>)
    C34MatrixR& operator=(const S& a)
    {
        return matfam::Assign(*this, a);
    }

    // The builders below set all twelve elements, the translation to 0.
    C34MatrixR& SetRotationX(float angle) { return matfam::ElementaryRotation(*this, 0, angle); }
    C34MatrixR& SetRotationY(float angle) { return matfam::ElementaryRotation(*this, 1, angle); }
    C34MatrixR& SetRotationZ(float angle) { return matfam::ElementaryRotation(*this, 2, angle); }
    // The axis divided by its length first: of all four components for a C4dVector, of x, y, z
    // for a quaternion.
    bool SetAxisRotationNormalized(const C4dVector& axis, float angle)
    {
        return matfam::NormalizedAxisRotation(*this, axis.Length(), axis.x, axis.y, axis.z, angle);
    }
    bool SetAxisRotationNormalized(const w3dCQuatL& axis, float angle)
    {
        return matfam::NormalizedAxisRotation(*this, axis.AxisLength(), axis.x, axis.y, axis.z, angle);
    }
    bool SetAxisRotationNormalized(const w3dCQuatR& axis, float angle)
    {
        return matfam::NormalizedAxisRotation(*this, axis.AxisLength(), axis.x, axis.y, axis.z, angle);
    }
    // The length over all four floats.
    bool SetAxisRotationNormalized4(const w3dCQuatR& axis, float angle)
    {
        return matfam::NormalizedAxisRotation(*this, axis.Norm(), axis.x, axis.y, axis.z, angle);
    }
    // Rz * Ry * Rx for order 0 and so on (see C34Matrix::SetEulerRotation); another order
    // answers false and leaves the matrix as it was.
    bool SetEulerRotation(float ax, float ay, float az, int order) { return matfam::EulerRotation(*this, ax, ay, az, order); }

    // p * M with the translation, also returned by value.
    using CAffineMembers_::TransformPoint;
    template <matfam::Vector3 V> V TransformPoint(const V& in) const
    {
        V out;
        return matfam::AffineTransform(*this, in, out);
    }
    // The point form when the low byte of the flag is non-zero, else rows 0-2 only.
    template <matfam::Vector3 V> V TransformPointOrVector(const V& in, uint32_t isPoint) const
    {
        V out;
        if (isPoint & 0xFF) return matfam::AffineTransform(*this, in, out);
        return matfam::AffineDirection(*this, in, out);
    }
    // The twelve floats read as three rows of four: out[j] = x e[j] + y e[4+j] + z e[8+j].
    template <matfam::Vector3 In, matfam::Vector4 Out>
        requires matfam::SamePrecision<In, Out>
    Out& TransformRowsOfFour(const In& in, Out& out) const
    {
        return matfam::RowsOfFour(*this, in, out);
    }

    // PreMultiply, for an affine b.
    template <matfam::Affine B> C34MatrixR& operator*=(const B& b) { return PreMultiply(b); }
    // m * this (m applied first) as a new matrix of m's type and precision: m a 4x4, a
    // C34Matrix or a C34MatrixR.
    template <matfam::Matrix M>
        requires(matfam::Full44<M> || matfam::Packed<M>)
    M operator*(const M& a) const
    {
        M out;
        return matfam::Multiply(out, a, *this);
    }

    C34MatrixR& GetAdjoint(C34MatrixR& out) const { return matfam::AffineAdjoint(*this, out); }
    // Column 0 of this against row 0 of a.
    float ColumnDotRow(const C34MatrixR& a) const { return matfam::ColumnDotRow(*this, a); }
    // out (not this) = the inverse; false and the identity when the determinant is degenerate.
    bool GetInverse(C34MatrixR& out) const { return matfam::AffineInverse(*this, out); }
    bool Invert()
    {
        const C34MatrixR self = *this;
        return matfam::AffineInverse(self, *this);
    }
    // The inverse when the linear part is a rotation times a uniform scale (no check that it
    // is); false and the identity when column 0 is degenerate.
    bool GetScaledOrthogonalInverse(C34MatrixR& out) const { return matfam::ScaledOrthogonalInverse(*this, out); }
};

static_assert(sizeof(C34MatrixR) == 12 * sizeof(float) && std::is_trivially_copyable_v<C34MatrixR>);

inline C33MatrixR::C33MatrixR(const C34MatrixR& a)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a.m[r][c];
}

inline C34MatrixR& C33MatrixR::GetTranspose(C34MatrixR& out) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[c][r];
    out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
    return out;
}
