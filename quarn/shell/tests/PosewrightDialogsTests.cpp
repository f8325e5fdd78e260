// The two dialogs of the link to the figure-posing program, built from their compiled layouts:
// the choice between two installations and the start time of a received animation.

#include "quarn/shell/PosewrightStart.h"
#include "quarn/shell/TvAnimeImporter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "ui/tests/HeadlessMonitor.h"

namespace {

// Joins the data directory given by QUARN_DATA_DIR, the name and ".dat": "system" gives
// QUARN_DATA_DIR/system.dat.
std::string PoseDialogData(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// Runs the dialogs on a headless monitor by handing them messages directly. The fixture owns the
// function object and the resource environments that the dialogs are built from; a dialog itself
// is a local of the test body, so it is gone before TearDown frees what it was given.
class PosewrightDialogsTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // The monitor has to be in place before the base fixture sets up. The result is kept
        // because EndHeadlessMonitor wants it back.
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(PoseDialogData("system").c_str());
        // A failed assertion leaves SetUp at once and the test body is not run, but TearDown still
        // is, so it must cope with function_ being null.
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
    }
    void TearDown() override
    {
        // Released in the reverse order of building: the layouts' environments go before the
        // application's own one and before the base fixture is torn down.
        envs_.clear();
        function_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    // Opens the named layout file for reading and keeps it in envs_. The pointer returned is good
    // until TearDown; further calls may grow the vector, but the environments stay where they are
    // because it holds pointers.
    CResourceEnv* Env(const char* name)
    {
        envs_.push_back(std::make_unique<CResourceEnv>(
            CFileSp(PoseDialogData(name).c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
            CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
            CResourceEnv::kTablePriority, true));
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_TRUE(envs_.back()->IsValid()) << name;
        return envs_.back().get();
    }
    // Builds the message a pressed button would send: the button's name and the group it belongs
    // to. Callers store it in a variable because DispatchUIMessage takes its address.
    static CUIMessage Pressed(const char* name, const char* group)
    {
        return CUIMessage(CUIMessage::kUIMsgNotify, name, "", group, CUIMessage::kMsgLocal);
    }

    bool stubMonitor_ = true;
    std::unique_ptr<CUICmFunction> function_;
    std::vector<std::unique_ptr<CResourceEnv>> envs_;
};

} // namespace

// With both installations the 32-bit one is chosen first; "ok" reads the radio back, "cancel"
// answers 24; a missing installation leaves the other chosen.
TEST_F(PosewrightDialogsTest, TheChoiceDialogOffersTheInstallationsThere)
{
    CChoosePosewright dialog(function_.get(), Env("chooseposewright"));
    ASSERT_TRUE(dialog.IsValid());
    ASSERT_EQ(dialog.Setup(), kNoErr);
    EXPECT_EQ(CChoosePosewright::sProgramChooser, &dialog);

    // The installations are given as bits, 1 for the 32-bit one and 2 for the 64-bit one, so 3
    // means both. Choice answers with the same numbers.
    dialog.SetInstallations(3);
    ASSERT_TRUE(dialog.Show(true));
    EXPECT_EQ(dialog.Choice(), 1);
    CUIMessage ok = Pressed("ok", "choose posewright");
    EXPECT_EQ(dialog.DispatchUIMessage(&ok), kNoErr);
    EXPECT_EQ(dialog.Result(), kNoErr);
    EXPECT_EQ(dialog.Choice(), 1);

    // The same dialog is used again with the choice still at 1 from the first round, so the 2
    // expected below shows that the old choice does not survive when its installation is missing.
    dialog.SetInstallations(2);
    ASSERT_TRUE(dialog.Show(true));
    EXPECT_EQ(dialog.Choice(), 2) << "only the 64-bit one is there";
    EXPECT_EQ(dialog.DispatchUIMessage(&ok), kNoErr);
    EXPECT_EQ(dialog.Choice(), 2);

    // Result still holds kNoErr from the last "ok", so the check after "cancel" proves that it is
    // replaced.
    ASSERT_TRUE(dialog.Show(true));
    CUIMessage cancel = Pressed("cancel", "choose posewright");
    EXPECT_EQ(dialog.DispatchUIMessage(&cancel), kStatusCancelled);
    EXPECT_EQ(dialog.Result(), kStatusCancelled);
}

// The four fields keep their ranges (rewritten with a beep), and the start frame comes from them.
TEST_F(PosewrightDialogsTest, TheAnimationStartKeepsItsRangesAndGivesTheStartFrame)
{
    CTvAnimeImporter dialog(function_.get(), Env("importposewright"));
    ASSERT_TRUE(dialog.IsValid());
    ASSERT_EQ(dialog.Setup(), kNoErr);
    // The rate sets the upper end of the frame field: at 30 frames a second the last frame is 29,
    // which the table below relies on.
    dialog.SetFramesPerSecond(30);
    CUIMessage open = Pressed(CTvAnimeImporter::kLayout, "doc window");
    EXPECT_EQ(dialog.DispatchUIMessage(&open), kStatusHandled);
    EXPECT_TRUE(dialog.IsOpen());

    // Values beyond an end come back as that end (1000 as 999, -5 as 0), while values on an end,
    // 999 and 0, must pass unchanged.
    const struct {
        CTvAnimeImporter::EField field;
        int32_t typed;
        int32_t kept;
    } cases[] = {
        {CTvAnimeImporter::kHour, 1000, 999}, {CTvAnimeImporter::kHour, -5, 0},
        {CTvAnimeImporter::kHour, 999, 999},  {CTvAnimeImporter::kMinute, 60, 59},
        {CTvAnimeImporter::kFrame, 30, 29},   {CTvAnimeImporter::kSecond, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_NE(dialog.Field(c.field), nullptr);
        (void)dialog.Field(c.field)->SetInt(c.typed);
        // No key is pressed here, so the test itself asks the dialog to take the field. Both the
        // stored value and the number shown are then compared.
        dialog.TakeField(c.field);
        EXPECT_EQ(dialog.Value(c.field), c.kept) << c.typed;
        EXPECT_EQ(int32_t(dialog.Field(c.field)->GetNumber()), c.kept) << "the field is rewritten";
    }
    // One hour, 2 minutes, 3 seconds and frame 4. The loop casts its index to EField, so the
    // values must stand in the order of that enumeration, and kFields must not exceed the four
    // entries.
    const int32_t values[4] = {1, 2, 3, 4};
    for (int32_t i = 0; i < CTvAnimeImporter::kFields; ++i)
        (void)dialog.Field(CTvAnimeImporter::EField(i))->SetInt(values[i]);
    // TakeField is not called for these numbers; the start frame must come out right from "ok"
    // alone: 3723 seconds at 30 frames, plus 4, is 111694.
    CUIMessage ok = Pressed("ok", CTvAnimeImporter::kLayout);
    EXPECT_EQ(dialog.DispatchUIMessage(&ok), kStatusHandled);
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(dialog.StartFrame(), (3600 + 120 + 3) * 30 + 4);
}

// ---- On a real X server -----------------------------------------------------------------------

// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

// Drives the animation dialog with real clicks and keys on an X server. Without a server SetUp
// stops early, TearDown does nothing and the tests skip themselves, giving why_ as the reason.
class PosewrightDialogsDesktop : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (!onServer_)
            return;
        // Windowing is reset before the base fixture starts and again after it has ended, so both
        // resets enclose everything the dialog does on the server.
        platform::ResetWindowing();
        ApplSpoolTest::SetUp();
        CFileSp system(PoseDialogData("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = std::make_unique<CResourceEnv>(CFileSp(PoseDialogData("importposewright").c_str()), CFile::kPermRead,
                                              CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                              nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        dialog_ = std::make_unique<CTvAnimeImporter>(function_.get(), env_.get());
        ASSERT_TRUE(dialog_->IsValid());
        ASSERT_EQ(dialog_->Setup(), kNoErr);
    }
    void TearDown() override
    {
        if (!onServer_)
            return;
        // The dialog was built with plain pointers to the function and the environment, so it goes
        // first. Leaving this to the members' destructors would be too late, as the base fixture
        // is torn down before they run.
        dialog_.reset();
        env_.reset();
        function_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        platform::ResetWindowing();
    }
    // Finds an element by its path name and returns its centre in screen coordinates, which the
    // simulated clicks need: edges at 100 and 140 give 120, then the window's position is added.
    POINT Middle(const char* name)
    {
        CElement* found = nullptr;
        EXPECT_EQ(dialog_->HoElement()->FindByPathName(name, found), kNoErr) << name;
        const CiRect r = found->Translate(found->LocalLocation(), nullptr);
        return platform::ClientToScreen(dialog_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // The dialog opened by its message, at 30 frames a second.
    void OpenAt30FramesASecond()
    {
        dialog_->SetFramesPerSecond(30);
        ASSERT_TRUE(dialog_->MoveTo(C2iVector(60, 50)));
        CUIMessage open(CUIMessage::kUIMsgNotify, CTvAnimeImporter::kLayout, "", "doc window", CUIMessage::kMsgLocal);
        ASSERT_EQ(dialog_->DispatchUIMessage(&open), kStatusHandled);
        xtest::Pump(300);
    }
    // Clicks the field to give it the focus, clears it and types the text. The dialog must already
    // be open, and the pumping lets it handle the click before the keys arrive.
    void TypeInto(const char* field, const char* text)
    {
        const POINT p = Middle(field);
        input_.Click(p.x, p.y);
        xtest::Pump(150);
        // Six backspaces are enough for the short numbers used here; a longer one would leave
        // digits beside the new text.
        for (int i = 0; i < 6; ++i)
            input_.Key(XK_BackSpace);
        input_.Type(text);
        xtest::Pump(150);
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CTvAnimeImporter> dialog_;
};

} // namespace

// Typed into the fields and confirmed with a click on "ok": an hour of 1000 comes back as 999, a
// minute of 60 as 59, and the start frame counts the kept values.
TEST_F(PosewrightDialogsDesktop, TypedTimesAreKeptInTheirRangesAndGiveTheStartFrame)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    OpenAt30FramesASecond();
    TypeInto("text start hour", "1000");
    TypeInto("text start minute", "60");
    TypeInto("text start second", "3");
    // This is the last field typed into, so no click on another field follows it; the click on
    // "ok" must bring its value in.
    TypeInto("text start frame", "4");
    const POINT ok = Middle("ok");
    input_.Click(ok.x, ok.y);
    xtest::Pump(300);
    EXPECT_FALSE(dialog_->IsOpen());
    EXPECT_EQ(dialog_->Value(CTvAnimeImporter::kHour), 999);
    EXPECT_EQ(dialog_->Value(CTvAnimeImporter::kMinute), 59);
    EXPECT_EQ(int32_t(dialog_->Field(CTvAnimeImporter::kHour)->GetNumber()), 999) << "the field shows the kept value";
    // 3 + 3540 + 3596400 seconds is 3599943, which at 30 frames a second plus 4 gives 107998294.
    // The typed 1000 and 60 would give a larger number.
    EXPECT_EQ(dialog_->StartFrame(), (3 + 59 * 60 + 999 * 3600) * 30 + 4);
}

// The arrows step a field by 1 whatever the modifiers and the number becomes the typed value;
// Tab walks the four fields and Shift+Tab goes back, the reached field kept as the current one.
TEST_F(PosewrightDialogsDesktop, TheArrowsStepByOneAndTabWalksTheFields)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    OpenAt30FramesASecond();
    TypeInto("text start second", "7");
    // The second argument holds Shift down. The plain Down below undoes the step, 7 to 8 and back
    // to 7, so both ways of pressing are seen to move by 1.
    input_.Key(XK_Up, true);
    xtest::Pump(100);
    EXPECT_EQ(int32_t(dialog_->Field(CTvAnimeImporter::kSecond)->GetNumber()), 8) << "Shift steps by 1 here";
    EXPECT_EQ(dialog_->TypedValue(), 8);
    input_.Key(XK_Down);
    xtest::Pump(100);
    EXPECT_EQ(dialog_->TypedValue(), 7);

    // The arrows left the focus on the seconds, so the first Tab reaches the frames and the second
    // wraps round to the hours.
    input_.Key(XK_Tab);
    xtest::Pump(100);
    EXPECT_TRUE(dialog_->Field(CTvAnimeImporter::kFrame)->WindowHasFocus());
    EXPECT_STREQ(dialog_->CurrentFieldElement()->Name(), "text start frame");
    input_.Key(XK_Tab);
    xtest::Pump(100);
    EXPECT_TRUE(dialog_->Field(CTvAnimeImporter::kHour)->WindowHasFocus()) << "past the last comes the first";
    // Going back from the hours crosses the same end the other way and lands on the frames again.
    input_.Key(XK_Tab, true);
    xtest::Pump(100);
    EXPECT_TRUE(dialog_->Field(CTvAnimeImporter::kFrame)->WindowHasFocus());
}
