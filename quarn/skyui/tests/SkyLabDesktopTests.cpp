// The sky lab and the sky resolution dialog on a real X server, driven as a person drives them:
// clicks on the lab's tabs, a check and "ok" go through the server to the window, which changes
// page, switches the effect and closes; a click in the dialog's slider sets the side, "cancel"
// and "ok" end its run.

#include "quarn/skyui/EditSkyFog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/light/Lights.h"
#include "quarn/controls/ValuePopupWindow.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/RenderSkyRes.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/SkyLabSliders.h"
#include "quarn/sky/SkySettings.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

// The desktop bus library's one lasting allocation (started with the X11 display) is suppressed
// for this test program in SkyFogPaletteWindowTests.cpp.

namespace {

class SkyLabDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        if (!onServer_)
            return;
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        UseSystemFile(*appl_);
        env_ = OpenData("editskyfog");
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        lab_ = std::make_unique<CEditSkyFog>(function_.get(), env_.get(), CAppl::Appl());
        ASSERT_TRUE(lab_->IsValid());
        ASSERT_EQ(lab_->Setup(), kNoErr);
        sky_ = std::make_unique<C3dSky>();
        sun_ = std::make_unique<C3dSunLight>();
        document_ = std::make_unique<C3dDocument>();
        sky_->SetDefaults();
        sun_->SetDefaults();
        sky_->CloudTextures[0] = &textures_[0];
        sky_->CloudTextures[1] = &textures_[1];
        document_->SetSky(sky_.get());
        document_->SetSunLight(sun_.get());
        ASSERT_TRUE(lab_->MoveTo(C2iVector(30, 20)));
        ASSERT_TRUE(lab_->Show(true));
        lab_->document = document_.get();
        lab_->LoadSky(CurrentSkySettings(), sky_.get(), sun_.get(), false, false);
        xtest::Pump(400);
    }
    void TearDown() override
    {
        lab_.reset();
        if (document_)
            document_->UndoManager().ClearHistory();
        document_.reset();
        if (sky_)
            sky_->CloudTextures[0] = sky_->CloudTextures[1] = nullptr;
        sun_.reset();
        sky_.reset();
        function_.reset();
        env_.reset();
        CurrentSkySettings() = savedCurrent_;
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    // The middle of an element on the desktop ("control|part": a part of a control).
    POINT Middle(const char* name)
    {
        const std::string path(name);
        const size_t bar = path.find('|');
        CElement* e = lab_->Find(path.substr(0, bar).c_str());
        if (e && bar != std::string::npos && e->FindByPathName(path.substr(bar + 1).c_str(), e) != kNoErr)
            e = nullptr;
        EXPECT_NE(e, nullptr) << name;
        if (!e)
            return POINT{0, 0};
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        return platform::ClientToScreen(lab_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // The left end of an element (where a check's box sits), on the desktop.
    POINT LeftEnd(const char* name)
    {
        CElement* e = lab_->Find(name);
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        return platform::ClientToScreen(lab_->DestWindow(), POINT{r.left + 7, (r.top + r.bottom) / 2});
    }
    void Click(POINT p)
    {
        input_.Click(p.x, p.y);
        xtest::Pump(150);
    }

    bool onServer_ = false;
    std::string why_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CEditSkyFog> lab_;
    std::unique_ptr<C3dSky> sky_;
    std::unique_ptr<C3dSunLight> sun_;
    std::unique_ptr<C3dDocument> document_;
    C3dTexture textures_[2];
    const SSkySettings savedCurrent_ = CurrentSkySettings();
    xtest::CXInput input_;
};

} // namespace

TEST_F(SkyLabDesktop, ClicksSwitchTheTabsTheChecksAndOkClosesTheLab)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    ASSERT_EQ(lab_->page, 1);
    // The tabs.
    for (int tab : {3, 2, 4, 1}) {
        const std::string name = "tab " + std::to_string(tab);
        Click(Middle(name.c_str()));
        EXPECT_EQ(lab_->page, tab) << name;
        EXPECT_TRUE(lab_->tabContainers[size_t(tab - 1)]->Visible()) << name;
    }
    // A check of the atmosphere page, on and off again.
    Click(Middle("tab 3"));
    ASSERT_EQ(lab_->page, 3);
    const int32_t rainbows = lab_->edited.rainbows;
    Click(LeftEnd("atmos check rainbows"));
    EXPECT_NE(lab_->edited.rainbows, rainbows);
    EXPECT_EQ(SkyLabIsCheckOn(lab_->Find("atmos check rainbows")), lab_->edited.rainbows != 0);
    Click(LeftEnd("atmos check rainbows"));
    EXPECT_EQ(lab_->edited.rainbows, rainbows);
    // "ok" keeps the edit and closes the lab.
    Click(LeftEnd("atmos check rainbows"));
    Click(Middle("ok"));
    EXPECT_FALSE(lab_->Visible());
    EXPECT_EQ(CurrentSkySettings().rainbows, lab_->edited.rainbows);
}

