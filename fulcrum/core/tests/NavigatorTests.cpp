/*
 * Moves a navigator over units in a memory block and checks the addresses and positions it gives.
 * A navigator covers either a rectangle or the whole rows of the block. The suffix of a method
 * tells what happens at the edge: plain relative moves and steps wrap around, an underscore
 * clamps, and _f does not check.
 */
#include "fulcrum/core/Navigator.h"

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/Rect.h"

#include "fulcrum/core/tests/GlobalPool.h"

#include <gtest/gtest.h>

namespace {

class NavigatorTest : public GlobalPoolTest {};

} // namespace

TEST_F(NavigatorTest, ARectangleSelectsItsUnitsInsidePaddedRows)
{
    CMemBlock block(1000, CMemPool::Objects(), false);
    const CiRect rect(2, 3, 6, 8);
    CNavigator nav(&block, 4, 20, &rect, 100);
    ASSERT_TRUE(nav.IsValid());
    // The rectangle's numbers are row, column, row, column: 8 - 3 = 5 columns and 6 - 2 = 4 rows.
    // Units and bytes count whole rows, 20 * 4 and 100 * 4, and the origin lies at 2 * 100 + 3 * 4
    // = 212.
    EXPECT_EQ(nav.TotalX(), 5);
    EXPECT_EQ(nav.TotalY(), 4);
    EXPECT_EQ(nav.TotalUnits(), 80u);
    EXPECT_EQ(nav.TotalBytes(), 400u);
    EXPECT_EQ(nav.At(), block.Get() + 212);
    EXPECT_EQ(nav.AtAbs(4, 3), block.Get() + 212 + 300 + 16);

    nav.End();
    EXPECT_EQ(nav.PosX(), 4);
    EXPECT_EQ(nav.PosY(), 3);
    EXPECT_EQ(nav.AtRel(1, 1), nav.B_()) << "one place past the corner wraps to the origin";
    EXPECT_EQ(nav.AtRel_(1, 1), nav.At());
    EXPECT_EQ(nav.AtRel_f(1, 1), nav.B_() + 400 + 20);

    char other[400];
    EXPECT_EQ(nav.At(other, 100), other + 300 + 16);
    EXPECT_EQ(nav.AtRel(other, 100, 1, 0), other + 300);
}

TEST_F(NavigatorTest, CoordinatesWrapClampOrPassUnchecked)
{
    CMemBlock block(100, CMemPool::Objects(), false);
    const CiRect rect(0, 0, 4, 5);
    CNavigator nav(&block, 1, 5, &rect);
    struct Case {
        int32_t v, wrapped, clamped;
    };
    // -6 shows the wrap for negative values: the remainder by 5 is -1, and adding 5 gives 4.
    const Case cases[] = {{-5, 0, 0}, {-6, 4, 0}, {-1, 4, 0}, {0, 0, 0}, {4, 4, 4}, {5, 0, 4}, {23, 3, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(nav.MapX(c.v), c.wrapped) << c.v;
        EXPECT_EQ(nav.MapX_(c.v), c.clamped) << c.v;
        nav.Home();
        nav.GoRelX(c.v);
        EXPECT_EQ(nav.PosX(), c.wrapped) << c.v;
        nav.Home();
        nav.GoRelX_(c.v);
        EXPECT_EQ(nav.PosX(), c.clamped) << c.v;
        nav.Home();
        nav.GoRelX_f(c.v);
        EXPECT_EQ(nav.PosX(), c.v) << c.v;
    }
    EXPECT_EQ(nav.MapY(-1), 3);
    // Wrapping would give 9 % 4 = 1; an absolute move stops at the last row, 3, even in its plain
    // form.
    nav.GoAbsY(9);
    EXPECT_EQ(nav.PosY(), 3);
}

TEST_F(NavigatorTest, StepsReportTheEdgeAndWrapOnlyInThePlainForm)
{
    CMemBlock block(12, CMemPool::Objects(), false);
    CNavigator nav(&block, 1, 3);
    EXPECT_EQ(nav.TotalY(), 4) << "whole rows of the block";
    EXPECT_TRUE(nav.Right());
    EXPECT_TRUE(nav.Right());
    EXPECT_FALSE(nav.Right_());
    EXPECT_EQ(nav.PosX(), 2);
    EXPECT_FALSE(nav.Right());
    EXPECT_EQ(nav.PosX(), 0);
    EXPECT_FALSE(nav.Left_());
    EXPECT_EQ(nav.PosX(), 0);
    EXPECT_FALSE(nav.Left());
    EXPECT_EQ(nav.PosX(), 2);
    EXPECT_FALSE(nav.Up());
    EXPECT_EQ(nav.PosY(), 3);
    EXPECT_FALSE(nav.Down_());
    EXPECT_FALSE(nav.Down());
    EXPECT_EQ(nav.PosY(), 0);
    EXPECT_TRUE(nav.Down());
    EXPECT_TRUE(nav.Up_());
}

TEST_F(NavigatorTest, DegenerateAreasNeverDivideByZero)
{
    CNavigator none(nullptr, 4, 10);
    EXPECT_FALSE(none.IsValid());

    CMemBlock block(64, CMemPool::Objects(), false);
    CNavigator zeroRows(&block, 0, 0);
    EXPECT_EQ(zeroRows.TotalY(), 0);
    // Both extents come out as -4 and count as 0, so mapping a coordinate must not take a
    // remainder by them.
    const CiRect inverted(5, 5, 1, 1);
    CNavigator flat(&block, 1, 8, &inverted);
    EXPECT_EQ(flat.TotalX(), 0);
    EXPECT_EQ(flat.MapX(-3), 0);
    EXPECT_EQ(flat.MapY_(7), 0);
    EXPECT_FALSE(flat.Right());
    EXPECT_EQ(flat.PosX(), 0);
}
