/*
 * Checks where elements end up and which areas are redrawn when they move, hide or change parent.
 * Rectangles are given as top, left, bottom, right, while vectors are x, y. Some tests ask a lone
 * element to evaluate a location. Others add children to a recording root, clear its list of
 * areas, make one change and compare the areas that arrive. Children are created with new and
 * belong to the parent they are added to, so the root alone is held by a smart pointer.
 */
#include "fulcrum/ui/Element.h"

#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/ui/tests/ExpectRect.h"
#include "fulcrum/ui/tests/RecordingRoot.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Positioner.h"

#include <memory>
#include <vector>

namespace {

class ElementLayoutTest : public GlobalPoolTest {
protected:
    static CElement* Make(const char* name, const CiRect& r, bool visible = true)
    {
        return new CElement(CElemCreate(r, visible, true, false, name));
    }
};

TEST_F(ElementLayoutTest, OriginMappingTiesLocalToParentCoordinates)
{
    CElement e(CElemCreate(CiRect(0, 0, 100, 200)));
    // The element is 200 wide and 100 high, so a map of one half puts local (0, 0) at parent (100,
    // 50).
    ASSERT_EQ(e.SetOriginMap(C2Vector(0.5f, 0.5f), false), 0);
    const C2iVector local = e.ParentToLocal(C2iVector(100, 50));
    EXPECT_EQ(local.x, 0);
    EXPECT_EQ(local.y, 0);
    const C2iVector back = e.LocalToParent(C2iVector(-100, -50));
    EXPECT_EQ(back.x, 0);
    EXPECT_EQ(back.y, 0);
    ASSERT_EQ(e.SetOrigin(C2iVector(10, 20), false), 0);
    // The origin is now the local coordinate of the mapped point: left = 10 - 100 = -90 and top =
    // 20 - 50 = -30, with the size unchanged.
    ExpectRect(e.LocalLocation(), -30, -90, 70, 110);
}

TEST_F(ElementLayoutTest, OptionsPlaceTheElementInItsContainer)
{
    // Each row gives the options, the two factors they may use, the container, the proposed
    // rectangle and the result. In the first row half of the width 101 comes out as 50. In the
    // second, half of the spare width 100 - 20 gives left 40. In the third, an element 60 wide
    // cannot fit into 40, so it keeps its size and starts at the container's left. In the last,
    // (11 - 4) / 2 comes out as 3.
    struct SCase {
        const char* what;
        uint32_t options;
        C2Vector positioning;
        C2Vector scaling;
        CiRect container;
        CiRect proposed;
        CiRect expected;
    } cases[] = {
        {"scaled width", 0x1, {0, 0}, {0.5f, 1}, {0, 0, 10, 101}, {0, 0, 5, 7}, {0, 0, 5, 50}},
        {"aligned at half", 0x10, {0.5f, 0}, {1, 1}, {0, 0, 10, 100}, {0, 0, 5, 20}, {0, 40, 5, 60}},
        {"too wide stays on the left", 0x4000, {0, 0}, {1, 1}, {0, 10, 10, 50}, {0, 30, 5, 90}, {0, 10, 5, 70}},
        {"pushed back inside", 0x4000, {0, 0}, {1, 1}, {0, 10, 10, 50}, {0, 40, 5, 60}, {0, 30, 5, 50}},
        {"centring comes after positioning", 0x404, {0.9f, 0}, {1, 1}, {0, 0, 10, 100}, {0, 0, 5, 20},
         {0, 40, 5, 60}},
        {"stuck to the bottom right", 0x300, {0, 0}, {1, 1}, {0, 0, 10, 100}, {0, 0, 5, 20}, {5, 80, 10, 100}},
        {"centred down", 0x800, {0, 0}, {1, 1}, {0, 0, 11, 100}, {0, 0, 4, 20}, {3, 0, 7, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Braces are needed: with parentheses this line would declare a function, because CiRect()
        // can also be read as a parameter type.
        CElement e{CElemCreate(CiRect())};
        ASSERT_EQ(e.SetOptions(c.options, false), 0);
        ASSERT_EQ(e.SetPositioning(c.positioning, false), 0);
        ASSERT_EQ(e.SetScaling(c.scaling, false), 0);
        const CiRect r = e.EvaluateLocation(c.proposed, c.container);
        ExpectRect(r, c.expected.top, c.expected.left, c.expected.bottom, c.expected.right);
    }
}

TEST_F(ElementLayoutTest, ARootKeepsItsProposalUnlessAKeepOptionOrPositionerApplies)
{
    CElement e(CElemCreate(CiRect(0, 0, 10, 10)));
    ASSERT_EQ(e.SetOptions(0x1, false), 0);
    ASSERT_EQ(e.SetScaling(C2Vector(0.5f, 1), false), 0);
    // Without a parent there is no container to take half of, so the scaling option alone leaves
    // the width at 40.
    ExpectRect(e.EvaluateLocation(CiRect(0, 0, 10, 40)), 0, 0, 10, 40);
    ASSERT_EQ(e.SetOptions(0x1 | 0x1000, false), 0);
    // The proposal is its own container: half of 40 wide, kept at its present left.
    ExpectRect(e.EvaluateLocation(CiRect(0, 0, 10, 40)), 0, 0, 10, 20);
}

TEST_F(ElementLayoutTest, AChildIsPlacedByItsPositionerInItsParent)
{
    std::unique_ptr<CRecordingRoot> root(new CRecordingRoot);
    CElement* child = Make("c", CiRect(0, 0, 1, 1));
    // The positioner gives a size of 20 by 10 and places the element's centre at half of the
    // parent in both directions. The child's own 1 by 1 location has no influence on the result.
    ASSERT_EQ(child->SetPositioner(new CPositioner(C2Vector(0.5f, 0.5f), C2iVector(0, 0), C2Vector(0, 0),
                                                   C2iVector(20, 10), C2Vector(0.5f, 0.5f), true, true, true, true),
                                   true),
              0);
    ASSERT_EQ(root->AddDescendent(child, 20), 0);
    // The root is 300 wide and 200 high, so the centre is (150, 100): left and right are 150 -/+
    // 10, top and bottom 100 -/+ 5.
    ExpectRect(child->Location(), 95, 140, 105, 160);
}

TEST_F(ElementLayoutTest, MovesAndVisibilityAskTheParentToRedraw)
{
    std::unique_ptr<CRecordingRoot> root(new CRecordingRoot);
    CElement* child = Make("c", CiRect(10, 10, 20, 20));
    ASSERT_EQ(root->AddDescendent(child, 20), 0);
    // The upper delta may only reach outwards to the top and left, the lower one to the bottom and
    // right. The 3 and the -1 point inwards and become 0, so the physical area never gets smaller
    // than the location.
    ASSERT_EQ(child->SetPhDelta(C2iVector(3, -2), C2iVector(-1, 4), false), 0);
    EXPECT_EQ(child->PhDeltaUpper().x, 0);
    EXPECT_EQ(child->PhDeltaUpper().y, -2);
    EXPECT_EQ(child->PhDeltaLower().x, 0);
    EXPECT_EQ(child->PhDeltaLower().y, 4);

    root->areas.clear();
    // The location is the present one, so nothing is redrawn even though a redraw is asked for.
    EXPECT_EQ(child->SetLocation(CiRect(10, 10, 20, 20), true), 0);
    EXPECT_TRUE(root->areas.empty());
    // Overlapping old and new physical areas are redrawn as one.
    EXPECT_EQ(child->SetLocation(C2iVector(15, 10), true), 0);
    ASSERT_EQ(root->areas.size(), 1u);
    // The old physical area is (8, 10, 24, 20), the new one (8, 15, 24, 25); this is the rectangle
    // around both, including the deltas of -2 and 4.
    ExpectRect(root->areas[0], 8, 10, 24, 25);
    // Apart: each on its own.
    root->areas.clear();
    EXPECT_EQ(child->OffsetLocation(C2iVector(100, 0), true), 0);
    ASSERT_EQ(root->areas.size(), 2u);
    ExpectRect(root->areas[1], 8, 115, 24, 125);

    root->areas.clear();
    // Hiding uncovers what lies behind, so the whole physical area is reported, not just the
    // location.
    EXPECT_EQ(child->Hide(true), 0);
    ASSERT_EQ(root->areas.size(), 1u);
    ExpectRect(root->areas[0], 8, 115, 24, 125);
    EXPECT_EQ(child->Show(false), 0);
}

TEST_F(ElementLayoutTest, ReparentingRedrawsTheOldAreaInTheOldParentAndTheNewInTheNew)
{
    std::unique_ptr<CRecordingRoot> first(new CRecordingRoot);
    std::unique_ptr<CRecordingRoot> second(new CRecordingRoot);
    ASSERT_EQ(second->SetOriginMap(C2Vector(0.5f, 0.5f), false), 0);
    CElement* child = Make("c", CiRect(10, 10, 20, 20));
    ASSERT_EQ(child->SetOptions(CElement::kStickRight, false), 0);
    ASSERT_EQ(first->AddDescendent(child, 20), 0);
    ExpectRect(child->Location(), 10, 290, 20, 300);
    first->areas.clear();
    // Setting the parent it already has is no change, so neither layout nor redraw follows.
    EXPECT_EQ(child->SetParent(first.get(), true), 0);
    EXPECT_TRUE(first->areas.empty());

    // SetParent changes the parent pointer and the layout but not which root's system holds the
    // child, hence the step back at the end of the test.
    EXPECT_EQ(child->SetParent(second.get(), true), 0);
    ASSERT_EQ(first->areas.size(), 1u);
    ExpectRect(first->areas[0], 10, 290, 20, 300);
    // Laid out again in the new parent, whose local right edge is 150.
    ASSERT_EQ(second->areas.size(), 1u);
    ExpectRect(second->areas[0], 10, 140, 20, 150);
    EXPECT_TRUE(child->Visible());
    // Leave the second root's registry consistent: the child is held by the first.
    EXPECT_EQ(child->SetParent(first.get(), false), 0);
}

TEST_F(ElementLayoutTest, AMovedContainerRedrawsItsDrawnChildren)
{
    std::unique_ptr<CRecordingRoot> root(new CRecordingRoot);
    CElement* box = Make("box", CiRect(0, 0, 100, 100));
    ASSERT_EQ(root->AddDescendent(box, 20), 0);
    box->SetContainerMode(true);
    ASSERT_EQ(box->AddDescendent(Make("a", CiRect(0, 0, 10, 10)), 20), 0);
    ASSERT_EQ(box->AddDescendent(Make("far", CiRect(0, 50, 10, 60)), 21), 0);
    root->areas.clear();
    EXPECT_EQ(box->OffsetLocation(C2iVector(5, 0), true), 0);
    // Each child's old and new areas overlap: one redraw each, passed through the container to
    // the child and so clipped to where the container now is.
    ASSERT_EQ(root->areas.size(), 2u);
    // Each area equals the child's new place: 0 to 10 moved by 5, and below it 50 to 60 moved by
    // 5.
    ExpectRect(root->areas[0], 0, 5, 10, 15);
    ExpectRect(root->areas[1], 0, 55, 10, 65);
}

TEST_F(ElementLayoutTest, AContainerPassesInvalidationToItsDrawnChildrenOnly)
{
    std::unique_ptr<CRecordingRoot> root(new CRecordingRoot);
    CElement* box = Make("box", CiRect(100, 100, 200, 200));
    ASSERT_EQ(root->AddDescendent(box, 20), 0);
    box->SetContainerMode(true);
    CElement* drawn = Make("drawn", CiRect(0, 0, 10, 10));
    CElement* hidden = Make("hidden", CiRect(20, 20, 30, 30), false);
    CElement* undrawn = Make("undrawn", CiRect(40, 40, 50, 50));
    undrawn->SetWanted(CElement::kWantsDrawing, false);
    ASSERT_EQ(box->AddDescendent(drawn, 20), 0);
    ASSERT_EQ(box->AddDescendent(hidden, 21), 0);
    ASSERT_EQ(box->AddDescendent(undrawn, 22), 0);
    root->areas.clear();
    EXPECT_EQ(box->Invalidated_(true), 0);
    // Only one area arrives, that of the drawn child at 100 + 0 to 100 + 10. The container's own
    // rectangle is not reported, nor are those of the hidden child and the one that does not want
    // drawing.
    ASSERT_EQ(root->areas.size(), 1u);
    ExpectRect(root->areas[0], 100, 100, 110, 110);
}

TEST_F(ElementLayoutTest, ResizingAroundChildrenKeepsThemInPlaceOnScreen)
{
    std::unique_ptr<CElement> root(Make("root", CiRect(0, 0, 500, 500)));
    CElement* box = Make("box", CiRect(100, 100, 200, 200));
    ASSERT_EQ(root->AddDescendent(box, 20), 0);
    CElement* a = Make("a", CiRect(10, 20, 30, 40));
    CElement* b = Make("b", CiRect(50, 5, 60, 15));
    CElement* hidden = Make("hidden", CiRect(0, 0, 90, 90), false);
    ASSERT_EQ(box->AddDescendent(a, 20), 0);
    ASSERT_EQ(box->AddDescendent(b, 20), 0);
    ASSERT_EQ(box->AddDescendent(hidden, 20), 0);
    // The deltas make b's physical area (48, 3, 63, 18), larger than its location, which shows
    // whether the box passes them on in its own deltas.
    ASSERT_EQ(b->SetPhDelta(C2iVector(-2, -2), C2iVector(3, 3), false), 0);
    const C2iVector before = a->Translate(C2iVector(0, 0), nullptr);

    ASSERT_EQ(box->ResizeAroundDe(false, true, true, false, false, false, C2iVector(-1, -1), C2iVector(1, 1)), 0);
    // The locations of a and b span (10, 5, 60, 40) in the box, or (110, 105, 160, 140) in the
    // root, and the margins add one on each side. The hidden child, which reaches to 90, does not
    // count.
    ExpectRect(box->Location(), 109, 104, 161, 141);
    // Physically the children reach from left 103 to bottom 163. Against the new box edges 104 and
    // 161 this leaves -1 and 2.
    EXPECT_EQ(box->PhDeltaUpper().x, -1);
    EXPECT_EQ(box->PhDeltaLower().y, 2);
    // The box has moved by 4 across and 9 down, so the children must have been shifted back by as
    // much inside it for this point to stay.
    const C2iVector after = a->Translate(C2iVector(0, 0), nullptr);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

TEST_F(ElementLayoutTest, RenderAnalysisListsBackToFront)
{
    std::unique_ptr<CElement> root(Make("root", CiRect(0, 0, 100, 100)));
    CElement* c20 = Make("c20", CiRect(0, 0, 10, 10));
    CElement* c10 = Make("c10", CiRect(0, 0, 10, 10));
    CElement* c16 = Make("c16", CiRect(0, 0, 10, 10));
    CElement* hidden = Make("hidden", CiRect(0, 0, 10, 10), false);
    CElement* undrawn = Make("undrawn", CiRect(0, 0, 10, 10));
    CElement* away = Make("away", CiRect(200, 200, 210, 210));
    undrawn->SetWanted(CElement::kWantsDrawing, false);
    ASSERT_EQ(root->AddDescendent(c20, 20), 0);
    ASSERT_EQ(root->AddDescendent(c10, 10), 0);
    ASSERT_EQ(root->AddDescendent(c16, 16), 0);
    ASSERT_EQ(root->AddDescendent(hidden, 12), 0);
    ASSERT_EQ(root->AddDescendent(undrawn, 13), 0);
    ASSERT_EQ(root->AddDescendent(away, 30), 0);
    CDynTable<CRendEntry> list;
    ASSERT_EQ(root->RenderAnalysis(list, CiRect(0, 0, 100, 100), C2iVector(0, 0)), 0);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.Used(); ++i)
        names.push_back(list.GetEntry(i)->Element()->Name());
    // Priority 10 is drawn before the parent and 16 already after it. The hidden child, the
    // undrawn one and the one outside the area asked for are missing from the list.
    EXPECT_EQ(names, (std::vector<std::string>{"c10", "root", "c16", "c20"}));
}

} // namespace
