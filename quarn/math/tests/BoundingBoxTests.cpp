/*
 * Checks the ray tests against boxes, the growing and measuring of boxes, and the packing of a
 * vector into four floats. The table of ray cases runs twice, with the global path switch off and
 * on, and the fixture puts the switch back so that later tests see the setting they would have
 * had. A random sample then compares the two slab routines directly, without the switch. Blocks
 * that name SSE2 routines or intrinsics are compiled only where the compiler targets SSE2.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "quarn/math/BoundingBox.h"
#include "quarn/scene/Ray.h"

namespace {

const SBoundingBox kUnit{{0, 0, 0}, {1, 1, 1}};

// Minimum above maximum on each axis, so the first point or box added replaces both corners.
SBoundingBox StartedEmpty() { return SBoundingBox{{1e37, 1e37, 1e37}, {-1e37, -1e37, -1e37}}; }

// Runs a test body once on each slab-test path the machine offers, restoring the choice.
class RayBoxPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Saved before the skip, because TearDown also runs for a skipped test and would otherwise
        // write back the initial false.
        saved_ = gRayBoxVectorPath;
        if (GetParam() && !ProcessorHasSSE2()) GTEST_SKIP() << "no vector path on this processor";
        gRayBoxVectorPath = GetParam();
    }
    void TearDown() override { gRayBoxVectorPath = saved_; }

private:
    bool saved_ = false;
};

TEST_P(RayBoxPaths, UnitBoxCases)
{
    // The ray's origin, direction and limits; the rest of the ray keeps its defaults.
    struct RayPart {
        // The default for nearest is so large that it cuts nothing off; a case passes it only when
        // the nearest hit matters.
        RayPart(const C3dVector& o, const C3dVector& d, double n, double f, double nearest = 1e300)
            : origin(o), direction(d), nearLimit(n), farLimit(f), nearestLimit(nearest)
        {
        }
        C3dVector origin, direction;
        double nearLimit, farLimit, nearestLimit;
    };
    // The unit box spans t = 1 to 2 for the first ray, so limits of 0.5 as far or 3 as near both
    // miss. From the centre along +x the exit is at 0.5, which separates near limits 0.49 and 0.6.
    // The diagonal miss is inside the x slab for t 1 to 2 but inside the y slab for 3 to 5; the
    // diagonal hit has 0.1 to 0.2 and 0.1 to 0.6, which overlap.
    struct Case {
        const char* name;
        RayPart ray;
        int expected;
    } cases[] = {
        {"along +x", {{-1, .5, .5}, {1, 0, 0}, 0, 100}, 1},
        {"nearest hit before the entry", {{-1, .5, .5}, {1, 0, 0}, 0, 0.5, 0.5}, 0},
        {"near limit past the exit", {{-1, .5, .5}, {1, 0, 0}, 3, 100}, 0},
        {"zero x and y direction", {{.5, .5, -1}, {0, 0, 1}, 0, 100}, 1},
        {"zero components outside the slab", {{1.5, .5, -1}, {0, 0, 1}, 0, 100}, 0},
        {"on the face, pointing away", {{1, .5, .5}, {1, 0, 0}, 0, 100}, 0},
        {"behind the origin", {{2, .5, .5}, {1, 0, 0}, 0, 100}, 0},
        {"from inside", {{.5, .5, .5}, {0.3, -1, 0.2}, 0, 100}, 1},
        {"from inside, near limit at the exit side", {{.5, .5, .5}, {1, 0, 0}, 0.49, 100}, 1},
        {"from inside, near limit past the exit", {{.5, .5, .5}, {1, 0, 0}, 0.6, 100}, 0},
        {"diagonal miss", {{-1, 2.5, .5}, {1, -0.5, 0}, 0, 100}, 0},
        {"diagonal hit, long direction", {{-1, 1.2, .5}, {10, -2, 0}, 0, 100}, 1},
    };
    for (const auto& c : cases) {
        SRay ray;
        ray.origin = c.ray.origin;
        ray.direction = c.ray.direction;
        ray.nearLimit = c.ray.nearLimit;
        ray.farLimit = c.ray.farLimit;
        ray.nearestLimit = c.ray.nearestLimit;
        EXPECT_EQ(RayHitsBox(kUnit, ray), c.expected) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, RayBoxPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Vector" : "Double"; });

#if defined(__SSE2__)
TEST(BoundingBox, VectorPathAgreesWithDoublePathOnOrdinaryRays)
{
    // The fixed seed makes a failure repeatable with the same build and library. Random directions
    // practically never have a zero component; those cases are in the table above.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> pos(-3, 3), dir(-1, 1);
    const SBoundingBox box{{-0.5, 0.2, -1}, {0.7, 1.5, 0.1}};
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const C3dVector o(pos(gen), pos(gen), pos(gen)), d(dir(gen), dir(gen), dir(gen));
        const int expected = RayBoxDetail::HitsBoxDouble(box, o, d, 0, 1e6);
        EXPECT_EQ(RayBoxDetail::HitsBoxVector(box, o, d, 0, 1e6), expected) << o << ' ' << d;
        hits += expected;
    }
    EXPECT_GT(hits, 50);  // the sample covers both answers
}
#endif

TEST(BoundingBox, GrowingAndInflating)
{
    SBoundingBox b = StartedEmpty();
    // A single point must end up as both corners, so one call has to update minimum and maximum
    // alike.
    ExtendBoundsByPoint(C3dVector(1, -2, 3), b);
    EXPECT_EQ(b.min, C3dVector(1, -2, 3));
    EXPECT_EQ(b.max, C3dVector(1, -2, 3));

    SBoundingBox target = StartedEmpty();
    const SBoundingBox source{{-1, 0, 2}, {4, 5, 6}};
    ExtendBoundsByBox(source, target);
    EXPECT_EQ(target.min, source.min);
    EXPECT_EQ(target.max, source.max);
    // Each limit is chosen per axis: the minimum keeps x = -1 but takes z = 0 from the unit box,
    // whose maximum lies within the old one.
    ExtendBoundsByBox(kUnit, target);
    EXPECT_EQ(target.min, C3dVector(-1, 0, 0));
    EXPECT_EQ(target.max, C3dVector(4, 5, 6));

    SBoundingBox two;
    BoundsOfTwoPoints(C3dVector(2, 2, 2), two, C3dVector(3, 3, 3));
    EXPECT_EQ(two.min, C3dVector(0, 0, 0));  // the origin is always inside
    EXPECT_EQ(two.max, C3dVector(3, 3, 3));

    SBoundingBox shrunk = kUnit;
    InflateBounds(shrunk, -0.75);  // inverts the box; nothing checks
    EXPECT_EQ(shrunk.min, C3dVector(0.75, 0.75, 0.75));
    EXPECT_EQ(shrunk.max, C3dVector(0.25, 0.25, 0.25));
}

TEST(BoundingBox, EntryAndExitDistances)
{
    // Start values that none of the expected distances equals, so a result left unwritten shows.
    double in = -1, out = -1;
    EXPECT_EQ(RayBoxEntryExit(kUnit, C3dVector(.5, .5, -1), C3dVector(0, 0, 1), in, out), 1);
    EXPECT_EQ(in, 1.0);
    EXPECT_EQ(out, 2.0);
    // x falls from 2 to the face at 1 after t = 0.5, a distance in units of the direction's length
    // and not of space. The zero z component is harmless because z = 0.5 lies within the slab.
    EXPECT_EQ(RayBoxEntryExit(kUnit, C3dVector(2, .5, .5), C3dVector(-2, 0.1, 0), in, out), 1);
    EXPECT_EQ(in, 0.5);
    EXPECT_EQ(RayBoxEntryExit(kUnit, C3dVector(-1, .5, .5), C3dVector(-1, 0, 0), in, out), 0);  // moving away
    EXPECT_EQ(RayBoxEntryExit(kUnit, C3dVector(-1, 3, .5), C3dVector(1, 0.1, 0), in, out), 0);  // passes above
}

}  // namespace

TEST(BoundingBox, AnEmptyBoxBecomesItsFirstPointAndMeasuresItsExtents)
{
    SBoundingBox box;
    InitEmptyBox(box);
    ExtendBoundsByPoint(C3dVector(-2, 3, 5), box);
    EXPECT_EQ(*GetBoxMin(box), C3dVector(-2, 3, 5));
    EXPECT_EQ(*GetBoxMax(box), C3dVector(-2, 3, 5));
    // The corners become (-2, 3, 4) and (1, 7, 5), which gives the extents 3, 4 and 1.
    ExtendBoundsByPoint(C3dVector(1, 7, 4), box);
    EXPECT_DOUBLE_EQ(BoxExtentX(box), 3.0);
    EXPECT_DOUBLE_EQ(BoxExtentY(box), 4.0);
    EXPECT_DOUBLE_EQ(BoxExtentZ(box), 1.0);
    ClearBox(box);
    EXPECT_DOUBLE_EQ(BoxExtentX(box) + BoxExtentY(box) + BoxExtentZ(box), 0.0);
    EXPECT_EQ(box.min, C3dVector(0, 0, 0));

    C3dVector v(3, 0, 4);
    // The length is 5, so the inverse is 0.2 and v becomes (0.6, 0, 0.8); the subtraction below
    // then leaves (0.1, -1, 0.05).
    EXPECT_DOUBLE_EQ(v.NormalizeReturnInverse(), 0.2);
    EXPECT_NEAR(v.Length(), 1.0, 1e-15);
    C3dVector::SubtractInPlace(v, C3dVector(0.5, 1, 0.75));
    EXPECT_NEAR(v.x, 0.1, 1e-15);
    EXPECT_DOUBLE_EQ(v.y, -1.0);
    EXPECT_NEAR(v.z, 0.05, 1e-15);
}

#if defined(__SSE2__)
TEST(BoundingBox, PackedFloatsRoundEachCoordinateAsAFloatConversionDoes)
{
    // Lanes x, y, z as float(v.x), float(v.y), float(v.z) bit for bit, w as given: halfway
    // cases, the largest float's neighbourhood, subnormals, zeros of either sign, infinities, NaN.
    const double inf = std::numeric_limits<double>::infinity();
    // With rounding to nearest even, 1 + 2^-24 goes down to 1 while 1 + 2^-23 + 2^-24 goes up to 1
    // + 2^-22. The fourth value lies past the midpoint above the largest float and becomes
    // infinity; 1e-50 becomes zero.
    const double values[] = {1.0 + 0x1p-24, 1.0 + 0x1p-23 + 0x1p-24, -3.3, 0x1.fffffffp127, -0x1.fffffdp127,
                             1e-40,         1e-50,                   -0.0, 0.0,             inf,
                             -inf,          std::numeric_limits<double>::quiet_NaN()};
    uint32_t k = 0;
    for (const double x : values)
        for (const double y : values) {
            const C3dVector v(x, y, values[k++ % (sizeof values / sizeof values[0])]);
            for (const float w : {0.0f, 1.0f, -0.0f}) {
                float lanes[4];
                // The unaligned store is needed, since a plain float array need not start on a
                // 16-byte boundary.
                _mm_storeu_ps(lanes, RayBoxDetail::PackedFloats(v, w));
                const float want[4] = {float(v.x), float(v.y), float(v.z), w};
                // Bytes are compared because NaN is unequal to itself and 0.0 equals -0.0 as
                // floats; either would hide or fake a difference.
                EXPECT_EQ(std::memcmp(lanes, want, sizeof lanes), 0) << v << " w " << w;
            }
        }
}
#endif
