/*
 * Runs the ready-made button, toggle, key, drag and panel procedures directly on elements of a
 * test dialog. The mouse procedures that track do not return until the button is released, so a
 * test sets gScript beforehand; it is called with the poll number, moves or releases the pointer,
 * and can record how the element looks at that moment. Messages that reach the dialog collect in
 * dialog_->seen, which the tests compare with what should have been sent. The panel tests draw
 * into small images and compare single pixels.
 */
#include "fulcrum/ui/UIHostCanvas.h"

#include "fulcrum/appl/Platform.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/tests/DialogFixture.h"

#include <vector>

using namespace dialogtest;

namespace {

class DefBehaviourTest : public DialogTest {
protected:
    // A 20 x 10 image element at (10, 20) of the root.
    CImElement* Button(const char* name = "ok") { return Child(name, CiRect(20, 10, 30, 30)); }
    // Presses at a local point and hands the procedure the same point. The call returns only after
    // any tracking has ended, so gScript must be set first and must release the button at some
    // poll. The default (5, 5) lies inside a 20 x 10 element.
    int32_t Click(CElement::TButtonProc proc, CElement* element, CElement*& hit, int32_t x = 5, int32_t y = 5)
    {
        CPlatformData event = Press(element, x, y);
        return proc(element, hit, C2iVector(x, y), event);
    }
};

} // namespace

TEST_F(DefBehaviourTest, ImageButtonsShowThePressWhileInsideAndSendOnlyWhenReleasedInside)
{
    // The first row and first column count as outside: a release at (0, 0) or (0, 5) sends
    // nothing, while (6, 6) sends. The point (40, 5) is beyond the width of 20.
    struct SCase {
        const char* what;
        int32_t pressX, pressY;
        std::vector<std::pair<int32_t, int32_t>> moves; // one per poll, then the release
        bool sends;
    } cases[] = {
        {"released inside", 5, 5, {{6, 6}}, true},
        {"released before the first test", 5, 5, {}, true},
        {"left and came back", 5, 5, {{40, 5}, {6, 6}}, true},
        {"released outside", 5, 5, {{40, 5}}, false},
        {"released on the top-left pixel", 5, 5, {{0, 0}}, false},
        {"released on the first column", 5, 5, {{0, 5}}, false},
    };
    for (const SCase& c : cases) {
        CImElement* button = Button();
        (void)button->SetImOpacity(0.4f, false);
        // Opacities at each poll; dialog_->seen is something else, the messages sent.
        std::vector<float> seen;
        // The poll number selects the move, so the count restarts for each case.
        gPolls = 0;
        // For "left and came back", poll 1 moves to (40, 5), poll 2 to (6, 6) and poll 3 releases.
        // The lambda refers to this pass's button and list, so a new one is set in each pass.
        gScript = [&](int poll) {
            seen.push_back(button->ImOpacity());
            if (poll <= int(c.moves.size()))
                MoveTo(button, c.moves[size_t(poll - 1)].first, c.moves[size_t(poll - 1)].second);
            else
                Release();
        };
        dialog_->seen.clear();
        CElement* hit = nullptr;
        EXPECT_EQ(Click(&CUIHostCanvas::DefImButton, button, hit, c.pressX, c.pressY), 0) << c.what;
        EXPECT_EQ(hit, button) << c.what;
        ASSERT_FALSE(seen.empty());
        // The button rests at opacity 0.4 and shows 1.0 while pressed, already at the first poll.
        EXPECT_FLOAT_EQ(seen.front(), 1.0f) << c.what << ": pressed at once";
        EXPECT_FLOAT_EQ(button->ImOpacity(), 0.4f) << c.what << ": the normal look after";
        ASSERT_EQ(dialog_->seen.size(), c.sends ? 1u : 0u) << c.what;
        if (c.sends) {
            EXPECT_EQ(dialog_->seen[0].kind, CUIMessage::kUIMsgNotify);
            EXPECT_EQ(dialog_->seen[0].name, "ok");
            EXPECT_TRUE(dialog_->seen[0].global);
        }
        // The element is removed before the next pass puts another "ok" on the same spot.
        EXPECT_EQ(Root()->DestroyDescendent(button, true, false), kNoErr);
    }
}

