// The delete-master dialog built from the compiled deletemaster.dat: its buttons answer, also to
// clicks sent through a real X server, and under a virtual X server it is shown and photographed.

#include "quarn/shell/DeleteMasterDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "ui/tests/HeadlessMonitor.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

// The name goes in without its extension. The file need not exist: one test asks for a missing one
// on purpose.
std::string DeleteMasterDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// Builds the dialog from its data file on a headless monitor. Each part is handed to the next, so
// the order in SetUp matters and TearDown runs it backwards.
class DeleteMasterDialogTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // Comes before the base class starts the application and is undone after the base class
        // has shut it down; the value returned here is what EndHeadlessMonitor needs.
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(DeleteMasterDataPath("system").c_str());
        // The application gets its own resources from system.dat, apart from the environment that
        // holds the dialog.
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = std::make_unique<CResourceEnv>(CFileSp(DeleteMasterDataPath("deletemaster").c_str()), CFile::kPermRead,
                                              CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                              nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        // A constructor cannot return an error code, so validity is asked for before the
        // environment is passed on.
        ASSERT_TRUE(env_->IsValid());
        dialog_ = std::make_unique<CDeleteMaster>(function_.get(), env_.get());
        ASSERT_TRUE(dialog_->IsValid());
    }
    void TearDown() override
    {
        // The dialog was given raw pointers to the other two, so it goes first. The resets are
        // explicit because the members' own destructors would run only after the resources and the
        // application were released.
        dialog_.reset();
        env_.reset();
        function_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }

    bool stubMonitor_ = true;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CDeleteMaster> dialog_;
};

} // namespace

TEST_F(DeleteMasterDialogTest, EachButtonAnswersAndEndsTheQuestion)
{
    // Setup comes before the look-up of buttons by name and before the dialog is shown.
    ASSERT_EQ(dialog_->Setup(), kNoErr);
    for (const char* name : {"delete all", "delete only master", "cancel"}) {
        // Cleared on each pass, so a button found earlier cannot hide a missing one. The checks do
        // not stop the test, so one run reports every missing name.
        CElement* found = nullptr;
        EXPECT_EQ(dialog_->HoElement()->FindByPathName(name, found), kNoErr) << name;
        EXPECT_NE(found, nullptr) << name;
    }
    struct {
        const char* button;
        CDeleteMaster::EAnswer answer;
    } cases[] = {
        {"delete all", CDeleteMaster::kDeleteAll},
        {"delete only master", CDeleteMaster::kKeepInstances},
        {"cancel", CDeleteMaster::kCancel},
    };
    for (const auto& c : cases) {
        // Stands in for a button press: the message carries the button's name and needs no pointer
        // or window event.
        CUIMessage pressed(CUIMessage::kUIMsgNotify, c.button, "", "", CUIMessage::kMsgLocal);
        // Hidden, the dialog leaves the buttons of the same names to their windows.
        (void)dialog_->Hide();
        // The same message is sent twice and only visibility differs: hidden, the dialog answers
        // kNoErr and leaves it alone; shown, it answers kStatusHandled and keeps the answer.
        EXPECT_EQ(dialog_->DispatchUIMessage(&pressed), kNoErr) << c.button;
        // Shown again for each case, since an answer ends the question.
        ASSERT_TRUE(dialog_->Show(true));
        EXPECT_EQ(dialog_->DispatchUIMessage(&pressed), kStatusHandled) << c.button;
        EXPECT_EQ(dialog_->Answer(), c.answer) << c.button;
    }
    // Any other message is the window's own.
    CUIMessage other(CUIMessage::kUIMsgNotify, "delete master", "", "", CUIMessage::kMsgLocal);
    // The name is not that of a button, so the dialog must not claim the message.
    EXPECT_NE(dialog_->DispatchUIMessage(&other), kStatusHandled);
}

