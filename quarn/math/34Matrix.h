#pragma once
// The scene's double-precision affine transform: four rows of three, row-major; rows 0-2 are
// the linear part and row 3 the translation. Points are row vectors (p' = p * M), and a
// product A * B applies A first and B second. Angles are radians; Euler angles are held as
// (x, y, z) = the angles about X, Y and Z whatever the order of application.
// Nothing here checks its input: a singular matrix inverts to non-finite elements.

#include <ostream>

#include "quarn/math/3dVector.h"

class C4Vector;
class w3dCQuatL;
struct STransformComponents;

class C34Matrix {
public:
    double m[4][3];

    C34Matrix() { SetIdentity(false); }
    static C34Matrix Identity() { return C34Matrix(); }
    // Linear part := identity; the translation is cleared unless asked to keep it.
    C34Matrix& SetIdentity(bool keepTranslation);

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

    C34Matrix& Translate(double x, double y, double z);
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
};

inline C34Matrix operator+(double s, const C34Matrix& a) { return a + s; }
inline C34Matrix operator*(double s, const C34Matrix& a) { return a * s; }

std::ostream& operator<<(std::ostream& os, const C34Matrix& a);

// The product a * b written element by element into out, which must be neither a nor b.
void AffineProduct43(const double a[4][3], const double b[4][3], double out[4][3]);
void AffineProduct43F(const float a[4][3], const float b[4][3], float out[4][3]);
void AffineIdentity43F(float out[4][3]);

// A frame whose Y row is the normalised direction; proper gives determinant +1, otherwise the
// frame is mirrored. Straight up, straight down and zero give the identity.
C34Matrix& BuildFrameFromDirection(const C3dVector& direction, C34Matrix& out, bool proper);

// Turns v by -angle about the normalised v x w, that is away from w for a positive angle.
void RotateVectorAboutNormal(C3dVector& v, const C3dVector& w, double angle);
