// The print options dialog from its compiled resource file, driven by presses through the
// platform layer: it opens with the print settings, OK refuses fewer than one copy and under 72
// dots an inch with a message and stays open, else stores the entries and closes; Cancel
// stores nothing.

#include <gtest/gtest.h>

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
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/renderui/PrintOptionsDialog.h"
#include "ui/tests/HeadlessMonitor.h"

namespace {

// TearDown works in a fixed order: the message hook, which points back into this fixture, goes
// first, then the program-wide print settings are put back, then the dialog goes before the
// function and the resource file it was built on.
class PrintOptionsDialogTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = std::make_unique<CResourceEnv>(
            CFileSp((std::string(QUARN_DATA_DIR) + "/printoptions.dat").c_str()), CFile::kPermRead,
            CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
            &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        dialog_ = std::make_unique<CPrintOptionsDialog>(function_.get(), env_.get());
        ASSERT_TRUE(dialog_->IsValid());
        // The print settings are one program-wide object, so the old values are kept for TearDown
        // and the dialog is tested from the defaults: 1 copy, 72 dots per inch, centred.
        kept_ = PrintSettings();
        PrintSettings() = SPrintSettings();
        // Refusals are collected as title, colon and text, for example "DPI error: DPI cannot be
        // less than 72!".
        CPrintOptionsDialog::sShowMessage = [this](const char* text, const char* title) {
            messages.push_back(std::string(title) + ": " + text);
        };
    }
    void TearDown() override
    {
        CPrintOptionsDialog::sShowMessage = nullptr;
        PrintSettings() = kept_;
        dialog_.reset();
        (void)CUIHostCanvas::Terminate();
        function_.reset();
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    // Gives null when the name is not in the dialog; the lookup's own result code is dropped.
    CElement* Find(const char* name)
    {
        CElement* found = nullptr;
        (void)dialog_->HoElement()->FindByPathName(name, found);
        return found;
    }
    // A press and release on the element's middle through the platform layer.
    void Click(const char* name)
    {
        CElement* element = Find(name);
        ASSERT_NE(element, nullptr) << name;
        const CiRect r = element->Translate(element->LocalLocation(), nullptr);
        // The cursor is placed in screen coordinates while the button events take window ones, so
        // the point is converted for the first call alone. Press and release are both injected
        // before Dispatch runs.
        const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        const HWND window = dialog_->DestWindow();
        platform::SetCursorPos(platform::ClientToScreen(window, at));
        platform::InjectButton(window, 0, true, at);
        platform::InjectButton(window, 0, false, at);
        CAppl::Appl()->Dispatch();
    }
    void Type(uint32_t field, const char* text)
    {
        // A failed ASSERT here leaves just this helper, and the calling test goes on.
        ASSERT_LT(field, dialog_->TextFields().Used());
        ASSERT_TRUE((*dialog_->TextFields()[field])->SetText(text));
    }
    bool Lit(const char* name)
    {
        // A missing name or an element that is not an image also counts as unlit, so the test
        // first checks that the names exist.
        auto* image = dynamic_cast<CImElement*>(Find(name));
        return image && image->ImOpacity() == 1.0f;
    }

    bool stubMonitor_ = true;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CPrintOptionsDialog> dialog_;
    SPrintSettings kept_;
    std::vector<std::string> messages;
};

} // namespace

TEST_F(PrintOptionsDialogTest, OkRefusesTooFewCopiesAndTooFewDotsAndStoresTheRestCancelStoresNothing)
{
    ASSERT_EQ(dialog_->Setup(), kNoErr);
    for (const char* name : {"ok", "cancel", "center page", "default dpi", "custom dpi", "copies", "dpi"})
        EXPECT_NE(Find(name), nullptr) << name;
    // No dialog is passed in, and the checks that follow read dialog_, so the call has to open the
    // one the fixture made.
    ASSERT_EQ(RunPrintOptionsDialog(), kNoErr) << "the program's dialog opens";
    ASSERT_TRUE(dialog_->Visible());
    EXPECT_STREQ((*dialog_->TextFields()[0])->GetText(), "1");
    EXPECT_STREQ((*dialog_->TextFields()[1])->GetText(), "72");
    EXPECT_TRUE(Lit("center page"));
    EXPECT_TRUE(Lit("default dpi"));
    EXPECT_FALSE(Lit("custom dpi"));

    Type(0, "0");
    Click("ok");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Number of copies error: Number of copies cannot be less than 1!");
    EXPECT_TRUE(dialog_->Visible()) << "the dialog stays open";

    // Two copies are valid, which leaves the 50 dots per inch as the sole reason for the second
    // refusal. The custom button has to be on first: with the default choice the typed number is
    // ignored and 72 is stored.
    Type(0, "2");
    Click("custom dpi");
    EXPECT_TRUE(Lit("custom dpi"));
    EXPECT_FALSE(Lit("default dpi"));
    Type(1, "50");
    Click("ok");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "DPI error: DPI cannot be less than 72!");
    EXPECT_TRUE(dialog_->Visible());

    Type(1, "150");
    Click("center page");
    EXPECT_FALSE(Lit("center page"));
    Click("ok");
    EXPECT_FALSE(dialog_->Visible());
    EXPECT_EQ(PrintSettings().copies, 2);
    EXPECT_EQ(PrintSettings().resolution, 150);
    EXPECT_EQ(PrintSettings().centre, 0);

    // Opened again it shows what was stored; Cancel keeps it.
    ASSERT_EQ(RunPrintOptionsDialog(), kNoErr);
    EXPECT_STREQ((*dialog_->TextFields()[1])->GetText(), "150");
    EXPECT_TRUE(Lit("custom dpi"));
    // Five copies would pass the check, so it is Cancel alone that keeps the stored 2.
    Type(0, "5");
    Click("cancel");
    EXPECT_FALSE(dialog_->Visible());
    EXPECT_EQ(PrintSettings().copies, 2);
    EXPECT_EQ(messages.size(), 2u);
}
