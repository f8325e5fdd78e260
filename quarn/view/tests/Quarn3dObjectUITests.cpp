/*
 * Checks how an object's companion builds, registers and releases its grab handles, and what the
 * handles look like once drawn. The fixture installs a companion creator in a static of C3dObject
 * and gives the host a handle manager; each test then makes its own objects and reaches their
 * companions through them. Position keys supply the trajectory handles, object flags decide
 * whether they are shown, and an update call or ShowHandles brings the tables into line with the
 * flags. The manager's table count is the shared evidence: it reads 1 with no object alive.
 */
#include "quarn/anim/LocationEval.h"
#include "quarn/edit/Quarn3dObjectUI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quarn/scene/tests/CompanionHostFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/view/PixelCanvas.h"

namespace {

class AppCompanionTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        saved_ = C3dObject::sDefaultCompanionCreator;
        // The creator is a static and outlives the test, so the earlier value is saved first and
        // put back in TearDown. It has to be in place before a test body makes its object.
        C3dObject::sDefaultCompanionCreator = &CQuarn3dObjectUI::Create;
        host.manager = &manager;
    }
    void TearDown() override
    {
        C3dObject::sDefaultCompanionCreator = saved_;
        PooledTest::TearDown();
    }

    // Declared before the host, which holds a pointer to it, so that it is destroyed after the
    // host.
    CGrabHandleManager manager;
    CTestCompanionHost host{true};

private:
    C3dObjectUICreator saved_ = nullptr;
};

// The cast is unchecked: it holds only while the installed creator makes a CQuarn3dObjectUI or
// something derived from it.
CQuarn3dObjectUI& App(C3dObject& o) { return *static_cast<CQuarn3dObjectUI*>(o.Companion()); }

// Keys n positions at times 0 to n-1 in a zigzag: n = 3 gives (0,0,0), (1,1,0), (2,0,0). A failed
// ASSERT here leaves this helper only, and the calling test runs on.
void KeyPositions(C3dObject& o, int n, int32_t repeat)
{
    ASSERT_EQ(o.CreateChannelTimeline(2), kNoErr);
    auto* t = dynamic_cast<w3dLocationTimeline*>(o.Timelines().Timeline(2));
    for (int i = 0; i < n; ++i) {
        // The position goes into the transform first, because the record call below is handed a
        // time and no value.
        o.GetTransform().mainComponents.Position.position = C3dVector(i, i % 2, 0);
        double time = i;
        bool created;
        ASSERT_EQ(t->RecordValueAtKeyTime(&time, &created), kNoErr);
    }
    t->SetRepeatMode(repeat);
}

class CTestPathWithVertices : public CTestPath {
public:
    uint32_t VertexCount() const override { return 3; }
};

C3dObjectUI* NewPathCompanion() { return NewOrNull_<CQuarn3dPathUI>(); }

TEST_F(AppCompanionTest, AttachListsTheOriginHandle)
{
    CTestObject o;
    ASSERT_TRUE(o.IsValid());
    CQuarn3dObjectUI& ui = App(o);
    ASSERT_EQ(ui.OriginHandles().Used(), 1u);
    EXPECT_EQ(ui.OriginHandles().Handle(0), ui.GetOriginHandle());
    EXPECT_EQ(ui.GetOriginHandle()->object, &o);
    EXPECT_EQ(ui.TrajectoryHandles().notDrawn, true);
    EXPECT_TRUE(ui.IsValid());
    CQuarn3dPathUI path;
    EXPECT_EQ(path.OriginHandles().notDrawn, true);

    // The rectangle starts at the point and reaches 2 further each way: x 10 gives left 10 and
    // right 12, y 20 gives top 20 and bottom 22.
    ui.SetOriginHandlePoint(C2iVector(10, 20));
    const CiRect& r = ui.GetOriginHandle()->rect;
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 22);
    EXPECT_EQ(r.right, 12);
}

