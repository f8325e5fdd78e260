/*
 * Follows a number typed into a field, or a press and drag on a slider, until it is a stored sky
 * setting: converted, held within the control's range, or refused because its group is off.
 * Elements carry their row index in user data 0 and their lab in user data 2, so BuildControls()
 * has to run first. The same index means another row on another page, so the page has to be set
 * before a value is. Pointer movement comes from a scripted list, and when it is empty the button
 * counts as released.
 */
#include "quarn/skyui/SkyLabValueControls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/appl/ReceiverData.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/skyui/tests/SkyLabTestLab.h"

namespace {

// Replaces the steps that follow a change with counters, so a test can see how often one gesture
// applies the settings and saves the undo state.
class CCountingSkyLab : public CTestSkyLab {
public:
    int applies = 0;
    int undoSaves = 0;
    int previews = 0;
    // Stays at -1 until a convolution is asked for, then holds the exponent that was passed.
    float convolved = -1;
    void ApplyWorkingSettings(bool, bool) override { ++applies; }
    int32_t SaveUndoState() override
    {
        ++undoSaves;
        return kNoErr;
    }
    void RedrawHdriPreview() override { ++previews; }
    void ConvolveHdri(float exponent) override { convolved = exponent; }
};

class SkyLabValueControls : public SkyLabTest {
protected:
    // Pages count from 1 here, while the lab's lists start at 0.
    CElement* Control(int32_t p, int32_t index) { return lab.controls[size_t(p - 1)][size_t(index)]; }
    // Presses the slider at x on its bar (the bar starts 10 pixels in) and drags through moves.
    int32_t Press(CElement* slider, int32_t x, std::deque<C2iVector> moves = {})
    {
        // The script goes to the fixture's own lab. For a slider tied to another lab these moves
        // are not seen, and the press is a plain click.
        lab.moves = std::move(moves);
        CElement* hit = nullptr;
        CPlatformData event;
        return SkyLabSliderButton(slider, hit, C2iVector(10 + x, 5), event);
    }
    // The scripted pointer positions are desktop coordinates, unlike the press itself, which is
    // given in the slider's own.
    C2iVector Start(CElement* slider, int32_t x) { return slider->LocalToFulcrumDesktop(C2iVector(10 + x, 5)); }
};

} // namespace

TEST(SkyLabTypedValues, HdriSampleCountsAndDistancesBecomeSliderValues)
{
    // The counts do not map evenly: 16 gives 4 but 64 already gives 28. 12 still counts as 16
    // does, 11 falls to 0, and counts outside the range end at 0 or 100.
    const struct {
        float n, quality;
    } qualities[] = {{4096, 100}, {16, 4}, {12, 4}, {11, 0}, {64, 28}, {100000, 100}, {1, 0}, {0, 0}, {-5, 0}};
    for (const auto& q : qualities)
        EXPECT_EQ(SkyLabTypedHdriQuality(q.n), q.quality) << q.n;
    // NaN compares false with any bound, so plain comparisons could let it through.
    EXPECT_EQ(SkyLabTypedHdriQuality(std::nanf("")), 0.0f);
    // Up to 100 the slider value is half the distance. Above that it is 50 + (n - 100) / 18, so
    // 999 gives 50 + 899 / 18 = 99.944. The result does not go below 5, which is why 5 and 10 give
    // the same.
    const struct {
        float n, radius;
    } radii[] = {{1500, 100}, {50, 25}, {5, 5}, {10, 5}, {100, 50}, {999, 99.944444f}, {1000, 100}};
    for (const auto& r : radii)
        EXPECT_FLOAT_EQ(SkyLabTypedHdriRadius(r.n), r.radius) << r.n;
}

