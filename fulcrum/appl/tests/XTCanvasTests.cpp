/*
 * Checks the life of a canvas from creation to destruction, along with its rectangles, its
 * controls and the capture. The fixture's logging canvases and controls write a name, a message
 * number and, for mouse messages, a point into a shared log, and the tests compare those lines. A
 * created canvas belongs to the manager, which holds its reference, so destroying it normally
 * deletes it too. Capture works on two levels: the canvas remembers the control, and the
 * application remembers the canvas.
 */
#include "fulcrum/appl/XTCanvas.h"

#include "fulcrum/appl/XTOSEventHandler.h"
#include "fulcrum/appl/tests/XTWidgetFixture.h"

#include <algorithm>

namespace {

using namespace xttest;

// Reads the manager's protected list query without pretending the manager is of this type.
class CXTCanvasListMgr : public CXTCanvasMgr {
public:
    // Naming the protected member through this class satisfies the access check, yet the resulting
    // pointer has the type of a CXTCanvasMgr member. It can therefore be applied to any manager
    // without a cast to a type the object does not have.
    static bool Has(const CXTCanvasMgr& mgr, CCanvas* canvas)
    {
        bool (CXTCanvasMgr::*query)(CCanvas*) const = &CXTCanvasListMgr::IsCanvasInTheList;
        return (mgr.*query)(canvas);
    }
};

class XTCanvasTest : public WidgetTest {
protected:
    bool InManager(CCanvas* canvas) { return CXTCanvasListMgr::Has(*appl->GetCanvasMgr(), canvas); }
    // Whole lines are compared, so looking for "canvas 2" does not also count "canvas 12".
    static int Count(const std::string& line)
    {
        return int(std::count(Log().begin(), Log().end(), line));
    }
};

TEST_F(XTCanvasTest, TheLowestRequestedInterfaceChoosesContextAndHandler)
{
    struct {
        uint32_t asked, chosen;
        // The lowest recognised bit wins: 0x14 holds 4 and 16 and gives 4, while 0x15 also holds 1
        // and gives 1. Bit 2 is passed over, so 0x12 gives 16 and 0x2 alone gives 0. Only 16
        // brings the OpenGL handler.
        bool gl;
    } cases[] = {{0x14, 4, false}, {0x12, 16, true}, {0x2, 0, false}, {0x15, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        // Windowless canvases: the choice does not depend on an OpenGL display.
        CLogCanvas* canvas = MakeCanvas(10, 10, 0, c.asked);
        ASSERT_NE(canvas, nullptr) << c.asked;
        EXPECT_EQ(canvas->GfxInterface(), c.chosen) << c.asked;
        EXPECT_EQ(dynamic_cast<CXTGLOSEventHandler*>(canvas->EventHandler()) != nullptr, c.gl) << c.asked;
        // This holds for every case, so the OpenGL handler has to be a CXTOSEventHandler as well.
        EXPECT_NE(dynamic_cast<CXTOSEventHandler*>(canvas->EventHandler()), nullptr);
    }
}

TEST_F(XTCanvasTest, AWindowlessCanvasJoinsTheManagerButIsNeverValid)
{
    CLogCanvas* canvas = MakeCanvas(10, 10, 0);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>{"canvas 1"}) << "the creation message came";
    EXPECT_FALSE(canvas->IsValid());
    EXPECT_NE(canvas->CtrlMgr(), nullptr);
    EXPECT_TRUE(InManager(canvas));
    // Destroy answers 0 although the canvas stays listed and alive, so for a windowless canvas
    // that answer does not mean it is gone.
    EXPECT_EQ(canvas->Destroy(), 0);
    EXPECT_TRUE(InManager(canvas)) << "Destroy does nothing";
    EXPECT_EQ(Deleted(), 0);
    // It goes with the manager's list.
    EXPECT_EQ(appl->GetCanvasMgr()->Destroy(), 0);
    EXPECT_EQ(Deleted(), 1);
}

TEST_F(XTCanvasTest, DestroyingTwiceDoesNothingTheSecondTime)
{
    CLogCanvas* canvas = MakeCanvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->IsValid());
    const HWND window = canvas->DestWindow();
    // This single reference is the manager's. Destroy drops it, so without the extra AddRef below,
    // the checks after Destroy would read a deleted object.
    EXPECT_EQ(canvas->RefCount(), 1);
    canvas->AddRef(); // keeps it readable after it left the manager
    ClearLog();
    EXPECT_EQ(canvas->Destroy(), 0);
    EXPECT_EQ(Count("canvas 2"), 1) << "the window said it was going";
    EXPECT_FALSE(platform::IsWindow(window));
    EXPECT_FALSE(InManager(canvas));
    EXPECT_EQ(canvas->EventHandler(), nullptr);
    // The handler and the window are already gone, so this call must neither send a second message
    // nor drop the reference the test still holds.
    EXPECT_EQ(canvas->Destroy(), 0);
    EXPECT_EQ(Deleted(), 0);
    EXPECT_EQ(canvas->Release(), 0);
    EXPECT_EQ(Deleted(), 1);

