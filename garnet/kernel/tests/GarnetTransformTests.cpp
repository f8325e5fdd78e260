// The hierarchical transform: orientation, pivots, parents, axis alignment and the view matrix.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "garnet/kernel/GarnetTransform.h"

namespace {

constexpr float kTransformPi = float(M_PI);

void ExpectTriple(const float (&got)[3], float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got[0], x, tolerance);
    EXPECT_NEAR(got[1], y, tolerance);
    EXPECT_NEAR(got[2], z, tolerance);
}

void TransformPoint(const CTransform& t, float x, float y, float z, float (&out)[3])
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    t.GetWorldMatrix().ApplyToPoint(out);
}

} // namespace

TEST(GarnetTransform, EulerAnglesTurnZThenXThenY)
{
    const struct {
        float euler[3];
        float x[3], z[3];
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, kTransformPi / 2, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}},
        {{kTransformPi / 2, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        // z first: x goes to y; then x by π/2: y goes to z.
        {{kTransformPi / 2, 0.0f, kTransformPi / 2}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.euler[0] << " " << c.euler[1] << " " << c.euler[2]);
        CTransform t;
        t.SetPosition(1.0f, 2.0f, 3.0f);
        t.SetEuler(c.euler);
        float x[3], z[3], wx[3];
        t.GetAxis(0, x);
        t.GetAxis(2, z);
        ExpectTriple(x, c.x[0], c.x[1], c.x[2]);
        ExpectTriple(z, c.z[0], c.z[1], c.z[2]);
        // W turns the x axis the same way, then moves it to the position.
        TransformPoint(t, 1.0f, 0.0f, 0.0f, wx);
        ExpectTriple(wx, c.x[0] + 1.0f, c.x[1] + 2.0f, c.x[2] + 3.0f);
        // Read back away from the pole of the x angle, where z and y are one turn.
        if (std::fabs(c.euler[0]) < 1.5f) {
            float back[3];
            t.GetEuler(back);
            ExpectTriple(back, c.euler[0], c.euler[1], c.euler[2]);
        }
    }
    CTransform t;
    const float e[3] = {0.4f, -1.1f, 2.5f};
    t.SetEuler(e);
    float back[3];
    t.GetEuler(back);
    ExpectTriple(back, e[0], e[1], e[2]);
}

TEST(GarnetTransform, APivotStaysPutUnderTheRotation)
{
    CTransform t;
    t.SetPivot(CPosition(1.0f, 0.0f, 0.0f));
    t.Rotate(CVector(0.0f, 0.0f, 1.0f), kTransformPi);
    float p[3], q[3];
    TransformPoint(t, 1.0f, 0.0f, 0.0f, p);
    ExpectTriple(p, 1.0f, 0.0f, 0.0f);
    // The origin swings round the pivot.
    TransformPoint(t, 0.0f, 0.0f, 0.0f, q);
    ExpectTriple(q, 2.0f, 0.0f, 0.0f);
    // Scaling comes before the pivot's move.
    t.Scale(2.0f);
    TransformPoint(t, 0.5f, 0.0f, 0.0f, p);
    ExpectTriple(p, 1.0f, 0.0f, 0.0f);
}

