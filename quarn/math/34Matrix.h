#pragma once
// The scene's double-precision affine transform: four rows of three, row-major; rows 0-2 are
// the linear part and row 3 the translation. Points are row vectors (p' = p * M), and a
// product A * B applies A first and B second. Angles are radians; Euler angles are held as
// (x, y, z) = the angles about X, Y and Z whatever the order of application.
// Nothing here checks its input: a singular matrix inverts to non-finite elements.

#include <ostream>

#include "quarn/math/3dVector.h"
#include "quarn/math/MatrixKinds.h"

class C4Vector;
class C4dVector;
class w3dCQuatL;
class w3dCQuatR;
struct STransformComponents;

class C34Matrix {
public:
    double m[4][3];

    C34Matrix() { SetIdentity(false); }
    static C34Matrix Identity() { return C34Matrix(); }
    // Linear part := identity; the translation is cleared unless asked to keep it.
    C34Matrix& SetIdentity(bool keepTranslation);
    // All twelve values 0.
    void SetZero()
    {
        for (auto& row : m)
            row[0] = row[1] = row[2] = 0.0;
    }

    // Element-wise arithmetic over all twelve elements, translation included.
    C34Matrix operator+(const C34Matrix& b) const;
    C34Matrix operator-(const C34Matrix& b) const;
    C34Matrix operator+(double s) const;
    C34Matrix operator-(double s) const;
    C34Matrix operator*(double s) const;
    C34Matrix operator/(double s) const;  // true divisions, not a reciprocal
    C34Matrix& operator+=(const C34Matrix& b) { return *this = *this + b; }
    C34Matrix& operator-=(const C34Matrix& b) { return *this = *this - b; }
    C34Matrix& operator*=(double s) { return *this = *this * s; }
    C34Matrix& operator/=(double s) { return *this = *this / s; }
    bool operator==(const C34Matrix& b) const;
    bool operator!=(const C34Matrix& b) const { return !(*this == b); }

    // this = a * b; every value is formed before any is stored, so this may be a or b.
    C34Matrix& SetProduct(const C34Matrix& a, const C34Matrix& b);
    // this = this * b (b applied after this).
    C34Matrix& operator*=(const C34Matrix& b) { return SetProduct(*this, b); }
    C34Matrix& PreMultiply(const C34Matrix& a);   // this = a * this
    C34Matrix& PostMultiply(const C34Matrix& b);  // this = this * b

    // Adds the offset to the translation row.
    C34Matrix& Translate(double x, double y, double z);
    C34Matrix& TranslateBy(const C3dVector& offset) { return Translate(offset.x, offset.y, offset.z); }
    C34Matrix& ScaleColumns(double sx, double sy, double sz);
    // Appended rotations (this = this * R, the translation turns too). RotateY turns with the
    // builders' sense, RotateX and RotateZ against it.
    C34Matrix& RotateX(double angle);
    C34Matrix& RotateY(double angle);
    C34Matrix& RotateZ(double angle);

    // Builders: the linear part is replaced and the translation cleared.
    C34Matrix& SetEulerAnglesXYZ(const C3dVector& angles);  // Rx(x) * Ry(y) * Rz(z)
    C34Matrix& SetQuaternion(const w3dCQuatL& q);           // q is not normalised first
    static C34Matrix& SetAxisRotation(const C3dVector& axis, double angle, C34Matrix& out);
    static C34Matrix& SetOuterProduct(const C3dVector& a, const C3dVector& b, C34Matrix& out);
    static C34Matrix& SetScaleAlongNormal(const C3dVector& point, const C3dVector& normal, double k,
                                          C34Matrix& out);

    C3dVector& GetEulerAnglesXYZ(C3dVector& out) const;
    C3dVector& GetEulerAnglesZXY(C3dVector& out) const;  // for Rz(z) * Rx(x) * Ry(y)
    // Writes x, y, z and w only; the flip flag and turn count keep their values.
    w3dCQuatL& GetQuaternion(w3dCQuatL& out) const;

    double Determinant() const;  // of the linear part; the translation has no effect
    C34Matrix Cofactors() const;
    C34Matrix Adjoint() const;
    C34Matrix Inverse() const;

    // Takes the matrix apart into position, rotation, scale and shears. With a rotation
    // matrix given, the rotation goes there and out.Rotation is left alone.
    void Decompose(STransformComponents& out, C34Matrix* rotation = nullptr) const;

