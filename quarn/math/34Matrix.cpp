/*
 * Carries out the affine matrix's arithmetic, products, rotation builders, inversion and
 * decomposition over four stored rows of three. Products and appended rotations act in place and
 * return the matrix for chaining, while the static builders fill an out matrix. Determinant,
 * Cofactors and Adjoint share one minor routine that reads the matrix as 4x4, and Inverse is built
 * from Determinant and Adjoint. Decompose orthogonalises the rows and hands the resulting rotation
 * to GetQuaternion, unless the caller wants it as a matrix. The free functions at the end build on
 * the class, so they inherit its row-vector convention.
 */
#include "quarn/math/34Matrix.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/Vector.h"
#include "quarn/math/Quaternion.h"
#include "quarn/math/ScalarMath.h"
#include "quarn/math/TransformComponents.h"

namespace {

// Element (r, c) of the 4x4 matrix whose fourth column is (0, 0, 0, 1).
double Element4(const C34Matrix& a, int r, int c)
{
    // The fourth column is not stored, so c = 3 must be answered here; indexing m[r][3] would run
    // past the row.
    if (c < 3) return a.m[r][c];
    return r == 3 ? 1.0 : 0.0;
}

// Determinant of the 4x4 form without row r and column c.
double Minor(const C34Matrix& a, int r, int c)
{
    // The nine kept elements are gathered row by row. r and c may be 3, which Adjoint needs for
    // its translation row.
    double v[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r) continue;
        for (int j = 0; j < 4; ++j) {
            if (j == c) continue;
            v[k++] = Element4(a, i, j);
        }
    }
    return Determinant3x3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// Checkerboard sign of a cofactor: (1, 2) sums to 3, odd, so -1; (1, 1) gives +1.
double Sign(int r, int c) { return ((r + c) & 1) ? -1.0 : 1.0; }

}  // namespace

C34Matrix& C34Matrix::SetIdentity(bool keepTranslation)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0 : 0.0;
    // The default constructor relies on this clearing, since m holds no values before it. Keeping
    // the translation makes sense only on a matrix already filled.
    if (!keepTranslation) m[3][0] = m[3][1] = m[3][2] = 0.0;
    return *this;
}

C34Matrix C34Matrix::operator+(const C34Matrix& b) const
{
    C34Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[r][c] + b.m[r][c];
    return out;
}

C34Matrix C34Matrix::operator-(const C34Matrix& b) const
{
    C34Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[r][c] - b.m[r][c];
    return out;
}

C34Matrix C34Matrix::operator+(double s) const
{
    C34Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[r][c] + s;
    return out;
}

C34Matrix C34Matrix::operator-(double s) const
{
    C34Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[r][c] - s;
    return out;
}

// The translation is scaled too, so a point sent through the result lands at s times its former
// image. Inverse depends on all twelve elements being scaled.
C34Matrix C34Matrix::operator*(double s) const
{
    C34Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[r][c] * s;
    return out;
}

C34Matrix C34Matrix::operator/(double s) const
{
    C34Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[r][c] / s;
    return out;
}

bool C34Matrix::operator==(const C34Matrix& b) const
{
    // Exact comparison without a tolerance: 0.0 equals -0.0, and a matrix holding a NaN is unequal
    // even to itself.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] != b.m[r][c]) return false;
    return true;
}

C34Matrix& C34Matrix::SetProduct(const C34Matrix& a, const C34Matrix& b)
{
    double c[4][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c[i][j] = (a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j]) + a.m[i][2] * b.m[2][j];
    // Row 3 has an implied fourth element of 1, so b's translation is added here; for rows 0-2
    // that element is 0 and the term drops out.
    for (int j = 0; j < 3; ++j)
        c[3][j] = ((a.m[3][0] * b.m[0][j] + a.m[3][1] * b.m[1][j]) + a.m[3][2] * b.m[2][j]) + b.m[3][j];
    std::copy(&c[0][0], &c[0][0] + 12, &m[0][0]);
    return *this;
}