TEST_F(DefBehaviourTest, LeavingShowsTheNormalLookAndComingBackThePressedOne)
{
    CImElement* button = Button();
    (void)button->SetImOpacity(0.4f, false);
    std::vector<float> seen;
    // The look is recorded before the poll acts, so an entry shows the reaction to the poll before
    // it: 1.0 from the press, 0.4 after moving out at poll 1, 1.0 after coming back at poll 2.
    gScript = [&](int poll) {
        seen.push_back(button->ImOpacity());
        if (poll == 1)
            MoveTo(button, 40, 5);
        else if (poll == 2)
            MoveTo(button, 5, 5);
        else if (poll == 3)
            Release();
    };
    CElement* hit = nullptr;
    (void)Click(&CUIHostCanvas::DefImButton, button, hit);
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 0.4f, 1.0f}));
}

TEST_F(DefBehaviourTest, TogglesChangeStateOnlyWhenReleasedInside)
{
    // Only full opacity counts as on. A click inside turns 1.0 into 0.0, and both 0.3 and 0.0 into
    // 1.0; a release outside puts back the starting value, even an in-between one such as 0.3.
    const struct {
        float before;
        bool inside;
        float after;
    } cases[] = {{1.0f, true, 0.0f}, {0.3f, true, 1.0f}, {0.0f, true, 1.0f}, {1.0f, false, 1.0f}, {0.3f, false, 0.3f}};
    for (const auto& c : cases) {
        CImElement* button = Button();
        (void)button->SetImOpacity(c.before, false);
        gPolls = 0;
        gScript = [&](int poll) {
            // Inside cases release at poll 1; the others move to (40, 40) first and release at
            // poll 2.
            if (poll == 1 && !c.inside)
                MoveTo(button, 40, 40);
            else
                Release();
        };
        dialog_->seen.clear();
        CElement* hit = nullptr;
        (void)Click(&CUIHostCanvas::DefImToggleButton, button, hit);
        EXPECT_FLOAT_EQ(button->ImOpacity(), c.after) << c.before << " inside " << c.inside;
        EXPECT_EQ(dialog_->seen.size(), c.inside ? 1u : 0u);
        EXPECT_EQ(Root()->DestroyDescendent(button, true, false), kNoErr);
    }
}

TEST_F(DefBehaviourTest, ImageListButtonsPressWithTheNextEntryAndKeepTheCurrentIndex)
{
    CImElement* button = Button();
    GiveImageList(button, 3, 1);
    // The value -2 is no entry, so the check below fails if the script never runs.
    int shown = -2;
    gScript = [&](int) {
        shown = ShownEntry(button);
        Release();
    };
    CElement* hit = nullptr;
    EXPECT_EQ(Click(&CUIHostCanvas::DefIxImButton, button, hit), 0);
    EXPECT_EQ(shown, 2) << "pressed: the entry after the current one";
    // The press changes only the entry that is shown. Index 1 of three entries shows entry 2 while
    // held and entry 1 again afterwards, and the list's own index is still 1.
    EXPECT_EQ(ShownEntry(button), 1);
    EXPECT_EQ(button->IxImage()->Index(), 1);
    EXPECT_EQ(dialog_->seen.size(), 1u);

    // An inactive button does nothing at all.
    (void)button->Deactivate(false);
    dialog_->seen.clear();
    // The return value is 0 for active and inactive buttons alike, so hit is cleared here to show
    // that an inactive one leaves it alone.
    hit = nullptr;
    // The release is kept in the script so that the call would still end if the button did start
    // tracking.
    gScript = [&](int) { Release(); };
    EXPECT_EQ(Click(&CUIHostCanvas::DefIxImButton, button, hit), 0);
    EXPECT_EQ(hit, nullptr);
    EXPECT_TRUE(dialog_->seen.empty());
    EXPECT_EQ(ShownEntry(button), 1);
}

