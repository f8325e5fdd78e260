/*
 * Calls the press, hover and key handlers of the texture editor's elements directly, without a
 * window, and checks what they leave on the elements. Pointer positions, button state, desktop and
 * cursor come from a scripted input that the fixture installs through a global setter, and a
 * second global remembers the hovered element. A recording button keeps its notifications and
 * redraws, so a test can tell a sent message from a mere change of opacity. The last test checks
 * which handlers the installer binds to an element by its name.
 */
#include "quarn/mateditors/DTE2ElementProcs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ExObject.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"

namespace {

// Scripted pointer positions while the button is held; everything else recorded.
class DTE2ScriptedInput : public CDTE2Input {
public:
    bool TrackMouseDown(C2iVector& at) override
    {
        if (next >= track.size())
            return false;
        at = track[next++];
        return true;
    }
    // Drops below zero on the call that answers false: from 3 it says true three times and ends at
    // -1. That is how a test sees that a handler kept asking until the release.
    bool ButtonStillDown() override { return stillDown-- > 0; }
    CiRect Desktop() override { return desktop; }
    void DelayTicks(uint32_t ticks) override { delayed += ticks; }
    void SetCursor(int32_t identity) override { cursors.push_back(identity); }

    std::vector<C2iVector> track;
    size_t next = 0;
    int stillDown = 0;
    CiRect desktop{0, 0, 600, 800};  // top, left, bottom, right
    uint32_t delayed = 0;
    std::vector<int32_t> cursors;
};

// An image element that records its notifications and redraws.
class DTE2Button : public CImElement {
public:
    DTE2Button(const char* name, const CiRect& r) : CImElement(CElemCreate(r, true, true, false, name)) {}
    int32_t Notification(const CCFEntryParms& message, CElement*) override
    {
        // The cast is unchecked, so this recorder only suits handlers that send a CUIMessage.
        const auto& m = static_cast<const CUIMessage&>(message);
        notified.push_back(std::to_string(m.MsgType()) + " " + m.IDName());
        return answer;
    }
    int32_t Invalidated(bool through) override
    {
        ++redraws;
        return CImElement::Invalidated(through);
    }
    std::vector<std::string> notified;
    // Returned to the handler that sent the message; the tests compare it with the handler's own
    // result to see that the answer is passed on.
    int32_t answer = 26;
    int redraws = 0;
};

// A platform key event: the character in message word 0.
class DTE2Key : public CPlatformData {
public:
    DTE2Key(uint32_t key, bool command) : command_(command) { SetMessage0(key); }
    bool CommandWasDown() const override { return command_; }

private:
    bool command_;
};

class DTE2ElementProcsTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        // The input and the hovered element are globals holding bare pointers. A value left by
        // another test could point at a destroyed object, so both are set here and cleared again
        // in TearDown.
        SetDTE2Input(&input_);
        SetDTE2HoveredElement(nullptr);
    }
    void TearDown() override
    {
        SetDTE2Input(nullptr);
        SetDTE2HoveredElement(nullptr);
        pictures_.clear();  // before the pool they live in goes
        ResEnvTest::TearDown();
    }
    // An opaque picture for the element, so that its opacity test passes everywhere on it.
    void GivePicture(DTE2Button& button)
    {
        const CiRect& r = button.Location();
        CImParms parms;
        pictures_.push_back(
            std::make_unique<CImage>(CImCreation(Scratch(), uint32_t(r.Width()), uint32_t(r.Height())), parms));
        ASSERT_TRUE(pictures_.back()->IsValid());
        ASSERT_TRUE(pictures_.back()->SetIVs(0xFF808080u));
        // The picture belongs to pictures_, so the element must not delete it. The buttons are
        // locals of the tests and are gone before TearDown empties that list.
        button.SetImAutoDestroy(false);
        ASSERT_EQ(button.SetImage(pictures_.back().get(), false, false, false, false, false), 0);
    }

    DTE2ScriptedInput input_;
    std::vector<std::unique_ptr<CImage>> pictures_;
};

