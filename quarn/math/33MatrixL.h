#pragma once
// The double-precision 3x3 matrices of the matrix family: C33MatrixL (nine doubles, row by row)
// and C33MatrixAL (three rows of four doubles, the fourth of a row never read). Vectors are
// rows: TransformVector gives v * M, TransposeTransformVector M * v; a four-component result
// gets w = 0. Float vectors are widened, transformed in double and rounded back.

#include "quarn/math/34Matrix.h"
#include "quarn/math/MatrixAlgebra.h"

// v * M and M * v through matfam::CLinearMembers_.
class C33MatrixL : public matfam::CLinearMembers_<C33MatrixL> {
public:
    double m[3][3];

    C33MatrixL() : m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}

    double Determinant() const { return matfam::LinearDeterminant<double>(*this); }

    // out's linear part = the transpose, its translation 0.
    C34Matrix& GetTranspose(C34Matrix& out) const
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out.m[r][c] = m[c][r];
        out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0;
        return out;
    }
};

class C33MatrixAL {
public:
    double m[3][4];

    C33MatrixAL() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}} {}

    template <matfam::Vector3 In, matfam::AnyVector Out>
        requires matfam::SamePrecision<In, Out>
    Out& TransformVector(const In& v, Out& out) const
    {
        return matfam::LinearTimes(*this, v, out);
    }
};