TEST_F(DefBehaviourTest, ImageListTogglesFlipBetweenTheFirstTwoEntries)
{
    CImElement* button = Button();
    GiveImageList(button, 2, 0);
    // Releasing at the first poll makes a complete click inside. Two clicks take the index from 0
    // to 1 and back to 0, with one message each.
    gScript = [&](int) { Release(); };
    CElement* hit = nullptr;
    (void)Click(&CUIHostCanvas::DefIxToggleButton, button, hit);
    EXPECT_EQ(button->IxImage()->Index(), 1);
    EXPECT_EQ(ShownEntry(button), 1);
    (void)Click(&CUIHostCanvas::DefIxToggleButton, button, hit);
    EXPECT_EQ(button->IxImage()->Index(), 0);
    EXPECT_EQ(dialog_->seen.size(), 2u);

    // Released outside: the old entry again, nothing sent.
    gPolls = 0;
    // The script depends on poll 1 being the move, so the count had to restart after the two
    // earlier clicks.
    gScript = [&](int poll) {
        if (poll == 1)
            MoveTo(button, 50, 50);
        else
            Release();
    };
    (void)Click(&CUIHostCanvas::DefIxToggleButton, button, hit);
    EXPECT_EQ(button->IxImage()->Index(), 0);
    EXPECT_EQ(ShownEntry(button), 0);
    // Still the two messages from the clicks released inside; the list was not cleared in between.
    EXPECT_EQ(dialog_->seen.size(), 2u);
}

TEST_F(DefBehaviourTest, PanelButtonsClearTheirColoursWhilePressed)
{
    auto* panel = Child<CCoElement>("panel", CiRect(20, 10, 30, 30));
    (void)panel->SetFillColor(CImVector(0xFF112233u), false);
    (void)panel->SetGlowColor(CImVector(0xFF445566u), false);
    // Starting at 1 makes sure that the zeros checked below were read during the press.
    uint32_t pressedFill = 1, pressedGlow = 1;
    gScript = [&](int) {
        pressedFill = panel->FillColor().Get();
        pressedGlow = panel->GlowColor().Get();
        Release();
    };
    CElement* hit = nullptr;
    (void)Click(&CUIHostCanvas::DefPanelButton, panel, hit);
    // A pressed panel has both colours at zero, alpha included, and the exact old values must
    // return on release.
    EXPECT_EQ(pressedFill, 0u);
    EXPECT_EQ(pressedGlow, 0u);
    EXPECT_EQ(panel->FillColor().Get(), 0xFF112233u);
    EXPECT_EQ(panel->GlowColor().Get(), 0xFF445566u);
    EXPECT_EQ(dialog_->seen.size(), 1u);
}

TEST_F(DefBehaviourTest, NotifyButtonsSendAtOnceWithThePointerAndTheLocalPoint)
{
    CElement* element = Child<CElement>("note", CiRect(20, 10, 30, 30));
    // The two procedures differ only in the global flag of the message they send.
    for (const bool global : {false, true}) {
        dialog_->seen.clear();
        CElement* hit = nullptr;
        (void)Click(global ? &CUIHostCanvas::DefGlobalNotifyButton : &CUIHostCanvas::DefLocalNotifyButton, element,
                    hit, 3, 4);
        EXPECT_EQ(hit, element);
        ASSERT_EQ(dialog_->seen.size(), 1u);
        EXPECT_EQ(dialog_->seen[0].global, global);
        // The element starts at (10, 20) in the root, so the local point (3, 4) is (13, 24) from
        // the dialog's corner. The first point of the message is that place on the desktop, the
        // second the local point.
        EXPECT_EQ(dialog_->seen[0].xy0, C2iVector(kDialogAt.x + 13, kDialogAt.y + 24));
        EXPECT_EQ(dialog_->seen[0].xy1, C2iVector(3, 4));
    }
    // These procedures send on the press itself and never wait for the release, which is why no
    // script is set.
    EXPECT_EQ(gPolls, 0) << "no tracking";
}

