#include "fulcrum/ui/UIHostCanvas.h"

#include "fulcrum/core/FileSp.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/MoveLoop.h"
#include "platform/WinShim.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

uint32_t gNow = 0;
uint32_t FakeClock()
{
    return gNow;
}

// A dialog that records the messages it is given and answers as told.
class CTestDialog : public CUIHostCanvas {
public:
    CTestDialog(CUICmFunction* function, std::string name, int32_t setupAnswer = 0)
        : CUIHostCanvas(function, nullptr, WS_POPUP), name_(std::move(name)), setupAnswer_(setupAnswer)
    {
        (void)Resize(C2iVector(30, 20), false);
    }
    int32_t SetupDialog(CResourceEnv*) override
    {
        ++setups;
        return setupAnswer_;
    }
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        log->push_back(name_ + ":" + message->IDName() + "/" + message->IDClass() +
                       (message->HasFlag(CUIMessage::kMsgGlobal) ? "/global" : ""));
        return answer ? answer : CUIHostCanvas::DispatchUIMessage(message);
    }
    using CUIHostCanvas::HandleButtonDown;
    using CUIHostCanvas::HandleKeyDown;
    using CUIHostCanvas::SetDraggable;
    using CUIHostCanvas::SetShadowed;

    int setups = 0;
    int32_t answer = 0;
    std::vector<std::string>* log = &ownLog;
    std::vector<std::string> ownLog;

private:
    std::string name_;
    int32_t setupAnswer_;
};

class UIHostCanvasTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        gNow = 1000000;
        platform::SetMilliSecondClockSource(&FakeClock);
        platform::SetCursorPos(POINT{500, 500});
        function_ = std::make_unique<CUICmFunction>();
    }
    void TearDown() override
    {
        (void)CUIHostCanvas::Terminate();
        function_.reset();
        platform::SetMoveLoopHook(nullptr);
        platform::SetMilliSecondClockSource(nullptr);
        HostTest::TearDown();
    }

    // A shown dialog of the function at (200, 300), with an element at (5, 5)..(10, 10) that
    // takes clicks.
    std::unique_ptr<CTestDialog> Dialog(const char* name) { return Dialog(name, *function_); }
    std::unique_ptr<CTestDialog> Dialog(const char* name, CUICmFunction& function)
    {
        auto dialog = std::make_unique<CTestDialog>(&function, name);
        EXPECT_TRUE(dialog->IsValid());
        EXPECT_TRUE(dialog->MoveTo(C2iVector(200, 300)));
        dialog->log = &log_;
        return dialog;
    }
    static CElement* ClickTarget(CUIHostCanvas& dialog, const char* name = "button")
    {
        auto* element = new CPaintElement(CiRect(5, 5, 10, 10), kRed, false);
        element->SetName(name);
        element->SetButton([](CElement* e, CElement*& hit, const C2iVector&, CPlatformData&) {
            hit = e;
            return int32_t(0);
        });
        return Add(*dialog.HoElement(), element);
    }
    static CPlatformData Press(CUIHostCanvas& dialog, int32_t x, int32_t y)
    {
        platform::InjectButton(dialog.DestWindow(), 0, true, POINT{x, y});
        CPlatformData data(dialog.DestWindow(), WM_LBUTTONDOWN, 0, 0);
        const POINT at = platform::GetCursorPos();
        data.SetPointerLoc(C2iVector(at.x, at.y));
        return data;
    }

    std::unique_ptr<CUICmFunction> function_;
    std::vector<std::string> log_;
};

int32_t NoButton(CElement*, CElement*&, const C2iVector&, CPlatformData&)
{
    return 0;
}
int32_t NoBeat(CElement*, const C2iVector&)
{
    return 0;
}
int32_t NoKey(CElement*, CElement*&, CPlatformData&)
{
    return 0;
}

} // namespace

