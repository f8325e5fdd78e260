/*
 * Checks how grab handles are found, registered, pressed, dragged, drawn and copied, using a probe
 * handle that logs the mouse calls it gets. Handles are appended by address to a table, either the
 * manager's own or a separate one that is registered with it, and the manager then searches or
 * draws them. The fixture puts a 20 x 12 image behind draw_, so drawing can be compared as rows of
 * text.
 */
#include "quarn/scene/GrabHandleManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/tests/PixelFixture.h"
#include "quarn/scene/3dDraw.h"

namespace {

// A handle that records what the manager asks of it and answers press with a chosen code.
class CProbeHandle : public CFramedHandle {
public:
    explicit CProbeHandle(CiRect r, int32_t pressAnswer = kNoErr) : answer(pressAnswer) { rect = r; }
    // A null target makes a new probe, which the caller owns, because the base method creates
    // nothing itself. The new probe takes its answer through the constructor; a target passed in
    // keeps its own, and the call log is not copied in either case.
    CGrabHandle* CopyInto(CGrabHandle* target) const override
    {
        if (!target)
            target = new CProbeHandle(CiRect(), answer);
        return CGrabHandle::CopyInto(target);
    }
    int32_t MouseDown(C3dDraw&, const C2iVector&) override
    {
        calls.push_back('d');
        // kNoErr accepts the press and makes this the active handle; the 24 used below declines
        // it, and the manager returns that code unchanged.
        return answer;
    }
    int32_t Drag(C3dDraw&, const C2iVector&) override
    {
        calls.push_back('g');
        return 5;  // the manager does not pass it on
    }
    int32_t MouseUp(C3dDraw&, const C2iVector&) override
    {
        calls.push_back('u');
        return 7;
    }
    int32_t Query(C3dDraw&, const C2iVector&) override { return 1; }

    int32_t answer;
    std::vector<char> calls;
};

// Sets up the memory pool once per process: later fixtures find Objects() non-null and skip it.
struct GrabHandlePoolReady {
    GrabHandlePoolReady()
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
};

// Base classes are constructed in the order listed and before the members, so the pool exists by
// the time PixelFixture, draw_ and manager_ are built.
class GrabHandleManagerTest : private GrabHandlePoolReady, public PixelFixture {
protected:
    void SetUp() override
    {
        PixelFixture::SetUp();
        image_ = MakeImage(scratch_.get(), 20, 12);
        Fill(image_.get(), {0xFF000000u});
        const CiRect all = image_->TotalArea();
        nav_ = std::make_unique<CImNavigator>(image_.get(), &all, true, true);
        draw_.SetTargetImage(nav_.get());
        draw_.currentColour = 0xFFFFFF;
    }
    // The rows of the image as strings, '#' for a drawn pixel.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int y = 0; y < draw_.height; ++y) {
            std::string row;
            for (int x = 0; x < draw_.width; ++x)
                row += PixelAt(image_.get(), x, y) == 0xFF000000u ? '.' : '#';
            rows.push_back(row);
        }
        return rows;
    }

    void TearDown() override
    {
        // The order is the reverse of SetUp: draw_ lets go of the navigator before it is
        // destroyed, the navigator goes before the image it was built on, and the image goes
        // before the base fixture cleans up.
        draw_.DetachTarget();
        nav_.reset();
        image_.reset();
        PixelFixture::TearDown();
    }

    C3dDraw draw_;
    CGrabHandleManager manager_;
    std::unique_ptr<CImage> image_;
    std::unique_ptr<CImNavigator> nav_;
};

