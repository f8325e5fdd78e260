// The document window's life with its document, the time palette's refresh message and the
// solo-mode switch of the selection page.

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "platform/WinShim.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The texts are copied into strings, so an entry can still be compared after the message itself is
// gone.
struct SSent {
    int32_t kind;
    std::string name, cls, group;
};
// The member is a plain function with no state of its own, so what it hears and what it answers
// live at file scope. SetUp resets both, or one test's messages would count in the next.
std::vector<SSent> gSent;
int32_t gAnswer = 0;

int32_t RecordMember(intptr_t, const CUIMessage* message, CCFEntryData*)
{
    gSent.push_back({message->MsgType(), message->IDName(), message->IDClass(), message->IDGroup()});
    return gAnswer;
}

// Counts the isolation commands and answers a chosen code.
class CCountingDocWindow : public CDocWindow {
public:
    using CDocWindow::CDocWindow;
    // Both overrides record the call and return the chosen code without calling the base, so no
    // object's flags change. The refresh argument becomes part of the recorded text, which lets
    // one string comparison check both the command and its argument.
    int32_t HideUnselected(bool refresh) override
    {
        calls.push_back(refresh ? "hide refresh" : "hide");
        return answer;
    }
    int32_t ShowHidden(bool refresh) override
    {
        calls.push_back(refresh ? "show refresh" : "show");
        return answer;
    }
    std::vector<std::string> calls;
    int32_t answer = 0;
};

// The opacity is read inside the callback, so a test can tell whether it was set before or after
// the message was sent.
struct SButtonMessage {
    int32_t cls, value;
    float opacity; // the button's opacity when the message came
};
std::vector<SButtonMessage> gButton;

// The element's own life messages ('elem') are not the switch's.
int32_t RecordButton(CElement* element, CElement*&, const C2iVector&, const CCFEntryParms& message)
{
    if (message.Class() != int32_t(CElement::kElem))
        gButton.push_back({message.Class(), message.Value(), static_cast<CImElement*>(element)->ImOpacity()});
    return 0;
}

class DocWindowSupportTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        platform::ResetWindowing();
        gSent.clear();
        gButton.clear();
        gAnswer = 0;
        // The creator is a static shared by the whole program, so TearDown must set it back to
        // null. The cast gives the lambda the base pointer as its return type.
        C3dObject::sMaterialCreator = [] { return static_cast<C3dAnimBase*>(new CTestMaterial); };
        function_ = std::make_unique<CUICmFunction>();
    }
    void TearDown() override
    {
        // The windows and palettes hold a raw pointer to this object. Each test has destroyed its
        // own by now, so it can go before the base fixture shuts down.
        function_.reset();
        C3dObject::sMaterialCreator = nullptr;
        platform::ResetWindowing();
        ScratchApplTest::TearDown();
    }

    std::unique_ptr<CUICmFunction> function_;
};

TEST_F(DocWindowSupportTest, RefreshTimePaletteSendsItsMessageAndPassesTheAnswerOn)
{
    CDocWindow window(function_.get(), nullptr);
    ASSERT_TRUE(window.IsValid());
    ASSERT_TRUE(function_->AddMember(1, &RecordMember));
    gAnswer = kStatusHandled;
    EXPECT_EQ(RefreshTimePalette(&window), kStatusHandled);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].kind, 1);
    EXPECT_EQ(gSent[0].name, "refresh palette");
    EXPECT_EQ(gSent[0].cls, "");
    EXPECT_EQ(gSent[0].group, "time palette");
    // A second, different answer shows that the result follows the member and is not a constant.
    gAnswer = 0;
    EXPECT_EQ(RefreshTimePalette(&window), 0);
    EXPECT_EQ(RefreshTimePalette(nullptr), 0);
}

TEST_F(DocWindowSupportTest, SoloModeSetsTheButtonIsolatesOrRestoresAndTellsTheButton)
{
    CCountingDocWindow window(function_.get(), nullptr);
    // SetSoloMode is given only the palette, so the window has to be reachable through these two
    // statics.
    CDocWindow::sDocWindow = &window;
    CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
    // 5 is neither 0 nor the 1 that comes back without a window, so seeing it proves that the
    // window's own result was passed on.
    window.answer = 5;
    CTimePalette palette(function_.get(), nullptr, WS_POPUP);
    CImElement button(CElemCreate(CiRect(0, 0, 10, 10), true, true, false, CTimePalette::kSoloButtonName));
    button.SetCustom(&RecordButton);
    (void)button.SetImOpacity(0.5f, false);
    palette.SetSoloButton(&button);

    const struct {
        bool on, refresh;
        const char* call;
        float opacity;
    } steps[] = {
        {true, true, "hide refresh", 1.0f},
        {true, false, "hide", 1.0f}, // twice on: isolated twice, the button stays opaque
        {false, true, "show refresh", 0.0f},
    };
    for (const auto& s : steps) {
        // Cleared for each step, so the size check below means one message per switch, even when
        // the mode was already on. The opacity starts at 0.5, which no step expects, and then goes
        // 1, 1, 0.
        gButton.clear();
        EXPECT_EQ(SetSoloMode(&palette, s.on, s.refresh), 5);
        EXPECT_EQ(window.calls.back(), s.call);
        EXPECT_EQ(palette.SoloModeOn(), s.on);
        EXPECT_EQ(button.ImOpacity(), s.opacity);
        ASSERT_EQ(gButton.size(), 1u);
        EXPECT_EQ(gButton[0].cls, 3);
        EXPECT_EQ(gButton[0].value, s.on ? 1 : 0);
        EXPECT_EQ(gButton[0].opacity, s.opacity); // the opacity was set before the message
    }
    EXPECT_EQ(window.calls.size(), 3u);
    // The window is a local, so both statics are cleared before it goes out of scope and neither
    // is left dangling for the next test.
    CDocWindow::sDocWindow = nullptr;
    CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
}

