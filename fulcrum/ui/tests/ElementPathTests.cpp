/*
 * Checks the path language that connects elements and the links built on it. A bar at the start
 * steps up to the parent, one between names steps down, and "@|" starts at the root. The fixture
 * builds one fixed tree, against which the tests resolve paths, generate them with MakeLinkPath
 * and follow stored links. A link keeps both its text and a cached target, and the text is
 * resolved again once the target is reset or destroyed.
 */
#include "fulcrum/ui/Element.h"

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/ui/ElSystem.h"

#include <memory>
#include <string>

namespace {

// root
//   frame (20)            -> ok (20), twin (25), twin (21)
//   palette (30)          -> slider (20) -> knob (20)
//   a31 (40), named with exactly 31 characters, -> leaf (20)
class ElementPathTest : public GlobalPoolTest {
protected:
    static constexpr const char* kName31 = "abcdefghijklmnopqrstuvwxyz01234";

    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        root.reset(Make("root"));
        frame = Add(root.get(), "frame", 20);
        ok = Add(frame, "ok", 20);
        // The twin with the higher priority is added first, so a search in order of insertion
        // would find the wrong one.
        twinHigh = Add(frame, "twin", 25);
        twinLow = Add(frame, "twin", 21);
        palette = Add(root.get(), "palette", 30);
        slider = Add(palette, "slider", 20);
        knob = Add(slider, "knob", 20);
        long31 = Add(root.get(), kName31, 40);
        leaf = Add(long31, "leaf", 20);
    }

    // The tree lives in the pool: it goes before the pool does.
    void TearDown() override
    {
        root.reset();
        GlobalPoolTest::TearDown();
    }

    static CElement* Make(const char* name) { return new CElement(CElemCreate(CiRect(), true, true, false, name)); }
    static CElement* Add(CElement* parent, const char* name, int32_t priority)
    {
        // The parent takes ownership, so the returned pointer is only for use while the tree
        // stands.
        CElement* e = Make(name);
        EXPECT_EQ(parent->AddDescendent(e, priority), 0);
        return e;
    }
    static std::string Text(const CMemBlock* block) { return block ? std::string(block->Get()) : "<none>"; }

    std::unique_ptr<CElement> root;
    CElement *frame, *ok, *twinHigh, *twinLow, *palette, *slider, *knob, *long31, *leaf;
};

