/*
 * Checks how an element passes events through its tree: to children in front, then to its own
 * procedure, then to children behind, until one claims the hit or fails. The procedures all end in
 * ElementEventRecord, which logs name and local point in gTrace and lets a test choose a claimer
 * through gClaimer or an error through gFailer. These globals outlive a test, so SetUp clears
 * them, and tests clear the trace between events. Further tests cover stop bits, hidden elements,
 * physical hits, links and notifications.
 */
#include "fulcrum/ui/Element.h"

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/GlobalPool.h"

#include <string>
#include <vector>

namespace {

// Which procedures ran, as "name@x,y", in order.
std::vector<std::string> gTrace;
// The element whose procedures claim the hit, and the one whose procedures answer gElementEventAnswer.
std::string gClaimer;
std::string gFailer;
int32_t gElementEventAnswer = 0;

// Logs before it claims or fails, so the element that ends a walk is still the last one in the
// trace. Names are compared as text; with gClaimer and gFailer empty, no element in these tests
// matches.
int32_t ElementEventRecord(CElement* element, CElement*& hit, const C2iVector& point)
{
    gTrace.push_back(std::string(element->Name()) + "@" + std::to_string(point.x) + "," + std::to_string(point.y));
    if (gClaimer == element->Name())
        hit = element;
    return gFailer == element->Name() ? gElementEventAnswer : 0;
}

int32_t OnButton(CElement* e, CElement*& hit, const C2iVector& p, CPlatformData&) { return ElementEventRecord(e, hit, p); }
// Keys carry no point, so they appear in the trace as "@0,0" for each element.
int32_t OnKey(CElement* e, CElement*& hit, CPlatformData&) { return ElementEventRecord(e, hit, C2iVector(0, 0)); }
int32_t OnPointer(CElement* e, CElement*& hit, const C2iVector& p, CPlatformData&) { return ElementEventRecord(e, hit, p); }
// The element's own 'elem' messages about its life are left out of the trace.
int32_t OnCustom(CElement* e, CElement*& hit, const C2iVector& p, const CCFEntryParms& message)
{
    // Without this filter, messages that an element sends about itself would mix with the events
    // under test. Answering 0 lets them pass as handled without error.
    return message.Class() == int32_t(CElement::kElem) ? 0 : ElementEventRecord(e, hit, p);
}
int32_t OnHeartbeat(CElement* e, const C2iVector& p)
{
    // A heartbeat has no hit to claim, so a local one takes its place and a claimer cannot end the
    // beat.
    CElement* none = nullptr;
    return ElementEventRecord(e, none, p);
}

// Ends the chain of notifications and keeps the last value and source, so a test can see what
// arrived at the top.
class CNotifiedRoot : public CElement {
public:
    using CElement::CElement;
    int32_t Notification(const CCFEntryParms& message, CElement* source) override
    {
        lastValue = message.Value();
        lastSource = source;
        return 0;
    }
    int32_t lastValue = -1;
    CElement* lastSource = nullptr;
};

// A root at (0, 0, 100, 100) with children, each 40 x 40 and wanting every event kind:
//   front20 at (10, 10) priority 20, front16 at (10, 10) priority 16 (the relative priority),
//   back10 at (50, 50) priority 10.
class ElementEventTest : public GlobalPoolTest {
protected:
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        gTrace.clear();
        gClaimer.clear();
        gFailer.clear();
        gElementEventAnswer = 0;
        root = new CNotifiedRoot(CElemCreate(CiRect(0, 0, 100, 100), true, true, false, "root"));
        Bind(root);
        front20 = Add("front20", CiRect(10, 10, 50, 50), 20);
        front16 = Add("front16", CiRect(10, 10, 50, 50), 16);
        back10 = Add("back10", CiRect(50, 50, 90, 90), 10);
    }
    void TearDown() override { delete root; }

    static void Bind(CElement* e)
    {
        // Buttons need no bit in the SetWanted call below; the position of the point decides who
        // is offered them.
        e->SetButton(OnButton);
        e->SetKey(OnKey);
        e->SetPointer(OnPointer);
        e->SetCustom(OnCustom);
        e->SetHeartbeat(OnHeartbeat);
        (void)e->SetWanted(CElement::kWantsKey | CElement::kWantsPointer | CElement::kWantsHeartbeat |
                               CElement::kWantsCustom,
                           true);
    }
    CElement* Add(const char* name, const CiRect& where, int32_t priority)
    {
        auto* e = new CElement(CElemCreate(where, true, true, false, name));
        Bind(e);
        // The priority places the child relative to its parent's own procedure: 20 and 16 come
        // before it, 10 after it.
        EXPECT_EQ(root->AddDescendent(e, priority), 0);
        return e;
    }

    CNotifiedRoot* root = nullptr;
    CElement* front20 = nullptr;
    CElement* front16 = nullptr;
    CElement* back10 = nullptr;
    CPlatformData event;
};

