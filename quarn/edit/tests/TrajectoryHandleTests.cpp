/*
 * Drives the handles that edit path vertices and position keys with simulated mouse input, then
 * checks the edited location, the palette text, the shared selection and undo. The fixture
 * replaces the handles' static hooks with functions that read variables in this namespace, so a
 * test decides which keys are held and sees what is shown. The keys held at MouseDown choose the
 * edit, Drag changes the value and reports it, and MouseUp ends the drag. The handle then keeps an
 * action whose Undo and Redo exchange the old and new values.
 */
#include "quarn/anim/LocationEval.h"
#include "quarn/edit/GrabHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/edit/TrajectoryAction.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDraw.h"

namespace {

// The hooks take no context argument, so the state they read lives here; SetUp resets it before
// each test.
std::set<uint32_t> gHeldKeys;
std::vector<std::pair<std::string, std::string>> gShown;
CUICmFunction* gPalette = nullptr;
const char* gResourceFormat = nullptr;

bool TestKeyHeld(uint32_t key)
{
    return gHeldKeys.count(key) != 0;
}
CUICmFunction* TestPalette()
{
    return gPalette;
}
void TestNothing() {}
void TestRedraw(uint32_t) {}
// False makes the handle fall back on its own names and formats. Otherwise an odd item gets the
// format under test and an even item the name.
bool TestSpecialText(uint32_t item, char* out, uint32_t size)
{
    if (!gResourceFormat)
        return false;
    std::snprintf(out, size, "%s", item % 2 ? gResourceFormat : "16Resource name");
    return true;
}
// Keeps the label and the value text of messages to the palette group and drops other traffic, so
// gShown counts palette updates.
int32_t RecordShown(intptr_t, const CUIMessage* m, CCFEntryData*)
{
    if (m->MsgType() == 5 && m->GroupEqual("control palette"))
        gShown.emplace_back(m->IDName(), m->IDClass());
    return 0;
}

constexpr uint32_t kShift = 0x10, kControl = 0x11, kOption = 0x12;

class TrajectoryHandleTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        // The hooks are static and outlive the test, so the previous set is kept for TearDown to
        // put back.
        saved_ = CTrajectoryHandle::sHooks;
        CTrajectoryHandle::sHooks = {TestKeyHeld, TestPalette, TestNothing, TestRedraw, TestSpecialText};
        gHeldKeys.clear();
        gShown.clear();
        gResourceFormat = nullptr;
        palette_ = std::make_unique<CUICmFunction>();
        ASSERT_TRUE(palette_->AddMember(1, &RecordShown));
        gPalette = palette_.get();
        // An orthographic view of one unit per pixel looking along +z, centred on pixel (50, 50).
        view_.width = view_.height = 100;
        view_.scaleX = view_.scaleY = 0.01f;
        view_.centreX = view_.centreY = 50.0f;
        view_.projectionBits |= C3dDraw::kOrthographicBit;
        view_.orthographic = 1;
        // The same view as the mouse rays see it: a 100 x 100 film in the plane z = 0 whose
        // pixel centres fall on whole units (pixel (52, 46) on (2, 4)).
        view_.right = C3dVector(1, 0, 0);
        view_.up = C3dVector(0, 1, 0);
        view_.forward = C3dVector(0, 0, 1);
        // Column 50 has its centre 0.5 units right of the film's middle and row 50 its centre 0.5
        // units below it, so this offset puts pixel (50, 50) on the origin.
        view_.eye = C3dVector(-0.5, 0.5, 0);
        view_.filmWidth = view_.filmHeight = 100.0f;
        for (double x : {0.0, 1.0, 2.0, 3.0}) {
            CPathVertex v{C3dVector(x, 0, 0)};
            ASSERT_EQ(path_.SetVertex(v, -1), kNoErr);
        }
    }
    void TearDown() override
    {
        // Handles go first: they point at path_, and a selected one leaves the static selection as
        // it is destroyed, so nothing stays selected for the next test.
        handles_.clear();
        gPalette = nullptr;
        palette_.reset();
        CTrajectoryHandle::sHooks = saved_;
        PooledTest::TearDown();
    }
    CTrajectoryHandle& Handle(int32_t i)
    {
        // Each handle has its own allocation, so references returned earlier stay valid when the
        // vector grows.
        handles_.push_back(std::make_unique<CTrajectoryHandle>(CTrajectoryHandle::kPathVertex, i, &path_));
        return *handles_.back();
    }
    C3dLocation& At(uint32_t i) { return path_.vertices->vertices[i].location; }
    // Mouse-down and drag with the given keys held at mouse-down.
    void Press(CTrajectoryHandle& h, std::set<uint32_t> keys, int32_t x = 50)
    {
        // The edit is chosen at the press, so the keys can be released before the drag, which runs
        // with none held.
        gHeldKeys = std::move(keys);
        ASSERT_EQ(h.MouseDown(view_, C2iVector(x, 50)), kNoErr);
        gHeldKeys.clear();
    }

    CTrajectoryHandle::SHooks saved_{};
    std::unique_ptr<CUICmFunction> palette_;
    C3dDraw view_;
    C3dPath path_;
    std::vector<std::unique_ptr<CTrajectoryHandle>> handles_;
};

} // namespace