TEST_F(DefBehaviourTest, OKAndCancelKeysReactToTheirCodesOnly)
{
    CImElement* image = Button("key");
    CImElement* listed = Button("ixkey");
    GiveImageList(listed, 2, 0);
    // Code 0x6E cancels only while the control key is down, whereas 27 cancels without it. Codes
    // 13 and 27 do not stand in for each other: the OK procedures refuse 27 and the cancel
    // procedure refuses 13.
    const struct {
        CElement::TKeyProc proc;
        CImElement* element;
        uint32_t code;
        bool command;
        bool sends;
    } cases[] = {
        {&CUIHostCanvas::DefImOKKey, image, 13, false, true},
        {&CUIHostCanvas::DefImOKKey, image, 27, false, false},
        {&CUIHostCanvas::DefImOKKey, image, 'A', false, false},
        {&CUIHostCanvas::DefImCancelKey, image, 27, false, true},
        {&CUIHostCanvas::DefImCancelKey, image, 0x6E, false, false},
        {&CUIHostCanvas::DefImCancelKey, image, 0x6E, true, true},
        {&CUIHostCanvas::DefImCancelKey, image, 13, false, false},
        {&CUIHostCanvas::DefIxImOKKey, listed, 13, false, true},
        {&CUIHostCanvas::DefIxImCancelKey, listed, 0x6E, true, true},
        {&CUIHostCanvas::DefIxImCancelKey, listed, 27, false, true},
        {&CUIHostCanvas::DefIxImCancelKey, listed, 'x', false, false},
    };
    (void)image->SetImOpacity(0.25f, false);
    for (const auto& c : cases) {
        dialog_->seen.clear();
        // The key state is set for false as well as true, so no row inherits the control key from
        // the row before.
        platform::InjectKey(0, VK_CONTROL, c.command);
        CPlatformData event(dialog_->DestWindow(), WM_KEYDOWN, c.code, 0);
        event.SetMessage0(c.code);
        CElement* hit = nullptr;
        EXPECT_EQ(c.proc(c.element, hit, event), 0);
        // A refused code still returns 0, so hit and the message count are what show whether the
        // key was taken.
        EXPECT_EQ(hit, c.sends ? c.element : nullptr) << c.code << " command " << c.command;
        EXPECT_EQ(dialog_->seen.size(), c.sends ? 1u : 0u) << c.code << " command " << c.command;
        // Both elements are checked in each row: whatever look a key press gives them must be gone
        // when the procedure returns.
        EXPECT_FLOAT_EQ(image->ImOpacity(), 0.25f);
        EXPECT_EQ(ShownEntry(listed), 0);
    }
    // The control key is released here, because its state would otherwise carry over into later
    // events.
    platform::InjectKey(0, VK_CONTROL, false);
    (void)listed->Deactivate(false);
    CPlatformData event(dialog_->DestWindow(), WM_KEYDOWN, 13, 0);
    event.SetMessage0(13);
    CElement* hit = nullptr;
    dialog_->seen.clear();
    EXPECT_EQ(CUIHostCanvas::DefIxImOKKey(listed, hit, event), 0);
    EXPECT_TRUE(dialog_->seen.empty()) << "an inactive element takes no key";
}