TEST_F(AppCompanionTest, TrajectoryHandlesFollowTheKeysWhileShown)
{
    struct Case {
        const char* name;
        int keys;
        int32_t repeat;
        // Not simply the key count: a single key gets no handle, and five keys give four under
        // repeat mode 1 but five under mode 2.
        uint32_t handles;
    } cases[] = {
        {"one key", 1, 0, 0},
        {"three keys", 3, 0, 3},
        {"closed loop of five", 5, 1, 4},
        {"back and forth", 5, 2, 5},
    };
    for (const Case& c : cases) {
        CTestObject o;
        KeyPositions(o, c.keys, c.repeat);
        C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &o, true);
        ASSERT_EQ(o.UpdateTrajectoryHandles(), kNoErr) << c.name;
        CVertexHandleTable& handles = App(o).TrajectoryHandles();
        ASSERT_EQ(handles.Used(), c.handles) << c.name;
        EXPECT_TRUE(handles.IsRegistered()) << c.name;
        for (uint32_t i = 0; i < c.handles; ++i) {
            auto* h = static_cast<CTrajectoryHandle*>(handles.Handle(i));
            EXPECT_EQ(h->kind, CTrajectoryHandle::kKey);
            EXPECT_EQ(h->index, int32_t(i));
            EXPECT_EQ(h->object, &o);
        }
        C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &o, false);
        // The update is what empties and unregisters the table after the flag has been cleared.
        ASSERT_EQ(o.UpdateTrajectoryHandles(), kNoErr);
        EXPECT_EQ(handles.Used(), 0u);
        EXPECT_FALSE(handles.IsRegistered());
    }
    EXPECT_EQ(manager.TableCount(), 1u);
}

TEST_F(AppCompanionTest, ShowingAndHidingRegistersTheTables)
{
    CTestObject o;
    KeyPositions(o, 2, 0);
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectorySelected | C3dObject::kSelected, &o, true);
    ASSERT_EQ(o.ShowHandles(), kNoErr);
    CQuarn3dObjectUI& ui = App(o);
    EXPECT_TRUE(manager.Holds(&ui.TrajectoryHandles()));
    EXPECT_TRUE(manager.Holds(&ui.VertexHandles()));
    EXPECT_FALSE(manager.Holds(&ui.OriginHandles())) << "the origin point is not shown";
    C3dObject::SetObjectFlags(0x1000, &o, true);
    ASSERT_EQ(o.ShowHandles(), kNoErr);
    EXPECT_TRUE(manager.Holds(&ui.OriginHandles()));
    // The 1 counted without objects, plus the trajectory, vertex and origin tables. The second
    // ShowHandles does not count the two already held again.
    EXPECT_EQ(manager.TableCount(), 4u);

    ASSERT_EQ(o.HideHandles(), kNoErr);
    EXPECT_EQ(manager.TableCount(), 1u);
    EXPECT_EQ(ui.TrajectoryHandles().Used(), 0u);
    EXPECT_EQ(ui.OriginHandles().Used(), 1u) << "the origin handle stays listed";
}

TEST_F(AppCompanionTest, AnObjectGoingAwayLeavesTheManagerAndFreesItsHandles)
{
    {
        CTestObject o;
        KeyPositions(o, 3, 0);
        C3dObject::SetObjectFlags(C3dObject::kShowTrajectory | 0x1000, &o, true);
        ASSERT_EQ(o.ShowHandles(), kNoErr);
        EXPECT_EQ(manager.TableCount(), 4u);
    }
    EXPECT_EQ(manager.TableCount(), 1u);
    {
        // A manager that goes first leaves its tables unregistered.
        auto* early = new CGrabHandleManager;
        host.manager = early;
        CTestObject o;
        C3dObject::SetObjectFlags(0x1000, &o, true);
        ASSERT_EQ(o.ShowHandles(), kNoErr);
        // The object is still alive here, so its tables must lose their registration through the
        // manager's destructor. The host is pointed back at the fixture's manager before the
        // object itself goes.
        delete early;
        host.manager = &manager;
        EXPECT_FALSE(App(o).OriginHandles().IsRegistered());
    }
}

TEST_F(AppCompanionTest, PathCompanionsAddAHandlePerVertex)
{
    // Replaces the creator set in SetUp before the path is made, which makes the cast to
    // CQuarn3dPathUI below valid. TearDown still restores the saved one.
    C3dObject::sDefaultCompanionCreator = &NewPathCompanion;
    CTestPathWithVertices path;
    KeyPositions(path, 2, 0);
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &path, true);
    auto& ui = static_cast<CQuarn3dPathUI&>(*path.Companion());
    ASSERT_EQ(ui.UpdateTrajectoryHandles(), kNoErr);
    EXPECT_EQ(ui.TrajectoryHandles().Used(), 2u);
    ASSERT_EQ(ui.VertexHandles().Used(), 3u);
    auto* v = static_cast<CTrajectoryHandle*>(ui.VertexHandles().Handle(2));
    EXPECT_EQ(v->kind, CTrajectoryHandle::kPathVertex);
    EXPECT_EQ(v->index, 2);
    EXPECT_EQ(v->onPathVertex, 1);
    EXPECT_EQ(v->owner, &ui.VertexHandles());
    ASSERT_EQ(ui.UpdateTrajectoryHandles(), kNoErr);
    EXPECT_EQ(ui.VertexHandles().Used(), 3u) << "rebuilt, not added twice";
    ui.editState[1] = 5;
    EXPECT_EQ(ui.ClearPathEditState(7), kNoErr);
    EXPECT_EQ(ui.editState[1], 0u);
}

