// The document set-up dialog. Headless: the compiled "doc setup" layout is bound by name (every
// element the dialog looks up), a missing field binds nothing, and the dialog does not open
// while the document window renders. On a real X server: keys typed into the numeric fields go
// through the server, Tab and Shift+Tab wrap round the four fields, a refused letter still tells
// the dialog, Escape reaches the dialog and closes it, and clicks on the render-resolution
// buttons choose one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/renderui/DocSetup.h"
#include "quarn/renderui/RenderOptionHost.h"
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

// The aspect of a size: the smallest multiplier below 100 that makes it whole, else none.
TEST(SmallestAspectMultiplier, FindsTheLeastWholeMultipleBelowAHundred)
{
    struct Case {
        double a, b;
        int32_t n;
    } cases[] = {{640, 480, 3}, {1000, 333, 0}, {300, 300, 1}, {612, 792, 22}, {5, 0, 0}, {0, 5, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(SmallestAspectMultiplier(c.a, c.b), c.n) << c.a << " / " << c.b;
}

namespace {

// The render option commands and the posted messages the dialog hands on.
struct CDocSetupOptionsRecord : CRenderOptionHost {
    std::vector<std::pair<uint32_t, int32_t>> applied;
    int32_t ApplyRenderOption(uint32_t code, int32_t value) override
    {
        applied.emplace_back(code, value);
        return kStatusHandled;
    }
    C3dRaytraceParm* RaytraceParm() override { return nullptr; }
    uint32_t& RenderFlags() override { return flags; }
    SRenderChoices Choices() override { return {}; }
    void SetRaysRoot(bool, int32_t) override {}
    int32_t SetSubdivisionRender(bool) override { return kStatusHandled; }
    int32_t SetTexturesOff(bool) override { return kStatusHandled; }
    uint32_t flags = 0;
};

struct SDocSetupPosted {
    std::string name, group;
    C2iVector xy0, xy1;
    intptr_t par0 = 0;
};
std::vector<SDocSetupPosted> gDocSetupPosted;
int32_t DocSetupRecordPosted(intptr_t, const CUIMessage* message, CCFEntryData*)
{
    gDocSetupPosted.push_back({message->IDName(), message->IDGroup() ? message->IDGroup() : "", message->XY0(),
                               message->XY1(), message->CCFEntryParms::Par0()});
    return 0;
}

constexpr uint32_t DocSetupTestCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

int32_t DocSetupSend(CDocSetup& dialog, const char* name, const char* cls = nullptr)
{
    CUIMessage m(CUIMessage::kUIMsgNotify, name, cls, CDocSetup::kLayout, CUIMessage::kMsgLocal);
    return dialog.DispatchUIMessage(&m);
}

} // namespace

// Loaded from the document window: its sizes, the aspect from them, the fields filled and the
// entry of the render size highlighted; a preset sets size and aspect and the entries follow,
// those past 4000 x 32000 hidden.
TEST_F(DocSetupDialog, LoadingAndPresetsSetTheSizeTheAspectAndTheResolutionEntries)
{
    ASSERT_EQ(setup_->Setup(), kNoErr);
    setup_->documentSource = [] {
        SDocSetupSource from;
        from.viewSize = C2iVector(640, 480);
        from.renderSize = C2iVector(960, 720);
        from.quality = DocSetupTestCode("supq");
        from.report = 1;
        return from;
    };
    setup_->renderStateSource = [] { return 0u; };
    ASSERT_EQ(DocSetupOpen(*setup_), kStatusHandled);
    ASSERT_EQ(setup_->LoadFromDocument("Hills", false), kNoErr);
    EXPECT_EQ(setup_->newDocument, 0);
    EXPECT_EQ(setup_->documentSize, C2iVector(640, 480));
    EXPECT_FLOAT_EQ(setup_->aspect.x, 4.0f);
    EXPECT_FLOAT_EQ(setup_->aspect.y, 3.0f);
    const char* shown[] = {"640", "480", "4", "3"};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(setup_->Field(i)->GetText(), shown[i]) << i;
    CResTable& entries = setup_->Resolutions();
    for (uint32_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].selected, i == 3 ? 1 : 0) << "the 1.5 entry is the render size: " << i;
    EXPECT_EQ(entries[3].width, 960);
    EXPECT_EQ(setup_->QualityCode(), DocSetupTestCode("supq"));
    // The entries' titles sit 5 pixels from the right, the document's name in the middle; both
    // are centred from top to bottom.
    const auto placed = [](CElement* element) {
        auto* text = dynamic_cast<CTxElement*>(element);
        CiRect covered;
        EXPECT_TRUE(text && text->TxBounds(covered) == kNoErr && covered.NotEmpty());
        return std::pair{covered, element->LocalLocation()};
    };
    for (uint32_t i = 0; i < 5; ++i) {
        const auto [covered, box] = placed(entries[i].element);
        EXPECT_EQ(box.right - covered.right, 5) << i;
        EXPECT_LE(std::abs((covered.top - box.top) - (box.bottom - covered.bottom)), 1) << i;
    }
    CElement* title = nullptr;
    ASSERT_EQ(setup_->HoElement()->FindByPathName("doc title", title), kNoErr);
    {
        const auto [covered, box] = placed(title);
        EXPECT_LE(std::abs((covered.left - box.left) - (box.right - covered.right)), 1);
    }

    struct Case {
        const char* preset;
        C2iVector size;
        float ax, ay;
    } cases[] = {
        {"doc size7", {612, 792}, 17, 22},
        {"doc size9", {595, 842}, 0.7f, 1},
        {"doc size0", {540, 405}, 4, 3},
        {"doc size99", {540, 405}, 4, 3},  // no such preset: nothing changes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DocSetupSend(*setup_, c.preset, "doc size"), kStatusHandled) << c.preset;
        EXPECT_EQ(setup_->documentSize, c.size) << c.preset;
        EXPECT_FLOAT_EQ(setup_->aspect.x, c.ax) << c.preset;
        EXPECT_FLOAT_EQ(setup_->aspect.y, c.ay) << c.preset;
        EXPECT_EQ(entries[2].selected, 1) << c.preset;
    }
    // A computed preset spans the available width at its aspect.
    ASSERT_EQ(setup_->ApplySizePreset("doc size3", true), kNoErr);
    EXPECT_GT(setup_->documentSize.x, 0);
    EXPECT_EQ(setup_->documentSize.x, setup_->documentSize.y);

    // 2000 x 1500: the 3.0 and 4.0 entries (6000 and 8000 wide) are hidden.
    ASSERT_EQ(setup_->Refresh(true, true, false, 2000, 1500, 4, 3), kNoErr);
    for (uint32_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].element->Visible(), i < 5) << i;
    EXPECT_EQ(entries[4].width, 4000);
    EXPECT_EQ(entries[5].width, 0);
}