TEST_F(SkyLabDesktop, AClickOnASlidersNumberOpensTheValuePopupAndReturnTakesTheTypedNumber)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    // The program's pop-up, made from the material composer's file as the program makes it.
    std::unique_ptr<CResourceEnv> composer = OpenData("materialcomposer");
    ASSERT_TRUE(composer->IsValid());
    auto popup = std::make_unique<CTextEditPopupWindow>(function_.get(), composer.get());
    ASSERT_TRUE(popup->IsValid());
    CTextEditPopup::SetGlobal(popup.get());
    Click(Middle("sun diffuse intensity slider|slider text"));
    ASSERT_TRUE(popup->IsVisible());
    EXPECT_EQ(platform::GetFocus(), popup->Field()->Window());
    input_.Type("42");
    input_.Key(XK_Return);
    xtest::Pump(150);
    EXPECT_FALSE(popup->IsVisible());
    CElement* control = nullptr;
    float value = 0.0f;
    ASSERT_EQ(SkyLabFindControl(*lab_, "sun diffuse intensity slider", control, value), kNoErr);
    EXPECT_FLOAT_EQ(value, 42.0f);
    // A click elsewhere in the lab takes what was typed too.
    Click(Middle("sun diffuse intensity slider|slider text"));
    ASSERT_TRUE(popup->IsVisible());
    input_.Type("17");
    Click(Middle("sky lab title"));
    EXPECT_FALSE(popup->IsVisible());
    ASSERT_EQ(SkyLabFindControl(*lab_, "sun diffuse intensity slider", control, value), kNoErr);
    EXPECT_FLOAT_EQ(value, 17.0f);
    CTextEditPopup::SetGlobal(nullptr);
    popup.reset();
}

// Turning "sun and moon" off through its check deactivates the visible item, which is then drawn washed
// out: every pixel of the item lighter (half plus 127 per channel), none darker; on again it is
// drawn as before.
TEST_F(SkyLabDesktop, AnInactiveItemIsDrawnWashedOut)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    ASSERT_EQ(lab_->page, 1);
    CElement* item = lab_->Find("visible item");
    ASSERT_NE(item, nullptr);
    const CiRect r = item->Translate(item->LocalLocation(), nullptr);
    const POINT at = platform::ClientToScreen(lab_->DestWindow(), POINT{r.left, r.top});
    auto grab = [&] {
        xtest::Pump(200);
        return GrabScreen(input_.Display(), at.x, at.y, r.Width(), r.Height()).argb;
    };
    if (!item->Active()) {
        Click(LeftEnd("visible check"));
        ASSERT_TRUE(item->Active());
    }
    const std::vector<uint32_t> shown = grab();
    ASSERT_EQ(shown.size(), size_t(r.Width()) * r.Height());
    Click(LeftEnd("visible check"));
    ASSERT_FALSE(item->Active());
    const std::vector<uint32_t> washed = grab();
    ASSERT_EQ(washed.size(), shown.size());
    int32_t lighter = 0, expected = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int before = int((shown[i] >> shift) & 0xFF), after = int((washed[i] >> shift) & 0xFF);
            EXPECT_GE(after, before - 1) << "pixel " << i;
        }
        lighter += (washed[i] & 0xFFFFFF) != (shown[i] & 0xFFFFFF);
        expected += Near(washed[i], 0xFF000000u | (((shown[i] >> 1) & 0x7F7F7F) + 0x7F7F7F), 2);
    }
    EXPECT_GT(expected, int32_t(shown.size()) * 9 / 10) << "half plus 127";
    EXPECT_GT(lighter, int32_t(shown.size()) / 2);
    // With QUARN_SHOT_DIR set, the lab's window as it shows the washed-out item.
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        const RECT placed = platform::GetWindowRect(lab_->DestWindow());
        const CiRect size = lab_->HoElement()->Location();
        const uires::SPixels shot = GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height());
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/sky-lab-washed-out.png").c_str(), shot));
    }
    Click(LeftEnd("visible check"));
    ASSERT_TRUE(item->Active());
    const std::vector<uint32_t> again = grab();
    int32_t same = 0;
    for (size_t i = 0; i < shown.size() && i < again.size(); ++i)
        same += Near(again[i], shown[i], 2);
    EXPECT_EQ(same, int32_t(shown.size())) << "active again, drawn as before";
}

