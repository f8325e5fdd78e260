/*
 * Checks the dialog window class: joining a message function, set-up, binding procedures to
 * elements, modality, dragging, shadows, text alignment and copying to and from the screen.
 * CTestDialog logs each message before letting the base class handle it. The fixture's dialogs
 * write to one shared log, which shows the order in which windows are reached. Windows, mouse,
 * keys and time come from the platform layer, so tests inject input and advance a fake clock.
 * Hooks act inside loops that would otherwise wait for a user.
 */
#include "fulcrum/ui/UIHostCanvas.h"

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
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

uint32_t gUIHostCanvasNow = 0;
// Time stands still unless a test adds to the counter, so intervals between clicks are exact.
uint32_t UIHostCanvasFakeClock()
{
    return gUIHostCanvasNow;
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
    // Logs first, so a message counts as seen even when the preset answer ends it. An answer of 0
    // means the base class decides.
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
    // Points at the dialog's own list until the fixture redirects it to the shared one.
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
        gUIHostCanvasNow = 1000000;
        platform::SetMilliSecondClockSource(&UIHostCanvasFakeClock);
        // Parks the cursor away from the dialogs, which are placed around (200, 300).
        platform::SetCursorPos(POINT{500, 500});
        function_ = std::make_unique<CUICmFunction>();
    }
    // The dialogs are locals of the test body and are already gone here, so the function they
    // joined can be released. The hook and the clock are process-wide and are put back for the
    // tests that follow.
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
    // The function is a parameter because some tests need one of their own, whose modality and
    // queue start empty. The dialog is moved into place but not shown: tests that need it visible
    // call Show themselves.
    std::unique_ptr<CTestDialog> Dialog(const char* name, CUICmFunction& function)
    {
        auto dialog = std::make_unique<CTestDialog>(&function, name);
        EXPECT_TRUE(dialog->IsValid());
        EXPECT_TRUE(dialog->MoveTo(C2iVector(200, 300)));
        dialog->log = &log_;
        return dialog;
    }
    // The element's procedure claims the click by setting hit to itself and does nothing else, so
    // a click that gets through has a target.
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
    // Injects the press in window coordinates but fills the event with the cursor's desktop
    // position, read after the injection. For a window at (200, 300) a press at (6, 6) gives (206,
    // 306).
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

// This and the next two do nothing. They exist so that their addresses can be recognised in the
// elements they are bound to.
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
    // Raised before the window exists: a new window takes the level its function has at that
    // moment, here 1.
    function.IncreaseModality();
    intptr_t identity = 0;
    {
        CTestDialog dialog(&function, "d");
        // A window's identity in the table is its address. It is kept as a number so that it can
        // still be looked up after the window is gone.
        identity = reinterpret_cast<intptr_t>(&dialog);
        ASSERT_TRUE(dialog.IsValid());
        EXPECT_EQ(dialog.Modality(), 1u);
        ASSERT_NE(dialog.UIHoElement(), nullptr);
        EXPECT_TRUE(dialog.UIHoElement()->ProcessRendering());
        EXPECT_STREQ(dialog.UIHoElement()->Name(), "$root element$");
        // Rectangles read top, left, bottom, right, so a window 30 wide and 20 high gives (0, 0,
        // 20, 30).
        EXPECT_EQ(dialog.UIHoElement()->Location(), CiRect(0, 0, 20, 30));
        EXPECT_TRUE(dialog.UIHoElement()->Visible());
        EXPECT_NE(function.UICFIdToEntry(reinterpret_cast<intptr_t>(&dialog)), nullptr);
    }
    EXPECT_EQ(function.UICFIdToEntry(identity), nullptr);
    // Without a function the window is not valid, as it has nothing to join.
    CTestDialog orphan(nullptr, "none");
    EXPECT_FALSE(orphan.IsValid());
    EXPECT_EQ(orphan.Setup(), 0) << "set-up still runs";
    EXPECT_EQ(orphan.setups, 1);
}

