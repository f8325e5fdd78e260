/*
 * Exercises the canvas manager's list, its broadcasts and its closing of canvases, then the
 * application's tracking of the pointer and the capture. The fixture gives its tests a fresh
 * headless application, whose manager they reach through Mgr(). Two kinds of canvas take part: a
 * plain one that a test lists by hand, and a widget that lists itself on construction and is
 * deleted through its reference count. Both append to one shared visit log, so the order of a
 * broadcast can be compared directly. The manager's add and remove calls answer 0 when done, 1
 * when refused and 16 for a null canvas.
 */
#include "fulcrum/appl/XTCanvasMgr.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTGlobals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Holds addresses in the order the timer messages arrive. It is global because both canvas kinds
// write to it, so a test has to clear it between two broadcasts.
std::vector<const CCanvas*> gVisits;
int gWidgetsDeleted = 0;

class CCountingCanvas : public CCanvas {
public:
    CCountingCanvas() : CCanvas(CiRect(), false, WS_POPUP, nullptr, 100) {}
    int32_t OnTimer(CXTTimerMsg&) override
    {
        gVisits.push_back(this);
        return 0;
    }
};

class CTestWidget : public CXTCanvas {
public:
    // Joining the manager's list leaves the widget with one reference, so the tests create it with
    // new and never delete it themselves.
    CTestWidget()
    {
        (void)Construct_(CiRect(), false, WS_POPUP, nullptr, 100, true, nullptr);
        (void)JoinCanvasMgr_();
    }
    // Counting here separates the end of the object from the end of its window, which can come
    // earlier while someone still holds a reference.
    ~CTestWidget() override { ++gWidgetsDeleted; }
    int32_t OnTimer(CXTTimerMsg&) override
    {
        gVisits.push_back(this);
        return 0;
    }
    int32_t OnMouseEnter(CXTMouseEnterMsg& m) override { return Note("enter", m); }
    int32_t OnMouseExit(CXTMouseExitMsg& m) override { return Note("exit", m); }
    // The low word of LParam is x and the high word is y. Both are read as signed, because a
    // capturing canvas also hears of points left of or above itself, where the local value is
    // negative.
    int32_t HandleMouseMove(CPlatformData& d) override
    {
        seen.push_back("move " + std::to_string(LowWordSigned(d.LParam())) + "," +
                       std::to_string(HighWordSigned(d.LParam())));
        return 1;
    }
    int32_t Note(const char* what, const CXTMouseMsg& m)
    {
        seen.push_back(std::string(what) + " " + std::to_string(m.x()) + "," + std::to_string(m.y()));
        return 0;
    }
    std::vector<std::string> seen;
};

// The using declaration makes the list query callable from a test, which needs an object of this
// derived type.
class CXTCanvasMgrListMgr : public CXTCanvasMgr {
public:
    using CXTCanvasMgr::IsCanvasInTheList;
};

class XTCanvasMgrTest : public ::testing::Test {
protected:
    // Windowing is reset before the application is made, so no window or pointer state of an
    // earlier test reaches it.
    void SetUp() override
    {
        platform::ResetWindowing();
        gVisits.clear();
        gWidgetsDeleted = 0;
        appl = std::make_unique<CHeadlessAppl>();
        ASSERT_NE(appl->GetCanvasMgr(), nullptr);
    }
    // The application goes first, while the windowing state that its windows belong to still
    // exists.
    void TearDown() override
    {
        appl.reset();
        platform::ResetWindowing();
    }
    CXTCanvasMgr& Mgr() { return *appl->GetCanvasMgr(); }
    std::unique_ptr<CHeadlessAppl> appl;
};

} // namespace