// In this view a drag changes the value by 0.01 per horizontal pixel: from 100 to 125 is 0.25. The
// palette text is the prefix 10 followed by the number, and the comma comes from the radix set
// here.
TEST_F(TrajectoryHandleTest, LetterKeysEditTheirValueAndShowItOnThePalette)
{
    const char savedRadix = CIntlSupport::radix;
    CIntlSupport::radix = ',';
    const struct {
        uint32_t key;
        int32_t mode;
        const char* name;
        float C3dLocation::*field;
    } cases[] = {
        {'T', CTrajectoryHandle::kTension, "16Tension", &C3dLocation::tension},
        {'C', CTrajectoryHandle::kContinuity, "16Continuity", &C3dLocation::continuity},
        {'B', CTrajectoryHandle::kBias, "16Bias", &C3dLocation::bias},
        {kOption, CTrajectoryHandle::kTwist, "16Twist", &C3dLocation::twist},
    };
    for (const auto& c : cases) {
        CTrajectoryHandle& h = Handle(1);
        gShown.clear();
        Press(h, {c.key}, 100);
        EXPECT_EQ(h.editMode, c.mode) << c.name;
        ASSERT_EQ(h.Drag(view_, C2iVector(125, 50)), kNoErr) << c.name;
        EXPECT_FLOAT_EQ(At(1).*c.field, 0.25f) << c.name;
        ASSERT_EQ(gShown.size(), 1u) << c.name;
        EXPECT_EQ(gShown[0].first, c.name);
        EXPECT_EQ(gShown[0].second, "100,25") << c.name;
        // No horizontal motion: nothing changes and nothing is shown.
        ASSERT_EQ(h.Drag(view_, C2iVector(125, 80)), kNoErr) << c.name;
        EXPECT_FLOAT_EQ(At(1).*c.field, 0.25f) << c.name;
        EXPECT_EQ(gShown.size(), 1u) << c.name;
        EXPECT_EQ(At(1).position.y, 0.0) << c.name;
        ASSERT_EQ(h.MouseUp(view_, C2iVector()), kNoErr);
    }
    // B held on two presses in a row starts the bias mode both times.
    CTrajectoryHandle& h = Handle(2);
    // With B and T both held, B decides the mode.
    Press(h, {'B', 'T'});
    EXPECT_EQ(h.editMode, CTrajectoryHandle::kBias);
    Press(h, {'B'});
    EXPECT_EQ(h.editMode, CTrajectoryHandle::kBias);
    CIntlSupport::radix = savedRadix;
}