TEST_F(UIHostCanvasTest, AWindowJoinsItsFunctionWithAUIRootAndLeavesItWhenItGoes)
{
    CUICmFunction function;
    function.IncreaseModality();
    intptr_t identity = 0;
    {
        CTestDialog dialog(&function, "d");
        identity = reinterpret_cast<intptr_t>(&dialog);
        ASSERT_TRUE(dialog.IsValid());
        EXPECT_EQ(dialog.Modality(), 1u);
        ASSERT_NE(dialog.UIHoElement(), nullptr);
        EXPECT_TRUE(dialog.UIHoElement()->ProcessRendering());
        EXPECT_STREQ(dialog.UIHoElement()->Name(), "$root element$");
        EXPECT_EQ(dialog.UIHoElement()->Location(), CiRect(0, 0, 20, 30));
        EXPECT_TRUE(dialog.UIHoElement()->Visible());
        EXPECT_NE(function.UICFIdToEntry(reinterpret_cast<intptr_t>(&dialog)), nullptr);
    }
    EXPECT_EQ(function.UICFIdToEntry(identity), nullptr);
    CTestDialog orphan(nullptr, "none");
    EXPECT_FALSE(orphan.IsValid());
    EXPECT_EQ(orphan.Setup(), 0) << "set-up still runs";
    EXPECT_EQ(orphan.setups, 1);
}

TEST_F(UIHostCanvasTest, SetupRunsOnceAndAgainAfterAFailure)
{
    CTestDialog failing(function_.get(), "f", kErrNotFound);
    EXPECT_EQ(failing.Setup(), kErrNotFound);
    EXPECT_FALSE(failing.IsSetup());
    EXPECT_EQ(failing.Setup(), kErrNotFound);
    EXPECT_EQ(failing.setups, 2);
    CTestDialog dialog(function_.get(), "d");
    EXPECT_EQ(dialog.Setup(), 0);
    EXPECT_EQ(dialog.Setup(), 0);
    EXPECT_EQ(dialog.setups, 1);
    EXPECT_TRUE(dialog.IsSetup());
}

TEST_F(UIHostCanvasTest, ProceduresAreBoundByNameAmongDirectChildrenOnly)
{
    auto dialog = Dialog("d");
    CElement* ok = ClickTarget(*dialog, "ok");
    CElement* inner = Add(*ok, new CPaintElement(CiRect(0, 0, 2, 2), kBlue, false));
    inner->SetName("inner");

    EXPECT_EQ(dialog->FindSetElementProcs("ok", &NoButton, &NoBeat, &NoKey), kNoErr);
    EXPECT_EQ(ok->TButton(), &NoButton);
    EXPECT_EQ(ok->THeartbeat(), &NoBeat);
    EXPECT_EQ(ok->TKey(), &NoKey);
    EXPECT_EQ(dialog->FindSetElementProcs("ok", nullptr, nullptr, nullptr), kNoErr);
    EXPECT_EQ(ok->TButton(), nullptr);
    EXPECT_EQ(ok->THeartbeat(), nullptr);
    EXPECT_EQ(ok->TKey(), nullptr);

    CElement* found = ok;
    EXPECT_EQ(dialog->FindGetElementProcs("inner", found, &NoButton, &NoBeat, &NoKey), kErrNotFound);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(inner->TButton(), nullptr);
    found = ok;
    EXPECT_EQ(dialog->FindGetElementProcs("missing", found, &NoButton, nullptr, nullptr), kErrNotFound);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(CUIHostCanvas::FindGetDescElementProcs(ok, "inner", found, &NoButton, nullptr, &NoKey), kNoErr);
    EXPECT_EQ(found, inner);
    EXPECT_EQ(inner->TButton(), &NoButton);
    EXPECT_EQ(CUIHostCanvas::FindGetDescElementProcs(inner, "x", found, nullptr, nullptr, nullptr), kErrNotFound)
        << "a parent without children";
    EXPECT_EQ(found, nullptr);
}

