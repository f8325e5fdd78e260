// The preset library dialogs built from their compiled resource files: every element they look
// up is found, their buttons close them with the right answer, an empty category name is
// refused, the delete reply goes out once, Tab walks the fields, a name typed and clicks sent
// through a real X server reach them, and under a virtual X server each is shown and
// photographed.

#include "quarn/controls/PresetDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/GuiFont.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/controls/EditControl.h"
#include "ui/tests/HeadlessMonitor.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

// Takes the name without its extension; the folder is fixed when the test is built.
std::string PresetDialogsDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// The owner's message function: keeps what the dialogs send it.
class CPresetDialogsOwner : public CUICmFunction {
public:
    // One entry per message, as name/group, for example "presets gone/delete preset".
    std::vector<std::string> heard;
    int32_t SendUIMessage(const CUIMessage* message) override
    {
        // A null message is not recorded but still goes on to the base class, whose result is
        // returned unchanged, so listening does not alter what the dialogs get back.
        if (message)
            heard.push_back(std::string(message->IDName()) + "/" + message->IDGroup());
        return CUICmFunction::SendUIMessage(message);
    }
};

// Counts its beeps instead of sounding them.
template <class TDialog>
class TPresetDialogsQuiet : public TDialog {
public:
    using TDialog::TDialog;
    // Lets a test tell a refused press from an accepted one without sound.
    int beeps = 0;

protected:
    void Beep() override { ++beeps; }
};

// Gives each test an application with its system resources, an owner that records messages, and
// helpers that open dialogs and press their buttons by message alone. The dialogs are locals of
// the test bodies, so they are gone before TearDown releases the environments and the owner they
// point to.
class PresetDialogsTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // The monitor is begun before the application and ended after it, so the application lives
        // wholly inside it. The returned flag has to go back to EndHeadlessMonitor.
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(PresetDialogsDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CPresetDialogsOwner>();
    }
    void TearDown() override
    {
        // Releases in the reverse order of creation: the dialog files first, then the owner, then
        // the system resources, and the application last.
        envs_.clear();
        function_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    // Opens a new environment on every call, even for a file already open, and keeps it until
    // TearDown. The returned pointer stays good as more are opened, because the vector holds
    // pointers and not the environments themselves.
    CResourceEnv* Env(const char* file)
    {
        envs_.push_back(std::make_unique<CResourceEnv>(
            CFileSp(PresetDialogsDataPath(file).c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
            CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
            CResourceEnv::kTablePriority, true));
        return envs_.back().get();
    }
    static void ExpectNames(CPresetDialog& dialog, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            // Reset for each name, so an element found earlier cannot hide one that is missing.
            // The checks do not stop the loop, and one run lists every missing name.
            CElement* found = nullptr;
            EXPECT_EQ(dialog.HoElement()->FindByPathName(name, found), kNoErr) << name;
            EXPECT_NE(found, nullptr) << name;
        }
    }
    // The open request, as an owner sends it.
    static int32_t Open(CPresetDialog& dialog)
    {
        CUIMessage open(CUIMessage::kUIMsgNotify, dialog.LayoutName(), "", "owner", CUIMessage::kMsgLocal);
        return dialog.DispatchUIMessage(&open);
    }
    // Sends the button's message straight to the dialog, with no mouse or window system involved.
    // The dialog's layout name stands where Open puts "owner".
    static int32_t Press(CPresetDialog& dialog, const char* button)
    {
        CUIMessage pressed(CUIMessage::kUIMsgNotify, button, "", dialog.LayoutName(), CUIMessage::kMsgLocal);
        return dialog.DispatchUIMessage(&pressed);
    }

    // What BeginHeadlessMonitor returned, kept for the matching call in TearDown.
    bool stubMonitor_ = true;
    std::unique_ptr<CPresetDialogsOwner> function_;
    std::vector<std::unique_ptr<CResourceEnv>> envs_;
};

} // namespace

