// The progress window of long operations on a real X server: the report routine shows it and
// fills its bar, reports within a tick wait unless the text changes or the work is done, and the
// user's Escape or a press on its cancel button (let go anywhere) cancels the operation.

#include "quarn/palettes/IOProgress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "quarn/skyui/ProgressWindow.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

class IOProgressDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        if (!onServer_)
            return;
        UseSystemFile(*appl_);
        function_ = std::make_unique<CUICmFunction>();
        window_ = std::make_unique<CIOProgress>(function_.get(), appl_->ResEnv());
        ASSERT_TRUE(window_->IsValid()) << "the bar image is in the application's file";
        ASSERT_EQ(window_->Setup(), kNoErr);
        ASSERT_TRUE(window_->MoveTo(C2iVector(80, 60)));
        InstallIOProgress(window_.get());
    }
    void TearDown() override
    {
        if (window_) {
            (void)ReportIOProgress(nullptr, 0, 0);
            InstallIOProgress(nullptr);
        }
        window_.reset();
        function_.reset();
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    const char* Status()
    {
        CElement* e = nullptr;
        EXPECT_EQ(window_->HoElement()->FindByPathName("ioprogress status string", e), kNoErr);
        return dynamic_cast<CTxElement*>(e)->TxString();
    }
    POINT CancelMiddle()
    {
        CElement* e = nullptr;
        EXPECT_EQ(window_->HoElement()->FindByPathName("ioprogress cancel", e), kNoErr);
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        return platform::ClientToScreen(window_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // The bar's pixels in the window's row through its middle that are the bar image's colour.
    int32_t FilledPixels()
    {
        window_->ForceUpdate();
        xtest::Pump(100);
        CElement* bar = window_->Bar();
        const CiRect r = bar->Translate(bar->LocalLocation(), nullptr);
        int32_t w = 0, h = 0;
        const uint32_t* pixels = platform::WindowPixels(window_->DestWindow(), w, h);
        if (!pixels)
            return -1;
        CImNavigator nav(window_->BarImage());
        const uint32_t fill = nav.AtAbs(10, 4)->Get() & 0xFFFFFFu;
        int32_t count = 0;
        const int32_t y = (r.top + r.bottom) / 2;
        for (int32_t x = r.left; x < r.right && y < h; ++x)
            if ((pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu) == fill)
                ++count;
        return count;
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CIOProgress> window_;
};

} // namespace

TEST_F(IOProgressDesktop, ReportsShowFillAndHideTheWindowAtMostOncePerTick)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    EXPECT_EQ(ReportIOProgress("Reading scene", 0, 10), 0);
    xtest::Pump(100);
    EXPECT_TRUE(window_->Visible());
    EXPECT_TRUE(ProgressWindowShown());
    EXPECT_EQ(function_->Modality(), 1u) << "shown nested";
    EXPECT_STREQ(Status(), "Reading scene");
    EXPECT_EQ(window_->Percent(), 0);
    EXPECT_EQ(FilledPixels(), 0) << "0 % draws no bar";

    // Within the same tick a new count waits; a new text or the end is shown at once.
    EXPECT_EQ(ReportIOProgress("Reading scene", 5, 10), 0);
    const int32_t afterFive = window_->Percent();
    EXPECT_TRUE(afterFive == 0 || afterFive == 50) << "shown only when a tick has passed";
    EXPECT_EQ(ReportIOProgress("Reading objects", 5, 10), 0);
    EXPECT_EQ(window_->Percent(), 50);
    EXPECT_STREQ(Status(), "Reading objects");
    const int32_t half = FilledPixels();
    EXPECT_NEAR(half, 150, 4) << "half of the 300-pixel bar";
    EXPECT_EQ(ReportIOProgress("Reading objects", 10, 10), 0);
    EXPECT_EQ(window_->Percent(), 100);
    EXPECT_GE(FilledPixels(), 290) << "100 % the whole bar";
    // The same count and text again: nothing to do.
    EXPECT_EQ(ReportIOProgress("Reading objects", 10, 10), 0);
    // A total of 0 is complete.
    EXPECT_EQ(ReportIOProgress("Done", 3, 0), 0);
    EXPECT_EQ(window_->Percent(), 100);

    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        (void)ReportIOProgress("Writing picture", 1, 2);
        window_->ForceUpdate();
        xtest::Pump(100);
        const RECT placed = platform::GetWindowRect(window_->DestWindow());
        const CiRect size = window_->HoElement()->Location();
        (void)uires::WritePng((std::string(dir) + "/ioprogress.png").c_str(),
                              GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height()));
    }
    EXPECT_EQ(ReportIOProgress(nullptr, 0, 0), 0);
    EXPECT_FALSE(window_->Visible());
    EXPECT_FALSE(ProgressWindowShown());
    EXPECT_EQ(function_->Modality(), 0u);
}

TEST_F(IOProgressDesktop, EscapeOrTheCancelButtonCancelsTheOperation)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    ASSERT_EQ(ReportIOProgress("Saving", 1, 100), 0);
    xtest::Pump(200);
    ASSERT_TRUE(window_->Visible());
    // Escape reaches the next report.
    input_.SetPumping(false);
    input_.Key(XK_Escape);
    int32_t answer = 0;
    for (int32_t i = 2; i < 200 && answer == 0; ++i) {
        answer = ReportIOProgress(i % 2 ? "Saving" : "Saving objects", i, 200);
        platform::WaitInput(10);
    }
    EXPECT_EQ(answer, 24);
    input_.SetPumping(true);
    (void)ReportIOProgress(nullptr, 0, 0);
    xtest::Pump(100);

    // A press on the cancel button, let go beside the window, hides it and cancels.
    ASSERT_EQ(ReportIOProgress("Saving", 1, 100), 0);
    xtest::Pump(200);
    ASSERT_TRUE(window_->Visible());
    const POINT p = CancelMiddle();
    input_.SetPumping(false);
    input_.Drag(p.x, p.y, p.x + 200, p.y + 150, 4);
    answer = 0;
    for (int32_t i = 2; i < 200 && answer == 0; ++i) {
        answer = ReportIOProgress(i % 2 ? "Saving" : "Saving objects", i, 200);
        platform::WaitInput(10);
    }
    input_.SetPumping(true);
    EXPECT_EQ(answer, 24);
    EXPECT_FALSE(window_->Visible());
}
