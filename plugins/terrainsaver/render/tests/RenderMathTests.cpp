/*
 * Checks the matrix, square root, pixel blend and vector helpers against worked values or against
 * a plain formula, and the scoped owner against a count of deletions. Points are row vectors: a
 * matrix holds three rows and then its translation as a fourth, and in a product the left matrix
 * acts first. Tests over many values use seeded generators, so a failure comes back on the next
 * run.
 */
#include "plugins/terrainsaver/render/RenderMath.h"
#include "plugins/terrainsaver/render/ScopedOwner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr float kRenderMathPi = 3.14159265f;

// Compares all twelve elements, the translation included. A tolerance of 0 asks for exact
// equality.
void ExpectMatrixNear(const CPB_Matrix34& a, const CPB_Matrix34& b, float tolerance)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(RenderMath, ComposeOfUnitPartsIsTheIdentityWithItsTranslation)
{
    CPB_TransformParts parts;
    parts.translateX = 1;
    parts.translateY = 2;
    parts.translateZ = 3;
    CPB_Matrix34 m;
    m.Compose(parts);
    CPB_Matrix34 expected;
    expected.Set(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3);
    ExpectMatrixNear(m, expected, 0);
}

TEST(RenderMath, DecomposeGivesBackTheComposedParts)
{
    // The middle angle stays within a quarter turn in every case (1.5 is just below 1.5708).
    // Beyond that, a different set of three angles describes the same rotation, and the parts
    // would not come back as given.
    const CPB_TransformParts cases[] = {
        {2, 3, 0.5f, 0, 0, 0, 0.3f, -1.2f, 2.5f, 4, -5, 6},
        {1, 1, 1, 0.25f, -0.5f, 0.125f, -2.0f, 0.7f, -0.1f, 0, 0, 0},
        {0.01f, 100, 7, 0.1f, 0.2f, 0.3f, 3.0f, 1.5f, -3.0f, 1e3f, 0, -1e3f},
    };
    for (const CPB_TransformParts& in : cases) {
        CPB_Matrix34 m;
        m.Compose(in);
        CPB_TransformParts out;
        m.Decompose(out);
        // Reads the parts as twelve floats in a row starting at scaleX, so a field added among
        // them or of another type would break the comparison.
        const float* a = &in.scaleX;
        const float* b = &out.scaleX;
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(b[i], a[i], 1e-4f * std::max(1.0f, std::fabs(a[i]))) << "part " << i;
    }
}

TEST(RenderMath, ANegativeScaleDecomposesIntoAProperRotationThatRebuildsTheMatrix)
{
    CPB_TransformParts in{-2, 3, 4, 0.1f, 0, 0, 0.4f, 0.2f, -0.3f, 1, 1, 1};
    CPB_Matrix34 m;
    m.Compose(in);
    CPB_TransformParts out;
    m.Decompose(out);
    // A matrix does not tell which axis was mirrored, so the result gives all three scales the
    // same sign. The parts therefore differ from the input, and only the rebuilt matrix can be
    // compared.
    EXPECT_TRUE((out.scaleX < 0) == (out.scaleY < 0) && (out.scaleY < 0) == (out.scaleZ < 0));
    CPB_Matrix34 back;
    back.Compose(out);
    ExpectMatrixNear(back, m, 1e-4f);
}

TEST(RenderMath, ProductsApplyTheLeftMatrixFirstAndTheInverseUndoes)
{
    CPB_Matrix34 a, b;
    a.Compose({2, 1, 1, 0, 0, 0, 0, 0, 0.5f, 1, 0, 0});
    b.Compose({1, 3, 1, 0, 0, 0, 0.2f, 0, 0, 0, 2, 0});
    CPB_Matrix34 ab;
    // Transforming by ab has to equal transforming by a and then by b. Scale, rotation and
    // translation are mixed because the reverse order would then give another point.
    CPB_Matrix34::Multiply(ab, a, b);
    CPB_Point3d p{1, 2, 3}, q = p;
    ab.Transform(p, true);
    a.Transform(q, true);
    b.Transform(q, true);
    EXPECT_NEAR(p.x, q.x, 1e-5f);
    EXPECT_NEAR(p.y, q.y, 1e-5f);
    EXPECT_NEAR(p.z, q.z, 1e-5f);

    CPB_Matrix34 inverse, identity;
    ab.Inverse(inverse);
    CPB_Matrix34::Multiply(identity, ab, inverse);
    // A default-constructed matrix is the identity, which the other tests rely on as their
    // starting point.
    ExpectMatrixNear(identity, CPB_Matrix34{}, 1e-5f);

    CPB_Matrix34 singular;
    // The row of zeros makes the determinant zero. There is no inverse, and the result is the
    // matrix itself.
    singular.Set(1, 2, 3, 0, 0, 0, 4, 5, 6, 7, 8, 9);
    CPB_Matrix34 copy;
    singular.Inverse(copy);
    ExpectMatrixNear(copy, singular, 0);

    // Directions ignore the translation; the transposed form multiplies by columns.
    CPB_Matrix34 t;
    t.Set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    CPB_Point3d d{1, 0, 0}, n{1, 0, 0};
    // For the point (1, 0, 0) the normal form gives the first row, 1 2 3, and the transposed form
    // the first column, 1 4 7.
    t.Transform(d, false);
    t.ApplyTransposed(n);
    EXPECT_EQ(d.x, 1);
    EXPECT_EQ(d.y, 2);
    EXPECT_EQ(d.z, 3);
    EXPECT_EQ(n.x, 1);
    EXPECT_EQ(n.y, 4);
    EXPECT_EQ(n.z, 7);
}

