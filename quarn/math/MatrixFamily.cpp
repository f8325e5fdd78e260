/*
 * Gives C34Matrix its conversions, rotations, transforms, products and inverses by forwarding to
 * the matfam templates. A rotation builder that succeeds also resets the translation to 0. In the
 * products the operand handed to Multiply first is applied first, so Compose(x, y),
 * ComposedWith(a) and PreMultiply(b) start with y, a and b. Compose and PreMultiply are templates
 * defined in this source file, so other source files can link only the operand kinds instantiated
 * at its end.
 */
#include "quarn/math/MatrixFamily.h"

// The members C34Matrix shares with the matrix family.

C34Matrix& C34Matrix::DivideBy(double s) { return matfam::ScaleAll(*this, 1.0 / s); }

C34Matrix& C34Matrix::operator=(const C34MatrixAL& a) { return matfam::Assign(*this, a); }
C34Matrix& C34Matrix::operator=(const C34MatrixAR& a) { return matfam::Assign(*this, a); }
C34Matrix& C34Matrix::operator=(const C34MatrixR& a) { return matfam::Assign(*this, a); }

C34Matrix& C34Matrix::SetRows(const C3dVector& r0, const C3dVector& r1, const C3dVector& r2, const C3dVector& t)
{
    return matfam::SetRows(*this, r0, r1, r2, &t);
}
C34Matrix& C34Matrix::SetRows(const w3dC3VctR& r0, const w3dC3VctR& r1, const w3dC3VctR& r2, const w3dC3VctR& t)
{
    return matfam::SetRows(*this, r0, r1, r2, &t);
}
C34Matrix& C34Matrix::SetLinearRows(const C3dVector& r0, const C3dVector& r1, const C3dVector& r2)
{
    // The cast lets the vector type be deduced, which a bare nullptr would prevent; a null
    // translation makes row 3 zero.
    return matfam::SetRows(*this, r0, r1, r2, static_cast<const C3dVector*>(nullptr));
}
C34Matrix& C34Matrix::SetLinearRows(const w3dC3VctR& r0, const w3dC3VctR& r1, const w3dC3VctR& r2)
{
    return matfam::SetRows(*this, r0, r1, r2, static_cast<const w3dC3VctR*>(nullptr));
}

// The quaternion must have length 1 to give a rotation: (0, 0, 2, 0) yields 1 - 2 * 4 = -7 in
// m[0][0].
C34Matrix& C34Matrix::SetQuaternion(const w3dCQuatR& q) { return matfam::QuaternionRotation(*this, q); }

namespace {

// x, y, z widened to double, the squares in the axis's own precision, each term times k = 1 - c.
template <class A> C34Matrix& AxisRotationColumn(C34Matrix& out, const A& axis, double angle)
{
    using F = matfam::ComponentOf<A>;
    const double x = axis.x, y = axis.y, z = axis.z;
    // The squares are rounded to the axis's own type, while mixed products such as x * y are
    // formed in double, so a float axis has rounding in its diagonal terms that the others lack.
    const double xx = F(axis.x * axis.x), yy = F(axis.y * axis.y), zz = F(axis.z * axis.z);
    const double c = Cosine(angle), s = Sine(angle), k = 1.0 - c;
    // For axis (0, 0, 1) with c = 0 and s = 1 the rows are (0, -1, 0), (1, 0, 0), (0, 0, 1): M * v
    // takes X to +Y, while the row-vector transforms of this class take X to -Y.
    const double l[3][3] = {{c + xx * k, x * y * k - s * z, x * z * k + s * y},
                            {x * y * k + s * z, c + yy * k, y * z * k - s * x},
                            {x * z * k - s * y, y * z * k + s * x, c + zz * k}};
    return matfam::SetLinear(out, l);
}

}  // namespace

// The axis is used as given. A null axis leaves only c on the diagonal, which is a scale by the
// cosine and not a rotation.
C34Matrix& C34Matrix::SetAxisRotationColumn(const C3dVector& axis, const double& angle)
{
    return AxisRotationColumn(*this, axis, angle);
}
C34Matrix& C34Matrix::SetAxisRotationColumn(const w3dC3VctR& axis, const double& angle)
{
    return AxisRotationColumn(*this, axis, angle);
}

C34Matrix& C34Matrix::SetRotationX(const double& angle) { return matfam::ElementaryRotation(*this, 0, angle); }
C34Matrix& C34Matrix::SetRotationY(const double& angle) { return matfam::ElementaryRotation(*this, 1, angle); }
C34Matrix& C34Matrix::SetRotationZ(const double& angle) { return matfam::ElementaryRotation(*this, 2, angle); }