    // With only the manager's reference, destroying deletes.
    CLogCanvas* second = MakeCanvas();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Destroy(), 0);
    EXPECT_EQ(Deleted(), 2);
}

TEST_F(XTCanvasTest, AFailedCreationAnswersOneAndLeavesNoHandlerReachable)
{
    // An empty double-buffered window cannot have a back bitmap.
    auto* canvas = new CLogCanvas;
    // Creation fails after the window has been made, so the canvas is left with a window but no
    // handler.
    EXPECT_EQ(canvas->Create(CiRect(10, 10, 10, 10), 0, CXTCanvas::kOwnWindow | CXTCanvas::kDoubleBuffered, 1), 1);
    EXPECT_EQ(canvas->EventHandler(), nullptr);
    ASSERT_TRUE(platform::IsWindow(canvas->DestWindow()));
    // The user data has to be zero, because it would otherwise still lead the window's messages to
    // the deleted handler.
    EXPECT_EQ(platform::GetWindowUserData(canvas->DestWindow()), 0);
    // Messages of the window left behind reach no handler that is gone.
    EXPECT_EQ(platform::SendMessage(canvas->DestWindow(), WM_TIMER, 1, 0), 0);
    EXPECT_FALSE(InManager(canvas));
    // The failed canvas never joined the manager, so nothing else deletes it.
    delete canvas;

    CLogCanvas* twice = MakeCanvas();
    ASSERT_NE(twice, nullptr);
    // A canvas that already exists refuses a second creation with 1.
    EXPECT_EQ(twice->Create(CiRect(0, 0, 10, 10), 0, CXTCanvas::kOwnWindow, 1), 1);
}

TEST_F(XTCanvasTest, RectanglesComeFromTheWindowsPlace)
{
    CLogCanvas* canvas = MakeCanvas(100, 50, CXTCanvas::kOwnWindow, 1, 200, 100);
    ASSERT_NE(canvas, nullptr);
    CRect r;
    EXPECT_EQ(canvas->GetClientRect(r), 0);
    // CRect runs top, left, bottom, right. The client rectangle names the last pixel inside, so a
    // canvas 100 wide and 50 high ends at 49 and 99. The window rectangle below ends one past it:
    // 100 + 50 = 150 and 200 + 100 = 300.
    EXPECT_EQ(r, CRect(0, 0, 49, 99));
    EXPECT_EQ(canvas->GetWndRect(r), 0);
    EXPECT_EQ(r, CRect(100, 200, 150, 300));
    const RECT w = platform::GetWindowRect(canvas->DestWindow());
    EXPECT_EQ(w.left, 200);
    EXPECT_EQ(w.bottom, 150);
    EXPECT_FALSE(platform::IsWindowVisible(canvas->DestWindow())) << "shown only on request";

    auto* shown = new CLogCanvas;
    // Passes the show flag at creation, whereas the canvas above was made without it and stays
    // hidden.
    ASSERT_EQ(shown->Create(CiRect(0, 0, 10, 10), CXTCanvas::kShowOnCreate, CXTCanvas::kOwnWindow, 1), 0);
    EXPECT_TRUE(platform::IsWindowVisible(shown->DestWindow()));
}