// A committed field value: limits corrected in place, the other side kept to the aspect with
// constrain on (+0.49, not +0.5), the aspect from the size with it off.
TEST_F(DocSetupDialog, AnEditedFieldKeepsItsLimitsAndTheAspectOrTheOtherSide)
{
    ASSERT_EQ(setup_->Setup(), kNoErr);
    struct Case {
        bool constrain;
        C2iVector size;
        float ax, ay;
        const char* field;
        float typed;
        C2iVector after;
        float afterAx, afterAy;
    } cases[] = {
        {true, {100, 100}, 3, 2, "doc res x", 1000, {1000, 667}, 3, 2},
        {true, {100, 100}, 4, 3, "doc res x", 4001, {4000, 3000}, 4, 3},
        {true, {100, 100}, 1, 10, "doc res x", 4000, {3200, 32000}, 1, 10},
        {true, {100, 100}, 4, 1, "doc res y", 2000, {4000, 1000}, 4, 1},
        {true, {100, 100}, 4, 3, "doc res y", -5, {1, 1}, 4, 3},
        {false, {100, 480}, 1, 1, "doc res x", 640, {640, 480}, 4, 3},
        {true, {300, 200}, 3, 2, "doc aspect x", 0, {1, 200}, 0.01f, 2},
        {true, {300, 200}, 3, 2, "doc aspect y", 1, {300, 100}, 3, 1},
    };
    for (const Case& c : cases) {
        setup_->constrainProportions = c.constrain ? 1 : 0;
        setup_->documentSize = c.size;
        setup_->aspect = C2Vector(c.ax, c.ay);
        setup_->lastTypedNumber = c.typed;
        // The fields show the size, the edited one what was typed.
        ASSERT_TRUE(setup_->Field(0)->SetText(std::to_string(c.size.x).c_str()));
        ASSERT_TRUE(setup_->Field(1)->SetText(std::to_string(c.size.y).c_str()));
        for (uint32_t i = 0; i < 4; ++i)
            if (std::strcmp(c.field, CDocSetup::kFieldNames[i]) == 0)
                ASSERT_TRUE(setup_->Field(i)->SetText(std::to_string(int(c.typed)).c_str()));
        EXPECT_EQ(setup_->FieldEdited(c.field), kStatusHandled);
        EXPECT_EQ(setup_->documentSize, c.after) << c.field << " " << c.typed;
        EXPECT_FLOAT_EQ(setup_->aspect.x, c.afterAx) << c.field << " " << c.typed;
        EXPECT_FLOAT_EQ(setup_->aspect.y, c.afterAy) << c.field << " " << c.typed;
        EXPECT_EQ(std::atoi(setup_->Field(0)->GetText()), c.after.x) << c.field << " " << c.typed;
        EXPECT_EQ(std::atoi(setup_->Field(1)->GetText()), c.after.y) << c.field << " " << c.typed;
    }
    EXPECT_EQ(setup_->FieldEdited("doc res z"), 1);
}

