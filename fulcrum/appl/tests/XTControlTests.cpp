/*
 * Checks controls on a real canvas: hit testing, order of delivery, visibility, nesting, clipping,
 * styles and notifications. Window messages enter through the canvas, pass to its controls and
 * from there to their children, and each receiver logs a line under its own name. Clicks go to the
 * newest control first, while painting starts with the oldest, so the newest one ends up on top.
 * Rectangles are written top, left, bottom, right, whereas points are x, y.
 */
#include "fulcrum/appl/XTControl.h"

#include "fulcrum/appl/tests/XTWidgetFixture.h"

#include <algorithm>

namespace {

using namespace xttest;

class XTControlTest : public WidgetTest {
protected:
    // A failed assertion here makes gtest skip the test body, so the tests can use canvas without
    // checking it again.
    void SetUp() override
    {
        WidgetTest::SetUp();
        canvas = MakeCanvas(200, 100);
        ASSERT_NE(canvas, nullptr);
    }
    // Keeps the lines of the controls and drops those of the canvas. The space put before the
    // kind, and the one some callers add after it, keep "3 " from matching a coordinate such as
    // the 30 in "30,30".
    static std::vector<std::string> Only(const std::string& kind)
    {
        std::vector<std::string> out;
        for (const std::string& line : Log())
            if (line.find(" " + kind) != std::string::npos && line.rfind("canvas ", 0) != 0)
                out.push_back(line);
        return out;
    }
    CLogCanvas* canvas = nullptr;
};

TEST_F(XTControlTest, APointOnTheEdgeIsOutside)
{
    CLogControl* c = MakeControl(canvas, CRect(10, 10, 30, 30), 1, "c");
    ASSERT_NE(c, nullptr);
    // The control covers 10 to 30 both ways. A point exactly on any of the four sides is outside,
    // and 10.5, 29.5 lies just inside two of them.
    struct {
        float x, y;
        bool in;
    } cases[] = {{10, 20, false}, {30, 20, false}, {20, 10, false}, {20, 30, false}, {10.5f, 29.5f, true}};
    for (const auto& p : cases)
        EXPECT_EQ(c->PtInControl(C2Vector(p.x, p.y)), p.in) << p.x << "," << p.y;

    ClearLog();
    (void)Send(canvas, WM_MOUSEMOVE, 10, 20);
    (void)Send(canvas, WM_LBUTTONDOWN, 10, 20);
    // Looks for the control's own prefix, because the canvas may log the same messages. "c " does
    // not match a line that begins with "canvas ".
    EXPECT_TRUE(std::none_of(Log().begin(), Log().end(), [](const std::string& l) { return l.rfind("c ", 0) == 0; }));
    EXPECT_FALSE(c->IsMouseIn());
    (void)Send(canvas, WM_MOUSEMOVE, 11, 20);
    EXPECT_TRUE(c->IsMouseIn());
    (void)Send(canvas, WM_LBUTTONDOWN, 11, 20);
    EXPECT_EQ(Log().back(), "c 3 11,20");
}

TEST_F(XTControlTest, OverlappingControlsTakeClicksNewestFirstAndPaintOldestFirst)
{
    CLogControl* older = MakeControl(canvas, CRect(0, 0, 40, 40), 1, "older");
    CLogControl* newer = MakeControl(canvas, CRect(20, 20, 60, 60), 2, "newer");
    ASSERT_TRUE(older && newer);
    ClearLog();
    (void)Send(canvas, WM_LBUTTONDOWN, 30, 30);
    // The point 30,30 lies in both controls. Neither takes the click, so it travels on from the
    // newer to the older.
    EXPECT_EQ(Only("3 "), (std::vector<std::string>{"newer 3 30,30", "older 3 30,30"}));

    // A control that takes the click keeps it from the older one.
    CLogControl* taker = MakeControl(canvas, CRect(20, 20, 60, 60), 3, "taker", 0);
    // The last argument is what this control answers to messages. With 0 the click counts as
    // handled and goes no further.
    ASSERT_NE(taker, nullptr);
    ClearLog();
    (void)Send(canvas, WM_LBUTTONDOWN, 30, 30);
    EXPECT_EQ(Only("3 "), (std::vector<std::string>{"taker 3 30,30"}));

    (void)canvas->Invalidate(nullptr);
    ClearLog();
    (void)Send(canvas, WM_PAINT);
    const std::vector<std::string> paints = Only("6");
    // Further paint lines may follow, so only the first three are compared.
    ASSERT_GE(paints.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(paints.begin(), paints.begin() + 3),
              (std::vector<std::string>{"older 6", "newer 6", "taker 6"}));
}

TEST_F(XTControlTest, AnInvisibleControlHearsOnlyOfItsCreationAndDestruction)
{
    auto* hidden = new CLogControl("hidden");
    // A list with nothing but the end mark sets no style bits, so the control is created without
    // the visible bit.
    const CCtrlStyle none{0};
    ClearLog();
    ASSERT_EQ(hidden->Create(CXTControl::CCreateParms(5, CRect(0, 0, 50, 50), canvas, &none, nullptr)), 0);
    EXPECT_EQ(Log(), std::vector<std::string>{"hidden 8"});
    CXTLButtonDownMsg down(10, 10);
    // The message is handed straight to the control, so the refusal comes from the control and not
    // from the canvas's hit test.
    EXPECT_EQ(hidden->OnMsg(down), kXTNotHandled);
    CXTMouseEnterMsg enter(10, 10);
    EXPECT_EQ(hidden->OnMsg(enter), kXTNotHandled);
    EXPECT_FALSE(hidden->IsMouseIn());

    EXPECT_EQ(hidden->RemoveStyle(1, CXTControl::kVisible), 1);
    EXPECT_EQ(hidden->SetStyle(1, CXTControl::kVisible), 0);
    EXPECT_TRUE(hidden->HasStyle(1, CXTControl::kVisible));
    // The answer does not show whether anything changed; only asking for visibility afterwards
    // does.
    EXPECT_EQ(hidden->RemoveStyle(1, CXTControl::kVisible), 1) << "1 even when bits were removed";
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_EQ(hidden->SetStyle(2, 1), 16);
    EXPECT_FALSE(hidden->HasStyle(2, 0));

    ClearLog();
    EXPECT_EQ(hidden->Destroy(), 0);
    EXPECT_EQ(Log(), std::vector<std::string>{"hidden 9"});
    EXPECT_EQ(Deleted(), 1);
}

TEST_F(XTControlTest, ChildrenLiveInTheirParentsCoordinatesAndAreFoundDepthFirst)
{
    CLogControl* parent = MakeControl(canvas, CRect(10, 20, 60, 120), 1, "parent");
    CLogControl* sibling = MakeControl(canvas, CRect(70, 20, 90, 120), 2, "sibling");
    ASSERT_TRUE(parent && sibling);
    CLogControl* child = MakeChild(parent, CRect(5, 5, 25, 45), 3, "child");
    ASSERT_NE(child, nullptr);
    CLogControl* grandchild = MakeChild(child, CRect(1, 2, 3, 4), 4, "grandchild");
    ASSERT_NE(grandchild, nullptr);
    CRect r;
    (void)grandchild->GetCtrlRect(r);
    // Each level adds its parent's corner: top 10 + 5 + 1 = 16 and left 20 + 5 + 2 = 27. The
    // bottom and right come out the same way, as 18 and 29.
    EXPECT_EQ(r, CRect(16, 27, 18, 29));
    (void)child->GetClientRect(r);
    // The size is 20 by 40, and the client rectangle names the last pixel inside, hence 19 and 39.
    EXPECT_EQ(r, CRect(0, 0, 19, 39));

    EXPECT_EQ(canvas->ChildFromID(4), grandchild);
    EXPECT_EQ(parent->ChildFromID(4), grandchild);
    EXPECT_EQ(sibling->ChildFromID(4), nullptr);
    EXPECT_EQ(child->SetCtrlID(9), 0);
    EXPECT_EQ(child->CtrlID(), 3u);

    C2iVector p(3, 4);
    child->LocalToCanvas(p);
    // The child's corner on the canvas is x 20 + 5 = 25 and y 10 + 5 = 15, so the local point 3,4
    // becomes 28,19. CanvasToLocal takes the same offset away again.
    EXPECT_EQ(p, C2iVector(28, 19));
    child->CanvasToLocal(p);
    EXPECT_EQ(p, C2iVector(3, 4));

    // Clicks travel down to the child under the point; moves tell it of entering.
    ClearLog();
    (void)Send(canvas, WM_MOUSEMOVE, 30, 20);
    EXPECT_TRUE(child->IsMouseIn());
    (void)Send(canvas, WM_LBUTTONDOWN, 30, 20);
    EXPECT_EQ(Only("3 "), (std::vector<std::string>{"parent 3 30,20", "child 3 30,20"}));

    // A child of an invalid parent is refused and keeps nothing.
    auto* orphan = new CLogControl("orphan");
    CLogControl unmade("unmade");
    const CCtrlStyle style{1, 1, 0};
    // The parent was never created, so creation fails before the control stores its identifier or
    // canvas. Nobody owns it then, and the test has to delete it.
    EXPECT_EQ(orphan->Create(CXTControl::CCreateParms(8, CRect(0, 0, 5, 5), &unmade, &style, nullptr)), 1);
    EXPECT_EQ(orphan->CtrlID(), 0u);
    EXPECT_EQ(orphan->OwnerCanvas(), nullptr);
    delete orphan;

    // Destroying the parent destroys the children, deepest last.
    ClearLog();
    // Earlier deletions are left out by comparing against this count.
    const int before = Deleted();
    EXPECT_EQ(parent->Destroy(), 0);
    EXPECT_EQ(Deleted() - before, 3);
    EXPECT_EQ(Only("9"), (std::vector<std::string>{"parent 9", "child 9", "grandchild 9"}));
    EXPECT_EQ(canvas->ChildFromID(3), nullptr);
}

TEST_F(XTControlTest, InvalidationIsClippedToTheControl)
{
    CLogControl* c = MakeControl(canvas, CRect(10, 20, 30, 50), 1, "c");
    ASSERT_NE(c, nullptr);
    (void)platform::ValidateRect(canvas->DestWindow(), nullptr);
    const CRect partly(-5, 25, 5, 40); // local; runs over the left and top edges
    // In canvas coordinates the rectangle runs from 5 to 15 down and from 45 to 60 across. The
    // control covers 10 to 30 and 20 to 50, so what remains is top 10, left 45, bottom 15, right
    // 50.
    c->Invalidate(&partly);
    RECT update;
    bool erase = false;
    ASSERT_TRUE(platform::GetUpdateRect(canvas->DestWindow(), update, erase));
    EXPECT_EQ(update.left, 45);
    EXPECT_EQ(update.top, 10);
    EXPECT_EQ(update.right, 50);
    EXPECT_EQ(update.bottom, 15);
}

TEST_F(XTControlTest, ControlStylesAndListsRefuseWhatTheyCannotTake)
{
    // The values are pairs of a style number and its bits, ended by a zero. Style 1 occurs twice
    // and the first entry counts, giving 0x3 and not 0x8 or both together. The pair 5, 5 stands
    // behind the end mark.
    const CCtrlStyle style{2, 0x1, 1, 0x3, 1, 0x8, 0, 5, 5};
    uint32_t bits = 0;
    EXPECT_EQ(style.GetStyle(1, bits), 0);
    EXPECT_EQ(bits, 0x3u);
    EXPECT_EQ(style.GetStyle(2, bits), 0);
    EXPECT_EQ(bits, 0x1u);
    EXPECT_EQ(style.GetStyle(5, bits), 1) << "entries after the end mark are not read";
    EXPECT_EQ(CCtrlStyle{0}.Count(), 0);

    CLogControl* c = MakeControl(canvas, CRect(0, 0, 10, 10), 1, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(canvas->CtrlMgr()->Add(c), 1);
    EXPECT_EQ(canvas->CtrlMgr()->Controls().size(), 1u);
    EXPECT_EQ(c->AddChild(nullptr), 16);
    EXPECT_EQ(c->RemoveChild(c), 1) << "not a child";
    // The refused calls above must leave the reference count alone, or the control would be
    // deleted too early or never.
    EXPECT_EQ(c->RefCount(), 1);
    // Like the canvas manager, this one has no list until Create, and a second Create is refused.
    CXTCtrlMgr listless;
    EXPECT_EQ(listless.Add(c), 1);
    EXPECT_EQ(listless.RemoveAll(), 1);
    EXPECT_EQ(listless.GetControlFromID(1), nullptr);
    EXPECT_EQ(listless.Create(), 0);
    EXPECT_EQ(listless.Create(), 1);
    EXPECT_THROW(CXTControl copy(*c), CXPRunTimeError);
}

TEST_F(XTControlTest, NotificationsGoToTheParentElseToTheCanvas)
{
    // Answers with the sender's identifier, so a result of 42 proves that the notification reached
    // this very control.
    struct CNotified : CLogControl {
        CNotified() : CLogControl("parent") {}
        int32_t OnNotify(CXTNotifyMsg& m) override { return int32_t(m.SenderID()); }
    };
    CNotified* parent = MakeControl<CNotified>(canvas, CRect(0, 0, 50, 50), 1);
    ASSERT_NE(parent, nullptr);
    CLogControl* child = MakeChild(parent, CRect(0, 0, 5, 5), 2, "child");
    CXTScrollBarNotifyMsg note(42, 1);
    EXPECT_EQ(note.SenderType(), 2);
    EXPECT_EQ(child->NotifyParent(note), 42);
    ClearLog();
    // The canvas offers what it does not handle to its controls.
    EXPECT_EQ(parent->NotifyParent(note), 42);
    // This control has no parent control, so the canvas hears the notification first. It then
    // offers it to its controls, and the 42 comes back from the sender's own OnNotify.
    EXPECT_EQ(Log().front(), "canvas 12");
    CLogControl loose("loose");
    // Without a parent or a canvas there is nobody to tell.
    EXPECT_EQ(loose.NotifyParent(note), kXTNotHandled);
}

} // namespace
