// A ray's conversion into object space against the matrix's point and vector transforms, bit for
// bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/PrimitiveRays.h"

namespace {

// Bit for bit, except that any two NaNs match: the compiler may swap an addition's operands, which
// picks which NaN's sign comes out.
bool SameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const C3dVector& a, const C3dVector& b)
{
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

C34Matrix ScaleAndTranslate(double sx, double sy, double sz, double tx, double ty, double tz)
{
    C34Matrix m;
    m.m[0][0] = sx;
    m.m[1][1] = sy;
    m.m[2][2] = sz;
    m.m[3][0] = tx;
    m.m[3][1] = ty;
    m.m[3][2] = tz;
    return m;
}

// Signed zeros, subnormals, parts whose products underflow or overflow, infinities and NaN.
std::vector<C3dVector> AwkwardVectors()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        C3dVector(1.5, -2.25, 3.0),      C3dVector(-0.0, 2.0, 3.0),     C3dVector(0.0, -2.0, -3.0),
        C3dVector(-1.0, -0.0, -0.0),     C3dVector(4e-320, 1.0, -1.0),  C3dVector(1e-200, 1e-200, 1e-9),
        C3dVector(1e300, -1e300, 7.0),   C3dVector(inf, 1.0, 1.0),      C3dVector(1.0, -inf, 2.0),
        C3dVector(nan, 1.0, 1.0),        C3dVector(1.0, nan, -0.0),     C3dVector(-3.0, 0.25, -1e-310),
        C3dVector(-2.0, 1.0, 0.5),       C3dVector(1e-160, 3.0, -1e-160), C3dVector(1e160, 1e-3, 4.0),
    };
}

// The inverse of a scale-and-translate matrix carries -0 off its diagonal; the translation may
// cancel a product to +0 or -0; a rotated and sheared matrix mixes every part into every lane.
std::vector<C34Matrix> AwkwardMatrices()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const C34Matrix world = ScaleAndTranslate(4.0, 0.5, -2.0, 100.0, -7.0, 3.0);
    C34Matrix negativeZeros = ScaleAndTranslate(1e-3, -1e200, 3.0, 0.0, -0.0, 1.5);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c)
                negativeZeros.m[r][c] = -0.0;
    C34Matrix general = ScaleAndTranslate(0.6, 0.6, 1.0, 5.0, -0.0, 2.0);
    general.m[0][1] = 0.8;
    general.m[1][0] = -0.8;
    general.m[2][0] = 1e-310;
    general.m[1][2] = -0.0;
    return {world.Inverse(), world, negativeZeros, ScaleAndTranslate(1e-300, 1e300, 1.0, 1.0, 2.0, -3.0),
            ScaleAndTranslate(1.0, 1.0, 1.0, -1.5, 2.25, -3.0), ScaleAndTranslate(0.0, 1.0, 2.0, 1.0, 1.0, 1.0),
            ScaleAndTranslate(inf, 1.0, 1.0, 0.0, 0.0, 0.0), ScaleAndTranslate(2.0, 2.0, 2.0, inf, -inf, nan),
            ScaleAndTranslate(0.5, 2.0, -4.0, -1.0, 1e-3, -0.0), general};
}

// Every ray of the vectors as origins and directions, taken into object space through m by take
// and by expect, with the same bits.
template <typename Take, typename Expect>
void ExpectTheSameObjectRays(const C34Matrix& m, const std::vector<C3dVector>& vectors, Take take, Expect expect)
{
    for (const C3dVector& o : vectors)
        for (const C3dVector& d : vectors) {
            SRay taken, expected;
            taken.origin = expected.origin = o;
            taken.direction = expected.direction = d;
            take(m, taken);
            expect(m, expected);
            EXPECT_TRUE(SameBits(taken.objectOrigin, expected.objectOrigin) &&
                        SameBits(taken.objectDirection, expected.objectDirection))
                << m.m[0][0] << " " << o << " " << d << " -> " << taken.objectOrigin << " " << taken.objectDirection
                << " against " << expected.objectOrigin << " " << expected.objectDirection;
        }
}

TEST(ObjectSpaceRayTest, TheRayComesIntoObjectSpaceWithTheBitsOfThePointAndVectorTransforms)
{
    const std::vector<C3dVector> vectors = AwkwardVectors();
    for (const C34Matrix& m : AwkwardMatrices())
        ExpectTheSameObjectRays(m, vectors, [](const C34Matrix& t, SRay& ray) { TakeRayIntoObjectSpace(t, ray); },
                                [](const C34Matrix& t, SRay& ray) { TransformRay(ray, t); });
}

