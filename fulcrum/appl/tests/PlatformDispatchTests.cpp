/*
 * Sends window messages and injected input to a headless application and checks which receivers
 * hear of them, in what order, and what the dispatcher answers. One shared receiver function logs
 * its calls in gEvents and consumes, as receiver 1, the kinds listed in gTaken, so a test steers
 * the flow by filling gTaken before it sends. The fixture subscribes receivers 1 and 2, adds a
 * second window and empties the log before each test. The remaining tests do without the fixture:
 * they route message records to typed handlers, compute desktop rectangles from plain numbers and
 * move the application window with the menu bar.
 */
#include "fulcrum/appl/DesktopGeometry.h"
#include "fulcrum/appl/HeadlessAppl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One receiver call. message and wParam are 0 when the data passed along was not a CPlatformData.
struct SEvent {
    intptr_t receiver;
    int32_t kind;
    intptr_t extra;
    UINT message;
    WPARAM wParam;
};
std::vector<SEvent> gEvents;
// Kinds that receiver 1 takes (answers 26 to).
std::vector<int32_t> gTaken;
// When set, receiver 1 still takes a key but lets the matching WM_CHAR be delivered.
bool gLetCharThrough = false;

// Logs before deciding, so a consumed message still appears once for receiver 1. Receiver 2
// answers 0 whatever gTaken holds, which makes it the witness for whether a message went on.
int32_t PlatformDispatchReceiver(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* data = reinterpret_cast<CReceiverData*>(parms->Par0());
    // Not all receiver data comes from a window message, so the cast may give null and the uses
    // below test for that.
    auto* platformData = dynamic_cast<CPlatformData*>(data);
    gEvents.push_back({identity, parms->Value(), parms->Par1(), platformData ? platformData->Message() : 0,
                       platformData ? platformData->WParam() : 0});
    if (identity != 1 || std::find(gTaken.begin(), gTaken.end(), parms->Value()) == gTaken.end())
        return 0;
    if (gLetCharThrough && platformData)
        platformData->SetRemoveWmChar(false);
    return 26;
}

// Notes the last message that reached OnMsg and then passes it to the base class, so normal
// handling goes on. lastCommand changes only for command records and keeps its old value
// otherwise.
class CDispatchAppl : public CHeadlessAppl {
public:
    int raised = 0;
    uint32_t lastClass = 0, lastCommand = 0, lastKind = 0;

    int32_t OnMsg(CXTMsg& msg) override
    {
        lastClass = msg.MsgClass();
        lastKind = msg.Msg();
        if (auto* cmd = dynamic_cast<CXTCmdMsg*>(&msg))
            lastCommand = cmd->CommandID();
        return CHeadlessAppl::OnMsg(msg);
    }

protected:
    // Counts instead of calling the base class. The modality test pushes a made-up dialog address,
    // which a real raise would have to use as an object.
    void RaiseActiveWindow() override
    {
        if (GetActiveWindow())
            ++raised;
    }
};

class PlatformDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTaken.clear();
        gLetCharThrough = false;
        ASSERT_TRUE(appl.SubscribeToRCF(1, &PlatformDispatchReceiver, 1));
        ASSERT_TRUE(appl.SubscribeToRCF(2, &PlatformDispatchReceiver, 2));
        // A framework window beside the application window, as a canvas would be.
        window = platform::CreateWindow(0, CPlatform::kAppWindowClass, "canvas", WS_POPUP | WS_VISIBLE, 100, 50, 300,
                                        200, 0, 0, &appl);
        ASSERT_NE(window, 0);
        // Creating the window may queue messages and reach the receivers, so the queue is emptied
        // first and the log after it.
        platform::FlushMessages(0, 0xFFFF);
        gEvents.clear();
    }
    // Runs before the fixture's members are destroyed, so the window goes while the application it
    // was created with still exists.
    void TearDown() override { platform::DestroyWindow(window); }

    std::vector<int32_t> KindsOf(intptr_t receiver) const
    {
        std::vector<int32_t> kinds;
        for (const SEvent& e : gEvents) {
            if (e.receiver == receiver)
                kinds.push_back(e.kind);
        }
        return kinds;
    }

    CDispatchAppl appl;
    HWND window = 0;
};

} // namespace

