/*
 * Checks the 4x4 matrix template in double and in float: rotation and perspective builders,
 * determinant and inverse, composition, mixed operand types and point transforms. The typed tests
 * run once per element type and choose their tolerances and degenerate inputs to suit its
 * precision. Most expectations come from applying matrices to a point one after another, or from a
 * second route to the same matrix. Composition has one order throughout: SetProduct(a, b) applies
 * b first, and PreMultiply and PostMultiply are checked against it. Builders that refuse their
 * input are given a matrix with other contents, to show what they leave behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "quarn/math/tests/MatrixFamilyTestSupport.h"

namespace {

// The literals are written in double and narrowed per element, so one table serves both
// instantiations. Comparisons at tolerance 0 across types need values that float holds exactly, as
// kFull does.
template <class T> C44MatrixT<T> From(const double (&v)[4][4])
{
    C44MatrixT<T> a;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a.m[r][c] = T(v[r][c]);
    return a;
}

// A general matrix with a homogeneous column, exact in float.
constexpr double kFull[4][4] = {
    {2, 0.5, -1, 0.25}, {0.25, 1.5, 0.75, -0.5}, {-0.5, 1, 3, 0.125}, {4, -5, 6, 2}};

// Divides by the resulting w. Chained calls still match a single product, because a common factor
// on all four homogeneous components cancels in the division. The result is held in double for
// both element types.
template <class T> C3dVector Matrix44Apply(const C44MatrixT<T>& a, const C3dVector& p)
{
    C3dVector out;
    return a.TransformProjected(p, out);
}

template <class T> class Matrix44 : public ::testing::Test {};
using Instances = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Matrix44, Instances);

TYPED_TEST(Matrix44, ElementaryRotationsTurnByMinusTheAngle)
{
    using T = TypeParam;
    // The float bound has to cover the rounding of kPi / 2 itself: the cosine of the rounded angle
    // is about -4e-8, not 0.
    const double tol = std::is_same_v<T, float> ? 1e-7 : 1e-15;
    C44MatrixT<T> rx, ry, rz;
    rx.SetRotationX(T(kPi / 2));
    ry.SetRotationY(T(kPi / 2));
    rz.SetRotationZ(T(kPi / 2));
    // Each quarter turn is checked on one basis vector, which picks out one row: X takes +Y to -Z,
    // Y takes +Z to -X, and Z takes +X to -Y. The w of 1 in the comparison shows that the point
    // stays affine.
    struct Case {
        const char* name;
        const C44MatrixT<T>& m;
        C3dVector in, out;
    } cases[] = {
        {"X", rx, {0, 1, 0}, {0, 0, -1}},
        {"Y", ry, {0, 0, 1}, {-1, 0, 0}},
        {"Z", rz, {1, 0, 0}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C4dVector out;
        ExpectVec4(c.m.Transform(c.in, out), c.out.x, c.out.y, c.out.z, 1, tol);
    }
}

TYPED_TEST(Matrix44, AxisRotationNormalisesTheAxisAndRefusesANullOne)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 1e-7 : 1e-15;
    const T angle = T(0.7);
    C44MatrixT<T> rz, unit, twice, fromFloat;
    rz.SetRotationZ(angle);
    w3dCQuatL axis;
    axis.x = axis.y = 0;
    axis.z = 1;
    axis.w = 5;  // not read
    EXPECT_TRUE(unit.SetAxisRotation(axis, angle));
    axis.z = 2;
    EXPECT_TRUE(twice.SetAxisRotation(axis, angle));
    EXPECT_TRUE(fromFloat.SetAxisRotation(w3dCQuatR(0, 0, 2, 0), angle));
    // Lengths 1 and 2, the ignored w of 5 and the float overload must all end in the plain Z
    // rotation.
    for (const auto* m : {&unit, &twice, &fromFloat}) ExpectSame44(*m, rz, tol);

    // A general axis gives the transpose of the scene's builder for the normalised axis.
    axis.x = 1.2;
    axis.y = -1.5;
    axis.z = 1.6;  // length 2.5
    C44MatrixT<T> general;
    EXPECT_TRUE(general.SetAxisRotation(axis, angle));
    C34Matrix column;
    // (1.2, -1.5, 1.6) / 2.5 = (0.48, -0.6, 0.64). This builder does not normalise, so it gets the
    // unit axis directly. The angle is the already rounded T value, so both sides turn by the same
    // amount.
    column.SetAxisRotationColumn(C3dVector(0.48, -0.6, 0.64), angle);
    ExpectSame44(general, column, tol * 4);

    // Degenerate axes: false and the identity over whatever the matrix held.
    const T shortAxis = std::is_same_v<T, float> ? T(5e-7) : T(1e-11);
    C44MatrixT<T> refused = From<T>(kFull);
    EXPECT_FALSE(refused.SetAxisRotation(w3dCQuatR(0, 0, float(shortAxis), 0), angle));
    ExpectIdentity(refused);
    refused = From<T>(kFull);
    axis.x = axis.y = 0;
    axis.z = double(shortAxis);
    EXPECT_FALSE(refused.SetAxisRotation(axis, angle));
    ExpectIdentity(refused);
}

TEST(Matrix44Tolerance, AnAxisOfExactlyTheToleranceIsAccepted)
{
    w3dCQuatL axis;
    axis.x = axis.y = 0;
    axis.z = 1e-10;
    // Confirms that the computed length lands on the limit itself. If the square root were off by
    // one bit, the test would no longer show that the comparison accepts equality.
    ASSERT_EQ(axis.AxisLength(), 1e-10);
    C44MatrixT<double> a;
    EXPECT_TRUE(a.SetAxisRotation(axis, kPi / 2));
    C44MatrixT<double> rz;
    rz.SetRotationZ(kPi / 2);
    ExpectSame44(a, rz, 1e-15);
}

TYPED_TEST(Matrix44, EulerOrdersApplyTheThirdNamedRotationFirst)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 1e-6 : 1e-14;
    const T ax = T(0.3), ay = T(-0.8), az = T(1.1);
    C44MatrixT<T> r[3];
    r[0].SetRotationX(ax);
    r[1].SetRotationY(ay);
    r[2].SetRotationZ(az);
    const C3dVector p(0.6, -1.3, 2.2);
    for (int order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        C44MatrixT<T> e;
        ASSERT_TRUE(e.SetEulerRotation(ax, ay, az, order));
        // kEulerNamed lists, per order, the three indices into r, where 0 is X, 1 is Y and 2 is Z.
        // The innermost call acts first, so the third index is applied to p before the other two.
        const C3dVector expected = Matrix44Apply(r[kEulerNamed[order][0]], Matrix44Apply(r[kEulerNamed[order][1]], Matrix44Apply(r[kEulerNamed[order][2]], p)));
        ExpectVec(Matrix44Apply(e, p), expected.x, expected.y, expected.z, tol);
    }
    // Order 0 is SetProduct(Rx, Ry) followed by PreMultiply(Rz).
    C44MatrixT<T> e0, built;
    e0.SetEulerRotation(ax, ay, az, 0);
    // PreMultiply puts its operand ahead of what the matrix already does, so Rz acts first, then
    // Ry, then Rx. Tolerance 0 ties the builder to this sequence of multiplications, not just to
    // an equal rotation.
    built.SetProduct(r[0], r[1]).PreMultiply(r[2]);
    ExpectSame44(e0, built, 0);

    // An order outside 0-5 is refused and changes nothing.
    C44MatrixT<T> kept = From<T>(kFull);
    EXPECT_FALSE(kept.SetEulerRotation(ax, ay, az, 6));
    EXPECT_FALSE(kept.SetEulerRotation(ax, ay, az, -1));
    ExpectSame44(kept, From<T>(kFull), 0);
}

TYPED_TEST(Matrix44, PerspectiveProjectsOntoTheImagePlane)
{
    using T = TypeParam;
    C44MatrixT<T> p = From<T>(kFull);
    ASSERT_TRUE(p.SetPerspective(T(2)));
    // The distance d = 2 enters as 1/d = 0.5, so w' = z * 0.5 - 1.
    EXPECT_EQ(p.m[2][3], T(0.5));
    EXPECT_EQ(p.m[3][3], T(-1));
    EXPECT_EQ(p.m[2][2], T(0));
    EXPECT_EQ(p.m[3][2], T(0));
    // (x, y, z) -> (x, y, 0, z/d - 1), divided through.
    C4dVector h;
    // Here w' = 6 / 2 - 1 = 2, and dividing (3, -4, 0) by it gives (1.5, -2, 0) below.
    ExpectVec4(p.Transform(C3dVector(3, -4, 6), h), 3, -4, 0, 2);
    ExpectVec(Matrix44Apply(p, C3dVector(3, -4, 6)), 1.5, -2, 0);
    w3dCQuatR hf;
    ExpectVec4(p.TransformProjected(w3dC3VctR(3, -4, 6), hf), 1.5, -2, 0, 1);

    // A point on the eye plane (w' = 0) gives infinities without failing.
    C3dVector atEye;
    p.TransformProjected(C3dVector(1, 0, 2), atEye);
    // Only x is tested, as 1 / 0. The other two components are 0 / 0 at this point, which is not
    // an infinity.
    EXPECT_TRUE(std::isinf(atEye.x));

    const T tooSmall = std::is_same_v<T, float> ? T(1e-7) : T(1e-11);
    C44MatrixT<T> refused = From<T>(kFull);
    EXPECT_FALSE(refused.SetPerspective(tooSmall));
    ExpectIdentity(refused);
}

TYPED_TEST(Matrix44, DeterminantAdjointAndInverse)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-13;
    // Triangular: the product of the diagonal; one row swap negates it.
    const C44MatrixT<T> tri = From<T>({{2, 0, 0, 0}, {5, 3, 0, 0}, {-1, 7, 0.5, 0}, {9, 4, 2, -4}});
    const C44MatrixT<T> swapped = From<T>({{5, 3, 0, 0}, {2, 0, 0, 0}, {-1, 7, 0.5, 0}, {9, 4, 2, -4}});
    // 2 * 3 * 0.5 * -4 = -12, with each factor exact in float, so equality is tested without a
    // tolerance.
    EXPECT_EQ(tri.Determinant(), T(-12));
    EXPECT_EQ(swapped.Determinant(), T(12));

    // M adj(M) = det I, and M o inverse = identity.
    const C44MatrixT<T> a = From<T>(kFull);
    C44MatrixT<T> adj, inv, product;
    a.GetAdjoint(adj);
    C44MatrixT<double> scaled;
    scaled.SetIdentity();
    // Only the diagonal changes, giving det * I. For kFull the determinant is about -24.5, so
    // errors are larger than in a product that yields the identity, and the tolerance is ten times
    // wider.
    for (int i = 0; i < 4; ++i) scaled.m[i][i] = a.Determinant();
    ExpectSame44(product.SetProduct(adj, a), scaled, tol * 10);
    ASSERT_TRUE(a.GetInverse(inv));
    ExpectSame44(product.SetProduct(inv, a), C44MatrixT<double>(), tol);
    ExpectSame44(product.SetProduct(a, inv), C44MatrixT<double>(), tol);
    C44MatrixT<T> inPlace = a;
    ASSERT_TRUE(inPlace.Invert());
    // Inverting in place must match bit for bit, so no element may be overwritten while a later
    // step still needs its old value.
    ExpectSame44(inPlace, inv, 0);

    // Two proportional rows: false and the identity, in place too.
    C44MatrixT<T> singular = From<T>(kFull);
    // Scaling by -2 is exact in binary floating point, so the two rows stay exactly proportional
    // in both element types.
    for (int c = 0; c < 4; ++c) singular.m[2][c] = T(-2) * singular.m[0][c];
    C44MatrixT<T> out = a;
    EXPECT_FALSE(singular.GetInverse(out));
    ExpectIdentity(out);
    EXPECT_FALSE(singular.Invert());
    ExpectIdentity(singular);
}

TYPED_TEST(Matrix44, CompositionAppliesTheSecondOperandFirst)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-13;
    const C44MatrixT<T> a = From<T>(kFull);
    C44MatrixT<T> b;
    b.SetEulerRotation(T(0.4), T(1.2), T(-0.3), 2);
    // The translation and the nonzero homogeneous entry make b more than a rotation, so the test
    // also covers the terms that an affine product could skip.
    b.m[3][0] = T(1);
    b.m[1][3] = T(0.25);
    const C3dVector p(0.5, 1.5, -2);

    C44MatrixT<T> ab;
    ab.SetProduct(a, b);
    const C3dVector expected = Matrix44Apply(a, Matrix44Apply(b, p));
    ExpectVec(Matrix44Apply(ab, p), expected.x, expected.y, expected.z, tol);

    // The in-place and operator forms against SetProduct.
    C44MatrixT<T> pre = a, post = b, times = a;
    pre.PreMultiply(b);
    post.PostMultiply(a);
    times *= b;
    for (const auto* m : {&pre, &post, &times}) ExpectSame44(*m, ab, 0);
    ExpectSame44(a * b, ab, 0);

    // Mixed precision: a float receiver with a double operand gives a double matrix.
    const C44MatrixT<float> af = From<float>(kFull);
    const C44MatrixT<double> bd = From<double>(kFull);
    // The result type is settled at compile time: float only when both operands are float, affine
    // ones included.
    static_assert(std::is_same_v<decltype(af * bd), C44MatrixT<double>>);
    static_assert(std::is_same_v<decltype(af * af), C44MatrixT<float>>);
    static_assert(std::is_same_v<decltype(af * C34MatrixR()), C44MatrixT<float>>);
    static_assert(std::is_same_v<decltype(af * C34Matrix()), C44MatrixT<double>>);
    C44MatrixT<double> mixed;
    mixed.SetProduct(af, bd);
    ExpectSame44(af * bd, mixed, 0);
}

TYPED_TEST(Matrix44, AffineOperandsTakePartAsTheirPromotion)
{
    using T = TypeParam;
    const C44MatrixT<T> a = From<T>(kFull);
    const C34Matrix packed = AffineFrom<C34Matrix>(kGeneral);
    C44MatrixT<double> promoted;
    promoted.SetAffineRows(C4dVector(2, 0.5, -1, 0), C4dVector(0.25, 1.5, 0.75, 0), C4dVector(-0.5, 1, 3, 0));
    // Supplies the translation of kGeneral as the last row, so promoted spells out in 4x4 form
    // what the affine operands imply.
    promoted.m[3][0] = 4;
    promoted.m[3][1] = -5;
    promoted.m[3][2] = 6;
    C34MatrixAL aligned;
    aligned = packed;
    C34MatrixAR alignedF;
    alignedF = packed;
    const C34MatrixR packedF = AffineFrom<C34MatrixR>(kGeneral);
    // The chained assignment passes through a float, so the filler is 1e30, which fits in float;
    // 1e300 would not.
    for (int r = 0; r < 4; ++r) aligned.m[r][3] = alignedF.m[r][3] = 1e30f;  // never read

    C44MatrixT<T> reference, other;
    reference.SetProduct(a, promoted);
    ExpectSame44(other.SetProduct(a, packed), reference, 0);
    ExpectSame44(other.SetProduct(a, aligned), reference, 0);
    ExpectSame44(other.SetProduct(a, alignedF), reference, 0);
    ExpectSame44(other.SetProduct(a, packedF), reference, 0);
    reference.SetProduct(promoted, a);
    ExpectSame44(other.SetProduct(packed, a), reference, 0);
    ExpectSame44(other.SetProduct(alignedF, a), reference, 0);
    other = a;
    // PostMultiply applies the receiver first, which equals SetProduct(aligned, a) and so matches
    // the reference with the affine operand on the left.
    ExpectSame44(other.PostMultiply(aligned), reference, 0);
    other = a;
    reference.SetProduct(a, promoted);
    ExpectSame44(other.PreMultiply(alignedF), reference, 0);
}

TYPED_TEST(Matrix44, TransformFormsAndConversions)
{
    using T = TypeParam;
    const C44MatrixT<T> a = From<T>(kFull);
    // A point is (x, y, z, 1); a 4-vector uses its w; the float forms give the same values.
    C4dVector h;
    ExpectVec4(a.Transform(C3dVector(1, 0, 0), h), 2 + 4, 0.5 - 5, -1 + 6, 0.25 + 2);
    ExpectVec4(a.TransformPoint(C3dVector(1, 0, 0), h), 6, -4.5, 5, 2.25);
    // The w of 2 weighs the last row: (0.25, 1.5, 0.75, -0.5) + 2 * (4, -5, 6, 2) = (8.25, -8.5,
    // 12.75, 3.5).
    ExpectVec4(a.Transform(C4dVector(0, 1, 0, 2), h), 0.25 + 8, 1.5 - 10, 0.75 + 12, -0.5 + 4);
    w3dCQuatR hf;
    ExpectVec4(a.Transform(w3dCQuatR(0, 1, 0, 2), hf), 8.25, -8.5, 12.75, 3.5);
    ExpectVec4(a.TransformProjected(C4dVector(0, 1, 0, 2), h), 8.25 / 3.5, -8.5 / 3.5, 12.75 / 3.5, 1, 1e-6);
    w3dC3VctR pf;
    ExpectVec(a.TransformPointProjected(w3dC3VctR(1, 0, 0), pf), 6 / 2.25, -4.5 / 2.25, 5 / 2.25, 1e-6);

    // Conversions, transpose and division.
    C44MatrixT<double> wide;
    wide = From<float>(kFull);
    ExpectSame44(wide, From<double>(kFull), 0);
    C44MatrixT<T> t;
    a.GetTranspose(t);
    // Transposing swaps the translation row with the homogeneous column, so these two checks each
    // cross that border in one direction.
    EXPECT_EQ(t.m[0][3], a.m[3][0]);
    EXPECT_EQ(t.m[3][1], a.m[1][3]);
    C44MatrixT<T> halved = a;
    halved.DivideBy(T(2));
    EXPECT_EQ(halved.m[3][1], T(-2.5));
    // Division by zero is not refused. The element m[0][0] is 1 after the halving, so it becomes
    // infinite.
    halved.DivideBy(T(0));
    EXPECT_TRUE(std::isinf(halved.m[0][0]));
}

}  // namespace