TEST_F(XTCanvasMgrTest, ACanvasIsListedOnceAndEveryListedCanvasGetsABroadcast)
{
    CCountingCanvas a, b;
    EXPECT_EQ(Mgr().Add(&a), 0);
    EXPECT_EQ(Mgr().Add(&a), 1);
    EXPECT_EQ(Mgr().Add(&b), 0);
    EXPECT_EQ(Mgr().Add(nullptr), 16);

    CXTTimerMsg msg(7);
    EXPECT_EQ(XTSendMsg(nullptr, msg), 0);
    EXPECT_EQ(gVisits, (std::vector<const CCanvas*>{&a, &b}));
    gVisits.clear();
    // The same message goes out again with the order reversed: a was listed before b, so b is now
    // visited first.
    EXPECT_EQ(Mgr().SendMsg(msg, CXTCanvasMgr::kNewestFirst), 0);
    EXPECT_EQ(gVisits, (std::vector<const CCanvas*>{&b, &a}));

    EXPECT_EQ(Mgr().Remove(&a), 0);
    EXPECT_EQ(Mgr().Remove(&a), 1);
    EXPECT_EQ(Mgr().Remove(nullptr), 16);
    gVisits.clear();
    EXPECT_EQ(XTBroadcastMsgToCanvas(msg), 0);
    EXPECT_EQ(gVisits, (std::vector<const CCanvas*>{&b}));
    // With b taken out as well, the list is empty before the two stack canvases go out of scope.
    EXPECT_EQ(Mgr().Remove(&b), 0);
}

TEST_F(XTCanvasMgrTest, CloseAllDestroysWidgetWindowsAndOnlyUnlistsPlainCanvases)
{
    CCountingCanvas plain;
    auto* first = new CTestWidget;
    // The plain canvas is listed between the two widgets, so CloseAll has to cope with a mixed
    // list while entries leave it.
    EXPECT_EQ(Mgr().Add(&plain), 0);
    auto* second = new CTestWidget;
    // The window handles are copied now because CloseAll deletes the widgets, and first and second
    // may not be read afterwards.
    const HWND w1 = first->DestWindow(), w2 = second->DestWindow();
    EXPECT_TRUE(first->IsOfType(2));
    EXPECT_EQ(Mgr().CloseAll(), 0);
    EXPECT_EQ(gWidgetsDeleted, 2);
    EXPECT_FALSE(platform::IsWindow(w1));
    EXPECT_FALSE(platform::IsWindow(w2));
    // The plain canvas lives on the stack, so the manager must neither delete it nor close its
    // window.
    EXPECT_TRUE(plain.IsValid());
    EXPECT_TRUE(platform::IsWindow(plain.DestWindow()));
    CXTTimerMsg msg(1);
    EXPECT_EQ(XTSendMsg(nullptr, msg), 0);
    EXPECT_TRUE(gVisits.empty()) << "the list is empty";
}

TEST_F(XTCanvasMgrTest, AWidgetWindowHeldElsewhereOutlivesItsRemoval)
{
    auto* widget = new CTestWidget;
    // An answer of 2 shows that the manager's reference was the only one before. Destroy gives
    // that one up, and the Release below drops the last and deletes the widget.
    EXPECT_EQ(widget->AddRef(), 2);
    EXPECT_EQ(widget->Destroy(), 0);
    EXPECT_EQ(gWidgetsDeleted, 0);
    EXPECT_EQ(widget->Destroy(), 0) << "a second destroy does nothing";
    EXPECT_EQ(widget->Release(), 0);
    EXPECT_EQ(gWidgetsDeleted, 1);
}

TEST_F(XTCanvasMgrTest, AManagerWithoutAListRefusesEverything)
{
    // Construction alone makes no list; Create does. Until then the calls that need a list answer
    // 1, while Destroy still answers 0 and leaves the manager able to be created.
    auto* mgr = new CXTCanvasMgrListMgr;
    CCountingCanvas canvas;
    CXTTimerMsg msg(1);
    EXPECT_EQ(mgr->Add(&canvas), 1);
    EXPECT_EQ(mgr->Remove(&canvas), 1);
    EXPECT_EQ(mgr->SendMsg(msg, 0), 1);
    EXPECT_EQ(mgr->CloseAll(), 1);
    EXPECT_FALSE(mgr->IsCanvasInTheList(&canvas));
    EXPECT_EQ(mgr->Destroy(), 0);
    EXPECT_EQ(mgr->Create(), 0);
    EXPECT_EQ(mgr->Create(), 1);
    EXPECT_EQ(mgr->Add(&canvas), 0);
    EXPECT_TRUE(mgr->IsCanvasInTheList(&canvas));
    EXPECT_FALSE(mgr->IsCanvasInTheList(nullptr));
    // The manager is reference counted, so this takes the one reference whose release ends it.
    mgr->AddRef();
    mgr->Release(); // deletes the manager and its list
}