void AffineProduct43(const double a[4][3], const double b[4][3], double out[4][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = (a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j];
    for (int j = 0; j < 3; ++j)
        out[3][j] = ((a[3][0] * b[0][j] + a[3][1] * b[1][j]) + a[3][2] * b[2][j]) + b[3][j];
}

// The same formula as the double version, computed in float without widening. Elements are stored
// as they are formed, so out has to be separate storage.
void AffineProduct43F(const float a[4][3], const float b[4][3], float out[4][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = (a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j];
    for (int j = 0; j < 3; ++j)
        out[3][j] = ((a[3][0] * b[0][j] + a[3][1] * b[1][j]) + a[3][2] * b[2][j]) + b[3][j];
}

void AffineIdentity43F(float out[4][3])
{
    // r == c cannot hold for row 3, so the translation comes out as 0 without a separate step.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = r == c ? 1.0f : 0.0f;
}

C34Matrix& C34Matrix::PreMultiply(const C34Matrix& a)
{
    // The product writes straight into m, so the old value is read from a copy. Only this matrix
    // is copied: a must be a different object, and the same goes for b in PostMultiply. SetProduct
    // is the one that accepts itself as an operand.
    const C34Matrix self = *this;
    AffineProduct43(a.m, self.m, m);
    return *this;
}

C34Matrix& C34Matrix::PostMultiply(const C34Matrix& b)
{
    const C34Matrix self = *this;
    AffineProduct43(self.m, b.m, m);
    return *this;
}

C34Matrix& C34Matrix::Translate(double x, double y, double z)
{
    m[3][0] += x;
    m[3][1] += y;
    m[3][2] += z;
    return *this;
}

C34Matrix& C34Matrix::ScaleColumns(double sx, double sy, double sz)
{
    // Stops before row 3, so the translation stays unscaled. This differs from multiplying by a
    // scale matrix, and from the rotations below, which run over all four rows.
    for (int r = 0; r < 3; ++r) {
        m[r][0] *= sx;
        m[r][1] *= sy;
        m[r][2] *= sz;
    }
    return *this;
}

C34Matrix& C34Matrix::RotateX(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        // Both old values are saved first, because the second assignment still needs the column
        // that the first one overwrites. A quarter turn takes the row (0, 1, 0) to (0, 0, -1).
        const double a1 = m[i][1], a2 = m[i][2];
        m[i][1] = c * a1 + s * a2;
        m[i][2] = -s * a1 + c * a2;
    }
    return *this;
}

C34Matrix& C34Matrix::RotateY(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const double a0 = m[i][0], a2 = m[i][2];
        m[i][0] = c * a0 + s * a2;
        m[i][2] = -s * a0 + c * a2;
    }
    return *this;
}

C34Matrix& C34Matrix::RotateZ(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const double a0 = m[i][0], a1 = m[i][1];
        m[i][0] = c * a0 + s * a1;
        m[i][1] = -s * a0 + c * a1;
    }
    return *this;
}

C34Matrix& C34Matrix::SetEulerAnglesXYZ(const C3dVector& angles)
{
    // Each row is the image of one axis. With only z = 90 degrees, row 0 becomes (0, 1, 0), so X
    // turns to Y; RotateZ by the same angle takes X to -Y.
    const double sx = std::sin(angles.x), cx = std::cos(angles.x);
    const double sy = std::sin(angles.y), cy = std::cos(angles.y);
    const double sz = std::sin(angles.z), cz = std::cos(angles.z);
    m[0][0] = cy * cz;
    m[0][1] = cy * sz;
    m[0][2] = -sy;
    m[1][0] = (sx * sy) * cz - cx * sz;
    m[1][1] = (sx * sy) * sz + cx * cz;
    m[1][2] = sx * cy;
    m[2][0] = (cx * sy) * cz + sx * sz;
    m[2][1] = (cx * sy) * sz - sx * cz;
    m[2][2] = cx * cy;
    m[3][0] = m[3][1] = m[3][2] = 0.0;
    return *this;
}

