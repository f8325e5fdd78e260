// The preferences dialog on a real X server, driven as a person drives it: clicks on its options
// light them as the screen shows, Escape leaves the preferences record as it was, and Return
// stores the options clicked.

#include "quarn/palettes/PrefsDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/shell/Preferences.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

// Without an X server nothing below is built and the pointers stay null, so SetUp and TearDown
// both branch on onServer_ and the test must check for the server before it touches prefs_.
class PrefsDialogDesktop : public ApplSpoolTest {
protected:
    // A plain return here does not skip the test: gtest still runs its body.
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (!onServer_)
            return;
        platform::ResetWindowing();
        ApplSpoolTest::SetUp();
        // The test expects the values of the default record when the dialog first opens, so the
        // record is reset before CPrefs is built.
        SetDefaultPreferences();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = std::make_unique<CResourceEnv>(CFileSp((std::string(QUARN_DATA_DIR) + "/prefs.dat").c_str()),
                                              CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                              nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        // CPrefs is given plain pointers to the command function and the resource environment;
        // both stay owned by the fixture and have to outlive it.
        prefs_ = std::make_unique<CPrefs>(function_.get(), env_.get());
        ASSERT_TRUE(prefs_->IsValid());
        ASSERT_EQ(prefs_->Setup(), kNoErr);
        ASSERT_TRUE(prefs_->MoveTo(C2iVector(50, 40)));
    }
    void TearDown() override
    {
        if (!onServer_)
            return;
        // Taken down in the reverse of the order of building: the dialog goes before the
        // environment and the command function it was given.
        prefs_.reset();
        env_.reset();
        function_.reset();
        CAppl::Appl()->ReleaseResEnv();
        // The record is reached through free functions and is no member of the fixture, so what
        // Return stored is put back to the defaults here.
        SetDefaultPreferences();
        ApplSpoolTest::TearDown();
        platform::ResetWindowing();
    }
    // Opened as the menu command opens it: the record's values shown, then the message.
    void Open()
    {
        // Clicks that Escape dropped may still be lit in the dialog; reading the record again is
        // what makes a second opening show the stored values.
        prefs_->TakeFromPreferences();
        CUIMessage open(CUIMessage::kUIMsgNotify, CPrefs::kLayout, "", "", CUIMessage::kMsgGlobal);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(function_->SendUIMessage(&open), kStatusHandled);
        xtest::Pump(300);
        ASSERT_TRUE(prefs_->Visible());
    }
    // Only the top left corner is converted, then the size is added. With the client area at (50,
    // 40), an element at (10, 20) of 30 by 12 gives {60, 60, 90, 72}, and Click would press at
    // (75, 66).
    RECT OnDesktop(CElement* e)
    {
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        const POINT p = platform::ClientToScreen(prefs_->DestWindow(), POINT{r.left, r.top});
        return RECT{p.x, p.y, p.x + r.Width(), p.y + r.Height()};
    }
    // Takes the pixels from the X server's screen and not from the element, so a change of state
    // that was never drawn gives the same picture as before.
    std::vector<uint32_t> Shot(CElement* e)
    {
        const RECT r = OnDesktop(e);
        return GrabScreen(input_.Display(), r.left, r.top, r.right - r.left, r.bottom - r.top).argb;
    }
    void Click(CElement* e)
    {
        const RECT r = OnDesktop(e);
        input_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        xtest::Pump(150);
    }
    // Compares with exactly full opacity: an option drawn at any lower value counts as not lit.
    bool Lit(CPrefs::EOption option) { return prefs_->Option(option)->ImOpacity() == 1.0f; }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    // Destruction without TearDown's resets would also run from prefs_ up to function_, as members
    // go in reverse order of declaration; keep these three in this order.
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CPrefs> prefs_;
};

} // namespace

// Two rounds on one dialog: the first clicks options and leaves by Escape, the second opens it
// again, clicks another set and leaves by Return. The second round only proves something because
// the first left changed options behind.
TEST_F(PrefsDialogDesktop, ClickedOptionsLightEscapeKeepsTheRecordAndReturnStoresThem)
{
    XTEST_NEEDS_SERVER(input_);
    // A copy of every byte, so the comparison after Escape also notices a change in fields that no
    // option here touches.
    const std::vector<uint8_t> before(PreferencesRecord(), PreferencesRecord() + kPreferencesSize);
    Open();
    EXPECT_TRUE(Lit(CPrefs::kPrevState));
    EXPECT_FALSE(Lit(CPrefs::kCopySky));

    // A click lights its option on the screen; of a pair the other goes out.
    const std::vector<uint32_t> copySkyOff = Shot(prefs_->Option(CPrefs::kCopySky));
    // kDefState puts out kPrevState and kObjsInView goes with kObjsInWorldCenter, while kCopySky
    // is clicked with no partner checked.
    for (auto option : {CPrefs::kDefState, CPrefs::kCopySky, CPrefs::kObjsInView})
        Click(prefs_->Option(option));
    EXPECT_TRUE(Lit(CPrefs::kDefState));
    EXPECT_FALSE(Lit(CPrefs::kPrevState));
    EXPECT_TRUE(Lit(CPrefs::kCopySky));
    EXPECT_TRUE(Lit(CPrefs::kObjsInView));
    EXPECT_FALSE(Lit(CPrefs::kObjsInWorldCenter));
    xtest::Pump(150);
    EXPECT_NE(Shot(prefs_->Option(CPrefs::kCopySky)), copySkyOff) << "the lit option shows";
    // Writes a picture of the dialog only when the variable is set; it has to happen before Escape
    // hides the window, and its result does not affect the test.
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        const RECT placed = platform::GetWindowRect(prefs_->DestWindow());
        (void)uires::WritePng((std::string(dir) + "/prefs-clicked.png").c_str(),
                              GrabScreen(input_.Display(), placed.left, placed.top, placed.right - placed.left,
                                         placed.bottom - placed.top));
    }

    // Escape closes and stores nothing.
    input_.Key(XK_Escape);
    EXPECT_TRUE(xtest::PumpUntil([this] { return !prefs_->Visible(); })) << "Escape";
    EXPECT_EQ(std::vector<uint8_t>(PreferencesRecord(), PreferencesRecord() + kPreferencesSize), before);

    // Opened again it shows the record; Return stores what was clicked.
    Open();
    EXPECT_TRUE(Lit(CPrefs::kPrevState));
    EXPECT_FALSE(Lit(CPrefs::kCopySky));
    for (auto option : {CPrefs::kDefState, CPrefs::kImageWithScene, CPrefs::kPrevTexture, CPrefs::kCopySky})
        Click(prefs_->Option(option));
    input_.Key(XK_Return);
    EXPECT_TRUE(xtest::PumpUntil([this] { return !prefs_->Visible(); })) << "Return";
    // A stored 0 does not mean "not clicked": kImageWithScene was clicked and its word is 0, while
    // the clicked kCopySky is stored as 1.
    EXPECT_EQ(PrefWord(kPrefRestoreState), 0);
    EXPECT_EQ(PrefWord(kPrefImageWithScene), 0);
    EXPECT_EQ(PrefWord(kPrefDefaultTexture), 0);
    EXPECT_EQ(PrefByte(kPrefCopySky), 1);
    // kObjsInView was clicked only in the round that Escape ended, not in this one.
    EXPECT_EQ(PrefWord(kPrefObjectsInView), 0) << "left as it was";
    EXPECT_EQ(PrefByte(kPrefMultipleMonitors), 0) << "left as it was";
}