TEST_F(PresetDialogsTest, EveryDialogFindsItsElements)
{
    CAddCategory category(function_.get(), Env("addcategory"));
    ASSERT_EQ(category.Setup(), kNoErr);
    ExpectNames(category, {"ok", "cancel", "add category names"});
    EXPECT_NE(category.NameField(), nullptr);
    CDeletePreset preset(function_.get(), Env("deletepreset"));
    ASSERT_EQ(preset.Setup(), kNoErr);
    ExpectNames(preset, {"delete", "cancel"});
    CDelCategory delCategory(function_.get(), Env("deletecategory"));
    ASSERT_EQ(delCategory.Setup(), kNoErr);
    ExpectNames(delCategory, {"delete", "cancel"});
    CAddPreset add(function_.get(), Env("addpreset"));
    ASSERT_EQ(add.Setup(), kNoErr);
    ExpectNames(add, {"ok", "cancel", "preset preview", "wide preset preview", "preset name", "preset description"});
    EXPECT_NE(add.NameField(), nullptr);
    EXPECT_NE(add.DescriptionField(), nullptr);
    // Before any focus step the name field is the one to receive the keys; a later test shows that
    // this answer follows the focus.
    EXPECT_EQ(add.FocusOnOpen(), add.NameField());
    // The wrong layout file: the set-up fails and the dialog answers cancel without showing.
    CDeletePreset wrong(function_.get(), Env("addcategory"));
    // The add-category layout has "ok" and "cancel", while this dialog looks for "delete".
    EXPECT_NE(wrong.Setup(), kNoErr);
    EXPECT_EQ(wrong.Ask(), EPresetDialogAnswer::kCancel);
    // The owners find the files in the data folder beside the program.
    EXPECT_NE(OpenPresetDialogResources("addpreset"), nullptr);
    EXPECT_EQ(OpenPresetDialogResources("no such dialog"), nullptr);
}

TEST_F(PresetDialogsTest, HiddenDialogsIgnoreMessagesAndButtonsCloseWithTheirAnswer)
{
    TPresetDialogsQuiet<CDelCategory> dialog(function_.get(), Env("deletecategory"));
    ASSERT_EQ(dialog.Setup(), kNoErr);
    // The dialog has not been opened yet, so the press changes nothing and the answer stays at its
    // starting value, cancel.
    EXPECT_EQ(Press(dialog, "delete"), kNoErr);
    EXPECT_EQ(dialog.Answer(), EPresetDialogAnswer::kCancel);
    // The owner's count is compared with its value before the first opening, not with zero. Since
    // this is taken once for both cases, a level left over from the first would fail the second.
    const uint32_t before = function_->Modality();
    struct {
        const char* button;
        // The two buttons differ in their result code as well: cancel reports the message as
        // handled, delete returns kNoErr.
        int32_t result;
        EPresetDialogAnswer answer;
    } cases[] = {
        {"cancel", kStatusHandled, EPresetDialogAnswer::kCancel},
        {"delete", kNoErr, EPresetDialogAnswer::kAccept},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Open(dialog), kStatusHandled) << c.button;
        EXPECT_TRUE(dialog.Visible());
        EXPECT_EQ(function_->Modality(), before + 1);
        EXPECT_EQ(Press(dialog, c.button), c.result) << c.button;
        EXPECT_EQ(dialog.Answer(), c.answer) << c.button;
        EXPECT_FALSE(dialog.Visible()) << c.button;
        EXPECT_EQ(function_->Modality(), before) << c.button;
    }
}

TEST_F(PresetDialogsTest, TheDeleteReplyIsSentOnceAndOnlyAfterDelete)
{
    CDeletePreset dialog(function_.get(), Env("deletepreset"));
    ASSERT_EQ(dialog.Setup(), kNoErr);
    dialog.SetReplyText("presets gone");
    ASSERT_EQ(Open(dialog), kStatusHandled);
    (void)Press(dialog, "cancel");
    // Cancelling keeps the reply text, so it is still there for the next opening.
    EXPECT_EQ(dialog.ReplyText(), "presets gone");
    // Forgets what was heard during the cancelled opening; the tally below covers the two deletes
    // only.
    function_->heard.clear();
    ASSERT_EQ(Open(dialog), kStatusHandled);
    EXPECT_EQ(Press(dialog, "delete"), kNoErr);
    EXPECT_TRUE(dialog.ReplyText().empty());
    // The first delete used up the reply text and none is set again, so this second delete must
    // close with accept and send no reply.
    ASSERT_EQ(Open(dialog), kStatusHandled);
    EXPECT_EQ(Press(dialog, "delete"), kNoErr);
    EXPECT_EQ(dialog.Answer(), EPresetDialogAnswer::kAccept);
    int replies = 0;
    for (const std::string& heard : function_->heard)
        replies += heard == "presets gone/delete preset";
    EXPECT_EQ(replies, 1);
}