// Only success is remembered. A failed set-up is passed on to the caller and runs again at the
// next call, hence two runs for the failing dialog and one for the other.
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
    // A child of "ok" and so a grandchild of the root, which a search among the root's direct
    // children must miss.
    CElement* inner = Add(*ok, new CPaintElement(CiRect(0, 0, 2, 2), kBlue, false));
    inner->SetName("inner");

    EXPECT_EQ(dialog->FindSetElementProcs("ok", &NoButton, &NoBeat, &NoKey), kNoErr);
    EXPECT_EQ(ok->TButton(), &NoButton);
    EXPECT_EQ(ok->THeartbeat(), &NoBeat);
    EXPECT_EQ(ok->TKey(), &NoKey);
    // Null procedures are not skipped: they overwrite, so this call unbinds all three.
    EXPECT_EQ(dialog->FindSetElementProcs("ok", nullptr, nullptr, nullptr), kNoErr);
    EXPECT_EQ(ok->TButton(), nullptr);
    EXPECT_EQ(ok->THeartbeat(), nullptr);
    EXPECT_EQ(ok->TKey(), nullptr);

    // Set to a real element beforehand, to show that a failed search clears it and does not leave
    // the old value.
    CElement* found = ok;
    EXPECT_EQ(dialog->FindGetElementProcs("inner", found, &NoButton, &NoBeat, &NoKey), kErrNotFound);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(inner->TButton(), nullptr);
    found = ok;
    EXPECT_EQ(dialog->FindGetElementProcs("missing", found, &NoButton, nullptr, nullptr), kErrNotFound);
    EXPECT_EQ(found, nullptr);
    // This variant searches below the element it is given, which is how the inner one is reached.
    // The null heartbeat is passed along with the two procedures.
    EXPECT_EQ(CUIHostCanvas::FindGetDescElementProcs(ok, "inner", found, &NoButton, nullptr, &NoKey), kNoErr);
    EXPECT_EQ(found, inner);
    EXPECT_EQ(inner->TButton(), &NoButton);
    EXPECT_EQ(CUIHostCanvas::FindGetDescElementProcs(inner, "x", found, nullptr, nullptr, nullptr), kErrNotFound)
        << "a parent without children";
    EXPECT_EQ(found, nullptr);
}

// Windows are reached in the order in which they joined the function. The second one answers, so
// the third is not asked. A local message is seen by the source's own window alone.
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
    // The root's custom procedure answers handled, so the result shows whether the message got as
    // far as the root.
    dialog->UIHoElement()->SetCustom([](CElement*, CElement*&, const C2iVector&, const CCFEntryParms&) {
        return int32_t(kStatusHandled);
    });
    CUIMessage message(CUIMessage::kUIMsgNotify, "x", "", "", CUIMessage::kMsgLocal);
    // Names the base class explicitly to go round the logging override and test the dispatch
    // itself. The result is kNoErr while the window is hidden, handled once it is shown, and
    // kNoErr again when the root no longer wants custom events.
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
    // Raises the function's level and gives the window that same level. The other window keeps its
    // level 0 and now lies below.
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
    // Keys are kept from the lower window as well, but with the answer 0 and not the handled
    // status a click gets.
    EXPECT_EQ(other->HandleKeyDown(key), 0);
    CCFEntryParms beat;
    // True means that the beat is to be skipped, so the window below the modal level stands still
    // while the modal one goes on.
    EXPECT_TRUE(other->PreHeartbeatCheck(&beat));
    EXPECT_FALSE(dialog->PreHeartbeatCheck(&beat));

    dialog->EndModal();
    EXPECT_EQ(function.Modality(), 0u);
    EXPECT_EQ(dialog->Modality(), 0u);
    EXPECT_EQ(appl_->GetActiveWindow(), nullptr);
    EXPECT_TRUE(log_.empty()) << "posted, not sent";
    EXPECT_EQ(function.QueuedMessages(), 1u);
    // Ending the modal state queued one global message. Sending the queue delivers it to both
    // windows in the order they joined, including the one that has just ended.
    EXPECT_EQ(function.SendQueueMsgs(), kNoErr);
    EXPECT_EQ(log_, (std::vector<std::string>{"other:ModalityChanged/CUIHostCanvas/global",
                                              "d:ModalityChanged/CUIHostCanvas/global"}));
    dialog->EndModal();
    EXPECT_EQ(function.Modality(), 0u) << "never below 0";
}