// OK hands the quality and the report to the render options and posts the sizes; with no
// entry chosen the 1.0 entry is the render size.
TEST_F(DocSetupDialog, OkAppliesTheQualityAndTheReportAndPostsTheNewSizes)
{
    gDocSetupPosted.clear();
    ASSERT_TRUE(function_->AddMember(1, &DocSetupRecordPosted));
    CDocSetupOptionsRecord options;
    setup_->renderOptions = &options;
    uint8_t paletteReport = 9;
    setup_->reportSink = [&](uint8_t report) { paletteReport = report; };
    uint32_t sourceQuality = 0;
    setup_->documentSource = [&] {
        SDocSetupSource from;
        from.viewSize = C2iVector(320, 240);
        from.renderSize = C2iVector(320, 240);
        from.quality = sourceQuality;
        return from;
    };
    struct Case {
        bool newDocument;
        uint32_t source;
        const char* clicks[2];
        uint32_t quality;
        const char* posted;
    } cases[] = {
        {true, DocSetupTestCode("preq"), {"check aa normal", nullptr}, DocSetupTestCode("preq"), "new document"},
        // Premium has no check box of its own: untouched, it goes back as it came.
        {false, DocSetupTestCode("preq"), {nullptr, nullptr}, DocSetupTestCode("preq"), "size document"},
        {false, DocSetupTestCode("regq"), {"check aa", nullptr}, DocSetupTestCode("defq"), "size document"},
        {false, DocSetupTestCode("regq"), {"check aa fine", nullptr}, DocSetupTestCode("supq"), "size document"},
        {false, DocSetupTestCode("defq"), {"check aa fine", "check aa"}, DocSetupTestCode("regq"), "size document"},
    };
    for (const Case& c : cases) {
        sourceQuality = c.source;
        setup_->renderStateSource = [] { return 0u; };
        ASSERT_EQ(DocSetupOpen(*setup_), kStatusHandled);
        ASSERT_EQ(setup_->LoadFromDocument(nullptr, c.newDocument), kNoErr);
        for (const char* click : c.clicks)
            if (click)
                EXPECT_EQ(DocSetupSend(*setup_, click), kStatusHandled);
        for (CResItem& item : setup_->Resolutions())
            item.selected = 0;
        options.applied.clear();
        gDocSetupPosted.clear();
        EXPECT_EQ(DocSetupSend(*setup_, "ok"), kStatusHandled);
        EXPECT_FALSE(setup_->Visible());
        ASSERT_EQ(options.applied.size(), 2u);
        EXPECT_EQ(options.applied[0].first, c.quality) << c.posted;
        EXPECT_EQ(options.applied[1], std::make_pair(DocSetupTestCode("rprt"), 0));
        EXPECT_EQ(paletteReport, 0);
        ASSERT_EQ(function_->SendQueueMsgs(), kNoErr);
        std::vector<SDocSetupPosted> sizes;
        for (const SDocSetupPosted& p : gDocSetupPosted)
            if (p.name == "new document" || p.name == "size document")
                sizes.push_back(p);
        ASSERT_EQ(sizes.size(), 1u);
        const SDocSetupPosted& m = sizes[0];
        EXPECT_EQ(m.name, c.posted);
        EXPECT_EQ(m.group, "doc window");
        EXPECT_EQ(m.xy0, C2iVector(320, 240));
        EXPECT_EQ(m.xy1, C2iVector(320, 240)) << "the 1.0 entry";
        EXPECT_EQ(uint32_t(m.par0), c.quality);
        EXPECT_EQ(CDocSetup::LastUsedSizes().document, C2iVector(320, 240)) << "kept for the next start";
        EXPECT_EQ(CDocSetup::LastUsedSizes().render, C2iVector(320, 240));
    }
    (void)function_->RemoveMember(1);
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
    // The chosen entry alone is highlighted, size and title: solid fill, text colour inverted.
    const auto highlighted = [&](uint32_t i) {
        auto* size = dynamic_cast<CTxElement*>(setup_->Resolutions()[i].element);
        auto* title = dynamic_cast<CTxElement*>(setup_->Resolutions()[i].titleElement);
        EXPECT_TRUE(size && title && size->TxStyle() && title->TxStyle());
        if (!size || !title || !size->TxStyle() || !title->TxStyle())
            return -1;
        EXPECT_EQ(size->SolidFill(), title->SolidFill()) << i;
        EXPECT_EQ(size->TxStyle()->Color().Get() & 0xFFFFFFu, ((size->FillColor().Get() & 0xFFFFFFu) ^
                                                                 (size->SolidFill() ? 0xFFFFFFu : 0u))) << i;
        return size->SolidFill() ? 1 : 0;
    };
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(highlighted(i), i == 4 ? 1 : 0) << i;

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

// Loaded from the document window and driven through the server: a size preset clicked sets
// the fields and the entries, a width typed over the selected one keeps the preset's aspect,
// and OK posts the sizes.
TEST_F(DocSetupDesktop, APresetClickedAndAWidthTypedSetTheSizeThatOkPosts)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    gDocSetupPosted.clear();
    ASSERT_TRUE(function_->AddMember(1, &DocSetupRecordPosted));
    setup_->documentSource = [] {
        SDocSetupSource from;
        from.viewSize = C2iVector(640, 480);
        from.renderSize = C2iVector(640, 480);
        return from;
    };
    ASSERT_TRUE(setup_->MoveTo(C2iVector(40, 30)));
    ASSERT_EQ(setup_->Setup(), kNoErr);
    ASSERT_EQ(setup_->LoadFromDocument("Hills", false), kNoErr);
    ASSERT_EQ(DocSetupOpen(*setup_), kStatusHandled);
    xtest::Pump(400);
    ASSERT_TRUE(setup_->Visible());
    EXPECT_STREQ(setup_->Field(0)->GetText(), "640");

    Click("doc size7");
    EXPECT_EQ(setup_->documentSize, C2iVector(612, 792));
    EXPECT_STREQ(setup_->Field(1)->GetText(), "792");
    EXPECT_STREQ(setup_->Field(2)->GetText(), "17");
    EXPECT_STREQ(setup_->Field(3)->GetText(), "22");
    CElement* entry = setup_->Resolutions()[2].element;
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(dynamic_cast<CTxElement*>(entry)->TxString(), "612 x 792");
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        xtest::Pump(200);
        const RECT placed = platform::GetWindowRect(setup_->DestWindow());
        const CiRect size = setup_->HoElement()->Location();
        const uires::SPixels shot = GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height());
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/doc-setup-preset.png").c_str(), shot));
    }

    // The width's whole text is selected: typing replaces it, the height follows at 17 : 22.
    ASSERT_EQ(Focused(), 0);
    input_.Type("1000");
    xtest::Pump(150);
    EXPECT_STREQ(setup_->Field(0)->GetText(), "1000");
    EXPECT_EQ(setup_->documentSize, C2iVector(1000, 1294));
    EXPECT_STREQ(setup_->Field(1)->GetText(), "1294");

    Click("ok");
    EXPECT_FALSE(setup_->Visible());
    ASSERT_EQ(function_->SendQueueMsgs(), kNoErr);
    bool posted = false;
    for (const SDocSetupPosted& p : gDocSetupPosted)
        if (p.name == "size document") {
            posted = true;
            EXPECT_EQ(p.xy0, C2iVector(1000, 1294));
            EXPECT_EQ(p.xy1, C2iVector(1000, 1294));
        }
    EXPECT_TRUE(posted);
    (void)function_->RemoveMember(1);
}