TEST_F(PresetDialogsTest, AnEmptyCategoryNameBeepsAndKeepsTheDialogOpen)
{
    TPresetDialogsQuiet<CAddCategory> dialog(function_.get(), Env("addcategory"));
    ASSERT_EQ(dialog.Setup(), kNoErr);
    ASSERT_EQ(Open(dialog), kStatusHandled);
    // The refused press returns kNoErr just like the accepted one further down, so only the beep
    // and the dialog staying visible tell them apart.
    EXPECT_EQ(Press(dialog, "ok"), kNoErr);
    EXPECT_EQ(dialog.beeps, 1);
    EXPECT_TRUE(dialog.Visible());
    // The text goes directly into the field's window, so no keyboard input is needed here.
    ASSERT_TRUE(CEditControl::SetText(dialog.NameField()->Window(), "Evening"));
    EXPECT_EQ(Press(dialog, "ok"), kNoErr);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_EQ(dialog.Answer(), EPresetDialogAnswer::kAccept);
    // GetName writes into the caller's buffer; the name stays readable after the dialog has
    // closed.
    char name[256] = {};
    dialog.GetName(name);
    EXPECT_STREQ(name, "Evening");
    // The next opening starts from an empty name.
    BeginPresetNameEdit(dialog);
    EXPECT_EQ(dialog.Name(), "");
    EXPECT_EQ(dialog.FocusOnOpen(), dialog.NameField());
}

TEST_F(PresetDialogsTest, AddPresetTextsTabWrappingAndPreviewWithoutScene)
{
    CAddPreset dialog(function_.get(), Env("addpreset"));
    ASSERT_EQ(dialog.Setup(), kNoErr);
    // The description comes first and the name second, as the read-back below confirms. Both can
    // be set and read before the dialog is opened.
    dialog.SetTexts("A long description", "Dusk");
    CPresetDescription read;
    dialog.ReadTexts(&read);
    EXPECT_EQ(read.Name(), "Dusk");
    EXPECT_EQ(read.Text(), "A long description");
    ASSERT_EQ(Open(dialog), kStatusHandled);
    EXPECT_TRUE(dialog.NameField()->IsFocused());
    // Tab from the last field wraps to the first, Shift+Tab from the first to the last.
    dialog.StepFocus(false);
    EXPECT_TRUE(dialog.DescriptionField()->IsFocused());
    EXPECT_FALSE(dialog.NameField()->IsFocused());
    dialog.StepFocus(false);
    EXPECT_TRUE(dialog.NameField()->IsFocused());
    // With two fields a step either way from the name lands on the description; this one checks
    // that going back from the first field wraps instead of stopping.
    dialog.StepFocus(true);
    EXPECT_TRUE(dialog.DescriptionField()->IsFocused());
    // The field to focus is now the one that last held the focus, no longer the name field.
    EXPECT_EQ(dialog.FocusOnOpen(), dialog.DescriptionField());
    // Without a preview scene a preview click and a draw step do nothing.
    EXPECT_EQ(Press(dialog, "preset preview"), kStatusHandled);
    EXPECT_EQ(dialog.DrawPreview(), kNoErr);
    EXPECT_EQ(Press(dialog, "ok"), kNoErr);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_EQ(dialog.Preview(), nullptr);
}