    // in and out may be the same vector.
    C3dVector& TransformPoint(const C3dVector& in, C3dVector& out) const
    {
        const double x = in.x, y = in.y, z = in.z;
        out.x = ((x * m[0][0] + y * m[1][0]) + z * m[2][0]) + m[3][0];
        out.y = ((x * m[0][1] + y * m[1][1]) + z * m[2][1]) + m[3][1];
        out.z = ((x * m[0][2] + y * m[1][2]) + z * m[2][2]) + m[3][2];
        return out;
    }
    C3dVector& TransformVector(const C3dVector& in, C3dVector& out) const
    {
        const double x = in.x, y = in.y, z = in.z;
        out.x = (x * m[0][0] + y * m[1][0]) + z * m[2][0];
        out.y = (x * m[0][1] + y * m[1][1]) + z * m[2][1];
        out.z = (x * m[0][2] + y * m[1][2]) + z * m[2][2];
        return out;
    }
    C3dVector TransformPointOrVector(const C3dVector& in, bool isPoint) const
    {
        C3dVector out;
        return isPoint ? TransformPoint(in, out) : TransformVector(in, out);
    }
    // The framework's float 4-vector: (x, y, z) = x row0 + y row1 + z row2 + w row3; w kept.
    C4Vector TransformFloat4(const C4Vector& v) const;
    // out[i] = row i . in (no translation); out must not be in.
    C3dVector& TransposeTransformVector(C3dVector& out, const C3dVector& in) const
    {
        out.x = (m[0][1] * in.y + in.x * m[0][0]) + m[0][2] * in.z;
        out.y = (m[1][1] * in.y + in.x * m[1][0]) + m[1][2] * in.z;
        out.z = (m[2][1] * in.y + in.x * m[2][0]) + m[2][2] * in.z;
        return out;
    }

    // ---- Members shared with the matrix family (MatrixFamily.h) ----------------------------
    // Unlike the operations above, the family's products apply their second operand first, its
    // rotation builders give the transposed rotations (under row vectors they turn by -angle),
    // and its inverses and normalising builders answer false and leave the identity when a
    // length or determinant lies strictly inside (-1e-10, 1e-10). Float operands are widened.

    C34Matrix& DivideBy(double s);  // all twelve elements times 1/s
    // The twelve values of another affine matrix of the family (column 3 of a row-aligned one
    // is not read).
    C34Matrix& operator=(const C34MatrixAL& a);
    C34Matrix& operator=(const C34MatrixAR& a);
    C34Matrix& operator=(const C34MatrixR& a);
    C34Matrix& SetRows(const C3dVector& r0, const C3dVector& r1, const C3dVector& r2, const C3dVector& t);
    C34Matrix& SetRows(const w3dC3VctR& r0, const w3dC3VctR& r1, const w3dC3VctR& r2, const w3dC3VctR& t);
    // Rows 0-2; the translation 0.
    C34Matrix& SetLinearRows(const C3dVector& r0, const C3dVector& r1, const C3dVector& r2);
    C34Matrix& SetLinearRows(const w3dC3VctR& r0, const w3dC3VctR& r1, const w3dC3VctR& r2);

    // Builders of the family: all twelve elements, the translation 0.
    C34Matrix& SetQuaternion(const w3dCQuatR& q);  // products formed in double, not normalised
    // The transpose of SetAxisRotation, the axis as given.
    C34Matrix& SetAxisRotationColumn(const C3dVector& axis, const double& angle);
    C34Matrix& SetAxisRotationColumn(const w3dC3VctR& axis, const double& angle);
    C34Matrix& SetRotationX(const double& angle);
    C34Matrix& SetRotationY(const double& angle);
    C34Matrix& SetRotationZ(const double& angle);
    // The axis divided by its length first: over all four components of a C4dVector, over
    // x, y, z of a quaternion; over all four floats for SetAxisRotationNormalized4.
    bool SetAxisRotationNormalized(const C4dVector& axis, const double& angle);
    bool SetAxisRotationNormalized(const w3dCQuatL& axis, const double& angle);
    bool SetAxisRotationNormalized(const w3dCQuatR& axis, const double& angle);
    bool SetAxisRotationNormalized4(const w3dCQuatR& axis, const double& angle);
    // Rz * Ry * Rx (Rx applied last) for order 0, then XZY, YXZ, YZX, ZXY, ZYX for 1-5 naming
    // the rotation applied last first; another order answers false and leaves this unchanged.
    bool SetEulerRotation(const double& ax, const double& ay, const double& az, int order);

