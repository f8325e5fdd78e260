#include "quarn/lightui/EditorControls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/ValuePopup.h"
#include "quarn/anim/tests/PooledTest.h"

namespace {

class EditorControlsTest : public PooledTest {};

// Copies the text out of the local buffer, so the result can be compared after the function
// returns.
std::string SliderText(double v)
{
    char text[64];
    FormatSliderText(v, text, sizeof text);
    return text;
}

// Returns the child with its own type, so a control can be created, named, attached and kept in
// one expression. The check is an EXPECT because gtest's ASSERT macros need a function that
// returns void.
template <class E>
E* AddControl(CElement& parent, E* child, const char* name)
{
    child->SetName(name);
    EXPECT_EQ(parent.AddDescendent(child, 20), kNoErr);
    return child;
}

// A slider as the editors lay it out: a 100-pixel bar over its groove and the number.
struct SSlider {
    explicit SSlider(const char* name) : slider(CElemCreate(CiRect(0, 0, 20, 120)))
    {
        slider.SetName(name);
        // The bar runs from 10 to 110 horizontally, so one percent is one pixel; the tests on its
        // right edge depend on this.
        bar = AddControl(slider, new CImElement(CElemCreate(CiRect(0, 10, 10, 110))), "slider bar");
        text = AddControl(slider, new CTxElement(CElemCreate(CiRect(10, 0, 20, 40))), "slider text");
        back = AddControl(slider, new CImElement(CElemCreate(CiRect(0, 10, 10, 110))), "slider bar back");
        EXPECT_EQ(text->SetTxStyle(new CFoStyle(), true, false, false, false), kNoErr);
    }
    CElement slider;
    CImElement* bar;
    CTxElement* text;
    CImElement* back;
};

// The owner of the controls: it keeps the messages its elements send.
class CEditorControlsOwner : public CElement {
public:
    CEditorControlsOwner() : CElement(CElemCreate(CiRect(0, 0, 200, 200))) {}
    // Stores one entry in each of the three vectors per message, so the same index describes the
    // same message in all of them. A null class becomes an empty string, since a std::string
    // cannot be built from a null pointer.
    int32_t Notification(const CCFEntryParms& message, CElement* source) override
    {
        const auto& m = static_cast<const CUIMessage&>(message);
        classes.emplace_back(m.IDClass() ? m.IDClass() : "");
        desktop.push_back(m.XY0());
        sources.push_back(source);
        return answer;
    }
    std::vector<std::string> classes;
    std::vector<C2iVector> desktop;
    std::vector<CElement*> sources;
    // Differs from kNoErr, so a test can see that a procedure hands back the owner's answer.
    int32_t answer = 26;
};

// The shared value pop-up, opened in place.
class CEditorControlsPopup : public CTextEditPopup {
public:
    // Replaces the real set-up; a test sets setupError to make the opening fail.
    int32_t Setup() override { return setupError; }
    int32_t setupError = 0;
};

} // namespace

TEST(EditorControls, NumbersAndImageStepsShowAsTheEditorsExpect)
{
    // Whole numbers lose their decimals, and others show two.
    EXPECT_EQ(SliderText(12.5), "12.50");
    EXPECT_EQ(SliderText(12.0), "12");
    EXPECT_EQ(SliderText(-3.0), "-3");
    const struct {
        double percent;
        uint32_t index;
    } steps[] = {{-5, 0}, {0, 0}, {1, 1}, {50, 5}, {100, 9}, {250, 9}};
    for (const auto& s : steps)
        EXPECT_EQ(ImageStepIndex(s.percent, 10), s.index) << s.percent;
    // With no images there is no last index to clamp to, and the answer is 0.
    EXPECT_EQ(ImageStepIndex(50, 0), 0u);
}

TEST(EditorControls, ValueElementsAreFoundByNameWithTheirMaxima)
{
    CElement* elements[kLightValueSlots] = {};
    double values[kLightValueSlots] = {};
    for (int i = 0; i < kLightValueSlots; ++i) {
        // Made-up addresses, distinct for each slot. They are only compared and must never be
        // dereferenced.
        elements[i] = reinterpret_cast<CElement*>(intptr_t(0x100 + i * 16));
        values[i] = i * 1.5;
    }
    CElement* element = nullptr;
    float value = 0;
    ASSERT_EQ(FindValueElement(elements, values, "altitude text", element, value), kNoErr);
    EXPECT_EQ(element, elements[15]);
    // Slot 15 holds 15 * 1.5 = 22.5, which a float represents exactly, so plain equality works.
    EXPECT_EQ(value, 22.5f);
    ASSERT_EQ(FindValueElement(elements, values, "offset button", element, value), kNoErr);
    EXPECT_EQ(element, elements[7]);
    EXPECT_EQ(FindValueElement(elements, values, "slider text", element, value), kErrNotFound);
    // A name that is one letter short is not found, so a partial match is not enough.
    EXPECT_EQ(FindValueElement(elements, values, "altitude tex", element, value), kErrNotFound);

    EXPECT_EQ(SliderMaximum("light intensity"), 999.0f);
    EXPECT_EQ(SliderMaximum("range text"), 99999.0f);
    EXPECT_EQ(SliderMaximum("cluster quality slider"), 1024.0f);
    EXPECT_EQ(SliderMaximum("soft shadow slider"), 100.0f);
}