TEST(RenderMath, RotationsScaleAndTranslateActOnAllRows)
{
    CPB_Matrix34 m;
    // A quarter turn about y takes the first row from (1, 0, 0) to (0, 0, -1), which fixes the
    // direction of positive angles.
    m.RotateY(kRenderMathPi / 2);
    CPB_Point3d row0;
    m.Row0(row0);
    EXPECT_NEAR(row0.x, 0, 1e-6f);
    EXPECT_NEAR(row0.y, 0, 1e-6f);
    EXPECT_NEAR(row0.z, -1, 1e-6f);

    CPB_Matrix34 x;
    x.Set(0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 2);
    x.RotateX(kRenderMathPi / 2);  // (x, y, z) -> (x, z, -y) on every row, the translation too
    CPB_Point3d t;
    x.Translation(t);
    EXPECT_NEAR(t.y, 2, 1e-6f);
    EXPECT_NEAR(t.z, -1, 1e-6f);
    // Both calls act after what the matrix already does: the translation (0, 2, -1) is scaled to
    // (0, 6, -4) and then moved to (1, 7, -3).
    x.Scale({2, 3, 4});
    x.Translate({1, 1, 1});
    x.Translation(t);
    EXPECT_NEAR(t.x, 1, 1e-6f);
    EXPECT_NEAR(t.y, 7, 1e-5f);
    EXPECT_NEAR(t.z, -3, 1e-5f);
}

TEST(RenderMath, SquareRootsAreAccurateAndTheGuardGivesZero)
{
    EXPECT_NEAR(CPB_Sqrt(4), 2, 1e-6f);
    // Below the smallest normal float and for negative input the root is 0, so neither produces a
    // NaN.
    EXPECT_EQ(CPB_Sqrt(1e-39f), 0);
    EXPECT_EQ(CPB_Sqrt(-1), 0);
    std::mt19937 random(1);
    for (int i = 0; i < 2000; ++i) {
        // Covers exponents from -100 to 99 with varied mantissas. The checks use ratios because an
        // absolute tolerance would mean nothing over that range.
        const float x = std::ldexp(1.0f + float(random() % 1000) / 1000.0f, int(random() % 200) - 100);
        const double exact = std::sqrt(double(x));
        ASSERT_NEAR(CPB_Sqrt(x) / exact, 1.0, 1e-6) << x;
        ASSERT_NEAR(CPB_InvSqrt(x) * exact, 1.0, 1e-6) << x;
        // The fast version may be off by 1e-4, a hundred times more than the others.
        ASSERT_NEAR(CPB_InvSqrtFast(x) * exact, 1.0, 1e-4) << x;
    }
    CPB_Point3d p{3, 4, 12};
    EXPECT_NEAR(p.Length(), 13, 1e-5f);
    p.Normalize();
    EXPECT_NEAR(p.Length(), 1, 1e-6f);
}