// A format with %s or with two conversions is refused, and the built-in name and format are used
// together, so even the valid resource name is not shown. In the accepted case 0.25 becomes +0.2,
// because the exact tie rounds to the even digit.
TEST_F(TrajectoryHandleTest, ResourceFormatsAreUsedOnlyWhenTheyFormatOneNumber)
{
    const struct {
        const char* format;
        const char* name;
        const char* shown;
    } cases[] = {
        {"12%+.1f", "16Resource name", "12+0.2"},
        {"10%s", "16Tension", "100.25"},
        {"10%f %f", "16Tension", "100.25"},
    };
    for (const auto& c : cases) {
        At(0).tension = 0.0f;
        gResourceFormat = c.format;
        gShown.clear();
        CTrajectoryHandle& h = Handle(0);
        Press(h, {'T'}, 0);
        ASSERT_EQ(h.Drag(view_, C2iVector(25, 50)), kNoErr);
        ASSERT_EQ(gShown.size(), 1u) << c.format;
        EXPECT_EQ(gShown[0].first, c.name) << c.format;
        EXPECT_EQ(gShown[0].second, c.shown) << c.format;
    }
}

// A Shift press toggles the handle: it joins the selection if it is outside and leaves it if it is
// inside.
TEST_F(TrajectoryHandleTest, ShiftClicksBuildTheSelectionThatEditsTogether)
{
    CTrajectoryHandle& a = Handle(0);
    CTrajectoryHandle& b = Handle(1);
    CTrajectoryHandle& c = Handle(2);
    for (CTrajectoryHandle* h : {&a, &b, &c})
        Press(*h, {kShift});
    ASSERT_EQ(CTrajectoryHandle::SelectionCount(), 3u);

    // An Option drag on one of them turns the twist of all three by the same amount.
    Press(b, {kOption}, 10);
    // From 10 to 60 is 50 pixels, so 0.5; vertex 3 is not selected and keeps its twist.
    ASSERT_EQ(b.Drag(view_, C2iVector(60, 50)), kNoErr);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(At(i).twist, 0.5f) << i;
    EXPECT_FLOAT_EQ(At(3).twist, 0.0f);
    // The drag's undo step holds the two others and the handle itself.
    ASSERT_NE(b.action, nullptr);
    EXPECT_EQ(b.action->Entries().size(), 3u);

    Press(b, {kShift});
    Press(c, {kShift});
    ASSERT_EQ(CTrajectoryHandle::SelectionCount(), 1u);
    EXPECT_EQ(CTrajectoryHandle::SelectedHandle(0), &a);
    // Starts at a value that is no index here, so the later check proves that IndexOf wrote it.
    uint32_t at = 9;
    EXPECT_TRUE(CTrajectoryHandle::IndexOf(&a, at));
    EXPECT_EQ(at, 0u);
    EXPECT_FALSE(CTrajectoryHandle::IndexOf(&b, at));
    EXPECT_EQ(b.selected + c.selected, 0);

    // A selected handle that goes away leaves the selection.
    handles_.erase(handles_.begin());
    EXPECT_EQ(CTrajectoryHandle::SelectionCount(), 0u);
}

TEST_F(TrajectoryHandleTest, ControlClickMakesTheAutomaticHandlesExplicit)
{
    CTrajectoryHandle& first = Handle(0);
    gHeldKeys = {kControl};
    ASSERT_EQ(first.MouseDown(view_, C2iVector(50, 50)), kNoErr);
    gHeldKeys.clear();
    const CPathVertex& v = path_.vertices->vertices[0];
    // The first vertex of an open path has no incoming segment: only its outgoing handle is
    // made, the incoming request stays.
    EXPECT_TRUE(v.HasFlag(CPathVertex::kExplicitOut));
    EXPECT_FALSE(v.HasFlag(CPathVertex::kDeriveOut));
    EXPECT_TRUE(v.HasFlag(CPathVertex::kDeriveIn));
    EXPECT_FALSE(v.HasFlag(CPathVertex::kExplicitIn));
    // A Control press finishes its work at once: no drag begins, and the vertex table is released
    // without a MouseUp.
    EXPECT_EQ(first.dragging, 0);
    EXPECT_FALSE(path_.IsVertexTableHeld());
}