TEST_F(DefBehaviourTest, VirtualTrackingReportsMovementSinceTheStartAndPutsThePointerBack)
{
    CElement* element = Child<CElement>("drag", CiRect(20, 10, 30, 30));
    // The pointer is moved by (7, 3) in each case; a horizontal drag reports (7, 0), a vertical
    // one (0, 3), and the free one both parts.
    const struct {
        CElement::TButtonProc proc;
        C2iVector moved;
    } cases[] = {
        {&CUIHostCanvas::DefHVirtualTracking, C2iVector(7, 0)},
        {&CUIHostCanvas::DefVVirtualTracking, C2iVector(0, 3)},
        {&CUIHostCanvas::DefHVVirtualTracking, C2iVector(7, 3)},
    };
    for (const auto& c : cases) {
        dialog_->seen.clear();
        CPlatformData event = Press(element, 2, 2);
        // Taken after the press, in desktop coordinates; the begin and end messages must both
        // carry this point.
        const C2iVector start(platform::GetCursorPos());
        std::vector<bool> hidden, relative;
        gPolls = 0;
        gScript = [&](int poll) {
            hidden.push_back(CAppl::Appl()->PointerHidden());
            // The result serves as the mode before the call, so setting true during a drag reads
            // the mode without changing it.
            relative.push_back(platform::SetRelativePointer(true));
            // Poll 1 moves, poll 2 leaves the pointer alone and poll 3 releases.
            if (poll == 1)
                platform::SetCursorPos(POINT{start.x + 7, start.y + 3});
            else if (poll == 3)
                Release();
        };
        CElement* hit = nullptr;
        EXPECT_EQ(c.proc(element, hit, C2iVector(2, 2), event), 0);
        EXPECT_EQ(hit, element);
        // Begin, a track with the movement, a track without any, and end. The indexing below
        // relies on this count.
        ASSERT_EQ(dialog_->seen.size(), 4u);
        const SSeenMessage& begin = dialog_->seen[0];
        EXPECT_EQ(begin.kind, CUIMessage::kUIMsgTrackBegin);
        EXPECT_EQ(begin.xy0, start);
        EXPECT_EQ(begin.xy1, C2iVector(2, 2));
        EXPECT_FALSE(begin.global);
        EXPECT_EQ(dialog_->seen[1].kind, CUIMessage::kUIMsgTrack);
        EXPECT_EQ(dialog_->seen[1].xy1, c.moved);
        EXPECT_EQ(dialog_->seen[2].kind, CUIMessage::kUIMsgTrack);
        EXPECT_EQ(dialog_->seen[2].xy1, C2iVector(0, 0)) << "the pointer was put back: no points";
        EXPECT_EQ(dialog_->seen[3].kind, CUIMessage::kUIMsgTrackEnd);
        EXPECT_EQ(dialog_->seen[3].xy0, start);
        // One entry per poll: the pointer was hidden for the whole drag.
        EXPECT_EQ(std::vector<bool>(hidden.begin(), hidden.end()), std::vector<bool>(3, true));
        EXPECT_EQ(relative, std::vector<bool>(3, true));
        EXPECT_FALSE(CAppl::Appl()->PointerHidden());
        EXPECT_FALSE(platform::SetRelativePointer(false)) << "relative mode ends with the drag";
        // After the drag the pointer is back over the pressed point, not where the movement took
        // it.
        EXPECT_EQ(C2iVector(platform::GetCursorPos()), element->LocalToFulcrumDesktop(C2iVector(2, 2)));
    }
}

TEST_F(DefBehaviourTest, AHorizontalDragCancelledAtItsStartNeverHidesThePointer)
{
    CElement* element = Child<CElement>("drag", CiRect(20, 10, 30, 30));
    // A nonzero answer to the begin message cancels a horizontal drag before tracking starts, so
    // begin is the only message and there are no polls.
    dialog_->answer = 24;
    gScript = [&](int) { Release(); };
    CPlatformData event = Press(element, 2, 2);
    CElement* hit = nullptr;
    EXPECT_EQ(CUIHostCanvas::DefHVirtualTracking(element, hit, C2iVector(2, 2), event), 0);
    EXPECT_EQ(dialog_->seen.size(), 1u);
    EXPECT_EQ(gPolls, 0);
    // The vertical form does not look at the answer.
    dialog_->seen.clear();
    EXPECT_EQ(CUIHostCanvas::DefVVirtualTracking(element, hit, C2iVector(2, 2), event), 0);
    // Begin and end: the same answer is ignored, and the script releases at the first poll before
    // any movement.
    EXPECT_EQ(dialog_->seen.size(), 2u);
}

// ---- Panels ----

