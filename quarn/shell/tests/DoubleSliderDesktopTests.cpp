// The range slider on a real X server, in the instancing lab's brush page as its resource lays
// it out: the arrows are dragged as a hand drags them and stop at each other, the numbers open
// the text-edit pop-up and typed values are held by the range, the other value and the limit.

#include "quarn/controls/DoubleSliderCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/controls/ValuePopupWindow.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

struct SDoubleSliderCalls {
    int max = 0, min = 0;
};
SDoubleSliderCalls gDoubleSliderCalls;

int32_t DoubleSliderDesktopCallback(CUIControl::_CtrlMessage* message)
{
    if (message && message->code == CSliderCtrl::kCtrlMsgValueChanged)
        ++gDoubleSliderCalls.max;
    if (message && message->code == CDoubleSliderCtrl::kCtrlMsgMinValueChanged)
        ++gDoubleSliderCalls.min;
    return kNoErr;
}

// The lab's window with its brush page shown and the scale slider bound; the slider sees every
// message first, as its owner passes them.
class CDoubleSliderDesktopHost : public CUIHostCanvas {
public:
    using CUIHostCanvas::CUIHostCanvas;
    int32_t SetupDialog(CResourceEnv* env) override
    {
        if (const int32_t err = SetupFromRes(*env, "instlab"))
            return err;
        CElement* page = nullptr;
        if (const int32_t err = HoElement()->FindByPathName("brushed page", page))
            return err;
        (void)page->Show(false);
        (void)slider.Create(this, page, "scale slider", &DoubleSliderDesktopCallback);
        return slider.Element() ? kNoErr : kErrUnexpectedType;
    }
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (slider.DispatchUIMessage(message) == kStatusHandled)
            return kStatusHandled;
        return CUIHostCanvas::DispatchUIMessage(message);
    }
    CDoubleSliderCtrl slider;
};

