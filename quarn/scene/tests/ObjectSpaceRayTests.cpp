// A ray's conversion into object space against the matrix's point and vector transforms, bit for
// bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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

TEST(ObjectSpaceRayTest, TheRayComesIntoObjectSpaceWithTheBitsOfThePointAndVectorTransforms)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Signed zeros, subnormals, parts whose products underflow or overflow, infinities and NaN.
    const std::vector<C3dVector> vectors = {
        C3dVector(1.5, -2.25, 3.0),      C3dVector(-0.0, 2.0, 3.0),     C3dVector(0.0, -2.0, -3.0),
        C3dVector(-1.0, -0.0, -0.0),     C3dVector(4e-320, 1.0, -1.0),  C3dVector(1e-200, 1e-200, 1e-9),
        C3dVector(1e300, -1e300, 7.0),   C3dVector(inf, 1.0, 1.0),      C3dVector(1.0, -inf, 2.0),
        C3dVector(nan, 1.0, 1.0),        C3dVector(1.0, nan, -0.0),     C3dVector(-3.0, 0.25, -1e-310),
    };
    // The inverse of a scale-and-translate matrix carries -0 off its diagonal; the translation may
    // cancel a product to +0 or -0; a rotated and sheared matrix mixes every part into every lane.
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
    const std::vector<C34Matrix> matrices = {
        world.Inverse(), world, negativeZeros, ScaleAndTranslate(1e-300, 1e300, 1.0, 1.0, 2.0, -3.0),
        ScaleAndTranslate(1.0, 1.0, 1.0, -1.5, 2.25, -3.0), ScaleAndTranslate(0.0, 1.0, 2.0, 1.0, 1.0, 1.0),
        ScaleAndTranslate(inf, 1.0, 1.0, 0.0, 0.0, 0.0), ScaleAndTranslate(2.0, 2.0, 2.0, inf, -inf, nan), general};
    for (const C34Matrix& m : matrices)
        for (const C3dVector& o : vectors)
            for (const C3dVector& d : vectors) {
                SRay taken, expected;
                taken.origin = expected.origin = o;
                taken.direction = expected.direction = d;
                TakeRayIntoObjectSpace(m, taken);
                TransformRay(expected, m);
                EXPECT_TRUE(SameBits(taken.objectOrigin, expected.objectOrigin) &&
                            SameBits(taken.objectDirection, expected.objectDirection))
                    << o << " " << d << " -> " << taken.objectOrigin << " " << taken.objectDirection << " against "
                    << expected.objectOrigin << " " << expected.objectDirection;
            }
}

}  // namespace
