/*
 * Compares the preview quality settings and the tick and label layout of the two time rulers with
 * fixed numbers. Each ruler call takes a length, a start and a span and returns ticks and labels,
 * which the tests check by position, length and text.
 */
#include "quarn/skyui/SkyLabHelpers.h"

#include <gtest/gtest.h>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/IntlSupport.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/view/PreviewObject.h"

namespace {

class SkyLabHelpers : public PooledTest {};

std::vector<int32_t> LabelXs(const STimeRulerMarks& m)
{
    std::vector<int32_t> out;
    for (const STimeRulerLabel& l : m.labels)
        out.push_back(l.x);
    return out;
}

} // namespace

TEST_F(SkyLabHelpers, PreviewQualityCodes)
{
    CPreviewObject preview;
    uint32_t code = 0;
    struct Case {
        char code[5];
        uint8_t antialias;
        int32_t mode;
    };
    // The unknown code "abcd" is stored as given but gets the same settings as "nrmq". The
    // repeated "prvq" shows that they also change back.
    const Case cases[] = {{"prvq", 0, 4}, {"nrmq", 1, 1}, {"abcd", 1, 1}, {"prvq", 0, 4}};
    for (const Case& c : cases) {
        SkyLabSetPreviewQuality(code, preview, FourCC(c.code));
        EXPECT_EQ(code, FourCC(c.code));
        EXPECT_EQ(preview.RaytracePreview().antialias, c.antialias) << c.code;
        EXPECT_EQ(preview.RaytracePreview().mode, c.mode) << c.code;
    }
}

TEST_F(SkyLabHelpers, HorizontalRulerTicksAndLabels)
{
    const STimeRulerMarks m = HorizontalTimeRulerMarks(200, 0.0, 0.0);
    // Labels stand four ticks, or 41.33 pixels, apart and are truncated: 1, 42.33, 83.67, 125,
    // 166.33. The next would be at 207, past the length of 200.
    EXPECT_EQ(LabelXs(m), (std::vector<int32_t>{1, 42, 83, 125, 166}));
    for (const STimeRulerLabel& l : m.labels) {
        EXPECT_EQ(l.text, "0.0") << "no graph: start and span 0";
        EXPECT_EQ(l.y, 0);
    }
    ASSERT_GE(m.ticks.size(), 5u);
    EXPECT_EQ(m.ticks[0].position, 7);
    EXPECT_EQ(m.ticks[1].position, 17);   // 17.33
    EXPECT_EQ(m.ticks[2].position, 28);   // 27.67
    const int32_t lengths[] = {5, 2, 4, 2};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(m.ticks[k].length, lengths[k]);
    EXPECT_EQ(m.ticks[4].length, 5);
    EXPECT_LE(m.ticks.back().position, 255);
    EXPECT_EQ(m.ticks.size(), 25u) << "7 + 24 x 10.33 = 255";

    // Values: start + (x - 1) span / 248.
    const STimeRulerMarks scaled = HorizontalTimeRulerMarks(260, 2.0, 24.8);
    ASSERT_EQ(scaled.labels.size(), 7u);
    EXPECT_EQ(scaled.labels[1].text, "6.1");   // 2 + 41.33 x 0.1
    // The seventh label is 248 pixels along: 2 + 248 x 0.1.
    EXPECT_EQ(scaled.labels[6].text, "26.8");
}

TEST_F(SkyLabHelpers, VerticalRulerTicksAndLabels)
{
    const STimeRulerMarks m = VerticalTimeRulerMarks(147, 1.0, 13.9);
    ASSERT_GE(m.ticks.size(), 2u);
    EXPECT_EQ(m.ticks[0].position, 143);
    EXPECT_EQ(m.ticks[1].position, 134);   // 134.31
    EXPECT_EQ(m.ticks[2].position, 126);   // 125.63
    EXPECT_EQ(m.ticks.back().position, 4); // 143 - 16 x 8.6875
    std::vector<int32_t> ys;
    for (const STimeRulerLabel& l : m.labels) {
        ys.push_back(l.y);
        EXPECT_EQ(l.x, 6);
    }
    // 139 - k x 34.75, truncated: 104.25, 69.5, 34.75 and 0.
    EXPECT_EQ(ys, (std::vector<int32_t>{139, 104, 69, 34, 0}));
    EXPECT_EQ(m.labels[0].text, "1.0");
    EXPECT_EQ(m.labels[1].text, "4.5");   // 1 + 34.75 x 0.1

    // The label follows the locale's decimal separator.
    const char saved = CIntlSupport::radix;
    // The separator is static and shared with other tests, so it is put back below. EXPECT_EQ
    // carries on after a mismatch, so the restore still runs.
    CIntlSupport::radix = ',';
    EXPECT_EQ(VerticalTimeRulerMarks(147, 1.0, 13.9).labels[1].text, "4,5");
    CIntlSupport::radix = saved;
}