TEST_F(GrabHandleManagerTest, HitTestingIsStrictAndTheLaterTableWins)
{
    // A 3 by 3 square from (10, 10): hit from 8 to 14 on both axes.
    CProbeHandle a(CiRect(10, 10, 12, 12)), b(CiRect(10, 10, 12, 12)), c(CiRect(10, 10, 12, 12));
    // All three handles share one rectangle, so only the search order decides: b is in the table
    // registered last, and a comes before c in the first table.
    CGrabHandleTable first, second;
    ASSERT_TRUE(first.Append(&a));
    ASSERT_TRUE(first.Append(&c));
    ASSERT_TRUE(second.Append(&b));
    ASSERT_EQ(manager_.RegisterTable(&first), kNoErr);
    ASSERT_EQ(manager_.RegisterTable(&second), kNoErr);

    struct Case {
        C2iVector at;
        CGrabHandle* want;
    } cases[] = {
        {{7, 11}, nullptr}, {{8, 11}, &b}, {{14, 11}, &b}, {{15, 11}, nullptr},
        {{11, 7}, nullptr}, {{11, 8}, &b}, {{11, 14}, &b}, {{11, 15}, nullptr},
    };
    for (const Case& k : cases)
        EXPECT_EQ(manager_.HitTest(k.at), k.want) << k.at.x << "," << k.at.y;

    // A table that is only not drawn is still searched; a disabled one is not, and within a
    // table the earlier entry wins over a later one.
    second.notDrawn = true;
    EXPECT_EQ(manager_.HitTest(C2iVector(11, 11)), &b);
    second.disabled = true;
    EXPECT_EQ(manager_.HitTest(C2iVector(11, 11)), &a);
    a.disabled = true;
    EXPECT_EQ(manager_.HitTest(C2iVector(11, 11)), &c);
}

TEST_F(GrabHandleManagerTest, RegistrationKeepsOwnersTrueAndTablesLeaveWhenDestroyed)
{
    // The manager lists its own table from the start, so the counts below include it: 2 with one
    // table added, and 1 for the other manager once the moved table is destroyed.
    EXPECT_TRUE(manager_.Holds(&manager_.OwnTable()));
    EXPECT_EQ(manager_.OwnTable().Manager(), &manager_);
    auto table = std::make_unique<CGrabHandleTable>();
    ASSERT_EQ(manager_.RegisterTable(table.get()), kNoErr);
    ASSERT_EQ(manager_.RegisterTable(table.get()), kNoErr);
    EXPECT_EQ(manager_.TableCount(), 2u) << "a second registration does not list the table twice";
    EXPECT_EQ(table->Unregister(), kNoErr);
    EXPECT_EQ(table->Manager(), nullptr);
    EXPECT_EQ(manager_.UnregisterTable(table.get()), kErrGeneric) << "not in the list any more";

    // A table moved to another manager leaves the first; destroying it leaves the second.
    CGrabHandleManager other;
    ASSERT_EQ(manager_.RegisterTable(table.get()), kNoErr);
    ASSERT_EQ(other.RegisterTable(table.get()), kNoErr);
    EXPECT_FALSE(manager_.Holds(table.get()));
    table.reset();
    EXPECT_EQ(other.TableCount(), 1u);

    // A manager that goes first leaves no dangling owner behind.
    CGrabHandleTable late;
    {
        // The inner scope destroys this manager while the table it lists is still alive.
        CGrabHandleManager early;
        ASSERT_EQ(early.RegisterTable(&late), kNoErr);
    }
    EXPECT_FALSE(late.IsRegistered());
}

