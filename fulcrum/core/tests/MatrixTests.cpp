#include "fulcrum/core/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

static_assert(sizeof(C22Matrix) == 16 && sizeof(C33Matrix) == 36 && sizeof(C44Matrix) == 64);
static_assert(std::is_trivially_copyable_v<C44Matrix> && std::is_standard_layout_v<C44Matrix>);

template <class M> void ExpectNear(const M& a, const M& b, float tol)
{
    for (int i = 0; i < M::kSize * M::kSize; ++i)
        EXPECT_NEAR(a.Access()[i], b.Access()[i], tol) << "entry " << i;
}

C44Matrix Translation(float x, float y, float z)
{
    C44Matrix t;
    t.m30 = x, t.m31 = y, t.m32 = z;
    return t;
}

C44Matrix RotationZ(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return C44Matrix(C3Vector(c, s, 0), C3Vector(-s, c, 0), C3Vector(0, 0, 1));
}

TEST(FcMatrix, ConstructionAndLayout)
{
    C44Matrix two(2);
    EXPECT_EQ(two.Row0(), C4Vector(2, 0, 0, 0));
    EXPECT_EQ(two.Row3(), C4Vector(0, 0, 0, 1));
    EXPECT_EQ(C33Matrix(3).Col2(), C3Vector(0, 0, 3));
    EXPECT_EQ(C22Matrix(), C22Matrix(1, 0, 0, 1));
    C44Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m.Access()[6], 7.0f);
    EXPECT_EQ(m.Col1(), C4Vector(2, 6, 10, 14));
    EXPECT_EQ(C33Matrix(m), C33Matrix(1, 2, 3, 5, 6, 7, 9, 10, 11));
    EXPECT_EQ(C44Matrix(C33Matrix(m)).Row3(), C4Vector(0, 0, 0, 1));
    EXPECT_EQ(C44Matrix(C33Matrix(m)).Col3(), C4Vector(0, 0, 0, 1));
    // Row views write through to the matrix.
    m.Row2AsVec4()->w = 99;
    m.Row1AsVec3()->x = 42;
    EXPECT_EQ(m.m23, 99.0f);
    EXPECT_EQ(m.m10, 42.0f);
    EXPECT_EQ(C44Matrix(m.Row0(), m.Row1(), m.Row2(), m.Row3()), m);
    EXPECT_EQ(m.Transpose().Row0(), m.Col0());
    EXPECT_TRUE(C33Matrix().Zero() == C33Matrix(0));
    EXPECT_TRUE(C33Matrix(5).Identity() == C33Matrix());
}

TEST(FcMatrix, ScalarAndEntrywiseArithmetic)
{
    C22Matrix a(1, 2, 3, 4);
    EXPECT_EQ(a + 1.0f, C22Matrix(2, 3, 4, 5));
    EXPECT_EQ(1.0f + a, C22Matrix(2, 3, 4, 5));
    EXPECT_EQ(a - 1.0f, C22Matrix(0, 1, 2, 3));
    EXPECT_EQ(2.0f * a, C22Matrix(2, 4, 6, 8));
    EXPECT_EQ(a / 2.0f, C22Matrix(0.5f, 1, 1.5f, 2));
    EXPECT_EQ(a + a - a, a);
    EXPECT_EQ(a * C22Matrix(), a);
    EXPECT_EQ(a * a, C22Matrix(7, 10, 15, 22));
    C22Matrix b = a;
    b *= a;
    EXPECT_EQ(b, a * a);
    EXPECT_TRUE(a != b);
}

TEST(FcMatrix, RowVectorsMultiplyOnTheLeft)
{
    C44Matrix t = Translation(10, 20, 30);
    EXPECT_EQ(C3Vector(1, 2, 3) * t, C3Vector(11, 22, 33));
    EXPECT_EQ(C44Matrix::mul3v33m_(C3Vector(1, 2, 3), t), C3Vector(1, 2, 3));
    EXPECT_EQ(C4Vector(1, 2, 3, 0) * t, C4Vector(1, 2, 3, 0));
    EXPECT_EQ(C2Vector(1, 1) * C22Matrix(1, 2, 3, 4), C2Vector(4, 6));
    EXPECT_EQ(C3Vector(1, 0, 0) * C33Matrix(RotationZ(float(M_PI / 2))).Transpose().Transpose(),
              C3Vector(std::cos(float(M_PI / 2)), 1, 0));

    // A product applies its left operand first.
    C44Matrix r = RotationZ(0.7f);
    C3Vector v(1, 2, 3);
    C3Vector stepwise = (v * r) * t, combined = v * (r * t);
    EXPECT_NEAR(stepwise.x, combined.x, 1e-5f);
    EXPECT_NEAR(stepwise.y, combined.y, 1e-5f);
    EXPECT_NEAR(stepwise.z, combined.z, 1e-5f);
    EXPECT_NEAR(combined.z, 33.0f, 1e-5f);
}

TEST(FcMatrix, DeterminantsAndInverses)
{
    C22Matrix a(1, 2, 3, 4);
    EXPECT_EQ(a.Determinant(), -2.0f);
    EXPECT_EQ(a.Inverse(), C22Matrix(-2, 1, 1.5f, -0.5f));

    C33Matrix b(2, 0, 1, 1, 3, 2, 1, 1, 2);
    EXPECT_FLOAT_EQ(b.Determinant(), 6.0f);
    EXPECT_EQ(b.Cofactors().Row0(), C3Vector(4, 0, -2));
    EXPECT_EQ(b.Cofactors().Col1(), C3Vector(0, 3, -3));
    ExpectNear(b * b.Inverse(), C33Matrix(), 1e-6f);
    EXPECT_EQ(C33Matrix().Inverse(), C33Matrix());

    C44Matrix c = RotationZ(0.3f) * Translation(1, -2, 5) * C44Matrix(2);
    EXPECT_NEAR(c.Determinant(), 8.0f, 1e-5f);
    ExpectNear(c * c.Inverse(), C44Matrix(), 1e-5f);
    ExpectNear(c.Inverse() * c, C44Matrix(), 1e-5f);
    EXPECT_EQ(C44Matrix().Inverse(), C44Matrix());
    C44Matrix d(1, 2, 3, 4, 2, 3, 1, 2, 1, 1, 1, -1, 1, 0, -2, -6);
    EXPECT_FLOAT_EQ(d.Determinant(), -1.0f);
    EXPECT_EQ(d.Adjoint(), d.Cofactors().Transpose());

    // A singular matrix is not caught: its inverse is not finite.
    C22Matrix singular(1, 2, 2, 4);
    EXPECT_FALSE(std::isfinite(singular.Inverse().m00));
}

} // namespace