TEST_F(PlatformDispatch, UnlistedMessagesReachTheReceiversAsWindowMessagesThenAsCommands)
{
    COPYDATASTRUCT copy;
    (void)platform::SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    // Two receivers times two kinds: entries 0 and 1 are the window message, entries 2 and 3 the
    // command that follows once nobody has taken it.
    ASSERT_EQ(gEvents.size(), 4u);
    EXPECT_EQ(KindsOf(1), (std::vector<int32_t>{kRcvWindowsMessage + int32_t(WM_COPYDATA), kRcvCommand}));
    EXPECT_EQ(gEvents[2].extra, kRcvCommandExtra);
    EXPECT_EQ(gEvents[0].extra, 0);

    gEvents.clear();
    gTaken = {kRcvWindowsMessage + int32_t(WM_COPYDATA)};
    (void)platform::SendMessage(window, WM_COPYDATA, 0, 0);
    EXPECT_EQ(KindsOf(1), (std::vector<int32_t>{kRcvWindowsMessage + int32_t(WM_COPYDATA)}));
    EXPECT_TRUE(KindsOf(2).empty()) << "a consumed message goes no further";
}

TEST_F(PlatformDispatch, AKeyTakenByAReceiverSwallowsItsCharacterUnlessTheReceiverLetsItThrough)
{
    for (bool through : {false, true}) {
        gEvents.clear();
        gTaken = {kRcvKey};
        gLetCharThrough = through;
        platform::InjectKey(window, 'K', true);
        // Each injected key is dispatched on its own, so the press and any character it yields are
        // handled before the release is queued.
        appl.Dispatch();
        platform::InjectKey(window, 'K', false);
        appl.Dispatch();
        // Key-downs and characters both arrive as kRcvKey, so the window message is what tells
        // them apart. The release is absent from both expected lists.
        std::vector<UINT> keyMessages;
        for (const SEvent& e : gEvents) {
            if (e.receiver == 1 && e.kind == kRcvKey)
                keyMessages.push_back(e.message);
        }
        if (through)
            EXPECT_EQ(keyMessages, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
        else
            EXPECT_EQ(keyMessages, (std::vector<UINT>{WM_KEYDOWN}));
    }
}

TEST_F(PlatformDispatch, AloneAltIsConsumedWhileInterceptAltIsOn)
{
    // gTaken is empty here, so the difference comes from the setting alone: the receivers see the
    // key either way, but only without interception does it go on as a command.
    for (bool intercept : {true, false}) {
        gEvents.clear();
        appl.SetInterceptAlt(intercept);
        (void)platform::SendMessage(window, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
        const std::vector<int32_t> expected =
            intercept ? std::vector<int32_t>{kRcvKey} : std::vector<int32_t>{kRcvKey, kRcvCommand};
        EXPECT_EQ(KindsOf(1), expected);
    }
}

TEST_F(PlatformDispatch, ClicksCarrySignedClientPointsInDesktopCoordinates)
{
    gTaken = {kRcvButtonDown};
    // The window's corner is at (100, 50), so the client point (-3, 4) becomes (97, 54). Read as
    // unsigned, the -3 would turn into 65533 and land far to the right.
    CPlatformData data(window, WM_LBUTTONDOWN, 0, MakeLParam(-3, 4));
    EXPECT_TRUE(appl.Dispatcher(data));
    EXPECT_EQ(data.PointerLoc(), C2iVector(97, 54));
    EXPECT_EQ(KindsOf(1), std::vector<int32_t>{kRcvButtonDown});
}

TEST_F(PlatformDispatch, UnderOsModalityClicksAndKeysReachNoReceiverAndAClickRaisesTheDialog)
{
    // Not a real object: it only has to be non-null for the overridden RaiseActiveWindow to count,
    // and must not be dereferenced.
    auto* dialog = reinterpret_cast<CUIHostCanvas*>(0x1000);
    appl.PushActiveWindow(dialog);
    {
        COsModality modal;
        gEvents.clear();
        (void)platform::SendMessage(window, WM_LBUTTONDOWN, 0, MakeLParam(5, 5));
        (void)platform::SendMessage(window, WM_KEYDOWN, 'A', 1);
        // Other kinds may still be logged during the modality, so the loop rules out clicks and
        // keys instead of expecting an empty log.
        for (const SEvent& e : gEvents) {
            EXPECT_NE(e.kind, kRcvButtonDown);
            EXPECT_NE(e.kind, kRcvKey);
        }
        // The click accounts for the single raise; the key press adds none.
        EXPECT_EQ(appl.raised, 1);
    }
    gEvents.clear();
    (void)platform::SendMessage(window, WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(KindsOf(1).front(), kRcvKey);
}

TEST_F(PlatformDispatch, ActivationChangesSuspendForwardsAndResumeBackwardsOnce)
{
    (void)platform::SendMessage(window, WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(gEvents.empty()) << "already the front process";
    (void)platform::SendMessage(window, WM_ACTIVATEAPP, 0, 0);
    (void)platform::SendMessage(window, WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(appl.IsFrontProcess());
    EXPECT_FALSE(appl.ShiftDown()) << "key queries answer false in the background";
    (void)platform::SendMessage(window, WM_ACTIVATEAPP, 1, 0);
    // Pairs keep the order across receivers: suspend goes to 1 then 2, resume to 2 then 1. The
    // repeated deactivation adds no entries.
    std::vector<std::pair<intptr_t, int32_t>> seen;
    for (const SEvent& e : gEvents)
        seen.emplace_back(e.receiver, e.kind);
    EXPECT_EQ(seen, (std::vector<std::pair<intptr_t, int32_t>>{
                        {1, kRcvSuspend}, {2, kRcvSuspend}, {2, kRcvResume}, {1, kRcvResume}}));
    EXPECT_TRUE(appl.IsFrontProcess());
}

TEST_F(PlatformDispatch, MenuCommandsBecomeCommandMessagesOfTheirClass)
{
    uint32_t handle = 0;
    EXPECT_EQ(platform::SendMessage(appl.AppWindow(), WM_COMMAND, 0xFF000000u, 0), 0);
    EXPECT_EQ(appl.lastKind, 0u) << "no table: not a command";
    ASSERT_EQ(appl.GetCmdIDMgr().AddCommandID(5, 42, nullptr, handle), 0);
    // This is the very number that was no command a few lines up; the table entry is what turns it
    // into class 5, command 42.
    EXPECT_EQ(handle, 0xFF000000u);
    (void)platform::SendMessage(appl.AppWindow(), WM_COMMAND, handle, 0);
    EXPECT_EQ(appl.lastKind, uint32_t(kXTCmd));
    EXPECT_EQ(appl.lastClass, 5u);
    EXPECT_EQ(appl.lastCommand, 42u);

    // Cleared so that the kind left by the successful command cannot hide whether the next two
    // produce one.
    appl.lastKind = 0;
    for (uint32_t other : {0xFF00000Au, 0x00000005u}) { // beyond the table's ten entries; no command
        gEvents.clear();
        (void)platform::SendMessage(appl.AppWindow(), WM_COMMAND, other, 0);
        EXPECT_EQ(appl.lastKind, 0u);
        // Without a table entry, WM_COMMAND takes the path of any unlisted message: first a window
        // message, then a command for the receivers.
        EXPECT_EQ(KindsOf(1), (std::vector<int32_t>{kRcvWindowsMessage + int32_t(WM_COMMAND), kRcvCommand}));
    }
}

TEST_F(PlatformDispatch, AnswersOfTheDispatcherItself)
{
    struct SCase {
        HWND* window;
        UINT message;
        LPARAM lParam;
        LRESULT result;
    } cases[] = {
        {&window, WM_SETCURSOR, HTCLIENT, 1},
        {&window, WM_MOUSEACTIVATE, 0, MA_NOACTIVATE},
        {&window, WM_GETDLGCODE, 0, DLGC_WANTALLKEYS},
        {&window, WM_NCACTIVATE, 0, 1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(platform::SendMessage(*c.window, c.message, 0, c.lParam), c.result) << c.message;

    // The hidden menu bar's caption cannot be grabbed.
    const RECT r = platform::GetWindowRect(appl.AppWindow());
    // The hit test takes screen coordinates, so the point is built from the window rectangle: 5
    // right and 2 down from its corner. The answer 0 is HTNOWHERE.
    EXPECT_EQ(platform::SendMessage(appl.AppWindow(), WM_NCHITTEST, 0, MakeLParam(r.left + 5, r.top + 2)), 0);
}

TEST_F(PlatformDispatch, WaitClickEndsWithTheNextClick)
{
    // The click is queued beforehand because WaitClick runs on this same thread and nothing else
    // could supply one while it waits.
    platform::InjectButton(window, 0, true, POINT{10, 10});
    // Receiver 1 is ready to take button presses, so a click that was passed on would show up in
    // its log.
    gTaken = {kRcvButtonDown};
    appl.WaitClick(true, true, false);
    EXPECT_TRUE(KindsOf(1).empty() || KindsOf(1).front() != kRcvButtonDown) << "the waited-for click is not passed on";
    platform::InjectButton(window, 0, false, POINT{10, 10});
}

TEST_F(PlatformDispatch, QueueQueriesDropWhatCannotInterrupt)
{
    platform::FlushMessages(0, 0xFFFF);
    MSG m;
    while (platform::PeekMessage(m, 0, WM_PAINT, WM_PAINT, true)) { // what showing the windows asked for
    }
    platform::InjectKey(window, VK_SHIFT, true);
    platform::InjectKey(window, VK_SHIFT, false);
    // The query leaves the key-down in place, which is why the loop below must remove it before
    // the answer turns false.
    EXPECT_TRUE(appl.KeyDownsInQueue());
    while (platform::PeekMessage(m, 0, WM_KEYDOWN, WM_KEYDOWN, true)) {
    }
    EXPECT_FALSE(appl.KeyDownsInQueue());
    EXPECT_FALSE(platform::PeekMessage(m, 0, WM_KEYDOWN, WM_KEYLAST, false)) << "key-ups were dropped";

    // A pointer move does not count as an interruption, and nothing is left pending after that
    // query.
    platform::InjectPointerMove(POINT{120, 60});
    EXPECT_FALSE(appl.InterruptionInQueue());
    EXPECT_FALSE(appl.ProcessingPending());
    platform::InjectButton(window, 2, true, POINT{1, 1});
    // The press survives both queries and stays queued until FlushQueue removes it.
    EXPECT_TRUE(appl.InterruptionInQueue());
    EXPECT_TRUE(appl.ButtonDownsInQueue());
    appl.FlushQueue();
    EXPECT_FALSE(appl.ProcessingPending());
    // Releases the button pressed above and drops that message too, so neither is left behind for
    // later tests.
    platform::InjectButton(window, 2, false, POINT{1, 1});
    appl.FlushQueue();
}

namespace {

// Records each handler the routing reaches.
class CRouteTarget : public CMsgTarget {
public:
    std::vector<int> seen;
    // The target lives on the stack, so reference counting does nothing and cannot delete it.
    int32_t AddRef() override { return 0; }
    int32_t Release() override { return 0; }
    int32_t OnCreate(CXTCreateWndMsg&) override { return Saw(1); }
    int32_t OnDestroy(CXTDestroyWndMsg&) override { return Saw(2); }
    int32_t OnLButtonDown(CXTLButtonDownMsg&) override { return Saw(3); }
    int32_t OnMouseMove(CXTMouseMoveMsg&) override { return Saw(5); }
    // Shares its name with the window handler above; only the record type separates the two, and
    // the numbers 1 and 8 show which one ran.
    int32_t OnCreate(CXTCreateCtrlMsg&) override { return Saw(8); }
    int32_t OnMouseExit(CXTMouseExitMsg&) override { return Saw(11); }
    int32_t OnTimer(CXTTimerMsg&) override { return Saw(13); }
    int32_t OnCmd(CXTCmdMsg&) override { return Saw(14); }

private:
    // Returns 0 for handled, which a routed OnMsg passes back; 26 is the answer for a message
    // nobody handled.
    int32_t Saw(int kind)
    {
        seen.push_back(kind);
        return 0;
    }
};

} // namespace

TEST(MsgTarget, OnMsgRoutesTheFrameworksKindsAndAnswers26ForTheRest)
{
    CRouteTarget t;
    CXTCreateWndMsg create;
    CXTDestroyWndMsg destroy;
    CXTLButtonDownMsg down(1, 2);
    CXTMouseMoveMsg move(3, 4);
    CXTCreateCtrlMsg ctrl(nullptr);
    CXTMouseExitMsg exitMsg(0, 0);
    CXTTimerMsg timer(9);
    CXTCmdMsg cmd(1u);
    // Held as base pointers, so OnMsg has to work out the concrete record by itself.
    CXTMsg* routed[] = {&create, &destroy, &down, &move, &ctrl, &exitMsg, &timer, &cmd};
    for (CXTMsg* m : routed)
        EXPECT_EQ(t.OnMsg(*m), 0);
    EXPECT_EQ(t.seen, (std::vector<int>{1, 2, 3, 5, 8, 11, 13, 14}));

    // The same record type as cmd above, but built with two arguments, and this one is answered 26
    // without reaching OnCmd.
    CXTCmdMsg moduleCmd(3u, 1u);
    CXTMouseEnterMsg enter(0, 0); // a handler the target does not override
    CXTMsg unknown(1u, 99u);
    CXTMsg forged(1u, uint32_t(kXTCmd)); // a kind without its record
    EXPECT_EQ(t.OnMsg(moduleCmd), 26);
    EXPECT_EQ(t.OnMsg(enter), 26);
    EXPECT_EQ(t.OnMsg(unknown), 26);
    // A known kind with the wrong record is an error, 16, and not merely unhandled.
    EXPECT_EQ(t.OnMsg(forged), 16);
    // Still the eight from the first round: none of the last four messages reached a handler.
    EXPECT_EQ(t.seen.size(), 8u);
}

TEST(DesktopGeometry, TheDesktopIsAtLeast800By600AndLeavesTheBottomRowFree)
{
    const SFrameMetrics m;
    // CiRect lists top, left, bottom, right. In the first case 3 is added at the top and left, 3
    // taken from the right (1917) and 4 from the bottom (1076), the extra one being the free row.
    // The second work area is widened to 600 by 800, so no row needs freeing and the bottom is
    // 597. In the third, the menu's right end, 990, wins over 1000 - 3 = 997.
    struct SCase {
        CiRect work;
        int32_t menuRight;
        CiRect expected;
    } cases[] = {
        {CiRect(0, 0, 1080, 1920), 0, CiRect(3, 3, 1076, 1917)},
        {CiRect(0, 0, 480, 640), 0, CiRect(3, 3, 597, 797)},
        {CiRect(-100, 50, 700, 1000), 990, CiRect(-97, 53, 696, 990)},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(DesktopRectIn(c.work, SEdgeFlags{}, m, c.menuRight), c.expected);

    SEdgeFlags top;
    top.top = 1;
    // A flagged edge costs one pixel more: 0 + 3 + 1 = 4.
    EXPECT_EQ(DesktopRectIn(CiRect(0, 0, 1080, 1920), top, m, 0).top, 4);
    // The bottom is the given 22 itself, not an offset from the top, and the right end stops 3
    // pixels short of the desktop's 1917.
    EXPECT_EQ(MenuBarRectIn(CiRect(0, 0, 1080, 1920), m, 22), CiRect(3, 3, 22, 1914));
}

TEST(DesktopGeometry, AnAutoHidingPanelKeepsAOnePixelInset)
{
    const CiRect work(0, 0, 1080, 1920);
    // Two rows along the lower edge of the work area, spanning its full width, which is what marks
    // the bottom edge alone.
    const CiRect bottomPanel(1078, 0, 1080, 1920);
    const SEdgeFlags f = AutoHideEdgeFlags(work, &bottomPanel);
    EXPECT_EQ(f.bottom, 1);
    EXPECT_EQ(f.top + f.left + f.right, 0);
    const SEdgeFlags none = AutoHideEdgeFlags(work, nullptr);
    EXPECT_EQ(none.top + none.left + none.bottom + none.right, 0);

    EXPECT_EQ(ShownMenuBarPlacement(work, f), CiRect(0, 0, 1079, 1920)) << "the bottom row stays uncovered";
    const CiRect leftPanel(0, 0, 1080, 2);
    const SEdgeFlags l = AutoHideEdgeFlags(work, &leftPanel);
    // Only the left edge moves, from 0 to 1; the bottom row is covered again because the panel is
    // elsewhere.
    EXPECT_EQ(ShownMenuBarPlacement(work, l), CiRect(0, 1, 1080, 1920));
}

TEST(PlatformMenuBar, ShowingAndHidingMovesTheApplicationWindow)
{
    CHeadlessAppl appl;
    const RECT work = platform::WorkArea();
    EXPECT_TRUE(appl.ShowMenuBar());
    EXPECT_FALSE(appl.MenuBarHidden());
    EXPECT_EQ(platform::GetWindowRect(appl.AppWindow()).left, work.left);
    EXPECT_TRUE(appl.HideMenuBar(false));
    EXPECT_TRUE(appl.MenuBarHidden());
    EXPECT_EQ(platform::GetWindowRect(appl.AppWindow()).left, work.left) << "a manual hide leaves the window";
    // The bar is already hidden, yet the call still succeeds and now moves the window off the
    // screen, which the manual hide did not do.
    EXPECT_TRUE(appl.HideMenuBar(true));
    EXPECT_EQ(platform::GetWindowRect(appl.AppWindow()).left, -5000);

    const CiRect desktop = appl.FulcrumDesktop();
    // The bar is hidden at this point, but its rectangle is still kept free in the bounds.
    const CiRect bounds = appl.FulcrumAvailableWindowPositioningBounds();
    EXPECT_TRUE(desktop.NotEmpty());
    EXPECT_GE(bounds.top, appl.MenuBarRect().bottom) << "the bounds leave the menu bar out";
}
