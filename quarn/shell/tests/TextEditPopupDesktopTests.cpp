// The text-edit pop-up on a real X server, opened over an element of a dialog: the keys a person
// presses in its field decide what the opener is told.

#include "quarn/controls/ValuePopupWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditControl.h"
#include "quarn/controls/TextEdit.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

// What the opener's dialog was told by the pop-up.
struct STextEditPopupTold {
    std::string name, cls;
    C2iVector xy0, xy1;
    intptr_t par2;
};

class CTextEditPopupDesktopHost : public CUIHostCanvas {
public:
    using CUIHostCanvas::CUIHostCanvas;
    int32_t SetupDialog(CResourceEnv* env) override { return SetupFromRes(*env, "instlab"); }
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (message && message->GroupEqual("text edit popup"))
            told.push_back({message->IDName() ? message->IDName() : "", message->IDClass() ? message->IDClass() : "",
                            message->XY0(), message->XY1(), message->Par2()});
        return CUIHostCanvas::DispatchUIMessage(message);
    }
    std::vector<STextEditPopupTold> told;
};

class TextEditPopupDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        if (!onServer_)
            return;
        UseSystemFile(*appl_);
        env_ = OpenData("instlab");
        ASSERT_TRUE(env_->IsValid());
        composer_ = OpenData("materialcomposer");
        ASSERT_TRUE(composer_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        host_ = std::make_unique<CTextEditPopupDesktopHost>(function_.get(), env_.get(), WS_POPUP);
        ASSERT_EQ(host_->Setup(), kNoErr);
        ASSERT_TRUE(host_->MoveTo(C2iVector(30, 30)));
        ASSERT_TRUE(host_->Show(true));
        popup_ = std::make_unique<CTextEditPopupWindow>(function_.get(), composer_.get());
        ASSERT_TRUE(popup_->IsValid());
        CTextEditPopup::SetGlobal(popup_.get());
        xtest::Pump(200);
    }
    void TearDown() override
    {
        if (onServer_)
            XTestFakeKeyEvent(input_.Display(), XKeysymToKeycode(input_.Display(), XK_Alt_L), 0, 0);
        CTextEditPopup::SetGlobal(nullptr);
        popup_.reset();
        host_.reset();
        function_.reset();
        composer_.reset();
        env_.reset();
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    // Opens the pop-up over the dialog's root with the value, for the caller "caller".
    void Open(double value, CElement* opener = nullptr)
    {
        host_->told.clear();
        (void)ShowValuePopup(opener ? opener : host_->HoElement(), "caller", nullptr, value, host_.get());
        xtest::Pump(150);
        ASSERT_TRUE(popup_->IsVisible());
    }
    const char* FieldText() { return popup_->Field()->GetText(); }
    void Alt(bool down)
    {
        XTestFakeKeyEvent(input_.Display(), XKeysymToKeycode(input_.Display(), XK_Alt_L), down ? 1 : 0, 0);
        XSync(input_.Display(), 0);
        xtest::Pump(30);
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_, composer_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CTextEditPopupDesktopHost> host_;
    std::unique_ptr<CTextEditPopupWindow> popup_;
};

} // namespace

// Return answers the typed number truncated, twice, for the caller; the arrows step by 10 with
// Shift and 0.1 with Option and the pop-up's value follows each key; Escape answers nothing;
// Shift+Tab answers and then asks for the previous field.
TEST_F(TextEditPopupDesktop, ReturnEscapeAndTabDecideTheAnswer)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    Open(5.0);
    input_.Key(XK_Up, true);
    xtest::Pump(100);
    EXPECT_STREQ(FieldText(), "15");
    EXPECT_EQ(popup_->value, 15.0f) << "the field's report reached the pop-up";
    input_.Key(XK_Return);
    xtest::Pump(150);
    EXPECT_FALSE(popup_->IsVisible());
    ASSERT_EQ(host_->told.size(), 1u);
    EXPECT_EQ(host_->told[0].cls, "caller");
    EXPECT_EQ(host_->told[0].xy0, C2iVector(15, 15));
    EXPECT_EQ(host_->told[0].xy1, C2iVector(0, 0));

    Open(5.0);
    Alt(true);
    input_.Key(XK_Up);
    Alt(false);
    xtest::Pump(100);
    EXPECT_STREQ(FieldText(), "5.10");
    EXPECT_NEAR(popup_->Typed(), 5.1, 1e-6);
    input_.Key(XK_Return);
    xtest::Pump(150);
    ASSERT_EQ(host_->told.size(), 1u);
    EXPECT_EQ(host_->told[0].xy0, C2iVector(5, 5));

    // A letter is dropped; digits replace the selected text.
    Open(7.0);
    input_.Type("x42");
    xtest::Pump(100);
    EXPECT_STREQ(FieldText(), "42");
    input_.Key(XK_Escape);
    xtest::Pump(150);
    EXPECT_FALSE(popup_->IsVisible());
    EXPECT_TRUE(host_->told.empty()) << "Escape answers nothing";

    Open(3.0);
    input_.Key(XK_Tab, true);
    xtest::Pump(150);
    EXPECT_FALSE(popup_->IsVisible());
    ASSERT_EQ(host_->told.size(), 2u);
    EXPECT_EQ(host_->told[0].xy0, C2iVector(3, 3));
    EXPECT_EQ(host_->told[1].name, "activate next te");
    EXPECT_EQ(host_->told[1].cls, "caller");
    EXPECT_EQ(host_->told[1].par2, 1);
}

// Keys of an edit that a newer show has replaced are ignored; an opener destroyed while its edit
// is open is not answered; a double click in the field selects its whole text.
TEST_F(TextEditPopupDesktop, StaleKeysAreIgnoredAndADestroyedOpenerIsNotAnswered)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    Open(4.0);
    (void)function_->IncrementCounter();
    input_.Key(XK_Return);
    xtest::Pump(150);
    EXPECT_TRUE(popup_->IsVisible()) << "a stale Return does not close it";
    EXPECT_TRUE(host_->told.empty());
    popup_->ShowAgain();
    EXPECT_EQ(popup_->ShownCounter(), function_->Counter());
    input_.Key(XK_Return);
    xtest::Pump(150);
    EXPECT_FALSE(popup_->IsVisible()) << "the show again takes the keys";
    EXPECT_EQ(host_->told.size(), 1u);

    auto* opener = new CElement(CElemCreate(CiRect(0, 0, 20, 40), true, true, false, "opener"));
    Open(2.0, opener);
    delete opener;
    input_.Key(XK_Return);
    xtest::Pump(150);
    EXPECT_FALSE(popup_->IsVisible());
    EXPECT_EQ(popup_->owner, nullptr);

    Open(8.25);
    (void)CEditControl::SetSelection(popup_->Field()->Window(), 1, 1);
    (void)platform::SendMessage(popup_->Field()->Window(), WM_LBUTTONDBLCLK, 0, 0);
    int32_t start = -1, end = -1;
    (void)CEditControl::GetSelection(popup_->Field()->Window(), start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    popup_->Close(false);
}
