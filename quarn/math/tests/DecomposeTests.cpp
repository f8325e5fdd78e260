/*
 * Checks the splitting of an affine matrix into translation, rotation, scale and shears, mostly by
 * composing the parts again and comparing the result with the input. Matrices are written as rows,
 * with the translation in the fourth. Simple inputs must come back exactly, general ones within a
 * small tolerance. The remaining tests fix which fields a call may write, what a singular matrix
 * yields and what Init leaves alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn/math/34Matrix.h"
#include "quarn/math/TransformComponents.h"

namespace {

// The rows are taken by value so that the table of pointers below can address them, temporaries
// included.
C34Matrix DecomposeRows(C3dVector r0, C3dVector r1, C3dVector r2, C3dVector t = C3dVector())
{
    C34Matrix a;
    const C3dVector* rows[4] = {&r0, &r1, &r2, &t};
    for (int r = 0; r < 4; ++r) {
        a.m[r][0] = rows[r]->x;
        a.m[r][1] = rows[r]->y;
        a.m[r][2] = rows[r]->z;
    }
    return a;
}

// Builds the matrix back by the composition rule: rotation rows, shears from the rotation
// rows, rows scaled, translation copied.
C34Matrix Compose(const STransformComponents& t)
{
    C34Matrix r;
    r.SetQuaternion(t.Rotation);
    C34Matrix out = r;
    for (int c = 0; c < 3; ++c) {
        // Shears read the unscaled rows of r, not out, so the change to row 1 cannot leak into row
        // 2. Scaling comes last and covers the sheared row: with ShearYX 0.5 and no rotation, row
        // 1 is (0.5, 1, 0) times Scale.y.
        out.m[2][c] += t.ShearZY * r.m[1][c] + t.ShearZX * r.m[0][c];
        out.m[1][c] += t.ShearYX * r.m[0][c];
        out.m[0][c] *= t.Scale.x;
        out.m[1][c] *= t.Scale.y;
        out.m[2][c] *= t.Scale.z;
    }
    out.m[3][0] = t.Position.position.x;
    out.m[3][1] = t.Position.position.y;
    out.m[3][2] = t.Position.position.z;
    return out;
}

void DecomposeExpectNear(const C34Matrix& a, const C34Matrix& b, double tol)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << a << "\nvs " << b;
}

TEST(Decompose, SimpleMatrices)
{
    // The mirror case shows the sign rule: a reflection negates all three scales, and the rotation
    // makes up for it. Here the quaternion (1, 0, 0, 0) is a half turn about x, diag(1, -1, -1),
    // which times -1 gives back diag(-1, 1, 1).
    struct Case {
        const char* name;
        C34Matrix m;
        C3dVector position, scale;
        double shearYX, qx, qw;
    } cases[] = {
        {"translation", DecomposeRows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 6, 7}), {5, 6, 7}, {1, 1, 1}, 0, 0, 1},
        {"scale", DecomposeRows({2, 0, 0}, {0, 3, 0}, {0, 0, 4}), {}, {2, 3, 4}, 0, 0, 1},
        {"shear", DecomposeRows({1, 0, 0}, {0.5, 1, 0}, {0, 0, 1}), {}, {1, 1, 1}, 0.5, 0, 1},
        {"mirror", DecomposeRows({-1, 0, 0}, {0, 1, 0}, {0, 0, 1}), {}, {-1, -1, -1}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        STransformComponents t;
        c.m.Decompose(t);
        EXPECT_EQ(t.Position.position, c.position);
        EXPECT_EQ(t.Scale, c.scale);
        EXPECT_EQ(t.ShearYX, c.shearYX);
        EXPECT_EQ(t.ShearZX, 0.0);
        EXPECT_EQ(t.ShearZY, 0.0);
        EXPECT_EQ(t.Rotation.x, c.qx);
        EXPECT_EQ(t.Rotation.y, 0.0);
        EXPECT_EQ(t.Rotation.z, 0.0);
        EXPECT_EQ(t.Rotation.w, c.qw);
        DecomposeExpectNear(Compose(t), c.m, 0);
    }
}

TEST(Decompose, RebuildsGeneralRegularMatrices)
{
    const C3dVector angles[] = {{0.4, -1.2, 2.3}, {3.0, 0.1, -0.2}, {-1.0, 1.5, 2.9}};
    const C3dVector scales[] = {{1.5, 0.7, 2.0}, {-1, 2, 3}, {0.1, -0.1, -5}};
    for (const auto& a : angles)
        for (const auto& s : scales) {
            C34Matrix m;
            m.SetEulerAnglesXYZ(a).ScaleColumns(s.x, s.y, s.z);
            // The left factor has ones on its diagonal, so it adds shear and translation without
            // changing the determinant. m is operand and result at once.
            m.SetProduct(DecomposeRows({1, 0, 0}, {0.3, 1, 0}, {-0.2, 0.6, 1}, {4, -5, 6}), m);
            STransformComponents t;
            m.Decompose(t);
            // The sign follows the determinant, not the single factors: (0.1, -0.1, -5) has a
            // positive product, so Scale.x must come out positive although two factors are
            // negative.
            EXPECT_EQ(std::signbit(t.Scale.x), m.Determinant() < 0);
            DecomposeExpectNear(Compose(t), m, 1e-13);
        }
}

TEST(Decompose, RequestedRotationMatrixAndUntouchedFields)
{
    C34Matrix m;
    m.SetEulerAnglesXYZ(C3dVector(0.2, 0.3, 0.4)).ScaleColumns(2, 2, 2).Translate(1, 2, 3);

    STransformComponents t;
    t.Rotation.x = 9;  // must survive: the rotation goes into the matrix
    t.Rotation.flip = 1;
    t.Position.tension = 0.5f;
    t.Position.fourth = 7;
    t.Position.sixth = 42;
    // Filled with nines so that an entry left unwritten shows; the comparison also covers the
    // fourth row, which must become zero.
    C34Matrix rotation = DecomposeRows({9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9});
    m.Decompose(t, &rotation);
    EXPECT_EQ(t.Rotation.x, 9.0);
    C34Matrix expected;
    expected.SetEulerAnglesXYZ(C3dVector(0.2, 0.3, 0.4));
    DecomposeExpectNear(rotation, expected, 1e-15);
    EXPECT_EQ(t.Position.tension, 0.5f);
    EXPECT_EQ(t.Position.fourth, 7.0f);
    EXPECT_EQ(t.Position.sixth, 42u);

    // The quaternion form keeps the flip flag and the turn count.
    t.Rotation.turns = 3;
    m.Decompose(t);
    EXPECT_EQ(t.Rotation.flip, 1);
    EXPECT_EQ(t.Rotation.turns, 3.0f);
}

TEST(Decompose, ZeroRowGivesNonFiniteComponentsWithoutTrapping)
{
    STransformComponents t;
    DecomposeRows({1, 0, 0}, {0, 0, 0}, {0, 0, 1}).Decompose(t);
    EXPECT_EQ(t.Scale.y, 0.0);
    // Both NaN and infinity pass; callers must not expect finite shears once a scale is zero.
    EXPECT_FALSE(std::isfinite(t.ShearYX));
}

TEST(Decompose, InitClearsAllButTheRotation)
{
    STransformComponents t;
    // A rotation unlike the identity, so that a reset of it would be noticed.
    t.Rotation.z = 0.6;
    t.Rotation.w = 0.8;
    t.Scale.Set(1, 2, 3);
    t.ShearZY = 4;
    t.Position.bias = 1;
    t.Init();
    EXPECT_EQ(t.Scale, C3dVector());
    EXPECT_EQ(t.ShearZY, 0.0);
    EXPECT_EQ(t.Position.bias, 0.0f);
    EXPECT_EQ(t.Position.fourth, -1.0f);
    EXPECT_EQ(t.Rotation.z, 0.6);
}

}  // namespace
