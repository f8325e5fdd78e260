/*
 * Multiplies and inverts 4x4 matrices held row by row, with the translation in elements 12 to 14.
 * InvertAffine ignores the last column of its input and leaves 0, 0, 0, 1 there, from the identity
 * it starts with.
 */
#pragma once
// Products and inverses of the scene kit's row-vector matrices.

#include <cmath>

#include "platform/SceneKit.h"

namespace scenekit {

inline XMatrix IdentityMatrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// With row vectors the product applies a first and b second.
inline XMatrix MultiplyMatrices(const XMatrix& a, const XMatrix& b)
{
    XMatrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[size_t(4 * r + k)] * b[size_t(4 * k + c)];
            out[size_t(4 * r + c)] = sum;
        }
    return out;
}

// The inverse of an affine matrix; the identity when its linear part is singular.
inline XMatrix InvertAffine(const XMatrix& m)
{
    const auto at = [&](int r, int c) { return m[size_t(4 * r + c)]; };
    const double c00 = at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1);
    const double c01 = at(1, 2) * at(2, 0) - at(1, 0) * at(2, 2);
    const double c02 = at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0);
    const double det = at(0, 0) * c00 + at(0, 1) * c01 + at(0, 2) * c02;
    // The finite test refuses NaN and infinity, which the size test alone would let through.
    if (!std::isfinite(det) || std::fabs(det) < 1e-300)
        return IdentityMatrix();
    const double inv = 1.0 / det;
    XMatrix out = IdentityMatrix();
    out[0] = c00 * inv;
    out[1] = (at(0, 2) * at(2, 1) - at(0, 1) * at(2, 2)) * inv;
    out[2] = (at(0, 1) * at(1, 2) - at(0, 2) * at(1, 1)) * inv;
    out[4] = c01 * inv;
    out[5] = (at(0, 0) * at(2, 2) - at(0, 2) * at(2, 0)) * inv;
    out[6] = (at(0, 2) * at(1, 0) - at(0, 0) * at(1, 2)) * inv;
    out[8] = c02 * inv;
    out[9] = (at(0, 1) * at(2, 0) - at(0, 0) * at(2, 1)) * inv;
    out[10] = (at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0)) * inv;
    // The old translation goes negated through the inverted linear part, so out[0] to out[10] must
    // be set first. A scale of 2 with an x translation of 4 gives 0.5 and -2.
    for (int c = 0; c < 3; ++c)
        out[size_t(12 + c)] = -(at(3, 0) * out[size_t(c)] + at(3, 1) * out[size_t(4 + c)] + at(3, 2) * out[size_t(8 + c)]);
    return out;
}

} // namespace scenekit