TEST_F(DocWindowSupportTest, SoloModeWithoutADocumentWindowOrButtonStillKeepsTheState)
{
    CTimePalette palette(function_.get(), nullptr, WS_POPUP);
    // With no window the result is 1, yet the palette still records the mode. Only a null palette
    // is refused outright.
    EXPECT_EQ(SetSoloMode(&palette, true, true), 1);
    EXPECT_TRUE(palette.SoloModeOn());
    EXPECT_EQ(SetSoloMode(nullptr, true, true), kErrInvalidParameter);
}

TEST_F(DocWindowSupportTest, WindowTakesItsDocumentAndWhatItHoldsWithIt)
{
    // The counter is static and carries over from earlier tests, so it starts again here. It then
    // reaches 1 for the replaced material, 2 for the database's and 3 for the shared one.
    CTestMaterial::deleted = 0;
    auto* window = new CDocWindow(function_.get(), nullptr);
    CDocWindow::sDocWindow = window;
    CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
    ASSERT_TRUE(window->IsValid());
    ASSERT_EQ(window->SetupDialog(nullptr), kNoErr);

    // In the database and held by the window.
    auto* held = new CTestMaterial;
    ASSERT_EQ(window->Document().Database()->Add(held), kNoErr);
    window->SetCurrentMaterial(held);
    // Held by the window and by someone else.
    auto* shared = new CTestMaterial;
    shared->Reference();
    window->SetCurrentEntity(shared);
    EXPECT_EQ(shared->ReferenceCount(), 2);
    // Held by the window alone: replacing it deletes it.
    window->SetCurrentEntity(new CTestMaterial);
    // Setting the shared material again releases the temporary one, whose only holder was the
    // window, and brings the shared count back to 2: one for the test and one for the window.
    window->SetCurrentEntity(shared);
    EXPECT_EQ(CTestMaterial::deleted, 1);
    window->SetViewImage(nullptr);

    delete window;
    EXPECT_EQ(CDocWindow::sDocWindow, nullptr);
    // The database's material went with the document; the shared one lives on.
    EXPECT_EQ(CTestMaterial::deleted, 2);
    EXPECT_EQ(shared->ReferenceCount(), 1);
    // Unreference only reports that the last reference is gone; deleting the object is left to the
    // caller.
    if (shared->Unreference())
        delete shared;
    EXPECT_EQ(CTestMaterial::deleted, 3);
}

TEST_F(DocWindowSupportTest, SoloModeHidesTheUnselectedObjectsAndGivesBackWhatTheyHad)
{
    CDocWindow window(function_.get(), nullptr);
    ASSERT_EQ(window.SetupDialog(nullptr), kNoErr);
    ASSERT_TRUE(function_->AddMember(1, &RecordMember));
    CDocWindow::sDocWindow = &window;
    CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
    CTimePalette palette(function_.get(), nullptr, WS_POPUP);

    auto* selected = new CTestObject;
    auto* plain = new CTestObject;
    auto* hidden = new CTestObject; // hidden and set aside before solo mode
    C3dObject::SetObjectFlags(C3dObject::kSelected, selected, true);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, hidden, true);
    C3dObject::SetObjectFlags(0x4, hidden, true);
    for (C3dObject* o : {selected, plain, hidden})
        ASSERT_EQ(window.Document().Database()->Add(o), kNoErr);
    ASSERT_EQ(window.Document().RebuildSpools(false), kNoErr);
    // Taken before solo mode starts, since a selected object must come through both switches with
    // its flags and attributes untouched.
    const uint32_t selectedFlags = selected->Flags(), selectedAttributes = selected->AttributeFlags();

    // Both bits of 0x14 must be set, not just one: the object set aside beforehand already has 0x4
    // and the hidden attribute, so only 0x10 shows that solo mode marked it.
    auto soloHidden = [](const C3dObject* o) {
        return (o->Flags() & 0x14) == 0x14 && C3dObject::TestAttributeFlag(o, C3dObject::kHidden);
    };
    // On twice: the second isolation must not take the first one's marks for the objects' own.
    for (int i = 0; i < 2; ++i) {
        gSent.clear();
        EXPECT_EQ(SetSoloMode(&palette, true, i == 0), kNoErr);
        EXPECT_TRUE(window.ObjectsHidden());
        EXPECT_TRUE(soloHidden(plain));
        EXPECT_TRUE(soloHidden(hidden));
        EXPECT_EQ(selected->Flags(), selectedFlags);
        EXPECT_EQ(selected->AttributeFlags(), selectedAttributes);
        EXPECT_EQ(gSent.size(), i == 0 ? 1u : 0u); // the palettes hear of it only with refresh
    }

    EXPECT_EQ(SetSoloMode(&palette, false, false), kNoErr);
    EXPECT_FALSE(window.ObjectsHidden());
    // The plain object went from 0 to 0x14 and back to 0. The hidden one went from 0x4 to 0x14 and
    // back to 0x4, and keeps its hidden attribute. Had the second isolation saved the first one's
    // marks, both would stay hidden here.
    EXPECT_EQ(plain->Flags() & 0x14, 0u);
    EXPECT_FALSE(C3dObject::TestAttributeFlag(plain, C3dObject::kHidden));
    EXPECT_EQ(hidden->Flags() & 0x14, 0x4u);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(hidden, C3dObject::kHidden));
    EXPECT_EQ(selected->Flags(), selectedFlags);
    CDocWindow::sDocWindow = nullptr;
    CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
}

} // namespace
