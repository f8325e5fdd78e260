// The document set-up dialog. Headless: the compiled "doc setup" layout is bound by name (every
// element the dialog looks up), a missing field binds nothing, and the dialog does not open
// while the document window renders. On a real X server: keys typed into the numeric fields go
// through the server, Tab and Shift+Tab wrap round the four fields, a refused letter still tells
// the dialog, Escape reaches the dialog and closes it, and clicks on the render-resolution
// buttons choose one.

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
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/renderui/DocSetup.h"
#include "ui/tests/HeadlessMonitor.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

// The dialog with every message it dispatches recorded as "name|class".
class CRecordingDocSetup : public CDocSetup {
public:
    using CDocSetup::CDocSetup;
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (message && message->MsgType() == CUIMessage::kUIMsgNotify)
            heard.push_back(std::string(message->IDName()) + "|" + message->IDClass());
        return CDocSetup::DispatchUIMessage(message);
    }
    std::vector<std::string> heard;
};

CResourceEnv* DocSetupOpenEnv(std::unique_ptr<CResourceEnv>& env)
{
    env = std::make_unique<CResourceEnv>(CFileSp((std::string(QUARN_DATA_DIR) + "/docsetup.dat").c_str()),
                                         CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                         nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                         CResourceEnv::kTablePriority, true);
    return env->IsValid() ? env.get() : nullptr;
}

int32_t DocSetupOpen(CDocSetup& dialog)
{
    CUIMessage open(CUIMessage::kUIMsgNotify, CDocSetup::kLayout, nullptr, CDocSetup::kLayout, CUIMessage::kMsgLocal);
    return dialog.DispatchUIMessage(&open);
}

class DocSetupDialog : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        ASSERT_NE(DocSetupOpenEnv(env_), nullptr);
        setup_ = std::make_unique<CRecordingDocSetup>(function_.get(), env_.get());
        ASSERT_TRUE(setup_->IsValid());
    }
    void TearDown() override
    {
        setup_.reset();
        function_.reset();
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CRecordingDocSetup> setup_;
    bool stubMonitor_ = true;
};

} // namespace

TEST_F(DocSetupDialog, TheLayoutBindsEveryNamedElementAndAMissingFieldBindsNothing)
{
    ASSERT_EQ(setup_->Setup(), kNoErr);
    // The seven resolutions with their factors and titles, entry 2 (1.0) chosen.
    const float factors[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f};
    ASSERT_EQ(setup_->Resolutions().size(), 7u);
    for (uint32_t i = 0; i < 7; ++i) {
        const CResItem& item = setup_->Resolutions()[i];
        ASSERT_NE(item.element, nullptr) << i;
        EXPECT_NE(item.titleElement, nullptr) << i;
        EXPECT_EQ(item.element->Name(), "render res " + std::to_string(i));
        EXPECT_EQ(item.factor, factors[i]);
        EXPECT_EQ(item.selected, i == 2 ? 1 : 0);
    }
    EXPECT_EQ(CDocSetup::sCurrentResolution, setup_->Resolutions()[2].element);
    // The four fields in table order, each over its element, numeric, telling refused keys.
    ASSERT_EQ(setup_->TextFields().Used(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        CTextEdit* field = setup_->Field(i);
        ASSERT_NE(field, nullptr);
        auto* element = static_cast<CElement*>(field->UserData());
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->Name(), CDocSetup::kFieldNames[i]);
        EXPECT_EQ(FieldOfElement(element), field);
        EXPECT_EQ(field->Flags() & (CTextEdit::kNumeric | CTextEdit::kTellRefused),
                  CTextEdit::kNumeric | CTextEdit::kTellRefused);
    }
    EXPECT_EQ(setup_->FirstField(), setup_->Field(0)->UserData());
    // Size buttons and check boxes have their procedures; constrain proportions starts on.
    for (const char* name : {"doc size0", "doc size21", "check aa", "check aa normal", "check aa fine", "check report",
                             "constrain prop", "ok", "cancel", "doc title"}) {
        CElement* found = nullptr;
        EXPECT_EQ(setup_->HoElement()->FindByPathName(name, found), kNoErr) << name;
        EXPECT_NE(found, nullptr) << name;
    }
    CElement* constrain = nullptr;
    ASSERT_EQ(setup_->HoElement()->FindByPathName("constrain prop", constrain), kNoErr);
    EXPECT_TRUE(IsElementOn(constrain));
    EXPECT_EQ(setup_->constrainProportions, 1);

    // A name the layout does not hold binds nothing and makes no field.
    EXPECT_EQ(BindDocSetupTextField("doc res z", *setup_), kErrNotFound);
    EXPECT_EQ(setup_->TextFields().Used(), 4u);
}

