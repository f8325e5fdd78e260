/*
 * Checks how the sky lab's sliders, value texts and checks turn settings into what is shown. The
 * table tests cover the control list and the pure conversions from names, values and click
 * positions. The fixture tests build elements, set values on them and read back the bar width,
 * text, visibility and opacity. The last test fills the lab's settings and looks controls up by
 * page and name, which returns both the element and its displayed value.
 */
#include "quarn/skyui/SkyLabSliders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quarn/math/ScalarMath.h"
#include "quarn/skyui/tests/SkyLabTestLab.h"

namespace {

class SkyLabSliders : public SkyLabTest {
protected:
    CImElement* Bar(CElement* slider)
    {
        CElement* bar = nullptr;
        EXPECT_EQ(slider->FindByPathName("slider bar", bar), kNoErr);
        return dynamic_cast<CImElement*>(bar);
    }
    std::string Text(CElement* slider)
    {
        CElement* text = nullptr;
        EXPECT_EQ(slider->FindByPathName("slider text", text), kNoErr);
        return dynamic_cast<CTxElement*>(text)->TxString();
    }
    // Measures the drawn width, which follows the value. `PhLocation` keeps the full width that it
    // is scaled from.
    int32_t BarWidth(CElement* slider)
    {
        const CiRect r = Bar(slider)->Location();
        return r.right - r.left;
    }
};

} // namespace

TEST(SkyLabSliderTable, EveryPageListsItsControlsInOrderWithTheirScalesAndSteps)
{
    int32_t counts[kSkyLabPageCount] = {};
    for (int32_t i = 0; i < kSkyLabControlCount; ++i) {
        // Rows must appear in index order within their page, because each index is compared with
        // the number of rows already seen for that page. Pages count from 1, indices from 0.
        const SSkyLabControl& row = kSkyLabControls[i];
        EXPECT_EQ(row.index, counts[row.page - 1]) << row.name;
        ++counts[row.page - 1];
    }
    for (int32_t p = 0; p < kSkyLabPageCount; ++p)
        EXPECT_EQ(counts[p], kSkyLabPageLastIndex[p] + 1) << "page " << p + 1;

    // A name that is not listed falls back to a maximum of 100 and a step of 1.
    const struct {
        const char* name;
        float maximum;
        float step;
    } cases[] = {
        {"stars a slider", 15000, 10},       {"comets a slider", 500, 1},     {"cloud freq slider s", 200, 1},
        {"cloud amp slider c", 500, 1},      {"sun diffuse intensity slider", 999, 1},
        {"HDRI slider specularity", 999, 1}, {"HDRI slider effect", 999, 1}, {"stars i slider", 100, 1},
        {"atmos slider quality", 100, 1},    {"no such slider", 100, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkyLabSliderMaximum(c.name), c.maximum) << c.name;
        EXPECT_EQ(SkyLabSliderDragStep(c.name), c.step) << c.name;
    }
    // The specularity reaches 1000 although its bar is full at 999.
    EXPECT_EQ(SkyLabControlByName(4, "HDRI slider specularity")->maximum, 1000.0f);
}

TEST(SkyLabSliderTable, DisplayedFormsOfTheHdriQualityAndRadius)
{
    // The displayed quality moves in powers of two from 16 to 4096. 9.9 and 10 lie on either side
    // of the first step.
    const struct {
        float v, quality;
    } qualities[] = {{0, 16}, {4, 16}, {9.9f, 16}, {10, 32}, {16, 32}, {22, 64}, {100, 4096}};
    for (const auto& q : qualities)
        EXPECT_EQ(SkyLabHdriQualityDisplay(q.v), q.quality) << q.v;
    // Up to 50 the radius is twice the value but at least 10. Above that the expected numbers rise
    // by 18 per unit: 51 gives 100 + 18 = 118 and 100 gives 100 + 900 = 1000.
    const struct {
        float v, radius;
    } radii[] = {{0, 10}, {4.9f, 10}, {5, 10}, {20, 40}, {50, 100}, {51, 118}, {100, 1000}};
    for (const auto& r : radii)
        EXPECT_EQ(SkyLabHdriRadiusDisplay(r.v), r.radius) << r.v;
}

TEST(SkyLabSliderTable, RoundToStepRoundsHalvesAwayFromZero)
{
    const struct {
        float in, step, out;
    } cases[] = {{12.36f, 0.1f, 12.4f}, {12.34f, 0.1f, 12.3f}, {-12.36f, 0.1f, -12.4f},
                 {2.5f, 1.0f, 3.0f},    {-2.5f, 1.0f, -3.0f},  {0.004f, 0.01f, 0.0f}};
    for (const auto& c : cases) {
        // `RoundToStep` changes its argument in place, hence the copy. 12.36 is 123.6 steps of
        // 0.1, which rounds to 124 steps, or 12.4.
        float v = c.in;
        RoundToStep(v, c.step);
        EXPECT_FLOAT_EQ(v, c.out) << c.in;
    }
}