TEST_F(DTE2ElementProcsTest, PanelDragKeepsTheGrabPointAndStaysOnTheDesktop)
{
    DTE2Button panel("filter background", CiRect(100, 100, 200, 300));  // 200 wide, 100 high
    GivePicture(panel);
    CPlatformData event;
    CElement* hit = nullptr;
    // Grabbed 10 pixels from the left edge, dragged to 5 pixels right of the desktop's left edge.
    input_.track = {C2iVector(150, 120), C2iVector(5, 120)};
    // The grab point (10, 20) is subtracted from the pointer: the last position gives left 5 - 10
    // = -5, clamped to 0, and top 120 - 20 = 100.
    EXPECT_EQ(PanelDragPress(&panel, hit, C2iVector(10, 20), event), 0);
    EXPECT_EQ(hit, &panel);
    EXPECT_EQ(panel.Location(), CiRect(100, 0, 200, 200)) << "flush with the desktop's left edge";

    // Past the bottom right corner: the size is kept, the panel pushed back inside.
    input_.track = {C2iVector(900, 900)};
    input_.next = 0;
    // Unclamped the corner would be at left 890, top 880. The lower right limits 800 and 600 less
    // the panel's 200 by 100 give left 600, top 500.
    EXPECT_EQ(PanelDragPress(&panel, hit, C2iVector(10, 20), event), 0);
    EXPECT_EQ(panel.Location(), CiRect(500, 600, 600, 800));

    // A panel wider than the desktop: the right clamp, applied last, wins.
    input_.desktop = CiRect(0, 0, 600, 150);
    input_.track = {C2iVector(40, 40)};
    input_.next = 0;
    // Left 40 - 10 = 30 passes the left clamp, then right 230 is pulled back to 150 and left ends
    // at -50. With the clamps in the other order the panel would end at left 0, right 200.
    EXPECT_EQ(PanelDragPress(&panel, hit, C2iVector(10, 20), event), 0);
    EXPECT_EQ(panel.Location().right, 150);
    EXPECT_EQ(panel.Location().Width(), 200);
}

TEST_F(DTE2ElementProcsTest, PanelDragIgnoresAPressWhereTheOpacityTestFails)
{
    DTE2Button panel("noise background", CiRect(0, 0, 50, 50));  // no picture: nothing is opaque
    CPlatformData event;
    CElement* hit = nullptr;
    input_.track = {C2iVector(30, 30)};
    // A real drag answers 0 as well, so only hit tells the caller that this press was not taken.
    EXPECT_EQ(PanelDragPress(&panel, hit, C2iVector(5, 5), event), 0);
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(input_.next, 0u) << "the pointer is not followed";
    EXPECT_EQ(panel.Location(), CiRect(0, 0, 50, 50));
}

TEST_F(DTE2ElementProcsTest, TrackedButtonSendsOnlyWhenReleasedStrictlyInside)
{
    struct SCase {
        const char* what;
        float opacity;
        std::vector<C2iVector> track;
        bool sends;
    };
    // The button is 40 x 20 at the desktop's origin, so desktop and element points agree.
    const SCase cases[] = {
        {"released inside", 0.0f, {C2iVector(10, 10)}, true},
        {"no movement at all", 0.5f, {}, true},
        {"dragged out", 0.0f, {C2iVector(10, 10), C2iVector(80, 10)}, false},
        {"dragged out and back", 0.0f, {C2iVector(80, 10), C2iVector(10, 10)}, true},
        {"released on the first column", 0.0f, {C2iVector(0, 10)}, false},
        {"full opacity is inactive", 1.0f, {C2iVector(10, 10)}, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        DTE2Button button("noise rock", CiRect(0, 0, 20, 40));
        (void)button.SetImOpacity(c.opacity, false);
        input_.track = c.track;
        input_.next = 0;
        CPlatformData event;
        CElement* hit = nullptr;
        // The press point (10, 10) lies inside, so an empty track counts as a release there.
        // Otherwise only the last tracked point decides, and column 0 is already outside, although
        // the hover handler counts it as inside.
        const int32_t result = TrackedButtonPress(&button, hit, C2iVector(10, 10), event);
        // The press is claimed in every case, also when nothing is sent or the button is inactive.
        EXPECT_EQ(hit, &button);
        EXPECT_EQ(result, c.sends ? 26 : 0);
        EXPECT_EQ(button.notified.size(), c.sends ? 1u : 0u);
        EXPECT_FLOAT_EQ(button.ImOpacity(), c.opacity) << "the opacity is put back";
        if (c.opacity == 1.0f) {
            EXPECT_EQ(input_.next, 0u) << "an inactive button does not follow the pointer";
        }
    }
}

TEST_F(DTE2ElementProcsTest, TogglePressFlipsOpacityWaitsForTheReleaseAndNotifies)
{
    DTE2Button button("add texture", CiRect(0, 0, 20, 20));
    // Only full opacity switches off. Anything below it, such as 0.4, switches on to 1.
    const std::pair<float, float> flips[] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.4f, 1.0f}};
    for (const auto& [before, after] : flips) {
        (void)button.SetImOpacity(before, false);
        input_.stillDown = 3;
        CPlatformData event;
        CElement* hit = nullptr;
        button.answer = 7;
        EXPECT_EQ(ToggleOpacityPress(&button, hit, C2iVector(2, 2), event), 7);
        EXPECT_EQ(hit, &button);
        EXPECT_FLOAT_EQ(button.ImOpacity(), after);
        EXPECT_LT(input_.stillDown, 0) << "the release was waited for";
    }
    EXPECT_EQ(button.notified.size(), 3u);
}

