/*
 * Computes determinants and signed cofactors of the 3x3 and 4x4 matrices, and the products of row
 * vectors with all three sizes. The inline Adjoint and Inverse in the header are built on
 * Cofactors and Determinant from here. The functions only read their operands and return a new
 * value, so a result may be assigned back to an operand.
 */
#include "fulcrum/core/Matrix.h"

float C33Matrix::Determinant() const
{
    // The entries are widened first, because a product of two floats would be rounded to float
    // before the sum.
    double a00 = m00, a01 = m01, a02 = m02, a10 = m10, a11 = m11, a12 = m12, a20 = m20, a21 = m21,
           a22 = m22;
    return float(a11 * a00 * a22 + a12 * a01 * a20 + a10 * a02 * a21 - a20 * a11 * a02 -
                 a22 * a01 * a10 - a21 * a00 * a12);
}

C33Matrix C33Matrix::Cofactors() const
{
    C33Matrix c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The minor's rows and columns are the other two, kept in cyclic order so that
            // the 2x2 determinant already carries the sign (-1)^(i+j).
            int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
            // For i = 0, j = 1 this is m12 * m20 - m10 * m22, the plain minor already negated.
            c.At(i, j) = float(Det(At(r0, c0), At(r0, c1), At(r1, c0), At(r1, c1)));
        }
    return c;
}

namespace {

// The rows and columns of a 4x4 matrix other than one, in ascending order.
void Others(int skip, int out[3])
{
    // A skip of 1 gives 0, 2, 3. It must lie in 0 to 3, otherwise a fourth index would be written
    // past out.
    for (int k = 0, n = 0; k < 4; ++k)
        if (k != skip)
            out[n++] = k;
}

} // namespace

float C44Matrix::Determinant() const
{
    double d[4];
    for (int col = 0; col < 4; ++col) {
        int c[3];
        Others(col, c);
        // The minor left when row 0 and column col are struck out, for the expansion along row 0.
        d[col] = Det(At(1, c[0]), At(1, c[1]), At(1, c[2]), At(2, c[0]), At(2, c[1]), At(2, c[2]),
                     At(3, c[0]), At(3, c[1]), At(3, c[2]));
    }
    return float(((d[0] * m00 - d[1] * m01) + d[2] * m02) - d[3] * m03);
}

C44Matrix C44Matrix::Cofactors() const
{
    C44Matrix out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            int r[3], c[3];
            Others(i, r);
            Others(j, c);
            double minor = Det(At(r[0], c[0]), At(r[0], c[1]), At(r[0], c[2]), At(r[1], c[0]),
                               At(r[1], c[1]), At(r[1], c[2]), At(r[2], c[0]), At(r[2], c[1]),
                               At(r[2], c[2]));
            // Others keeps ascending order, so unlike in the 3x3 case the sign must be applied
            // here: entry (0, 1) is negated, (1, 1) is not.
            out.At(i, j) = float((i + j) % 2 ? -minor : minor);
        }
    return out;
}

C3Vector C44Matrix::mul3v33m_(const C3Vector& v, const C44Matrix& m)
{
    double x = v.x, y = v.y, z = v.z;
    return C3Vector(float(x * m.m00 + y * m.m10 + z * m.m20), float(x * m.m01 + y * m.m11 + z * m.m21),
                    float(x * m.m02 + y * m.m12 + z * m.m22));
}

C2Vector operator*(const C2Vector& v, const C22Matrix& m)
{
    double x = v.x, y = v.y;
    return C2Vector(float(x * m.m00 + y * m.m10), float(x * m.m01 + y * m.m11));
}

C3Vector operator*(const C3Vector& v, const C33Matrix& m)
{
    double x = v.x, y = v.y, z = v.z;
    return C3Vector(float(x * m.m00 + y * m.m10 + z * m.m20), float(x * m.m01 + y * m.m11 + z * m.m21),
                    float(x * m.m02 + y * m.m12 + z * m.m22));
}

C4Vector operator*(const C4Vector& v, const C44Matrix& m)
{
    double x = v.x, y = v.y, z = v.z, w = v.w;
    // Row 3 is scaled by w, so w = 0 ignores the translation and w = 1 applies it in full.
    return C4Vector(float(x * m.m00 + y * m.m10 + z * m.m20 + w * m.m30),
                    float(x * m.m01 + y * m.m11 + z * m.m21 + w * m.m31),
                    float(x * m.m02 + y * m.m12 + z * m.m22 + w * m.m32),
                    float(x * m.m03 + y * m.m13 + z * m.m23 + w * m.m33));
}

C3Vector operator*(const C3Vector& v, const C44Matrix& m)
{
    double x = v.x, y = v.y, z = v.z;
    // Column 3 is not read and nothing is divided by a resulting w; a projective matrix needs the
    // C4Vector product.
    return C3Vector(float(x * m.m00 + y * m.m10 + z * m.m20 + m.m30),
                    float(x * m.m01 + y * m.m11 + z * m.m21 + m.m31),
                    float(x * m.m02 + y * m.m12 + z * m.m22 + m.m32));
}