C3dVector& C34Matrix::GetEulerAnglesXYZ(C3dVector& out) const
{
    // Rounding can push the element slightly past 1, which would make the square root below NaN;
    // the clamp prevents that. c is the non-negative root, so y lies between -90 and 90 degrees.
    const double s = std::clamp(-m[0][2], -1.0, 1.0);
    const double c = std::sqrt(1.0 - s * s);
    out.y = std::atan2(s, c);
    // At y = +-90 degrees X and Z turn about the same line and only their combination is known. z
    // is set to 0 and x takes it all: angles (0.5, pi/2, 0.2) come back as (0.3, pi/2, 0).
    if (c == 0.0) {
        out.x = std::atan2(-m[2][1], m[1][1]);
        out.z = std::atan2(0.0, 1.0);
    } else {
        out.x = std::atan2(m[1][2] / c, m[2][2] / c);
        out.z = std::atan2(m[0][1] / c, m[0][0] / c);
    }
    return out;
}

C3dVector& C34Matrix::GetEulerAnglesZXY(C3dVector& out) const
{
    // In Rz * Rx * Ry this element is -sin x, hence the negated sign; the magnitude is capped at 1
    // to keep asin in range. The two atan2 calls share a factor cos x, so y and z are meaningful
    // only while it is not 0.
    const double v = m[2][1];
    const double sign = v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
    out.x = std::asin(-sign * std::min(std::fabs(v), 1.0));
    out.y = std::atan2(m[2][0], m[2][2]);
    out.z = std::atan2(m[0][1], m[1][1]);
    return out;
}

C34Matrix& C34Matrix::SetQuaternion(const w3dCQuatL& q)
{
    // For a unit q this is the transpose of what SetAxisRotation gives for the same axis and
    // angle, and GetQuaternion reads this same layout, so change them together. Length matters:
    // (0, 0, 2, 0) gives m[0][0] = -7 instead of -1.
    const double x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const double xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const double xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const double wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    m[0][0] = (1.0 - yy) - zz;
    m[0][1] = xy - wz;
    m[0][2] = xz + wy;
    m[1][0] = xy + wz;
    m[1][1] = (1.0 - xx) - zz;
    m[1][2] = yz - wx;
    m[2][0] = xz - wy;
    m[2][1] = yz + wx;
    m[2][2] = (1.0 - xx) - yy;
    m[3][0] = m[3][1] = m[3][2] = 0.0;
    return *this;
}

w3dCQuatL& C34Matrix::GetQuaternion(w3dCQuatL& out) const
{
    const double tr = m[0][0] + m[1][1] + m[2][2];
    // For a rotation the trace is 4w² - 1, so r is 2w and at least 1 here, which keeps the
    // division by r well conditioned. w comes out positive.
    if (tr >= 0.0) {
        const double r = std::sqrt(tr + 1.0);
        out.w = r * 0.5;
        const double f = 0.5 / r;
        out.x = (m[2][1] - m[1][2]) * f;
        out.y = (m[0][2] - m[2][0]) * f;
        out.z = (m[1][0] - m[0][1]) * f;
        return out;
    }
    static const int kNext[3] = {1, 2, 0};
    // A negative trace means w is small, so the largest of x, y, z is found first, from the
    // largest diagonal element, and the others are divided by it. A half turn about Z, diagonal
    // (-1, -1, 1), picks i = 2, r = 2 and yields (0, 0, 1, 0). w can be negative on this path.
    int i = 0;
    if (m[0][0] < m[1][1]) i = 1;
    if (m[i][i] < m[2][2]) i = 2;
    const int j = kNext[i], k = kNext[j];
    const double r = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0);
    double q[3];
    q[i] = r * 0.5;
    const double f = 0.5 / r;
    q[j] = (m[i][j] + m[j][i]) * f;
    q[k] = (m[k][i] + m[i][k]) * f;
    out.w = (m[k][j] - m[j][k]) * f;
    out.x = q[0];
    out.y = q[1];
    out.z = q[2];
    return out;
}

C34Matrix& C34Matrix::SetAxisRotation(const C3dVector& axis, double angle, C34Matrix& out)
{
    // The axis must have unit length, as it is not normalised here. Only out is written. Axis Z at
    // 90 degrees gives row 0 = (0, 1, 0).
    const double x = axis.x, y = axis.y, z = axis.z;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    out.m[0][0] = x * x * t + c;
    out.m[0][1] = t * x * y + s * z;
    out.m[0][2] = t * x * z - s * y;
    out.m[1][0] = t * x * y - s * z;
    out.m[1][1] = y * y * t + c;
    out.m[1][2] = t * y * z + s * x;
    out.m[2][0] = t * x * z + s * y;
    out.m[2][1] = t * y * z - s * x;
    out.m[2][2] = z * z * t + c;
    out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0;
    return out;
}