// Rows count downward, so moving from pixel (52, 50) to (55, 46) adds (3, 4) and takes the vertex
// from (2, 0) to (5, 4).
TEST_F(TrajectoryHandleTest, MovingAVertexAndUndoingIt)
{
    At(2).tension = 0.5f;
    CTrajectoryHandle& h = Handle(2);
    // Pressed on the vertex's pixel, dragged 3 right and 4 up.
    Press(h, {}, 52);
    ASSERT_EQ(h.Drag(view_, C2iVector(55, 46)), kNoErr);
    EXPECT_NEAR(At(2).position.x, 5.0, 1e-9);
    EXPECT_NEAR(At(2).position.y, 4.0, 1e-9);
    ASSERT_FALSE(gShown.empty());
    EXPECT_EQ(gShown.back().first, "16Position");
    EXPECT_EQ(gShown.back().second, "10x: 5.00  y: 4.00  z: 0.00");
    // A change made during the drag belongs to the step: undo returns to the 0.5 of the press,
    // redo to this value.
    At(2).tension = 0.75f;
    ASSERT_EQ(h.MouseUp(view_, C2iVector()), kNoErr);
    EXPECT_EQ(h.dragging, 0);
    EXPECT_FALSE(path_.IsVertexTableHeld());

    ASSERT_NE(h.action, nullptr);
    ASSERT_EQ(h.action->Undo(), kNoErr);
    EXPECT_EQ(At(2).position.x, 2.0);
    EXPECT_EQ(At(2).position.y, 0.0);
    EXPECT_EQ(At(2).tension, 0.5f);
    ASSERT_EQ(h.action->Redo(), kNoErr);
    EXPECT_NEAR(At(2).position.x, 5.0, 1e-9);
    EXPECT_EQ(At(2).tension, 0.75f);
}

TEST_F(TrajectoryHandleTest, KeyHandlesMoveTheirKeyAndUndoTheMoveAlone)
{
    C3dPath mover;  // any object with position keys
    ASSERT_EQ(mover.CreateChannelTimeline(2), kNoErr);
    auto* keys = dynamic_cast<w3dLocationTimeline*>(mover.Timelines().Timeline(2));
    ASSERT_NE(keys, nullptr);
    for (int i = 0; i < 2; ++i) {
        // RecordValueAtKeyTime reads the object's current position, so it is set first; the keys
        // become (0, 0, 0) at time 0 and (1, 2, 0) at time 1.
        mover.GetTransform().mainComponents.Position.position = C3dVector(i, 2 * i, 0);
        const double time = i;
        bool created = false;
        ASSERT_EQ(keys->RecordValueAtKeyTime(&time, &created), kNoErr);
    }
    CTrajectoryHandle h(CTrajectoryHandle::kKey, 1, &mover);
    EXPECT_EQ(h.onPathVertex, 0);
    Press(h, {}, 51);
    // The press was two rows below the key, yet the key ends under the pointer: (54, 48) is (4,
    // 2), whereas adding the motion would give (4, 4).
    ASSERT_EQ(h.Drag(view_, C2iVector(54, 48)), kNoErr);  // the key sits at pixel (51, 48)
    C3dLocation& key = keys->KeyAt(1)->value;
    EXPECT_NEAR(key.position.x, 4.0, 1e-9);
    EXPECT_NEAR(key.position.y, 2.0, 1e-9);
    ASSERT_FALSE(gShown.empty());
    EXPECT_EQ(gShown.back().second, "10x: 4.00  y: 2.00  z: 0.00");
    key.tension = 0.5f;
    ASSERT_EQ(h.MouseUp(view_, C2iVector()), kNoErr);
    ASSERT_EQ(h.action->Undo(), kNoErr);
    EXPECT_EQ(key.position.x, 1.0);
    EXPECT_EQ(key.tension, 0.5f) << "a key's undo restores its position alone";
}

