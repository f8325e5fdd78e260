// The questions of saverevert.dat on a real X server, answered as a person answers them: the
// "dont save" key and the buttons end the modal run and hide the dialog, the revert dialog's
// "revert" tells "revert done" to the windows, and the message dialog keeps the answer of the
// button or key that ended it.

#include "quarn/palettes/SaveChanges.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "quarn/palettes/PaletteManager.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

// A window of the same command function that keeps the names of the messages it is sent.
class CSaveRevertListener : public CUIHostCanvas {
public:
    using CUIHostCanvas::CUIHostCanvas;
    int32_t SetupDialog(CResourceEnv*) override { return kNoErr; }
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (message && message->IDName())
            heard.emplace_back(std::string(message->IDGroup() ? message->IDGroup() : "") + "|" + message->IDName());
        return 0;
    }
    bool Heard(const std::string& what) const
    {
        for (const std::string& h : heard)
            if (h == what)
                return true;
        return false;
    }
    std::vector<std::string> heard;
};

class SaveRevertDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        if (!onServer_)
            return;
        UseSystemFile(*appl_);
        env_ = OpenData("saverevert");
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        listener_ = std::make_unique<CSaveRevertListener>(function_.get(), env_.get(), WS_POPUP);
    }
    void TearDown() override
    {
        listener_.reset();
        function_.reset();
        env_.reset();
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    // Shown as the menu commands show it: set up, then a modal run of its own.
    void Open(CUIHostCanvas& dialog)
    {
        if (!dialog.IsSetup())
            ASSERT_EQ(dialog.Setup(), kNoErr);
        ASSERT_TRUE(dialog.MoveTo(C2iVector(60, 50)));
        dialog.BeginModal(false);
        xtest::Pump(300);
        ASSERT_TRUE(dialog.Visible());
        ASSERT_EQ(function_->Modality(), 1u);
    }
    void Click(CUIHostCanvas& dialog, const char* name)
    {
        CElement* e = nullptr;
        ASSERT_EQ(dialog.HoElement()->FindByPathName(name, e), kNoErr) << name;
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        const POINT p = platform::ClientToScreen(dialog.DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        input_.Click(p.x, p.y);
        xtest::Pump(200);
    }
    void Key(KeySym key, bool shift = false)
    {
        input_.Key(key, shift);
        xtest::Pump(250);
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CSaveRevertListener> listener_;
};

} // namespace

TEST_F(SaveRevertDesktop, TheQuestionsEndTheirRunsAndPassTheAnswersOn)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CSaveChanges save(function_.get(), env_.get());
    // The "dont save" key of the dialog's key commands presses that button; the answer goes on.
    Open(save);
    Key(XK_d);
    EXPECT_FALSE(save.Visible());
    EXPECT_EQ(function_->Modality(), 0u);
    EXPECT_TRUE(listener_->Heard("save changes|dont save"));
    // Escape is "save cancel".
    listener_->heard.clear();
    Open(save);
    Key(XK_Escape);
    EXPECT_FALSE(save.Visible());
    EXPECT_TRUE(listener_->Heard("save changes|save cancel"));
    // Hidden, the dialog takes nothing.
    CUIMessage late(CUIMessage::kUIMsgNotify, "save", "", "save changes", CUIMessage::kMsgLocal);
    EXPECT_EQ(save.DispatchUIMessage(&late), 0);

    CRevertChanges revert(function_.get(), env_.get());
    listener_->heard.clear();
    Open(revert);
    Click(revert, "revert cancel");
    EXPECT_FALSE(revert.Visible());
    EXPECT_EQ(function_->Modality(), 0u);
    EXPECT_FALSE(listener_->Heard("revert changes|revert done"));
    Open(revert);
    Click(revert, "revert");
    EXPECT_FALSE(revert.Visible());
    EXPECT_EQ(function_->Modality(), 0u);
    EXPECT_TRUE(listener_->Heard("revert changes|revert done"));
}

TEST_F(SaveRevertDesktop, TheMessageDialogKeepsTheAnswerOfItsButtonOrKey)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CGenericError message(function_.get(), env_.get());
    ASSERT_EQ(message.SetTexts("Render stopped", "The disk is full."), kNoErr);
    CTxElement* title = nullptr;
    CElement* found = nullptr;
    ASSERT_EQ(message.HoElement()->FindByPathName("title text", found), kNoErr);
    title = dynamic_cast<CTxElement*>(found);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->TxString(), "Render stopped");

    struct SCase {
        KeySym key;
        bool shift;
        const char* button;
        int32_t answer;
    } cases[] = {
        {XK_d, false, nullptr, CGenericError::kAnswerDont},   {XK_d, true, nullptr, CGenericError::kAnswerDont},
        {XK_Escape, false, nullptr, CGenericError::kAnswerCancel}, {XK_Return, false, nullptr, CGenericError::kAnswerOk},
        {0, false, "cancel text", CGenericError::kAnswerCancel},   {0, false, "dont text", CGenericError::kAnswerDont},
        {0, false, "ok text", CGenericError::kAnswerOk},
    };
    for (const SCase& c : cases) {
        Open(message);
        if (c.button)
            Click(message, c.button);
        else
            Key(c.key, c.shift);
        EXPECT_FALSE(message.Visible()) << (c.button ? c.button : "key");
        EXPECT_EQ(message.Answer(), c.answer) << (c.button ? c.button : "key");
        EXPECT_EQ(function_->Modality(), 0u);
    }
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        Open(message);
        const RECT placed = platform::GetWindowRect(message.DestWindow());
        const CiRect size = message.HoElement()->Location();
        (void)uires::WritePng((std::string(dir) + "/generic-error.png").c_str(),
                              GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height()));
    }
}

// The billboard opens centred on the point of its message and runs modally; Return presses its
// picture, which closes it; "url selected" hands its address to the desktop's opener and leaves it
// open; "ok selected" closes it. Hidden, its own messages give 0.
TEST_F(SaveRevertDesktop, TheBillboardOpensOnItsPointAndItsButtonsCloseItOrOpenTheAddress)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    std::vector<std::string> opened;
    const auto previous = gShellOpenLauncher;
    gShellOpenLauncher = [&](const std::vector<std::string>& arguments) {
        opened = arguments;
        return 0;
    };
    CBillboard board(function_.get(), env_.get());
    auto open = [&] {
        CUIMessage show(CUIMessage::kUIMsgNotify, "billboard", "", "menu bar", CUIMessage::kMsgLocal);
        show.SetPar2(1);
        show.SetXY0(C2iVector(400, 300));
        ASSERT_EQ(board.DispatchUIMessage(&show), kStatusHandled);
        xtest::Pump(300);
        ASSERT_TRUE(board.Visible());
        ASSERT_EQ(function_->Modality(), 1u);
    };
    open();
    const CiRect placed = board.Destination();
    EXPECT_EQ((placed.left + placed.right) / 2, 400);
    EXPECT_EQ((placed.top + placed.bottom) / 2, 300);
    Key(XK_Return);
    EXPECT_FALSE(board.Visible());
    EXPECT_EQ(function_->Modality(), 0u);

    open();
    Click(board, "url selected");
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "https://example.com/quarn/");
    EXPECT_TRUE(board.Visible()) << "the address leaves it open";
    Click(board, "ok selected");
    EXPECT_FALSE(board.Visible());
    EXPECT_EQ(function_->Modality(), 0u);
    CUIMessage late(CUIMessage::kUIMsgNotify, "ok selected", "", "billboard", CUIMessage::kMsgLocal);
    EXPECT_EQ(board.DispatchUIMessage(&late), 0);
    gShellOpenLauncher = previous;
}
