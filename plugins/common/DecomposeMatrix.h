#pragma once
// Splits an affine matrix of row vectors (rows 0-2 the images of the axes, row 3 the
// translation) into scale, shear, rotation and translation, so that the matrix is
// scale x shear x rotation about x, then y, then z, then the translation.

struct SDecomposedMatrix {
    double scale[3];       // x, y, z; all negated when the matrix mirrors
    double shear[3];       // xy, xz, yz
    double rotation[3];    // about x, y and z, radians
    double translation[3];
};

// False, with the scale 0 where it failed, when a row of the linear part has no length.
bool DecomposeMatrix(const double matrix[4][3], SDecomposedMatrix& out);

// The input of DecomposeMatrix from twelve floats: as they stand (rows 0-3 of three, the layout
// above), or from a 3 x 4 matrix of column vectors whose column 3 is the translation (element
// (i, j) at float 4i + j), turned into rows.
void SetDecomposeInput(const float m[12], bool columnLayout, double matrix[4][3]);
