// The instancing painter's brush values and its dab's base offsets, and the notices palette
// procedures send with an element's place.

#include "quarn/edit/PainterBrush.h"

#include <gtest/gtest.h>

#include <string>

#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/edit/UINotices.h"

namespace {

class PainterBrushTest : public PooledTest {};

struct SPainterBrushHeard {
    int32_t type = 0;
    std::string name, cls;
    C2iVector xy0, xy1;
    int32_t flags = 0;
};
SPainterBrushHeard gPainterBrushHeard;

int32_t PainterBrushListen(intptr_t, const CUIMessage* message, CCFEntryData*)
{
    gPainterBrushHeard = {message->MsgType(), message->IDName(), message->IDClass(),
                          message->XY0(),     message->XY1(),    message->Flags()};
    return 0;
}

} // namespace

TEST_F(PainterBrushTest, TheShapingValuesLayTheOffsetsOutAgain)
{
    SPainterBrush brush;
    ASSERT_EQ(SetBrushSize(brush, 41), 0);
    EXPECT_EQ(brush.shape.radius, 20);
    EXPECT_EQ(brush.baseOffsets.size(), 40u);
    ASSERT_EQ(SetBrushDensity(brush, 7), 0);
    ASSERT_EQ(brush.baseOffsets.size(), 7u);
    EXPECT_EQ(brush.baseOffsets[0], C2iVector(0, 3));
    const auto before = brush.baseOffsets;
    ASSERT_EQ(SetBrushDivergence(brush, 90.0f), 0);
    EXPECT_NE(brush.baseOffsets, before);
    ASSERT_EQ(SetBrushDistribution(brush, 20.0f), 0);
    const auto sine = brush.baseOffsets;
    ASSERT_EQ(SetBrushDistributionType(brush, 1), 0);
    EXPECT_EQ(brush.shape.wobbleMode, 1);
    EXPECT_NE(brush.baseOffsets, sine);
    for (const C2iVector& p : brush.baseOffsets)
        EXPECT_LE(p.x * p.x + p.y * p.y, 20 * 20);

    SPaintSample sample{reinterpret_cast<C3dObject*>(&brush), 4};
    ClearPaintSample(sample);
    EXPECT_EQ(sample.object, nullptr);
    EXPECT_EQ(sample.instance, 0);
}

TEST_F(PainterBrushTest, NoticesCarryTheElementsDesktopRectangle)
{
    CElement element(CElemCreate(CiRect(10, 20, 40, 70)));
    element.SetName("brush size");
    CUICmFunction chain;
    ASSERT_TRUE(chain.AddMember(1, &PainterBrushListen));
    ASSERT_EQ(NotifyWithElementRect(element, chain, nullptr, nullptr), 0);
    EXPECT_EQ(gPainterBrushHeard.type, 6);
    EXPECT_EQ(gPainterBrushHeard.name, "brush size");
    EXPECT_EQ(gPainterBrushHeard.flags, 1);
    const CiRect desktop = element.LocalToFulcrumDesktop(element.LocalLocation());
    EXPECT_EQ(gPainterBrushHeard.xy0, C2iVector(desktop.left, desktop.top));
    EXPECT_EQ(gPainterBrushHeard.xy1, C2iVector(desktop.right, desktop.bottom));

    ASSERT_EQ(NotifyWithElementRect(element, chain, "other", "palette"), 0);
    EXPECT_EQ(gPainterBrushHeard.name, "other");
    EXPECT_EQ(gPainterBrushHeard.cls, "palette");
    ASSERT_EQ(SendUIMessageOfType(chain, 9), 0);
    EXPECT_EQ(gPainterBrushHeard.type, 9);
    EXPECT_EQ(gPainterBrushHeard.name, "");
}
