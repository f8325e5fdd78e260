/*
 * Checks the shared context object: how it is made and released, its light slots, its modelview
 * matrix and the overlays that drawing calls leave with it. The fixture releases the context
 * before and after each test, so each starts from a fresh one made on first request. The overlay
 * tests set a matrix, call the static drawing functions and then read the records from the
 * context, each with the matrix in force when it was drawn. No window or OpenGL context is set up
 * here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetLight.h"

namespace {

// Released on both sides, so neither state left by an earlier test nor a failed test's changes
// reach the next one.
class GarnetContextTest : public ::testing::Test {
protected:
    void SetUp() override { CGarnetContext::Release(); }
    void TearDown() override { CGarnetContext::Release(); }
};

CMatrix Translation(float x, float y, float z)
{
    CMatrix m;
    // Elements 12 to 14 hold the translation in column-major order; the rest stays as the default
    // identity.
    m.Access()[12] = x;
    m.Access()[13] = y;
    m.Access()[14] = z;
    return m;
}

CMatrix Scale(float s)
{
    CMatrix m;
    m.Access()[0] = m.Access()[5] = m.Access()[10] = s;
    return m;
}

TEST_F(GarnetContextTest, TheSingletonIsKeptUntilReleasedAndThenMadeAfresh)
{
    CGarnetContext* first = CGarnetContext::Context();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CGarnetContext::Context(), first);
    // The second object may get the same address as the first, so comparing pointers would prove
    // nothing. Instead two settings are changed from their defaults, and the defaults must be back
    // after the release.
    first->GetRenderStyle().SetTracking(1);
    first->GetGarnetLight(2)->SetState(0);
    CGarnetContext::Release();
    EXPECT_EQ(CGarnetContext::m_pGarnetContext, nullptr);
    CGarnetContext* second = CGarnetContext::Context();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetRenderStyle().Tracking(), 0);
    EXPECT_EQ(second->GetGarnetLight(2)->GetState(), 1);
}

TEST_F(GarnetContextTest, LightSlotsStopAtTheCapacityAndAreMadeOnce)
{
    CGarnetContext* context = CGarnetContext::Context();
    EXPECT_EQ(context->LightCapacity(), 8u);
    CGarnetLight* last = context->GetGarnetLight(7);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Index(), 7);
    EXPECT_EQ(context->GetGarnetLight(7), last);
    EXPECT_EQ(context->GetGarnetLight(8), nullptr);
    // The largest unsigned index is what -1 turns into; it must be refused like 8, the first index
    // past the end.
    EXPECT_EQ(context->GetGarnetLight(0xFFFFFFFFu), nullptr);
}

TEST_F(GarnetContextTest, ANewLightIsASpotAtOneOneOnePointingDownZ)
{
    CGarnetLight* light = CGarnetContext::Context()->GetGarnetLight(0);
    EXPECT_EQ(light->GetState(), 1);
    EXPECT_EQ(light->GetSpotLight(), 1);
    const float* p = light->GetPosition();
    EXPECT_EQ((std::vector<float>{p[0], p[1], p[2], p[3]}), (std::vector<float>{1, 1, 1, 1}));
    const float* d = light->GetDirection();
    EXPECT_EQ((std::vector<float>{d[0], d[1], d[2]}), (std::vector<float>{0, 0, -1}));
    EXPECT_EQ(light->GetCutoff(), 1.0f);
    EXPECT_EQ(light->GetAmbient(), CRGBAColor(0.1f, 0.1f, 0.1f, 1.0f));
    // The form with three values sets the fourth to 1, which for OpenGL means a light at a place
    // and not a direction.
    light->SetPosition(2, 3, 4);
    EXPECT_EQ(light->GetPosition()[3], 1.0f);
}

TEST_F(GarnetContextTest, DisableAllLightsSwitchesOffOnlyTheLightsThatExist)
{
    CGarnetContext* context = CGarnetContext::Context();
    // A light is made when its slot is first asked for, so only slots 0 and 5 hold one when all
    // are switched off.
    CGarnetLight* a = context->GetGarnetLight(0);
    CGarnetLight* b = context->GetGarnetLight(5);
    context->DisableAllLights();
    EXPECT_EQ(a->GetState(), 0);
    EXPECT_EQ(b->GetState(), 0);
    // A slot made afterwards starts switched on.
    EXPECT_EQ(context->GetGarnetLight(3)->GetState(), 1);
}

TEST_F(GarnetContextTest, BoundBoxIsDrawnUnderItsMatrixAndLeavesTheContextMatrixAlone)
{
    CGarnetContext* context = CGarnetContext::Context();
    // A scale of 2 in the view makes the order of the matrices visible: translating first gives (1
    // + 10) x 2 = 22, scaling first would give 2 + 10 = 12.
    context->MultModelViewMatrix(Scale(2.0f));
    const CMatrix before = context->ModelViewMatrix();
    const float lo[3] = {-1, -2, -3}, hi[3] = {1, 2, 3};
    CGarnetGeometry::DrawBoundBox(lo, hi, redC, Translation(10, 0, 0));
    // The box's own matrix must be gone from the context again, with the stack back at depth 0.
    EXPECT_EQ(context->ModelViewMatrix(), before);
    EXPECT_EQ(context->MatrixDepth(), 0u);
    ASSERT_EQ(context->BoxOverlays().size(), 1u);
    const SGarnetBoxOverlay& box = context->BoxOverlays()[0];
    EXPECT_EQ(box.color, redC);
    EXPECT_EQ(box.min[2], -3.0f);
    EXPECT_EQ(box.max[1], 2.0f);
    // The object's matrix acts first, then the view's: (1, 0, 0) -> (11, 0, 0) -> (22, 0, 0).
    float p[3] = {1, 0, 0};
    box.modelView.ApplyToPoint(p);
    EXPECT_FLOAT_EQ(p[0], 22.0f);
    context->ClearOverlays();
    EXPECT_TRUE(context->BoxOverlays().empty());
}

TEST_F(GarnetContextTest, TrajectoryLinesAndHandlesAreCollectedUnderTheCurrentMatrix)
{
    CGarnetContext* context = CGarnetContext::Context();
    context->MultModelViewMatrix(Scale(3.0f));
    GarnetVertexArray ends(2);
    ends[1].SetPosition(1, 2, 3);
    CGarnetGeometry::DrawTrajectoryLine(ends, redC);
    CGarnetGeometry::DrawTrajectoryHandles(GarnetVertexArray(1), blueC);
    ASSERT_EQ(context->TrajectoryLines().size(), 1u);
    ASSERT_EQ(context->TrajectoryHandles().size(), 1u);
    const SGarnetVertexOverlay& line = context->TrajectoryLines()[0];
    EXPECT_EQ(line.color, redC);
    ASSERT_EQ(line.vertices.size(), 2u);
    // The vertex was given z = 3 and still has it: positions are recorded unscaled, with the scale
    // of 3 kept beside them in modelView.
    EXPECT_EQ(line.vertices[1].Position()[2], 3.0f);
    EXPECT_EQ(line.vertices[0].Color()[3], 1.0f) << "a default vertex is opaque";
    EXPECT_EQ(line.modelView, context->ModelViewMatrix());
    EXPECT_EQ(context->TrajectoryHandles()[0].color, blueC);
    context->ClearOverlays();
    EXPECT_TRUE(context->TrajectoryLines().empty());
    EXPECT_TRUE(context->TrajectoryHandles().empty());
}

TEST_F(GarnetContextTest, PoppingAnEmptyMatrixStackChangesNothing)
{
    CGarnetContext* context = CGarnetContext::Context();
    context->MultModelViewMatrix(Translation(1, 2, 3));
    const CMatrix before = context->ModelViewMatrix();
    // Nothing was pushed, so the pop must leave the translation in place; it is
    // ResetModelViewMatrix that brings the identity.
    context->PopMatrix();
    EXPECT_EQ(context->ModelViewMatrix(), before);
    context->ResetModelViewMatrix();
    EXPECT_EQ(context->ModelViewMatrix(), CMatrix());
}

}  // namespace