TEST_F(SkyLabValueControls, ValuesAreClampedStoredAndShown)
{
    EXPECT_EQ(SkyLabClickValue(0, 100, 100, 5), 0.0f) << "the left end of a 0-100 slider";
    BuildControls();
    SetPage(3);
    // Rows 13 and 14 go no lower than 1, row 0 no lower than 0. A fraction is cut off, not
    // rounded: 7.9 becomes 7.
    const struct {
        int32_t index;
        float typed;
        float stored;
    } quality[] = {{14, 3, 3}, {14, 0, 1}, {14, 250, 100}, {14, 7.9f, 7}, {13, 0.5f, 1}, {0, -3, 0}};
    for (const auto& q : quality) {
        EXPECT_EQ(lab.SetControlValue(Control(3, q.index), q.typed, false, false, true), kNoErr);
        CElement* c = nullptr;
        float v = 0;
        ASSERT_EQ(SkyLabFindControl(lab, Control(3, q.index)->Name(), c, v), kNoErr);
        EXPECT_EQ(v, q.stored) << Control(3, q.index)->Name() << " " << q.typed;
    }
    // A value that is not a number takes the lower bound.
    lab.edited.fogDensity = 50;
    EXPECT_EQ(lab.SetControlValue(Control(3, 0), std::nanf(""), false, false, true), kNoErr);
    EXPECT_EQ(lab.edited.fogDensity, 0.0f);
    // The perspective bytes are shown in their text fields.
    EXPECT_EQ(lab.SetControlValue(Control(3, 7), 120, false, false, true), kNoErr);
    EXPECT_EQ(lab.edited.perspective[1], 100);
    EXPECT_STREQ(dynamic_cast<CTxElement*>(Control(3, 7))->TxString(), "100");
    // A whole-number row truncates a relative result toward zero; below the range it takes the bound.
    lab.edited.perspective[0] = 10;
    // The third argument makes the number a change to the present value: 10 - 30 = -20, which is
    // then raised to 0.
    EXPECT_EQ(lab.SetControlValue(Control(3, 6), -30, true, false, false), kNoErr);
    EXPECT_EQ(lab.edited.perspective[0], 0);

    SetPage(4);
    // Typed sample counts (row 0) and distances (row 5) are converted to slider values before they
    // are stored. Row 3 keeps its number as typed.
    const struct {
        int32_t index;
        float typed;
        float stored;
    } hdri[] = {{0, 4096, 100}, {0, 16, 4}, {0, 11, 0}, {5, 1500, 100}, {5, 50, 25}, {5, 5, 5}, {3, 1000, 1000}};
    for (const auto& h : hdri) {
        EXPECT_EQ(lab.SetControlValue(Control(4, h.index), h.typed, false, false, true), kNoErr);
        // The cast is right only for rows stored as float, as these three are. The perspective
        // bytes could not be read this way.
        EXPECT_EQ(*static_cast<float*>(SkyLabControlValue(lab, *SkyLabControlRow(4, h.index))), h.stored)
            << h.index << " " << h.typed;
    }
    // An index without a row changes nothing.
    CElement stray(CElemCreate(CiRect(0, 0, 1, 1)));
    (void)stray.SetUserData0(40);
    // An index unknown to the table is not reported as an error: the call returns kNoErr.
    EXPECT_EQ(lab.SetControlValue(&stray, 5, false, true, false), kNoErr);
}

TEST_F(SkyLabValueControls, ASwitchedOffRowRefusesItsValue)
{
    BuildControls();
    SetPage(1);
    lab.edited.starsOn = 0;
    lab.edited.starCount = 100;
    // kStatusHandled instead of kNoErr is how a caller can tell that the value was refused.
    EXPECT_EQ(lab.SetControlValue(Control(1, 1), 500, false, false, false), kStatusHandled);
    EXPECT_EQ(lab.edited.starCount, 100);
    lab.edited.starsOn = 1;
    EXPECT_EQ(lab.SetControlValue(Control(1, 1), 0, false, false, false), kNoErr);
    EXPECT_EQ(lab.edited.starCount, 1) << "at least one star";
    // The disc and glow sliders set the moon's too, unless the sun and moon are hidden.
    EXPECT_EQ(lab.SetControlValue(Control(1, 6), 42, false, false, false), kNoErr);
    EXPECT_EQ(lab.edited.moonDisc, 42.0f);
    lab.edited.sunAndMoonHidden = 1;
    EXPECT_EQ(lab.SetControlValue(Control(1, 7), 42, false, false, false), kStatusHandled);
}

TEST_F(SkyLabValueControls, TheSunAndHdriFieldsTurnTheirDirections)
{
    BuildControls();
    SetPage(2);
    lab.edited.sunDirection[2] = 1;
    // 450 is clamped, not wrapped. Wrapped, it would be 90 and the sun would point along +x.
    EXPECT_EQ(lab.SetControlValue(Control(2, 12), 450, false, false, true), kNoErr);
    EXPECT_NEAR(lab.edited.sunDirection[2], 1.0, 1e-6) << "clamped to 360, pointing along +z again";
    EXPECT_NEAR(lab.edited.sunDirection[0], 0.0, 1e-6);
    EXPECT_EQ(lab.SetControlValue(Control(2, 12), 90, false, false, true), kNoErr);
    EXPECT_NEAR(lab.edited.sunDirection[0], 1.0, 1e-9);
    EXPECT_EQ(lab.SetControlValue(Control(2, 13), 30, false, false, true), kNoErr);
    // The altitude sets y to sin 30 = 0.5 and shortens the horizontal part to cos 30 = 0.8660,
    // still along +x because the azimuth of 90 is kept.
    EXPECT_NEAR(lab.edited.sunDirection[1], 0.5, 1e-7);
    EXPECT_NEAR(lab.edited.sunDirection[0], 0.8660254, 1e-6);
    EXPECT_STREQ(dynamic_cast<CTxElement*>(Control(2, 13))->TxString(), "30");

    SetPage(4);
    lab.edited.hdriDirection[2] = 1;
    EXPECT_EQ(lab.SetControlValue(Control(4, 13), 90, false, false, true), kNoErr);
    EXPECT_NEAR(lab.edited.hdriDirection[0], 1.0, 1e-9);
    EXPECT_EQ(lab.SetControlValue(Control(4, 15), -20, false, false, true), kNoErr);
    EXPECT_EQ(lab.edited.hdriAngles[2], 0.0f);
    // Added to the present value, which the line before left at the lower bound of 0.
    EXPECT_EQ(lab.SetControlValue(Control(4, 15), 10, true, false, true), kNoErr);
    EXPECT_FLOAT_EQ(lab.edited.hdriAngles[2], 10.0f);
}