TEST_F(DocSetupDialog, WhileTheDocumentRendersTheDialogDoesNotOpen)
{
    struct Case {
        uint32_t renderState;
        bool opens;
    };
    const Case cases[] = {{0x1, false}, {0x2, false}, {0x3, false}, {0x8, true}, {0x0, true}};
    for (const Case& c : cases) {
        uint32_t state = c.renderState;
        setup_->renderStateSource = [&state] { return state; };
        EXPECT_EQ(DocSetupOpen(*setup_), kStatusHandled) << c.renderState;
        EXPECT_EQ(setup_->Visible(), c.opens) << c.renderState;
        if (c.opens) {
            // The keys go to the document width with its whole text selected.
            EXPECT_EQ(setup_->currentTextElement, setup_->FirstField());
            EXPECT_TRUE(setup_->Field(0)->IsFocused());
            CUIMessage cancel(CUIMessage::kUIMsgNotify, "cancel", nullptr, CDocSetup::kLayout, CUIMessage::kMsgLocal);
            EXPECT_EQ(setup_->DispatchUIMessage(&cancel), kStatusHandled);
            EXPECT_FALSE(setup_->Visible());
        }
    }
}

namespace {

class DocSetupDesktop : public ApplSpoolTest {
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
        ASSERT_NE(DocSetupOpenEnv(env_), nullptr);
        function_ = std::make_unique<CUICmFunction>();
        setup_ = std::make_unique<CRecordingDocSetup>(function_.get(), env_.get());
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
    POINT Middle(const char* name)
    {
        CElement* e = nullptr;
        EXPECT_EQ(setup_->HoElement()->FindByPathName(name, e), kNoErr) << name;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        return platform::ClientToScreen(setup_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    void Click(const char* name)
    {
        const POINT p = Middle(name);
        input_.Click(p.x, p.y);
        xtest::Pump(200);
    }
    // The field that has the keys, as an index of the table; -1 for none.
    int Focused()
    {
        for (uint32_t i = 0; i < setup_->TextFields().Used(); ++i)
            if (platform::GetFocus() == setup_->Field(i)->Window())
                return int(i);
        return -1;
    }
    size_t Heard(const std::string& entry) const
    {
        size_t n = 0;
        for (const std::string& h : setup_->heard)
            n += h == entry;
        return n;
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CRecordingDocSetup> setup_;
};

} // namespace

TEST_F(DocSetupDesktop, TabWrapsRoundTheFieldsARefusedLetterIsToldAndEscapeCloses)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    ASSERT_TRUE(setup_->MoveTo(C2iVector(40, 30)));
    ASSERT_EQ(DocSetupOpen(*setup_), kStatusHandled);
    xtest::Pump(400);
    ASSERT_TRUE(setup_->Visible());
    ASSERT_EQ(Focused(), 0) << "the document width takes the keys when the dialog opens";

    // Tab walks the four fields and wraps from the last to the first; Shift+Tab goes back.
    for (int expected : {1, 2, 3, 0}) {
        input_.Key(XK_Tab);
        xtest::Pump(150);
        EXPECT_EQ(Focused(), expected);
    }
    input_.Key(XK_Tab, true);
    xtest::Pump(150);
    EXPECT_EQ(Focused(), 3) << "Shift+Tab in the first field goes to the last";

    // A digit is taken and told; a letter is refused (the text stays) and still told.
    Click("doc res x");
    ASSERT_EQ(Focused(), 0);
    input_.Key(XK_End);
    for (int i = 0; i < 8; ++i)
        input_.Key(XK_BackSpace);
    input_.Type("64");
    xtest::Pump(150);
    EXPECT_STREQ(setup_->Field(0)->GetText(), "64");
    const size_t toldBefore = Heard("doc res x|text edit");
    EXPECT_GE(toldBefore, 2u);
    EXPECT_EQ(setup_->lastTypedNumber, 64.0f);
    input_.Type("q");
    xtest::Pump(150);
    EXPECT_STREQ(setup_->Field(0)->GetText(), "64") << "the letter is refused";
    EXPECT_EQ(Heard("doc res x|text edit"), toldBefore + 1) << "and still told";

    // A click on a visible resolution button chooses it; on the chosen one it does nothing.
    Click("render res 4");
    EXPECT_EQ(CDocSetup::sCurrentResolution, setup_->Resolutions()[4].element);
    EXPECT_EQ(setup_->Resolutions()[4].selected, 1);
    EXPECT_EQ(setup_->Resolutions()[2].selected, 0);
    const size_t resolutionTold = Heard("render res 4|render res");
    Click("render res 4");
    EXPECT_EQ(Heard("render res 4|render res"), resolutionTold);

    // With QUARN_SHOT_DIR the dialog as it stands is kept as a picture.
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        const RECT placed = platform::GetWindowRect(setup_->DestWindow());
        const CiRect size = setup_->HoElement()->Location();
        const uires::SPixels shot = GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height());
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/doc-setup.png").c_str(), shot));
    }

    // Escape typed in a field reaches the dialog: Cancel.
    Click("doc res y");
    input_.Key(XK_Escape);
    xtest::Pump(200);
    EXPECT_FALSE(setup_->Visible());
}