TEST_F(ElementPathTest, PathsResolveFromTheStartingElement)
{
    const std::string step31 = std::string(kName31) + "|leaf";
    const std::string step32 = std::string(kName31) + "x|leaf";
    // Up-steps count from the starting element: from knob, one bar is slider, two are palette,
    // three are root. From root a leading bar has nowhere to go. A bar after the last name changes
    // nothing, but an empty step between two names finds nothing. Names are case-sensitive and may
    // have 31 characters; with 32 the path is refused with a code of its own.
    struct SCase {
        CElement* from;
        std::string path;
        int32_t result;
        CElement* found;
    } cases[] = {
        {knob, "@|", 0, root.get()},
        {knob, "", 0, knob},
        {knob, "|", 0, slider},
        {knob, "||", 0, palette},
        {ok, "|twin", 0, twinLow}, // the lower priority of two equal names
        {root.get(), "frame|ok", 0, ok},
        {knob, "@|frame|ok", 0, ok},
        {knob, "|||frame|ok", 0, ok},
        {root.get(), "frame|", 0, frame},
        {root.get(), "frame||ok", kErrNotFound, nullptr},
        {root.get(), "|frame", kErrNotFound, nullptr},
        {root.get(), "nothing", kErrNotFound, nullptr},
        {knob, "child", kErrNotFound, nullptr},
        {root.get(), "Frame", kErrNotFound, nullptr},
        {root.get(), step31, 0, leaf},
        {root.get(), step32, kErrTooManyEntries, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The result starts as a real element, so the null expected on failure must have been
        // written by the call.
        CElement* found = frame;
        EXPECT_EQ(c.from->FindByPathName(c.path.c_str(), found), c.result);
        EXPECT_EQ(found, c.found);
    }
    CElement* found = frame;
    EXPECT_EQ(root->FindByPathName(nullptr, found), kErrInvalidParameter);
    EXPECT_EQ(found, nullptr);
}

TEST_F(ElementPathTest, LinkPathsLeadFromOneElementToAnother)
{
    std::unique_ptr<CElement> other(Make("other"));
    CElement* otherChild = Add(other.get(), "c", 20);
    // A path climbs to the nearest common ancestor and then names each step down. From knob to ok
    // that is three bars to root, then "frame|ok". When the target is itself that ancestor the
    // path is bars alone. Elements without a common root, or an element and itself, give no path.
    struct SCase {
        const char* what;
        CElement* from;
        CElement* to;
        int32_t result;
        std::string text;
    } cases[] = {
        {"sibling", frame, palette, 0, "|palette"},
        {"grandparent", knob, palette->Parent(), 0, "|||"},
        {"parent", knob, slider, 0, "|"},
        {"grandchild", root.get(), ok, 0, "frame|ok"},
        {"own child", slider, knob, 0, "knob"},
        {"cousin", knob, ok, 0, "|||frame|ok"},
        {"itself", knob, knob, kErrInvalidParameter, "<none>"},
        {"two roots", root.get(), other.get(), kErrInvalidParameter, "<none>"},
        {"across trees", knob, otherChild, kErrInvalidParameter, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemBlock* path = nullptr;
        EXPECT_EQ(CElement::MakeLinkPath(path, c.from, c.to), c.result);
        EXPECT_EQ(Text(path), c.text);
        if (path) {
            // Every path made resolves back to its target.
            CElement* target = nullptr;
            EXPECT_EQ(CElement::ResolveLink(c.from, *path, target), 0);
            EXPECT_EQ(target, c.to);
        }
        delete path;
    }
}

TEST_F(ElementPathTest, LinkTargetIsCachedUntilResetAndResolvedFromThePathAgain)
{
    ASSERT_EQ(ok->SetLink(knob), 0);
    // Two bars climb from ok over frame to root, and the names lead down from there.
    EXPECT_EQ(Text(ok->Link()), "||palette|slider|knob");
    // Renaming the target does not matter while the target is cached...
    knob->SetName("renamed");
    CElement* target = nullptr;
    EXPECT_EQ(ok->LinkTarget(target), 0);
    EXPECT_EQ(target, knob);
    // ...but the stored path is what is resolved once the cache is dropped.
    EXPECT_EQ(ok->ResetLinkTarget(), 0);
    EXPECT_EQ(ok->LinkTarget(target), kErrNotFound);
    EXPECT_EQ(target, nullptr);
    knob->SetName("knob");
    EXPECT_EQ(ok->LinkTarget(target), 0);
    EXPECT_EQ(target, knob);
}

TEST_F(ElementPathTest, ACachedTargetThatWasDestroyedIsResolvedAgain)
{
    ASSERT_EQ(ok->SetLink(knob), 0);
    ASSERT_EQ(slider->DestroyDescendent(knob, true, false), 0);
    CElement* target = frame;
    // The cached pointer must not be handed out once its element is gone. The stored path is tried
    // instead, and its last step no longer exists.
    EXPECT_EQ(ok->LinkTarget(target), kErrNotFound);
    EXPECT_EQ(target, nullptr);
    // A new element of the same name at the end of the path is found again.
    CElement* again = Add(slider, "knob", 20);
    EXPECT_EQ(ok->LinkTarget(target), 0);
    EXPECT_EQ(target, again);
}

TEST_F(ElementPathTest, SetLinkFromTextAndItsFailures)
{
    std::unique_ptr<CElement> other(Make("other"));
    EXPECT_EQ(ok->SetLink("|twin", false), 0);
    EXPECT_EQ(Text(ok->Link()), "|twin");
    // A link across trees is refused and leaves no link behind.
    EXPECT_EQ(ok->SetLink(other.get()), kErrInvalidParameter);
    EXPECT_EQ(ok->Link(), nullptr);

    // The flag asks for the path to be resolved at once. The failure is reported, but the text
    // stays stored, so the link can still work once such an element exists.
    EXPECT_EQ(ok->SetLink("|missing", true), kErrNotFound);
    EXPECT_EQ(Text(ok->Link()), "|missing");
    EXPECT_EQ(ok->SetLink("", false), 0);
    // As a link an empty path leads nowhere, whereas FindByPathName takes it for the starting
    // element itself.
    EXPECT_EQ(ok->ResolveLink(), kErrNotFound);
    // A null text removes the link, which is a success even when resolving is asked for.
    EXPECT_EQ(ok->SetLink(nullptr, true), 0);
    EXPECT_EQ(ok->Link(), nullptr);
    CElement* target = frame;
    EXPECT_EQ(ok->LinkTarget(target), 0); // no link: no target, no error
    EXPECT_EQ(target, nullptr);

    CMemBlock empty(0, nullptr, true);
    EXPECT_EQ(CElement::ResolveLink(ok, empty, target), kErrNotFound);
}

TEST_F(ElementPathTest, DeepTreesMakeLongPathsWithoutLimit)
{
    // Far deeper than a fixed work area of 8192 bytes would hold.
    CElement* from = root.get();
    CElement* deepest = leaf;
    for (int i = 0; i < 400; ++i)
        deepest = Add(deepest, "abcdefghijklmnopqrstuvwxyz", 20);
    CMemBlock* path = nullptr;
    ASSERT_EQ(CElement::MakeLinkPath(path, deepest, from), 0);
    // The deepest element lies 400 levels below leaf, which is itself two below root, so the way
    // up is 402 bars.
    EXPECT_EQ(std::string(path->Get()).size(), 402u);
    delete path;
    ASSERT_EQ(CElement::MakeLinkPath(path, from, deepest), 0);
    // The way down holds 31 + 4 + 400 * 26 characters of names and 401 bars, 10836 in all.
    EXPECT_GT(path->Size(), 8192u);
    CElement* target = nullptr;
    EXPECT_EQ(CElement::ResolveLink(from, *path, target), 0);
    EXPECT_EQ(target, deepest);
    delete path;
}

} // namespace