C34Matrix& C34Matrix::SetOuterProduct(const C3dVector& a, const C3dVector& b, C34Matrix& out)
{
    const double av[3] = {a.x, a.y, a.z};
    const double bv[3] = {b.x, b.y, b.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = av[i] * bv[j];
    out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0;
    return out;
}

C34Matrix& C34Matrix::SetScaleAlongNormal(const C3dVector& point, const C3dVector& normal, double k,
                                          C34Matrix& out)
{
    // Builds I - (1 - k) n nᵀ and a translation that keeps the plane through point fixed; normal
    // must be a unit vector. With point (0, 2, 0), normal Y and k = 3, f = -2, m[1][1] = 3 and the
    // translation is -4: y = 2 stays 2, y = 3 goes to 5. k = 0 flattens onto the plane, k = -1
    // mirrors in it.
    const double f = 1.0 - k;
    SetOuterProduct(normal, normal, out);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = (i == j ? 1.0 : 0.0) - f * out.m[i][j];
    const double d = f * C3dVector::Dot(point, normal);
    out.m[3][0] = d * normal.x;
    out.m[3][1] = d * normal.y;
    out.m[3][2] = d * normal.z;
    return out;
}

double C34Matrix::Determinant() const
{
    // Expansion along row 0 of the 4x4 form; its fourth term is omitted because that element is 0.
    return (m[0][0] * Minor(*this, 0, 0) - m[0][1] * Minor(*this, 0, 1)) + m[0][2] * Minor(*this, 0, 2);
}

C34Matrix C34Matrix::Cofactors() const
{
    C34Matrix out;
    // Signed minors in place, not transposed: the linear part equals the determinant times the
    // inverse transpose.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = Sign(r, c) * Minor(*this, r, c);
    out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0;
    return out;
}

C34Matrix C34Matrix::Adjoint() const
{
    C34Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = Sign(r, c) * Minor(*this, c, r);
    return out;
}

C34Matrix C34Matrix::Inverse() const
{
    const double f = 1.0 / Determinant();
    return Adjoint() * f;
}

void C34Matrix::Decompose(STransformComponents& out, C34Matrix* rotation) const
{
    // Everything needed from m is read into locals here, so rotation may point to this very
    // matrix.
    out.Position.position.Set(m[3][0], m[3][1], m[3][2]);
    const C3dVector r0(m[0][0], m[0][1], m[0][2]);
    const C3dVector r1(m[1][0], m[1][1], m[1][2]);
    const C3dVector r2(m[2][0], m[2][1], m[2][2]);

    double sx = std::sqrt(C3dVector::Dot(r0, r0));
    C3dVector u0;
    u0.SetQuotient(sx, r0);

    // Row 1 loses its part along u0, and what remains gives the Y scale and axis. Row 2 is treated
    // likewise against u0 and then u1, so the result depends on the row order X, Y, Z.
    const double d1 = C3dVector::Dot(r1, u0);
    const C3dVector p1(r1.x - d1 * u0.x, r1.y - d1 * u0.y, r1.z - d1 * u0.z);
    double sy = std::sqrt(C3dVector::Dot(p1, p1));
    C3dVector u1;
    u1.SetQuotient(sy, p1);

    const double d2 = C3dVector::Dot(r2, u0);
    const C3dVector p2(r2.x - d2 * u0.x, r2.y - d2 * u0.y, r2.z - d2 * u0.z);
    const double e2 = C3dVector::Dot(p2, u1);
    const C3dVector q2(p2.x - e2 * u1.x, p2.y - e2 * u1.y, p2.z - e2 * u1.z);
    double sz = std::sqrt(C3dVector::Dot(q2, q2));
    C3dVector u2;
    u2.SetQuotient(sz, q2);

    // Shears are relative to the scale of their own row: row 1 = sy * (u1 + ShearYX * u0). Rows
    // (2, 0, 0) and (3, 4, 0) give sy = 4 and ShearYX = 0.75. The rows must be linearly
    // independent, as sy and sz are divisors.
    out.ShearYX = d1 / sy;
    out.ShearZX = d2 / sz;
    out.ShearZY = e2 / sz;

    // The rows must form a proper rotation: a mirror is carried by three negative scales.
    C3dVector u1xu2;
    C3dVector::Cross(u2, u1xu2, u1);
    // Flipping axes and scales together leaves each scale times axis unchanged, and the shears
    // hold too, since numerator and divisor would both change sign. A diagonal of (-2, 3, 4)
    // becomes scales (-2, -3, -4) with a half turn about X.
    if (C3dVector::Dot(u0, u1xu2) < 0.0) {
        C3dVector::Negate(u0, u0);
        C3dVector::Negate(u1, u1);
        C3dVector::Negate(u2, u2);
        sx = -sx;
        sy = -sy;
        sz = -sz;
    }
    out.Scale.Set(sx, sy, sz);

    C34Matrix rows;
    const C3dVector* u[3] = {&u0, &u1, &u2};
    for (int r = 0; r < 3; ++r) {
        rows.m[r][0] = u[r]->x;
        rows.m[r][1] = u[r]->y;
        rows.m[r][2] = u[r]->z;
    }
    if (rotation)
        *rotation = rows;
    else
        rows.GetQuaternion(out.Rotation);
}

C4Vector C34Matrix::TransformFloat4(const C4Vector& v) const
{
    double out[3];
    // The sums run in double and are rounded to float once at the end. w = 1 adds the full
    // translation, w = 0 none.
    for (int c = 0; c < 3; ++c)
        out[c] = ((v.x * m[0][c] + v.y * m[1][c]) + v.z * m[2][c]) + v.w * m[3][c];
    return C4Vector(float(out[0]), float(out[1]), float(out[2]), v.w);
}

C34Matrix& BuildFrameFromDirection(const C3dVector& direction, C34Matrix& out, bool proper)
{
    // With x and z both 0 the side vector below would have zero length, so these directions leave
    // early.
    if (direction.x == 0.0 && direction.z == 0.0) return out.SetIdentity(false);
    C3dVector n = direction;
    n.Normalize();
    // n x (0, 1, 0) and n x s in the usual orientation.
    C3dVector s(-n.z, 0.0, n.x);
    s.Normalize();
    C3dVector t(n.y * s.z - n.z * s.y, n.z * s.x - n.x * s.z, n.x * s.y - n.y * s.x);
    t.Normalize();
    // Swapping the outer rows flips the handedness. Since t = n x s, the order t, n, s has
    // determinant +1 and s, n, t has -1. Direction (1, 0, 0) with proper set gives rows (0, -1,
    // 0), (1, 0, 0), (0, 0, 1).
    const C3dVector& first = proper ? t : s;
    const C3dVector& last = proper ? s : t;
    out.m[0][0] = first.x;
    out.m[0][1] = first.y;
    out.m[0][2] = first.z;
    out.m[1][0] = n.x;
    out.m[1][1] = n.y;
    out.m[1][2] = n.z;
    out.m[2][0] = last.x;
    out.m[2][1] = last.y;
    out.m[2][2] = last.z;
    out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0;
    return out;
}

void RotateVectorAboutNormal(C3dVector& v, const C3dVector& w, double angle)
{
    C3dVector axis;
    // v and w must not be parallel, or the cross product is zero and defines no axis.
    C3dVector::Cross(w, axis, v);  // v x w
    axis.Normalize();
    C34Matrix r;
    C34Matrix::SetAxisRotation(axis, angle, r);
    // The copy is required because the transform writes its output while still reading its input.
    // Using the transpose reverses the turn: v = X, w = Y and 90 degrees give -Y.
    const C3dVector in = v;
    r.TransposeTransformVector(v, in);
}

std::ostream& operator<<(std::ostream& os, const C34Matrix& a)
{
    // Written on one line, the identity reads [(1, 0, 0) (0, 1, 0) (0, 0, 1) (0, 0, 0)] under
    // default stream settings; number formatting follows the stream.
    os << '[';
    for (int r = 0; r < 4; ++r) {
        os << (r ? " (" : "(") << a.m[r][0] << ", " << a.m[r][1] << ", " << a.m[r][2] << ')';
    }
    return os << ']';
}
