/*
 * Drives the sky lab's value pop-ups without the real window data: moving between a page's
 * controls, opening on a slider's number, and accepting an open pop-up before a click. The page
 * tests call BuildControls first and then set lab.page, which picks the list of controls searched.
 * Opened pop-ups are appended to lab.popups, where the tests read back name, element and value.
 * kStatusHandled means a pop-up opened, kNoErr that nothing could open, and kErrInvalidParameter
 * that the start index is not on the page.
 */
#include "quarn/skyui/SkyLabValueEntry.h"

#include <gtest/gtest.h>

#include <string>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/skyui/tests/SkyLabTestLab.h"

namespace {

class SkyLabValueEntry : public SkyLabTest {
protected:
    // The record grows through a test, so the last entry is the newest pop-up. With none opened
    // the name is empty, because back() must not be called on an empty list.
    std::string Opened() const { return lab.popups.empty() ? "" : lab.popups.back().name; }
};

// A window root that keeps the last notification that reached it.
class CNotedElement : public CElement {
public:
    using CElement::CElement;
    // A message of another type leaves kind, cls, name and data as they were, but its source is
    // still noted and 77 still returned.
    int32_t Notification(const CCFEntryParms& message, CElement* source) override
    {
        const auto* ui = dynamic_cast<const CUIMessage*>(&message);
        if (ui) {
            kind = ui->MsgType();
            cls = ui->IDClass();
            name = ui->IDName();
            data = ui->Par2();
        }
        this->source = source;
        return 77;
    }
    int32_t kind = 0;
    std::string cls, name;
    // -1 differs from the 17 sent below, so a message that never arrives cannot pass for one that
    // did.
    int32_t data = -1;
    CElement* source = nullptr;
};

} // namespace