TEST_F(XTCanvasMgrTest, RunClosesTheCanvasesAtItsEnd)
{
    // Start-up stops for want of a resource file; the shutdown still closes the canvases.
    new CTestWidget;
    appl->Run();
    // This is checked before TearDown destroys the application, so the deletion can only come from
    // Run.
    EXPECT_EQ(gWidgetsDeleted, 1);
}

// Uses TEST and not the fixture, so no application exists to supply a manager or hold a capture.
TEST(XTSendMsgWithoutApplication, ABroadcastAnswersOne)
{
    CXTTimerMsg msg(1);
    EXPECT_EQ(XTSendMsg(nullptr, msg), 1);
    EXPECT_EQ(XTBroadcastMsgToCanvas(msg), 1);
    EXPECT_EQ(XTSetCanvasCapture(nullptr), nullptr);
}

TEST_F(XTCanvasMgrTest, TheCanvasUnderThePointerHearsOfEnteringAndLeavingAndACaptureOfEveryMove)
{
    auto* a = new CTestWidget;
    auto* b = new CTestWidget;
    a->SetLocation(CiRect(10, 10, 50, 50), 0x80 | 0x40, nullptr, C2Vector(0, 0), C2Vector(1, 1));
    b->SetLocation(CiRect(0, 0, 20, 20), 0x0100 | 0x0200, nullptr, C2Vector(0, 0), C2Vector(1, 1));
    // The expected points are built from the place b really got, since the flags given to
    // SetLocation affect it.
    const CiRect bPlace = b->Destination();
    appl->SetCanvasMouseIn(a, C2iVector(5, 6));
    appl->SetCanvasMouseIn(a, C2iVector(7, 7)); // already there: nothing
    // One call makes a hear the exit and b the enter. Each gets the point in its own coordinates,
    // so one unit right of and two below b's corner reads as 1,2 in b.
    appl->SetCanvasMouseIn(b, C2iVector(bPlace.left + 1, bPlace.top + 2));
    EXPECT_EQ(a->seen, (std::vector<std::string>{"enter 5,6", "exit " + std::to_string(bPlace.left + 1) + "," +
                                                                   std::to_string(bPlace.top + 2)}));
    EXPECT_EQ(b->seen, (std::vector<std::string>{"enter 1,2"}));

    // The pump tells it when the pointer has left it.
    b->seen.clear();
    platform::SetCursorPos(POINT{3, 3});
    // WM_NULL asks for nothing; it only gives Dispatch a message to take from the queue.
    platform::PostMessage(appl->AppWindow(), WM_NULL, 0, 0);
    appl->Dispatch();
    EXPECT_EQ(appl->GetCanvasMouseIn(), nullptr);
    EXPECT_EQ(b->seen, (std::vector<std::string>{"exit " + std::to_string(3 - bPlace.left) + "," +
                                                 std::to_string(3 - bPlace.top)}));

    // With the application active, a capturing canvas gets every pointer move at once.
    platform::InjectActivation(true);
    appl->Dispatch();
    a->seen.clear();
    EXPECT_EQ(XTSetCanvasCapture(a), nullptr);
    EXPECT_EQ(platform::GetCapture(), a->DestWindow());
    // No Dispatch follows, so the move has to reach the capturing canvas inside this call.
    platform::InjectPointerMove(POINT{2, 4});
    const CiRect aPlace = a->Destination();
    EXPECT_EQ(a->seen, (std::vector<std::string>{"move " + std::to_string(2 - aPlace.left) + "," +
                                                 std::to_string(4 - aPlace.top)}));
    // The widget may be gone after this, which is why its log was compared first.
    a->Destroy();
    EXPECT_EQ(appl->GetCapture(), nullptr) << "a destroyed canvas gives the capture back";
    EXPECT_EQ(platform::GetCapture(), 0);
}