// True means skipped. A hidden window beats only if its root asks for invisible beats, and a shown
// one only as long as its root wants heartbeats.
TEST_F(UIHostCanvasTest, HeartbeatsAreSkippedAsTheWindowsStateSays)
{
    auto dialog = Dialog("d");
    // The second record differs from a plain beat in one value, and the permission for invisible
    // beats does not extend to it.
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

    // Static because the hook captures nothing and could not reach a local.
    static POINT sTarget;
    CPlatformData press = Press(*dialog, 6, 6); // the cursor is at (206, 306)
    // From (206, 306) to here is 7 across and 4 down, so the window must go from (200, 300) to
    // (207, 304).
    sTarget = POINT{213, 310};
    platform::SetMoveLoopHook([](HWND window) {
        platform::InjectPointerMove(sTarget);
        // Read after the pointer has moved, because the window may have followed it. The release
        // is given in window coordinates and has to be worked out from the current position.
        const RECT r = platform::GetWindowRect(window);
        platform::InjectButton(window, 0, false, POINT{sTarget.x - r.left, sTarget.y - r.top});
    });
    EXPECT_EQ(dialog->HandleButtonDown(press), kStatusHandled);
    EXPECT_TRUE(dialog->HasBeenDragged());
    EXPECT_EQ(dialog->Destination().TopLeft(), C2iVector(207, 304));
    EXPECT_TRUE(log_.empty());

    // With Alt: every window hears "reset palettes" and the click reaches the element.
    platform::SetMoveLoopHook(nullptr);
    // Clears the mark left by the first drag, so that the check below tells about the second click
    // alone.
    dialog->SetDragged(false);
    platform::InjectKey(dialog->DestWindow(), VK_MENU, true);
    press = Press(*dialog, 6, 6);
    EXPECT_EQ(dialog->HandleButtonDown(press), kStatusHandled);
    EXPECT_FALSE(dialog->HasBeenDragged());
    EXPECT_EQ(log_, (std::vector<std::string>{"listener:reset palettes//global", "d:reset palettes//global"}));
    // Key states outlast the calls that use them, so both are released; the drag test must then
    // answer no.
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
    gUIHostCanvasNow += 100;
    EXPECT_TRUE(CUIHostCanvas::IsItemDoubleClicked(a, click));
    // A recognised pair is used up, so the third click counts as the first of a new pair.
    EXPECT_FALSE(CUIHostCanvas::IsItemDoubleClicked(a, click)) << "a third click starts again";
    gUIHostCanvasNow += 100;
    EXPECT_FALSE(CUIHostCanvas::IsItemDoubleClicked(b, click)) << "another element";
    gUIHostCanvasNow += 600;
    EXPECT_FALSE(CUIHostCanvas::IsItemDoubleClicked(b, click)) << "too late";
    // The late click was itself remembered as a first one, so a click 400 after it completes a
    // pair. The checks here put the limit between 400 and 600.
    gUIHostCanvasNow += 400;
    EXPECT_TRUE(CUIHostCanvas::IsItemDoubleClicked(b, click));
}

TEST_F(UIHostCanvasTest, ShadowImagesBecomeMasksOfTheirRedLevels)
{
    CImParms parms;
    CImage image(CImCreation(Scratch(), 2, 1), parms);
    // The red level 0x40 becomes an opacity of 0xFF - 0x40 = 0xBF, and the colour itself turns
    // black. Green and blue have no influence.
    ASSERT_TRUE(image.SetIVs(0xFF4080C0u));
    ASSERT_EQ(CUIHostCanvas::FixShadow(&image), kNoErr);
    EXPECT_EQ(ImagePixels(&image), (std::vector<uint32_t>{0xBF000000u, 0xBF000000u}));
    EXPECT_EQ(CUIHostCanvas::FixShadow(nullptr), kErrInvalidParameter);
    EXPECT_EQ(CUIHostCanvas::Initialize(), kErrUnexpectedStatus) << "no application resources";
}

