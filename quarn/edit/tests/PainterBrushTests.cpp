// The instancing painter's brush values and its dab's base offsets, and the notices palette
// procedures send with an element's place.

#include "quarn/edit/PainterBrush.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/edit/UINotices.h"

namespace {

class PainterBrushTest : public PooledTest {};

class PainterBrushImageTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        ScratchApplTest::SetUp();
    }
    // The pixels of an image as 0xRRGGBB words, row after row.
    static std::vector<uint32_t> Pixels(CImage& image, uint32_t count)
    {
        CHolder hold(&image);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(image.Get()[i].Get() & 0xFFFFFFu);
        return out;
    }
};

// A brush of 150 samples at (100, 100), laid out.
void PainterBrushOfSize(SPainterBrush& brush, int32_t size, float randomness, int32_t seed)
{
    (void)SetBrushDensity(brush, 150);
    (void)SetBrushSize(brush, size);
    brush.randomness = randomness;
    brush.seed = seed;
    brush.centre = C2iVector(100, 100);
    brush.stale = 0;
}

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
    // The samples are reached only inside their table.
    EXPECT_EQ(BrushSampleAt(brush, 6), &brush.baseOffsets[6]);
    EXPECT_EQ(BrushSampleAt(brush, 7), nullptr);
    EXPECT_EQ(BrushSampleAt(brush, -1), nullptr);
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

// With randomness 0 the drawn points are the sprayed ones (base offset from the centre) whatever
// the seed; with randomness 1 every point stays within one radius of its base point in x and in
// y, and a seed other than 0 draws other points than the spray's seed 0.
TEST_F(PainterBrushTest, TheJitterGrowsWithTheRandomnessAndTheSprayStartsFromSeedZero)
{
    std::vector<C2iVector> drawn, sprayed;
    SPainterBrush still;
    PainterBrushOfSize(still, 60, 0.0f, 17);
    BrushSamplePoints(still, uint32_t(still.seed), drawn);
    BrushSamplePoints(still, 0u, sprayed);
    ASSERT_EQ(drawn.size(), 150u);
    EXPECT_EQ(drawn, sprayed);
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i], C2iVector(100 + still.baseOffsets[i].x, 100 + still.baseOffsets[i].y));

    SPainterBrush wild;
    PainterBrushOfSize(wild, 60, 1.0f, 17);
    BrushSamplePoints(wild, uint32_t(wild.seed), drawn);
    BrushSamplePoints(wild, 0u, sprayed);
    EXPECT_NE(drawn, sprayed);
    int32_t moved = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const C2iVector base(100 + wild.baseOffsets[i].x, 100 + wild.baseOffsets[i].y);
        EXPECT_LE(std::abs(drawn[i].x - base.x), 30) << i;
        EXPECT_LE(std::abs(drawn[i].y - base.y), 30) << i;
        moved += drawn[i] != base;
    }
    EXPECT_GT(moved, 100) << "most points move";
    std::vector<C2iVector> again;
    BrushSamplePoints(wild, uint32_t(wild.seed), again);
    EXPECT_EQ(again, drawn) << "every drawing starts the sequence afresh";

    // A stale brush is laid out before it is drawn.
    SPainterBrush stale;
    stale.size = 40;
    stale.density = 12;
    stale.stale = 1;
    BrushSamplePoints(stale, 0u, drawn);
    EXPECT_EQ(drawn.size(), 12u);
    EXPECT_EQ(stale.shape.radius, 20);
    EXPECT_EQ(stale.stale, 0);
}

// Each sample is a plus in the brush colour; the arms along an axis only when both neighbours
// lie inside the image, a point outside it not at all.
TEST_F(PainterBrushImageTest, SamplesArePlusesCutAtTheImagesEdges)
{
    CImParms parms;
    CImage image(CImCreation(appl_->SpoolEnv(), 6, 5), parms);
    {
        CHolder hold(&image);
        for (uint32_t i = 0; i < 30; ++i)
            image.Get()[i] = CImVector(255, 255, 255, 255);
    }
    SPainterBrush brush;
    brush.stale = 0;
    brush.baseOffsets = {C2iVector(0, 0), C2iVector(3, 2), C2iVector(9, 0), C2iVector(-1, 1)};
    const float red[3] = {1.0f, 0.0f, 0.0f};
    ASSERT_EQ(DrawBrushSamples(brush, C2iVector(0, 0), red, &image), 0);
    EXPECT_EQ(brush.centre, C2iVector(0, 0));
    EXPECT_FLOAT_EQ(brush.colour[0], 1.0f);
    const uint32_t W = 0xFFFFFF, R = 0xFF0000;
    const std::vector<uint32_t> expected = {R, W, W, W, W, W,  //
                                            W, W, W, R, W, W,  //
                                            W, W, R, R, R, W,  //
                                            W, W, W, R, W, W,  //
                                            W, W, W, W, W, W};
    EXPECT_EQ(Pixels(image, 30), expected);
    EXPECT_EQ(DrawBrushSamples(brush, C2iVector(0, 0), red, nullptr), kErrOutOfMemory);
}

TEST_F(PainterBrushTest, TheUndoToggleFollowsTheLastStrokeAndThenFlips)
{
    struct SCase {
        int32_t mode;
        int32_t stored;
        std::vector<int32_t> values;  // the values of successive toggles
    };
    const SCase cases[] = {
        {1, -1, {1, 0, 1, 0}},     // sprayed: undone, then redone and undone in turn
        {2, -1, {0, 1, 0, 1}},     // erased: restored first
        {0, 5, {-1, -1, -1}},      // moved a copy: placed again
        {7, 1, {-1, 1, 0}},        // another mode: placed again, then the stored value flips
        {3, -1, {-1, -1}},         // nothing stored yet
    };
    for (const SCase& c : cases) {
        SStrokeUndo state{c.mode, c.stored};
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.values.size(); ++i)
            got.push_back(NextStrokeUndoValue(state));
        EXPECT_EQ(got, c.values) << "mode " << c.mode;
        EXPECT_EQ(state.mode, 3);
    }
}

TEST_F(PainterBrushTest, LongNamesAreCutToThirteenCharactersAndAnEllipsis)
{
    EXPECT_EQ(BrushMenuName("abcdefghijklmnopqrst"), "abcdefghijklm...");
    EXPECT_EQ(BrushMenuName("abcdefghijklmnop"), "abcdefghijklmnop") << "16 stay whole";
    EXPECT_EQ(BrushMenuName("abcdefghijklmnopq"), "abcdefghijklm...");
    EXPECT_EQ(BrushMenuName(nullptr), "");

    SPaintedSet set;
    set.total = 9;
    set.base = 4;
    set.objects = {nullptr, nullptr};
    UpdatePaintedCount(set, false);
    EXPECT_EQ(set.remaining, 5u);
    EXPECT_EQ(set.objects.size(), 2u);
    UpdatePaintedCount(set, true);
    EXPECT_TRUE(set.objects.empty());
}