// Divides x, y and z by the length through one reciprocal: length 4 gives 0.25, so z = 4 becomes
// 1. On false the matrix is the identity, not its former value.
bool C34Matrix::SetAxisRotationNormalized(const C4dVector& axis, const double& angle)
{
    return matfam::NormalizedAxisRotation(*this, axis.Length(), axis.x, axis.y, axis.z, angle);
}
bool C34Matrix::SetAxisRotationNormalized(const w3dCQuatL& axis, const double& angle)
{
    return matfam::NormalizedAxisRotation(*this, axis.AxisLength(), axis.x, axis.y, axis.z, angle);
}
// The length of a float axis is summed and rooted in single precision.
bool C34Matrix::SetAxisRotationNormalized(const w3dCQuatR& axis, const double& angle)
{
    // The explicit double widens the components before they are scaled and multiplied; deduction
    // from them would choose float.
    return matfam::NormalizedAxisRotation<C34Matrix, double>(*this, axis.AxisLength(), axis.x, axis.y, axis.z, angle);
}
// Differs from SetAxisRotationNormalized only in taking the divisor from Norm(), so the two agree
// when both lengths do.
bool C34Matrix::SetAxisRotationNormalized4(const w3dCQuatR& axis, const double& angle)
{
    return matfam::NormalizedAxisRotation<C34Matrix, double>(*this, axis.Norm(), axis.x, axis.y, axis.z, angle);
}

bool C34Matrix::SetEulerRotation(const double& ax, const double& ay, const double& az, int order)
{
    // Each angle stays tied to its own axis; the order only arranges the product. Order 0 names X,
    // Y, Z, so Z is applied first, then Y, then X.
    return matfam::EulerRotation(*this, ax, ay, az, order);
}

w3dC3VctR& C34Matrix::TransformPoint(const w3dC3VctR& in, w3dC3VctR& out) const
{
    // The sums are complete before out is written, so in and out may be the same vector.
    return matfam::AffineTransform(*this, in, out);
}
C3dVector C34Matrix::TransformPoint(const C3dVector& in) const
{
    C3dVector out;
    return TransformPoint(in, out);
}
w3dC3VctR C34Matrix::TransformPoint(const w3dC3VctR& in) const
{
    w3dC3VctR out;
    return TransformPoint(in, out);
}
C4dVector& C34Matrix::TransformPointH(const C3dVector& in, C4dVector& out) const
{
    return matfam::AffineTransform(*this, in, out);
}
w3dCQuatR& C34Matrix::TransformPointH(const w3dC3VctR& in, w3dCQuatR& out) const
{
    return matfam::AffineTransform(*this, in, out);
}
C4dVector& C34Matrix::Transform(const C4dVector& in, C4dVector& out) const
{
    return matfam::AffineTransform(*this, in, out);
}
w3dCQuatR& C34Matrix::Transform(const w3dCQuatR& in, w3dCQuatR& out) const
{
    return matfam::AffineTransform(*this, in, out);
}
C4dVector& C34Matrix::TransformProjected(const C4dVector& in, C4dVector& out) const
{
    // With translation (10, 0, 0) and an identity linear part, (2, 4, 6, 2) sums to x = 2 + 2 * 10
    // = 22; times 1/2 this is 11, and w becomes 1.
    return matfam::AffineProjected(*this, in, out);
}
C3dVector& C34Matrix::TransformProjected(const C4dVector& in, C3dVector& out) const
{
    return matfam::AffineProjected(*this, in, out);
}
w3dCQuatR& C34Matrix::TransformProjected(const w3dCQuatR& in, w3dCQuatR& out) const
{
    return matfam::AffineProjected(*this, in, out);
}
w3dC3VctR& C34Matrix::TransformProjected(const w3dCQuatR& in, w3dC3VctR& out) const
{
    return matfam::AffineProjected(*this, in, out);
}
w3dC3VctR C34Matrix::TransformPointOrVector(const w3dC3VctR& in, bool isPoint) const
{
    w3dC3VctR out;
    // A direction skips row 3, so the translation does not move it.
    return isPoint ? matfam::AffineTransform(*this, in, out) : matfam::AffineDirection(*this, in, out);
}
C4dVector& C34Matrix::TransformRowsOfFour(const C3dVector& in, C4dVector& out) const
{
    // The stride of four runs across the packed rows of three, so out.x = x * m[0][0] + y *
    // m[1][1] + z * m[2][2]. The identity therefore turns (1, 2, 3) into (6, 0, 0, 0).
    return matfam::RowsOfFour(*this, in, out);
}
w3dCQuatR& C34Matrix::TransformRowsOfFour(const w3dC3VctR& in, w3dCQuatR& out) const
{
    return matfam::RowsOfFour(*this, in, out);
}

