// The document window's progress line of an animation render, from the window's own format in
// its resource file to the time palette's progress text.

#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "quarn/animui/TimePalette.h"

namespace {

std::unique_ptr<CResourceEnv> DocWindowRenderProgressEnv(const char* name)
{
    const std::string path = std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
    return std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                          CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                                          &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
}

class DocWindowRenderProgressTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        commands_ = std::make_unique<CUICmFunction>();
        windowEnv_ = DocWindowRenderProgressEnv("docwindow");
        paletteEnv_ = DocWindowRenderProgressEnv("timepalette");
        ASSERT_TRUE(windowEnv_->IsValid());
        ASSERT_TRUE(paletteEnv_->IsValid());
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), windowEnv_.get()), kNoErr);
        palette_ = std::make_unique<CTimePalette>(commands_.get(), paletteEnv_.get(), CCanvas::EStyle(0x80000000u));
        ASSERT_EQ(palette_->SetupDialog(paletteEnv_.get()), kNoErr);
        ASSERT_EQ(CTimePalette::sTimePalette, palette_.get());
        ASSERT_NE(palette_->ProgressText(), nullptr);
    }
    void TearDown() override
    {
        palette_.reset();
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        paletteEnv_.reset();
        windowEnv_.reset();
        commands_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
    }

    std::string Shown() const
    {
        const char* text = palette_->ProgressText()->TxString();
        return text ? text : "";
    }

    std::unique_ptr<CUICmFunction> commands_;
    std::unique_ptr<CResourceEnv> windowEnv_;
    std::unique_ptr<CResourceEnv> paletteEnv_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CTimePalette> palette_;
};

} // namespace

TEST_F(DocWindowRenderProgressTest, TheLineShowsFramesDoneAndTheRemainingTimeInTheTimePalette)
{
    w3dCAnimManager& clock = window_->Document().Clock();
    clock.SetPlayStartFrame(10);
    clock.SetPlayEndFrame(19);
    // Started just after a second begins, so that the lines below all see 0 seconds elapsed.
    for (const uint32_t s = CTimer::Seconds(); CTimer::Seconds() == s;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    window_->RenderTimer().RememberSeconds();
    struct SCase {
        uint32_t current;
        const char* expected;  // the remaining time is 0 when no second has passed
    };
    // The window's own format, and the "special text" list's text before two frames are done.
    for (const SCase c : {SCase{10, "0:00:00 elapsed, Calculating... left - frame 1 of 10 (10%)"},
                          SCase{5, "0:00:00 elapsed, Calculating... left - frame 0 of 10 (0%)"},
                          SCase{14, "0:00:00 elapsed, 0:00:00 left - frame 5 of 10 (50%)"}}) {
        clock.SetCurrentFrame(c.current);
        EXPECT_EQ(window_->ShowRenderProgress(), c.expected) << c.current;
        EXPECT_EQ(Shown(), c.expected) << c.current;
    }

    // The tick shows the line at most once a second.
    clock.SetCurrentFrame(19);
    EXPECT_EQ(CDocWindow::RenderProgressTick(reinterpret_cast<intptr_t>(window_), nullptr, nullptr), 0);
    const std::string last = Shown();
    EXPECT_NE(last.find("frame 10 of 10"), std::string::npos) << last;
    clock.SetCurrentFrame(12);
    EXPECT_EQ(CDocWindow::RenderProgressTick(reinterpret_cast<intptr_t>(window_), nullptr, nullptr), 0);
    EXPECT_EQ(Shown(), last) << "within the second";
}