namespace {

class RenderSkyResDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        if (!onServer_)
            return;
        UseSystemFile(*appl_);
        env_ = OpenData("renderskyres");
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        CRenderSkyRes* made = nullptr;
        ASSERT_EQ(CreateRenderSkyRes(made, function_.get(), env_.get()), kNoErr);
        dialog_.reset(made);
        ASSERT_EQ(dialog_->Setup(), kNoErr);
    }
    void TearDown() override
    {
        dialog_.reset();
        function_.reset();
        env_.reset();
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    // The dialog shown as its caller runs it.
    void Open()
    {
        dialog_->BeginModal(false);
        ASSERT_TRUE(dialog_->Show(true));
        xtest::Pump(300);
    }
    POINT At(CElement* e, int32_t x, int32_t y)
    {
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        return platform::ClientToScreen(dialog_->DestWindow(), POINT{r.left + x, r.top + y});
    }
    void Click(POINT p)
    {
        input_.Click(p.x, p.y);
        xtest::Pump(150);
    }
    CElement* Find(const char* name)
    {
        CElement* e = nullptr;
        EXPECT_EQ(dialog_->HoElement()->FindByPathName(name, e), kNoErr) << name;
        return e;
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CRenderSkyRes> dialog_;
};

} // namespace

TEST_F(RenderSkyResDesktop, AClickInTheSliderSetsTheSideAndTheButtonsEndTheRun)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    Open();
    ASSERT_EQ(dialog_->Resolution(), 600);
    CElement* groove = nullptr;
    ASSERT_EQ(dialog_->slider.Element()->FindByPathName("slider bar back", groove), kNoErr);
    const CiRect g = groove->LocalLocation();
    Click(At(groove, g.Width() * 3 / 4, g.Height() / 2));
    EXPECT_GT(dialog_->Resolution(), 5000) << "three quarters along 100 .. 10000";
    const int32_t chosen = dialog_->Resolution();
    CElement* cancel = Find("cancel");
    Click(At(cancel, cancel->LocalLocation().Width() / 2, 12));
    EXPECT_EQ(dialog_->cancelled, 1);
    // The run the caller started is over; the caller hides the dialog.
    (void)dialog_->Hide();
    Open();
    CElement* ok = Find("ok");
    Click(At(ok, ok->LocalLocation().Width() / 2, 12));
    EXPECT_EQ(dialog_->cancelled, 0);
    EXPECT_EQ(dialog_->Resolution(), chosen) << "the next run starts at the value chosen last";
}

namespace {

int gRenderSkyResCallbacks = 0;
int32_t RenderSkyResCountingCallback(CUIControl::_CtrlMessage* message)
{
    if (message && message->code == CSliderCtrl::kCtrlMsgValueChanged)
        ++gRenderSkyResCallbacks;
    return kNoErr;
}

} // namespace

