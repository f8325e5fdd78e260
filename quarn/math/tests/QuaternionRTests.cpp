/*
 * Checks the single-precision quaternion w3dCQuatR, using the double w3dCQuatL as its reference.
 * Expected values come from double products and rotations or from worked numbers, and are compared
 * within a few float rounding steps, or exactly where no rounding can occur. A rotation by an
 * angle is stored as the axis times the sine of half the angle, with the cosine in w. The tests
 * also fix what a refused call leaves behind, which differs from method to method, and the last
 * one borrows the global random seed and puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fulcrum/core/Random.h"
#include "quarn/math/33MatrixL.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/34MatrixAR.h"
#include "quarn/math/34MatrixR.h"
#include "quarn/math/4dVector.h"
#include "quarn/math/Quaternion.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Works for both precisions, since the components widen to double. The default tolerance is under
// two float steps at 1.
template <class Q>
void ExpectQuatR(const Q& q, double x, double y, double z, double w, double tol = 2e-7)
{
    EXPECT_NEAR(q.x, x, tol) << q;
    EXPECT_NEAR(q.y, y, tol) << q;
    EXPECT_NEAR(q.z, z, tol) << q;
    EXPECT_NEAR(q.w, w, tol) << q;
}

w3dCQuatL Rotation(double ax, double ay, double az, double angle)
{
    w3dCQuatL q;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so needs a void function.
    EXPECT_TRUE(q.Set(ax, ay, az, angle));
    return q;
}

// The double product a * b, the reference of every single-precision product.
w3dCQuatL Product(w3dCQuatL a, const w3dCQuatL& b)
{
    return ComposeQuaternion(a, b);
}

w3dCQuatL Widened(const w3dCQuatR& q)
{
    w3dCQuatL l;
    l.x = q.x, l.y = q.y, l.z = q.z, l.w = q.w;
    return l;
}

// The linear part of the rotation matrix of q, copied into a 3x3 matrix of any kind.
template <class M>
M LinearPartOf(const w3dCQuatL& q)
{
    C34Matrix full;
    full.SetQuaternion(q);
    M m;
    // The unary plus turns the element into a plain value, so decltype gives float or double and
    // not a reference, and the cast fits each matrix type.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = decltype(+m.m[0][0])(full.m[r][c]);
    return m;
}

TEST(QuaternionFromMatrix, TheTraceFormulaRecoversTheRotationFromEveryMatrixKind)
{
    // Both rotations have a positive trace, 1 + 2 cos(0.9) = 2.24 and 3, so a formula that divides
    // by w is well conditioned here.
    const w3dCQuatL q = Rotation(1, 2, 2, 0.9);
    const w3dCQuatL identity;
    for (const w3dCQuatL& expected : {q, identity}) {
        w3dCQuatL l;
        // SetFromMatrix33 must reset turns to 0, whereas C34Matrix::GetQuaternion leaves that
        // member alone.
        l.turns = 3;
        ExpectQuatR(l.SetFromMatrix33(LinearPartOf<C33MatrixL>(expected)), expected.x, expected.y, expected.z,
                    expected.w, 1e-15);
        EXPECT_EQ(l.turns, 0.0f);
        ExpectQuatR(l.SetFromMatrix33(LinearPartOf<C33MatrixAL>(expected)), expected.x, expected.y, expected.z,
                    expected.w, 1e-15);
        // The matrix elements are already rounded to float, so even a double result can be no
        // better than about 1e-6.
        ExpectQuatR(l.SetFromMatrix33(LinearPartOf<C33MatrixR>(expected)), expected.x, expected.y, expected.z,
                    expected.w, 1e-6);
        ExpectQuatR(l.SetFromMatrix33(LinearPartOf<C33MatrixAR>(expected)), expected.x, expected.y, expected.z,
                    expected.w, 1e-6);
        w3dCQuatR r;
        ExpectQuatR(r.SetFromMatrix33(LinearPartOf<C33MatrixL>(expected)), expected.x, expected.y, expected.z,
                    expected.w);
        ExpectQuatR(r.SetFromMatrix33(LinearPartOf<C33MatrixAR>(expected)), expected.x, expected.y, expected.z,
                    expected.w, 1e-6);
    }
}

TEST(QuaternionR, HamiltonProductsInEveryMixOfPrecisions)
{
    // The unit products: i j = k, j k = i, k i = j, j i = -k.
    const w3dCQuatR i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    const struct {
        w3dCQuatR a, b, ab;
    } units[] = {{i, j, k}, {j, k, i}, {k, i, j}, {j, i, w3dCQuatR(0, 0, -1, 0)}, {i, i, w3dCQuatR(0, 0, 0, -1)}};
    for (const auto& c : units) {
        w3dCQuatR p = c.a;
        // Multiply puts its operand behind: p becomes p * b. The order matters, as i j = k but j i
        // = -k.
        p.Multiply(c.b);
        ExpectQuatR(p, c.ab.x, c.ab.y, c.ab.z, c.ab.w, 0);
    }

    const w3dCQuatL a = Rotation(1, -2, 0.5, 0.7), b = Rotation(0.3, 1, 1, -1.9);
    const w3dCQuatR ar(a), br(b);
    const w3dCQuatL ab = Product(a, b);
    w3dCQuatR p;
    ExpectQuatR(p.SetProduct(a, b), ab.x, ab.y, ab.z, ab.w);
    ExpectQuatR(p.SetProduct(a, br), ab.x, ab.y, ab.z, ab.w);
    ExpectQuatR(p.SetProduct(ar, b), ab.x, ab.y, ab.z, ab.w);
    p = ar;
    ExpectQuatR(p.Multiply(b), ab.x, ab.y, ab.z, ab.w);
    p = ar;
    ExpectQuatR(p.Multiply(br), ab.x, ab.y, ab.z, ab.w);
    p = ar;
    // An operand may be the result.
    ExpectQuatR(p.SetProduct(p, b), ab.x, ab.y, ab.z, ab.w);

    // RotateBy puts the new rotation in front.
    const w3dCQuatL ba = Product(b, a);
    p = ar;
    p.RotateBy(C3dVector(0.3, 1, 1), -1.9);
    ExpectQuatR(p, ba.x, ba.y, ba.z, ba.w);
    p = ar;
    p.RotateBy(w3dC3VctR(0.3f, 1, 1), -1.9f);
    ExpectQuatR(p, ba.x, ba.y, ba.z, ba.w);
}

TEST(QuaternionR, PrincipalTurnsComposeTheAxisRotationAndKeepTheNorm)
{
    const w3dCQuatL q = Rotation(1, -2, 0.5, 0.7);
    const double angle = 1.3;
    w3dCQuatL about[3];
    // Codes 0, 1 and 2 stand for X, Y and Z.
    for (uint8_t code = 0; code < 3; ++code)
        about[code].SetAxisRotation(code, angle);
    // Z in front of q; Y and X behind it.
    const struct {
        // A member function pointer lets one loop run the three turns, each with its own expected
        // product.
        void (w3dCQuatR::*turn)(float);
        w3dCQuatL expected;
    } cases[] = {{&w3dCQuatR::RotateZ, Product(about[2], q)},
                 {&w3dCQuatR::RotateY, Product(q, about[1])},
                 {&w3dCQuatR::RotateX, Product(q, about[0])}};
    for (const auto& c : cases) {
        w3dCQuatR r(q);
        (r.*c.turn)(float(angle));
        ExpectQuatR(r, c.expected.x, c.expected.y, c.expected.z, c.expected.w);
        // A product of unit quaternions has unit norm, so the turns need no renormalising.
        EXPECT_NEAR(r.SquaredNorm(), 1.0f, 1e-6f);
    }
}

TEST(QuaternionR, AxisAngleForms)
{
    w3dCQuatR q;
    // Half of pi gives sine 1 and cosine 0, so the Y axis itself appears with w = 0.
    ExpectQuatR(q.SetAxisRotation(1, float(kPi)), 0, 1, 0, 0);
    q = w3dCQuatR(7, 8, 9, 0);
    q.SetAxisRotation(3, 1.0f);
    // An unknown code writes only w.
    ExpectQuatR(q, 7, 8, 9, std::cos(0.5));

    EXPECT_TRUE(q.Set(0, 0, 2, float(kPi)));
    ExpectQuatR(q, 0, 0, 1, 0);
    // A refused Set still writes: w gets the cosine and the axis goes in as given, without the
    // sine. Multiplied by sin(0.5) it would be 2.4e-7, which the tight tolerance tells apart from
    // 5e-7.
    EXPECT_FALSE(q.Set(0, 0, 5e-7f, 1.0f));
    // The axis stays unscaled below 1e-6.
    ExpectQuatR(q, 0, 0, 5e-7, std::cos(0.5f), 1e-9);
    // The length is 5, so the axis is (0.6, 0, 0.8), and the angle 2 is halved to 1.
    EXPECT_TRUE(q.SetFromVector(C3dVector(3, 0, 4), 2.0));
    ExpectQuatR(q, 0.6 * std::sin(1.0), 0, 0.8 * std::sin(1.0), std::cos(1.0));
    EXPECT_TRUE(q.SetFromVector(w3dC3VctR(0, -2, 0), 1.0f));
    ExpectQuatR(q, 0, -std::sin(0.5), 0, std::cos(0.5));

    // Takes the half angle as it is, 0.25 and not 0.125. Callers must pass a unit vector to get a
    // unit quaternion.
    q.SetFromHalfAngle(w3dC3VctR(0, 2, 0), 0.25f);
    // The vector is not normalised.
    ExpectQuatR(q, 0, 2 * std::sin(0.25), 0, std::cos(0.25));
}

TEST(QuaternionR, InversesScalingAndAccessors)
{
    // (1, 2, 2, 4) has squared norm 25.
    const w3dCQuatR q(1, 2, 2, 4);
    w3dCQuatR inverse;
    // The inverse is the conjugate (-1, -2, -2, 4) divided by the squared norm 25.
    ASSERT_TRUE(inverse.SetInverseOf(q));
    ExpectQuatR(inverse, -0.04, -0.08, -0.08, 0.16);
    w3dCQuatL ql = Widened(q);
    ASSERT_TRUE(inverse.SetInverseOf(ql));
    ExpectQuatR(inverse, -0.04, -0.08, -0.08, 0.16);
    w3dCQuatR inPlace = q;
    ASSERT_TRUE(inPlace.Invert());
    ExpectQuatR(inPlace, -0.04, -0.08, -0.08, 0.16);
    w3dCQuatL wide;
    ASSERT_TRUE(wide.SetInverseOf(q));
    ExpectQuatR(wide, -0.04, -0.08, -0.08, 0.16, 1e-15);

    // Too small a norm leaves the target as it was: 1e-6 in single, 1e-10 in double precision.
    const w3dCQuatR small(0, 0, 0, 3e-4f);  // squared norm 9e-8
    w3dCQuatR kept(1, 2, 3, 4);
    // The squared norm 9e-8 lies between the two limits, so the float target refuses it even from
    // a double source, while the double target below accepts it. On failure the target keeps its
    // old value and must not be taken for an inverse.
    EXPECT_FALSE(kept.SetInverseOf(small));
    EXPECT_FALSE(kept.SetInverseOf(Widened(small)));
    ExpectQuatR(kept, 1, 2, 3, 4, 0);
    w3dCQuatR tooSmall = small;
    EXPECT_FALSE(tooSmall.Invert());
    EXPECT_TRUE(wide.SetInverseOf(small)) << "the double inverse has the wider range";
    // 1e-6 squared is 1e-12, below the double limit as well.
    EXPECT_FALSE(wide.SetInverseOf(w3dCQuatR(0, 0, 0, 1e-6f)));

    w3dCQuatR s = q;
    // Divides by the squared norm 25, not by the length 5, and does not conjugate. The returned
    // pointer leads to w, 4 / 25 = 0.16.
    EXPECT_FLOAT_EQ(*s.ScaleByInverseNorm(), 0.16f);
    ExpectQuatR(s, 0.04, 0.08, 0.08, 0.16);
    EXPECT_EQ(s.W(), &s.w);
    EXPECT_EQ(&s.Self(), &s);

    s = q;
    // The axis methods leave w alone, so the result is in general no longer a unit quaternion.
    s.ScaleAxis(2);
    ExpectQuatR(s, 2, 4, 4, 4, 0);
    s.DivideAxis(4);
    ExpectQuatR(s, 0.5, 1, 1, 4, 0);
    s.SetScaledAxis(3, q);
    ExpectQuatR(s, 3, 6, 6, 4, 0);
    s.SetScaledAxis(0.5f, ql);
    ExpectQuatR(s, 0.5, 1, 1, 4, 0);
    ExpectQuatR(w3dCQuatR::ConjugateOf(ql), -1, -2, -2, 4, 0);
}

TEST(QuaternionR, SingleSlerpHasNoHemisphereCorrectionAndStopsAtOppositeEnds)
{
    const w3dCQuatL identity;
    const w3dCQuatL aboutZ = Rotation(0, 0, 1, 1.2);
    const w3dCQuatR r0(identity), r1(aboutZ);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const double h = 0.6 * t;  // the rotation by t x 1.2 about Z
        w3dCQuatR s;
        s.Slerp(t, identity, aboutZ);
        ExpectQuatR(s, 0, 0, std::sin(h), std::cos(h));
        s.Slerp(t, identity, r1);
        ExpectQuatR(s, 0, 0, std::sin(h), std::cos(h));
        s.Slerp(t, r0, aboutZ);
        ExpectQuatR(s, 0, 0, std::sin(h), std::cos(h));
        s.Slerp(t, r0, r1);
        ExpectQuatR(s, 0, 0, std::sin(h), std::cos(h));
    }
    // Opposite ends: nothing written; equal ends: q0.
    w3dCQuatR s(9, 9, 9, 9);
    s.Slerp(0.5f, r1, w3dCQuatR(-r1.x, -r1.y, -r1.z, -r1.w));
    ExpectQuatR(s, 9, 9, 9, 9, 0);
    s.Slerp(0.5f, r1, r1);
    ExpectQuatR(s, r1.x, r1.y, r1.z, r1.w, 0);
    // No correction to the near hemisphere: the long way round from identity to -q1.
    s.Slerp(0.5f, r0, w3dCQuatR(-r1.x, -r1.y, -r1.z, -r1.w));
    EXPECT_LT(s.z, 0.0f);
}

TEST(QuaternionR, RandomRotationsDrawThreeNumbersFromTheGlobalSeed)
{
    // The seed is global state shared with other code, so it is put back at the end. The checks in
    // between are EXPECTs, since a failing ASSERT would return before that.
    const CRndSeed saved = CRandom::gs;
    CRandom::gs.SetSeed(777u);
    // The copy replays the numbers SetRandom will draw. The second is drawn and dropped so that r3
    // is the third.
    CRndSeed copy = CRandom::gs;
    const float r1 = CRandom::real_(copy);
    CRandom::real_(copy);
    const float r3 = CRandom::real_(copy);
    w3dCQuatR q;
    q.SetRandom();
    EXPECT_FLOAT_EQ(q.z, r1 * std::sin(std::numbers::pi_v<float> * r3));
    // Both generators must now give the same next number, so SetRandom drew neither more nor fewer
    // than three.
    EXPECT_EQ(CRandom::uint32_(CRandom::gs), CRandom::uint32_(copy));
    for (int i = 0; i < 100; ++i) {
        q.SetRandom();
        EXPECT_NEAR(q.SquaredNorm(), 1.0f, 1e-6f);
        // z is r1 * sin(pi * r3), which cannot be negative for draws between 0 and 1.
        EXPECT_GE(q.z, 0.0f);
    }
    CRandom::gs = saved;
}

}  // namespace