class DoubleSliderDesktop : public HostTest {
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
        function_ = std::make_unique<CUICmFunction>();
        host_ = std::make_unique<CDoubleSliderDesktopHost>(function_.get(), env_.get(), WS_POPUP);
        ASSERT_EQ(host_->Setup(), kNoErr);
        ASSERT_TRUE(host_->MoveTo(C2iVector(30, 30)));
        ASSERT_TRUE(host_->Show(true));
        // Range 1 .. 20, max 10, min 3.
        host_->slider.SetMinimum(1.0f);
        host_->slider.SetMaximum(20.0f);
        host_->slider.SetValue(10.0f);
        host_->slider.ShowMinValue(3.0f, true);
        gDoubleSliderCalls = SDoubleSliderCalls();
        xtest::Pump(300);
    }
    void TearDown() override
    {
        CTextEditPopup::SetGlobal(nullptr);
        popup_.reset();
        host_.reset();
        function_.reset();
        composer_.reset();
        env_.reset();
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    CElement* Part(const char* name)
    {
        CElement* e = nullptr;
        EXPECT_EQ(host_->slider.Element()->FindByPathName(name, e), kNoErr) << name;
        return e;
    }
    // The middle of a part of the slider, on the desktop.
    POINT Middle(const char* name)
    {
        CElement* e = Part(name);
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        return platform::ClientToScreen(host_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    const char* Shown(const char* name) { return dynamic_cast<CTxElement*>(Part(name))->TxString(); }
    void MakePopup()
    {
        composer_ = OpenData("materialcomposer");
        ASSERT_TRUE(composer_->IsValid());
        popup_ = std::make_unique<CTextEditPopupWindow>(function_.get(), composer_.get());
        ASSERT_TRUE(popup_->IsValid());
        CTextEditPopup::SetGlobal(popup_.get());
    }
    void TypeInto(const char* text, const char* typed)
    {
        const POINT p = Middle(text);
        input_.Click(p.x, p.y);
        xtest::Pump(150);
        ASSERT_TRUE(popup_->IsVisible()) << text;
        input_.Type(typed);
        input_.Key(XK_Return);
        xtest::Pump(150);
        EXPECT_FALSE(popup_->IsVisible());
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_, composer_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CDoubleSliderDesktopHost> host_;
    std::unique_ptr<CTextEditPopupWindow> popup_;
};

} // namespace

TEST_F(DoubleSliderDesktop, TheArrowsFollowTheHandAndStopAtEachOther)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CDoubleSliderCtrl& slider = host_->slider;
    EXPECT_STREQ(Shown("double slider text"), "10");
    EXPECT_STREQ(Shown("double slider text min"), "3");
    // Each arrow is centred on its value's place along the track, 10 pixels wide.
    const CiRect maxArrow = Part("max arrow")->Location();
    EXPECT_EQ(maxArrow.Width(), 10);
    EXPECT_EQ((maxArrow.left + maxArrow.right) / 2, int32_t(slider.ValueToPosition(10.0f) + 0.5f));

    // The max arrow dragged far left stops at the min value.
    POINT p = Middle("max arrow");
    input_.HandDrag(p.x, p.y, p.x - 200, p.y, 8);
    EXPECT_EQ(slider.Value(), 3.0f);
    EXPECT_STREQ(Shown("double slider text"), "3");
    EXPECT_GT(gDoubleSliderCalls.max, 0);
    EXPECT_EQ(gDoubleSliderCalls.min, 0);

    // The max arrow dragged past the right end stops at the range maximum; the min arrow dragged
    // right stops at its limit, below the max value.
    p = Middle("max arrow");
    input_.HandDrag(p.x, p.y, p.x + 300, p.y, 8);
    EXPECT_EQ(slider.Value(), 20.0f);
    slider.SetMinValueLimit(12.0f);
    p = Middle("min arrow");
    input_.HandDrag(p.x, p.y, p.x + 300, p.y, 8);
    EXPECT_EQ(slider.MinValue(), 12.0f) << "the limit holds the min knob";
    EXPECT_GT(gDoubleSliderCalls.min, 0);

    // The limit and the range bounds pull the min value along without calling back.
    const SDoubleSliderCalls before = gDoubleSliderCalls;
    slider.SetMinValueLimit(4.0f);
    EXPECT_EQ(slider.MinValue(), 4.0f);
    slider.SetMinimum(5.0f);
    EXPECT_EQ(slider.MinValue(), 5.0f);
    EXPECT_STREQ(Shown("double slider text min"), "5");
    EXPECT_EQ(gDoubleSliderCalls.min, before.min);
    EXPECT_EQ(gDoubleSliderCalls.max, before.max);
}

TEST_F(DoubleSliderDesktop, TypedValuesAreHeldByTheRangeTheOtherValueAndTheLimit)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    MakePopup();
    CDoubleSliderCtrl& slider = host_->slider;
    slider.SetMinValueLimit(8.0f);
    // A reply naming this control while none of its edits is open is not taken.
    CUIMessage stray(CUIMessage::kUIMsgNotify, "25", "scale slider", "text edit popup", CUIMessage::kMsgLocal);
    EXPECT_EQ(slider.DispatchUIMessage(&stray), kNoErr);

    TypeInto("double slider text min", "25");
    EXPECT_EQ(slider.MinValue(), 8.0f) << "below the max value 10, then the limit 8";
    EXPECT_STREQ(Shown("double slider text min"), "8");
    EXPECT_EQ(slider.EditMode(), 0);
    EXPECT_EQ(gDoubleSliderCalls.min, 1);

    TypeInto("double slider text", "25");
    EXPECT_EQ(slider.Value(), 20.0f) << "the range maximum";
    EXPECT_EQ(gDoubleSliderCalls.max, 1);
    TypeInto("double slider text", "2");
    EXPECT_EQ(slider.Value(), 8.0f) << "not below the min value";

    // The min number of 3.7 shows 3 and the pop-up is offered 3.
    slider.ShowMinValue(3.7f, true);
    EXPECT_STREQ(Shown("double slider text min"), "3");
    const POINT p = Middle("double slider text min");
    input_.Click(p.x, p.y);
    xtest::Pump(150);
    ASSERT_TRUE(popup_->IsVisible());
    EXPECT_EQ(popup_->value, 3.0f);
    EXPECT_EQ(slider.EditMode(), 2);
    input_.Key(XK_Escape);
    xtest::Pump(150);
    EXPECT_EQ(slider.MinValue(), 3.7f);
}