// The short forms through a matrix that only scales and translates give the full transforms' bits
// for every ray and normal, the awkward ones included (they take the full transforms).
TEST(ObjectSpaceRayTest, TheScaledFormsHaveTheBitsOfTheFullTransforms)
{
    const std::vector<C3dVector> vectors = AwkwardVectors();
    int scaling = 0;
    for (const C34Matrix& m : AwkwardMatrices()) {
        if (!MatrixScalesAndTranslates(m))
            continue;
        ++scaling;
        ExpectTheSameObjectRays(m, vectors, [](const C34Matrix& t, SRay& ray) { TakeRayIntoObjectSpaceScaled(t, ray); },
                                [](const C34Matrix& t, SRay& ray) { TakeRayIntoObjectSpace(t, ray); });
        for (const C3dVector& n : vectors) {
            C3dVector taken, expected;
            TransposeTransformVectorScaled(m, taken, n);
            m.TransposeTransformVector(expected, n);
            EXPECT_TRUE(SameBits(taken, expected)) << m.m[0][0] << " " << n << " -> " << taken << " against " << expected;
        }
    }
    // The inverse of a scaling, the matrix with -0 off its diagonal, the extreme scales, the plain
    // translation and the one whose translation cancels.
    EXPECT_EQ(scaling, 6);
}

TEST(ObjectSpaceRayTest, TheChecksTellFiniteNonzeroValuesAndMatricesThatOnlyScale)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double largest = std::numeric_limits<double>::max();
    const double least = std::numeric_limits<double>::denorm_min();
    for (double v : {1.0, -1.0, least, -least, largest, -largest, 2.2250738585072014e-308})
        EXPECT_TRUE(IsFiniteAndNonzero(v)) << v;
    for (double v : {0.0, -0.0, inf, -inf, nan, -nan})
        EXPECT_FALSE(IsFiniteAndNonzero(v)) << v;
    EXPECT_TRUE(MatrixScalesAndTranslates(C34Matrix()));
    EXPECT_TRUE(MatrixScalesAndTranslates(ScaleAndTranslate(-1e-300, 1e300, 2.0, -0.0, 1e300, -5.0)));
    const struct {
        int row, column;
        double value;
    } spoilers[] = {{0, 0, 0.0}, {1, 1, -0.0}, {2, 2, inf}, {0, 0, nan}, {0, 1, 1e-310}, {2, 1, -1.0},
                    {1, 0, nan}, {3, 0, inf}, {3, 2, nan}, {0, 2, inf}};
    for (const auto& spoiler : spoilers) {
        C34Matrix m = ScaleAndTranslate(2.0, 3.0, 4.0, 1.0, 1.0, 1.0);
        m.m[spoiler.row][spoiler.column] = spoiler.value;
        EXPECT_FALSE(MatrixScalesAndTranslates(m)) << spoiler.row << " " << spoiler.column << " " << spoiler.value;
    }
}

// The flag beside the filled inverse, and the one read that answers both matrices.
TEST(ObjectSpaceRayTest, TheTransformSaysWhetherItsInverseOnlyScales)
{
    C3dObjectTransform transform(nullptr);
    transform.originComponents.Scale = C3dVector(2.0, 0.5, 4.0);
    transform.OriginPartsToMatrix();
    transform.mainMatrix.m[3][0] = 10.0;
    transform.mainMatrix.m[3][1] = -3.0;
    transform.mainMatrix.m[3][2] = 7.0;
    transform.validBits = 0;
    const C34Matrix* world = nullptr;
    const C34Matrix* inverse = nullptr;
    EXPECT_TRUE(transform.GetWorldMatrices(world, inverse));
    EXPECT_EQ(world, &transform.worldMatrix);
    EXPECT_EQ(inverse, &transform.inverseWorldMatrix);
    EXPECT_TRUE(MatrixScalesAndTranslates(transform.inverseWorldMatrix));
    // Filled: answered from the bits alone.
    EXPECT_TRUE(transform.GetWorldMatrices(world, inverse));
    EXPECT_EQ(inverse, &transform.inverseWorldMatrix);

    // Turned: a refill clears the flag, whatever an earlier state left behind.
    transform.originComponents.Rotation.SetAxisAngle(0.0, 1.0, 0.0, 0.5);
    transform.OriginPartsToMatrix();
    transform.validBits = C3dObjectTransform::kInverseWorldScales;
    EXPECT_FALSE(transform.GetWorldMatrices(world, inverse));
    EXPECT_FALSE(MatrixScalesAndTranslates(*inverse));
    EXPECT_EQ(transform.validBits & C3dObjectTransform::kInverseWorldScales, 0u);
    // The flag alone, without the filled inverse, says nothing.
    transform.validBits = C3dObjectTransform::kWorldValid | C3dObjectTransform::kInverseWorldScales;
    EXPECT_FALSE(transform.GetWorldMatrices(world, inverse));
}

}  // namespace