    // Transforms of the family.
    w3dC3VctR& TransformPoint(const w3dC3VctR& in, w3dC3VctR& out) const;
    C3dVector TransformPoint(const C3dVector& in) const;
    w3dC3VctR TransformPoint(const w3dC3VctR& in) const;
    C4dVector& TransformPointH(const C3dVector& in, C4dVector& out) const;  // w = 1
    w3dCQuatR& TransformPointH(const w3dC3VctR& in, w3dCQuatR& out) const;
    // xyz' = x row0 + y row1 + z row2 + w row3; w' = w.
    C4dVector& Transform(const C4dVector& in, C4dVector& out) const;
    w3dCQuatR& Transform(const w3dCQuatR& in, w3dCQuatR& out) const;
    // Transform's sums times 1/w (w = 0 is not tested); a 4-vector result gets w = 1.
    C4dVector& TransformProjected(const C4dVector& in, C4dVector& out) const;
    C3dVector& TransformProjected(const C4dVector& in, C3dVector& out) const;
    w3dCQuatR& TransformProjected(const w3dCQuatR& in, w3dCQuatR& out) const;
    w3dC3VctR& TransformProjected(const w3dCQuatR& in, w3dC3VctR& out) const;
    w3dC3VctR TransformPointOrVector(const w3dC3VctR& in, bool isPoint) const;
    // The twelve elements read as three rows of four: out[j] = x e[j] + y e[4+j] + z e[8+j].
    C4dVector& TransformRowsOfFour(const C3dVector& in, C4dVector& out) const;
    w3dCQuatR& TransformRowsOfFour(const w3dC3VctR& in, w3dCQuatR& out) const;
    // Column 0 against v, or against row 0 of a.
    double ColumnDotRow(const C3dVector& v) const;
    double ColumnDotRow(const C34Matrix& a) const;

    // this = y * x: y applied first. x is affine, y affine or a 4x4 whose column 3 is dropped.
    // The result is formed in full before it is stored, so this may be an operand.
    template <matfam::Affine X, matfam::Matrix Y> C34Matrix& Compose(const X& x, const Y& y);
    // this = b * this (b applied first) for the family's other kinds.
    template <matfam::Matrix B>
        requires(!std::same_as<B, C34Matrix>)
    C34Matrix& PreMultiply(const B& b);
    // m * this (m applied first), as a new matrix: a C34Matrix from an affine m, a double 4x4
    // from a 4x4.
    C34Matrix ComposedWith(const C34Matrix& m) const;
    C34Matrix ComposedWith(const C34MatrixR& m) const;
    C44MatrixT<double> ComposedWith(const C44MatrixT<double>& m) const;
    C44MatrixT<double> ComposedWith(const C44MatrixT<float>& m) const;

    C34Matrix& GetAdjoint(C34Matrix& out) const;  // of the 4x4 reading
    // out (not this) = the inverse; false and out = identity when the determinant is degenerate.
    bool GetInverse(C34Matrix& out) const;
    bool Invert();
    // The inverse when the linear part is a rotation times a uniform scale (not checked); false
    // and the identity when column 0 is degenerate.
    bool GetScaledOrthogonalInverse(C34Matrix& out) const;
    // The same inverse written to inverse, which may be matrix itself.
    static bool InvertRotationScale(C34Matrix& inverse, const C34Matrix& matrix)
    {
        const C34Matrix source = matrix;
        return source.GetScaledOrthogonalInverse(inverse);
    }
};

inline C34Matrix operator+(double s, const C34Matrix& a) { return a + s; }
inline C34Matrix operator*(double s, const C34Matrix& a) { return a * s; }

std::ostream& operator<<(std::ostream& os, const C34Matrix& a);

// The product a * b written element by element into out, which must be neither a nor b.
void AffineProduct43(const double a[4][3], const double b[4][3], double out[4][3]);
void AffineProduct43F(const float a[4][3], const float b[4][3], float out[4][3]);
void AffineIdentity43F(float out[4][3]);
// out = first x second: a point through out goes through first, then second. out must be a
// third matrix.
inline void MatrixProduct(const C34Matrix& first, const C34Matrix& second, C34Matrix& out)
{
    AffineProduct43(first.m, second.m, out.m);
}

// A frame whose Y row is the normalised direction; proper gives determinant +1, otherwise the
// frame is mirrored. Straight up, straight down and zero give the identity.
C34Matrix& BuildFrameFromDirection(const C3dVector& direction, C34Matrix& out, bool proper);

// Turns v by -angle about the normalised v x w, that is away from w for a positive angle.
void RotateVectorAboutNormal(C3dVector& v, const C3dVector& w, double angle);