TEST(SkyLabSliderTable, ClickValuesFollowThePressAndTheSignOfTheValue)
{
    // Arguments are the press position, bar width, maximum and current value. The results fit the
    // middle of the pressed pixel, truncated: 99.5 / 100 x 999 = 994.005 gives 994.
    EXPECT_EQ(SkyLabClickValue(0, 100, 100, 40), 0.0f);
    EXPECT_EQ(SkyLabClickValue(99, 100, 100, 40), 99.0f);
    EXPECT_EQ(SkyLabClickValue(99, 100, 999, 40), 994.0f);
    // The sign comes from the current value: 49.5 / 100 x 999 = 494.5 is truncated to 494 and
    // negated because the value was -20.
    EXPECT_EQ(SkyLabClickValue(49, 100, 999, -20), -494.0f);
    // A bar without width gives 0 instead of dividing by zero.
    EXPECT_EQ(SkyLabClickValue(10, 0, 100, 1), 0.0f);
}

TEST_F(SkyLabSliders, ValuesAreDrawnAsBarAndNumber)
{
    CElement* amp = NewSlider(*rootElement, "cloud amp slider s");
    auto* bar = Bar(amp);
    // The bar shows the magnitude against the maximum of 500, so -25 is 5 pixels of 100. The sign
    // appears in the number alone.
    SkyLabSetSliderValue(amp, -25.0f, false);
    EXPECT_EQ(BarWidth(amp), 100 * 25 / 500);
    EXPECT_EQ(bar->PhLocation().right - bar->PhLocation().left, 100) << "the full width is kept";
    EXPECT_EQ(Text(amp), "-25");
    SkyLabSetSliderValue(amp, 250.0f, false);
    EXPECT_EQ(BarWidth(amp), 50);

    CElement* stars = NewSlider(*rootElement, "stars i slider", 30);
    // The number has at most one decimal, dropped when it is zero, and the width is truncated. 150
    // exceeds the maximum of 100 and is still drawn 150 pixels wide.
    const struct {
        float v;
        const char* text;
        int32_t width;
    } cases[] = {{12.5f, "12.5", 12}, {12.0f, "12", 12}, {12.34f, "12.3", 12}, {0, "0", 0}, {150, "150", 150}};
    for (const auto& c : cases) {
        SkyLabSetSliderValue(stars, c.v, false);
        EXPECT_EQ(Text(stars), c.text) << c.v;
        EXPECT_EQ(BarWidth(stars), c.width) << c.v;
    }
}

TEST_F(SkyLabSliders, TheHdriSlidersShowTheirDisplayedForms)
{
    CElement* quality = NewSlider(*rootElement, "HDRI slider quality");
    // The bar snaps together with the number: everything from 0 to 9.9 shows "16" with 4 pixels,
    // and 10 jumps to "32" with 16.
    const struct {
        float v;
        const char* text;
        int32_t width;
    } qualities[] = {{0, "16", 4}, {4, "16", 4}, {9.9f, "16", 4}, {10, "32", 16}, {100, "4096", 100}};
    for (const auto& q : qualities) {
        SkyLabSetSliderValue(quality, q.v, false);
        EXPECT_EQ(Text(quality), q.text) << q.v;
        EXPECT_EQ(BarWidth(quality), q.width) << q.v;
    }
    CElement* radius = NewSlider(*rootElement, "HDRI slider radius", 30);
    const struct {
        float v;
        const char* text;
    } radii[] = {{4.9f, "10"}, {50, "100"}, {51, "118"}, {100, "1000"}};
    for (const auto& r : radii) {
        SkyLabSetSliderValue(radius, r.v, false);
        EXPECT_EQ(Text(radius), r.text) << r.v;
    }
}