TEST_F(XTCanvasTest, ACaptureControlHearsOnceOfLeavingAndOnceOfComingBack)
{
    CLogCanvas* canvas = MakeCanvas();
    ASSERT_NE(canvas, nullptr);
    CLogControl* control = MakeControl(canvas, CRect(10, 10, 30, 40), 1, "ctrl");
    CLogControl* other = MakeControl(canvas, CRect(10, 50, 30, 80), 2, "other");
    ASSERT_TRUE(control && other);

    (void)Send(canvas, WM_MOUSEMOVE, 20, 20);
    EXPECT_TRUE(control->IsMouseIn());
    // The answer is the previous holder, here none. The canvas also takes the application's
    // capture for itself, as the next two checks show.
    EXPECT_EQ(canvas->SetCapture(control), nullptr);
    EXPECT_EQ(canvas->GetCapture(), control);
    EXPECT_EQ(appl->GetCapture(), canvas);
    ClearLog();
    // The control spans x from 10 to 40 and the other one from 50 to 80. The step from 25 to 60
    // leaves the control and the step from 70 to 20 enters it again, so each is reported once. The
    // moves at 61, 70 and 21 cross no edge.
    for (int x : {25, 60, 61, 70, 20, 21})
        (void)Send(canvas, WM_MOUSEMOVE, x, 20);
    EXPECT_EQ(Count("ctrl 11 60,20"), 1);
    EXPECT_EQ(Count("ctrl 10 20,20"), 1);
    EXPECT_EQ(Count("other 10 60,20"), 0) << "moves go to the capture control only";
    EXPECT_EQ(Count("ctrl 5 70,20"), 1);
    (void)Send(canvas, WM_LBUTTONDOWN, 70, 20);
    EXPECT_EQ(Log().back(), "ctrl 3 70,20");

    // Passing null releases the capture on both levels and answers the control that had it.
    EXPECT_EQ(XTSetCtrlCapture(nullptr), control);
    EXPECT_EQ(canvas->GetCapture(), nullptr);
    EXPECT_EQ(appl->GetCapture(), nullptr);
    EXPECT_EQ(XTSetCtrlCapture(nullptr), nullptr) << "no canvas holds the capture";
    EXPECT_EQ(XTSetCtrlCapture(other), nullptr);
    EXPECT_EQ(XTSetCtrlCapture(control), other);
    CLogControl loose("loose");
    // A control without a canvas cannot capture. The answer is null and the current holder keeps
    // the capture.
    EXPECT_EQ(XTSetCtrlCapture(&loose), nullptr);
    EXPECT_EQ(canvas->GetCapture(), control);

    // A control that goes gives the capture up.
    EXPECT_EQ(control->Destroy(), 0);
    EXPECT_EQ(canvas->GetCapture(), nullptr);
}

TEST_F(XTCanvasTest, ControlsAreAddedOnceAndFoundByIdentifier)
{
    CLogCanvas* canvas = MakeCanvas();
    ASSERT_NE(canvas, nullptr);
    CLogControl* control = MakeControl(canvas, CRect(0, 0, 10, 10), 7, "a");
    ASSERT_NE(control, nullptr);
    // MakeControl has already added the control, so adding it again is refused and the list keeps
    // one entry.
    EXPECT_EQ(canvas->AddControl(control), 1);
    EXPECT_EQ(canvas->CtrlMgr()->Controls().size(), 1u);
    EXPECT_EQ(canvas->AddControl(nullptr), 16);
    EXPECT_EQ(canvas->RemoveControl(nullptr), 16);
    EXPECT_EQ(canvas->ChildFromID(7), control);
    EXPECT_EQ(canvas->ChildFromID(8), nullptr);

    CLogCanvas uncreated;
    EXPECT_EQ(uncreated.AddControl(control), 1) << "no control manager";
    // The canvas was never created and has no children to ask, so the message counts as not
    // handled.
    EXPECT_EQ(uncreated.DispatchMsgToChildren(*std::make_unique<CXTCreateWndMsg>(), 0), kXTNotHandled);
}

TEST_F(XTCanvasTest, DestroyingTheCanvasDestroysItsControls)
{
    CLogCanvas* canvas = MakeCanvas();
    ASSERT_NE(canvas, nullptr);
    CLogControl* a = MakeControl(canvas, CRect(0, 0, 10, 10), 1, "a");
    // Nesting b inside a shows that destruction goes below the top level of controls.
    CLogControl* b = MakeChild(a, CRect(1, 1, 5, 5), 2, "b");
    ASSERT_TRUE(a && b);
    ClearLog();
    EXPECT_EQ(canvas->Destroy(), 0);
    EXPECT_EQ(Count("a 9"), 1);
    EXPECT_EQ(Count("b 9"), 1);
    // The three are the canvas and its two controls.
    EXPECT_EQ(Deleted(), 3);
}

} // namespace
