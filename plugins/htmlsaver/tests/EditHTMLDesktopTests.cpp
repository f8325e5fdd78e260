// The image-map export's settings dialog on a real X server, driven by pointer and key events
// sent from a second connection while its modal loop runs: typing, Tab and Shift+Tab between the
// fields, a text typed back to what it was, the knobs dragged past their track, Return and
// Escape. Without an X server the dialog is still built from its resource and its fields'
// key filter checked.

#include "plugins/htmlsaver/EditHTML.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "plugins/common/tests/RecordingHost.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditControl.h"
#include "quarn/files/PluginAbi.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

int32_t EditHtmlTestModality()
{
    return 0;
}


void EditHtmlPause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Waits until some window of the display lies under the point (the dialog is up), at most 20 s:
// a loaded machine may take longer than the driver's start-up second to show it.
bool EditHtmlWaitForWindowAt(xtest::CXInput& input, int x, int y)
{
    ::Display* display = input.Display();
    if (!display)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        input.MoveTo(x, y);
        if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                          &mask) &&
            child != 0)
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        EditHtmlPause(50);
    }
}

class EditHTMLDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        UseSystemFile(*appl_);
        ASSERT_TRUE(CEditControl::Register());
        env_ = OpenData("edithtml");
        host_.table.HostIncreaseModality = &EditHtmlTestModality;
        host_.table.HostDecreaseModality = &EditHtmlTestModality;
    }
    void TearDown() override
    {
        dialog_.reset();
        env_.reset();
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    bool Ready()
    {
        if (!onServer_ || !input_.Ok())
            return false;
        dialog_.reset(CreateEditHTML(env_.get()));
        if (!dialog_)
            return false;
        dialog_->SetHost(&host_.table);
        dialog_->SetLinkTexts(nullptr, "page.jpg");
        dialog_->LoadFieldTexts();
        Place();
        return true;
    }
    // Shows the dialog and ends it twice, so that it is grown by its shadow and placed as the
    // next run places it.
    void Place()
    {
        for (int i = 0; i < 2; ++i) {
            dialog_->ShowCentred(false);
            xtest::Pump(200);
            (void)dialog_->EndDialog();
            xtest::Pump(100);
        }
        placed_ = platform::GetWindowRect(dialog_->DestWindow());
    }
    CiRect Where(const char* name)
    {
        CElement* element = nullptr;
        EXPECT_EQ(dialog_->HoElement()->FindByPathName(name, element), kNoErr) << name;
        return element ? element->Location() : CiRect();
    }
    POINT MiddleOf(const char* name)
    {
        const CiRect at = Where(name);
        return POINT{placed_.left + (at.left + at.right) / 2, placed_.top + (at.top + at.bottom) / 2};
    }
    std::string Text(int field)
    {
        CTxElement* element = dialog_->FieldElement(field);
        return element && element->TxString() ? element->TxString() : "";
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CEditHTML> dialog_;
    SRecordingHost host_;
    RECT placed_{};
};

// Built and checked without showing it: runs with the program's other cases.
class EditHTMLDialog : public EditHTMLDesktop {};

TEST_F(EditHTMLDialog, IsBuiltFromItsResourceWithAFieldOverEachTextAndRunsOnlyWithAHost)
{
    ASSERT_TRUE(env_ && env_->IsValid());
    EXPECT_EQ(CreateEditHTML(nullptr), nullptr);
    dialog_.reset(CreateEditHTML(env_.get()));
    ASSERT_NE(dialog_, nullptr);
    EXPECT_EQ(CModalHostCanvas::Current(), dialog_.get());
    ASSERT_EQ(dialog_->Fields().Count(), 5u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(dialog_->FieldElement(i), nullptr);
        EXPECT_STREQ(dialog_->FieldElement(i)->Name(), CEditHTML::kFieldNames[i]);
        EXPECT_TRUE(CEditControl::IsEditControl(dialog_->Fields().At(uint32_t(i))->Window()));
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(dialog_->Knob(i), nullptr);
        // The knob starts in the middle of its track, as the value 0.5 says.
        const CiRect knob = dialog_->Knob(i)->Location();
        EXPECT_EQ(knob.left, (CEditHTML::kKnobLeft + CEditHTML::kKnobRight) / 2);
    }
    EXPECT_EQ(dialog_->AccuracyValue(), 0.5f);
    EXPECT_EQ(dialog_->QualityValue(), 0.5f);
    EXPECT_EQ(dialog_->RunDialog(), kErrFailedCreation) << "no host";
    // Nothing typed: no field counts as edited; the picture name is the one put in.
    dialog_->SetLinkTexts(nullptr, "page.jpg");
    EXPECT_EQ(dialog_->EditedTitle(), nullptr);
    EXPECT_STREQ(dialog_->PictureName(), "page.jpg");

    // At 255 characters a field takes only Backspace and the two arrow codes, unless part of
    // its text is selected.
    htmlsaver::CTextEdit* title = dialog_->Fields().At(CEditHTML::kTitle);
    title->SetText(std::string(255, 'x').c_str());
    struct SCase {
        uint32_t character;
        bool refused;
    };
    for (const SCase c : {SCase{'a', true}, SCase{8, false}, SCase{37, false}, SCase{39, false}, SCase{13, true},
                          SCase{27, true}})
        EXPECT_EQ(title->FilterKey(c.character), c.refused) << c.character;
    title->SetSelection(0, 3);
    EXPECT_FALSE(title->FilterKey('a')) << "typing replaces the selection";
    title->SetText("short");
    EXPECT_FALSE(title->FilterKey('a'));
    EXPECT_TRUE(title->FilterKey(13)) << "Return never reaches the text";

    // A layout without the names is no dialog.
    std::unique_ptr<CResourceEnv> other = OpenData("objloader");
    EXPECT_EQ(CreateEditHTML(other.get()), nullptr);
}

// A knob drag whose moves and release were all taken in before the knob handles the press (a
// busy interface thread) still moves the knob by the whole drag, to the end of its track.
TEST_F(EditHTMLDialog, AKnobDragIsMeasuredFromThePressEvenWhenTheMovesWereTakenInFirst)
{
    ASSERT_TRUE(env_ && env_->IsValid());
    dialog_.reset(CreateEditHTML(env_.get()));
    ASSERT_NE(dialog_, nullptr);
    CImElement* knob = dialog_->Knob(1);
    ASSERT_NE(knob, nullptr);
    const C2iVector centre = knob->LocalToFulcrumDesktop(C2iVector(knob->Location().Width() / 2, 1));
    platform::SetCursorPos(POINT{centre.x, centre.y});
    const HWND window = dialog_->DestWindow();
    platform::InjectButton(window, 0, true, platform::ScreenToClient(window, POINT{centre.x, centre.y}));
    platform::InjectPointerMove(POINT{centre.x - 150, centre.y});
    platform::InjectPointerMove(POINT{centre.x - 300, centre.y});
    platform::InjectButton(window, 0, false, platform::ScreenToClient(window, POINT{centre.x - 300, centre.y}));
    // The press reaches the knob as the window's dispatch hands it over: at its own point.
    CElement* hit = nullptr;
    CPlatformData event;
    EXPECT_EQ(knob->Button(hit, C2iVector(knob->Location().Width() / 2, 1), event), 0);
    EXPECT_EQ(dialog_->QualityValue(), 0.0f);
    EXPECT_EQ(knob->Location().left, CEditHTML::kKnobLeft);
}

// Typed into the focused title; Shift+Tab from the first field wraps to the last (the default
// link), Tab from there back to the first; a field typed back to its first text is not edited.
TEST_F(EditHTMLDesktop, TypingTabbingAndReturnHandTheEditedFieldsBack)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    int32_t result = -1;
    {
        xtest::CDelayedInput driver([](xtest::CXInput& input) {
            input.Type("lake");
            EditHtmlPause(100);
            input.SetFlushWait(60);
            input.Key(XK_Tab, true); // back to the last field
            input.SetFlushWait(0);
            input.Type("www.x.org");
            EditHtmlPause(100);
            input.Key(XK_Tab); // around to the first again
            input.Key(XK_Tab); // the base address
            input.Type("ab");
            input.Key(XK_BackSpace);
            input.Key(XK_BackSpace);
            EditHtmlPause(200);
            input.Key(XK_Return);
        });
        result = dialog_->RunDialog();
    }
    EXPECT_EQ(result, kNoErr);
    EXPECT_FALSE(dialog_->Cancelled());
    ASSERT_NE(dialog_->EditedTitle(), nullptr);
    EXPECT_STREQ(dialog_->EditedTitle(), "lake");
    ASSERT_NE(dialog_->EditedLink(), nullptr);
    EXPECT_STREQ(dialog_->EditedLink(), "www.x.org");
    EXPECT_EQ(dialog_->EditedBase(), nullptr) << "typed back to its first text: not edited";
    EXPECT_EQ(dialog_->EditedEmail(), nullptr);
    EXPECT_STREQ(dialog_->PictureName(), "page.jpg");
    EXPECT_FALSE(dialog_->Visible());
}

// A knob dragged beyond either end of its track stops there, with the value 0 or 1; Escape
// cancels.
TEST_F(EditHTMLDesktop, KnobsStopAtTheEndsOfTheirTrackAndEscapeCancels)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    const POINT quality = MiddleOf("pini2"), accuracy = MiddleOf("pini1");
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            EXPECT_TRUE(EditHtmlWaitForWindowAt(input, quality.x, quality.y)) << "the dialog is shown";
            input.HandDrag(quality.x, quality.y, quality.x - 300, quality.y + 40, 10, 30);
            EditHtmlPause(200);
            input.HandDrag(accuracy.x, accuracy.y, accuracy.x + 300, accuracy.y, 10, 30);
            EditHtmlPause(200);
            input.Key(XK_Escape);
        });
        (void)dialog_->RunDialog();
    }
    EXPECT_TRUE(dialog_->Cancelled());
    EXPECT_EQ(dialog_->QualityValue(), 0.0f);
    EXPECT_EQ(dialog_->AccuracyValue(), 1.0f);
    EXPECT_EQ(Where("pini2").left, CEditHTML::kKnobLeft);
    EXPECT_EQ(Where("pini1").left, CEditHTML::kKnobRight);
}

} // namespace