TEST(RenderMath, PixelBlendsMatchTheChannelFormula)
{
    EXPECT_EQ(CPB_LerpPixel32(0xFF000000u, 0x00FFFFFFu, 0), 0x00FFFFFFu);
    EXPECT_EQ(CPB_LerpPixel32(0xFF000000u, 0x00FFFFFFu, 255), 0xFF000000u);
    // Half weight meets at 127 from both sides: 255 * 128 >> 8 is 127, and 255 + (-255 * 128 >> 8)
    // is 255 - 128 = 127, because the shift rounds down.
    EXPECT_EQ(CPB_LerpPixel32(0xFF000000u, 0x00FFFFFFu, 127), 0x7F7F7F7Fu);
    std::mt19937 random(6);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t a = uint32_t(random()), b = uint32_t(random());
        const int w = int(random() % 256);
        uint32_t expected = 0;
        for (int c = 0; c < 32; c += 8) {
            const int ac = int(a >> c) & 255, bc = int(b >> c) & 255;
            // The weight belongs to a. Weight 0 needs its own case: with w + 1 = 1, a = 0 and b =
            // 255 would give 255 - 1 = 254 instead of b unchanged.
            const int v = w == 0 ? bc : w == 255 ? ac : bc + (((ac - bc) * (w + 1)) >> 8);
            expected |= uint32_t(v & 255) << c;
        }
        ASSERT_EQ(CPB_LerpPixel32(a, b, w), expected) << std::hex << a << " " << b << " " << w;
    }
}

TEST(RenderMath, ScalarAndLerpHelpersWorkPerComponent)
{
    CPB_Point3d out;
    CPB_SubtractFromScalar(out, 1, {0.25f, 2, -1});
    EXPECT_EQ(out.x, 0.75f);
    EXPECT_EQ(out.z, 2);
    CPB_DivideScalar(out, 1, {2, 4, -8});
    EXPECT_EQ(out.z, -0.125f);
    CPB_Point3d to{10, 20, 30};
    // Each component has its own weight: 10 * 0.5 and 20 * 0.25 both give 5, and weight 0 stays at
    // the start value.
    to.LerpEach(out, {0, 0, 0}, {0.5f, 0.25f, 0});
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 5);
    EXPECT_EQ(out.z, 0);
    // 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3.
    EXPECT_EQ(CPB_Det3(1, 2, 3, 4, 5, 6, 7, 8, 10), -3);
}

TEST(RenderMath, VectorHelpersLimitClampAndBox)
{
    // The limit works from above only; 0.99609375 is 255 / 256, and 0.5 passes unchanged.
    const CPB_Point3d limited = CPB_Limit({1, 0.5f, 1}, 0.99609375f);
    EXPECT_EQ(limited.x, 0.99609375f);
    EXPECT_EQ(limited.y, 0.5f);
    EXPECT_EQ(limited.z, 0.99609375f);
    const struct {
        float v, lo, hi, expected;
    } clamps[] = {{0.5f, 0, 1, 0.5f}, {-1, 0, 1, 0}, {2, 0, 1, 1}, {0, 3, 1, 3}};  // lo wins first when lo > hi
    for (const auto& c : clamps)
        EXPECT_EQ(CPB_Clamp(c.v, c.lo, c.hi), c.expected) << c.v;
    CPB_Point3d lo, hi;
    // The corners are sorted for each component, so lo takes x from the second point and y from
    // the first.
    CPB_Box({1, -2, 3}, {-1, 2, 0}, lo, hi);
    EXPECT_EQ(lo.x, -1);
    EXPECT_EQ(lo.y, -2);
    EXPECT_EQ(hi.z, 3);
    EXPECT_EQ(CPB_Max3(1, 7, -3), 7);
    CPB_Point3d sum{1, 2, 3};
    CPB_AddTo(sum, CPB_Scale(CPB_Multiply({1, 2, 3}, {2, 2, 2}), 0.5f));
    // The product (2, 4, 6) halved is (1, 2, 3), so z becomes 3 + 3.
    EXPECT_EQ(sum.z, 6);
}

// Counts its own destruction through a pointer, so the number can still be read after the object
// is gone.
struct RenderOwnedProbe {
    explicit RenderOwnedProbe(int* deletions) : deletions_(deletions) {}
    ~RenderOwnedProbe() { ++*deletions_; }
    int* deletions_;
};

TEST(RenderMath, AScopedOwnerDeletesUnlessHandedOver)
{
    int deletions = 0;
    RenderOwnedProbe* kept = new RenderOwnedProbe(&deletions);
    RenderOwnedProbe* dropped = new RenderOwnedProbe(&deletions);
    {
        // The owner takes the address of the pointer and not its value, which lets it set the
        // pointer to null after deleting.
        CPB_ScopedOwner<RenderOwnedProbe> keep(&kept);
        CPB_ScopedOwner<RenderOwnedProbe> drop(&dropped);
        // Disarming leaves the object and the pointer alone at the end of the scope, so the test
        // has to delete kept itself.
        keep.Disarm();
    }
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(dropped, nullptr);
    ASSERT_NE(kept, nullptr);
    delete kept;
}

}  // namespace
