// The render dialogs on a real X server, driven as a person drives them. Render set-up: a click
// on a number field and keys typed there go through the server; the field, drawn inside the
// dialog, takes them, and "ok" hands the typed number to the document's render settings. The
// render report closes on a click on "ok" or on Return; the cancel-render question answers
// "Stop" and "Resume" clicks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/render/CancelRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/renderui/RenderSetup.h"
#include "quarn/scene/RenderStatistics.h"
#include "quarn/renderui/ReportRender.h"
#include "quarn/renderui/ExportRender.h"
#include "quarn/renderui/tests/ExportNoWindow.h"
#include "quarn/controls/TextEdit.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

// The desktop bus library's one lasting allocation (started with the X11 display) is suppressed
// for this test program in PreviewWindowTests.cpp.

namespace {

class CRenderSetupDesktopHost : public CRenderOptionHost {
public:
    CRenderSetupDesktopHost() : parm(0, 5, 0) {}
    int32_t ApplyRenderOption(uint32_t, int32_t) override { return kStatusHandled; }
    C3dRaytraceParm* RaytraceParm() override { return &parm; }
    uint32_t& RenderFlags() override { return flags; }
    SRenderChoices Choices() override { return choices; }
    void SetRaysRoot(bool, int32_t) override {}
    int32_t SetSubdivisionRender(bool) override { return kStatusHandled; }
    int32_t SetTexturesOff(bool) override { return kStatusHandled; }
    void UpdateFromDocument() override { ++updates; }

    C3dRaytraceParm parm;
    uint32_t flags = 0x180C23AF;
    SRenderChoices choices;
    int updates = 0;
};

class RenderSetupDesktop : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (!onServer_)
            return;
        platform::ResetWindowing();
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        env_ = std::make_unique<CResourceEnv>(CFileSp((std::string(QUARN_DATA_DIR) + "/rendersetup.dat").c_str()),
                                              CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                              nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        setup_ = std::make_unique<CRenderSetup>(function_.get(), env_.get());
        ASSERT_TRUE(setup_->IsValid());
    }
    void TearDown() override
    {
        if (!onServer_)
            return;
        setup_.reset();
        function_.reset();
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        platform::ResetWindowing();
    }
    // An element's rectangle on the desktop.
    RECT OnDesktop(const char* name)
    {
        CElement* e = nullptr;
        EXPECT_EQ(setup_->HoElement()->FindByPathName(name, e), kNoErr) << name;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        const POINT p = platform::ClientToScreen(setup_->DestWindow(), POINT{r.left, r.top});
        return RECT{p.x, p.y, p.x + r.Width(), p.y + r.Height()};
    }
    void ClickMiddle(const RECT& r)
    {
        input_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        xtest::Pump(150);
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    CRenderSetupDesktopHost host_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CRenderSetup> setup_;
};

// White pixels of the field's background in a rectangle of the screen.
int RenderSetupDesktopWhite(Display* display, const RECT& r)
{
    const uires::SPixels shot = GrabScreen(display, r.left, r.top, r.right - r.left, r.bottom - r.top);
    int n = 0;
    for (uint32_t c : shot.argb)
        n += c == 0xFFFFFFFFu;
    return n;
}

} // namespace

TEST_F(RenderSetupDesktop, ANumberTypedIntoAFieldReachesTheFieldAndOkTakesIt)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    host_.parm.maximumDepth = 5;
    ASSERT_TRUE(setup_->MoveTo(C2iVector(40, 30)));
    ASSERT_EQ(OpenRenderSetup(*setup_, host_), kNoErr);
    xtest::Pump(400);
    // The shadows' depth field: shadows are on in the document's flags, so it takes typing.
    CTextEdit* field = setup_->Field(CRenderSetup::kMaxDepth);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->IsEnabled());
    const RECT place = OnDesktop(CRenderSetup::kFieldNames[CRenderSetup::kMaxDepth]);
    // The field is drawn inside the dialog, over its element.
    EXPECT_GT(RenderSetupDesktopWhite(input_.Display(), place), (place.right - place.left) * (place.bottom - place.top) / 2)
        << "the field's white background";

    // A click on the field gives it the keys; the old number goes, the typed one comes.
    ClickMiddle(place);
    EXPECT_EQ(platform::GetFocus(), field->Window());
    input_.Key(XK_End);
    for (int i = 0; i < 8; ++i)
        input_.Key(XK_BackSpace);
    input_.Type("12");
    xtest::Pump(150);
    EXPECT_STREQ(field->GetText(), "12");

    // "ok" takes it into the render settings and closes the dialog; its fields go with it.
    ClickMiddle(OnDesktop("ok"));
    EXPECT_EQ(host_.parm.maximumDepth, 12);
    EXPECT_FALSE(setup_->Visible());
    xtest::Pump(200);
    EXPECT_EQ(RenderSetupDesktopWhite(input_.Display(), place), 0) << "no field left on the screen";
}