// On the 100 .. 10000 slider a press sets maximum x (x + 0.5) / bar width, plus half the minimum;
// a drag then adds one per pixel moved while the pointer stays hidden at the press point.
TEST_F(RenderSkyResDesktop, APressOnTheBarSetsItsShareAndADragAddsThePixelsMoved)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    Open();
    dialog_->slider.SetCallBackFct(&RenderSkyResCountingCallback);
    gRenderSkyResCallbacks = 0;
    CElement* slider = dialog_->slider.Element();
    CElement* bar = Find("resolution slider|slider bar");
    const CiRect track = bar->PhLocation();
    const int32_t x = track.Width() / 4;
    const POINT press = At(slider, x, track.top + track.Height() / 2);
    input_.HandDragBy(press.x, press.y, 3, 0, 3, 60);
    const float pressed = 10000.0f * ((float(x) + 0.5f) / float(track.Width())) + 100.0f * 0.5f;
    EXPECT_NEAR(dialog_->slider.Value(), pressed + 3.0f, 0.01f);
    EXPECT_GE(gRenderSkyResCallbacks, 2) << "the press and the drag both call back";
    // The bar covers the value's share of the track, the track keeps its full width.
    const float share = (dialog_->slider.Value() - 100.0f) / (10000.0f - 100.0f);
    EXPECT_EQ(bar->Location().right, int32_t(float(track.Width()) * share + float(track.left)));
    EXPECT_EQ(bar->PhLocation().right, track.right);
    auto* text = dynamic_cast<CTxElement*>(Find("resolution slider|slider text"));
    ASSERT_NE(text, nullptr);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.0f", double(dialog_->slider.Value()));
    EXPECT_STREQ(text->TxString(), shown);
    EXPECT_GE(platform::ShowCursor(true), 0) << "the pointer is shown again";
    (void)platform::ShowCursor(false);
}

// A click on the number opens the text-edit pop-up over it; a typed 20000 is held at 10000, and
// with one decimal the pop-up is offered the value as the text shows it.
TEST_F(RenderSkyResDesktop, TheNumberOpensThePopupAndATypedValueIsHeldWithinTheRange)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    std::unique_ptr<CResourceEnv> composer = OpenData("materialcomposer");
    ASSERT_TRUE(composer->IsValid());
    auto popup = std::make_unique<CTextEditPopupWindow>(function_.get(), composer.get());
    ASSERT_TRUE(popup->IsValid());
    CTextEditPopup::SetGlobal(popup.get());
    Open();
    ASSERT_EQ(dialog_->slider.Value(), 600.0f);
    CElement* text = Find("resolution slider|slider text");
    const CiRect t = text->LocalLocation();
    Click(At(text, t.Width() / 2, t.Height() / 2));
    ASSERT_TRUE(popup->IsVisible());
    EXPECT_STREQ(popup->caption, "resolution slider");
    EXPECT_STREQ(popup->Field()->GetText(), "600");
    EXPECT_EQ(platform::GetFocus(), popup->Field()->Window());
    input_.Type("20000");
    xtest::Pump(100);
    EXPECT_STREQ(popup->Field()->GetText(), "20000");
    input_.Key(XK_Return);
    xtest::Pump(150);
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_EQ(dialog_->slider.Value(), 10000.0f);
    EXPECT_STREQ(dynamic_cast<CTxElement*>(text)->TxString(), "10000");

    // Escape leaves the value alone.
    dialog_->slider.decimals = 1;
    dialog_->slider.SetValue(600.4f);
    EXPECT_STREQ(dynamic_cast<CTxElement*>(text)->TxString(), "600.4");
    Click(At(text, t.Width() / 2, t.Height() / 2));
    ASSERT_TRUE(popup->IsVisible());
    EXPECT_NEAR(popup->value, 600.4f, 1e-3f);
    input_.Type("7");
    input_.Key(XK_Escape);
    xtest::Pump(150);
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_EQ(dialog_->slider.Value(), 600.4f);

    // Up with Shift steps the typed number by 10, Down by 1.
    dialog_->slider.decimals = 0;
    dialog_->slider.SetValue(600.0f);
    Click(At(text, t.Width() / 2, t.Height() / 2));
    ASSERT_TRUE(popup->IsVisible());
    input_.Key(XK_Up, true);
    xtest::Pump(100);
    EXPECT_STREQ(popup->Field()->GetText(), "610");
    input_.Key(XK_Down);
    xtest::Pump(100);
    EXPECT_STREQ(popup->Field()->GetText(), "609");
    input_.Key(XK_Return);
    xtest::Pump(150);
    EXPECT_EQ(dialog_->slider.Value(), 609.0f);
    CTextEditPopup::SetGlobal(nullptr);
    popup.reset();
}
