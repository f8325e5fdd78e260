/*
 * Checks the double-precision C34Matrix and its helper functions with worked values and with
 * identities such as a matrix times its inverse. Points are row vectors with the translation in
 * row 3, and SetProduct(a, b) applies a first. A default C34Matrix is the identity, and builders
 * that return the matrix are chained in the order in which their steps act on a point. The turning
 * sense differs between the appended rotations and the Euler and axis builders, so several tests
 * pin it down with quarter turns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fulcrum/core/Vector.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/Quaternion.h"

namespace {

constexpr double kMatrixPi = std::numbers::pi;

void MatrixExpectNear(const C3dVector& v, const C3dVector& e, double tol = 1e-12)
{
    EXPECT_NEAR(v.x, e.x, tol) << v << " vs " << e;
    EXPECT_NEAR(v.y, e.y, tol) << v << " vs " << e;
    EXPECT_NEAR(v.z, e.z, tol) << v << " vs " << e;
}

void MatrixExpectNear(const C34Matrix& a, const C34Matrix& b, double tol = 1e-12)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << a << "\nvs " << b;
}

// Builds a matrix from its rows; the translation is zero unless given.
C34Matrix MatrixRows(C3dVector r0, C3dVector r1, C3dVector r2, C3dVector t = C3dVector())
{
    C34Matrix a;
    // The addresses of the by-value parameters stay valid until the function returns.
    const C3dVector* rows[4] = {&r0, &r1, &r2, &t};
    for (int r = 0; r < 4; ++r) {
        a.m[r][0] = rows[r]->x;
        a.m[r][1] = rows[r]->y;
        a.m[r][2] = rows[r]->z;
    }
    return a;
}

// A general regular matrix: rotation, non-uniform scale, shear and translation.
C34Matrix General()
{
    C34Matrix a;
    a.SetEulerAnglesXYZ(C3dVector(0.4, -1.2, 2.3));
    a.ScaleColumns(1.5, -0.7, 2.0);
    C34Matrix shear = MatrixRows({1, 0, 0}, {0.3, 1, 0}, {-0.2, 0.6, 1}, {4, -5, 6});
    // The result overwrites the second operand, which SetProduct allows. The shear acts first, so
    // its translation (4, -5, 6) also goes through the rotation and scale. The determinant is 1.5
    // * -0.7 * 2 = -2.1, so this matrix mirrors as well.
    return a.SetProduct(shear, a);
}

C3dVector MatrixApply(const C34Matrix& a, const C3dVector& p)
{
    C3dVector out;
    return a.TransformPoint(p, out);
}

TEST(Matrix, IdentityAndItsTranslation)
{
    C34Matrix a;
    EXPECT_EQ(a, MatrixRows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    a = MatrixRows({2, 3, 4}, {5, 6, 7}, {8, 9, 1}, {1, 2, 3});
    C34Matrix b = a;
    // The flag decides whether the translation survives: true resets the linear part alone, false
    // resets everything.
    EXPECT_EQ(a.SetIdentity(true), MatrixRows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}));
    EXPECT_EQ(b.SetIdentity(false), C34Matrix());

    C34Matrix t = General();
    const C34Matrix before = t;
    t.ScaleColumns(2, 3, 4);
    // ScaleColumns leaves row 3 alone, so a translation already present is not scaled.
    EXPECT_EQ(t.m[3][1], before.m[3][1]);
    EXPECT_EQ(t.m[1][2], before.m[1][2] * 4);
    t = before;
    t.Translate(1, 2, 3);
    EXPECT_EQ(t - before, MatrixRows({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}));
}

TEST(Matrix, ProductAppliesTheFirstOperandFirst)
{
    C34Matrix t;
    t.Translate(1, 0, 0);
    C34Matrix r;
    r.RotateZ(kMatrixPi / 2);
    C34Matrix tr, rt;
    // In tr the origin moves to (1, 0, 0) and is then turned to (0, -1, 0). In rt the turn leaves
    // it in place and the shift comes last.
    tr.SetProduct(t, r);
    rt.SetProduct(r, t);
    MatrixExpectNear(MatrixApply(tr, C3dVector()), C3dVector(0, -1, 0));
    MatrixExpectNear(MatrixApply(rt, C3dVector()), C3dVector(1, 0, 0));

    // Every form of the product gives the same bits, whatever storage it writes into.
    const C34Matrix a = General();
    C34Matrix b;
    b.SetEulerAnglesXYZ(C3dVector(1, 2, 3)).Translate(7, 8, 9);
    C34Matrix separate;
    separate.SetProduct(a, b);
    // All of these mean a first, then b: PostMultiply adds its operand after the matrix,
    // PreMultiply before it, which is why pre starts from b. The first two write over one of their
    // own operands.
    C34Matrix intoFirst = a, intoSecond = b, times = a, post = a, pre = b;
    intoFirst.SetProduct(intoFirst, b);
    intoSecond.SetProduct(a, intoSecond);
    times *= b;
    post.PostMultiply(b);
    pre.PreMultiply(a);
    C34Matrix raw;
    AffineProduct43(a.m, b.m, raw.m);
    // Exact equality is asked for, so the forms must also round alike.
    for (const C34Matrix* m : {&intoFirst, &intoSecond, &times, &post, &pre, &raw}) EXPECT_EQ(*m, separate);
    MatrixExpectNear(MatrixApply(separate, C3dVector(1, -2, 3)), MatrixApply(b, MatrixApply(a, C3dVector(1, -2, 3))));
}

TEST(Matrix, ElementaryRotationsAndEulerBuilderSenses)
{
    struct Case {
        const char* name;
        C34Matrix m;
        C3dVector in, out;
    };
    C34Matrix rx, ry, rz, ex, ez;
    rx.RotateX(kMatrixPi / 2);
    ry.RotateY(kMatrixPi / 2);
    rz.RotateZ(kMatrixPi / 2);
    ex.SetEulerAnglesXYZ(C3dVector(kMatrixPi / 2, 0, 0));
    ez.SetEulerAnglesXYZ(C3dVector(0, 0, kMatrixPi / 2));
    // RotateZ takes +X to -Y while the Euler builder takes it to +Y, and about X the two differ in
    // the same way. RotateY takes +Z to +X, the right-handed sense, unlike RotateX and RotateZ.
    // The sense therefore has to be looked up for each axis and cannot be carried over from
    // another.
    const Case cases[] = {
        {"RotateX", rx, {0, 1, 0}, {0, 0, -1}},
        {"RotateY", ry, {0, 0, 1}, {1, 0, 0}},
        {"RotateZ", rz, {1, 0, 0}, {0, -1, 0}},
        {"EulerX", ex, {0, 1, 0}, {0, 0, 1}},
        {"EulerZ", ez, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixExpectNear(MatrixApply(c.m, c.in), c.out);
    }
    // Appended rotations turn the translation too.
    C34Matrix moved;
    moved.Translate(1, 0, 0).RotateZ(kMatrixPi / 2);
    MatrixExpectNear(MatrixApply(moved, C3dVector()), C3dVector(0, -1, 0));
}

TEST(Matrix, EulerAnglesReadBack)
{
    // With y at plus or minus pi/2 the X and Z turns share one axis, so just their difference or
    // sum can be recovered. It is returned in x with z = 0: 0.9 - 0.4 = 0.5, or 0.9 + 0.4 = 1.3.
    // In the last case -2.5 - 1.0 = -3.5 is brought into range by adding 2 pi, giving about 2.78.
    struct Case {
        C3dVector set, expected;
    } cases[] = {
        {{0.3, -0.7, 1.1}, {0.3, -0.7, 1.1}},
        {{0.9, kMatrixPi / 2, 0.4}, {0.5, kMatrixPi / 2, 0}},      // gimbal lock: x - z
        {{0.9, -kMatrixPi / 2, 0.4}, {1.3, -kMatrixPi / 2, 0}},    // x + z
        {{-2.5, kMatrixPi / 2, 1.0}, {-3.5 + 2 * kMatrixPi, kMatrixPi / 2, 0}},  // kept within (-pi, pi]
    };
    for (const auto& c : cases) {
        C34Matrix a;
        a.SetEulerAnglesXYZ(c.set);
        C3dVector out;
        MatrixExpectNear(a.GetEulerAnglesXYZ(out), c.expected);
    }

    // Z, X, Y order: M = Rz(z) * Rx(x) * Ry(y).
    C34Matrix rz, rx, ry, zxy;
    rz.SetEulerAnglesXYZ(C3dVector(0, 0, 1.1));
    rx.SetEulerAnglesXYZ(C3dVector(0.3, 0, 0));
    ry.SetEulerAnglesXYZ(C3dVector(0, -0.7, 0));
    // The Z turn acts first and the Y turn last. The angles still come back in the x, y and z
    // slots, whatever the order of the turns.
    zxy.SetProduct(rz, rx).PostMultiply(ry);
    C3dVector out;
    MatrixExpectNear(zxy.GetEulerAnglesZXY(out), C3dVector(0.3, -0.7, 1.1));
    // This element is minus the sine of x. Rounding can push it past 1, where an unlimited arcsine
    // would give NaN; the limit gives exactly pi/2.
    zxy.m[2][1] = -1.0000000001;
    zxy.GetEulerAnglesZXY(out);
    EXPECT_EQ(out.x, kMatrixPi / 2);

    // A sine just past 1 is limited and reads back through the locked case.
    C34Matrix past;
    past.m[0][2] = -1.0000000001;
    past.GetEulerAnglesXYZ(out);
    EXPECT_EQ(out.y, kMatrixPi / 2);
    EXPECT_FALSE(std::isnan(out.x));
}

TEST(Matrix, QuaternionsGoInAndOut)
{
    w3dCQuatL q;
    q.flip = 1;
    q.turns = 2.5f;
    C34Matrix().GetQuaternion(q);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.w, 1);
    EXPECT_EQ(q.flip, 1);  // only x, y, z, w are written
    EXPECT_EQ(q.turns, 2.5f);

    // A half turn about X has trace -1, so w is 0 and cannot serve as a divisor; the read-back has
    // to start from the largest diagonal element.
    MatrixRows({1, 0, 0}, {0, -1, 0}, {0, 0, -1}).GetQuaternion(q);
    EXPECT_EQ(q.x, 1);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 0);
    EXPECT_EQ(q.w, 0);

    // Rotation about Z builds the same matrix as RotateZ on the identity.
    const double a = 0.8;
    w3dCQuatL zq;
    // Quaternions hold the half angle: 0.4 for a turn of 0.8.
    zq.z = std::sin(a / 2);
    zq.w = std::cos(a / 2);
    C34Matrix fromQ, rz;
    fromQ.SetQuaternion(zq);
    rz.RotateZ(a);
    MatrixExpectNear(fromQ, rz, 1e-15);

    // Round trips through every branch of the read-back (trace >= 0 and each largest axis).
    const C3dVector axes[] = {{1, 2, 3}, {1, 0.1, 0.1}, {0.1, 1, 0.2}, {0.1, 0.2, 1}};
    // The trace is 1 + 2 cos(angle): about 2.91, 0.17 and -0.98 for the three angles. Just the
    // angle 3.0 reaches the branches chosen by the largest axis, which the four axes cover as Z,
    // X, Y and Z.
    for (const auto& axis : axes)
        for (double angle : {0.3, 2.0, 3.0}) {
            w3dCQuatL in, back;
            ASSERT_TRUE(in.SetFromVector(axis, angle));
            C34Matrix m;
            m.SetQuaternion(in).GetQuaternion(back);
            // q and -q are the same rotation, so the sign is matched through w before comparing.
            const double s = back.w * in.w < 0 ? -1 : 1;
            EXPECT_NEAR(back.x * s, in.x, 1e-14) << axis << ' ' << angle;
            EXPECT_NEAR(back.y * s, in.y, 1e-14);
            EXPECT_NEAR(back.z * s, in.z, 1e-14);
            EXPECT_NEAR(back.w * s, in.w, 1e-14);
        }
}

TEST(Matrix, AxisRotationIsRightHandedForRowVectors)
{
    C34Matrix r;
    // Sends +X to +Y, the opposite of RotateZ with the same angle.
    C34Matrix::SetAxisRotation(C3dVector(0, 0, 1), kMatrixPi / 2, r);
    MatrixExpectNear(MatrixApply(r, C3dVector(1, 0, 0)), C3dVector(0, 1, 0));
    // It matches the Euler builder about a principal axis.
    C34Matrix e;
    e.SetEulerAnglesXYZ(C3dVector(0.7, 0, 0));
    MatrixExpectNear(C34Matrix::SetAxisRotation(C3dVector(1, 0, 0), 0.7, r), e);

    // Turning v about v x w by a positive angle moves it away from w.
    C3dVector v(1, 0, 0);
    // v x w is +Z here, and a right-handed quarter turn about it would give (0, 1, 0), which is w
    // itself.
    RotateVectorAboutNormal(v, C3dVector(0, 1, 0), kMatrixPi / 2);
    MatrixExpectNear(v, C3dVector(0, -1, 0));

    // The float 4-vector form weighs the translation by w and keeps w.
    C34Matrix moved;
    moved.RotateZ(kMatrixPi / 2).Translate(1, 2, 3);
    // The turn gives (0, -1, 0), and w = 2 adds twice the translation: (0 + 2, -1 + 4, 0 + 6) =
    // (2, 3, 6).
    const C4Vector p = moved.TransformFloat4(C4Vector(1, 0, 0, 2));
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(p.y, 3);
    EXPECT_FLOAT_EQ(p.z, 6);
    EXPECT_EQ(p.w, 2);

    // The transposed transform dots the rows with the vector.
    C3dVector out;
    General().TransposeTransformVector(out, C3dVector(1, 0, 0));
    const C34Matrix g = General();
    MatrixExpectNear(out, C3dVector(g.m[0][0], g.m[1][0], g.m[2][0]));
}

TEST(Matrix, ScaleAlongNormalScalesTheDistanceFromThePlane)
{
    const C3dVector p(1, 2, 3), n(0, 0.6, 0.8);
    C34Matrix s;
    C34Matrix::SetScaleAlongNormal(p, n, 3.0, s);
    const C3dVector q(4, 5, 6);
    // q - p is (3, 3, 3), so the distance is 1.8 + 2.4 = 4.2 and becomes 12.6. The point moves by
    // 8.4 along n, which is (0, 5.04, 6.72). The normal has unit length.
    const double before = C3dVector::Dot(q - p, n);
    const C3dVector moved = MatrixApply(s, q);
    EXPECT_NEAR(C3dVector::Dot(moved - p, n), 3.0 * before, 1e-12);
    // Only the normal component changes.
    const C3dVector shift = moved - q;
    MatrixExpectNear(shift, C3dVector(0, 2 * before * 0.6, 2 * before * 0.8));
}

TEST(Matrix, FrameFromDirection)
{
    // The Y row follows the direction. For (0, 0, 1) the two settings of proper swap the X and Z
    // rows, which turns the determinant from -1 to 1. The vertical and the zero direction give the
    // identity instead.
    struct Case {
        C3dVector d;
        bool proper;
        C34Matrix expected;
    } cases[] = {
        {{0, -5, 0}, false, C34Matrix()},  // straight down still keeps +Y as the Y row
        {{0, 0, 0}, true, C34Matrix()},
        {{0, 0, 1}, false, MatrixRows({-1, 0, 0}, {0, 0, 1}, {0, -1, 0})},
        {{0, 0, 1}, true, MatrixRows({0, -1, 0}, {0, 0, 1}, {-1, 0, 0})},
    };
    for (const auto& c : cases) {
        // Starts from unrelated values, so an element that was not written would show up.
        C34Matrix out = General();
        EXPECT_EQ(BuildFrameFromDirection(c.d, out, c.proper), c.expected) << c.d << ' ' << c.proper;
    }
    C34Matrix f;
    for (bool proper : {false, true}) {
        BuildFrameFromDirection(C3dVector(1, 2, -3), f, proper);
        EXPECT_NEAR(f.Determinant(), proper ? 1.0 : -1.0, 1e-14);
        C3dVector y(f.m[1][0], f.m[1][1], f.m[1][2]);
        // A unit Y row along (1, 2, -3) gives the vector's full length, the square root of 1 + 4 +
        // 9.
        EXPECT_NEAR(C3dVector::Dot(y, C3dVector(1, 2, -3)), std::sqrt(14.0), 1e-14);
    }
}

TEST(Matrix, DeterminantAndInverse)
{
    C34Matrix a = MatrixRows({2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {10, 20, 30});
    EXPECT_EQ(a.Determinant(), 24.0);
    a.Translate(5, 5, 5);
    EXPECT_EQ(a.Determinant(), 24.0);

    const C34Matrix g = General();
    C34Matrix product;
    product.SetProduct(g, g.Inverse());
    MatrixExpectNear(product, C34Matrix(), 1e-12);
    product.SetProduct(g.Inverse(), g);
    MatrixExpectNear(product, C34Matrix(), 1e-12);
    EXPECT_NEAR(g.Determinant() * g.Inverse().Determinant(), 1.0, 1e-12);

    // The cofactors of the linear part are the transposed adjoint.
    const C34Matrix cof = g.Cofactors(), adj = g.Adjoint();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(cof.m[r][c], adj.m[c][r]);
    EXPECT_EQ(cof.m[3][0], 0.0);

    // A zero scale inverts to non-finite elements, without a trap.
    const C34Matrix flat = MatrixRows({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 1, 1});
    // Inverse reports no failure: with a determinant of 0 it returns infinities or NaN, so a
    // caller that may hold a flat matrix must test for that itself.
    const C34Matrix inv = flat.Inverse();
    bool anyNonFinite = false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) anyNonFinite |= !std::isfinite(inv.m[r][c]);
    EXPECT_TRUE(anyNonFinite);
}

// The cheap inverse of rotation times uniform scale, also in place; a zero first column gives
// the identity and false whatever the rest holds.
TEST(Matrix, InvertRotationScale)
{
    C34Matrix inv;
    ASSERT_TRUE(C34Matrix::InvertRotationScale(inv, MatrixRows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3})));
    MatrixExpectNear(inv, MatrixRows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, -2, -3}), 0.0);
    ASSERT_TRUE(C34Matrix::InvertRotationScale(inv, MatrixRows({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0})));
    MatrixExpectNear(inv, MatrixRows({0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}, {0, 0, 0}), 0.0);

    C34Matrix turned;
    turned.RotateY(0.7).ScaleColumns(3, 3, 3).Translate(4, -5, 6);
    // The source is also the destination here, so no source element may be overwritten before its
    // last use.
    C34Matrix self = turned, product;
    ASSERT_TRUE(C34Matrix::InvertRotationScale(self, self));
    product.SetProduct(turned, self);
    MatrixExpectNear(product, C34Matrix(), 1e-12);

    // Filled with nines to show that the failing call writes the identity over the whole matrix.
    inv = MatrixRows({9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9});
    EXPECT_FALSE(C34Matrix::InvertRotationScale(inv, MatrixRows({0, 5, 6}, {0, 7, 8}, {0, 1, 2}, {3, 4, 5})));
    MatrixExpectNear(inv, C34Matrix(), 0.0);
}

TEST(Matrix, ElementWiseArithmetic)
{
    const C34Matrix g = General();
    EXPECT_EQ(g * 2.0, 2.0 * g);
    EXPECT_EQ((g + g) - g, g);
    C34Matrix h = g;
    // Multiplying and dividing by a power of two is exact, so g must come back bit for bit.
    h *= 4.0;
    h /= 4.0;
    EXPECT_EQ(h, g);
    // Equality has no tolerance as wide as 1e-9.
    EXPECT_NE(g + 1e-9, g);
    // A multiplication by a rounded 1/3 could differ in the last bit from this division.
    EXPECT_EQ((g / 3.0).m[1][1], g.m[1][1] / 3.0);
}

}  // namespace
