/*
 * Checks that undoing a recorded vertex edit exchanges the stored location with the one on the
 * path, so that a redo can bring the edit back. A test records a location with RecordVertex, edits
 * the vertex directly and then compares the fields after Undo and Redo. The last argument of
 * RecordVertex separates a whole exchange (1) from one of the position alone (0). With a current
 * document in auto-key mode, undo also sets a key on the path's vertex channel.
 */
#include "quarn/edit/TrajectoryAction.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/geometry/PathVertexTimeline.h"
#include "quarn/scene/3dDocument.h"

namespace {

class TrajectoryActionTest : public PooledTest {};

} // namespace

TEST_F(TrajectoryActionTest, UndoSwapsTheWholeLocationAndRedoSwapsBack)
{
    C3dPath path;
    for (double x : {0.0, 5.0}) {
        CPathVertex v{C3dVector(x, 0, 0)};
        ASSERT_EQ(path.SetVertex(v, -1), kNoErr);
    }
    C3dLocation before = path.vertices->vertices[1].location;
    before.twist = 0.5f;  // the drag started from a twisted vertex
    path.vertices->vertices[1].location.twist = 0.5f;

    CTrajectoryAction action;
    ASSERT_EQ(action.RecordVertex(C3dVertexID(2, 1), &path, before, 1), kNoErr);
    // The drag: moved, tension raised, twist changed.
    CPathVertex& v = path.vertices->vertices[1];
    v.location.position.y = 3;
    v.location.tension = 0.25f;
    v.location.twist = 1.5f;
    const C3dLocation after = v.location;

    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(v.location.position.y, 0.0);
    EXPECT_EQ(v.location.tension, 0.0f);
    EXPECT_EQ(v.location.twist, 0.5f) << "undo keeps the twist";
    EXPECT_FALSE(path.IsVertexTableHeld());
    EXPECT_TRUE(path.Flags() & C3dObject::kWorldBoundsStale);
    ASSERT_EQ(action.Redo(), kNoErr);
    EXPECT_EQ(v.location.position.y, after.position.y);
    EXPECT_EQ(v.location.tension, after.tension);
    EXPECT_EQ(v.location.twist, after.twist);

    // Position only.
    CTrajectoryAction moveOnly;
    // The vertex stands at z = 0 and 9 is recorded, so the undo shows without a drag; the tension
    // of 0.75 set afterwards must survive it.
    ASSERT_EQ(moveOnly.RecordVertex(C3dVertexID(2, 0), &path, C3dLocation().FromPosition(C3dVector(0, 0, 9)), 0),
              kNoErr);
    path.vertices->vertices[0].location.tension = 0.75f;
    ASSERT_EQ(moveOnly.Undo(), kNoErr);
    EXPECT_EQ(path.vertices->vertices[0].location.position.z, 9.0);
    EXPECT_EQ(path.vertices->vertices[0].location.tension, 0.75f);

    // A vertex that no longer exists stops the undo.
    CTrajectoryAction gone;
    // Index 7 is accepted when recorded on a two-vertex path; the failure comes from Undo.
    ASSERT_EQ(gone.RecordVertex(C3dVertexID(2, 7), &path, before, 1), kNoErr);
    EXPECT_EQ(gone.Undo(), kErrGeneric);
    EXPECT_FALSE(path.IsVertexTableHeld());
}

TEST_F(TrajectoryActionTest, WhileAnimatingUndoKeysTheVertexChannel)
{
    C3dDocument document;
    document.SetAutoKey(true);
    C3dDocument* const saved = C3dDocument::sCurrentDocument;
    C3dCompanionHost* const savedHost = C3dCompanionHost::sCurrent;
    C3dDocument::sCurrentDocument = &document;
    C3dCompanionHost::sCurrent = &document;

    C3dPath path;
    for (double x : {0.0, 5.0}) {
        CPathVertex v{C3dVector(x, 0, 0)};
        ASSERT_EQ(path.SetVertex(v, -1), kNoErr);
    }
    CTrajectoryAction action;
    ASSERT_EQ(action.RecordVertex(C3dVertexID(2, 0), &path, C3dLocation().FromPosition(C3dVector(0, 2, 0)), 1),
              kNoErr);
    // The result is kept and checked later because a failing ASSERT returns at once and would
    // leave both statics pointing at the dead local document.
    const int32_t result = action.Undo();

    C3dDocument::sCurrentDocument = saved;
    C3dCompanionHost::sCurrent = savedHost;
    ASSERT_EQ(result, kNoErr);
    EXPECT_EQ(path.vertices->vertices[0].location.position.y, 2.0);
    ASSERT_NE(path.VertexTimeline(), nullptr);
    EXPECT_EQ(path.VertexTimeline()->KeyCount(), 1u);
    // The key refers to the path's own vertex table, not to an equal copy.
    EXPECT_EQ(path.VertexTimeline()->KeyAt(0)->value.Get(), path.vertices.Get());
}