TEST_F(UIHostCanvasTest, GlobalMessagesPassFromWindowToWindowUntilOneAnswersAndLocalOnesStayHome)
{
    CUICmFunction function;
    auto a = Dialog("a", function), b = Dialog("b", function), c = Dialog("c", function);
    for (auto* d : {a.get(), b.get(), c.get()})
        d->Show(false);
    b->answer = kStatusHandled;
    CElement* source = ClickTarget(*a);
    const CUIMessage global(CUIMessage::kUIMsgNotify, "apply", "", "", CUIMessage::kMsgGlobal);
    EXPECT_EQ(source->Notification(global, source), kStatusHandled);
    EXPECT_EQ(log_, (std::vector<std::string>{"a:apply//global", "b:apply//global"}));
    log_.clear();
    const CUIMessage local(CUIMessage::kUIMsgNotify, "apply", "", "", CUIMessage::kMsgLocal);
    (void)source->Notification(local, source);
    EXPECT_EQ(log_, (std::vector<std::string>{"a:apply/"}));
    log_.clear();
    EXPECT_EQ(source->Notification(CCFEntryParms(1, 2), source), kNoErr) << "not a message: not passed on";
    EXPECT_TRUE(log_.empty());
}

TEST_F(UIHostCanvasTest, AHiddenWindowOrARootWithoutCustomEventsDispatchesNothing)
{
    auto dialog = Dialog("d");
    dialog->UIHoElement()->SetCustom([](CElement*, CElement*&, const C2iVector&, const CCFEntryParms&) {
        return int32_t(kStatusHandled);
    });
    CUIMessage message(CUIMessage::kUIMsgNotify, "x", "", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(dialog->CUIHostCanvas::DispatchUIMessage(&message), kNoErr);
    dialog->Show(false);
    EXPECT_EQ(dialog->CUIHostCanvas::DispatchUIMessage(&message), kStatusHandled);
    (void)dialog->UIHoElement()->SetWanted(CElement::kWantsCustom, false);
    EXPECT_EQ(dialog->CUIHostCanvas::DispatchUIMessage(&message), kNoErr);
}

TEST_F(UIHostCanvasTest, ModalWindowsRaiseTheLevelAndTellTheFunctionWhenTheyEnd)
{
    CUICmFunction function;
    auto other = Dialog("other", function);
    auto dialog = Dialog("d", function);
    dialog->BeginModal(false);
    EXPECT_EQ(function.Modality(), 1u);
    EXPECT_EQ(dialog->Modality(), 1u);
    EXPECT_TRUE(dialog->Visible());
    EXPECT_EQ(appl_->GetActiveWindow(), dialog.get());
    EXPECT_EQ(platform::GetActiveWindow(), dialog->DestWindow());
    EXPECT_TRUE(dialog->IsFrontWindow(true, false));

    // A window below the level: a beep, the click is eaten and it stays behind.
    other->Show(false);
    ClickTarget(*other);
    const uint32_t beeps = platform::BeepCount();
    CPlatformData press = Press(*other, 6, 6);
    EXPECT_EQ(other->HandleButtonDown(press), kStatusHandled);
    EXPECT_EQ(platform::BeepCount(), beeps + 1);
    EXPECT_EQ(platform::GetActiveWindow(), dialog->DestWindow());
    CPlatformData key;
    EXPECT_EQ(other->HandleKeyDown(key), 0);
    CCFEntryParms beat;
    EXPECT_TRUE(other->PreHeartbeatCheck(&beat));
    EXPECT_FALSE(dialog->PreHeartbeatCheck(&beat));

    dialog->EndModal();
    EXPECT_EQ(function.Modality(), 0u);
    EXPECT_EQ(dialog->Modality(), 0u);
    EXPECT_EQ(appl_->GetActiveWindow(), nullptr);
    EXPECT_TRUE(log_.empty()) << "posted, not sent";
    EXPECT_EQ(function.QueuedMessages(), 1u);
    EXPECT_EQ(function.SendQueueMsgs(), kNoErr);
    EXPECT_EQ(log_, (std::vector<std::string>{"other:ModalityChanged/CUIHostCanvas/global",
                                              "d:ModalityChanged/CUIHostCanvas/global"}));
    dialog->EndModal();
    EXPECT_EQ(function.Modality(), 0u) << "never below 0";
}

TEST_F(UIHostCanvasTest, HeartbeatsAreSkippedAsTheWindowsStateSays)
{
    auto dialog = Dialog("d");
    CCFEntryParms beat, other(0, 1);
    CUIHostElement* root = dialog->UIHoElement();
    EXPECT_TRUE(dialog->PreHeartbeatCheck(&beat)) << "hidden";
    (void)root->SetInvisibleBeats(true);
    EXPECT_FALSE(dialog->PreHeartbeatCheck(&beat));
    EXPECT_TRUE(dialog->PreHeartbeatCheck(&other));
    (void)root->SetInvisibleBeats(false);
    dialog->Show(false);
    EXPECT_FALSE(dialog->PreHeartbeatCheck(&beat));
    (void)root->SetWanted(CElement::kWantsHeartbeat, false);
    EXPECT_TRUE(dialog->PreHeartbeatCheck(&beat));
}

TEST_F(UIHostCanvasTest, SpaceDragsADraggableWindowAndAltSpaceResetsThePalettesInstead)
{
    CUICmFunction function;
    auto listener = Dialog("listener", function);
    listener->Show(false);
    auto dialog = Dialog("d", function);
    dialog->Show(false);
    ClickTarget(*dialog);
    dialog->SetDraggable(true);
    platform::InjectKey(dialog->DestWindow(), VK_SPACE, true);
    ASSERT_TRUE(dialog->DragWindowTest());

    static POINT sTarget;
    CPlatformData press = Press(*dialog, 6, 6); // the cursor is at (206, 306)
    sTarget = POINT{213, 310};
    platform::SetMoveLoopHook([](HWND window) {
        platform::InjectPointerMove(sTarget);
        const RECT r = platform::GetWindowRect(window);
        platform::InjectButton(window, 0, false, POINT{sTarget.x - r.left, sTarget.y - r.top});
    });
    EXPECT_EQ(dialog->HandleButtonDown(press), kStatusHandled);
    EXPECT_TRUE(dialog->HasBeenDragged());
    EXPECT_EQ(dialog->Destination().TopLeft(), C2iVector(207, 304));
    EXPECT_TRUE(log_.empty());

    // With Alt: every window hears "reset palettes" and the click reaches the element.
    platform::SetMoveLoopHook(nullptr);
    dialog->SetDragged(false);
    platform::InjectKey(dialog->DestWindow(), VK_MENU, true);
    press = Press(*dialog, 6, 6);
    EXPECT_EQ(dialog->HandleButtonDown(press), kStatusHandled);
    EXPECT_FALSE(dialog->HasBeenDragged());
    EXPECT_EQ(log_, (std::vector<std::string>{"listener:reset palettes//global", "d:reset palettes//global"}));
    platform::InjectKey(dialog->DestWindow(), VK_MENU, false);
    platform::InjectKey(dialog->DestWindow(), VK_SPACE, false);
    EXPECT_FALSE(dialog->DragWindowTest());
}

TEST_F(UIHostCanvasTest, ASecondClickOnTheSameElementWithinTheTimeIsADoubleClick)
{
    auto dialog = Dialog("d");
    CElement* a = ClickTarget(*dialog, "a");
    CElement* b = ClickTarget(*dialog, "b");
    CPlatformData click;
    EXPECT_FALSE(CUIHostCanvas::IsItemDoubleClicked(a, click));
    gNow += 100;
    EXPECT_TRUE(CUIHostCanvas::IsItemDoubleClicked(a, click));
    EXPECT_FALSE(CUIHostCanvas::IsItemDoubleClicked(a, click)) << "a third click starts again";
    gNow += 100;
    EXPECT_FALSE(CUIHostCanvas::IsItemDoubleClicked(b, click)) << "another element";
    gNow += 600;
    EXPECT_FALSE(CUIHostCanvas::IsItemDoubleClicked(b, click)) << "too late";
    gNow += 400;
    EXPECT_TRUE(CUIHostCanvas::IsItemDoubleClicked(b, click));
}

TEST_F(UIHostCanvasTest, FrameShadowsBecomeMasksAndAShadowedWindowGrowsOnlyOnce)
{
    // The five shadow images of the application's resources: red levels become alpha masks.
    {
        auto env = Open("system.res");
        const uint32_t sizes[5][2] = {{2, 3}, {3, 2}, {3, 3}, {3, 4}, {4, 2}};
        for (int i = 0; i < 5; ++i) {
            CImParms own;
            CImage image(CImCreation(Scratch(), sizes[i][0], sizes[i][1]), own);
            ASSERT_TRUE(image.SetIVs(0xFF4080C0u));
            CImResRef ref(1000 + i, false);
            ref.SetName(CUIHostCanvas::kShadowNames[i]);
            const CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
            ASSERT_EQ(CResourceEnv::AddResource(env.get(), &image, parms, true), kNoErr);
        }
    }
    const CFileSp file(Path("system.res").c_str());
    ASSERT_TRUE(appl_->SetupResEnv(&file));
    ASSERT_EQ(CUIHostCanvas::Initialize(), kNoErr);
    EXPECT_EQ(CUIHostCanvas::SpoolEnv(), appl_->SpoolEnv());
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(CUIHostCanvas::Shadow(i), nullptr) << i;
        const auto pixels = ImagePixels(CUIHostCanvas::Shadow(i));
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0xBF000000u; })) << i;
    }

    auto dialog = Dialog("d");
    dialog->SetShadowed(true);
    ASSERT_TRUE(dialog->Show(false));
    EXPECT_EQ(dialog->Local(), CiRect(0, 0, 22, 33));
    EXPECT_TRUE(dialog->ShadowSpaceAdded());
    EXPECT_NE(dialog->SavedBackground(), nullptr);
    ASSERT_TRUE(dialog->Hide());
    EXPECT_EQ(dialog->SavedBackground(), nullptr);
    ASSERT_TRUE(dialog->Show(false));
    EXPECT_EQ(dialog->Local(), CiRect(0, 0, 22, 33));
}

