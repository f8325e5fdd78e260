/*
 * Exercises the CElement tree: default values, parenting, destruction, priorities, visibility and
 * the scoped guards. Apart from the defaults test, elements come from a helper that installs a
 * logging custom procedure, so a test can compare the exact order of the 'elem' messages sent. The
 * log and the refusal settings are globals shared by the whole file, and the fixture resets them
 * before each test. A child handed to a parent is destroyed with it, which is why the tests hold
 * roots in smart pointers and children in raw ones.
 */
#include "fulcrum/ui/Element.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/ui/ElHider.h"
#include "fulcrum/ui/ElSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The 'elem' messages each element's custom procedure saw, as "name:value".
std::vector<std::string> gMessages;
// The answer the custom procedure gives to the message value it is told to refuse.
int32_t gRefuseValue = -1;
// Zero lets the message through; the tests use 5 as a recognisable refusal, so they can tell
// whether a caller passes it on or swallows it.
int32_t gRefuseAnswer = 0;

// Logs before choosing the answer, so a refused message still appears in the expected lists.
int32_t LogCustom(CElement* element, CElement*&, const C2iVector&, const CCFEntryParms& message)
{
    if (message.Class() != int32_t(CElement::kElem))
        return 0;
    gMessages.push_back(std::string(element->Name()) + ":" + std::to_string(message.Value()));
    return message.Value() == gRefuseValue ? gRefuseAnswer : 0;
}

// Gives every test an empty log and a procedure that refuses nothing.
class ElementTest : public GlobalPoolTest {
protected:
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        gMessages.clear();
        gRefuseValue = -1;
        gRefuseAnswer = 0;
    }

    // Returns a raw pointer: the caller must either keep and delete the element or add it to a
    // parent.
    static CElement* Make(const char* name, bool visible = true)
    {
        auto* e = new CElement(CElemCreate(CiRect(0, 0, 10, 10), visible, true, false, name));
        // Installed only after construction, so nothing sent from the constructor could reach the
        // log.
        e->SetCustom(LogCustom);
        return e;
    }
};

TEST_F(ElementTest, NewElementHasTheDocumentedDefaults)
{
    CElement e(CElemCreate(CiRect(1, 2, 3, 4), false, true, true, "e", "c", "g"));
    EXPECT_EQ(e.Category(), 0x656C656Du);
    EXPECT_EQ(e.Identity(), 0x656C656Du);
    EXPECT_EQ(e.RelativePriority(), 16);
    EXPECT_EQ(e.Scaling().x, 1.0f);
    EXPECT_EQ(e.Scaling().y, 1.0f);
    EXPECT_TRUE(e.BlitterOpt());
    EXPECT_FALSE(e.BlitterDirect());
    EXPECT_TRUE(e.Wanted(0x00010000));
    EXPECT_TRUE(e.Wanted(0x1));
    EXPECT_FALSE(e.Wanted(0x2 | 0x4 | 0x4000000));
    // The rectangle takes top, left, bottom, right: of (1, 2, 3, 4), left is the second value and
    // right the fourth.
    EXPECT_EQ(e.Location().left, 2);
    EXPECT_EQ(e.Location().right, 4);
    EXPECT_FALSE(e.Visible());
    EXPECT_TRUE(e.Active());
    EXPECT_TRUE(e.Blitter());
    EXPECT_STREQ(e.Class(), "c");
    EXPECT_EQ(e.Descendency(), nullptr);
    EXPECT_EQ(e.Parent(), nullptr);
    int32_t id = -1;
    EXPECT_EQ(e.LastSetupId(id), 15);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(e.IsValid());
}

TEST_F(ElementTest, AddingAChildSetsItsParentAndHostAndSendsRegistrationMessages)
{
    std::unique_ptr<CElement> root(Make("root"));
    CElement* child = Make("child");
    ASSERT_EQ(root->AddDescendent(child, 20), 0);
    EXPECT_EQ(child->Parent(), root.get());
    // The host is the parent's registry of children, not the parent element itself.
    EXPECT_EQ(child->Host(), root->Descendency());
    EXPECT_EQ(gMessages, (std::vector<std::string>{"child:0", "child:1"}));
}

TEST_F(ElementTest, ARefusedRegistrationKeepsTheHostUnsetButStillParentsTheChild)
{
    std::unique_ptr<CElement> root(Make("root"));
    CElement* child = Make("child");
    gRefuseValue = CElement::kElemRegistering;
    gRefuseAnswer = 5;
    // The refusal does not reach the caller: the call still reports 0 although the procedure
    // answered 5.
    EXPECT_EQ(root->AddDescendent(child), 0);
    EXPECT_EQ(child->Host(), nullptr);
    EXPECT_EQ(child->Parent(), root.get());
    // It still belongs to its parent: no other element may take it in.
    std::unique_ptr<CElement> other(Make("other"));
    EXPECT_EQ(other->AddDescendent(child), kErrUnexpectedStatus);
}

