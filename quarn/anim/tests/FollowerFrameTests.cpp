/*
 * Checks the orientation FollowerFrameAt yields for a tangent, two bank angles and a fraction
 * between them. Each quaternion is turned into matrix rows first, and the checks compare rows,
 * because q and -q describe the same rotation. One test varies the tangent without bank, the other
 * varies bank and fraction on one tangent.
 */
#include "quarn/anim/FollowFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The frame's rows from the quaternion, as the program's matrices read it.
C34Matrix FollowerFrameTestRows(const w3dCQuatL& q)
{
    C34Matrix m;
    m.SetQuaternion(q);
    return m;
}

void FollowerFrameTestExpectOrthonormal(const C34Matrix& m)
{
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // A row times itself is its squared length, hence 1; two different rows must give 0.
            const double dot = m.m[a][0] * m.m[b][0] + m.m[a][1] * m.m[b][1] + m.m[a][2] * m.m[b][2];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-9) << a << "," << b;
        }
}

} // namespace

TEST(FollowerFrame, ZRunsAlongTheTangentAndTheFrameStaysOrthonormal)
{
    const C3dVector tangents[] = {C3dVector(1, 0, 0), C3dVector(0, 0, 1), C3dVector(0.6, 0.8, 0),
                                 C3dVector(-1, 0, 0), C3dVector(0.3, -0.4, 0.866), C3dVector(0, 0, -1),
                                 C3dVector(0, -1, 0), C3dVector(-0.6, 0, -0.8)};
    for (const C3dVector& t : tangents) {
        w3dCQuatL q;
        FollowerFrameAt(t, 0.0, 0.0, 0.5f, false, q);
        const C34Matrix m = FollowerFrameTestRows(q);
        FollowerFrameTestExpectOrthonormal(m);
        C3dVector unit = t;
        // The tangent (0.3, -0.4, 0.866) is only about 0.99998 long, too far from 1 for the 1e-9
        // tolerance below.
        unit.Normalize();
        EXPECT_NEAR(m.m[2][0], unit.x, 1e-9) << t.x << " " << t.y << " " << t.z;
        EXPECT_NEAR(m.m[2][1], unit.y, 1e-9);
        EXPECT_NEAR(m.m[2][2], unit.z, 1e-9);
    }
}

TEST(FollowerFrame, EqualBanksGiveTheSameRollAlongTheSegment)
{
    const C3dVector t(0.6, 0.8, 0);
    w3dCQuatL flat, start, end;
    FollowerFrameAt(t, 0.0, 0.0, 0.0f, false, flat);
    FollowerFrameAt(t, 0.4, 0.4, 0.0f, true, start);
    FollowerFrameAt(t, 0.4, 0.4, 1.0f, true, end);
    const C34Matrix a = FollowerFrameTestRows(start), b = FollowerFrameTestRows(end);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-12);
    // The roll turns the side axes by the bank angle against the unbanked frame.
    const C34Matrix f = FollowerFrameTestRows(flat);
    // Both first rows have unit length, so their dot product is the cosine of the angle between
    // them.
    const double cosRoll = a.m[0][0] * f.m[0][0] + a.m[0][1] * f.m[0][1] + a.m[0][2] * f.m[0][2];
    EXPECT_NEAR(cosRoll, std::cos(0.4), 1e-9);
    // Different banks interpolate linearly: halfway is the mean roll.
    w3dCQuatL half;
    // 0.2 + (0.6 - 0.2) * 0.5 = 0.4, the bank of the start frame, so the first rows must agree.
    FollowerFrameAt(t, 0.2, 0.6, 0.5f, true, half);
    const C34Matrix h = FollowerFrameTestRows(half);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(h.m[0][c], a.m[0][c], 1e-9);
}