using Trace = std::vector<std::string>;

TEST_F(ElementEventTest, EventsGoToFrontChildrenThenTheElementThenBackChildren)
{
    CElement* hit = nullptr;
    // Every element wants keys, pointers and custom messages and none claims them.
    EXPECT_EQ(root->Key(hit, event), 0);
    EXPECT_EQ(gTrace, (Trace{"front20@0,0", "front16@0,0", "root@0,0", "back10@0,0"}));
    gTrace.clear();
    // The point loses each child's top left corner: (60, 70) becomes (50, 60) for the children at
    // (10, 10) and (10, 20) for the one at (50, 50). The position does not limit who is offered a
    // custom message.
    EXPECT_EQ(root->Custom(hit, C2iVector(60, 70), CCFEntryParms()), 0);
    // Each child receives the point in its own coordinates.
    EXPECT_EQ(gTrace, (Trace{"front20@50,60", "front16@50,60", "root@60,70", "back10@10,20"}));
    gTrace.clear();
    EXPECT_EQ(root->Heartbeat(C2iVector(60, 70)), 0);
    EXPECT_EQ(gTrace, (Trace{"front20@50,60", "front16@50,60", "root@60,70", "back10@10,20"}));
    EXPECT_EQ(hit, nullptr);
}

TEST_F(ElementEventTest, ButtonsReachOnlyTheChildrenUnderThePoint)
{
    struct Case {
        C2iVector point;
        const char* claimer;
        Trace trace;
    };
    // Trace points are local, so (20, 20) reads 10,10 in the front children. In the last case x =
    // 50 is just past their right edge, and y = 20 is above back10, which leaves the root alone.
    const Case cases[] = {
        // Overlapping siblings: the higher one claims, the lower one is not offered the event.
        {C2iVector(20, 20), "front20", {"front20@10,10"}},
        {C2iVector(20, 20), "", {"front20@10,10", "front16@10,10", "root@20,20"}},
        // A child behind is offered the event only after the element's own procedure declined.
        {C2iVector(60, 60), "", {"root@60,60", "back10@10,10"}},
        {C2iVector(60, 60), "root", {"root@60,60"}},
        // The right and bottom edges are outside.
        {C2iVector(50, 20), "", {"root@50,20"}},
    };
    for (const Case& c : cases) {
        gTrace.clear();
        gClaimer = c.claimer;
        CElement* hit = nullptr;
        // The answer is 0 whether or not somebody claimed the event; the claim shows in hit alone.
        EXPECT_EQ(root->Button(hit, c.point, event), 0);
        EXPECT_EQ(gTrace, c.trace) << c.point.x << "," << c.point.y << " claimed by " << c.claimer;
        // An unclaimed event leaves hit null, which becomes the empty text and so equals the empty
        // claimer.
        EXPECT_EQ(hit ? std::string(hit->Name()) : std::string(), c.claimer);
    }
}

TEST_F(ElementEventTest, AFailingProcedureEndsTheWalkWithItsAnswer)
{
    gFailer = "front16";
    gElementEventAnswer = kErrNotFound;
    CElement* hit = nullptr;
    // Unlike buttons, pointer events also go to children away from the point, hence the negative
    // coordinates. The error from front16 is returned unchanged, and neither the root nor back10
    // is called.
    EXPECT_EQ(root->Pointer(hit, C2iVector(0, 0), event), kErrNotFound);
    EXPECT_EQ(gTrace, (Trace{"front20@-10,-10", "front16@-10,-10"}));
    gTrace.clear();
    EXPECT_EQ(root->Heartbeat(C2iVector(0, 0)), kErrNotFound);
    EXPECT_EQ(gTrace, (Trace{"front20@-10,-10", "front16@-10,-10"}));
}

TEST_F(ElementEventTest, AHitAlreadySetOnEntryStopsTheWalk)
{
    CElement* hit = back10;
    // A hit that is not null counts as a claim already made, so not even the first child is asked
    // and the caller's value is kept.
    EXPECT_EQ(root->Key(hit, event), 0);
    EXPECT_TRUE(gTrace.empty());
    EXPECT_EQ(hit, back10);
}

TEST_F(ElementEventTest, StopBitsKeepEventsFromTheChildrenButNotFromTheElement)
{
    (void)root->SetWanted(CElement::kStopsButton | CElement::kStopsHeartbeat, true);
    CElement* hit = nullptr;
    EXPECT_EQ(root->Button(hit, C2iVector(20, 20), event), 0);
    // The point lies inside both front children, so the stop bit alone keeps them out of the
    // trace.
    EXPECT_EQ(gTrace, (Trace{"root@20,20"}));
    gTrace.clear();
    EXPECT_EQ(root->Heartbeat(C2iVector(20, 20)), 0);
    EXPECT_EQ(gTrace, (Trace{"root@20,20"}));
    // Keys do not stop.
    gTrace.clear();
    EXPECT_EQ(root->Key(hit, event), 0);
    // All four elements are called although the root still has its stop bits for buttons and
    // heartbeats.
    EXPECT_EQ(gTrace.size(), 4u);
}