TEST_F(ElementTest, AnElementCannotHoldItselfOrAnAncestor)
{
    std::unique_ptr<CElement> root(Make("root"));
    CElement* child = Make("child");
    ASSERT_EQ(root->AddDescendent(child), 0);
    EXPECT_EQ(root->AddDescendent(root.get()), kErrInvalidParameter);
    // The root has no host, so only the ancestry check stands in the way.
    EXPECT_EQ(child->AddDescendent(root.get()), kErrInvalidParameter);
    EXPECT_EQ(root->Parent(), nullptr);
}

TEST_F(ElementTest, DestroyingAParentHidesAndDestroysEveryChildFirst)
{
    CElement* root = Make("root");
    CElement* a = Make("a");
    CElement* b = Make("b", false);
    ASSERT_EQ(root->AddDescendent(a, 20), 0);
    ASSERT_EQ(root->AddDescendent(b, 30), 0);
    CElement* grandchild = Make("g");
    ASSERT_EQ(a->AddDescendent(grandchild, 20), 0);
    // Drops the messages from registration so that only the teardown is compared.
    gMessages.clear();
    // Value 6 is the hide message and 3 the last one from each element. Value 2 comes only from
    // elements that sit in a registry, so the root does not send it. b (priority 30) goes before a
    // (20), and g follows once a has sent its 3.
    delete root;
    // The root hides and says goodbye before its children go; each child the same, last
    // entry first; a hidden child is not hidden again.
    EXPECT_EQ(gMessages, (std::vector<std::string>{"root:6", "root:3", "b:2", "b:3", "a:2", "a:6", "a:3",
                                                   "g:2", "g:6", "g:3"}));
}

TEST_F(ElementTest, DeletingARegisteredChildDirectlyLeavesNoDanglingEntry)
{
    std::unique_ptr<CElement> root(Make("root"));
    CElement* a = Make("a");
    CElement* b = Make("b");
    ASSERT_EQ(root->AddDescendent(a, 20), 0);
    ASSERT_EQ(root->AddDescendent(b, 30), 0);
    delete a;
    // b keeps the registry non-empty, so it must still exist here.
    ASSERT_NE(root->Descendency(), nullptr);
    EXPECT_EQ(root->Descendency()->Used(), 1u);
    CElement* found = nullptr;
    EXPECT_EQ(root->Descendency()->FindByName("a", found), kErrNotFound);
}

TEST_F(ElementTest, DestroyingChildrenByKeyAndSingly)
{
    std::unique_ptr<CElement> root(Make("root"));
    CElement* stray = Make("stray");
    EXPECT_EQ(root->DestroyDescendent(stray, true, false), kErrNotFound);
    // Unlike the single form above, destroying by name reports success when there is nothing to
    // destroy.
    EXPECT_EQ(root->DestroyDescendentByName("x", true, false), 0);

    CElement* a = Make("a");
    ASSERT_EQ(root->AddDescendent(a, 20), 0);
    ASSERT_EQ(root->AddDescendent(Make("b"), 21), 0);
    ASSERT_EQ(root->AddDescendent(Make("b"), 22), 0);
    // Repeated now that a registry exists: the answer for an unknown element is the same.
    EXPECT_EQ(root->DestroyDescendent(stray, true, false), kErrNotFound);
    // One call with the last flag set removes both elements named b, leaving only a.
    EXPECT_EQ(root->DestroyDescendentByName("b", true, true), 0);
    EXPECT_EQ(root->Descendency()->Used(), 1u);
    // Let go without destroying: the child is parentless and ours again.
    EXPECT_EQ(root->DestroyDescendent(a, false, false), 0);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a->Host(), nullptr);
    EXPECT_EQ(root->Descendency(), nullptr); // an empty registry counts as none
    delete a;
    delete stray;
}

// Builds a root with children of the given priorities; the child under test is added last.
struct SPriorityCase {
    const char* what;
    std::vector<int32_t> siblings;
    int32_t own;
    bool highest;
    int32_t expectedResult;
    int32_t expectedPriority;
};

