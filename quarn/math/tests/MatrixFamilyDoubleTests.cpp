/*
 * Checks the double-precision affine matrices, packed and row-aligned, against each other and
 * against the 4x4 template. Points are row vectors with the translation in row 3, so known points
 * reveal both the values and the order of a composition. Compose(a, b) applies b first, while
 * SetProduct on C34Matrix applies its first operand first, and the tests rely on both conventions.
 * The row-aligned type has a fourth column that must not affect results. The tests fill it with
 * huge values before reading and check its contents after writing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn/math/tests/MatrixFamilyTestSupport.h"

namespace {

// Relies on a default-constructed C34Matrix being the identity, so that Translate leaves a pure
// translation.
C34Matrix Translation(double x, double y, double z)
{
    C34Matrix t;
    t.Translate(x, y, z);
    return t;
}

C3dVector MatrixFamilyDoubleApply(const C34Matrix& a, const C3dVector& p)
{
    C3dVector out;
    return a.TransformPoint(p, out);
}

// Takes and returns the matrix by value, so the caller's own matrix keeps its column 3 unless the
// result is assigned back. The value 1e300 makes even one stray read visible in a sum.
C34MatrixAL WithGarbageColumn3(C34MatrixAL a)
{
    for (int r = 0; r < 4; ++r) a.m[r][3] = 1e300;
    return a;
}

TEST(MatrixFamilyDouble, ComposeAppliesTheSecondOperandFirstUnlikeSetProduct)
{
    const C34Matrix x = Translation(1, 0, 0);
    C34Matrix y;
    y.SetRotationZ(kPi / 2);
    ExpectVec(MatrixFamilyDoubleApply(y, C3dVector(1, 0, 0)), 0, -1, 0);  // +X to -Y

    C34Matrix xy, yx;
    xy.Compose(x, y);
    yx.Compose(y, x);
    // The origin shows the order. In xy it is rotated, which leaves it in place, and then moved to
    // (1, 0, 0). In yx it is moved first and then rotated to (0, -1, 0).
    ExpectVec(MatrixFamilyDoubleApply(xy, C3dVector()), 1, 0, 0);
    ExpectVec(MatrixFamilyDoubleApply(yx, C3dVector()), 0, -1, 0);
    // The scene's own product takes the opposite order.
    C34Matrix scene;
    // The operands are swapped on purpose: SetProduct(y, x) equals Compose(x, y). The 4x4
    // template's SetProduct does not share this order, since it applies its second operand first.
    scene.SetProduct(y, x);
    ExpectSame44(xy, scene, 0);

    // The family's rotations are the transposes of the scene's Euler builder.
    C34Matrix euler;
    euler.SetEulerAnglesXYZ(C3dVector(0, 0, kPi / 2));
    ExpectVec(MatrixFamilyDoubleApply(euler, C3dVector(1, 0, 0)), 0, 1, 0);

    // The result may be an operand.
    C34Matrix inPlace = x;
    // Both operands must be fully read before their storage is overwritten, or later elements
    // would be built from new values.
    inPlace.Compose(inPlace, y);
    ExpectSame44(inPlace, xy, 0);
}

TEST(MatrixFamilyDouble, EveryOperandKindComposesAsItsValue)
{
    const C34Matrix a = AffineFrom<C34Matrix>(kGeneral);
    C34Matrix b;
    b.SetEulerRotation(0.3, -1.1, 0.8, 4);
    // Adds a translation, so that row 3 of the product depends on both operands.
    b.m[3][0] = 2;
    b.m[3][2] = -1;
    C34MatrixAL bAL;
    bAL = b;
    bAL = WithGarbageColumn3(bAL);
    C34MatrixAR bAR;
    bAR = b;
    for (int r = 0; r < 4; ++r) bAR.m[r][3] = 7;
    C34MatrixR bR;
    bR = b;
    C44MatrixT<double> b44;
    // Multiplying the identity by b gives the promotion of b to 4x4, with column 3 equal to (0, 0,
    // 0, 1).
    b44.SetProduct(C44MatrixT<double>(), b);
    C44MatrixT<float> b44f;
    b44f = b44;

    C34Matrix reference;
    reference.Compose(a, b);
    // Narrowing the rotation elements of b to float rounds them, so cases with a float operand
    // cannot match the double reference exactly.
    const double fromFloat = 1e-6;
    struct Case {
        const char* name;
        // Both results are copied into the table when it is built, so each case keeps its own
        // matrices and not references to the temporaries.
        C34Matrix composed, pre;
        double tol;
    } cases[] = {
        {"C34MatrixAL", C34Matrix().Compose(a, bAL), C34Matrix(a).PreMultiply(bAL), 0},
        {"C34MatrixAR", C34Matrix().Compose(a, bAR), C34Matrix(a).PreMultiply(bAR), fromFloat},
        {"C34MatrixR", C34Matrix().Compose(a, bR), C34Matrix(a).PreMultiply(bR), fromFloat},
        {"C44 double", C34Matrix().Compose(a, b44), C34Matrix(a).PreMultiply(b44), 0},
        {"C44 float", C34Matrix().Compose(a, b44f), C34Matrix(a).PreMultiply(b44f), fromFloat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSame44(c.composed, reference, c.tol);
        ExpectSame44(c.pre, c.composed, 0);  // PreMultiply(b) is Compose(this, b)
    }
    C34Matrix pre = a;
    // This overload is held to 1e-15 and not to equality, unlike the operand kinds in the table.
    ExpectSame44(pre.PreMultiply(b), reference, 1e-15);

    // A 4x4 operand's homogeneous column weighs the translation row of x.
    C44MatrixT<double> h;
    h.m[0][3] = 0.5;
    C34Matrix t = Translation(1, 2, 3), ht;
    ht.Compose(t, h);
    // Row 0 becomes (1, 0, 0) + 0.5 * (1, 2, 3) = (1.5, 1, 1.5). The 0.5 is used up in the
    // product, because a C34Matrix has no fourth column to store it.
    ExpectSame44(ht, AffineFrom<C34Matrix>({{1.5, 1, 1.5}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}), 0);

    // ComposedWith(m) = m * this, a 4x4 keeping m's homogeneous column.
    ExpectSame44(a.ComposedWith(b), reference, 0);
    ExpectSame44(a.ComposedWith(bR), reference, 1e-6);
    // With a 4x4 argument the result is a 4x4 too, so the 0.5 that Compose could not store
    // survives here.
    const C44MatrixT<double> full = t.ComposedWith(h);
    ExpectSame44(full, C44MatrixT<double>().SetProduct(t, h), 0);
    EXPECT_EQ(full.m[0][3], 0.5);
}

TEST(MatrixFamilyDouble, InversesAndTheirDegenerateCases)
{
    const C34Matrix a = AffineFrom<C34Matrix>(kGeneral);
    C34Matrix inv, product;
    ASSERT_TRUE(a.GetInverse(inv));
    // Both orders are multiplied out, so neither the linear part nor the translation of the
    // inverse can be right for one side only.
    ExpectSame44(product.SetProduct(a, inv), C34Matrix(), 1e-14);
    ExpectSame44(product.SetProduct(inv, a), C34Matrix(), 1e-14);
    C34Matrix inPlace = a;
    ASSERT_TRUE(inPlace.Invert());
    ExpectSame44(inPlace, inv, 0);
    // The adjoint is the determinant times the inverse.
    C34Matrix adj;
    a.GetAdjoint(adj);
    // The determinant of kGeneral is 7.5 - 0.5625 - 1 = 5.9375, which scales the rounding errors
    // and explains the wider tolerance.
    ExpectSame44(adj, inv * a.Determinant(), 1e-13);

    // Rotation times a uniform scale, translated: the cheap inverse is the inverse.
    C34Matrix sr;
    sr.SetAxisRotationColumn(C3dVector(0.48, -0.6, 0.64), 0.9);
    // The scale is applied while the translation is still zero, so the offsets set next are stored
    // as written. For a rotation times 3, the inverse of the linear part is its transpose divided
    // by 9, so no general inversion is needed.
    sr *= 3.0;
    sr.m[3][0] = 1.5;
    sr.m[3][1] = -2;
    sr.m[3][2] = 0.5;
    C34Matrix cheap, full;
    ASSERT_TRUE(sr.GetScaledOrthogonalInverse(cheap));
    ASSERT_TRUE(sr.GetInverse(full));
    ExpectSame44(cheap, full, 1e-14);

    // Below the tolerance: false and the identity, whatever out held.
    C34Matrix flat = a;
    // A zero row makes the determinant exactly 0.
    for (int c = 0; c < 3; ++c) flat.m[1][c] = 0;
    C34Matrix tiny = AffineFrom<C34Matrix>({{1e-4, 0, 0}, {0, 1e-4, 0}, {0, 0, 9e-3}, {1, 2, 3}});  // det 9e-11
    // The determinant is 1e-4 * 1e-4 * 2e-2 = 2e-10, so with the 9e-11 of tiny the two cases
    // enclose the acceptance limit.
    C34Matrix justAbove = AffineFrom<C34Matrix>({{1e-4, 0, 0}, {0, 1e-4, 0}, {0, 0, 2e-2}, {1, 2, 3}});
    C34Matrix out = a;
    EXPECT_FALSE(flat.GetInverse(out));
    ExpectIdentity(out);
    out = a;
    EXPECT_FALSE(tiny.GetInverse(out));
    ExpectIdentity(out);
    EXPECT_TRUE(justAbove.GetInverse(out));
    EXPECT_FALSE(flat.Invert());
    ExpectIdentity(flat);
    // Column 0 is all zero, while row 0 has length 1. A scale measured along row 0 would let this
    // matrix through.
    C34Matrix noColumn = AffineFrom<C34Matrix>({{0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {1, 2, 3}});
    out = a;
    EXPECT_FALSE(noColumn.GetScaledOrthogonalInverse(out));
    ExpectIdentity(out);
}

TEST(MatrixFamilyDouble, NormalisedAxisBuilders)
{
    const double angle = 0.8;
    C34Matrix rz;
    rz.SetRotationZ(angle);
    w3dCQuatL ql;
    ql.x = ql.y = 0;
    ql.z = 2;
    ql.w = 9;  // not part of a quaternion's axis
    C34Matrix m;
    EXPECT_TRUE(m.SetAxisRotationNormalized(C4dVector(0, 0, 2, 0), angle));
    ExpectSame44(m, rz, 1e-15);
    EXPECT_TRUE(m.SetAxisRotationNormalized(ql, angle));
    ExpectSame44(m, rz, 1e-15);
    EXPECT_TRUE(m.SetAxisRotationNormalized(w3dCQuatR(0, 0, 2, 9), angle));
    ExpectSame44(m, rz, 1e-15);
    // The function ending in 4 counts w as part of the length, so w is 0 here; the quaternion
    // overload above ignores its 9.
    EXPECT_TRUE(m.SetAxisRotationNormalized4(w3dCQuatR(0, 0, 2, 0), angle));
    ExpectSame44(m, rz, 1e-15);

    // The w of a 4-vector axis enters its length: the axis comes out shorter than 1.
    EXPECT_TRUE(m.SetAxisRotationNormalized(C4dVector(0, 0, 2, 1), angle));
    // The length is sqrt(2 * 2 + 1 * 1) = sqrt(5), so z * z is 0.8 and the element comes to about
    // 0.939. A unit Z axis would give 1.
    const double z = 2 / std::sqrt(5.0);
    EXPECT_NEAR(m.m[2][2], std::cos(angle) + (1 - std::cos(angle)) * z * z, 1e-15);
    EXPECT_TRUE(m.SetAxisRotationNormalized4(w3dCQuatR(0, 0, 2, 1), angle));
    EXPECT_NEAR(m.m[2][2], std::cos(angle) + (1 - std::cos(angle)) * z * z, 1e-7);

    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so overloads with different
        // axis types fit in one table. The w of 1 in the w3dCQuatR case must not rescue its short
        // axis.
        bool (*build)(C34Matrix&);
    } refused[] = {
        {"C4dVector", [](C34Matrix& a) { return a.SetAxisRotationNormalized(C4dVector(0, 0, 1e-11, 0), 1.0); }},
        {"w3dCQuatL",
         [](C34Matrix& a) {
             w3dCQuatL q;
             q.x = q.y = 0;
             q.z = 1e-11;
             return a.SetAxisRotationNormalized(q, 1.0);
         }},
        {"w3dCQuatR", [](C34Matrix& a) { return a.SetAxisRotationNormalized(w3dCQuatR(1e-11f, 0, 0, 1), 1.0); }},
        {"four floats", [](C34Matrix& a) { return a.SetAxisRotationNormalized4(w3dCQuatR(0, 1e-11f, 0, 0), 1.0); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh matrix with other contents, so finding the identity afterwards
        // means the refused call wrote it.
        C34Matrix a = AffineFrom<C34Matrix>(kGeneral);
        EXPECT_FALSE(c.build(a));
        ExpectIdentity(a);
    }
}

TEST(MatrixFamilyDouble, EulerOrdersApplyTheThirdNamedRotationFirst)
{
    const double ax = 0.3, ay = -0.8, az = 1.1;
    C34Matrix r[3];
    r[0].SetRotationX(ax);
    r[1].SetRotationY(ay);
    r[2].SetRotationZ(az);
    const C3dVector p(0.6, -1.3, 2.2);
    for (int order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        C34Matrix e;
        ASSERT_TRUE(e.SetEulerRotation(ax, ay, az, order));
        // The indices from kEulerNamed select from r = {X, Y, Z}. Nesting the calls applies the
        // third named rotation first, without using any matrix product.
        const C3dVector expected = MatrixFamilyDoubleApply(r[kEulerNamed[order][0]], MatrixFamilyDoubleApply(r[kEulerNamed[order][1]], MatrixFamilyDoubleApply(r[kEulerNamed[order][2]], p)));
        const C3dVector got = MatrixFamilyDoubleApply(e, p);
        ExpectVec(got, expected.x, expected.y, expected.z, 1e-14);
    }
    C34Matrix e, rx;
    e.SetEulerRotation(0.4, 0, 0, 0);
    rx.SetRotationX(0.4);
    // With two angles at zero their factors are exact identities, so the product must equal the X
    // rotation bit for bit.
    ExpectSame44(e, rx, 0);
    C34Matrix kept = AffineFrom<C34Matrix>(kGeneral);
    // A refused order leaves the matrix as it was, unlike a refused axis, which overwrites it with
    // the identity.
    EXPECT_FALSE(kept.SetEulerRotation(ax, ay, az, 6));
    ExpectSame44(kept, AffineFrom<C34Matrix>(kGeneral), 0);
}

TEST(MatrixFamilyDouble, TransformsOfPointsAndHomogeneousVectors)
{
    const C34Matrix a = AffineFrom<C34Matrix>(kGeneral);
    // Origin: the translation; (1, 0, 0): row 0 plus it.
    ExpectVec(a.TransformPoint(C3dVector()), 4, -5, 6);
    ExpectVec(a.TransformPoint(w3dC3VctR(1, 0, 0)), 6, -4.5, 5);
    C4dVector h;
    ExpectVec4(a.TransformPointH(C3dVector(1, 0, 0), h), 6, -4.5, 5, 1);
    w3dCQuatR hf;
    ExpectVec4(a.TransformPointH(w3dC3VctR(0, 1, 0), hf), 4.25, -3.5, 6.75, 1);
    // A homogeneous vector weighs the translation by w and keeps w; projected, divides by it.
    ExpectVec4(a.Transform(C4dVector(0, 1, 0, 2), h), 8.25, -8.5, 12.75, 2);
    ExpectVec4(a.Transform(w3dCQuatR(0, 0, 0, 0), hf), 0, 0, 0, 0);
    ExpectVec4(a.TransformProjected(C4dVector(0, 1, 0, 2), h), 4.125, -4.25, 6.375, 1);
    C3dVector p3;
    ExpectVec(a.TransformProjected(C4dVector(0, 1, 0, 2), p3), 4.125, -4.25, 6.375);
    // (0, 2, 0, 2) stands for the same point as (0, 1, 0), so the result equals the
    // TransformPointH one above.
    ExpectVec4(a.TransformProjected(w3dCQuatR(0, 2, 0, 2), hf), 4.25, -3.5, 6.75, 1);
    w3dC3VctR pf;
    ExpectVec(a.TransformProjected(w3dCQuatR(0, 2, 0, 2), pf), 4.25, -3.5, 6.75);
    C3dVector atInfinity;
    a.TransformProjected(C4dVector(1, 0, 0, 0), atInfinity);
    // With w = 0 the translation drops out and x becomes 2 / 0.
    EXPECT_TRUE(std::isinf(atInfinity.x));
    ExpectVec(a.TransformPointOrVector(w3dC3VctR(1, 0, 0), true), 6, -4.5, 5);
    // The flag decides whether the translation is added: false leaves only row 0, for a direction.
    ExpectVec(a.TransformPointOrVector(w3dC3VctR(1, 0, 0), false), 2, 0.5, -1);

    // The twelve elements e0..e11 read as three rows of four.
    C34Matrix seq;
    // Numbers the elements in storage order, so each result names the elements that were read.
    // Reading rows of four crosses the rows of three: the first is e0 to e3, where e3 is m[1][0].
    for (int i = 0; i < 12; ++i) seq.m[i / 3][i % 3] = i;
    ExpectVec4(seq.TransformRowsOfFour(C3dVector(1, 0, 0), h), 0, 1, 2, 3);
    ExpectVec4(seq.TransformRowsOfFour(w3dC3VctR(0, 0, 1), hf), 8, 9, 10, 11);
    EXPECT_EQ(seq.ColumnDotRow(C3dVector(1, 1, 1)), 0 + 3 + 6);
    // Column 0 of seq, (0, 3, 6), is dotted with row 0 of a, (2, 0.5, -1), giving -4.5. The
    // translation element, 9, takes no part.
    EXPECT_EQ(seq.ColumnDotRow(a), 0 * 2 + 3 * 0.5 + 6 * -1);
}

TEST(MatrixFamilyDouble, ConversionsRowsAndDivision)
{
    C34MatrixAL al;
    al = AffineFrom<C34Matrix>(kGeneral);
    al = WithGarbageColumn3(al);
    C34Matrix back;
    back = al;
    ExpectSame44(back, AffineFrom<C34Matrix>(kGeneral), 0);
    // The elements of kGeneral are exact in float, so a round trip through the float types is
    // compared at tolerance 0.
    back = AffineFrom<C34MatrixR>(kGeneral);
    ExpectSame44(back, AffineFrom<C34Matrix>(kGeneral), 0);
    C34MatrixAR ar;
    ar = AffineFrom<C34MatrixR>(kGeneral);
    back = ar;
    ExpectSame44(back, AffineFrom<C34Matrix>(kGeneral), 0);

    C34Matrix rows;
    rows.SetRows(C3dVector(2, 0.5, -1), C3dVector(0.25, 1.5, 0.75), C3dVector(-0.5, 1, 3), C3dVector(4, -5, 6));
    ExpectSame44(rows, AffineFrom<C34Matrix>(kGeneral), 0);
    rows.SetRows(w3dC3VctR(2, 0.5, -1), w3dC3VctR(0.25, 1.5, 0.75), w3dC3VctR(-0.5, 1, 3), w3dC3VctR(4, -5, 6));
    ExpectSame44(rows, AffineFrom<C34Matrix>(kGeneral), 0);
    rows.DivideBy(4);
    // The translation row is divided as well: -5 / 4 = -1.25.
    EXPECT_EQ(rows.m[3][1], -1.25);
    EXPECT_EQ(rows.m[0][0], 0.5);
}

// Every member that writes a whole C34MatrixAL leaves column 3 = (0, 0, 0, 1), and none reads it.
TEST(MatrixFamilyDouble, RowAlignedDoubleKeepsItsColumn3)
{
    const C34Matrix general = AffineFrom<C34Matrix>(kGeneral);
    C34MatrixAL g;
    g = general;
    const C34MatrixAL dirty = WithGarbageColumn3(g);
    C44MatrixT<float> h;
    // Sits outside the affine pattern, so the 4x4 cases must cope with a homogeneous column that
    // the receiver cannot keep.
    h.m[2][3] = 0.5f;
    w3dCQuatL q;
    q.x = 0.1;
    q.y = 0.2;
    q.z = 0.3;
    q.w = 0.9;
    struct Case {
        const char* name;
        // The table holds plain function pointers, which cannot capture, so each writer receives
        // all its possible inputs and uses those it needs.
        void (*write)(C34MatrixAL&, const C34MatrixAL&, const C44MatrixT<float>&, const w3dCQuatL&);
    } cases[] = {
        {"identity", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>&, const w3dCQuatL&) { m.SetIdentity(); }},
        {"from C34Matrix", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>&, const w3dCQuatL&) { m = C34Matrix(); }},
        {"from C34MatrixR", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>&, const w3dCQuatL&) { m = C34MatrixR(); }},
        {"rows", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>&, const w3dCQuatL&) { m.SetRows(C3dVector(1, 2, 3), C3dVector(), C3dVector(), C3dVector(4, 5, 6)); }},
        {"linear rows", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>&, const w3dCQuatL&) { m.SetLinearRows(w3dC3VctR(1, 2, 3), w3dC3VctR(), w3dC3VctR()); }},
        {"quaternion", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>&, const w3dCQuatL& q) { m.SetQuaternion(q); }},
        {"float quaternion", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>&, const w3dCQuatL& q) { m.SetQuaternion(w3dCQuatR(q)); }},
        {"axis", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>&, const w3dCQuatL&) { m.SetAxisRotation(C3dVector(0, 0, 1), 0.5); }},
        {"product", [](C34MatrixAL& m, const C34MatrixAL& d, const C44MatrixT<float>&, const w3dCQuatL&) { m.SetProduct(d, d); }},
        {"post", [](C34MatrixAL& m, const C34MatrixAL& d, const C44MatrixT<float>&, const w3dCQuatL&) { m.PostMultiply(d); }},
        {"pre", [](C34MatrixAL& m, const C34MatrixAL& d, const C44MatrixT<float>&, const w3dCQuatL&) { m.PreMultiply(d); }},
        {"post 4x4", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>& h, const w3dCQuatL&) { m.PostMultiply(h); }},
        {"pre 4x4", [](C34MatrixAL& m, const C34MatrixAL&, const C44MatrixT<float>& h, const w3dCQuatL&) { m.PreMultiply(h); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the filled matrix means a writer that skips column 3 would leave 1e300
        // behind for the check to find.
        C34MatrixAL m = dirty;
        c.write(m, dirty, h, q);
        ExpectStorageIs44(m);
    }

    // The products as the packed matrix computes them.
    C34MatrixAL post = dirty, pre = dirty;
    C34Matrix expected;
    post.PostMultiply(general);
    // Receiver and operand have the same value here, so this covers the arithmetic only. The order
    // is settled by the checks with n, a distinct rotation.
    ExpectSame44(post, expected.Compose(general, general), 0);
    C34MatrixAR n;
    n.SetAxisRotation(C3dVector(0, 1, 0), 0.3f);
    post = dirty;
    post.PostMultiply(n);
    // PostMultiply(n) applies the receiver first and then n, hence Compose(n, general).
    // PreMultiply(n) below is the reverse.
    ExpectSame44(post, expected.Compose(n, general), 0);
    pre.PreMultiply(n);
    ExpectSame44(pre, expected.Compose(general, n), 0);
    post = dirty;
    post.PostMultiply(h);  // this applied first, then the 4x4, whose column 3 is dropped
    // Only columns 0 to 2 are compared, because the 4x4 reference keeps its homogeneous column.
    // With h applied last, its column 3 feeds only column 3 of the product, so dropping it leaves
    // the others unchanged.
    ExpectSameColumns012(post, C44MatrixT<double>().SetProduct(h, general), 0);

    // Transforms and the column dot ignore column 3.
    C3dVector p;
    ExpectVec(dirty.TransformPoint(C3dVector(), p), 4, -5, 6);
    ExpectVec(dirty.TransformPoint(C3dVector(1, 0, 0), p), 6, -4.5, 5);
    C4dVector h4;
    ExpectVec4(dirty.TransformPointH(C3dVector(0, 1, 0), h4), 4.25, -3.5, 6.75, 1);
    ExpectVec4(dirty.Transform(C4dVector(0, 1, 0, 2), h4), 8.25, -8.5, 12.75, 2);
    ExpectVec4(dirty.TransformProjected(C4dVector(0, 1, 0, 2), h4), 4.125, -4.25, 6.375, 1);
    // Column 0 is (2, 0.25, -0.5, 4), and the vector's w of 2 weighs the translation element,
    // giving 8 and a total of 9.75.
    EXPECT_EQ(dirty.ColumnDotVector(C4dVector(1, 1, 1, 2)), 2 + 0.25 - 0.5 + 8);

    // The axis builder uses the axis as given and matches the packed column builder.
    C34MatrixAL axis;
    // This member follows the column convention, so it is compared with SetAxisRotationColumn. The
    // static C34Matrix::SetAxisRotation of the same name builds the transpose.
    axis.SetAxisRotation(C3dVector(0.48, -0.6, 0.64), 0.7);
    C34Matrix column;
    column.SetAxisRotationColumn(C3dVector(0.48, -0.6, 0.64), 0.7);
    ExpectSame44(axis, column, 1e-15);
    axis.SetQuaternion(q);
    // The squared length of q is 0.95, so agreement here also means that both types treat a
    // quaternion that is not of unit length alike.
    column.SetQuaternion(q);
    ExpectSame44(axis, column, 1e-15);
}

}  // namespace