TEST_F(EditorControlsTest, QuantizedAndFractionalSliderValuesShowWholeNumbers)
{
    SSlider s("soft shadow slider");
    SetSliderValue(&s.slider, 12.7, false);
    // The fraction is cut, not rounded: 12.7 shows as 12, and the bar ends 12 pixels after its
    // left edge at 10.
    EXPECT_STREQ(s.text->TxString(), "12");
    EXPECT_EQ(s.bar->Location().right, 10 + 12);
    // The bar shrinks from its full extent each time, not from the last one.
    SetSliderValue(&s.slider, 50.0, false);
    EXPECT_EQ(s.bar->Location().right, 10 + 50);
    SetSliderValue(&s.slider, 100.0, false);
    EXPECT_EQ(s.bar->Location().right, 110);
    // A text field shows its fractions.
    ASSERT_EQ(SetSliderText(s.text, 12.5, false), kNoErr);
    EXPECT_STREQ(s.text->TxString(), "12.50");
}

TEST_F(EditorControlsTest, DisabledSlidersHideTheirBarAndAreEnabledBySettingAValue)
{
    SSlider s("shadow ambience slider");
    DisableSlider(&s.slider);
    EXPECT_FALSE(s.slider.Active());
    EXPECT_FALSE(s.bar->Visible());
    EXPECT_FALSE(s.text->Visible());
    EXPECT_FLOAT_EQ(s.back->ImOpacity(), 0.33f);
    SetSliderValue(&s.slider, 40, false);
    EXPECT_TRUE(s.slider.Active());
    EXPECT_TRUE(s.bar->Visible());
    EXPECT_FLOAT_EQ(s.back->ImOpacity(), 1.0f);
    // Null elements and sliders without parts are passed over.
    SetSliderValue(nullptr, 3, false);
    // These null calls have no expectation of their own; the test passes if they return.
    DisableSlider(nullptr);
}

TEST_F(EditorControlsTest, CoversAndRadioGroups)
{
    CElement group(CElemCreate(CiRect(0, 0, 50, 50)));
    // The second argument tells whether the group is enabled, not whether the cover shows: false
    // deactivates the group and shows the cover.
    EXPECT_NE(ShowCover(&group, false), kNoErr) << "no cover to show";
    auto* cover = AddControl(group, new CImElement(CElemCreate(CiRect(0, 0, 50, 50))), "cover");
    ASSERT_EQ(ShowCover(&group, false), kNoErr);
    EXPECT_FALSE(group.Active());
    EXPECT_TRUE(cover->Visible());
    ASSERT_EQ(ShowCover(&group, true), kNoErr);
    EXPECT_TRUE(group.Active());
    EXPECT_FALSE(cover->Visible());

    CElement panel(CElemCreate(CiRect(0, 0, 50, 50)));
    auto* a = AddControl(panel, new CImElement(CElemCreate(CiRect(0, 0, 10, 10))), "surface button");
    auto* b = AddControl(panel, new CImElement(CElemCreate(CiRect(0, 20, 10, 30))), "volume button");
    CElement* selection = nullptr;
    (void)SelectRadioElement(a, selection);
    EXPECT_EQ(selection, a);
    EXPECT_TRUE(IsElementLit(a));
    (void)SelectRadioElement(b, selection);
    EXPECT_EQ(selection, b);
    EXPECT_FALSE(IsElementLit(a));
    EXPECT_TRUE(IsElementLit(b));
    // The selected element again: nothing changes, nothing is sent.
    ASSERT_EQ(SetElementLit(a, true, false), kNoErr);
    // The first button was lit directly, behind the selection's back. It stays lit after this
    // call, which shows that selecting the current element again leaves the others alone.
    EXPECT_EQ(SelectRadioElement(b, selection), kNoErr);
    EXPECT_TRUE(IsElementLit(a));
}

TEST(EditorControls, ShadowSwatchShowsAmbienceOrPlainGrey)
{
    float opacity = 0;
    CImVector colour;
    // With the first argument false, the ambience of 40 and the black colour have no effect on the
    // result.
    ShadowSwatchLook(false, 40, CImVector(uint8_t(0), uint8_t(0), uint8_t(0)), opacity, colour);
    EXPECT_EQ(opacity, 1.0f);
    EXPECT_EQ(colour.GetRGB(), 0xD2D2D8u);
    ShadowSwatchLook(true, 40, CImVector(uint8_t(0), uint8_t(128), uint8_t(255)), opacity, colour);
    EXPECT_FLOAT_EQ(opacity, 0.4f);
    // The expected values lie a quarter of the way from each channel to 255, cut to whole numbers:
    // 0 gains 255 / 4 = 63, 128 gains 127 / 4 = 31, and 255 gains nothing.
    EXPECT_EQ(colour.R_(), 63u);
    EXPECT_EQ(colour.G_(), 128u + 31u);
    EXPECT_EQ(colour.B_(), 255u);
    // Ambience outside 0 to 100 is clamped: 250 gives full opacity and -5 gives none.
    ShadowSwatchLook(true, 250, CImVector(0u), opacity, colour);
    EXPECT_EQ(opacity, 1.0f);
    ShadowSwatchLook(true, -5, CImVector(0u), opacity, colour);
    EXPECT_EQ(opacity, 0.0f);
}