TEST_F(SkyLabValueControls, ClicksAndDragsOnTheBar)
{
    CCountingSkyLab counting;
    counting.root = rootElement.get();
    lab.root = nullptr;
    BuildControls();
    // BuildControls() tied every element to the fixture's lab, and a slider finds its lab through
    // this pointer. The cast to CSkyLab* comes before the integer, as in BuildControls(), so that
    // the value can be read back as that type.
    for (auto& list : lab.controls)
        for (CElement* e : list)
            (void)e->SetUserData2(reinterpret_cast<intptr_t>(static_cast<CSkyLab*>(&counting)));
    counting.controls = lab.controls;
    // Set by hand, because SetPage() changes the fixture's lab and not this one.
    counting.page = 1;
    counting.edited.starsOn = 1;
    CElement* stars = Control(1, 1);

    // A click counts from the middle of its pixel, at 150 stars a pixel. Pixel 0 gives 0.5 * 150 =
    // 75 and pixel 99 gives 99.5 * 150 = 14925, so a click reaches neither end of the range.
    EXPECT_EQ(Press(stars, 0), kNoErr);
    EXPECT_EQ(counting.edited.starCount, 75) << "half a pixel of 15000 over 100 pixels";
    (void)Press(stars, 99);
    EXPECT_EQ(counting.edited.starCount, 14925);
    EXPECT_EQ(counting.applies, 2) << "one apply step per gesture";
    EXPECT_EQ(counting.undoSaves, 2);

    // Dragged by 3 pixels: 10 stars a pixel.
    counting.moves = {Start(stars, 10), C2iVector(Start(stars, 10).x + 3, Start(stars, 10).y)};
    CElement* hit = nullptr;
    CPlatformData event;
    (void)SkyLabSliderButton(stars, hit, C2iVector(20, 5), event);
    // The press at pixel 10 first sets 10.5 * 150 = 1575, and the drag then adds 3 * 10 to that,
    // not to the 14925 stored before.
    EXPECT_EQ(counting.edited.starCount, 1575 + 30);
    // Each hiding of the pointer adds 1 and each showing takes 1 away, so 0 means that the pointer
    // was given back.
    EXPECT_EQ(counting.hidden, 0);
    CElement* bar = nullptr;
    ASSERT_EQ(stars->FindByPathName("slider bar", bar), kNoErr);
    EXPECT_EQ(hit, bar);

    // A negative value gives a negative click.
    counting.edited.sunDiffuse = -20;
    (void)SkyLabSliderButton(Control(1, 14), hit, C2iVector(10 + 49, 5), event);
    EXPECT_EQ(counting.edited.sunDiffuse, -494.0f);

    // With the stars off the drag ends at once.
    counting.edited.starsOn = 0;
    const int applies = counting.applies;
    counting.moves = {C2iVector(500, 500), C2iVector(600, 500)};
    (void)SkyLabSliderButton(stars, hit, C2iVector(20, 5), event);
    // The refused value ends the loop after one position is taken; the other stays in the list,
    // and no apply step follows.
    EXPECT_EQ(counting.moves.size(), 1u) << "stopped at the first step";
    EXPECT_EQ(counting.applies, applies);
    EXPECT_EQ(counting.hidden, 0);

    // The Phong exponent is convolved when its gesture ends.
    counting.page = 4;
    counting.edited.hdriPhongExponent = 3;
    CElement* phong = lab.controls[3][9];
    (void)phong->SetUserData0(9);
    counting.moves.clear();
    (void)SkyLabSliderButton(phong, hit, C2iVector(10 + 49, 5), event);
    // The exponent handed on is the one the click has just set, not the 3 stored before it.
    EXPECT_EQ(counting.convolved, 49.0f);
    counting.root = nullptr;
}

TEST_F(SkyLabValueControls, AnItemLabelDragsTwoSliders)
{
    BuildControls();
    SetPage(1);
    lab.edited.starsOn = 1;
    lab.edited.starIntensity = 50;
    lab.edited.starCount = 100;
    const C2iVector start(300, 300);
    lab.moves = {C2iVector(304, 295)};
    SkyLabTrackItemLabel(lab, start, Control(1, 0), Control(1, 1));
    // From (300, 300) to (304, 295) is 4 to the right and 5 up. Both sliders move by one a pixel
    // here, while a drag on the star count's own bar moves 10 a pixel.
    EXPECT_EQ(lab.edited.starIntensity, 54.0f);
    EXPECT_EQ(lab.edited.starCount, 105) << "up raises the vertical one, one a pixel";
    EXPECT_EQ(lab.hidden, 0);
    lab.moves = {C2iVector(310, 300)};
    SkyLabTrackItemLabel(lab, start, nullptr, nullptr);
    // Without a slider to move, the pointer is not followed at all, so the scripted position is
    // still there.
    EXPECT_EQ(lab.moves.size(), 1u);
}