namespace {

// Fixture for the panel drawing, with helpers that make an image and read a pixel by logical
// coordinates, so that a test can use panel coordinates even when the image begins outside the
// panel.
class PanelTest : public DialogTest {
protected:
    // A 20 x 12 panel at the root's (0, 0): corner radius 4, a band of 3 and a rim of 1, red
    // fill, white glow.
    CCoElement* Panel()
    {
        // CiRect takes top, left, bottom, right, so this is 12 high and 20 wide.
        auto* panel = Child<CCoElement>("panel", CiRect(0, 0, 12, 20));
        const CImVector glow(0xFFFFFFFFu), fill(0xFFFF0000u);
        // The panel keeps the radius in its horizontal scaling and the band and rim in its two
        // user data values. Code that sets any of these for another purpose changes the drawing.
        EXPECT_EQ(CUIHostCanvas::PanelSetValues(panel, 4.0f, 3, 1, &glow, &fill), 0);
        (void)panel->SetShadowLayer(0, false);
        return panel;
    }
    std::unique_ptr<CImage> Black(int32_t w, int32_t h, const C2iVector& origin = C2iVector(0, 0))
    {
        CImParms parms;
        auto image = std::make_unique<CImage>(CImCreation(Scratch(), uint32_t(w), uint32_t(h)), parms);
        EXPECT_TRUE(image->SetIVs(0xFF000000u));
        // With the origin at (-6, -6) the image's first pixel is logical (-6, -6), which leaves
        // room for a shadow left of and above the panel.
        image->SetLogicalOrigin(origin);
        return image;
    }
    static uint32_t At(CImage* image, int32_t x, int32_t y)
    {
        // With that origin, logical (-1, 6) is pixel (5, 12) of the image.
        const C2iVector p = image->LogicalToActive(C2iVector(x, y));
        CiRect whole = image->TotalArea();
        CImNavigator nav(image, &whole);
        return nav.AtAbs(p.x, p.y)->Get();
    }
};

} // namespace

TEST_F(PanelTest, SetValuesKeepsTheVerticalScalingAndLeavesNullColours)
{
    auto* panel = Child<CCoElement>("panel", CiRect(0, 0, 12, 20));
    (void)panel->SetScaling(C2Vector(1.0f, 3.0f), false);
    (void)panel->SetFillColor(CImVector(0xFF010203u), false);
    EXPECT_EQ(CUIHostCanvas::PanelSetValues(panel, 6.5f, 7, 8, nullptr, nullptr), 0);
    // Only the horizontal scaling takes the radius: (1.0, 3.0) becomes (6.5, 3.0).
    EXPECT_EQ(panel->Scaling(), C2Vector(6.5f, 3.0f));
    EXPECT_EQ(panel->UserData0(), 7);
    EXPECT_EQ(panel->UserData1(), 8);
    EXPECT_EQ(panel->FillColor().Get(), 0xFF010203u);
}

TEST_F(PanelTest, RenderDrawsARoundedBodyWithBandRimAndAnAntialiasedEdge)
{
    CCoElement* panel = Panel();
    auto image = Black(20, 12);
    ASSERT_EQ(CUIHostCanvas::PanelRender(panel, panel->FillLayer(), image.get()), 0);
    // Drawn pixels carry a zero top byte, while untouched ones keep the 0xFF of the black image,
    // so the fill 0xFFFF0000 reads as 0x00FF0000. The values mirror across the width of 20: column
    // 1 matches column 18.
    const struct {
        int32_t x, y;
        uint32_t pixel;
    } golden[] = {
        {0, 0, 0xFF000000u},   // outside the rounded corner: untouched
        {19, 11, 0xFF000000u},
        {10, 6, 0x00FF0000u},  // clear of the corners: the fill, written directly
        {10, 4, 0x00FF0000u},
        {10, 1, 0x00FEFEFEu},  // the band above, blended
        {10, 0, 0x00898989u},  // the anti-aliased outer edge
        {0, 6, 0x00898989u},
        {1, 6, 0x00FE6F6Fu},   // the blend from the rim into the fill, at the left
        {18, 6, 0x00FE6F6Fu},  // and at the right
    };
    for (const auto& g : golden)
        EXPECT_EQ(At(image.get(), g.x, g.y), g.pixel) << g.x << "," << g.y;

    auto other = Black(20, 12);
    // This layer is neither the fill layer nor the shadow layer 0, and the call still returns 0.
    EXPECT_EQ(CUIHostCanvas::PanelRender(panel, panel->FillLayer() + 1, other.get()), 0);
    EXPECT_EQ(At(other.get(), 10, 6), 0xFF000000u) << "another layer draws no body";
}