double C34Matrix::ColumnDotRow(const C3dVector& v) const { return m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z; }
// When a is the adjoint of this matrix, the result is the determinant of the linear part, which is
// how AffineInverse gets it.
double C34Matrix::ColumnDotRow(const C34Matrix& a) const { return matfam::ColumnDotRow(*this, a); }

template <matfam::Affine X, matfam::Matrix Y> C34Matrix& C34Matrix::Compose(const X& x, const Y& y)
{
    // Multiply finishes the product in a local array before storing, so x or y may be this matrix.
    return matfam::Multiply(*this, y, x);
}

template <matfam::Matrix B>
    requires(!std::same_as<B, C34Matrix>)
C34Matrix& C34Matrix::PreMultiply(const B& b)
{
    return matfam::Multiply(*this, b, *this);
}

C34Matrix C34Matrix::ComposedWith(const C34Matrix& a) const
{
    C34Matrix out;
    return matfam::Multiply(out, a, *this);
}
C34Matrix C34Matrix::ComposedWith(const C34MatrixR& a) const
{
    C34Matrix out;
    return matfam::Multiply(out, a, *this);
}
// The result is a 4x4 because a may have any column 3; as this matrix is affine, that column
// passes into the product unchanged.
C44MatrixT<double> C34Matrix::ComposedWith(const C44MatrixT<double>& a) const
{
    C44MatrixT<double> out;
    return matfam::Multiply(out, a, *this);
}
C44MatrixT<double> C34Matrix::ComposedWith(const C44MatrixT<float>& a) const
{
    C44MatrixT<double> out;
    return matfam::Multiply(out, a, *this);
}

// Gives the inverse still multiplied by the determinant. Scale 2 with translation (4, 0, 0) gives
// diagonal 4 and m[3][0] = -16; dividing by the determinant 8 leaves 0.5 and -2.
C34Matrix& C34Matrix::GetAdjoint(C34Matrix& out) const { return matfam::AffineAdjoint(*this, out); }
bool C34Matrix::GetInverse(C34Matrix& out) const { return matfam::AffineInverse(*this, out); }
bool C34Matrix::Invert()
{
    // The copy is needed because AffineInverse reads its source again for the determinant after
    // the adjoint has been written to the output.
    const C34Matrix self = *this;
    return matfam::AffineInverse(self, *this);
}
bool C34Matrix::GetScaledOrthogonalInverse(C34Matrix& out) const
{
    // out must be another matrix, since the transpose is read while out is being filled. The
    // degenerate test is on the squared scale: 1e-4 gives 1e-8 and passes here, while GetInverse
    // sees the determinant 1e-12 and answers false.
    return matfam::ScaledOrthogonalInverse(*this, out);
}

// Every operand kind the templates above accept.
#define QUARN_COMPOSE_WITH_(X)                                                          \
    template C34Matrix& C34Matrix::Compose(const X&, const C34Matrix&);                \
    template C34Matrix& C34Matrix::Compose(const X&, const C34MatrixR&);               \
    template C34Matrix& C34Matrix::Compose(const X&, const C34MatrixAL&);              \
    template C34Matrix& C34Matrix::Compose(const X&, const C34MatrixAR&);              \
    template C34Matrix& C34Matrix::Compose(const X&, const C44MatrixT<double>&);       \
    template C34Matrix& C34Matrix::Compose(const X&, const C44MatrixT<float>&);
// Each line covers one kind of x with all six kinds of y; a new operand kind needs its own
// instantiations here.
QUARN_COMPOSE_WITH_(C34Matrix)
QUARN_COMPOSE_WITH_(C34MatrixR)
QUARN_COMPOSE_WITH_(C34MatrixAL)
QUARN_COMPOSE_WITH_(C34MatrixAR)
#undef QUARN_COMPOSE_WITH_

template C34Matrix& C34Matrix::PreMultiply(const C34MatrixR&);
template C34Matrix& C34Matrix::PreMultiply(const C34MatrixAL&);
template C34Matrix& C34Matrix::PreMultiply(const C34MatrixAR&);
// Column 3 of a 4x4 operand still weights this matrix's translation in the sums; only column 3 of
// the product is not stored.
template C34Matrix& C34Matrix::PreMultiply(const C44MatrixT<double>&);
template C34Matrix& C34Matrix::PreMultiply(const C44MatrixT<float>&);