TEST_F(DeleteMasterDialogTest, ADialogThatCannotBeBuiltCancels)
{
    CResourceEnv missing(CFileSp(DeleteMasterDataPath("no such file").c_str()), CFile::kPermRead,
                         CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                         CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    // With no dialog to ask, the answer falls back to kCancel and not to one that would let the
    // deletion go ahead.
    EXPECT_EQ(AskDeleteMaster(function_.get(), &missing), CDeleteMaster::kCancel);
    // This one has the valid environment, so the failure comes from the null argument.
    CDeleteMaster wrong(function_.get(), env_.get());
    EXPECT_NE(wrong.SetupDialog(nullptr), kNoErr);
}

// Run by CTest under xvfb-run with SDL's X11 driver: the dialog photographed into QUARN_SHOT_DIR.
TEST_F(DeleteMasterDialogTest, ScreenshotOfTheDialog)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    // Without the directory the display is not even opened, so one null check covers both reasons
    // to skip.
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    ASSERT_TRUE(dialog_->MoveTo(C2iVector(40, 30)));
    ASSERT_EQ(dialog_->Setup(), kNoErr);
    ASSERT_TRUE(dialog_->Show(true));
    const CiRect size = dialog_->HoElement()->Location();
    // Twenty passes of 25 ms give the window at least half a second to appear and paint, with
    // input handled and the dialog repainted on each pass.
    for (int k = 0; k < 20; ++k) {
        platform::PollInput();
        (void)dialog_->Repaint(nullptr);
        // Waits until the server has worked through the requests sent so far; False keeps the
        // waiting events in the queue.
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The position is asked for and not taken as the 40, 30 from above, since a window manager may
    // place the window elsewhere.
    const RECT placed = platform::GetWindowRect(dialog_->DestWindow());
    const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
    // One entry per pixel is expected, so a failed or clipped grab shows up here. The cast makes
    // the product a size_t before it can overflow an int.
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng((std::string(dir) + "/delete-master.png").c_str(), shot));
    (void)dialog_->Hide();
    XCloseDisplay(display);
}

namespace {

// Builds the same dialog on a real X server in place of the headless monitor, so that clicks
// travel the way a user's do.
class DeleteMasterDesktop : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // On failure why_ receives the reason. SetUp then returns without building anything, and
        // the test body must check onServer_ itself before it touches the dialog.
        onServer_ = xtest::UseXServer(why_);
        if (!onServer_)
            return;
        // Drops earlier windowing state before the application starts on this server; TearDown
        // does it again once the dialog is gone, for the tests that follow.
        platform::ResetWindowing();
        ApplSpoolTest::SetUp();
        CFileSp system(DeleteMasterDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = std::make_unique<CResourceEnv>(CFileSp(DeleteMasterDataPath("deletemaster").c_str()), CFile::kPermRead,
                                              CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                              nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        dialog_ = std::make_unique<CDeleteMaster>(function_.get(), env_.get());
        ASSERT_TRUE(dialog_->IsValid());
        ASSERT_EQ(dialog_->Setup(), kNoErr);
    }
    void TearDown() override
    {
        // SetUp stopped before the base class was set up, so there is nothing to take down.
        if (!onServer_)
            return;
        dialog_.reset();
        env_.reset();
        function_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        platform::ResetWindowing();
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CDeleteMaster> dialog_;
};

} // namespace

TEST_F(DeleteMasterDesktop, EachButtonAnswersAClick)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    // Faking clicks needs an extension that a server may lack, so this is a second and separate
    // reason to skip.
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    struct {
        const char* button;
        CDeleteMaster::EAnswer answer;
    } cases[] = {
        {"delete all", CDeleteMaster::kDeleteAll},
        {"delete only master", CDeleteMaster::kKeepInstances},
        {"cancel", CDeleteMaster::kCancel},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(dialog_->MoveTo(C2iVector(60, 50)));
        ASSERT_TRUE(dialog_->Show(true));
        // Lets the window appear and handle its events first; a click sent too early would miss
        // it.
        xtest::Pump(300);
        CElement* found = nullptr;
        ASSERT_EQ(dialog_->HoElement()->FindByPathName(c.button, found), kNoErr) << c.button;
        const CiRect r = found->Translate(found->LocalLocation(), nullptr);
        // Aims at the middle of the button, first within the window and then on the screen. A
        // button from 10 to 90 has its middle at 50, which is 110 on the screen if the window's
        // client area starts at 60.
        const POINT at = platform::ClientToScreen(dialog_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        input_.Click(at.x, at.y);
        xtest::Pump(200);
        // The click itself returns nothing, so the dialog's answer is the proof that it arrived at
        // the right button.
        EXPECT_EQ(dialog_->Answer(), c.answer) << c.button;
        (void)dialog_->Hide();
    }
}
