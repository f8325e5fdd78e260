#pragma once
// Comparisons for the tests of the matrix family: any two matrices as 4x4 (an affine one with
// column 3 = (0, 0, 0, 1)), and vectors component by component.

#include <gtest/gtest.h>

#include <numbers>

#include "quarn/math/MatrixFamily.h"

constexpr double kPi = std::numbers::pi;

template <matfam::Matrix A, matfam::Matrix B> void ExpectSame44(const A& a, const B& b, double tol = 1e-12)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(matfam::At(a, r, c), matfam::At(b, r, c), tol) << "element " << r << c << "\n" << a << "\nvs " << b;
}

// Columns 0-2 only: the affine value of a product with a 4x4 whose column 3 was dropped.
template <matfam::Matrix A, matfam::Matrix B> void ExpectSameColumns012(const A& a, const B& b, double tol = 1e-12)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(matfam::At(a, r, c), matfam::At(b, r, c), tol) << "element " << r << c << "\n" << a << "\nvs " << b;
}

template <matfam::Matrix A> void ExpectIdentity(const A& a)
{
    ExpectSame44(a, C44MatrixT<double>(), 0.0);
}

// Every stored element, column 3 of a row-aligned affine matrix included.
template <matfam::Matrix A> void ExpectStorageIs44(const A& a)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < matfam::kColumns<A>; ++c) EXPECT_EQ(double(a.m[r][c]), matfam::At(a, r, c));
    if constexpr (matfam::SKind<A>::kAligned) {
        for (int r = 0; r < 4; ++r) EXPECT_EQ(a.m[r][3], r == 3 ? 1 : 0) << a;
    }
}

template <matfam::AnyVector V> void ExpectVec(const V& v, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(v.x, x, tol) << "x of (" << v.x << ", " << v.y << ", " << v.z << ")";
    EXPECT_NEAR(v.y, y, tol) << "y of (" << v.x << ", " << v.y << ", " << v.z << ")";
    EXPECT_NEAR(v.z, z, tol) << "z of (" << v.x << ", " << v.y << ", " << v.z << ")";
}
template <matfam::Vector4 V> void ExpectVec4(const V& v, double x, double y, double z, double w, double tol = 1e-12)
{
    ExpectVec(v, x, y, z, tol);
    EXPECT_NEAR(v.w, w, tol) << "w of " << v;
}

// Rows of a matrix from twelve values (rows 0-2 the linear part, row 3 the translation).
template <matfam::Affine M> M AffineFrom(const double (&v)[4][3])
{
    M a;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) a.m[r][c] = matfam::ElementOf<M>(v[r][c]);
    return a;
}

// A general regular affine matrix, exact in float: rotation-free shear, scale and translation.
inline constexpr double kGeneral[4][3] = {{2, 0.5, -1}, {0.25, 1.5, 0.75}, {-0.5, 1, 3}, {4, -5, 6}};

// The rotations an Euler order names first, second and third (0 = X, 1 = Y, 2 = Z), for orders 0-5;
// the matrix turns a point by the third first and the first last.
inline constexpr int kEulerNamed[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