TEST_F(DTE2ElementProcsTest, HoverHighlightsOnceAndClearsOnLeaving)
{
    DTE2Button first("ok", CiRect(0, 0, 10, 10));
    DTE2Button second("cancel", CiRect(0, 0, 10, 10));
    (void)second.SetUserData(CExObject::kUserData2, 131);
    (void)first.SetImOpacity(0.25f, false);

    EXPECT_EQ(HoverHighlight(&first, C2iVector(0, 0)), 26) << "the first column and row are inside";
    EXPECT_EQ(DTE2HoveredElement(), &first);
    EXPECT_FLOAT_EQ(first.ImOpacity(), 0.25f) << "the highlight is drawn once, the opacity kept";
    EXPECT_EQ(HoverHighlight(&first, C2iVector(5, 5)), 26);
    // The single entry 0 comes from the first call: this button carries no cursor in its user
    // data. The second call on the same element adds none.
    EXPECT_EQ(input_.cursors, std::vector<int32_t>{0}) << "already hovered: nothing is set again";

    const int before = first.redraws;
    EXPECT_EQ(HoverHighlight(&second, C2iVector(9, 9)), 26);
    EXPECT_EQ(first.redraws, before + 1) << "the previous highlight is redrawn away";
    EXPECT_EQ(DTE2HoveredElement(), &second);
    EXPECT_EQ(input_.cursors.back(), 131);

    // The far edges are exclusive: on a button 10 wide x = 9 is still inside and x = 10 has left
    // it.
    EXPECT_EQ(HoverHighlight(&second, C2iVector(10, 5)), 0);
    EXPECT_EQ(DTE2HoveredElement(), nullptr);
    EXPECT_EQ(input_.cursors.back(), 0) << "an element with a cursor gives the arrow back";
    EXPECT_EQ(HoverHighlight(&first, C2iVector(-1, 5)), 0);
}

TEST_F(DTE2ElementProcsTest, InsetHoverReachesToTheUpperInsetAndLightsOnlyClearButtons)
{
    // The framework's physical margin lies outside the element: the upper inset is negative.
    DTE2Button button("nedit ok", CiRect(0, 0, 20, 20));
    ASSERT_EQ(button.SetPhDelta(C2iVector(-4, -6), C2iVector(0, 0), false), 0);
    (void)button.SetImOpacity(0.0f, false);
    EXPECT_EQ(InsetHoverHighlight(&button, C2iVector(-5, 0)), 0) << "left of the inset";
    EXPECT_EQ(InsetHoverHighlight(&button, C2iVector(0, -7)), 0) << "above the inset";
    // The inset corner itself counts as inside: x from -4 and y from -6 are accepted, while -5 and
    // -7 above were not.
    EXPECT_EQ(InsetHoverHighlight(&button, C2iVector(-4, -6)), 26);
    EXPECT_FLOAT_EQ(button.ImOpacity(), 0.0f) << "the half-opacity highlight is drawn once";
    // The lower inset is 0, so the right edge stays at the element's width and x = 20 is outside.
    // Leaving also clears the hovered element.
    EXPECT_EQ(InsetHoverHighlight(&button, C2iVector(20, 6)), 0);
    EXPECT_EQ(DTE2HoveredElement(), nullptr);

    // Only a clear button is highlighted, but any button becomes the hovered one.
    DTE2Button shown("nedit reset", CiRect(0, 0, 20, 20));
    (void)shown.SetImOpacity(0.8f, false);
    EXPECT_EQ(InsetHoverHighlight(&shown, C2iVector(1, 1)), 26);
    EXPECT_FLOAT_EQ(shown.ImOpacity(), 0.8f);
    EXPECT_EQ(DTE2HoveredElement(), &shown);
}

