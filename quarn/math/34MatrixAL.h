#pragma once
// C34MatrixAL: the row-aligned double affine matrix of the matrix family, sixteen doubles in
// four rows of four. Columns 0-2 of rows 0-2 are the linear part, of row 3 the translation.
// Column 3 is not part of the value: every member that writes the whole matrix sets it to
// (0, 0, 0, 1), so the storage is the 4x4 of the transform, and no member reads it.
//
// Points are row vectors (p' = p * M). SetProduct(x, y) applies y first; the rotation builders
// give the transposes of the C34Matrix builders (under row vectors they turn by -angle). The
// builders, transforms and products it shares with the other affine kinds are those of
// matfam::CAffineMembers_.

#include <type_traits>

#include "quarn/math/34Matrix.h"
#include "quarn/math/4dVector.h"
#include "quarn/math/MatrixAlgebra.h"

class C34MatrixAL : public matfam::CAffineMembers_<C34MatrixAL> {
public:
    double m[4][4];

    C34MatrixAL() { SetIdentity(); }

    C34MatrixAL& SetIdentity() { return matfam::SetIdentity(*this); }
    // From a C34Matrix (copied) or a C34MatrixR (widened).
    template <matfam::Packed S> C34MatrixAL& operator=(const S& a) { return matfam::Assign(*this, a); }

    // Column 0 against a homogeneous vector, the translation weighted by its w.
    double ColumnDotVector(const C4dVector& v) const
    {
        return m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w;
    }

    // this = this * n (this applied first, then n); n affine or a 4x4, whose column 3 is
    // dropped from the result.
    template <matfam::Matrix N> C34MatrixAL& PostMultiply(const N& n) { return matfam::Multiply(*this, *this, n); }
};

static_assert(sizeof(C34MatrixAL) == 16 * sizeof(double) && std::is_trivially_copyable_v<C34MatrixAL>);