// A plain vertex handle on a position key: the drag moves the key in the world, and the key
// keeps its value in its object's parent space under each kind of link.
TEST_F(TrajectoryHandleTest, AVertexHandleMovesItsKeyThroughTheParentSpace)
{
    const struct {
        const char* what;
        uint32_t link;  // main flags of the link, 0 none
        bool parented;
    } cases[] = {
        {"no parent", 0, false},
        {"a full link", 0, true},
        {"an offset-only link", C3dObject::kLinkOffsetOnly, true},
        {"a link without position", C3dObject::kLinkNoPosition, true},
    };
    for (const auto& c : cases) {
        C3dPath parent, mover;
        ASSERT_EQ(parent.PlaceAtWorldPosition(C3dVector(10, 0, 0), false, false), kNoErr);
        if (c.parented)
            ASSERT_EQ(mover.LinkToParent(&parent, true, false), kNoErr) << c.what;
        if (c.link)
            C3dObject::SetObjectFlags(c.link, &mover, true);
        ASSERT_EQ(mover.CreateChannelTimeline(2), kNoErr);
        auto* keys = dynamic_cast<w3dLocationTimeline*>(mover.Timelines().Timeline(2));
        ASSERT_NE(keys, nullptr);
        for (int i = 0; i < 2; ++i) {  // a key handle needs two keys
            // Written into the local components after linking, so the key at time 0 holds (1, 2,
            // 0) in each case; the object itself ends at (5, 2, 0).
            mover.GetTransform().mainComponents.Position.position = C3dVector(1 + 4 * i, 2, 0);
            const double time = i;
            bool created = false;
            ASSERT_EQ(keys->RecordValueAtKeyTime(&time, &created), kNoErr);
        }
        const C3dVector placed = mover.GetTransform().mainComponents.Position.position;

        CVertexHandle h;
        h.object = &mover;
        h.vertex = 0;
        EXPECT_EQ(h.Drag(view_, C2iVector(60, 48)), 1) << c.what << ": no drag before the press";
        const bool shifted = c.parented && c.link != C3dObject::kLinkNoPosition;
        // The parent at x = 10 moves the key from pixel 51 to 61 unless the link ignores position.
        // The drag of 3 right and 1 up must then give (4, 3) in the parent's space in each case.
        const int32_t x = shifted ? 61 : 51;  // the key's pixel: (1, 2) in the parent's space
        ASSERT_EQ(h.MouseDown(view_, C2iVector(x, 48)), kNoErr) << c.what;
        ASSERT_EQ(h.Drag(view_, C2iVector(x + 3, 47)), kNoErr) << c.what;
        const C3dLocation& key = keys->KeyAt(0)->value;
        EXPECT_NEAR(key.position.x, 4.0, 1e-9) << c.what;
        EXPECT_NEAR(key.position.y, 3.0, 1e-9) << c.what;
        EXPECT_EQ(mover.GetTransform().mainComponents.Position.position.x, placed.x) << c.what << ": the object stays";
        EXPECT_EQ(h.MouseUp(view_, C2iVector()), 0);
        EXPECT_EQ(h.dragging, 0);
        if (c.parented)
            ASSERT_EQ(mover.LinkToParent(nullptr, true, false), kNoErr);
    }
    // A key the object does not have refuses the press.
    C3dPath bare;
    CVertexHandle h;
    h.object = &bare;
    h.vertex = 3;
    EXPECT_EQ(h.MouseDown(view_, C2iVector(50, 50)), 1);
    EXPECT_EQ(h.dragging, 0);
}