// Run by CTest under xvfb-run with SDL's X11 driver: each dialog photographed into QUARN_SHOT_DIR.
TEST_F(PresetDialogsTest, ScreenshotOfEachDialog)
{
    // Without the variable no display is opened, and the test is skipped the same way as when the
    // X server cannot be reached.
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    CAddPreset add(function_.get(), Env("addpreset"));
    CAddCategory category(function_.get(), Env("addcategory"));
    CDeletePreset preset(function_.get(), Env("deletepreset"));
    CDelCategory delCategory(function_.get(), Env("deletecategory"));
    struct {
        CPresetDialog* dialog;
        const char* file;
    } shots[] = {{&add, "add-preset"}, {&category, "add-category"}, {&preset, "delete-preset"},
                 {&delCategory, "delete-category"}};
    for (const auto& shot : shots) {
        CPresetDialog& dialog = *shot.dialog;
        // The position is set before Setup, and the grab later asks the window where it really is
        // instead of relying on these numbers.
        ASSERT_TRUE(dialog.MoveTo(C2iVector(40, 30)));
        ASSERT_EQ(dialog.Setup(), kNoErr);
        if (&dialog == &add)
            add.SetTexts("Warm evening light with a few high clouds.", "Evening");
        ASSERT_EQ(Open(dialog), kStatusHandled);
        const CiRect size = dialog.HoElement()->Location();
        // Twenty rounds of 25 ms give the window about half a second to appear and be painted.
        // Input is polled in every round, and XSync waits until the server has dealt with this
        // connection's requests.
        for (int k = 0; k < 20; ++k) {
            platform::PollInput();
            (void)dialog.Repaint(nullptr);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // The origin comes from the window on the screen, the size from the layout.
        const RECT placed = platform::GetWindowRect(dialog.DestWindow());
        const uires::SPixels pixels = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
        // An incomplete grab stops the test here, before a picture is written from it.
        ASSERT_EQ(pixels.argb.size(), size_t(size.Width()) * size.Height());
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/" + shot.file + ".png").c_str(), pixels));
        (void)Press(dialog, "cancel");
    }
    XCloseDisplay(display);
}

namespace {

// Runs the dialogs against a real X server with synthetic mouse and keyboard input. When no server
// can be used, SetUp leaves the application unbuilt and the tests skip with the reason in why_.
class PresetDialogsDesktop : public PresetDialogsTest {
protected:
    void SetUp() override
    {
        // Has to come first, because the base set-up already creates the application.
        onServer_ = xtest::UseXServer(why_);
        if (onServer_)
            PresetDialogsTest::SetUp();
    }
    void TearDown() override
    {
        // Only undoes what SetUp did: without a server there is no application to take down. The
        // windowing reset below runs in either case, after the application has gone.
        if (onServer_)
            PresetDialogsTest::TearDown();
        platform::ResetWindowing();
    }
    // Clicks the middle of a named element: its rectangle is taken to the dialog window's
    // coordinates, then to the screen's, so edges at 10 and 30 aim at 20. An unknown name ends
    // this helper only, not the calling test.
    void Click(CPresetDialog& dialog, const char* name)
    {
        CElement* e = nullptr;
        ASSERT_EQ(dialog.HoElement()->FindByPathName(name, e), kNoErr) << name;
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        const POINT at = platform::ClientToScreen(dialog.DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        input_.Click(at.x, at.y);
        // Lets the dialog handle the click before returning, so callers can check its effect
        // straight away.
        xtest::Pump(200);
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
};

} // namespace

TEST_F(PresetDialogsDesktop, ANameTypedAndClicksReachTheDialogs)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CAddCategory add(function_.get(), Env("addcategory"));
    ASSERT_EQ(add.Setup(), kNoErr);
    ASSERT_EQ(Open(add), kStatusHandled);
    // The window needs time to appear before a click can be aimed at it.
    xtest::Pump(300);
    // The name field holds the focus on opening: the keys go to it.
    Click(add, "add category names");
    input_.Type("Evening");
    xtest::Pump(100);
    Click(add, "ok");
    EXPECT_FALSE(add.Visible());
    EXPECT_EQ(add.Answer(), EPresetDialogAnswer::kAccept);
    char name[256] = {};
    add.GetName(name);
    EXPECT_STREQ(name, "Evening");

    CDelCategory remove(function_.get(), Env("deletecategory"));
    ASSERT_EQ(remove.Setup(), kNoErr);
    // The same dialog is opened twice, so the second answer must replace the first.
    for (const char* button : {"cancel", "delete"}) {
        ASSERT_EQ(Open(remove), kStatusHandled);
        xtest::Pump(300);
        Click(remove, button);
        EXPECT_FALSE(remove.Visible()) << button;
        EXPECT_EQ(remove.Answer(), std::string(button) == "delete" ? EPresetDialogAnswer::kAccept
                                                                   : EPresetDialogAnswer::kCancel)
            << button;
    }
}

namespace {

// Dark (text or caret) pixels of a field on the screen, and the height of the rows they span.
struct SPresetFieldInk {
    int pixels = 0;
    int height = 0;
};

// Reads the field's area from the screen itself, so the result includes whatever is really drawn
// there, caret and all.
SPresetFieldInk PresetFieldInk(Display* display, CTextEdit* field)
{
    SPresetFieldInk ink;
    const RECT r = platform::GetWindowRect(field->Window());
    const uires::SPixels shot = GrabScreen(display, r.left, r.top, r.right - r.left, r.bottom - r.top);
    int first = -1, last = -1;
    for (uint32_t y = 0; y < shot.height; ++y) {
        int row = 0;
        for (uint32_t x = 0; x < shot.width; ++x) {
            const uint32_t c = shot.argb[size_t(y) * shot.width + x];
            // Dark means red, green and blue all below 0x60; alpha is ignored. The comparison adds
            // 1 or 0 to the row's count.
            row += ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
        }
        ink.pixels += row;
        if (row > 0) {
            first = first < 0 ? int(y) : first;
            last = int(y);
        }
    }
    // Both end rows count, so ink from row 5 to row 16 is 12 high. A field without ink keeps first
    // at -1 and gives 0.
    ink.height = first < 0 ? 0 : last - first + 1;
    return ink;
}

} // namespace

// The add-preset dialog as a person fills it: the name typed over the selected proposal, a click
// into the description and a sentence typed there, which wraps over the field's lines; the caret
// shows only in the field that holds the keys; Return is "ok". The delete-preset question answers
// a click on "cancel" and Return as "delete".
TEST_F(PresetDialogsDesktop, TheAddPresetDialogTakesANameAndAWrappedDescriptionAndDeletePresetAnswers)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CAddPreset add(function_.get(), Env("addpreset"));
    ASSERT_TRUE(add.MoveTo(C2iVector(40, 30)));
    ASSERT_EQ(add.Setup(), kNoErr);
    // The proposal has to be selected on opening; otherwise the typed name would be mixed into it.
    add.SetTexts("", "Sky Preset 4");
    ASSERT_EQ(Open(add), kStatusHandled);
    xtest::Pump(300);
    ASSERT_EQ(platform::GetFocus(), add.NameField()->Window()) << "the name field takes the keys on opening";
    input_.Type("Dusk");
    xtest::Pump(100);
    EXPECT_STREQ(add.NameField()->GetText(), "Dusk") << "the typed name replaces the selected proposal";
    // Taken while the name field still holds the keys, so its caret is in the count. The click
    // below moves the focus, so this cannot be measured later.
    const SPresetFieldInk nameFocused = PresetFieldInk(input_.Display(), add.NameField());

    Click(add, "preset description");
    EXPECT_EQ(platform::GetFocus(), add.DescriptionField()->Window());
    const char* sentence = "Warm evening light with a few high clouds over the hills";
    input_.Type(sentence);
    xtest::Pump(200);
    EXPECT_STREQ(add.DescriptionField()->GetText(), sentence);
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        const RECT placed = platform::GetWindowRect(add.DestWindow());
        (void)uires::WritePng((std::string(dir) + "/add-preset-typed.png").c_str(),
                              GrabScreen(input_.Display(), placed.left, placed.top, placed.right - placed.left,
                                         placed.bottom - placed.top));
    }
    const int line = platform::GuiFontHeight();
    // Text on a single line stays within one font height. With a height of 16 the ink must span
    // more than 24 rows, which takes a second line.
    EXPECT_GT(PresetFieldInk(input_.Display(), add.DescriptionField()).height, line * 3 / 2) << "the description wraps";
    // Up goes to the line above, near the caret's place there.
    input_.Key(XK_Up);
    // The sentence has no capital X, so finding it tells where the caret went.
    input_.Type("X");
    xtest::Pump(100);
    const std::string moved = add.DescriptionField()->GetText();
    const size_t x = moved.find('X');
    // "clouds" begins at index 35, so X must land between 1 and 34. If X is missing, find returns
    // npos, which is far larger and fails too.
    EXPECT_TRUE(x > 0 && x < std::string(sentence).find("clouds")) << moved;
    // Takes the X out again, since the whole sentence is compared after the dialog closes.
    input_.Key(XK_BackSpace);
    xtest::Pump(100);
    const SPresetFieldInk nameLeft = PresetFieldInk(input_.Display(), add.NameField());
    EXPECT_GT(nameLeft.pixels, 0) << "the name still shows";
    EXPECT_LE(nameLeft.height, line);
    // The name reads the same in both grabs, so the missing dark pixels are the caret's.
    EXPECT_GE(nameFocused.pixels - nameLeft.pixels, 8) << "the name field's caret went with the keys";

    input_.Key(XK_Return);
    xtest::Pump(200);
    EXPECT_FALSE(add.Visible());
    CPresetDescription read;
    // Read after closing: Return has to accept the dialog without losing the typed texts or adding
    // a line break to the description.
    add.ReadTexts(&read);
    EXPECT_EQ(read.Name(), "Dusk");
    EXPECT_EQ(read.Text(), sentence);

    CDeletePreset remove(function_.get(), Env("deletepreset"));
    ASSERT_EQ(remove.Setup(), kNoErr);
    ASSERT_EQ(Open(remove), kStatusHandled);
    xtest::Pump(300);
    Click(remove, "cancel");
    EXPECT_FALSE(remove.Visible());
    EXPECT_EQ(remove.Answer(), EPresetDialogAnswer::kCancel);
    // Reopened after the cancel, so the accept below can only come from the Return key.
    ASSERT_EQ(Open(remove), kStatusHandled);
    xtest::Pump(300);
    input_.Key(XK_Return);
    xtest::Pump(200);
    EXPECT_FALSE(remove.Visible());
    EXPECT_EQ(remove.Answer(), EPresetDialogAnswer::kAccept);
}
