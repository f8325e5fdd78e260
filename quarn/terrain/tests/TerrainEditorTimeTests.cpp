// The terrain editor's time-strip events and the refresh after a time change.

#include <gtest/gtest.h>

#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/tests/TerrainEditorFixture.h"

namespace {

// Works on a terrain of side 16 at value 1000 that belongs to the document's database. The base
// SetUp has to run first, since it creates the document and the editor used here. Keyed looks at
// the editor's working terrain, not at the scene terrain that was loaded.
class TerrainEditorTimeTest : public ScriptedTerrainEditorTest {
protected:
    void SetUp() override
    {
        ScriptedTerrainEditorTest::SetUp();
        ASSERT_EQ(editor_->LoadTerrain(SceneTerrain(16, 1000)), kNoErr);
        document_->Clock().SetAnimationMode(true);
    }
    bool Keyed(int32_t channel) { return editor_->workingTerrain->Timelines().HasTimeline(channel); }
    void MoveTo(double t) { document_->Clock().SetAnimationTime(t); }
};

} // namespace

TEST_F(TerrainEditorTimeTest, AddingKeysLeavesTheColourMapWithoutOneAndTheKeyQueryFindsThem)
{
    // Precondition for the channel 9 check below: without this block, adding keys must give that
    // channel no timeline.
    ASSERT_FALSE(editor_->workingTerrain->colorMapMemory.HasBlock());
    MoveTo(2.0);
    EXPECT_EQ(editor_->TimeControlEvent(0), kNoErr);
    EXPECT_TRUE(editor_->editPending);
    EXPECT_TRUE(Keyed(7));
    EXPECT_TRUE(Keyed(10));
    EXPECT_TRUE(Keyed(11));
    EXPECT_FALSE(Keyed(9));
    EXPECT_DOUBLE_EQ(document_->Clock().KeyDuration(), 2.0);
    // Code 8 answers kStatusHandled while the clock stands on a key and kNoErr elsewhere. An
    // unknown code such as 99 also gives kNoErr, so the result alone does not tell the two apart.
    EXPECT_EQ(editor_->TimeControlEvent(8), kStatusHandled);
    MoveTo(1.0);
    EXPECT_EQ(editor_->TimeControlEvent(8), kNoErr);
    EXPECT_EQ(editor_->TimeControlEvent(99), kNoErr);
}

TEST_F(TerrainEditorTimeTest, NextAndPreviousKeysStopAtTheEnds)
{
    // The later key is added first, so the searches below cannot lean on the order of insertion.
    MoveTo(3.0);
    ASSERT_EQ(editor_->TimeControlEvent(0), kNoErr);
    MoveTo(1.0);
    ASSERT_EQ(editor_->TimeControlEvent(0), kNoErr);
    struct Case {
        double from;
        int32_t code;
        double to;
    };
    const Case cases[] = {
        {0.0, 4, 1.0}, {1.0, 4, 3.0}, {3.0, 4, 3.0}, // no later key: the end of the animation
        {3.0, 5, 1.0}, {0.5, 5, 0.0},                // no earlier key: 0
    };
    for (const Case& c : cases) {
        MoveTo(c.from);
        editor_->editCount = 5;
        EXPECT_EQ(editor_->TimeControlEvent(c.code), kNoErr);
        EXPECT_DOUBLE_EQ(document_->Clock().AnimationTime(), c.to) << c.from << " " << c.code;
        EXPECT_EQ(editor_->editCountAtTimeMove, 5u);
    }
}

TEST_F(TerrainEditorTimeTest, DeletingKeysAndTheRefreshAfterATimeChange)
{
    // Keys at 0 (clip -0.00001 .. 0.8, shift 5) and 2 (clip 0.2 .. 0.9, shift 9).
    C3dHeightField* working = editor_->workingTerrain;
    // The slightly negative minimum shows whether the refresh clamps: a clamped value would come
    // back as 0.
    working->clipMin = -0.00001, working->clipMax = 0.8, working->gradientShift = 5;
    MoveTo(0.0);
    ASSERT_EQ(editor_->TimeControlEvent(0), kNoErr);
    working->clipMin = 0.2, working->clipMax = 0.9, working->gradientShift = 9;
    MoveTo(2.0);
    ASSERT_EQ(editor_->TimeControlEvent(0), kNoErr);

    std::fill(editor_->colourTable, editor_->colourTable + 258, 0x123456u);
    // The clock still stands at 2, so getting the values keyed at 0 shows that the argument sets
    // the time evaluated.
    ASSERT_EQ(editor_->TimeChanged(0.0), kNoErr);
    EXPECT_EQ(editor_->clipLow, -0.00001); // unclamped
    EXPECT_EQ(editor_->clipHigh, 0.8);
    EXPECT_EQ(editor_->gradientShift, 5);
    EXPECT_EQ(editor_->colourTable[100], 0x123456u); // no colour map: the table stays

    // Deleting the key at 2 re-evaluates there from the key left.
    MoveTo(2.0);
    ASSERT_EQ(editor_->TimeControlEvent(1), kNoErr);
    EXPECT_EQ(editor_->TimeControlEvent(8), kNoErr);
    EXPECT_EQ(editor_->clipHigh, 0.8);
    // With Shift every key of the channels goes.
    editor_->keys.insert(CTerrainEditor::kKeyShift);
    // The clock is still at 2, where no key is left, so the key at 0 can go only because Shift
    // widens the deletion beyond the current time.
    ASSERT_EQ(editor_->TimeControlEvent(1), kNoErr);
    for (int32_t channel = 7; channel <= 11; ++channel)
        EXPECT_FALSE(Keyed(channel)) << channel;
}