TEST_F(ElementEventTest, HiddenAndUnwillingChildrenAreNotOffered)
{
    (void)front20->Hide(false);
    (void)front16->SetWanted(CElement::kWantsKey, false);
    CElement* hit = nullptr;
    EXPECT_EQ(root->Key(hit, event), 0);
    // Two separate reasons leave the front children out: one is hidden, the other no longer wants
    // keys.
    EXPECT_EQ(gTrace, (Trace{"root@0,0", "back10@0,0"}));
    // A hidden element beats only when invisible beats is set.
    gTrace.clear();
    EXPECT_EQ(root->Heartbeat(C2iVector(0, 0)), 0);
    // Only the key bit was taken from front16, so it still beats, while the hidden front20 is
    // missing.
    EXPECT_EQ(gTrace, (Trace{"front16@-10,-10", "root@0,0", "back10@-50,-50"}));
    (void)front20->SetInvisibleBeats(true);
    gTrace.clear();
    EXPECT_EQ(root->Heartbeat(C2iVector(0, 0)), 0);
    EXPECT_EQ(gTrace.front(), "front20@-10,-10");
}

TEST_F(ElementEventTest, HitOnButtonWithoutAProcedureClaimsEveryButtonOffered)
{
    // The flag takes effect only without a bound procedure, so the one from Bind has to be removed
    // first.
    front20->SetButton(nullptr);
    (void)front20->SetHitOnButton(true);
    CElement* hit = nullptr;
    // Far outside its location, and nothing behind it is offered the event.
    EXPECT_EQ(root->Button(hit, C2iVector(95, 95), event), 0);
    EXPECT_EQ(hit, front20);
    // The claim comes from the flag and not from a procedure, so nothing is logged, and the root's
    // procedure is not reached either.
    EXPECT_TRUE(gTrace.empty());
    // Only while it is visible.
    (void)front20->Hide(false);
    hit = nullptr;
    EXPECT_EQ(root->Button(hit, C2iVector(95, 95), event), 0);
    // The event now runs on to the root, whose procedure declines, so nobody has claimed it.
    EXPECT_EQ(hit, nullptr);
    // With a procedure bound, the flag does not claim.
    (void)front20->Show(false);
    front20->SetButton(OnButton);
    gTrace.clear();
    hit = nullptr;
    EXPECT_EQ(root->Button(hit, C2iVector(95, 95), event), 0);
    // With a procedure bound, the usual position test applies again: (95, 95) is outside front20,
    // so the root alone is called.
    EXPECT_EQ(gTrace, (Trace{"root@95,95"}));
}

TEST_F(ElementEventTest, PhysicalHitsUseThePhysicalLocation)
{
    (void)back10->SetPhDelta(C2iVector(-5, -5), C2iVector(0, 0), false);
    CElement* hit = nullptr;
    // Three columns left of back10, which begins at 50, but inside its physical area, which the
    // delta of -5 extends to 45.
    const C2iVector point(47, 80);
    EXPECT_EQ(root->Button(hit, point, event), 0);
    EXPECT_EQ(gTrace, (Trace{"root@47,80"}));
    (void)back10->SetPhysicalHits(true);
    gTrace.clear();
    EXPECT_EQ(root->Button(hit, point, event), 0);
    // The flag widens the hit test and not the coordinates: the local point still counts from the
    // logical corner, 47 - 50 = -3 and 80 - 50 = 30.
    EXPECT_EQ(gTrace, (Trace{"root@47,80", "back10@-3,30"}));
}

TEST_F(ElementEventTest, TargetMessagesAndNotifications)
{
    const CCFEntryParms message(int32_t(FourCC("test")), 42);
    // Without a link there is no target, which is no error: the answer is 0 and no procedure runs.
    EXPECT_EQ(front20->TargetMsg(message), 0);
    EXPECT_TRUE(gTrace.empty());
    ASSERT_EQ(front20->SetLink(back10), 0);
    EXPECT_EQ(front20->TargetMsg(message), 0);
    // The message goes to the linked element's custom procedure with the point (0, 0), and front20
    // itself is not called.
    EXPECT_EQ(gTrace, (Trace{"back10@0,0"}));

    auto* leaf = new CElement(CElemCreate(CiRect(0, 0, 5, 5), true, true, false, "leaf"));
    ASSERT_EQ(back10->AddDescendent(leaf), 0);
    // The leaf sits two levels down, so the notification has to climb through back10, and the
    // source stays the leaf on the way.
    EXPECT_EQ(leaf->Notification(message, leaf), 0);
    EXPECT_EQ(root->lastValue, 42);
    EXPECT_EQ(root->lastSource, leaf);
}

} // namespace
