// The small operations the editing layer shares: the matrix stack of the drawing context, a
// vector's length, the affine product, the dialogs' Euler angles and axis rotations.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"
#include "quarn/math/StackT.h"

namespace {

C34Matrix EditMathTranslated(double x)
{
    C34Matrix m;
    m.m[3][0] = x;
    return m;
}

// The x translation of every entry, bottom first.
std::vector<double> EditMathStackXs(CStackT<C34Matrix>& stack)
{
    std::vector<double> xs;
    const uint32_t n = stack.Count();
    std::vector<C34Matrix> popped;
    for (uint32_t i = 0; i < n; ++i) {
        popped.push_back(stack.Top());
        (void)stack.Pop();
    }
    for (auto it = popped.rbegin(); it != popped.rend(); ++it) {
        xs.push_back(it->m[3][0]);
        (void)stack.Push(&*it);
    }
    return xs;
}

} // namespace

TEST(EditMathStackTest, RemovingPoppingAndClearingKeepTheRestInOrder)
{
    struct SCase {
        uint32_t entries;
        uint32_t first, count;
        std::vector<double> left;
    };
    // Entries hold x translations 0, 1, 2, ...
    const SCase cases[] = {
        {3, 1, 10, {0}},        // the count is cut to what follows
        {5, 1, 2, {0, 3, 4}},   // later entries move down
        {3, 3, 1, {0, 1, 2}},   // first not below the count: nothing
        {0, 0, 5, {}},          // an empty stack stays empty
    };
    for (const SCase& c : cases) {
        CStackT<C34Matrix> stack(2);
        for (uint32_t i = 0; i < c.entries; ++i) {
            const C34Matrix m = EditMathTranslated(double(i));
            ASSERT_TRUE(stack.Push(&m));
        }
        EXPECT_TRUE(stack.RemoveRange(c.first, c.count));
        EXPECT_EQ(EditMathStackXs(stack), c.left) << c.entries << " " << c.first << " " << c.count;
    }

    CStackT<C34Matrix> stack(32);
    EXPECT_TRUE(stack.Pop());
    EXPECT_TRUE(stack.Clear());
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_FALSE(stack.PushTop());  // nothing to copy
    const C34Matrix m = EditMathTranslated(7.0);
    ASSERT_TRUE(stack.Push(&m));
    ASSERT_TRUE(stack.PushTop());
    EXPECT_EQ(EditMathStackXs(stack), (std::vector<double>{7.0, 7.0}));
    ASSERT_TRUE(stack.Push(nullptr));
    EXPECT_EQ(stack.Top(), C34Matrix());  // a pushed default entry is the identity

    // A stack that may not grow refuses and stays as it was.
    CStackT<C34Matrix> fixed(0);
    EXPECT_FALSE(fixed.Push(&m));
    EXPECT_FALSE(fixed.PushTop());
    EXPECT_EQ(fixed.Count(), 0u);
}

TEST(EditMathVectorTest, SetLengthKeepsTheDirectionAndAZeroVectorHasNone)
{
    C3dVector v(3, 4, 0);
    v.SetLength(10);
    EXPECT_EQ(v, C3dVector(6, 8, 0));
    v.SetLength(-5);
    EXPECT_TRUE(C3dVector::NearlyEquals(v, C3dVector(-3, -4, 0))) << v;
    C3dVector zero;
    zero.SetLength(1);
    EXPECT_FALSE(std::isfinite(zero.x));
}

TEST(EditMathVectorTest, TheProductAppliesTheFirstMatrixFirst)
{
    C34Matrix turn;
    turn.RotateZ(std::numbers::pi / 2);
    const C34Matrix shift = EditMathTranslated(5.0);
    C34Matrix out;
    MatrixProduct(turn, shift, out);
    C3dVector p;
    out.TransformPoint(C3dVector(1, 0, 0), p);
    // Turned to (0, -1, 0) first (a positive turn about Z takes x to -y), then shifted.
    EXPECT_TRUE(C3dVector::NearlyEquals(p, C3dVector(5, -1, 0))) << p;
    MatrixProduct(C34Matrix(), shift, out);
    EXPECT_EQ(out, shift);
    MatrixProduct(shift, C34Matrix(), out);
    EXPECT_EQ(out, shift);
}

TEST(EditMathQuaternionTest, EulerAnglesTurnNegativelyAndAHalfTurnAboutYFlips)
{
    struct SCase {
        C3dVector angles;
        C3dVector in, out;
        uint8_t flip;
    };
    const double h = std::numbers::pi / 2;
    const SCase cases[] = {
        {C3dVector(0, std::numbers::pi, 0), C3dVector(1, 0, 0), C3dVector(-1, 0, 0), 1},
        // The negative turns: x goes to +y about Z, y to +z about X.
        {C3dVector(0, 0, h), C3dVector(1, 0, 0), C3dVector(0, 1, 0), 0},
        {C3dVector(h, 0, 0), C3dVector(0, 1, 0), C3dVector(0, 0, 1), 0},
        {C3dVector(0, 0.3, 0), C3dVector(0, 1, 0), C3dVector(0, 1, 0), 0},
    };
    for (const SCase& c : cases) {
        w3dCQuatL q;
        q.turns = 3.0f;
        EulerToQuaternion(c.angles, q);
        EXPECT_EQ(q.flip, c.flip) << c.angles;
        EXPECT_EQ(q.turns, 0.0f);
        C34Matrix r;
        r.SetQuaternion(q);
        C3dVector p;
        r.TransformVector(c.in, p);
        EXPECT_TRUE(C3dVector::NearlyEquals(p, c.out)) << c.angles << " gives " << p;
    }

    w3dCQuatL q;
    MakeAxisAngleRotation(C3dVector(0, 0, 2), std::numbers::pi, q);
    EXPECT_NEAR(q.z, 1.0, 1e-12);
    EXPECT_NEAR(q.w, 0.0, 1e-12);
    w3dCQuatL none;
    none.x = 0.25;
    MakeAxisAngleRotation(C3dVector(), 1.0, none);
    EXPECT_EQ(none.x, 0.0);  // a zero axis stays zero
    EXPECT_DOUBLE_EQ(none.w, std::cos(0.5));
}