TEST_F(ElementTest, SetHighestAndLowestPriority)
{
    // The element's own priority counts too: with 20 beside its own 30, the highest is 30 and it
    // moves to 31. Going up, 0x7FFFFFED still yields 0x7FFFFFEE, but a highest of 0x7FFFFFEE is
    // refused. Going down, a smallest of 20 gives 19, while 16 is refused. A refused call leaves
    // the priority as it was.
    const SPriorityCase cases[] = {
        {"siblings all 0", {0, 0}, 0, true, kErrInvalidParameter, 0},
        {"above 20 and 30", {20, 30}, 25, true, 0, 31},
        {"holding the highest already", {20}, 30, true, 0, 31},
        {"no room above", {0x7FFFFFEE}, 17, true, kErrInvalidParameter, 17},
        {"room for one more", {0x7FFFFFED}, 17, true, 0, 0x7FFFFFEE},
        {"smallest 16", {16, 40}, 40, false, kErrInvalidParameter, 40},
        {"smallest 20", {20, 40}, 40, false, 0, 19},
        {"holding the smallest", {30}, 20, false, 0, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CElement> root(Make("root"));
        for (int32_t p : c.siblings)
            ASSERT_EQ(root->AddDescendent(Make("s"), p), 0);
        CElement* e = Make("e");
        ASSERT_EQ(root->AddDescendent(e, c.own), 0);
        EXPECT_EQ(c.highest ? e->SetHighestPriority(false) : e->SetLowestPriority(false), c.expectedResult);
        int32_t p = -1;
        ASSERT_EQ(e->Priority(p), 0);
        EXPECT_EQ(p, c.expectedPriority);
    }
}

TEST_F(ElementTest, PriorityQueriesAndTheirErrors)
{
    std::unique_ptr<CElement> root(Make("root"));
    int32_t p = -1;
    EXPECT_EQ(root->Priority(p), kErrUnexpectedStatus);
    // The output is set to 0 even on failure, overwriting the -1 it started with.
    EXPECT_EQ(p, 0);
    EXPECT_EQ(root->SetHighestPriority(false), kErrInvalidParameter);
    EXPECT_EQ(root->SetPriority(3, false), kErrUnexpectedStatus);

    CElement* a = Make("a");
    CElement* b = Make("b");
    ASSERT_EQ(root->AddDescendent(a, -5), 0);
    ASSERT_EQ(root->AddDescendent(b, -3), 0);
    EXPECT_EQ(a->HighestPriority(p), 0);
    EXPECT_EQ(p, 0); // never below 0
    EXPECT_EQ(a->LowestPriority(p), 0);
    // The lowest is not clamped as the highest is: -5 comes back unchanged, while the highest of
    // -5 and -3 was reported as 0.
    EXPECT_EQ(p, -5);
    ASSERT_EQ(b->SetPriority(-9, false), 0);
    EXPECT_EQ(b->Priority(p), 0);
    EXPECT_EQ(p, -9);
    // b moved from -3 to -9, below a's -5, so the stored order no longer fits.
    EXPECT_TRUE(root->Descendency()->NeedsSorting());
}

TEST_F(ElementTest, HideShowAndStatesTellTheElementAndHonourRefusals)
{
    std::unique_ptr<CElement> e(Make("e"));
    EXPECT_EQ(e->Show(true), 0); // already visible: nothing sent
    EXPECT_TRUE(gMessages.empty());

    gRefuseValue = CElement::kElemHidden;
    gRefuseAnswer = 5;
    // The answer is returned, but the element is hidden all the same. The second call finds it
    // hidden already and sends nothing, so the log holds a single e:6.
    EXPECT_EQ(e->Hide(true), 5);
    EXPECT_FALSE(e->Visible());
    EXPECT_EQ(e->Hide(true), 0);

    gRefuseValue = CElement::kElemState0 + 1;
    // Here a refusal does prevent the change: the state stays 0. The answer is still 5 from above.
    EXPECT_EQ(e->SetState1('x', false), 5);
    EXPECT_EQ(e->State1(), 0);
    EXPECT_EQ(e->SetState2('y', false), 0);
    EXPECT_EQ(e->State2(), 'y');
    EXPECT_EQ(e->Deactivate(false), 0);
    EXPECT_FALSE(e->Active());
    // The refused state change is logged as 10, the accepted one as 11, and deactivation as 8.
    EXPECT_EQ(gMessages, (std::vector<std::string>{"e:6", "e:10", "e:11", "e:8"}));
}

// The inner braces matter: each guard undoes its change when it is destroyed at the closing brace.
TEST_F(ElementTest, GuardsRestoreVisibilityAndDirectDrawing)
{
    std::unique_ptr<CElement> shown(Make("shown"));
    std::unique_ptr<CElement> hidden(Make("hidden", false));
    {
        CElHider h1(shown.get(), false);
        // Hiding an already hidden element must not make it visible when the guard ends.
        CElHider h2(hidden.get(), false);
        EXPECT_FALSE(shown->Visible());
        EXPECT_TRUE(h1.WasVisible());
    }
    EXPECT_TRUE(shown->Visible());
    EXPECT_FALSE(hidden->Visible());
    {
        CElShower s(hidden.get(), false);
        EXPECT_TRUE(hidden->Visible());
    }
    EXPECT_FALSE(hidden->Visible());
    {
        CElDirect d(shown.get(), false, false);
        EXPECT_TRUE(shown->BlitterDirect());
    }
    EXPECT_FALSE(shown->BlitterDirect());
}

} // namespace
