/*
 * Checks that a mesh action can switch meshes between two recorded states of smoothing and solid
 * mark. The tests build a small corner mesh, set states with ApplyMeshState and hand the new and
 * the old state to the action, in that order. The old state has to be read before the change is
 * applied, or undo would have nothing to go back to.
 */
#include "quarn/edit/MeshAction.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"

namespace {

class MeshActionTest : public PooledTest {
protected:
    // A floor and a wall meeting at a right angle: smoothing above 90 degrees merges their
    // normals on the shared edge.
    static void Corner(C3dTriangleMesh& m)
    {
        ASSERT_EQ(m.AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), 0);
        ASSERT_EQ(m.AddTriangle(C3dVector(0, 0, 0), C3dVector(0, 1, 0), C3dVector(1, 0, 0)), 0);
        m.ComputeBounds();
        m.MarkChanged();
        ASSERT_EQ(m.RecomputeFlatNormals(false), 0);
        ASSERT_EQ(m.RebuildFaceTable(), 0);
    }
};

bool IsSolid(const C3dObject& o) { return C3dObject::IsSolid(o); }

} // namespace

TEST_F(MeshActionTest, UndoAndRedoRestoreEachMeshsSmoothingAndSolidMark)
{
    C3dTriangleMesh a, b;
    Corner(a);
    Corner(b);
    C3dObject::SetAttributeFlag(C3dObject::kSolid, &b, true);
    ASSERT_EQ(ApplyMeshState(a, MeshData{120, 0, 1, 1}), 0);
    const MeshData oldA = CurrentMeshState(a), oldB = CurrentMeshState(b);
    EXPECT_EQ(oldA.angle, 120);
    EXPECT_EQ(oldA.smoothed, 1);
    EXPECT_EQ(oldB.solid, 1);

    // The change: both unsmoothed and marked solid.
    const MeshData changed{85, 1, 1, 0};
    CMeshAction action;
    for (C3dTriangleMesh* m : {&a, &b}) {
        const MeshData old = CurrentMeshState(*m);
        ASSERT_EQ(ApplyMeshState(*m, changed), 0);
        ASSERT_TRUE(action.Record(m, changed, old));
    }
    EXPECT_FALSE(a.IsSmoothed());
    EXPECT_TRUE(IsSolid(a));

    ASSERT_EQ(action.Undo(), 0);
    EXPECT_TRUE(a.IsSmoothed());
    EXPECT_EQ(a.SmoothingAngle(), 120.0);
    EXPECT_FALSE(IsSolid(a));  // the solid mark comes back too
    EXPECT_FALSE(b.IsSmoothed());
    EXPECT_TRUE(IsSolid(b));

    ASSERT_EQ(action.Redo(), 0);
    EXPECT_FALSE(a.IsSmoothed());
    EXPECT_TRUE(IsSolid(a));
    EXPECT_TRUE(IsSolid(b));
    EXPECT_EQ(action.Redo(), 0);  // not undone: nothing
}

TEST_F(MeshActionTest, AnAngleOfZeroUnsmoothsAndAnInvalidStateIsSkipped)
{
    C3dTriangleMesh m;
    Corner(m);
    ASSERT_EQ(ApplyMeshState(m, MeshData{120, 0, 1, 1}), 0);
    // One merged normal serves the shared edge, and each triangle keeps its flat one at its free
    // corner: 1 + 2 = 3.
    EXPECT_EQ(m.NormalCount(), 3u);
    // The smoothing field is still 1 here, so it is the angle of 0 that decides.
    ASSERT_EQ(ApplyMeshState(m, MeshData{0, 0, 1, 1}), 0);
    EXPECT_FALSE(m.IsSmoothed());

    CMeshAction action;
    ASSERT_TRUE(action.Record(&m, MeshData{120, 1, 1, 1}, MeshData{}));  // old state not valid
    ASSERT_EQ(action.Undo(), 0);
    // Undo returned 0 yet changed nothing, and the recorded new state was never applied, so the
    // solid mark is still off.
    EXPECT_FALSE(m.IsSmoothed());
    EXPECT_FALSE(IsSolid(m));
}