TEST_F(EditorControlsTest, ElementProceduresTellTheOwnerOrNothing)
{
    CEditorControlsOwner owner;
    auto* text = AddControl(owner, new CTxElement(CElemCreate(CiRect(0, 0, 18, 76))), "azimuth text");
    auto* options = AddControl(owner, new CImElement(CElemCreate(CiRect(20, 0, 40, 20))), "light options");
    auto* cover = AddControl(owner, new CImElement(CElemCreate(CiRect(40, 0, 60, 20))), "hider gel");
    CPlatformData event;
    event.SetPointerLoc(C2iVector(300, 400));
    CElement* hit = nullptr;
    EXPECT_EQ(NotifySliderText(text, hit, C2iVector(5, 5), event), 26);
    EXPECT_EQ(hit, text);
    EXPECT_EQ(NotifyButton(options, hit, C2iVector(5, 5), event), 26);
    EXPECT_EQ(NullElementProc(cover, hit, C2iVector(5, 5), event), kNoErr);
    // An ASSERT, because the lines below index the vectors.
    ASSERT_EQ(owner.classes.size(), 2u) << "the cover sends nothing";
    // The message class is fixed by the procedure; the element itself is named "azimuth text".
    EXPECT_EQ(owner.classes[0], "slider text");
    EXPECT_EQ(owner.sources[1], options);
    // The position comes from the event, not from the local point (5, 5) passed to the procedure.
    EXPECT_EQ(owner.desktop[1], C2iVector(300, 400));

    // The pointer over an element with a cursor of its own: handled inside, passed on outside
    // and while the element is inactive.
    auto* ball = AddControl(owner, new CImElement(CElemCreate(CiRect(100, 100, 200, 200))), "direction control");
    (void)ball->SetUserData0(0);
    // Points are relative to the element: (50, 50) counts as inside although the ball starts at
    // 100 in its owner.
    EXPECT_EQ(TrackCursorOverElement(ball, hit, C2iVector(50, 50), event), 26);
    EXPECT_EQ(TrackCursorOverElement(ball, hit, C2iVector(0, 50), event), kNoErr) << "the edge is outside";
    EXPECT_EQ(TrackCursorOverElement(ball, hit, C2iVector(150, 50), event), kNoErr);
    (void)ball->Deactivate(false);
    EXPECT_EQ(TrackCursorOverElement(ball, hit, C2iVector(50, 50), event), kNoErr);
}

TEST_F(EditorControlsTest, TheValuePopupOpensOnTheSlidersTextUnderTheSlidersName)
{
    SSlider slider("falloff slider");
    CElement plain(CElemCreate(CiRect(0, 0, 18, 76)));
    plain.SetName("range text");
    CElement owner(CElemCreate(CiRect(0, 0, 10, 10)));
    // No pop-up installed: the lookup's error.
    EXPECT_EQ(OpenSliderTextEdit(&slider.slider, &owner, 12.5), kErrNotFound);
    CEditorControlsPopup popup;
    CTextEditPopup::SetGlobal(&popup);
    // This owner is a plain element, so the 26 comes from the opening call and not from the
    // recording class above.
    EXPECT_EQ(OpenSliderTextEdit(&slider.slider, &owner, 12.5), 26);
    EXPECT_TRUE(popup.visible);
    // The pop-up sits on the slider's text part but takes its caption from the slider itself.
    EXPECT_EQ(popup.owner, slider.text);
    EXPECT_STREQ(popup.caption, "falloff slider");
    EXPECT_FLOAT_EQ(popup.value, 12.5f);
    EXPECT_EQ(popup.target, &owner);
    // A text field without descendants opens the pop-up on itself.
    EXPECT_EQ(OpenSliderTextEdit(&plain, &owner, 3.0), 26);
    EXPECT_EQ(popup.owner, &plain);
    // The pop-up's set-up error comes back and nothing opens.
    popup.visible = false;
    // The visible flag was reset just before, since the earlier openings left it set and the last
    // check would otherwise fail.
    popup.setupError = 9;
    EXPECT_EQ(OpenSliderTextEdit(&plain, &owner, 3.0), 9);
    EXPECT_FALSE(popup.visible);
    // The pop-up is a local object, so the global pointer must be cleared before it goes out of
    // scope. The checks above are EXPECTs, which do not return early, so this line is reached even
    // when one fails.
    CTextEditPopup::SetGlobal(nullptr);
}