TEST_F(AppCompanionTest, FamilyColoursComeFromTheTable)
{
    // Entry 0 gets a colour of its own so that the fallback for families outside the table can be
    // told from entry 7.
    host.families.entries[0].colour = 0x112233;
    host.families.entries[7].colour = 0xABCDEF;
    CTestObject o;
    o.SetFamily(7);
    EXPECT_EQ(o.FamilyEntry(), 0xABCDEFu);
    for (int32_t outside : {25, 1000, -1}) {
        o.SetFamily(outside);
        EXPECT_EQ(o.FamilyEntry(), 0x112233u) << outside;
    }
}

TEST_F(AppCompanionTest, VisibleKeyHandlesAreFilledBlue)
{
    CTestObject o;
    KeyPositions(o, 3, 0);
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &o, true);
    ASSERT_EQ(o.UpdateTrajectoryHandles(), kNoErr);
    CVertexHandleTable& handles = App(o).TrajectoryHandles();
    auto* shown = static_cast<CTrajectoryHandle*>(handles.Handle(0));
    shown->rect.Set(2, 3, 4, 5);  // top, left, bottom, right: edges included
    shown->visible = 1;
    auto* hidden = static_cast<CTrajectoryHandle*>(handles.Handle(1));
    // Its visible mark is left unset, so pixel (7, 7) must stay clear although the rectangle
    // covers it.
    hidden->rect.Set(6, 6, 8, 8);
    // One at the image's corner is clipped.
    auto* corner = static_cast<CTrajectoryHandle*>(handles.Handle(2));
    corner->rect.Set(8, 8, 12, 12);
    corner->visible = 1;

    CPixelCanvas canvas(10, 10, 0xFF000000);
    EXPECT_TRUE(o.DrawTrajectoryKeys(canvas));
    const uint32_t blue = 0xFF0000FF;
    // The colour reference keeps blue in its high byte, the canvas pixel in its low byte under an
    // opaque alpha.
    EXPECT_EQ(PixelFromColorRef(0xFF0000), blue);
    uint32_t filled = 0;
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 10; ++x)
            filled += canvas.Pixel(x, y) == blue;
    // The shown handle covers rows 2 to 4 and columns 3 to 5, 9 pixels; the corner one keeps rows
    // and columns 8 and 9 of the 10 by 10 canvas, 4 pixels.
    EXPECT_EQ(filled, 9u + 4u);
    EXPECT_EQ(canvas.Pixel(3, 2), blue);
    EXPECT_EQ(canvas.Pixel(5, 4), blue);
    EXPECT_NE(canvas.Pixel(6, 4), blue);
    EXPECT_NE(canvas.Pixel(7, 7), blue);
    EXPECT_EQ(canvas.Pixel(9, 9), blue);
}

TEST_F(AppCompanionTest, RecordingWithRedrawRebuildsTheHandles)
{
    CTestObject o;
    KeyPositions(o, 2, 0);
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &o, true);
    CQuarn3dObjectUI& ui = App(o);
    // Starts from an empty table, so a later count above zero can only come from the recording.
    ASSERT_EQ(ui.ClearTrajectoryHandles(), kNoErr);
    const double t = 5.0;
    uint8_t changed = 0;
    o.GetTransform().mainComponents.Scale = C3dVector(2, 2, 2);
    o.SetPendingKeyFlags(0x10);  // scale
    ASSERT_EQ(o.AutoRecordKeys(&t, &changed, 0, 0), kNoErr);
    EXPECT_EQ(ui.TrajectoryHandles().Used(), 0u) << "no redraw asked";
    o.SetPendingKeyFlags(0x10);
    ASSERT_EQ(o.AutoRecordKeys(&t, &changed, 1, 0), kNoErr);
    // Two, for the position keys; the scale key recorded at 5.0 adds no handle.
    EXPECT_EQ(ui.TrajectoryHandles().Used(), 2u);
}

}  // namespace
