/*
 * Checks how CScanner moves over a block of equal units and what happens to positions outside it.
 * For relative moves and single steps the plain form wraps, the form ending in _ stops at the
 * first or last unit, and GoRel_f and AtRel_f take the result as it is. Later cases narrow the run
 * with a range or shrink it to nothing.
 */
#include "fulcrum/core/Scanner.h"

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/Range.h"
#include "fulcrum/core/tests/GlobalPool.h"

#include <gtest/gtest.h>

namespace {

class ScannerTest : public GlobalPoolTest {};

} // namespace

TEST_F(ScannerTest, PositionsWrapClampOrPassUnchecked)
{
    CMemBlock block(40, CMemPool::Objects(), false);
    CScanner scan(&block, 4);
    ASSERT_TRUE(scan.IsValid());
    EXPECT_EQ(scan.Total(), 10);
    EXPECT_EQ(scan.Limit(), 9);
    EXPECT_EQ(scan.TotalBytes(), 40u);
    struct Case {
        int32_t d, wrapped, clamped;
    };
    // With ten units, -11 wraps to 9 and clamps to 0, while 23 wraps to 3 and clamps to 9. Home
    // comes before each move because GoRel counts from the current position.
    for (const Case& c : {Case{-1, 9, 0}, Case{23, 3, 9}, Case{-10, 0, 0}, Case{-11, 9, 0}, Case{4, 4, 4}}) {
        scan.Home();
        scan.GoRel(c.d);
        EXPECT_EQ(scan.Pos(), c.wrapped) << c.d;
        scan.Home();
        scan.GoRel_(c.d);
        EXPECT_EQ(scan.Pos(), c.clamped) << c.d;
        EXPECT_EQ(scan.Map(c.d), c.wrapped) << c.d;
        EXPECT_EQ(scan.Map_(c.d), c.clamped) << c.d;
    }
    scan.Home();
    scan.GoRel_f(-1);
    EXPECT_EQ(scan.Pos(), -1);
    // GoAbs clamps although its name has no underscore: wrapping 50 would give 0, not 9.
    scan.GoAbs(50);
    EXPECT_EQ(scan.Pos(), 9);
    EXPECT_EQ(scan.AtRel(1), block.Get()) << "one past the end wraps to the first unit";
    EXPECT_EQ(scan.AtRel_(1), block.Get() + 36);
    EXPECT_EQ(scan.AtRel_f(1), block.Get() + 40);
}

TEST_F(ScannerTest, StepsReportTheEndAndWrapOnlyInThePlainForm)
{
    CMemBlock block(10, CMemPool::Objects(), false);
    CScanner scan(&block, 1);
    scan.End();
    EXPECT_FALSE(scan.Right_());
    EXPECT_EQ(scan.Pos(), 9);
    EXPECT_FALSE(scan.Right());
    EXPECT_EQ(scan.Pos(), 0);
    EXPECT_FALSE(scan.Left_());
    EXPECT_EQ(scan.Pos(), 0);
    EXPECT_FALSE(scan.Left());
    EXPECT_EQ(scan.Pos(), 9);
    EXPECT_TRUE(scan.Left());
    EXPECT_TRUE(scan.Right());
}

TEST_F(ScannerTest, ARangeSelectsUnitsFromItsLowBoundUpToItsHighBound)
{
    CMemBlock block(40, CMemPool::Objects(), false);
    const CiRange range(3, 8);
    CScanner scan(&block, 4, &range);
    EXPECT_EQ(scan.Total(), 5);
    EXPECT_EQ(scan.B_(), block.Get() + 12);
    scan.End();
    EXPECT_EQ(scan.At(), block.Get() + 28);
    char other[20];
    EXPECT_EQ(scan.At(other), other + 16);
    // Position 4 plus 2 is 6, which wraps to unit 1 of five, 4 bytes in. The range's low bound is
    // not added for a caller's buffer.
    EXPECT_EQ(scan.AtRel(other, 2), other + 4);

    CScanner copy(scan);
    EXPECT_EQ(copy.Pos(), 4);
    EXPECT_EQ(copy.B_(), scan.B_());
}

TEST_F(ScannerTest, DegenerateRunsNeverDivideByZero)
{
    EXPECT_FALSE(CScanner(nullptr, 4).IsValid());
    CMemBlock block(16, CMemPool::Objects(), false);
    CScanner zeroUnits(&block, 0);
    EXPECT_EQ(zeroUnits.Total(), 0);
    const CiRange inverted(5, 2);
    CScanner empty(&block, 1, &inverted);
    EXPECT_EQ(empty.Total(), 0);
    EXPECT_EQ(empty.Map(-7), 0);
    EXPECT_EQ(empty.Offset_(3), 0);
    EXPECT_FALSE(empty.Right());
    EXPECT_EQ(empty.Pos(), 0);
}