TEST_F(UIHostCanvasTest, AShadowedWindowGrowsOnceAndDarkensWhatLiesUnderItsShadow)
{
    // The five shadow images of the application's resources, stored with red levels: the left
    // end, the top end and the corner let everything through, the rest darkens to black.
    {
        // The block closes the resource file at its end, before the application opens it below.
        auto env = Open("system.res");
        const uint32_t sizes[5][2] = {{2, 2}, {3, 2}, {3, 2}, {3, 4}, {4, 2}};
        const uint32_t red[5] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF000000u, 0xFF000000u};
        for (int i = 0; i < 5; ++i) {
            CImParms own;
            CImage image(CImCreation(Scratch(), sizes[i][0], sizes[i][1]), own);
            ASSERT_TRUE(image.SetIVs(red[i]));
            // Each image gets its own number, but the name is what ties it to its part of the
            // shadow.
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
    ASSERT_NE(CUIHostCanvas::Shadow(3), nullptr);
    // Image 3 was stored with red 0 and so becomes fully opaque black; image 0 with full red
    // becomes fully transparent.
    EXPECT_EQ(ImagePixels(CUIHostCanvas::Shadow(3))[0], 0xFF000000u);
    EXPECT_EQ(ImagePixels(CUIHostCanvas::Shadow(0))[0], 0x00000000u);

    auto backdrop = Dialog("backdrop");
    // The white window spans (190, 290) to (250, 340) and so lies under the dialog together with
    // its shadow, which ends at (233, 322). Otherwise there would be nothing white to shine
    // through.
    ASSERT_TRUE(backdrop->MoveTo(C2iVector(190, 290)));
    ASSERT_TRUE(backdrop->Resize(C2iVector(60, 50), false));
    backdrop->Show(false);
    Fill(*backdrop, kWhite);

    auto dialog = Dialog("d"); // 30 x 20 at (200, 300)
    dialog->SetShadowed(true);
    ASSERT_TRUE(dialog->Show(false));
    // The shadow adds 3 on the right and 2 below, the sizes of the side and bottom images: 30 x 20
    // becomes 33 x 22.
    EXPECT_EQ(dialog->Local(), CiRect(0, 0, 22, 33));
    EXPECT_TRUE(dialog->ShadowSpaceAdded());
    ASSERT_NE(dialog->RightShadow(), nullptr);
    ASSERT_NE(dialog->BottomShadow(), nullptr);
    EXPECT_EQ(dialog->RightShadow()->Location(), CiRect(0, 30, 20, 33));
    EXPECT_EQ(dialog->BottomShadow()->Location(), CiRect(20, 0, 22, 33));
    EXPECT_NE(dialog->SavedBackground(), nullptr);
    ASSERT_TRUE(dialog->Repaint(nullptr));
    // Points on both sides of each seam. The top end covers rows 0 and 1 of the right strip, so
    // (31, 1) is white and (31, 2) black. The left end covers columns 0 and 1 below, so (1, 21) is
    // white and (2, 21) black. The corner starts at (30, 20) and is clear.
    const struct {
        int32_t x, y;
        uint32_t color;
    } expected[] = {{31, 1, kWhite}, {31, 2, 0xFF000000u}, {32, 19, 0xFF000000u}, {1, 21, kWhite},
                    {2, 21, 0xFF000000u}, {29, 20, 0xFF000000u}, {30, 21, kWhite}, {32, 20, kWhite}};
    for (const auto& e : expected)
        EXPECT_EQ(PixelAt(*dialog, e.x, e.y), e.color) << e.x << "," << e.y;

    ASSERT_TRUE(dialog->Hide());
    // The saved background is given up on hiding, while the shadow elements stay and are used
    // again, as the last check shows.
    EXPECT_EQ(dialog->SavedBackground(), nullptr);
    CImElement* right = dialog->RightShadow();
    ASSERT_TRUE(dialog->Show(false));
    EXPECT_EQ(dialog->Local(), CiRect(0, 0, 22, 33)) << "the space is added once";
    EXPECT_EQ(dialog->RightShadow(), right);
}

TEST_F(UIHostCanvasTest, ElementImagesAndTextsAreSetAndTextsAligned)
{
    auto dialog = Dialog("d");
    auto* image = Add(*dialog->HoElement(), new CImElement(CElemCreate(CiRect(0, 0, 10, 10))));
    // The images below are locals of this test, so the element must not destroy them when another
    // one is set.
    image->SetImAutoDestroy(false);
    CImParms parms;
    CImage a(CImCreation(Scratch(), 2, 2), parms), b(CImCreation(Scratch(), 2, 2), parms);
    EXPECT_EQ(CUIHostCanvas::SetImage(image, &a, false), kNoErr);
    EXPECT_EQ(image->Image(), &a);
    EXPECT_FALSE(image->ImIsSharedRes());
    EXPECT_EQ(CUIHostCanvas::SetImage(image, &b, false), kNoErr);
    EXPECT_TRUE(a.IsValid()) << "the old image is kept";
    // The number picks an entry from an image list, and this element has only a single image.
    EXPECT_EQ(CUIHostCanvas::SetImage(image, 2u, false), kErrUnexpectedStatus) << "no image list";

    auto* text = Add(*dialog->HoElement(), new CTxElement(CElemCreate(CiRect(0, 0, 30, 40))));
    ASSERT_EQ(text->SetTxStyle(new CFoStyle(), true, false, false, false), kNoErr);
    const char* caller = "caller's";
    // No outline fonts: every text measures 0 wide.
    const struct {
        int32_t align;
        // The element is 40 wide and the text 0. Alignment 0 centres it at 40 / 2 = 20, 1 puts it
        // at the right, one short of the edge at 39, and 2 at the left.
        float x;
    } across[] = {{0, 20.0f}, {1, 39.0f}, {2, 0.0f}};
    for (const auto& c : across) {
        EXPECT_EQ(CUIHostCanvas::SetTxString(text, caller, false, c.align), kNoErr);
        // Compares addresses: this call keeps the caller's pointer, so the caller's text must live
        // as long as it is shown. SetTxLocalString below makes a copy that the element owns.
        EXPECT_EQ(text->TxString(), caller);
        EXPECT_EQ(text->TxLogicalOrigin().x, c.x) << c.align;
    }
    EXPECT_EQ(CUIHostCanvas::SetTxString(text, caller, false, -1), kNoErr);
    EXPECT_EQ(text->TxLogicalOrigin().x, 0.0f) << "below 0 leaves the text where it is";

    EXPECT_EQ(CUIHostCanvas::SetTxLocalString(text, caller, false, 0), kNoErr);
    EXPECT_NE(text->TxString(), caller);
    EXPECT_STREQ(text->TxString(), caller);
    EXPECT_TRUE(text->TxOwnsString());
    EXPECT_EQ(CUIHostCanvas::SetTxLocalString(text, nullptr, false, -1), kNoErr);
    EXPECT_EQ(text->TxString(), nullptr);

    // Vertically the text is as high as the style's size less one: 11.
    EXPECT_EQ(CUIHostCanvas::AlignTxEl(text, 0, 0), kNoErr);
    EXPECT_EQ(text->TxLogicalOrigin().x, 20.0f);
    // Centred in a height of 30: (30 - 11) / 2 gives 9 with the half dropped. At the bottom it is
    // 30 - 11 = 19.
    EXPECT_EQ(text->TxLogicalOrigin().y, 9.0f);
    EXPECT_EQ(CUIHostCanvas::AlignTxEl(text, -1, 1), kNoErr);
    // With one direction aligned, a negative value for the other puts that one at 0: x goes from
    // 20 back to 0. When both are negative nothing moves.
    EXPECT_EQ(text->TxLogicalOrigin().x, 0.0f);
    EXPECT_EQ(text->TxLogicalOrigin().y, 19.0f);
    EXPECT_EQ(CUIHostCanvas::AlignTxEl(text, -1, -1), kNoErr);
    EXPECT_EQ(text->TxLogicalOrigin().y, 19.0f) << "nothing to do";

    const char* const entries[] = {"one", "two", "three"};
    ASSERT_EQ(text->SetTxText(new CIxText(entries, 3, 0), true, false), kNoErr);
    EXPECT_EQ(CUIHostCanvas::SetTxTextIndex(text, 2, false, 1), kNoErr);
    EXPECT_EQ(text->TxText()->Index(), 2u);
    // The chosen entry is aligned like a plain text, so right alignment gives 39 again.
    EXPECT_EQ(text->TxLogicalOrigin().x, 39.0f);
    EXPECT_EQ(CUIHostCanvas::SetTxTextIndex(nullptr, 2, false, 1), kErrInvalidParameter);
}

TEST_F(UIHostCanvasTest, TheScreenIsReadFromTheWindowsOnItAndDrawnBackIntoThem)
{
    auto dialog = Dialog("d"); // desktop (200, 300) to (230, 320)
    dialog->Show(false);
    Fill(*dialog, kBlue);
    CImParms parms;
    CImage image(CImCreation(appl_->SpoolEnv(), 4, 1), parms);
    ASSERT_TRUE(CUIHostCanvas::ScreenToCImage(&image, C2iVector(198, 305)));
    // The strip starts 2 pixels left of the window. Where there is no window, opaque black is
    // read; the other two pixels come from the dialog.
    EXPECT_EQ(ImagePixels(&image), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u, kBlue, kBlue}));
    ASSERT_TRUE(image.SetIVs(kRed));
    ASSERT_TRUE(CUIHostCanvas::BlitToScreen(&image, C2iVector(198, 305)));
    // Of the four red pixels the first two fall on no window and are dropped. The last two land in
    // columns 0 and 1, and column 2 keeps its blue.
    EXPECT_EQ(PixelAt(*dialog, 0, 5), kRed);
    EXPECT_EQ(PixelAt(*dialog, 1, 5), kRed);
    EXPECT_EQ(PixelAt(*dialog, 2, 5), kBlue);
    // Without an image or a canvas there is nothing to copy, which counts as success.
    EXPECT_TRUE(CUIHostCanvas::ScreenToCImage(nullptr, C2iVector(0, 0)));
    EXPECT_TRUE(CUIHostCanvas::CanvasToCImage(nullptr, &image, C2iVector(0, 0)));
}

