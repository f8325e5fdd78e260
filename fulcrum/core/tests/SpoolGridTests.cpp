#include "fulcrum/core/SpoolGrid.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <memory>

namespace {

class SpoolGridTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CHeadlessAppl>();
        CFileSp spec(Path("env.tmp").c_str());
        env_ = std::make_unique<CSpoolEnv>(&spec, nullptr);
        ASSERT_TRUE(env_->IsValid());
    }
    void TearDown() override
    {
        env_.reset();
        appl_.reset();
        TestFolder::TearDown();
    }

    // Unit x of row y.
    static uint32_t At(CSpoolGridT<uint32_t>& grid, int32_t x, int32_t y)
    {
        CHolder holder(&grid);
        return grid[uint32_t(y) * grid.UnitsPerRow() + uint32_t(x)];
    }
    // Every unit holds 100 x row + column.
    static void Number(CSpoolGridT<uint32_t>& grid)
    {
        CHolder holder(&grid, true);
        for (uint32_t y = 0; y < grid.TotalRows(); ++y)
            for (uint32_t x = 0; x < grid.UnitsPerRow(); ++x)
                grid[y * grid.UnitsPerRow() + x] = 100 * y + x;
    }

    std::unique_ptr<CHeadlessAppl> appl_;
    std::unique_ptr<CSpoolEnv> env_;
};

} // namespace

TEST_F(SpoolGridTest, GeometryAndAreas)
{
    CSuParms parms;
    CSpoolGridT<uint32_t> grid(CSgCreationT<uint32_t>(env_.get(), 100, 50), parms);
    EXPECT_EQ(grid.BytesPerRow(), 400u);
    EXPECT_EQ(grid.TotalBytes(), 20000u);
    EXPECT_EQ(grid.Size(), 20000u);
    EXPECT_EQ(grid.TotalUnits(), 5000u);
    EXPECT_EQ(grid.TotalArea(), CiRect(0, 0, 50, 100));
    EXPECT_EQ(grid.ActiveArea(), grid.TotalArea());

    struct Case {
        CiRect asked;
        CiRect set;
        bool result;
    } cases[] = {
        {CiRect(-5, -5, 10, 10), CiRect(0, 0, 10, 10), true},
        {CiRect(60, 0, 70, 10), CiRect(60, 0, 50, 10), false},
        {CiRect(10, 90, 60, 200), CiRect(10, 90, 50, 100), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.SetActiveArea(c.asked), c.result);
        EXPECT_EQ(grid.ActiveArea(), c.set);
    }

    grid.ResetActiveArea();
    grid.SetLogicalOrigin(C2iVector(30, 20));
    EXPECT_EQ(grid.LogicalActiveArea(), CiRect(20, 30, 70, 130));
    EXPECT_EQ(grid.LogicalActiveOrigin(), C2iVector(30, 20));
    EXPECT_TRUE(grid.SetLogicalActiveArea(CiRect(20, 30, 30, 40)));
    EXPECT_EQ(grid.ActiveArea(), CiRect(0, 0, 10, 10));

    CSpoolGridT<uint32_t> padded(CSgCreationT<uint32_t>(env_.get(), 3, 2, 16));
    EXPECT_EQ(padded.BytesPerRow(), 16u);
    EXPECT_EQ(padded.Size(), 32u);
    EXPECT_TRUE(padded.Resize(5, 4, 0, false, true));
    EXPECT_EQ(padded.BytesPerRow(), 20u);
    EXPECT_EQ(padded.Size(), 80u);
    EXPECT_FALSE(padded.Resize(0x10000, 0x10000, 0, false, true)) << "no room in 32 bits";
    EXPECT_EQ(padded.Size(), 80u);
    EXPECT_EQ(padded.TotalRows(), 4u);
}

TEST_F(SpoolGridTest, SaversPutTheAreasBack)
{
    CSpoolGridT<uint32_t> grid(CSgCreationT<uint32_t>(env_.get(), 10, 10));
    ASSERT_TRUE(grid.SetActiveArea(CiRect(2, 2, 4, 4)));
    {
        CSgAcSaver saver(&grid, CiRect(5, 5, 5, 9));
        EXPECT_EQ(grid.ActiveArea(), CiRect(2, 2, 4, 4)) << "an empty rectangle changes nothing";
    }
    {
        CSgStSaver saver(&grid, C2iVector(7, 8), true);
        EXPECT_EQ(grid.ActiveArea(), grid.TotalArea());
        EXPECT_EQ(grid.LogicalOrigin(), C2iVector(7, 8));
        CSgAcSaver inner(&grid, CiRect(8, 7, 10, 9));
        EXPECT_EQ(grid.ActiveArea(), CiRect(0, 0, 2, 2));
    }
    EXPECT_EQ(grid.ActiveArea(), CiRect(2, 2, 4, 4));
    EXPECT_EQ(grid.LogicalOrigin(), C2iVector(0, 0));
    CSgStSaver nothing(nullptr, C2iVector(1, 1), true);
}

TEST_F(SpoolGridTest, UnitsMoveOnlyInsideTheCommonActiveArea)
{
    CSuParms parms;
    CSpoolGridT<uint32_t> a(CSgCreationT<uint32_t>(env_.get(), 4, 3), parms);
    CSpoolGridT<uint32_t> b(CSgCreationT<uint32_t>(env_.get(), 4, 3), parms);
    Number(a);
    ASSERT_TRUE(b.SetVs(uint32_t(7)));
    EXPECT_EQ(At(b, 3, 2), 7u);

    b.SetLogicalOrigin(C2iVector(2, 1));
    CiRect inA, inB;
    ASSERT_TRUE(a.SetupAreas(inA, inB, &b));
    EXPECT_EQ(inA, CiRect(1, 2, 3, 4));
    EXPECT_EQ(inB, CiRect(0, 0, 2, 2));
    ASSERT_TRUE(b.CopyVs(&a));
    EXPECT_EQ(At(b, 0, 0), 102u);
    EXPECT_EQ(At(b, 1, 1), 203u);
    EXPECT_EQ(At(b, 2, 0), 7u) << "outside the common area";

    ASSERT_TRUE(b.SwapVs(&a));
    EXPECT_EQ(At(a, 2, 1), 102u);
    EXPECT_EQ(At(b, 0, 0), 102u);
    ASSERT_TRUE(a.SetVs(uint32_t(1)));
    ASSERT_TRUE(b.SwapVs(&a));
    EXPECT_EQ(At(b, 1, 1), 1u);
    EXPECT_EQ(At(a, 3, 2), 203u);

    b.SetLogicalOrigin(C2iVector(40, 40));
    EXPECT_FALSE(a.SetupAreas(inA, inB, &b));
    EXPECT_TRUE(b.CopyVs(&a)) << "nothing in common, nothing to do";

    b.ResetLogicalOrigin();
    Number(a);
    ASSERT_TRUE(b.CopyVs(&a));
    EXPECT_EQ(At(b, 3, 2), 203u) << "whole grids are copied in one piece";

    ASSERT_TRUE(a.SetActiveArea(CiRect(1, 1, 2, 3)));
    ASSERT_TRUE(a.SetVs(uint32_t(0)));
    EXPECT_EQ(At(a, 1, 1), 0u);
    EXPECT_EQ(At(a, 2, 1), 0u);
    EXPECT_EQ(At(a, 3, 1), 103u);
    EXPECT_EQ(At(a, 1, 0), 1u);
    ASSERT_TRUE(a.Purge());
    EXPECT_EQ(At(a, 3, 1), 103u) << "changes under a navigator reach the file";
    EXPECT_EQ(At(a, 2, 1), 0u);
}