TEST_F(UIHostCanvasTest, TheScreenIsReadFromTheWindowsOnItAndDrawnBackIntoThem)
{
    auto dialog = Dialog("d"); // desktop (200, 300) to (230, 320)
    dialog->Show(false);
    Fill(*dialog, kBlue);
    CImParms parms;
    CImage image(CImCreation(appl_->SpoolEnv(), 4, 1), parms);
    ASSERT_TRUE(CUIHostCanvas::ScreenToCImage(&image, C2iVector(198, 305)));
    EXPECT_EQ(ImagePixels(&image), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u, kBlue, kBlue}));
    ASSERT_TRUE(image.SetIVs(kRed));
    ASSERT_TRUE(CUIHostCanvas::BlitToScreen(&image, C2iVector(198, 305)));
    EXPECT_EQ(PixelAt(*dialog, 0, 5), kRed);
    EXPECT_EQ(PixelAt(*dialog, 1, 5), kRed);
    EXPECT_EQ(PixelAt(*dialog, 2, 5), kBlue);
    EXPECT_TRUE(CUIHostCanvas::ScreenToCImage(nullptr, C2iVector(0, 0)));
    EXPECT_TRUE(CUIHostCanvas::CanvasToCImage(nullptr, &image, C2iVector(0, 0)));
}