TEST_F(GrabHandleManagerTest, OneGestureGoesToTheHandleThatTookThePress)
{
    // CiRect takes top, left, bottom, right while C2iVector takes x, y. The second handle
    // therefore covers columns 12 to 14 of rows 2 to 4, and the press at (13, 3) lands on it.
    CProbeHandle declines(CiRect(2, 2, 4, 4), 24), takes(CiRect(2, 12, 4, 14));
    CGrabHandleTable& own = manager_.OwnTable();
    ASSERT_TRUE(own.Append(&declines));
    ASSERT_TRUE(own.Append(&takes));

    EXPECT_EQ(manager_.MouseDown(draw_, C2iVector(3, 3)), 24) << "the handle's own answer";
    EXPECT_EQ(manager_.ActiveHandle(), nullptr);
    // After a declined press a drag is an error but a release is not, and neither reaches the
    // handle, whose log stays at 'd'.
    EXPECT_EQ(manager_.Drag(draw_, C2iVector(4, 4)), kErrGeneric) << "no handle holds the gesture";
    EXPECT_EQ(manager_.MouseUp(draw_, C2iVector(4, 4)), kNoErr);
    EXPECT_EQ(declines.calls, std::vector<char>{'d'});

    EXPECT_EQ(manager_.MouseDown(draw_, C2iVector(13, 3)), kNoErr);
    EXPECT_EQ(manager_.ActiveHandle(), &takes);
    EXPECT_EQ(manager_.Drag(draw_, C2iVector(15, 5)), kNoErr) << "the handle's 5 is not passed on";
    EXPECT_EQ(manager_.MouseUp(draw_, C2iVector(15, 5)), kNoErr) << "nor its 7";
    EXPECT_EQ(manager_.ActiveHandle(), nullptr);
    EXPECT_EQ(takes.calls, (std::vector<char>{'d', 'g', 'u'}));

    // A press on nothing clears the active handle.
    ASSERT_EQ(manager_.MouseDown(draw_, C2iVector(13, 3)), kNoErr);
    // The press before this one was never released, so its handle is still active. Missing every
    // handle must clear it, or the next drag would reach that handle instead of failing.
    EXPECT_EQ(manager_.MouseDown(draw_, C2iVector(19, 11)), kErrGeneric);
    EXPECT_EQ(manager_.Drag(draw_, C2iVector(19, 11)), kErrGeneric);
}

TEST_F(GrabHandleManagerTest, DrawingFillsOrOutlinesTheSquaresItMayDrawKeptOnePixelInsideTheView)
{
    // The last rectangle covers columns 17 to 21 and rows 9 to 13. The image ends at column 19 and
    // row 11, and its outermost pixels stay free, so only columns 17 and 18 of rows 9 and 10 are
    // drawn.
    CProbeHandle filled(CiRect(1, 1, 3, 3)), hollow(CiRect(1, 6, 4, 10)), hidden(CiRect(6, 1, 8, 3)),
        edge(CiRect(9, 17, 13, 21));
    hollow.hollow = true;
    hidden.notDrawn = true;
    CGrabHandleTable skipped;
    CProbeHandle other(CiRect(6, 6, 8, 8));
    ASSERT_TRUE(skipped.Append(&other));
    skipped.notDrawn = true;
    for (CProbeHandle* h : {&filled, &hollow, &hidden, &edge})
        ASSERT_TRUE(manager_.OwnTable().Append(h));
    ASSERT_EQ(manager_.RegisterTable(&skipped), kNoErr);
    ASSERT_EQ(manager_.DrawAll(draw_), kNoErr);
    const std::vector<std::string> want = {
        "....................",
        ".###..#####.........",
        ".###..#...#.........",
        ".###..#...#.........",
        "......#####.........",
        "....................",
        "....................",
        "....................",
        "....................",
        ".................##.",
        ".................##.",
        "....................",
    };
    EXPECT_EQ(Rows(), want);
}

TEST_F(GrabHandleManagerTest, ACopyKeepsTheSerialButNotTheHollowFlag)
{
    CProbeHandle h(CiRect(1, 2, 3, 4));
    h.hollow = true;
    h.notDrawn = true;
    // A newly built handle gets a serial of its own, which shows that the equal serial of the copy
    // below was really copied.
    CProbeHandle later{CiRect()};
    EXPECT_NE(later.serial, h.serial);
    std::unique_ptr<CGrabHandle> copy(h.CopyInto(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->serial, h.serial);
    EXPECT_EQ(copy->rect, h.rect);
    EXPECT_TRUE(copy->notDrawn);
    EXPECT_FALSE(copy->hollow);
    // The qualified call bypasses the probe's override and reaches the base method, which returns
    // null when it has no target to fill.
    EXPECT_EQ(static_cast<const CGrabHandle&>(h).CGrabHandle::CopyInto(nullptr), nullptr);
}

} // namespace