namespace {

// A child that lets the pointer through to its owner, as an edit field does, and counts how
// often it is asked.
int gPassingHitTests = 0;
LRESULT PassingChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCHITTEST) {
        ++gPassingHitTests;
        // Tells the window lookup to go on to the window underneath, so the parent is found at
        // points the child covers.
        return LRESULT(HTTRANSPARENT);
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

} // namespace

// The screen behind a dialog, saved over two windows that overlap (the one behind with a child
// that lets the pointer through) and over no window, is drawn back as it was, pixel for pixel;
// the windows are looked up once for each run of a row over one window, not for each pixel.
TEST_F(UIHostCanvasTest, TheScreenSavedOverOverlappingWindowsIsDrawnBackAsItWas)
{
    auto back = Dialog("back"); // desktop (200, 300) to (230, 320)
    back->Show(false);
    auto front = Dialog("front");
    // The two windows overlap from (215, 310) to (230, 320), where the front one must win.
    ASSERT_TRUE(front->MoveTo(C2iVector(215, 310)));
    front->Show(false);
    ASSERT_TRUE(platform::RegisterClass("passing child", &PassingChildProc));
    constexpr int32_t kChildRows = 8;
    ASSERT_NE(platform::CreateWindow(0, "passing child", "", WS_CHILD | WS_VISIBLE, 203, 303, 10, kChildRows,
                                     back->DestWindow(), 0, nullptr),
              0);
    // Each pixel of each window different, so that one taken from the wrong place shows.
    const auto pattern = [](CCanvas& canvas, uint32_t seed) {
        int32_t w = 0, h = 0;
        uint32_t* p = const_cast<uint32_t*>(platform::WindowPixels(canvas.DestWindow(), w, h));
        // The multiplier is odd, so within the low 24 bits no two pixels of one window get the
        // same colour. The seed shifts the pattern from window to window.
        for (int32_t i = 0; p && i < w * h; ++i)
            p[i] = 0xFF000000u | ((seed + uint32_t(i) * 2654435761u) & 0xFFFFFFu);
    };
    pattern(*back, 1);
    pattern(*front, 2);
    // What the screen shows, pixel by pixel, from the window at each point.
    const C2iVector from(190, 295);
    constexpr int32_t kWide = 45, kHigh = 40;
    std::vector<uint32_t> shown;
    for (int32_t y = 0; y < kHigh; ++y)
        for (int32_t x = 0; x < kWide; ++x) {
            const POINT at{from.x + x, from.y + y};
            const HWND window = platform::WindowFromPoint(at);
            int32_t w = 0, h = 0;
            const uint32_t* p = window ? platform::WindowPixels(window, w, h) : nullptr;
            const RECT r = window ? platform::GetWindowRect(window) : RECT{};
            // Turns the desktop point into an offset in that window's pixels: rows below its top
            // times its width, plus columns from its left.
            shown.push_back(p ? p[size_t(at.y - r.top) * size_t(w) + size_t(at.x - r.left)] : 0xFF000000u);
        }
    EXPECT_EQ(platform::WindowFromPoint(POINT{205, 305}), back->DestWindow()) << "the child lets it through";

    CImParms parms;
    CImage saved(CImCreation(appl_->SpoolEnv(), kWide, kHigh), parms);
    // The loop above looked up a window for each pixel and raised the count, so it starts again
    // from 0 for the call under test.
    gPassingHitTests = 0;
    ASSERT_TRUE(CUIHostCanvas::ScreenToCImage(&saved, from));
    EXPECT_EQ(ImagePixels(&saved), shown);
    EXPECT_LE(gPassingHitTests, kChildRows) << "once for each row over the child, not for each pixel";

    // Wipes both windows, so that the picture read at the end can only have come from the saved
    // image.
    Fill(*back, kGreen);
    Fill(*front, kGreen);
    gPassingHitTests = 0;
    ASSERT_TRUE(CUIHostCanvas::BlitToScreen(&saved, from));
    EXPECT_LE(gPassingHitTests, kChildRows);
    CImage again(CImCreation(appl_->SpoolEnv(), kWide, kHigh), parms);
    ASSERT_TRUE(CUIHostCanvas::ScreenToCImage(&again, from));
    EXPECT_EQ(ImagePixels(&again), shown) << "the screen drawn back as it was";
}