namespace {

// The report and the cancel question: a dialog of a compiled file, clicked on the desktop.
class RenderAnswerDesktop : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (!onServer_)
            return;
        platform::ResetWindowing();
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
    }
    void TearDown() override
    {
        if (!onServer_)
            return;
        report_.reset();
        export_.reset();
        function_.reset();
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        platform::ResetWindowing();
    }
    CResourceEnv* Open(const char* name)
    {
        env_ = std::make_unique<CResourceEnv>(CFileSp((std::string(QUARN_DATA_DIR) + "/" + name + ".dat").c_str()),
                                              CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                              nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        EXPECT_TRUE(env_->IsValid()) << name;
        return env_.get();
    }
    // The middle of a button of a dialog on the desktop.
    static POINT Middle(CUIHostCanvas& dialog, const char* name)
    {
        CElement* e = nullptr;
        EXPECT_EQ(dialog.HoElement()->FindByPathName(name, e), kNoErr) << name;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        return platform::ClientToScreen(dialog.DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // The report, filled and opened as the render command opens it.
    void OpenReport()
    {
        SRenderStatistics s;
        s.samplesDone = 1000;
        s.primaryRays = 4000;
        s.SetElapsed(65);
        ASSERT_EQ(FillRenderReport(s, *report_, "Valley"), kNoErr);
        CUIMessage open(CUIMessage::kUIMsgNotify, CReportRender::kLayout, "", "doc window", CUIMessage::kMsgLocal);
        EXPECT_EQ(report_->DispatchUIMessage(&open), kStatusHandled);
        xtest::Pump(300);
        ASSERT_TRUE(report_->Visible());
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CReportRender> report_;
    std::unique_ptr<CExportRender> export_;
};


} // namespace

TEST_F(RenderAnswerDesktop, TheReportClosesOnOkAndOnReturn)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CReportRender* made = nullptr;
    ASSERT_EQ(CreateReportRender(made, function_.get(), Open("reportrender")), kNoErr);
    report_.reset(made);
    ASSERT_TRUE(report_->MoveTo(C2iVector(60, 40)));
    OpenReport();
    const POINT ok = Middle(*report_, "ok");
    input_.Click(ok.x, ok.y);
    EXPECT_TRUE(xtest::PumpUntil([this] { return !report_->Visible(); })) << "a click on \"ok\"";
    OpenReport();
    input_.MoveTo(ok.x, ok.y - 60);
    input_.Key(XK_Return);
    EXPECT_TRUE(xtest::PumpUntil([this] { return !report_->Visible(); })) << "Return";
}

TEST_F(RenderAnswerDesktop, TheCancelQuestionAnswersStopAndResume)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CResourceEnv* env = Open("docwindow");
    for (const char* button : {"resume", "cancel"}) {
        bool shown = false;
        const int32_t answer = ConfirmCancelRender(function_.get(), env, 0, [&](CCancelRender& dialog) {
            (void)dialog.MoveTo(C2iVector(80, 60));
            (void)dialog.Show(true);
            xtest::Pump(300);
            shown = dialog.Visible();
            const POINT at = Middle(dialog, button);
            input_.Click(at.x, at.y);
            (void)xtest::PumpUntil([&dialog] { return !dialog.Visible(); });
        });
        EXPECT_TRUE(shown) << button;
        EXPECT_EQ(answer, std::string(button) == "cancel" ? kStatusHandled : kNoErr) << button;
    }
}

TEST_F(RenderAnswerDesktop, TheExportDialogTakesATypedWidthAndItsCheckAndCancels)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CExportRender* made = nullptr;
    ASSERT_EQ(CreateExportRender(made, function_.get(), Open("exportrender")), kNoErr);
    export_.reset(made);
    ASSERT_TRUE(export_->MoveTo(C2iVector(60, 40)));
    ASSERT_EQ(export_->Setup(), kNoErr);
    CExportNoWindow window;
    export_->LoadExportRender(window, 100, 100, "Valley");
    CUIMessage open(CUIMessage::kUIMsgNotify, CExportRender::kLayout, "", "doc window", CUIMessage::kMsgLocal);
    ASSERT_EQ(export_->DispatchUIMessage(&open), kStatusHandled);
    xtest::Pump(300);
    ASSERT_TRUE(export_->Visible());
    // The width field: clicked, its number selected with Shift+End from its start, then typed
    // over; the height keeps the 1:1 proportions.
    const POINT width = Middle(*export_, "size x");
    input_.Click(width.x, width.y);
    xtest::Pump(100);
    EXPECT_EQ(platform::GetFocus(), export_->Field(kExportSizeX)->Window());
    input_.Key(XK_Home);
    input_.Key(XK_End, true);
    input_.Type("250");
    xtest::Pump(150);
    EXPECT_STREQ(export_->Field(kExportSizeX)->GetText(), "250");
    EXPECT_EQ(export_->settings.width, 250);
    EXPECT_EQ(export_->settings.height, 250);
    EXPECT_STREQ(export_->Field(kExportSizeY)->GetText(), "250");
    // The rotate check, then "cancel".
    const uint8_t rotate = export_->settings.rotate;
    const POINT check = Middle(*export_, "auto rotate check");
    input_.Click(check.x, check.y);
    xtest::Pump(100);
    EXPECT_NE(export_->settings.rotate, rotate);
    const POINT cancel = Middle(*export_, "cancel");
    input_.Click(cancel.x, cancel.y);
    EXPECT_TRUE(xtest::PumpUntil([this] { return !export_->Visible(); }));
}