TEST_F(PanelTest, ShadowsDrawOnlyOnTheShadowLayerAndNeverUnderTheBody)
{
    CCoElement* panel = Panel();
    (void)panel->SetShadowData(CShadowData(C2iVector(0, 0), 2, 1.0f, CiRect(), false,
                                           CShadowData::kShadowComposited, false),
                               false);
    (void)panel->SetPhDelta(C2iVector(-6, -6), C2iVector(6, 6), false);
    // The drawing area grows by 6 on each side, so the 20 x 12 panel needs 32 x 24 pixels starting
    // at (-6, -6). White makes any darkening visible.
    auto image = Black(32, 24, C2iVector(-6, -6));
    (void)image->SetIVs(0xFFFFFFFFu);

    EXPECT_EQ(CUIHostCanvas::PanelShadow(panel, 1, image.get(), CiRect()), 0);
    EXPECT_EQ(At(image.get(), -1, 6), 0xFFFFFFFFu) << "not the shadow layer";

    ASSERT_EQ(CUIHostCanvas::PanelRender(panel, 0, image.get()), 0);
    // The blur is 2: column -1 lies right beside the body's left edge and within reach, column -6
    // is too far out.
    const uint32_t nearEdge = At(image.get(), -1, 6), far = At(image.get(), -6, 6);
    EXPECT_LT(nearEdge & 0xFF, 0xFFu) << "darkened beside the body";
    EXPECT_EQ(nearEdge >> 24, 0u);
    EXPECT_EQ(far, 0xFFFFFFFFu) << "beyond the shadow's reach: untouched";
    EXPECT_EQ(At(image.get(), 10, 6), 0xFFFFFFFFu) << "nothing under the body";

    // Only within the given area.
    auto part = Black(32, 24, C2iVector(-6, -6));
    (void)part->SetIVs(0xFFFFFFFFu);
    // The area spans columns -6 to -2, since its right side -1 is not included. Column -2 is
    // darkened, while column -1 and column 22 on the far side stay white.
    EXPECT_EQ(CUIHostCanvas::PanelShadow(panel, 0, part.get(), CiRect(0, -6, 12, -1)), 0);
    EXPECT_NE(At(part.get(), -2, 6), 0xFFFFFFFFu);
    EXPECT_EQ(At(part.get(), -1, 6), 0xFFFFFFFFu);
    EXPECT_EQ(At(part.get(), 22, 6), 0xFFFFFFFFu);
}

TEST_F(PanelTest, NeitherABlurOfZeroNorHostileRadiiBreakTheDrawing)
{
    CCoElement* panel = Panel();
    auto image = Black(20, 12);
    (void)image->SetIVs(0xFFFFFFFFu);
    (void)panel->SetShadowData(CShadowData(C2iVector(0, 0), 0, 1.0f, CiRect(), false,
                                           CShadowData::kShadowComposited, false),
                               false);
    EXPECT_EQ(CUIHostCanvas::PanelShadow(panel, panel->ShadowLayer(), image.get(), CiRect()), 0);
    EXPECT_EQ(At(image.get(), 0, 0), 0xFFFFFFFFu) << "no blur: no soft shadow";
    // Zero, negative, huge, infinite and not-a-number radii are stored without an error, so the
    // drawing must cope with them. The loop checks only that both layers return 0, not which
    // pixels result.
    for (const float radius : {0.0f, -3.0f, 1e9f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(CUIHostCanvas::PanelSetValues(panel, radius, 0, 0, nullptr, nullptr), 0);
        (void)panel->SetShadowData(CShadowData(C2iVector(1, 1), 3, 0.5f, CiRect(), false,
                                               CShadowData::kShadowComposited, false),
                                   false);
        EXPECT_EQ(CUIHostCanvas::PanelRender(panel, panel->FillLayer(), image.get()), 0) << radius;
        EXPECT_EQ(CUIHostCanvas::PanelRender(panel, panel->ShadowLayer(), image.get()), 0) << radius;
    }
}