TEST_F(UIHostCanvasTest, RunningModallyShowsTheWindowUntilItIsStoppedAndThenHidesIt)
{
    CUICmFunction function;
    auto dialog = Dialog("d", function);
    // The subscribed procedure captures nothing, so it reaches the dialog and hands back the level
    // through statics.
    static CTestDialog* sDialog;
    static uint32_t sLevel;
    sDialog = dialog.get();
    sLevel = 0;
    // The first heartbeat of the nested loop looks at the window and stops the loop.
    ASSERT_TRUE(appl_->SubscribeToHCF(1, [](intptr_t, const CCFEntryParms*, CCFEntryData*) {
        // The value 99 stands for a window that was not visible, so the single check on the level
        // covers both conditions.
        sLevel = sDialog->Visible() ? sDialog->Modality() : 99;
        sDialog->StopModal();
        return int32_t(0);
    }));
    // Returns only after the heartbeat has called StopModal. By then the window is hidden, the
    // level is lowered again, and one message about the change is waiting in the queue.
    dialog->RunModal();
    (void)appl_->RemoveFromHCF(1);
    EXPECT_EQ(sLevel, 1u) << "shown at the raised level while the loop ran";
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(function.Modality(), 0u);
    EXPECT_EQ(dialog->Modality(), 0u);
    EXPECT_EQ(function.QueuedMessages(), 1u);
}

