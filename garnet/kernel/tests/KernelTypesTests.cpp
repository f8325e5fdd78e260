/*
 * Checks the kernel's colour, vector, matrix and quaternion types against hand-worked values and
 * against each other. Several tests reach one result by two routes, such as a matrix and three
 * single-axis turns, and compare within a tolerance because float trigonometry rounds. The order
 * of matrix calls matters: Scale acts before what the matrix already holds, PreMult after it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "garnet/kernel/KernelTypes.h"

namespace {

void ExpectKernelTriple(const float* got, float x, float y, float z, float tol = 1e-4f)
{
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

} // namespace

TEST(KernelTypes, DefaultsAndEightBitColour)
{
    EXPECT_EQ(CQuaternion(), CQuaternion(0, 0, 0, 1));
    EXPECT_EQ(CRGBAColor(), CRGBAColor(1, 1, 1, 1));
    CQuaternion q(1, 2, 3, 4);
    EXPECT_EQ(q[3], 4.0f);
    CRGBAColor c;
    // Eight-bit values are divided by 255, so 128 becomes 128 / 255 = 0.50196.
    c.Set8Bit(255, 0, 128, 255);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_NEAR(c.b, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    c.SscaleR(0.5f);
    c.scaleA(0.25f);
    EXPECT_FLOAT_EQ(c.GetR(), 0.5f);
    EXPECT_FLOAT_EQ(c.GetA(), 0.25f);
}

TEST(KernelTypes, TranslationMovesPointsNotDirections)
{
    CMatrix m;
    CPosition p(4, 5, 6);
    m.ApplyTo(p);
    EXPECT_EQ(p, CPosition(4, 5, 6));
    m.SetTranslate(1, 2, 3);
    CPosition origin;
    m.ApplyTo(origin);
    EXPECT_EQ(origin, CPosition(1, 2, 3));
    // The matrix that moved the origin to (1, 2, 3) must leave a CVector alone, since a direction
    // has no place.
    CVector zero;
    m.ApplyTo(zero);
    EXPECT_EQ(zero, CVector());
}

TEST(KernelTypes, EulerAnglesRoundTripThroughQuaternionAndMatrix)
{
    // The first angle stays within a quarter turn (1.4 is below 1.5708) and the others within a
    // half turn; outside those ranges another triple gives the same rotation and the angles read
    // back would differ.
    const float cases[][3] = {{0.3f, -2.5f, 1.2f}, {-1.2f, 0.7f, -3.0f}, {0.0f, 0.0f, 0.0f}, {1.4f, 3.0f, 0.1f}};
    for (const auto& e : cases) {
        CMatrix m;
        m.SetEuler(e);
        float back[3];
        m.GetEuler(back);
        ExpectKernelTriple(back, e[0], e[1], e[2]);
        CQuaternion q;
        q.SetEuler(e);
        q.GetEuler(back);
        ExpectKernelTriple(back, e[0], e[1], e[2]);
    }
}

TEST(KernelTypes, EulerOrderIsZThenXThenY)
{
    const float e[3] = {0.4f, 0.9f, -0.6f};
    CMatrix m;
    m.SetEuler(e);
    CVector v(1, 2, 3), w = v;
    m.ApplyTo(v);
    w.Rotate(2L, e[2]);
    w.Rotate(0L, e[0]);
    w.Rotate(1L, e[1]);
    ExpectKernelTriple(v.Access(), w.x, w.y, w.z);
}

TEST(KernelTypes, GetInfoSplitsScaleRotationTranslation)
{
    const float e[3] = {0.3f, -0.8f, 1.1f};
    CMatrix m;
    m.SetEuler(e);
    m.Scale(2, 3, 4);     // acts first
    CMatrix t;
    t.SetTranslate(5, -6, 7);
    m.PreMult(t);         // acts last
    float euler[3], scale[3], translation[3];
    m.GetInfo(euler, scale, translation);
    ExpectKernelTriple(scale, 2, 3, 4);
    ExpectKernelTriple(translation, 5, -6, 7);
    ExpectKernelTriple(euler, e[0], e[1], e[2]);
}

TEST(KernelTypes, QuaternionRotateOverloadsComposeOnOppositeSides)
{
    CQuaternion a, b;
    a.Rotate(0L, 0.7f);
    b.Rotate(CVector(1, 0, 0), 0.7f);
    for (unsigned char i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6f);

    CQuaternion turnedA, turnedB;
    turnedA.Init(1L, 0.9f);
    turnedA.v.Set(0, std::sin(0.45f), 0);
    turnedB = turnedA;
    turnedA.Rotate(0L, 0.7f);
    turnedB.Rotate(CVector(1, 0, 0), 0.7f);
    // With half angles 0.45 and 0.35, z is sin 0.45 * sin 0.35 = 0.149 with opposite signs for the
    // two orders, a gap of about 0.298.
    EXPECT_GT(std::fabs(turnedA.v.z - turnedB.v.z), 0.1f);
}

TEST(KernelTypes, InverseUndoesTheMatrix)
{
    const float e[3] = {0.2f, 0.5f, -0.4f};
    CMatrix m;
    m.SetEuler(e);
    m.Scale(2, 0.5f, 3);
    m.Translate(1, 2, 3);
    const CMatrix product = [&] {
        CMatrix p = m;
        p.PreMult(m.Inverse());
        return p;
    }();
    // Entries 0, 5, 10 and 15 form the diagonal, so this expects the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.Access()[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
    CMatrix s;
    s.SetScale(2, 3, 4);
    EXPECT_NEAR(s.Determinant(), 24.0f, 1e-5f);
}

TEST(KernelTypes, AlignmentTurnsOneVectorOntoAnother)
{
    CVector from(1, 1, 0), axis;
    float angle = 0;
    ASSERT_EQ(from.Alignment(CVector(0, 0, 2), &axis, angle), 1);
    from.Rotate(axis, angle);
    from.Unit();
    ExpectKernelTriple(from.Access(), 0, 0, 1);
    // Parallel vectors of different length need no turn, and the angle left by the call above must
    // be reset to 0.
    EXPECT_EQ(CVector(0, 0, 1).Alignment(CVector(0, 0, 5), &axis, angle), 0);
    EXPECT_EQ(angle, 0.0f);
}
