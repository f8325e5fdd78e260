/*
 * Checks the box that a group draws around its members: its extent, its matrix and its colour. A
 * moved group with one member of known box is drawn twice, first plain and then selected, and the
 * results are read back from the shared drawing context. That context is released before and after
 * the test, so recorded boxes do not carry over.
 */
#include "quarn/scene/3dGroup.h"

#include <gtest/gtest.h>

#include "garnet/kernel/GarnetContext.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class GroupOverlayTest : public PooledTest {
protected:
    void SetUp() override { CGarnetContext::Release(); }
    void TearDown() override { CGarnetContext::Release(); }
};

class CBoxMember : public CTestObject {
public:
    SBoundingBox box{{1, 2, 3}, {4, 5, 6}};
    void ExtendBounds(SBoundingBox& b, const C34Matrix& m) const override
    {
        // Two opposite corners are enough for a move, as used here; under a rotation they would
        // not span the whole box.
        C3dVector p;
        ExtendBoundsByPoint(m.TransformPoint(box.min, p), b);
        ExtendBoundsByPoint(m.TransformPoint(box.max, p), b);
    }
};

class CColouredGroup : public C3dGroup {
public:
    // Read as red, green and blue bytes: 0xFF is 255, 0x80 is 128 and 0x33 is 51, the fractions
    // expected below.
    uint32_t FamilyEntry() const override { return 0x00FF8033; }
};

} // namespace

TEST_F(GroupOverlayTest, TheGroupBoxIsDrawnUnderItsPlacementInItsFamilyColourOrRedWhenSelected)
{
    CColouredGroup group;
    CBoxMember member;
    ASSERT_EQ(group.AddChild(&member), 0);
    C34Matrix placement;
    placement.Translate(10, 0, 0);
    group.SetFrameMatrix(placement);
    const CGarnetRenderStyle style;
    CGarnetContext* context = CGarnetContext::Context();
    ASSERT_NE(context, nullptr);

    group.DrawOverlay(style, 0);
    C3dObject::SetObjectFlags(C3dObject::kSelected, &group, true);
    group.DrawOverlay(style, 1);
    ASSERT_EQ(context->BoxOverlays().size(), 2u);

    const SGarnetBoxOverlay& unselected = context->BoxOverlays()[0];
    EXPECT_EQ(unselected.color, CRGBAColor(1.0f, 128 / 255.0f, 51 / 255.0f, 1.0f));
    // The members' box in the group's space, widened by 0.00001.
    EXPECT_FLOAT_EQ(unselected.min[0], float(1 - 0.00001));
    EXPECT_FLOAT_EQ(unselected.max[2], float(6 + 0.00001));
    float corner[3] = {unselected.min[0], unselected.min[1], unselected.min[2]};
    unselected.modelView.ApplyToPoint(corner);
    EXPECT_FLOAT_EQ(corner[0], float(11 - 0.00001)) << "drawn under the group's placement";
    // The draw must take back the matrix it pushed, or whatever is drawn next would be moved as
    // well.
    EXPECT_EQ(context->MatrixDepth(), 0u);
    EXPECT_EQ(context->ModelViewMatrix(), CMatrix());

    EXPECT_EQ(context->BoxOverlays()[1].color, redC);
}