TEST_F(DTE2ElementProcsTest, KeysFlashTheirButtonAndNotify)
{
    struct SCase {
        uint32_t key;
        bool command;
        bool ok;
        bool cancel;
    };
    // Only the low byte of the key is compared: 0x10D & 0xFF is 13, so it acts like 13. Key 110
    // cancels only with the command key down, and 32 is answered by neither handler.
    const SCase cases[] = {
        {13, false, true, false},  {27, false, false, true}, {110, true, false, true},
        {110, false, false, false}, {32, false, false, false}, {0x10D, false, true, false},  // low byte 13
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.key);
        DTE2Button ok("ok", CiRect(0, 0, 10, 10));
        DTE2Button cancel("cancel", CiRect(0, 0, 10, 10));
        (void)ok.SetImOpacity(0.7f, false);
        DTE2Key key(c.key, c.command);
        CElement* hit = nullptr;
        EXPECT_EQ(ReturnKeyFlash(&ok, hit, key), c.ok ? 26 : 0);
        EXPECT_EQ(CancelKeyFlash(&cancel, hit, key), c.cancel ? 26 : 0);
        EXPECT_EQ(ok.notified.size(), c.ok ? 1u : 0u);
        EXPECT_EQ(cancel.notified.size(), c.cancel ? 1u : 0u);
        // Unlike a tracked press, a flash does not put the old opacity back. A key that is not
        // taken leaves the 0.7 alone.
        EXPECT_FLOAT_EQ(ok.ImOpacity(), c.ok ? 0.0f : 0.7f) << "a flash ends at opacity 0";
    }
}

TEST_F(DTE2ElementProcsTest, InstallBindsTheEditorsElementsByName)
{
    CElement root(CElemCreate(CiRect(0, 0, 400, 400), true, true, false, "dte"));
    auto* panel = new CElement(CElemCreate(CiRect(0, 0, 200, 200), true, true, false, "nedit background"));
    auto* ok = new DTE2Button("ok", CiRect(0, 0, 10, 10));
    auto* nested = new DTE2Button("nedit X left", CiRect(0, 0, 10, 10));
    auto* other = new DTE2Button("unrelated", CiRect(0, 0, 10, 10));
    ASSERT_EQ(root.AddDescendent(panel), 0);
    ASSERT_EQ(root.AddDescendent(ok), 0);
    ASSERT_EQ(panel->AddDescendent(nested), 0);
    ASSERT_EQ(root.AddDescendent(other), 0);
    auto cursor = [](CElement*, const C2iVector&) { return int32_t(0); };

    // The answer counts the bound elements. The nested button is among the three, so the search
    // goes below the root's direct children, and the unknown name is passed over.
    EXPECT_EQ(InstallDTE2ElementProcs(&root, cursor), 3);
    EXPECT_EQ(panel->TButton(), &PanelDragPress);
    // The plus sign turns the lambda, which captures nothing, into a plain function pointer that
    // can be compared with the stored one.
    EXPECT_EQ(panel->THeartbeat(), +cursor);
    EXPECT_EQ(ok->TButton(), &TrackedButtonPress);
    EXPECT_EQ(ok->THeartbeat(), &HoverHighlight);
    EXPECT_EQ(ok->TKey(), &ReturnKeyFlash);
    EXPECT_EQ(nested->TButton(), nullptr) << "the editor's own press is kept";
    EXPECT_EQ(nested->THeartbeat(), &InsetHoverHighlight);
    EXPECT_EQ(other->TButton(), nullptr);
}

} // namespace