TEST(GarnetTransform, PivotsDerivedFromASizeTakeHalvesWithXOppositeToYAndZ)
{
    const float size[3] = {2.0f, 4.0f, 6.0f};
    const struct {
        int32_t kind;
        float pivot[3];
    } cases[] = {{0, {-1.0f, 2.0f, 3.0f}}, {1, {1.0f, -2.0f, -3.0f}}, {2, {0.0f, 0.0f, 0.0f}}, {3, {2.0f, 4.0f, 6.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CTransform t;
        t.SetPivot(size, pivotXenum(c.kind), pivotYenum(c.kind), pivotZenum(c.kind));
        float p[3];
        t.GetPivot(p);
        ExpectTriple(p, c.pivot[0], c.pivot[1], c.pivot[2]);
        // Only stored: the world matrix is still the identity.
        EXPECT_EQ(t.GetWorldMatrix(), CMatrix());
    }
}

TEST(GarnetTransform, PositionsAndMovesGoThroughTheParent)
{
    // With or without a parent at the origin, the position given is the position read.
    CTransform root;
    for (CTransform* parent : {static_cast<CTransform*>(nullptr), &root}) {
        CTransform t;
        ASSERT_TRUE(t.SetParentTransform(parent));
        t.SetPosition(1.0f, 2.0f, 3.0f);
        float p[3];
        t.GetPosition(p);
        ExpectTriple(p, 1.0f, 2.0f, 3.0f);
    }
    // A parent moved away and scaled: the child still lands where it is put.
    CTransform parent;
    parent.Scale(2.0f);
    parent.SetPosition(10.0f, 0.0f, 0.0f);
    CTransform child;
    child.SetParentTransform(&parent);
    child.SetPosition(12.0f, 4.0f, 0.0f);
    float p[3], local[3], world[3];
    child.GetPosition(p);
    ExpectTriple(p, 12.0f, 4.0f, 0.0f);
    const float probe[3] = {13.0f, 4.0f, 0.0f};
    child.WorldToLocalPos(probe, local);
    ExpectTriple(local, 0.5f, 0.0f, 0.0f);
    child.LocalToWorldPos(local, world);
    ExpectTriple(world, 13.0f, 4.0f, 0.0f);
    float centroid[3];
    child.GetCentroid(centroid);
    ExpectTriple(centroid, 12.0f, 4.0f, 0.0f);
}

TEST(GarnetTransform, TranslateMovesAlongItsOwnAxesOrTheWorlds)
{
    const struct {
        frameEnum frame;
        float moved[3];
    } cases[] = {{kGarnetLocalFrame, {0.0f, 0.0f, -1.0f}}, {kGarnetWorldFrame, {1.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.frame));
        CTransform t;
        t.Rotate(CVector(0.0f, 1.0f, 0.0f), kTransformPi / 2);
        t.Translate(CVector(1.0f, 0.0f, 0.0f), c.frame);
        float p[3];
        t.GetPosition(p);
        ExpectTriple(p, c.moved[0], c.moved[1], c.moved[2]);
    }
    CTransform still;
    still.Translate(nullptr, kGarnetWorldFrame);
    float p[3];
    still.GetPosition(p);
    ExpectTriple(p, 0.0f, 0.0f, 0.0f);
}

TEST(GarnetTransform, AlignAxisTurnsTheAxisOntoTheDirection)
{
    const struct {
        long axis;
        CVector direction;
        float x[3], y[3], z[3];
    } cases[] = {
        // Opposite: half a turn about x.
        {2, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
        // Opposite x: half a turn about y.
        {0, {-2.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
        // A quarter turn about z, the direction not of unit length.
        {0, {0.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        // Already there.
        {1, {0.0f, 5.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        // Not an axis: nothing turns.
        {3, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        CTransform t;
        t.AlignAxis(c.axis, c.direction, 0, 0, 0);
        float x[3], y[3], z[3];
        t.GetAxis(0, x);
        t.GetAxis(1, y);
        t.GetAxis(2, z);
        ExpectTriple(x, c.x[0], c.x[1], c.x[2]);
        ExpectTriple(y, c.y[0], c.y[1], c.y[2]);
        ExpectTriple(z, c.z[0], c.z[1], c.z[2]);
    }
    // Towards a target seen from the position.
    CTransform aimed;
    aimed.SetPosition(0.0f, 0.0f, 10.0f);
    aimed.AlignAxis(2, CPosition(0.0f, 3.0f, 14.0f), 0, 0, 0);
    float z[3], before[3];
    aimed.GetAxis(2, z);
    ExpectTriple(z, 0.0f, 0.6f, 0.8f);
    // The flagged angles are cleared, the others kept.
    aimed.AlignAxis(2, CPosition(1.0f, 1.0f, 11.0f), 0, 0, 0);
    aimed.GetEuler(before);
    ASSERT_GT(std::fabs(before[2]), 1e-3f);
    CTransform cleared;
    cleared.SetPosition(0.0f, 0.0f, 10.0f);
    cleared.AlignAxis(2, CPosition(0.0f, 3.0f, 14.0f), 0, 0, 0);
    cleared.AlignAxis(2, CPosition(1.0f, 1.0f, 11.0f), 0, 0, 1);
    float after[3];
    cleared.GetEuler(after);
    ExpectTriple(after, before[0], before[1], 0.0f);
}

TEST(GarnetTransform, AxesOutsideTheThreeReadAsZerosOrLeaveTheVector)
{
    CTransform t;
    float a[3] = {7.0f, 7.0f, 7.0f};
    t.GetAxis(-1, a);
    ExpectTriple(a, 0.0f, 0.0f, 0.0f);
    CVector v(7.0f, 8.0f, 9.0f);
    t.GetAxis(3, v);
    EXPECT_EQ(v, CVector(7.0f, 8.0f, 9.0f));
}

TEST(GarnetTransform, LookAtUndoesPositionAndTurn)
{
    // A camera at (0, 0, 10) with no turn: a pure translation by (0, 0, -10).
    CTransform camera;
    camera.SetPosition(0.0f, 0.0f, 10.0f);
    CMatrix v;
    camera.LookAt(v);
    CMatrix expected;
    expected.SetTranslate(0.0f, 0.0f, -10.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(v.Access()[i], expected.Access()[i], 1e-6f) << i;

    // Turned and moved: the view takes the camera's own points back to where they were made.
    const float turns[][3] = {{0.0f, kTransformPi / 2, 0.0f}, {0.3f, -0.7f, 0.2f}, {-0.5f, 2.0f, 1.0f}};
    for (const auto& e : turns) {
        SCOPED_TRACE(::testing::Message() << e[0] << " " << e[1] << " " << e[2]);
        CTransform t;
        t.SetPosition(3.0f, -2.0f, 5.0f);
        t.SetEuler(e);
        t.LookAt(v);
        const float local[3] = {0.5f, -1.0f, 2.0f};
        float world[3], back[3];
        t.LocalToWorldPos(local, world);
        v.ApplyTo(world, back, 1);
        ExpectTriple(back, local[0], local[1], local[2], 1e-4f);
    }
}

TEST(GarnetTransform, ParentChainsCarryOrientationAndRefuseCycles)
{
    CTransform parent, child;
    parent.SetEuler(std::array<float, 3>{0.0f, kTransformPi / 2, 0.0f}.data());
    ASSERT_TRUE(child.SetParentTransform(&parent));
    CQuaternion q;
    child.GetOrientation(q);
    CVector x(1.0f, 0.0f, 0.0f);
    x.Rotate(q);
    EXPECT_NEAR(x.z, -1.0f, 1e-6f);
    // The parent's placement carries the child's points.
    const float local[3] = {1.0f, 0.0f, 0.0f};
    float world[3];
    child.LocalToWorldPos(local, world);
    ExpectTriple(world, 0.0f, 0.0f, -1.0f);

    EXPECT_FALSE(parent.SetParentTransform(&child));
    EXPECT_FALSE(child.SetParentTransform(&child));
    EXPECT_EQ(parent.GetParentTransform(), nullptr);
    EXPECT_EQ(child.GetParentTransform(), &parent);

    // The pointer copy keeps its own parent orientation.
    CTransform copy;
    const CQuaternion own(0.0f, 1.0f, 0.0f, 0.0f);
    copy.SetParentQi(own);
    parent.SetParentQi(CQuaternion(1.0f, 0.0f, 0.0f, 0.0f));
    copy = &parent;
    CQuaternion kept;
    copy.GetParentQi(kept);
    EXPECT_EQ(kept, own);
    EXPECT_EQ(copy.GetWorldMatrix(), parent.GetWorldMatrix());
    copy = static_cast<const CTransform*>(nullptr);
    EXPECT_EQ(copy.GetWorldMatrix(), parent.GetWorldMatrix());
}