TEST_F(SkyLabValueEntry, TabTravelsThePageAndWraps)
{
    BuildControls();
    lab.page = 2;
    lab.edited.upperCover = 12.5f;
    // The start index is itself the first one tried: 12 opens entry 12, and 13 backward opens
    // entry 13. The step away from the current control is already in the number.
    const struct {
        int32_t start;
        bool backward;
        const char* opened;
    } cases[] = {
        {12, false, "azimuth text"},  // after "cloud amp slider c" (11)
        {0, false, "cloud dir speed s"},  // after "altitude text" (13), wrapped
        {4, false, "cloud cover slider s"},
        {13, true, "altitude text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkyLabActivateNextValue(lab, c.start, c.backward), kStatusHandled) << c.start;
        EXPECT_EQ(Opened(), c.opened) << c.start;
    }
    // A slider's pop-up opens on its number, with its value.
    ASSERT_EQ(SkyLabActivateNextValue(lab, 4, false), kStatusHandled);
    // Pages count from one and lists from zero, so controls[1][4] is page 2's cloud cover slider,
    // whose value is edited.upperCover.
    CElement* number = nullptr;
    ASSERT_EQ(lab.controls[1][4]->FindByPathName("slider text", number), kNoErr);
    EXPECT_EQ(lab.popups.back().element, number);
    EXPECT_EQ(lab.popups.back().value, 12.5f);
    // A text field's pop-up opens on the field itself.
    ASSERT_EQ(SkyLabActivateNextValue(lab, 12, false), kStatusHandled);
    EXPECT_EQ(lab.popups.back().element, lab.controls[1][12]);
}

TEST_F(SkyLabValueEntry, DisabledControlsArePassedOver)
{
    BuildControls();
    lab.page = 2;
    for (int i = 0; i < 12; ++i)
        SkyLabDisableSlider(lab.controls[1][size_t(i)], false);
    // Entries 0 to 11 are off, so forward from 0 stops at 12. Backward from 11 passes 0 and comes
    // round to 13.
    ASSERT_EQ(SkyLabActivateNextValue(lab, 0, false), kStatusHandled);
    EXPECT_EQ(Opened(), "azimuth text");
    ASSERT_EQ(SkyLabActivateNextValue(lab, 11, true), kStatusHandled);
    EXPECT_EQ(Opened(), "altitude text") << "backward from 11 wraps past 0";

    for (CElement* text : {lab.controls[1][12], lab.controls[1][13]})
        SkyLabDisableSlider(text, false);
    const size_t opened = lab.popups.size();
    EXPECT_EQ(SkyLabActivateNextValue(lab, 5, false), kNoErr) << "a full turn finds none";
    EXPECT_EQ(lab.popups.size(), opened);
}

TEST_F(SkyLabValueEntry, AStartBeyondThePageIsRefused)
{
    BuildControls();
    // Pages differ in length: 15 is the last index accepted on page 4 and 17 on page 1.
    const struct {
        int32_t page, start, result;
    } cases[] = {{4, 16, kErrInvalidParameter}, {4, 15, kStatusHandled}, {1, 18, kErrInvalidParameter},
                 {1, 17, kStatusHandled},       {3, -1, kErrInvalidParameter}};
    for (const auto& c : cases) {
        lab.page = c.page;
        // Emptied for each case, so the size below counts this call's pop-up alone.
        lab.popups.clear();
        EXPECT_EQ(SkyLabActivateNextValue(lab, c.start, false), c.result) << c.page << "/" << c.start;
        EXPECT_EQ(lab.popups.size(), c.result == kStatusHandled ? 1u : 0u);
    }
}

TEST_F(SkyLabValueEntry, SliderPartsDecideWhereThePopupOpens)
{
    CElement* partless = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 10, 10))), "lone");
    CElement* slider = NewSlider(*rootElement, "stars i slider");
    // It has a bar but no "slider text", unlike the partless element, which takes the pop-up
    // itself.
    CElement* empty = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 10, 10))), "no text slider");
    Add(*empty, new CImElement(CElemCreate(CiRect(0, 0, 5, 5))), "slider bar");
    EXPECT_EQ(SkyLabOpenValuePopup(lab, slider, 3), kStatusHandled);
    EXPECT_EQ(SkyLabOpenValuePopup(lab, partless, 4), kStatusHandled);
    EXPECT_EQ(lab.popups.back().element, partless);
    EXPECT_EQ(SkyLabOpenValuePopup(lab, empty, 5), kNoErr) << "a slider without its number opens nothing";
    EXPECT_EQ(lab.popups.size(), 2u);
}

TEST_F(SkyLabValueEntry, ANumberClickReachesTheWindowAsASliderTextMessage)
{
    CNotedElement window(CElemCreate(CiRect(0, 0, 100, 100)));
    window.SetName("edit skyfog");
    CTxElement* field = NewText(window, "altitude text", CiRect(0, 0, 16, 40));
    (void)field->SetUserData0(17);
    CElement* hit = nullptr;
    CPlatformData event;
    // The 77 is the window's answer passed back through the proc. The class is "slider text"
    // whatever the field's name, and user data 0 travels as the message's second parameter.
    EXPECT_EQ(SkyLabNumberProc(field, hit, C2iVector(3, 4), event), 77);
    EXPECT_EQ(hit, field);
    EXPECT_EQ(window.kind, CUIMessage::kUIMsgNotify);
    EXPECT_EQ(window.cls, "slider text");
    EXPECT_EQ(window.name, "altitude text");
    EXPECT_EQ(window.data, 17);
    EXPECT_EQ(window.source, field);
}

TEST_F(SkyLabValueEntry, AClickAcceptsAnOpenPopupFirst)
{
    // With no pop-up showing, the call must accept nothing.
    SkyLabCloseValuePopupForClick(lab);
    EXPECT_EQ(lab.popupsAccepted, 0);
    lab.popupVisible = true;
    SkyLabCloseValuePopupForClick(lab);
    EXPECT_EQ(lab.popupsAccepted, 1);
    EXPECT_FALSE(lab.popupVisible);
}
