/*
 * Makes each row of the linear part perpendicular to the unit rows before it, keeping the lengths
 * as scale and the removed parts as shear. Once any mirroring has moved into the scale, the rows
 * left are a rotation, whose angles are read from its elements. SetDecomposeInput brings either
 * float layout into the row form this needs.
 */
#include "plugins/common/DecomposeMatrix.h"

#include <cmath>

namespace {

double DecomposeDot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Divides the row by its length and answers the length; 0 for a row without length.
double DecomposeNormalize(double* row)
{
    const double length = std::sqrt(DecomposeDot(row, row));
    // Negated so that a NaN length also counts as none.
    if (!(length > 1e-12))
        return 0;
    for (int i = 0; i < 3; ++i)
        row[i] /= length;
    return length;
}

void DecomposeSubtract(double* row, const double* other, double factor)
{
    for (int i = 0; i < 3; ++i)
        row[i] -= factor * other[i];
}

} // namespace

bool DecomposeMatrix(const double matrix[4][3], SDecomposedMatrix& out)
{
    double row[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            row[r][c] = matrix[r][c];
    for (int c = 0; c < 3; ++c)
        out.translation[c] = matrix[3][c];
    out.shear[0] = out.shear[1] = out.shear[2] = 0;
    out.rotation[0] = out.rotation[1] = out.rotation[2] = 0;

    out.scale[0] = DecomposeNormalize(row[0]);
    out.shear[0] = DecomposeDot(row[0], row[1]);
    DecomposeSubtract(row[1], row[0], out.shear[0]);
    out.scale[1] = DecomposeNormalize(row[1]);
    out.shear[1] = DecomposeDot(row[0], row[2]);
    DecomposeSubtract(row[2], row[0], out.shear[1]);
    out.shear[2] = DecomposeDot(row[1], row[2]);
    DecomposeSubtract(row[2], row[1], out.shear[2]);
    out.scale[2] = DecomposeNormalize(row[2]);
    if (out.scale[0] == 0 || out.scale[1] == 0 || out.scale[2] == 0)
        return false;
    // Scale comes first in the product, so each shear is taken relative to its row's scale: rows
    // (2, 0, 0) and (3, 4, 0) give scales 2 and 4 and xy shear 3 / 4 = 0.75.
    out.shear[0] /= out.scale[1];
    out.shear[1] /= out.scale[2];
    out.shear[2] /= out.scale[2];

    // A mirroring matrix: the scale takes the sign, the rows stay a rotation.
    const double cross[3] = {row[1][1] * row[2][2] - row[1][2] * row[2][1],
                             row[1][2] * row[2][0] - row[1][0] * row[2][2],
                             row[1][0] * row[2][1] - row[1][1] * row[2][0]};
    if (DecomposeDot(row[0], cross) < 0)
        for (int r = 0; r < 3; ++r) {
            out.scale[r] = -out.scale[r];
            for (int c = 0; c < 3; ++c)
                row[r][c] = -row[r][c];
        }

    // Rounding can push the element just past 1, where asin gives NaN.
    const double s = row[0][2] < -1 ? -1 : row[0][2] > 1 ? 1 : row[0][2];
    out.rotation[1] = std::asin(-s);
    if (std::cos(out.rotation[1]) > 1e-9) {
        out.rotation[0] = std::atan2(row[1][2], row[2][2]);
        out.rotation[2] = std::atan2(row[0][1], row[0][0]);
    } else {
        // With y at a quarter turn, x and z turn about the same axis, so x carries the whole turn.
        out.rotation[0] = std::atan2(-row[2][1], row[1][1]);
        out.rotation[2] = 0;
    }
    return true;
}

void SetDecomposeInput(const float m[12], bool columnLayout, double matrix[4][3])
{
    // The translation comes from floats 3, 7 and 11 in the column layout, otherwise from 9 to 11.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[r][c] = columnLayout ? double(m[4 * c + r]) : double(m[3 * r + c]);
}
