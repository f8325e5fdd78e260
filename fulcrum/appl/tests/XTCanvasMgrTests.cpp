#include "fulcrum/appl/XTCanvasMgr.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTGlobals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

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
    CTestWidget()
    {
        (void)Construct_(CiRect(), false, WS_POPUP, nullptr, 100, true, nullptr);
        (void)JoinCanvasMgr_();
    }
    ~CTestWidget() override { ++gWidgetsDeleted; }
    int32_t OnTimer(CXTTimerMsg&) override
    {
        gVisits.push_back(this);
        return 0;
    }
};

class CListMgr : public CXTCanvasMgr {
public:
    using CXTCanvasMgr::IsCanvasInTheList;
};

class XTCanvasMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        gVisits.clear();
        gWidgetsDeleted = 0;
        appl = std::make_unique<CHeadlessAppl>();
        ASSERT_NE(appl->GetCanvasMgr(), nullptr);
    }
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
    EXPECT_EQ(Mgr().SendMsg(msg, CXTCanvasMgr::kNewestFirst), 0);
    EXPECT_EQ(gVisits, (std::vector<const CCanvas*>{&b, &a}));

    EXPECT_EQ(Mgr().Remove(&a), 0);
    EXPECT_EQ(Mgr().Remove(&a), 1);
    EXPECT_EQ(Mgr().Remove(nullptr), 16);
    gVisits.clear();
    EXPECT_EQ(XTBroadcastMsgToCanvas(msg), 0);
    EXPECT_EQ(gVisits, (std::vector<const CCanvas*>{&b}));
    EXPECT_EQ(Mgr().Remove(&b), 0);
}

TEST_F(XTCanvasMgrTest, CloseAllDestroysWidgetWindowsAndOnlyUnlistsPlainCanvases)
{
    CCountingCanvas plain;
    auto* first = new CTestWidget;
    EXPECT_EQ(Mgr().Add(&plain), 0);
    auto* second = new CTestWidget;
    const HWND w1 = first->DestWindow(), w2 = second->DestWindow();
    EXPECT_TRUE(first->IsOfType(2));
    EXPECT_EQ(Mgr().CloseAll(), 0);
    EXPECT_EQ(gWidgetsDeleted, 2);
    EXPECT_FALSE(platform::IsWindow(w1));
    EXPECT_FALSE(platform::IsWindow(w2));
    EXPECT_TRUE(plain.IsValid());
    EXPECT_TRUE(platform::IsWindow(plain.DestWindow()));
    CXTTimerMsg msg(1);
    EXPECT_EQ(XTSendMsg(nullptr, msg), 0);
    EXPECT_TRUE(gVisits.empty()) << "the list is empty";
}

TEST_F(XTCanvasMgrTest, AWidgetWindowHeldElsewhereOutlivesItsRemoval)
{
    auto* widget = new CTestWidget;
    EXPECT_EQ(widget->AddRef(), 2);
    EXPECT_EQ(widget->Destroy(), 0);
    EXPECT_EQ(gWidgetsDeleted, 0);
    EXPECT_EQ(widget->Destroy(), 0) << "a second destroy does nothing";
    EXPECT_EQ(widget->Release(), 0);
    EXPECT_EQ(gWidgetsDeleted, 1);
}

TEST_F(XTCanvasMgrTest, AManagerWithoutAListRefusesEverything)
{
    auto* mgr = new CListMgr;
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
    mgr->AddRef();
    mgr->Release(); // deletes the manager and its list
}

TEST_F(XTCanvasMgrTest, RunClosesTheCanvasesAtItsEnd)
{
    // Start-up stops for want of a resource file; the shutdown still closes the canvases.
    new CTestWidget;
    appl->Run();
    EXPECT_EQ(gWidgetsDeleted, 1);
}

TEST(XTSendMsgWithoutApplication, ABroadcastAnswersOne)
{
    CXTTimerMsg msg(1);
    EXPECT_EQ(XTSendMsg(nullptr, msg), 1);
    EXPECT_EQ(XTBroadcastMsgToCanvas(msg), 1);
    EXPECT_EQ(XTSetCanvasCapture(nullptr), nullptr);
}
