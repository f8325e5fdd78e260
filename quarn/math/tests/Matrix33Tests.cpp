/*
 * Checks the linear 3x3 operations and the C34Matrix builders that set a linear part. Each test
 * fills a matrix from literals or from the general affine sample, runs an operation, and compares
 * the result with known numbers or with a second builder. Several destinations start with nonzero
 * contents, so an element that a builder leaves unwritten shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "quarn/math/tests/MatrixFamilyTestSupport.h"

namespace {

// The corner holds 10 where the counting pattern would put 9. That keeps the matrix invertible:
// the determinant is 1*2 - 2*(-2) + 3*(-3) = -3, and with 9 it would be 0.
C33MatrixL Sample33()
{
    C33MatrixL a;
    const double v[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a.m[r][c] = v[r][c];
    return a;
}

TEST(Matrix33, RowTimesMatrixAndMatrixTimesColumnInEveryForm)
{
    const C33MatrixL a = Sample33();
    C33MatrixAL al;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) al.m[r][c] = a.m[r][c];
    for (int r = 0; r < 3; ++r) al.m[r][3] = 1e300;  // never read

    // (1, 0, 0) picks row 0 through v * M, column 0 through M * v; (1, 1, 1) sums.
    C3dVector d;
    ExpectVec(a.TransformVector(C3dVector(1, 0, 0), d), 1, 2, 3);
    ExpectVec(a.TransformVector(C3dVector(1, 1, 1)), 12, 15, 19);
    ExpectVec(a.TransposeTransformVector(C3dVector(1, 0, 0), d), 1, 4, 7);
    ExpectVec(a.TransposeTransformVector(C3dVector(1, 1, 1)), 6, 15, 25);
    w3dC3VctR f;
    ExpectVec(a.TransformVector(w3dC3VctR(0, 1, 0), f), 4, 5, 6);
    ExpectVec(a.TransposeTransformVector(w3dC3VctR(0, 1, 0)), 2, 5, 8);

    // Four-component results carry w = 0 whatever they held.
    C4dVector d4(9, 9, 9, 9);
    ExpectVec4(a.TransformVector(C3dVector(0, 0, 1), d4), 7, 8, 10, 0);
    w3dCQuatR f4(9, 9, 9, 9);
    ExpectVec4(a.TransformVector(w3dC3VctR(0, 0, 1), f4), 7, 8, 10, 0);

    // The aligned matrix must give the same column sums as the packed one; one read of the 1e300
    // padding would swamp them.
    ExpectVec(al.TransformVector(C3dVector(1, 1, 1), d), 12, 15, 19);
    ExpectVec4(al.TransformVector(C3dVector(1, 1, 1), d4), 12, 15, 19, 0);
    ExpectVec(al.TransformVector(w3dC3VctR(1, 1, 1), f), 12, 15, 19);
    ExpectVec4(al.TransformVector(w3dC3VctR(1, 1, 1), f4), 12, 15, 19, 0);
}

TEST(Matrix33, DeterminantAndTranspose)
{
    C33MatrixL equalRows = Sample33();
    for (int c = 0; c < 3; ++c) equalRows.m[2][c] = equalRows.m[0][c];
    struct Case {
        const char* name;
        C33MatrixL m;
        double det;
    } cases[] = {{"identity", C33MatrixL(), 1}, {"sample", Sample33(), -3}, {"two equal rows", equalRows, 0}};
    // Exact comparison works because products and sums of integers this small are exact in double.
    for (const auto& c : cases) EXPECT_EQ(c.m.Determinant(), c.det) << c.name;

    C34Matrix out = AffineFrom<C34Matrix>(kGeneral);
    Sample33().GetTranspose(out);
    // The last row must come out zero although out held the translation (4, -5, 6) before the
    // call.
    ExpectSame44(out, AffineFrom<C34Matrix>({{1, 4, 7}, {2, 5, 8}, {3, 6, 10}, {0, 0, 0}}), 0);
}

TEST(Matrix33, ColumnAxisRotationIsTheTransposeOfTheSceneBuilder)
{
    C34Matrix column = AffineFrom<C34Matrix>(kGeneral);
    column.SetAxisRotationColumn(C3dVector(0, 0, 1), kPi / 2);
    ExpectSame44(column, AffineFrom<C34Matrix>({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}}));

    // Against the scene's builder for a general axis and angle, also for a float axis.
    const C3dVector axis(0.48, -0.6, 0.64);
    C34Matrix scene, transposed;
    C34Matrix::SetAxisRotation(axis, 0.7, scene);
    column.SetAxisRotationColumn(axis, 0.7);
    C33MatrixL linear;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) linear.m[r][c] = scene.m[r][c];
    linear.GetTranspose(transposed);
    ExpectSame44(column, transposed, 1e-15);
    C34Matrix fromFloat;
    fromFloat.SetAxisRotationColumn(w3dC3VctR(0.48f, -0.6f, 0.64f), 0.7);
    // Rounding the axis components to float shifts them by up to about 3e-8, hence the wider
    // tolerance.
    ExpectSame44(fromFloat, transposed, 1e-7);

    // The axis is used as given: doubling it changes the matrix.
    C34Matrix doubled;
    doubled.SetAxisRotationColumn(C3dVector(0, 0, 2), kPi / 2);
    // With cos = 0 the diagonal term cos + (1 - cos) * z * z becomes 2 * 2 = 4, where a unit axis
    // gives 1.
    EXPECT_NEAR(doubled.m[2][2], 4, 1e-15);
}

TEST(Matrix33, QuaternionAndRowBuildersClearTheTranslation)
{
    const w3dCQuatR qr(0.1f, -0.3f, 0.5f, 0.8f);  // not a unit quaternion: used as it stands
    w3dCQuatL ql;
    // Widening float to double is exact, so both builders start from the same four values.
    ql.x = qr.x;
    ql.y = qr.y;
    ql.z = qr.z;
    ql.w = qr.w;
    C34Matrix fromFloat = AffineFrom<C34Matrix>(kGeneral), fromDouble;
    fromFloat.SetQuaternion(qr);
    fromDouble.SetQuaternion(ql);
    ExpectSame44(fromFloat, fromDouble, 1e-15);

    C34Matrix rows = AffineFrom<C34Matrix>(kGeneral);
    rows.SetLinearRows(C3dVector(1, 2, 3), C3dVector(4, 5, 6), C3dVector(7, 8, 9));
    ExpectSame44(rows, AffineFrom<C34Matrix>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0}}), 0);
    rows = AffineFrom<C34Matrix>(kGeneral);
    rows.SetLinearRows(w3dC3VctR(0.1f, 2, 3), w3dC3VctR(4, 5, 6), w3dC3VctR(7, 8, 9));
    // double(0.1f) differs from the double 0.1, so this shows that the float is widened unchanged.
    EXPECT_EQ(rows.m[0][0], double(0.1f));
    EXPECT_EQ(rows.m[3][2], 0);
}

}  // namespace
