/*
 * Checks the single-precision C34MatrixR and C34MatrixAR against worked values, against each other
 * and against the double C34Matrix and C44MatrixT. Points are row vectors: row 3 holds the
 * translation, and SetProduct(a, b) applies b first, the reverse of C34Matrix::SetProduct. Many
 * expectations start from kGeneral, whose elements are exact in float, so a tolerance of 0 can
 * demand equal values where kSingle allows for rounding. Outputs are often filled with other
 * values before a call, to show that the call really wrote them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "quarn/math/tests/MatrixFamilyTestSupport.h"

namespace {

// About eight float steps at 1 (one step is 1.19e-7), room for a few rounded operations on values
// near 1.
constexpr double kSingle = 1e-6;

// Returns the point by value, so calls can be nested to apply several matrices, the innermost
// first.
template <class M> w3dC3VctR Apply(const M& a, const w3dC3VctR& p)
{
    w3dC3VctR out;
    return a.TransformPoint(p, out);
}

C34MatrixR TranslationR(float x, float y, float z)
{
    C34MatrixR t;
    t.SetRows(w3dC3VctR(1, 0, 0), w3dC3VctR(0, 1, 0), w3dC3VctR(0, 0, 1), w3dC3VctR(x, y, z));
    return t;
}

TEST(MatrixFamilyFloat, RotationSenseAndOperandOrder)
{
    C34MatrixR rz;
    rz.SetRotationZ(float(kPi / 2));
    ExpectVec(Apply(rz, w3dC3VctR(1, 0, 0)), 0, -1, 0, kSingle);
    // The same sense as the scene's appended RotateZ, the opposite of its Euler builder.
    C34Matrix appended, euler;
    appended.RotateZ(kPi / 2);
    euler.SetEulerAnglesXYZ(C3dVector(0, 0, kPi / 2));
    ExpectSame44(rz, appended, kSingle);
    C3dVector p;
    ExpectVec(euler.TransformPoint(C3dVector(1, 0, 0), p), 0, 1, 0);

    const C34MatrixR x = TranslationR(1, 0, 0);
    C34MatrixR xy, yx;
    // The second operand acts first. In xy the turn leaves the origin alone and the shift then
    // gives (1, 0, 0); in yx the shift comes first and the turn carries (1, 0, 0) to (0, -1, 0).
    // Code moved here from C34Matrix has to swap its SetProduct operands.
    xy.SetProduct(x, rz);
    yx.SetProduct(rz, x);
    ExpectVec(Apply(xy, w3dC3VctR()), 1, 0, 0, kSingle);
    ExpectVec(Apply(yx, w3dC3VctR()), 0, -1, 0, kSingle);

    // The row-aligned form with a rotation built from the quaternion of a quarter turn about Z.
    C34MatrixAR xa, ya, xya, yxa;
    xa = x;
    // A quaternion holds the half angle, hence pi/4 for a quarter turn.
    ya.SetQuaternion(w3dCQuatR(0, 0, std::sin(float(kPi / 4)), std::cos(float(kPi / 4))));
    xya.SetProduct(xa, ya);
    yxa.SetProduct(ya, xa);
    ExpectVec(Apply(xya, w3dC3VctR()), 1, 0, 0, kSingle);
    ExpectVec(Apply(yxa, w3dC3VctR()), 0, -1, 0, kSingle);
}

TEST(MatrixFamilyFloat, PreMultiplyAndOperatorsAgainstSetProduct)
{
    const C34MatrixR a = AffineFrom<C34MatrixR>(kGeneral);
    C34Matrix b;
    b.SetEulerRotation(0.3, -1.1, 0.8, 3);
    b.m[3][1] = 2;
    C34MatrixR bR;
    bR = b;
    C34MatrixAL bAL;
    bAL = b;
    C34MatrixAR bAR;
    bAR = b;
    C44MatrixT<double> b44;
    // Multiplying by the identity widens b to 4x4. The 0.25 set in column 3 then makes it
    // non-affine, which only a 4x4 result can hold.
    b44.SetProduct(C44MatrixT<double>(), b);
    b44.m[2][3] = 0.25;
    C44MatrixT<float> b44f;
    b44f = b44;

    // Tolerance 0: PreMultiply, *= and SetProduct must agree exactly for each operand type, double
    // ones included. The if constexpr keeps *= from being compiled for the 4x4 operands.
    auto check = [&](const char* name, const auto& operand) {
        SCOPED_TRACE(name);
        C34MatrixR pre = a, product;
        pre.PreMultiply(operand);
        product.SetProduct(a, operand);
        ExpectSame44(pre, product, 0);
        if constexpr (matfam::Affine<std::remove_cvref_t<decltype(operand)>>) {
            C34MatrixR times = a;
            times *= operand;
            ExpectSame44(times, product, 0);
        }
    };
    check("C34MatrixR", bR);
    check("C34Matrix", b);
    check("C34MatrixAL", bAL);
    check("C34MatrixAR", bAR);
    check("C44 double", b44);
    check("C44 float", b44f);

    // m * this applies m first and takes m's type.
    static_assert(std::is_same_v<decltype(a * b), C34Matrix>);
    static_assert(std::is_same_v<decltype(a * b44f), C44MatrixT<float>>);
    C34Matrix expected;
    // The result is double like b, so 1e-15 holds; rounding it to float would cost about 1e-7.
    expected.Compose(a, b);
    ExpectSame44(a * b, expected, 1e-15);
    const C44MatrixT<double> full = a * b44;
    ExpectSame44(full, C44MatrixT<double>().SetProduct(a, b44), 0);
    // Column 3 of a counts as (0, 0, 0, 1), so the 0.25 passes through the product unchanged.
    EXPECT_EQ(full.m[2][3], 0.25);
}

TEST(MatrixFamilyFloat, EulerOrdersAreProductsOfTheElementaryRotations)
{
    const float ax = 0.3f, ay = -0.8f, az = 1.1f;
    C34MatrixR r[3];
    r[0].SetRotationX(ax);
    r[1].SetRotationY(ay);
    r[2].SetRotationZ(az);
    for (int order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        C34MatrixR e, partial, expected;
        ASSERT_TRUE(e.SetEulerRotation(ax, ay, az, order));
        // third * second * first in row-vector terms: the third-named turns a point first.
        const int* n = kEulerNamed[order];
        // Order 1 names X, Z, Y: partial is X * Z and expected is X * Z * Y, so a point turns
        // about Y, then Z, then X. The nested Apply calls below do the same without SetProduct, as
        // a second check.
        partial.SetProduct(r[n[0]], r[n[1]]);
        expected.SetProduct(partial, r[n[2]]);
        ExpectSame44(e, expected, kSingle);
        const w3dC3VctR p(0.6f, -1.3f, 2.2f);
        const w3dC3VctR q = Apply(r[n[0]], Apply(r[n[1]], Apply(r[n[2]], p)));
        ExpectVec(Apply(e, p), q.x, q.y, q.z, kSingle);
    }
    // An unknown order returns false and leaves the matrix as it was, unlike a refused inverse or
    // axis, which writes the identity.
    C34MatrixR kept = AffineFrom<C34MatrixR>(kGeneral);
    EXPECT_FALSE(kept.SetEulerRotation(ax, ay, az, 7));
    ExpectSame44(kept, AffineFrom<C34MatrixR>(kGeneral), 0);
}

TEST(MatrixFamilyFloat, InversesAndTheSingleTolerance)
{
    // Uniform scale 2 translated by (1, 2, 3): scale 0.5 and translation (-0.5, -1, -1.5), exactly.
    const C34MatrixR scaled = AffineFrom<C34MatrixR>({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 2, 3}});
    C34MatrixR inv;
    ASSERT_TRUE(scaled.GetInverse(inv));
    ExpectSame44(inv, AffineFrom<C34MatrixR>({{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}, {-0.5, -1, -1.5}}), 0);

    const C34MatrixR a = AffineFrom<C34MatrixR>(kGeneral);
    ASSERT_TRUE(a.GetInverse(inv));
    C34MatrixR product;
    ExpectSame44(product.SetProduct(a, inv), C34MatrixR(), 1e-5);
    ExpectSame44(product.SetProduct(inv, a), C34MatrixR(), 1e-5);
    // Inverting in place must match the separate output exactly, so no element may be overwritten
    // while it is still needed.
    C34MatrixR inPlace = a;
    ASSERT_TRUE(inPlace.Invert());
    ExpectSame44(inPlace, inv, 0);
    // The adjoint is the determinant times the inverse; the translation does not enter the
    // determinant.
    C34MatrixR adj;
    a.GetAdjoint(adj);
    // For kGeneral this is 7.5 - 0.5625 - 1 = 5.9375.
    const float det = C33MatrixR(a).Determinant();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(adj.m[r][c], det * inv.m[r][c], 1e-4);
    C34MatrixR moved = a;
    moved.m[3][0] = 7;
    moved.m[3][1] = 8;
    moved.m[3][2] = 9;
    EXPECT_EQ(C33MatrixR(moved).Determinant(), det);
    // Adjoint times matrix has the determinant on its diagonal, so a column of a dotted with the
    // matching row of adj gives det again.
    EXPECT_EQ(det, a.ColumnDotRow(adj));

    // Rotation about Z by 0.4, scale 2, translated: the cheap inverse is the inverse.
    C34MatrixR sr;
    sr.SetRotationZ(0.4f);
    // Scaling the three linear rows alike keeps them orthogonal and equally long, which the cheap
    // inverse relies on.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) sr.m[r][c] *= 2;
    sr.m[3][0] = 1.5f;
    sr.m[3][1] = -2;
    sr.m[3][2] = 0.5f;
    C34MatrixR cheap, full;
    ASSERT_TRUE(sr.GetScaledOrthogonalInverse(cheap));
    ASSERT_TRUE(sr.GetInverse(full));
    ExpectSame44(cheap, full, kSingle);

    // A zero row, or a determinant inside (-1e-6, 1e-6): false and the identity.
    C34MatrixR zeroRow = a;
    for (int c = 0; c < 3; ++c) zeroRow.m[1][c] = 0;
    // The determinants are 0.01 * 0.01 * 0.009 = 9e-7 and 0.01 * 0.01 * 0.011 = 1.1e-6, one on
    // each side of the limit. The limit is absolute, so a regular matrix with a small scale is
    // refused too.
    const C34MatrixR small = AffineFrom<C34MatrixR>({{0.01, 0, 0}, {0, 0.01, 0}, {0, 0, 0.009}, {1, 2, 3}});
    const C34MatrixR enough = AffineFrom<C34MatrixR>({{0.01, 0, 0}, {0, 0.01, 0}, {0, 0, 0.011}, {1, 2, 3}});
    // The cast gives both entries the same pointer type, without which the braced list has no
    // deducible type.
    for (const C34MatrixR* m : {static_cast<const C34MatrixR*>(&zeroRow), &small}) {
        C34MatrixR out = a;
        EXPECT_FALSE(m->GetInverse(out));
        ExpectIdentity(out);
    }
    EXPECT_TRUE(enough.GetInverse(inv));
    // A refused Invert replaces its own input by the identity, so a caller that still needs the
    // matrix must keep a copy.
    EXPECT_FALSE(zeroRow.Invert());
    ExpectIdentity(zeroRow);
    C34MatrixR out = a;
    // The cheap inverse refuses as well, here for a first axis of length 5e-7, and also writes the
    // identity.
    EXPECT_FALSE(AffineFrom<C34MatrixR>({{5e-7, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}).GetScaledOrthogonalInverse(out));
    ExpectIdentity(out);
}

TEST(MatrixFamilyFloat, AxisBuilders)
{
    const float angle = 0.8f;
    C34MatrixR rz, m;
    rz.SetRotationZ(angle);
    EXPECT_TRUE(m.SetAxisRotationNormalized(C4dVector(0, 0, 2, 0), angle));
    ExpectSame44(m, rz, kSingle);
    w3dCQuatL ql;
    ql.x = ql.y = 0;
    ql.z = 3;
    EXPECT_TRUE(m.SetAxisRotationNormalized(ql, angle));
    ExpectSame44(m, rz, kSingle);
    // The w of a quaternion axis is ignored here: with w = 5 in the length, z * z would be 4/29
    // instead of 1.
    EXPECT_TRUE(m.SetAxisRotationNormalized(w3dCQuatR(0, 0, 2, 5), angle));
    ExpectSame44(m, rz, kSingle);
    EXPECT_TRUE(m.SetAxisRotationNormalized4(w3dCQuatR(0, 0, 2, 0), angle));
    ExpectSame44(m, rz, kSingle);

    // The w of a 4-vector axis enters the length: a different, shortened-axis matrix.
    C34MatrixR withW;
    EXPECT_TRUE(withW.SetAxisRotationNormalized(C4dVector(0, 0, 2, 1), angle));
    // The squared length is 4 + 1 = 5, so z * z is 0.8 and the element is 0.697 + 0.303 * 0.8 =
    // 0.939, where a true Z rotation has 1.
    const double z2 = 4.0 / 5.0;
    EXPECT_NEAR(withW.m[2][2], std::cos(angle) + (1 - std::cos(angle)) * z2, kSingle);
    EXPECT_GT(std::fabs(withW.m[2][2] - rz.m[2][2]), 0.05);

    C34MatrixR refused = AffineFrom<C34MatrixR>(kGeneral);
    // A length of 1e-7 is too short to normalise and 2e-6 below is long enough. A refusal returns
    // false and writes the identity.
    EXPECT_FALSE(refused.SetAxisRotationNormalized(C4dVector(0, 0, 1e-7, 0), angle));
    ExpectIdentity(refused);
    refused = AffineFrom<C34MatrixR>(kGeneral);
    EXPECT_FALSE(refused.SetAxisRotationNormalized4(w3dCQuatR(0, 0, 5e-7f, 5e-7f), angle));
    ExpectIdentity(refused);
    EXPECT_TRUE(refused.SetAxisRotationNormalized(C4dVector(0, 0, 2e-6, 0), angle));

    // The unnormalised builder takes the axis as it is and agrees with the double family.
    C34MatrixR axis;
    // This axis already has unit length: 0.2304 + 0.36 + 0.4096 = 1.
    axis.SetAxisRotation(w3dC3VctR(0.48f, -0.6f, 0.64f), angle);
    C34Matrix column;
    column.SetAxisRotationColumn(C3dVector(0.48, -0.6, 0.64), angle);
    ExpectSame44(axis, column, kSingle);
    // With length 2 the element becomes 0.697 + 0.303 * 4 = 1.91, no longer a rotation; callers
    // must pass a unit axis.
    axis.SetAxisRotation(C3dVector(0, 0, 2), angle);
    EXPECT_NEAR(axis.m[2][2], std::cos(angle) + (1 - std::cos(angle)) * 4, kSingle);
    // The squared norm is 0.95, so both families must also treat a quaternion that is not quite
    // unit alike.
    const w3dCQuatR q(0.1f, 0.2f, 0.3f, 0.9f);
    axis.SetQuaternion(q);
    column.SetQuaternion(q);
    ExpectSame44(axis, column, kSingle);
}

TEST(MatrixFamilyFloat, TransformsOfThePackedForm)
{
    const C34MatrixR a = AffineFrom<C34MatrixR>(kGeneral);
    w3dCQuatR h;
    ExpectVec4(C34MatrixR().TransformProjected(w3dCQuatR(2, 4, 6, 2), h), 1, 2, 3, 1);
    ExpectVec4(a.TransformPointH(w3dC3VctR(1, 0, 0), h), 6, -4.5, 5, 1);
    // Row 1 plus twice row 3: (0.25 + 8, 1.5 - 10, 0.75 + 12), with w passed on as 2. The
    // projected form below divides this by w.
    ExpectVec4(a.Transform(w3dCQuatR(0, 1, 0, 2), h), 8.25, -8.5, 12.75, 2);
    C4dVector hd;
    ExpectVec4(a.TransformProjected(C4dVector(0, 1, 0, 2), hd), 4.125, -4.25, 6.375, 1);
    ExpectVec(a.TransformPoint(C3dVector(0, 0, 1)), 3.5, -4, 9);

    // The flag's low byte decides: 0x100 takes the direction form.
    const struct {
        uint32_t flag;
        double x, y, z;
    } flags[] = {{0, 2, 0.5, -1}, {1, 6, -4.5, 5}, {0x100, 2, 0.5, -1}, {0x101, 6, -4.5, 5}};
    // A direction gives row 0 alone, (2, 0.5, -1); a point adds the translation (4, -5, 6).
    for (const auto& f : flags) {
        SCOPED_TRACE(f.flag);
        ExpectVec(a.TransformPointOrVector(w3dC3VctR(1, 0, 0), f.flag), f.x, f.y, f.z);
        ExpectVec(a.TransformPointOrVector(C3dVector(1, 0, 0), f.flag), f.x, f.y, f.z);
    }

    C34MatrixR seq;
    // Stores 0 to 11 in memory order. Read as three rows of four, row 1 is (4, 5, 6, 7), and rows
    // 0 and 2 add up to (8, 10, 12, 14).
    for (int i = 0; i < 12; ++i) seq.m[i / 3][i % 3] = float(i);
    ExpectVec4(seq.TransformRowsOfFour(w3dC3VctR(0, 1, 0), h), 4, 5, 6, 7);
    ExpectVec4(seq.TransformRowsOfFour(C3dVector(1, 0, 1), hd), 8, 10, 12, 14);

    // The 3x3: row times matrix, matrix times column, the transpose into an affine matrix.
    const C33MatrixR l(a);
    ExpectVec(l.TransformVector(w3dC3VctR(0, 1, 0)), 0.25, 1.5, 0.75);
    ExpectVec4(l.TransformVector(C3dVector(0, 1, 0), hd), 0.25, 1.5, 0.75, 0);
    ExpectVec(l.TransposeTransformVector(w3dC3VctR(0, 1, 0)), 0.5, 1.5, 1);
    // t starts with a translation of (4, -5, 6), so the zero row 3 expected below shows that
    // GetTranspose clears it.
    C34MatrixR t = a;
    l.GetTranspose(t);
    ExpectSame44(t, AffineFrom<C34MatrixR>({{2, 0.25, -0.5}, {0.5, 1.5, 1}, {-1, 0.75, 3}, {0, 0, 0}}), 0);

    C34MatrixR d = a;
    // The translation is divided too: -5 / 4 = -1.25. A zero divisor is not refused and gives
    // infinities.
    d.DivideBy(4);
    EXPECT_EQ(d.m[3][1], -1.25f);
    d.DivideBy(0);
    EXPECT_TRUE(std::isinf(d.m[0][0]));
}

TEST(MatrixFamilyFloat, RowAlignedFormRoundTripsAndKeepsItsColumn3)
{
    // R -> AR -> R gives back the same twelve floats.
    C34MatrixR r;
    r.SetEulerRotation(0.1f, 0.2f, 0.3f, 1);
    r.m[3][0] = 1.0f / 3;
    C34MatrixAR ar;
    // Stale values in column 3 show that assignment from the packed form rewrites it as (0, 0, 0,
    // 1).
    for (int i = 0; i < 4; ++i) ar.m[i][3] = 42;
    ar = r;
    ExpectStorageIs44(ar);
    C34MatrixR back;
    back = ar;
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    C34MatrixAR fromDouble;
    fromDouble = AffineFrom<C34Matrix>(kGeneral);
    ExpectSame44(fromDouble, AffineFrom<C34MatrixR>(kGeneral), 0);

    C34MatrixAR dirty;
    dirty = AffineFrom<C34MatrixR>(kGeneral);
    for (int i = 0; i < 4; ++i) dirty.m[i][3] = -3;
    const C34MatrixAR n = fromDouble;
    C44MatrixT<double> h;
    // A non-affine 4x4 operand: its products have a column 3 that the row-aligned result must
    // drop.
    h.m[0][3] = 2;
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so n and h arrive as
        // parameters even where unused.
        void (*write)(C34MatrixAR&, const C34MatrixAR&, const C44MatrixT<double>&);
    } cases[] = {
        {"identity", [](C34MatrixAR& m, const C34MatrixAR&, const C44MatrixT<double>&) { m.SetIdentity(); }},
        {"rows", [](C34MatrixAR& m, const C34MatrixAR&, const C44MatrixT<double>&) { m.SetRows(C3dVector(1, 2, 3), C3dVector(), C3dVector(), C3dVector(4, 5, 6)); }},
        {"linear rows", [](C34MatrixAR& m, const C34MatrixAR&, const C44MatrixT<double>&) { m.SetLinearRows(w3dC3VctR(1, 2, 3), w3dC3VctR(), w3dC3VctR()); }},
        {"quaternion", [](C34MatrixAR& m, const C34MatrixAR&, const C44MatrixT<double>&) { m.SetQuaternion(w3dCQuatR(0.1f, 0.2f, 0.3f, 0.9f)); }},
        {"axis", [](C34MatrixAR& m, const C34MatrixAR&, const C44MatrixT<double>&) { m.SetAxisRotation(C3dVector(1, 0, 0), 0.5f); }},
        {"product", [](C34MatrixAR& m, const C34MatrixAR& n, const C44MatrixT<double>&) { m.SetProduct(n, n); }},
        {"post", [](C34MatrixAR& m, const C34MatrixAR& n, const C44MatrixT<double>&) { m.PostMultiply(n); }},
        {"pre", [](C34MatrixAR& m, const C34MatrixAR& n, const C44MatrixT<double>&) { m.PreMultiply(n); }},
        {"post 4x4", [](C34MatrixAR& m, const C34MatrixAR&, const C44MatrixT<double>& h) { m.PostMultiply(h); }},
        {"pre 4x4", [](C34MatrixAR& m, const C34MatrixAR&, const C44MatrixT<double>& h) { m.PreMultiply(h); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each writer starts with -3 throughout column 3, so one that skipped the column would
        // fail the storage check.
        C34MatrixAR m = dirty;
        c.write(m, n, h);
        ExpectStorageIs44(m);
    }

    // Post- and pre-multiplication are SetProduct with the old matrix second and first.
    C34MatrixAR post = dirty, pre = dirty, expected;
    C34MatrixAR old = dirty;
    post.PostMultiply(n);
    ExpectSame44(post, expected.SetProduct(n, old), 0);
    pre.PreMultiply(n);
    ExpectSame44(pre, expected.SetProduct(old, n), 0);
    post = dirty;
    post.PostMultiply(h);
    // Columns 0-2 alone are compared, because the full product has (4, 0.5, -1, 9) in column 3 and
    // the affine result does not.
    ExpectSameColumns012(post, C44MatrixT<double>().SetProduct(h, AffineFrom<C34MatrixR>(kGeneral)), kSingle);

    // The transforms ignore column 3.
    w3dC3VctR p;
    ExpectVec(dirty.TransformPoint(w3dC3VctR(), p), 4, -5, 6);
    ExpectVec(dirty.TransformPoint(w3dC3VctR(1, 0, 0), p), 6, -4.5, 5);
    w3dCQuatR h4;
    ExpectVec4(dirty.TransformPointH(w3dC3VctR(0, 1, 0), h4), 4.25, -3.5, 6.75, 1);
    ExpectVec4(dirty.Transform(w3dCQuatR(0, 1, 0, 2), h4), 8.25, -8.5, 12.75, 2);
    ExpectVec(dirty.TransformProjected(w3dCQuatR(0, 2, 0, 2), p), 4.25, -3.5, 6.75);
    C4dVector d4;
    ExpectVec4(dirty.TransformProjected(C4dVector(0, 2, 0, 2), d4), 4.25, -3.5, 6.75, 1);

    // The row-aligned 3x3 reads no translation; a 4-vector result gets w = 0.
    C33MatrixAR l;
    // Copies the -3 column as well. If it took part, w would come out as -3 instead of 0.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) l.m[i][j] = dirty.m[i][j];
    ExpectVec4(l.TransformVector(C3dVector(0, 1, 0), d4), 0.25, 1.5, 0.75, 0);
    ExpectVec(l.TransformVector(w3dC3VctR(1, 0, 0), p), 2, 0.5, -1);
}

}  // namespace
