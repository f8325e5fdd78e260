#pragma once
// The single-precision row-aligned matrices of the matrix family: C34MatrixAR, sixteen floats
// in four rows of four, and C33MatrixAR, three rows of four floats (the fourth of a row never
// read). In a C34MatrixAR columns 0-2 of rows 0-2 are the linear part, of row 3 the
// translation; column 3 is not part of the value: every member that writes the whole matrix
// sets it to (0, 0, 0, 1), so the storage is the 4x4 of the transform, and none reads it.
//
// The conventions are those of C34MatrixR: p' = p * M, SetProduct(x, y) applies y first, the
// rotation builders give the transposed rotation, elements are stored as floats with double
// operands read at their own precision. The members shared with the other affine kinds are
// those of matfam::CAffineMembers_.

#include <type_traits>

#include "quarn/math/4dVector.h"
#include "quarn/math/MatrixAlgebra.h"

class C33MatrixAR {
public:
    float m[3][4];

    C33MatrixAR() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}} {}

    // v * M: C3dVector or w3dC3VctR into the same type or into a C4dVector or w3dCQuatR (w = 0).
    template <matfam::Vector3 In, matfam::AnyVector Out>
        requires matfam::SamePrecision<In, Out>
    Out& TransformVector(const In& v, Out& out) const
    {
        return matfam::LinearTimes(*this, v, out);
    }
};

class C34MatrixAR : public matfam::CAffineMembers_<C34MatrixAR> {
public:
    float m[4][4];

    C34MatrixAR() { SetIdentity(); }

    C34MatrixAR& SetIdentity() { return matfam::SetIdentity(*this); }
    // From a C34Matrix (rounded) or a C34MatrixR (copied).
    template <matfam::Packed S> C34MatrixAR& operator=(const S& a) { return matfam::Assign(*this, a); }

    // this = this * n (n applied after this); n affine or a 4x4, whose column 3 is dropped.
    template <matfam::Matrix N> C34MatrixAR& PostMultiply(const N& n) { return matfam::Multiply(*this, *this, n); }
};

static_assert(sizeof(C34MatrixAR) == 16 * sizeof(float) && std::is_trivially_copyable_v<C34MatrixAR>);
