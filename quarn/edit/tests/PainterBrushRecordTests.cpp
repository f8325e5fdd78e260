// The painter page's brush setters: the slider values stored in the lab's brush record, the brush
// centred on the preview, the footprint rebuilt for the shaping values only, and nothing at all
// for a value the record holds already.

#include "quarn/edit/PainterBrushRecord.h"

#include <gtest/gtest.h>

#include "quarn/anim/tests/PooledTest.h"

namespace {

class PainterBrushRecordTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        brush_.previewWidth = 200;
        brush_.previewHeight = 128;
        brush_.redrawPreview = [this] { ++redraws_; };
    }
    SPainterBrushRecord brush_;
    int redraws_ = 0;
};

} // namespace

TEST_F(PainterBrushRecordTest, EachSliderStoresItsValueAndTheSameValueAgainDoesNothing)
{
    // Size 50 on a preview 128 high: 64 pixels, half 32, the footprint's radius 32.
    ASSERT_EQ(SetPainterBrushControl(brush_, kPainterSizeSlider, 50.0f), 0);
    EXPECT_EQ(brush_.size, 64);
    EXPECT_EQ(brush_.halfSize, 32);
    EXPECT_EQ(brush_.footprint.size, 64);
    EXPECT_EQ(brush_.centre[0], 64) << "half the height";
    EXPECT_EQ(brush_.centre[1], 100) << "half the width";
    EXPECT_EQ(redraws_, 1);
    const size_t samples = brush_.footprint.baseOffsets.size();
    ASSERT_EQ(SetPainterBrushControl(brush_, kPainterSizeSlider, 50.0f), 0);
    EXPECT_EQ(redraws_, 1) << "the same size redraws nothing";

    struct {
        int32_t control;
        float value;
        bool rebuilds;
    } cases[] = {{kPainterDensitySlider, 12.0f, true},   {kPainterDivangleSlider, 99.5f, true},
                 {kPainterDistributionSlider, 7.0f, true}, {kPainterRandomnessSlider, 0.25f, false},
                 {kPainterSeedSlider, 41.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        brush_.footprint.baseOffsets.assign(1, C2iVector(-9, -9));
        const int before = redraws_;
        ASSERT_EQ(SetPainterBrushControl(brush_, c.control, c.value), 0);
        EXPECT_EQ(redraws_, before + 1);
        EXPECT_EQ(brush_.footprint.baseOffsets.size() != 1 || brush_.footprint.baseOffsets[0].x != -9, c.rebuilds)
            << "only the shaping values lay the footprint out again";
        (void)SetPainterBrushControl(brush_, c.control, c.value);
        EXPECT_EQ(redraws_, before + 1) << "again: nothing";
    }
    EXPECT_EQ(brush_.density, 12);
    EXPECT_EQ(brush_.labDensity, 12);
    EXPECT_EQ(brush_.divangle[0], 99.5f);
    EXPECT_EQ(brush_.divangle[1], 99.5f);
    EXPECT_EQ(brush_.distribution[1], 7.0f);
    EXPECT_EQ(brush_.randomness, 0.25f);
    EXPECT_EQ(brush_.seed, 41);
    // A fraction is truncated into an integer field, so the same fraction again is a change.
    const int before = redraws_;
    (void)SetPainterBrushControl(brush_, kPainterSeedSlider, 7.6f);
    EXPECT_EQ(brush_.seed, 7);
    (void)SetPainterBrushControl(brush_, kPainterSeedSlider, 7.6f);
    EXPECT_EQ(redraws_, before + 2);
    EXPECT_EQ(SetPainterBrushControl(brush_, 106, 3.0f), 0) << "no slider of that identity";
    EXPECT_GT(samples, 0u);
}