TEST_F(UIHostCanvasTest, ADoubleClickCheckWaitsForTheNextPressAndTestsItsPlace)
{
    auto dialog = Dialog("d"); // desktop (200, 300)
    dialog->Show(false);
    CElement* target = ClickTarget(*dialog); // (5, 5)..(10, 10)
    const struct {
        // Window coordinates tested against the element's area from 5 to 10. The point (7, 7) is
        // inside, x = 20 is outside, and x = 5, right on the left edge, does not count as inside
        // either.
        POINT press;
        bool expected;
    } cases[] = {{{7, 7}, true}, {{5, 7}, false}, {{20, 7}, false}};
    for (const auto& c : cases) {
        // Empties the queue so that no input left from an earlier case is taken for the next
        // press.
        platform::FlushMessages(0, 0xFFFF);
        // The release of the first click comes before the second press, the order a real double
        // click has.
        platform::InjectButton(dialog->DestWindow(), 0, false, POINT{7, 7});
        platform::InjectButton(dialog->DestWindow(), 0, true, c.press);
        EXPECT_EQ(CUIHostCanvas::DoubleClickCheck(target), c.expected) << c.press.x;
        MSG msg;
        // A press is removed from the queue even if it misses the element, so nobody else will see
        // it.
        EXPECT_FALSE(platform::PeekMessage(msg, 0, WM_LBUTTONDOWN, WM_LBUTTONDOWN, false)) << "the press is taken";
    }
    // Without a second press the check gives up after the double-click time.
    platform::FlushMessages(0, 0xFFFF);
    // Back to the real clock: the fake one stands still, and the waiting time could not run out.
    platform::SetMilliSecondClockSource(nullptr);
    EXPECT_FALSE(CUIHostCanvas::DoubleClickCheck(target));
}
