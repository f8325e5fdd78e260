/*
 * Checks quaternion construction, interpolation, composition, inversion and random generation
 * through one component-wise comparison helper. Expected values come from half-angle sines and
 * cosines, from rotations about z, or from the 3x4 matrix product, which serves as an independent
 * reference for composition. Fields that a call should reset or leave alone are first given odd
 * values, so the later check can tell the two apart. The random test works on the global generator
 * and puts its state back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fulcrum/core/Random.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/Quaternion.h"

namespace {

constexpr double kQuaternionPi = std::numbers::pi;

// Compares each component within an absolute tolerance, so q and -q count as different although
// they describe the same rotation; the slerp tests rely on that sign. A tolerance of 0 demands
// equal values.
void ExpectQuat(const w3dCQuatL& q, double x, double y, double z, double w, double tol = 1e-15)
{
    EXPECT_NEAR(q.x, x, tol) << q;
    EXPECT_NEAR(q.y, y, tol) << q;
    EXPECT_NEAR(q.z, z, tol) << q;
    EXPECT_NEAR(q.w, w, tol) << q;
}

// Axis code 2 selects z, giving (0, 0, sin(angle/2), cos(angle/2)). Slerping between two such
// rotations just interpolates the angle, which makes the expected values easy to state.
w3dCQuatL AboutZ(double angle)
{
    w3dCQuatL q;
    q.SetAxisRotation(2, angle);
    return q;
}

TEST(Quaternion, PrincipalAxisRotations)
{
    w3dCQuatL q;
    q.turns = 3;
    q.SetAxisRotation(1, kQuaternionPi);
    ExpectQuat(q, 0, 1, 0, std::cos(kQuaternionPi / 2));
    EXPECT_EQ(q.turns, 0.0f);

    // Markers that an unknown axis code must leave in place; w still becomes the cosine of half
    // the angle, cos(0.5) for 1.0.
    q.x = 7;
    q.y = 8;
    q.z = 9;
    q.SetAxisRotation(3, 1.0);  // an unknown code writes only w
    ExpectQuat(q, 7, 8, 9, std::cos(0.5));
}

TEST(Quaternion, AxisAngleNormalisesTheAxisOrFails)
{
    w3dCQuatL q;
    // The axis has length 2 and is scaled to 1, so z is sin(pi/2) = 1. The computed cos(pi/2) is
    // about 6e-17 rather than 0, which still fits the 1e-16 tolerance.
    EXPECT_TRUE(q.Set(0, 0, 2, kQuaternionPi));
    ExpectQuat(q, 0, 0, 1, 0, 1e-16);

    const double zero = 0, one = 1;
    q.turns = 2;
    // Failure is not a no-op: w gets the half-angle cosine and the turn count is cleared, so a
    // caller that ignores the result holds a non-unit quaternion.
    EXPECT_FALSE(q.Set(zero, zero, zero, one));
    ExpectQuat(q, 0, 0, 0, std::cos(0.5), 0);
    EXPECT_EQ(q.turns, 0.0f);

    // An axis just inside the tolerance fails and keeps its unscaled components.
    EXPECT_FALSE(q.SetFromVector(C3dVector(0.5e-10, 0, 0), one));
    EXPECT_EQ(q.x, 0.5e-10);

    // A zero angle with a usable axis is a success; sin(0) clears the vector part and leaves the
    // identity.
    EXPECT_TRUE(q.Set(0, 0, 1, 0));
    ExpectQuat(q, 0, 0, 0, 1, 0);
}

TEST(Quaternion, SlerpWithAndWithoutExtraTurns)
{
    const double alpha = 1.2;
    const w3dCQuatL id, zq = AboutZ(alpha);
    w3dCQuatL r;
    const double t0 = 0, t1 = 1, half = 0.5;

    r.Slerp(t0, id, zq, 0);
    ExpectQuat(r, 0, 0, 0, 1);
    r.Slerp(t1, id, zq, 0);
    ExpectQuat(r, zq.x, zq.y, zq.z, zq.w);
    r.Slerp(half, id, zq, 0);
    const w3dCQuatL halfway = AboutZ(alpha / 2);
    ExpectQuat(r, halfway.x, halfway.y, halfway.z, halfway.w);

    // One extra turn: halfway is the rotation by pi + alpha / 2, the end is -q1.
    r.Slerp(half, id, zq, 1);
    // With one extra turn the full path is 2 pi + 1.2, so halfway is pi + 0.6. At the end the half
    // angle is pi + 0.6, which negates both sine and cosine and yields -q1.
    const w3dCQuatL turned = AboutZ(kQuaternionPi + alpha / 2);
    ExpectQuat(r, turned.x, turned.y, turned.z, turned.w, 1e-14);
    r.Slerp(t1, id, zq, 1);
    ExpectQuat(r, -zq.x, -zq.y, -zq.z, -zq.w, 1e-14);

    // The far hemisphere is taken through the near one: t = 1 gives -q1.
    w3dCQuatL negated = zq;
    negated.z = -zq.z;
    negated.w = -zq.w;
    negated.x = negated.y = 0;
    r.Slerp(t1, id, negated, 0);
    ExpectQuat(r, -negated.x, -negated.y, -negated.z, -negated.w, 1e-15);
}

TEST(Quaternion, SlerpOfOppositeEndsStaysAtTheStart)
{
    w3dCQuatL q0;
    ASSERT_TRUE(q0.SetFromVector(C3dVector(1, 2, 3), 0.9));
    // q1 is the same rotation as q0 with all signs flipped, so there is no arc to travel: every t
    // in the loop, 1.0 included, must give q0 and not q1.
    w3dCQuatL q1 = q0;
    q1.x = -q0.x;
    q1.y = -q0.y;
    q1.z = -q0.z;
    q1.w = -q0.w;
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        w3dCQuatL r;
        r.flip = 1;
        r.turns = 4;
        r.Slerp(t, q0, q1, 0);
        ExpectQuat(r, q0.x, q0.y, q0.z, q0.w, 1e-15);
        EXPECT_EQ(r.flip, 1);  // neither flag nor turns are written
        EXPECT_EQ(r.turns, 4.0f);
    }
    // The result may be one of the ends.
    w3dCQuatL a = AboutZ(0.4);
    // Output and first end are the same object, so both ends must be read before a component is
    // overwritten. Halfway from 0.4 to 1.2 is 0.8.
    a.Slerp(0.5, a, AboutZ(1.2), 0);
    const w3dCQuatL mid = AboutZ(0.8);
    ExpectQuat(a, mid.x, mid.y, mid.z, mid.w);
}

TEST(Quaternion, ComposingMatchesTheMatrixProduct)
{
    w3dCQuatL a, b;
    ASSERT_TRUE(a.SetFromVector(C3dVector(1, -2, 0.5), 0.7));
    ASSERT_TRUE(b.SetFromVector(C3dVector(0.3, 1, 1), -1.9));
    C34Matrix ma, mb, product, composed;
    ma.SetQuaternion(a);
    mb.SetQuaternion(b);
    product.SetProduct(ma, mb);
    // ComposeQuaternion writes its result into its first argument and returns it, so a copy is
    // passed and ab holds the product for the RotateBy check below.
    w3dCQuatL ab = a;
    composed.SetQuaternion(ComposeQuaternion(ab, b));
    // Only the three rotation rows are compared.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(composed.m[r][c], product.m[r][c], 1e-15);

    // RotateBy puts the new rotation in front and resets the turn count.
    w3dCQuatL rotated = b;
    rotated.turns = 2;
    rotated.RotateBy(C3dVector(1, -2, 0.5), 0.7);
    ExpectQuat(rotated, ab.x, ab.y, ab.z, ab.w, 1e-15);
    EXPECT_EQ(rotated.turns, 0.0f);
}

TEST(Quaternion, InverseAndNorms)
{
    w3dCQuatL q;
    ASSERT_TRUE(q.SetFromVector(C3dVector(2, 1, 0), 1.0));
    w3dCQuatL inv = q;
    ASSERT_TRUE(inv.Invert());
    ComposeQuaternion(inv, q);
    ExpectQuat(inv, 0, 0, 0, 1);

    w3dCQuatL tiny;
    // Too small to invert: the call reports failure and must leave w as it was.
    tiny.w = 1e-6;  // squared norm 1e-12
    EXPECT_FALSE(tiny.Invert());
    EXPECT_EQ(tiny.w, 1e-6);

    w3dCQuatL big;
    big.x = 3;
    big.w = 4;
    // The squared norm is 9 + 16 = 25, while AxisLength ignores w and gives 3. Scaling divides by
    // the squared norm, so w becomes 4/25, not 4/5.
    EXPECT_EQ(big.SquaredNorm(), 25.0);
    EXPECT_EQ(big.AxisLength(), 3.0);
    EXPECT_EQ(*big.ScaleByInverseNorm(), 4.0 / 25.0);
}

TEST(Quaternion, RandomRotationsDrawThreeNumbersFromTheGlobalSeed)
{
    // The generator state is shared by the whole program. The checks below are EXPECTs, which do
    // not leave the function on failure, so the restore at the end is still reached.
    const CRndSeed saved = CRandom::gs;
    CRandom::gs.SetSeed(12345u);
    // Copied after seeding, so it yields the same sequence SetRandom will consume; the second
    // number is drawn only to keep in step.
    CRndSeed copy = CRandom::gs;
    const float r1 = CRandom::real_(copy);
    CRandom::real_(copy);
    const float r3 = CRandom::real_(copy);

    w3dCQuatL q;
    q.turns = 2;
    q.SetRandom();
    EXPECT_EQ(q.z, r1 * std::sin(kQuaternionPi * r3));  // r1 is the first draw, r3 the third
    EXPECT_EQ(q.w, std::cos(kQuaternionPi * r3));
    EXPECT_EQ(q.turns, 2.0f);
    // Both generators advance once more; equal numbers here mean SetRandom left the global one
    // where three draws left the copy.
    EXPECT_EQ(CRandom::uint32_(CRandom::gs), CRandom::uint32_(copy));  // exactly three draws

    for (int i = 0; i < 200; ++i) {
        q.SetRandom();
        EXPECT_NEAR(q.SquaredNorm(), 1.0, 1e-14);
        EXPECT_GE(q.z, 0.0);
    }
    CRandom::gs = saved;
}

}  // namespace