TEST_F(SkyLabSliders, DisabledSlidersGreyOutAndComeBackWithAValue)
{
    CElement* slider = NewSlider(*rootElement, "ring a slider");
    CElement* back = nullptr;
    ASSERT_EQ(slider->FindByPathName("slider bar back", back), kNoErr);
    SkyLabDisableSlider(slider, true);
    EXPECT_FALSE(slider->Active());
    EXPECT_FALSE(Bar(slider)->Visible());
    EXPECT_FLOAT_EQ(dynamic_cast<CImElement*>(back)->ImOpacity(), 0.33f);
    // Setting a value is enough to bring a disabled slider back: it becomes active, its bar
    // visible and its background opaque again.
    SkyLabSetSliderValue(slider, 40, false);
    EXPECT_TRUE(slider->Active());
    EXPECT_TRUE(Bar(slider)->Visible());
    EXPECT_FLOAT_EQ(dynamic_cast<CImElement*>(back)->ImOpacity(), 1.0f);

    // A text field is hidden and shown itself; null and partless sliders are passed over.
    CTxElement* field = NewText(*rootElement, "azimuth text", CiRect(0, 0, 16, 40));
    SkyLabDisableSlider(field, false);
    EXPECT_FALSE(field->Visible());
    SkyLabSetValueText(field, 90.25f, false);
    EXPECT_TRUE(field->Visible() && field->Active());
    // 90.25 is exactly representable, so this is a true half, and it is shown as 90.2.
    // `RoundToStep` would move such a half away from zero.
    EXPECT_STREQ(field->TxString(), "90.2");
    SkyLabSetSliderValue(field, 3, false);
    SkyLabSetSliderValue(nullptr, 3, false);
    SkyLabDisableSlider(nullptr, false);
}

TEST_F(SkyLabSliders, ChecksShowTheirMarkOnlyForExactlyOne)
{
    CTxElement* check = NewText(*rootElement, "stars check", CiRect(0, 0, 16, 60));
    const struct {
        int32_t on;
        bool lit;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    // The value is compared with 1 and not merely tested for being non-zero, so 2 and -1 leave the
    // check unlit.
    for (const auto& c : cases) {
        SkyLabSetCheckImage(check, c.on, false);
        EXPECT_EQ(SkyLabIsCheckOn(check), c.lit) << c.on;
    }
    SkyLabSetCheckLabel(check, false, true);
    EXPECT_FLOAT_EQ(check->TxOpacity(), 0.5f);
    SkyLabSetCheckLabel(check, true, false);
    EXPECT_FLOAT_EQ(check->TxOpacity(), 1.0f);
    EXPECT_FALSE(SkyLabIsCheckOn(nullptr));
}

TEST_F(SkyLabSliders, ControlsAreFoundOnlyOnTheirPage)
{
    BuildControls();
    lab.edited.upperCover = 33;
    lab.edited.starCount = 1200;
    // Too large for a signed 32-bit integer but exact as a float, so a conversion through a signed
    // type would be noticed.
    lab.edited.scatteringQuality = 4000000000u;
    lab.edited.perspective[1] = 77;
    lab.edited.hdriQuality = 10;
    lab.edited.hdriRadius = 51;
    lab.shownAzimuth = 123.4f;
    lab.shownHdri[2] = 45.5f;

    // A marker address that is compared but never dereferenced. Together with the value of -1 it
    // shows that a failed search leaves both outputs untouched.
    CElement* control = reinterpret_cast<CElement*>(intptr_t(1));
    float value = -1;
    lab.page = 1;
    EXPECT_EQ(SkyLabFindControl(lab, "cloud cover slider s", control, value), kErrNotFound);
    EXPECT_EQ(control, reinterpret_cast<CElement*>(intptr_t(1))) << "nothing written";
    EXPECT_EQ(value, -1.0f);
    ASSERT_EQ(SkyLabFindControl(lab, "stars a slider", control, value), kNoErr);
    EXPECT_EQ(control, lab.controls[0][1]);
    EXPECT_EQ(value, 1200.0f);

    // Quality 10 and radius 51 come back in their displayed forms, 32 and 118, not as stored. The
    // azimuth text is found on page 1 as well as page 2, with the same shown value.
    const struct {
        int32_t page;
        const char* name;
        float value;
    } cases[] = {
        {2, "cloud cover slider s", 33},       {3, "atmos slider quality", 4000000000.0f},
        {3, "atmos text pers g", 77},          {4, "HDRI slider quality", 32},
        {4, "HDRI slider radius", 118},        {1, "azimuth text", 123.4f},
        {2, "azimuth text", 123.4f},           {3, "HDRI z position text", 45.5f},
    };
    for (const auto& c : cases) {
        lab.page = c.page;
        control = nullptr;
        ASSERT_EQ(SkyLabFindControl(lab, c.name, control, value), kNoErr) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_STREQ(control->Name(), c.name);
    }
    lab.page = 4;
    // "slider text" is the name of a part inside each slider, not of a control in the list.
    EXPECT_EQ(SkyLabFindControl(lab, "slider text", control, value), kErrNotFound);
}
