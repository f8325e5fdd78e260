/*
 * Checks the lines and grab handles an object draws for its position keys and its origin, in a
 * small 2-D image and as overlays in the kernel context. A test gives an object keys, sets flags
 * or a camera, calls a draw method, then reads back pixels, handle rectangles or overlay vertices.
 * Image positions follow from 10 pixels per unit. The default companion creator is global: a test
 * sets it before creating its object and the fixture puts it back. The kernel context is shared
 * too, so tests that use it release it before and after.
 */
#include "quarn/anim/LocationEval.h"
#include "quarn/edit/Quarn3dObjectUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/tests/PixelFixture.h"
#include "garnet/kernel/GarnetContext.h"
#include "quarn/anim/Timeline.h"
#include "quarn/scene/tests/CompanionHostFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/scene/3dDraw.h"

namespace {

constexpr uint32_t kTrajectoryDrawingBack = 0xFF000000u;
constexpr uint32_t kLine = 0xFFFFFFFFu;
// Opaque blue, the fill expected in the handles of visible keys; the kernel test expects the same
// colour as CRGBAColor(0, 0, 1, 1).
constexpr uint32_t kKey = 0xFF0000FFu;

// Stands first among the fixture's bases because bases are constructed in the order they are
// listed: the object pool then exists before PixelFixture and before members such as view_ and
// camera_ are built.
struct TrajectoryDrawingPoolReady {
    TrajectoryDrawingPoolReady()
    {
        // The pool is made by the first test that finds none and stays for the following ones, so
        // running the constructor once per test does no harm.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
};

// A 60 x 40 view of white lines without depth cue. Orthographic: 10 pixels per unit, world
// (x, y) at pixel (30 + 10x, 20 - 10y). With a camera at z = -10 looking along +z the view is
// perspective through the same scale at depth 10.
class TrajectoryDrawTest : private TrajectoryDrawingPoolReady, public PixelFixture {
protected:
    void SetUp() override
    {
        PixelFixture::SetUp();
        // Saved before a test body can replace the creator, so that TearDown restores the value
        // from before the test.
        saved_ = C3dObject::sDefaultCompanionCreator;
        host_.manager = &manager_;
        image_ = MakeImage(scratch_.get(), 60, 40);
        Fill(image_.get(), {kTrajectoryDrawingBack});
        const CiRect all = image_->TotalArea();
        nav_ = std::make_unique<CImNavigator>(image_.get(), &all, true, true);
        view_.SetTargetImage(nav_.get());
        view_.depthCue = 0;
        view_.groundClip = 0;
        // The colour is given without alpha, yet the lines arrive in the image as the opaque
        // kLine.
        view_.currentColour = 0xFFFFFF;
        view_.projectionBits = C3dDraw::kOrthographicBit;
        view_.orthographic = 1;
        // The scales are fractions of the view's width and height: 10/60 of 60 columns and 10/40
        // of 40 rows both give 10 pixels per unit.
        view_.scaleX = 10.0f / 60.0f;
        view_.scaleY = 10.0f / 40.0f;
    }
    void TearDown() override
    {
        // Taken down in reverse order of SetUp: the navigator was built on the image, and the
        // image was made from the base fixture's scratch_, so the base comes last.
        nav_.reset();
        image_.reset();
        C3dObject::sDefaultCompanionCreator = saved_;
        PixelFixture::TearDown();
    }

    // The camera at z = -10 looking along +z; perspective unless orthographic stays on.
    void WithCamera(bool perspective)
    {
        // The matrix is written directly, so validBits is cleared along with it; the origin tests
        // do the same after they move their object.
        camera_.GetTransform().mainMatrix.m[3][2] = -10.0;
        camera_.GetTransform().validBits = 0;
        view_.camera = &camera_;
        // The view matrix is set by hand as the inverse of the camera's shift: a point at world z
        // = 0 gets depth 10, one at z = -20 gets depth -10 and lies behind the camera.
        view_.viewMatrix.m[3][2] = 10.0;
        if (perspective) {
            view_.projectionBits = 0;
            // With focal length 10 a point at depth 10 is scaled by 10 / 10 = 1, so points at z =
            // 0 land on the same pixels as in the orthographic view.
            view_.focal = 10.0f;
        }
    }

    // n position keys at the points, straight unless curved, with the repeat mode.
    static w3dLocationTimeline* Keys(C3dObject& o, const std::vector<C3dVector>& points, bool curved = false,
                                     int32_t repeat = 0)
    {
        // Channel 2 is the position channel here; the cast gives null, and the loop below would
        // crash, if its timeline were of another type.
        EXPECT_EQ(o.CreateChannelTimeline(2), kNoErr);
        auto* t = dynamic_cast<w3dLocationTimeline*>(o.Timelines().Timeline(2));
        for (size_t i = 0; i < points.size(); ++i) {
            o.GetTransform().mainComponents.Position.position = points[i];
            double time = double(i);
            bool created;
            // The point is not passed in: it was set on the object just before, and the timeline
            // records the object's current position. Key i therefore sits at time i, which lets
            // the next line find it by index.
            EXPECT_EQ(t->RecordValueAtKeyTime(&time, &created), kNoErr);
            t->KeyAt(int32_t(i))->flags = curved ? 2 : 0;
        }
        t->SetRepeatMode(repeat);
        return t;
    }
    uint32_t Px(int x, int y) { return PixelAt(image_.get(), x, y); }
    // Counts exact matches over the whole image, so a stray line pixel anywhere changes the
    // result, not just one at the checked positions.
    int Count(uint32_t colour)
    {
        int n = 0;
        for (uint32_t p : Pixels(image_.get()))
            n += p == colour;
        return n;
    }
    // The casts are unchecked. Call this only when CQuarn3dObjectUI is the companion creator and a
    // draw with handles has already built the handle with index i.
    static CTrajectoryHandle* Handle(C3dObject& o, uint32_t i)
    {
        auto& ui = *static_cast<CQuarn3dObjectUI*>(o.Companion());
        return static_cast<CTrajectoryHandle*>(ui.TrajectoryHandles().Handle(i));
    }

    // Declared before host_, which holds a pointer to it, so the manager is destroyed after the
    // host. In the same way nav_ follows image_.
    CGrabHandleManager manager_;
    CTestCompanionHost host_{true};
    C3dDraw view_;
    CTestObject camera_{"camr"};
    std::unique_ptr<CImage> image_;
    std::unique_ptr<CImNavigator> nav_;
    C3dObjectUICreator saved_ = nullptr;
};

// The keys fall on pixels (30, 20), (40, 10) and (50, 20), and the points checked between them are
// the middles of the two segments.
TEST_F(TrajectoryDrawTest, TheTrajectoryIsDrawnFromKeyToKeyInWorldSpace)
{
    CTestObject o;
    Keys(o, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    C34Matrix shifted;
    shifted.m[3][0] = 100.0;
    ASSERT_TRUE(view_.PushMatrix(shifted));
    EXPECT_TRUE(o.DrawTrajectory2D(view_, false));
    EXPECT_EQ(view_.TopMatrix().m[3][0], 0.0) << "the pushed matrix is reset";
    for (const auto& p : std::vector<std::pair<int, int>>{{30, 20}, {35, 15}, {40, 10}, {45, 15}, {50, 20}})
        EXPECT_EQ(Px(p.first, p.second), kLine) << p.first << "," << p.second;
    // One pixel for each column from 30 to 50.
    EXPECT_EQ(Count(kLine), 21);
}

// The third key is at pixel (50, 20), so the closing segment runs along row 20; at column 36 the
// first segment is on row 14 and cannot be mistaken for it. Pixel (55, 15) is the middle of the
// way to the fourth key at (60, 10).
TEST_F(TrajectoryDrawTest, ACyclingTrajectoryClosesBackToItsFirstKey)
{
    CTestObject o;
    Keys(o, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, false, 1);
    EXPECT_TRUE(o.DrawTrajectory2D(view_, false));
    EXPECT_EQ(Px(36, 20), kLine) << "closing segment from the third key to the first";
    EXPECT_EQ(Px(55, 15), kTrajectoryDrawingBack) << "the last key repeats the first: no segment to it";
}

TEST_F(TrajectoryDrawTest, CurvedSegmentsAndObjectsWithoutATrajectory)
{
    // One key or none makes no segment, and drawing still reports success. This part runs before
    // the curve is drawn because the count covers the whole image.
    CTestObject single;
    Keys(single, {{0, 0, 0}});
    EXPECT_TRUE(single.DrawTrajectory2D(view_, true));
    CTestObject none;
    EXPECT_TRUE(none.DrawTrajectory2D(view_, true));
    EXPECT_EQ(Count(kLine), 0);

    CTestObject curved;
    Keys(curved, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, true);
    EXPECT_TRUE(curved.DrawTrajectory2D(view_, false));
    // Through both end keys (within the pixel that fixed-point truncation may lose) and over
    // the middle key.
    EXPECT_TRUE(Px(30, 20) == kLine || Px(29, 20) == kLine);
    EXPECT_TRUE(Px(50, 20) == kLine || Px(49, 20) == kLine);
    EXPECT_TRUE(Px(40, 10) == kLine || Px(40, 9) == kLine);
    EXPECT_GE(Count(kLine), 21) << "a pixel in every column between the end keys";
}

// The keys cover the cases of a handle: two in view, one in front but at pixel (130, 40) outside
// the picture, and one behind the camera at depth -10.
TEST_F(TrajectoryDrawTest, TheAppCompanionPlacesAndFillsTheKeyHandles)
{
    C3dObject::sDefaultCompanionCreator = &CQuarn3dObjectUI::Create;
    WithCamera(true);
    CTestObject o;
    w3dLocationTimeline* t = Keys(o, {{0, 0, 0}, {1, 1, 0}, {10, -2, 0}, {0, 0, -20}});
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &o, true);
    auto& ui = *static_cast<CQuarn3dObjectUI*>(o.Companion());
    // Setting the flag builds no handles; the first draw that asks for them does.
    ASSERT_EQ(ui.TrajectoryHandles().Used(), 0u);

    EXPECT_TRUE(o.DrawTrajectory2D(view_, true));
    ASSERT_EQ(ui.TrajectoryHandles().Used(), 4u) << "rebuilt to match the keys";
    const CTrajectoryHandle* h = Handle(o, 0);
    // The rectangle is top, left, bottom, right: 2 pixels to each side of the key's pixel (30,
    // 20).
    EXPECT_EQ(h->rect, CiRect(18, 28, 22, 32));
    EXPECT_EQ(h->visible, 1);
    EXPECT_EQ(h->belowGround, 0);
    EXPECT_EQ(Handle(o, 1)->rect, CiRect(8, 38, 12, 42));
    EXPECT_EQ(Handle(o, 2)->visible, 0) << "in front but outside the view";
    EXPECT_EQ(Handle(o, 2)->belowGround, 1) << "its world height is negative";
    EXPECT_EQ(Handle(o, 3)->visible, 0);
    EXPECT_EQ(Handle(o, 3)->belowGround, 0) << "behind the camera, but at height 0";
    // A top left corner of the first handle and, next, the bottom right corner of the second: the
    // fill includes the right and bottom edges.
    EXPECT_EQ(Px(28, 18), kKey);
    EXPECT_EQ(Px(42, 12), kKey);

    // A view that suppresses handles leaves them where they are.
    t->KeyAt(0)->value.position = C3dVector(1, 0, 0);
    // The first key now lies at pixel (40, 20). The old rectangle must survive both a suppressed
    // draw and one without handles, and move to columns 38 to 42 only with the last draw.
    view_.handlesSuppressed = 1;
    EXPECT_TRUE(o.DrawTrajectory2D(view_, true));
    EXPECT_EQ(Handle(o, 0)->rect, CiRect(18, 28, 22, 32));
    view_.handlesSuppressed = 0;
    EXPECT_TRUE(o.DrawTrajectory2D(view_, false));
    EXPECT_EQ(Handle(o, 0)->rect, CiRect(18, 28, 22, 32)) << "no handles asked";
    EXPECT_TRUE(o.DrawTrajectory2D(view_, true));
    EXPECT_EQ(Handle(o, 0)->rect, CiRect(18, 38, 22, 42));
}

TEST_F(TrajectoryDrawTest, ThePreviewTrajectoryGoesToTheKernelWithItsKeyHandles)
{
    C3dObject::sDefaultCompanionCreator = &CQuarn3dObjectUI::Create;
    // Released first so that the context starts without overlays from an earlier test.
    CGarnetContext::Release();
    CGarnetContext* kernel = CGarnetContext::Context();
    ASSERT_NE(kernel, nullptr);
    WithCamera(true);
    // Every family gets the same colour, so the result does not depend on the family the object
    // uses. 0xFF8000 becomes 1, 128/255, 0.
    for (auto& entry : host_.families.entries)
        entry.colour = 0xFF8000;
    CTestObject o;
    Keys(o, {{0, 0, 0}, {1, 1, 0}, {0, 0, -20}});
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &o, true);

    EXPECT_TRUE(o.DrawTrajectory(view_, true));
    ASSERT_EQ(kernel->TrajectoryLines().size(), 1u);
    const SGarnetVertexOverlay& line = kernel->TrajectoryLines()[0];
    // The line keeps its segment to the key behind the camera; the key list below drops that key.
    EXPECT_EQ(line.vertices.size(), 4u) << "two straight segments, two ends each";
    EXPECT_EQ(line.vertices[1].Position()[0], 1.0f);
    EXPECT_EQ(line.color, CRGBAColor(1.0f, 128.0f / 255.0f, 0.0f, 1.0f)) << "the family colour";
    ASSERT_EQ(kernel->TrajectoryHandles().size(), 1u);
    const SGarnetVertexOverlay& keys = kernel->TrajectoryHandles()[0];
    EXPECT_EQ(keys.color, CRGBAColor(0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_EQ(keys.vertices.size(), 2u) << "the key behind the camera is left out";
    EXPECT_EQ(keys.vertices[1].Position()[1], 1.0f);
    EXPECT_EQ(Handle(o, 2)->visible, 0);
    EXPECT_EQ(Count(kKey), 0) << "nothing is filled into the 2-D view";

    // A locked trajectory marks its handles and shows no keys.
    kernel->ClearOverlays();
    C3dObject::SetObjectFlags(0x40000000, &o, true);
    EXPECT_TRUE(o.DrawTrajectory(view_, true));
    EXPECT_TRUE(kernel->TrajectoryHandles().empty());
    EXPECT_EQ(Handle(o, 0)->marker, 1);
    EXPECT_EQ(kernel->TrajectoryLines().size(), 1u);
    CGarnetContext::Release();
}

// The origin point one unit to the right is pixel (40, 20) and the centre is (30, 20): 11 pixels
// in one row.
TEST_F(TrajectoryDrawTest, TheOriginLineRunsFromTheOriginPointToTheCentre)
{
    CTestObject o;
    o.GetTransform().originMatrix.m[3][0] = 1.0;
    o.GetTransform().validBits = 0x3F;
    EXPECT_EQ(o.DrawOrigin(view_), kNoErr);
    // The draw must leave the valid bits cleared, which is why they were all set to 0x3F
    // beforehand.
    EXPECT_EQ(o.GetTransform().validBits, 0u);
    for (int x = 30; x <= 40; ++x)
        EXPECT_EQ(Px(x, 20), kLine) << x;
    EXPECT_EQ(Count(kLine), 11);
}

TEST_F(TrajectoryDrawTest, TheAppCompanionPlacesTheOriginHandleAtTheFrameOrigin)
{
    C3dObject::sDefaultCompanionCreator = &CQuarn3dObjectUI::Create;
    WithCamera(false);
    CTestObject o;
    o.GetTransform().mainMatrix.m[3][0] = 1.0;
    o.GetTransform().mainMatrix.m[3][1] = 1.0;
    o.GetTransform().validBits = 0;
    auto& ui = *static_cast<CQuarn3dObjectUI*>(o.Companion());
    EXPECT_EQ(o.DrawOrigin(view_), kNoErr);
    // The object at (1, 1) is pixel (40, 10), which is the top left corner of this handle, whereas
    // a key handle is centred on its pixel.
    EXPECT_EQ(ui.GetOriginHandle()->rect, CiRect(10, 40, 12, 42));
    EXPECT_EQ(ui.GetOriginHandle()->visible, 1);
    EXPECT_EQ(ui.GetOriginHandle()->belowGround, 0);

    // Half a unit down is row 25, still inside the 40 rows, so visibility and belowGround are
    // shown to be independent.
    o.GetTransform().mainMatrix.m[3][1] = -0.5;
    o.GetTransform().validBits = 0;
    EXPECT_EQ(o.DrawOrigin(view_), kNoErr);
    EXPECT_EQ(ui.GetOriginHandle()->visible, 1);
    EXPECT_EQ(ui.GetOriginHandle()->belowGround, 1) << "in view, below the ground";
    o.GetTransform().mainMatrix.m[3][1] = 1.0;

    o.GetTransform().mainMatrix.m[3][2] = -30.0;   // behind the camera
    o.GetTransform().validBits = 0;
    EXPECT_EQ(o.DrawOrigin(view_), kNoErr);
    EXPECT_EQ(ui.GetOriginHandle()->visible, 0);
    EXPECT_EQ(ui.GetOriginHandle()->belowGround, 0) << "behind the camera, but at height 1";
    view_.handlesSuppressed = 1;
    // Back in front of the camera the handle would be visible again; it stays hidden because the
    // suppressed draw does not update it.
    o.GetTransform().mainMatrix.m[3][2] = 0.0;
    o.GetTransform().validBits = 0;
    EXPECT_EQ(o.DrawOrigin(view_), kNoErr);
    EXPECT_EQ(ui.GetOriginHandle()->visible, 0) << "a view that suppresses handles leaves it";
}

}  // namespace

TEST_F(TrajectoryDrawTest, TangentHandlesAndTheFollowerRibbonOnlyOnCurvedSegments)
{
    CGarnetContext::Release();
    CGarnetContext* kernel = CGarnetContext::Context();
    ASSERT_NE(kernel, nullptr);
    // Counts are line ends, two per segment: a straight stretch has 2, a curved one 20 pieces and
    // so 40. Two tangents add 4 ends in a list of their own. The ribbon adds 2 x 51 = 102 to the
    // line's list, 142 in total.
    const struct {
        const char* what;
        bool curved;
        uint32_t flags;
        size_t lineEnds;
        size_t tangentEnds;
    } cases[] = {
        {"straight, both aids asked", false, 0x300, 2, 0},
        {"curved, no aids", true, 0, 40, 0},
        {"curved, tangents", true, 0x200, 40, 4},
        // 20 samples: two rails each, a rung at every other one and the closing rung.
        {"curved, ribbon", true, 0x100, 40 + 2 * (40 + 10 + 1), 0},
    };
    for (const auto& c : cases) {
        kernel->ClearOverlays();
        CTestObject o;
        Keys(o, {{0, 0, 0}, {4, 0, 0}}, c.curved);
        C3dObject::SetObjectFlags(c.flags, &o, true);
        EXPECT_TRUE(o.DrawTrajectory(view_, false)) << c.what;
        const auto& lists = kernel->TrajectoryLines();
        // Tangents need a second list because they have another colour; the ribbon shares the list
        // of the line.
        ASSERT_EQ(lists.size(), c.tangentEnds ? 2u : 1u) << c.what;
        EXPECT_EQ(lists[0].vertices.size(), c.lineEnds) << c.what;
        if (!c.tangentEnds)
            continue;
        EXPECT_EQ(lists[1].vertices.size(), c.tangentEnds) << c.what;
        EXPECT_EQ(lists[1].color, CRGBAColor(0.0f, 0.45f, 0.4f, 1.0f));
        // From the first key along its outgoing tangent.
        EXPECT_EQ(lists[1].vertices[0].Position()[0], 0.0f);
        EXPECT_GT(lists[1].vertices[1].Position()[0], 0.0f);
    }
    // The ribbon's rails run 0.15 beside the curve.
    kernel->ClearOverlays();
    CTestObject o;
    Keys(o, {{0, 0, 0}, {4, 0, 0}}, true);
    C3dObject::SetObjectFlags(0x100, &o, true);
    EXPECT_TRUE(o.DrawTrajectory(view_, false));
    // Index 40 is the first vertex after the curve's own 40 ends. The curve runs along the x axis,
    // so the distance from it is measured in y and z.
    const float* rail = kernel->TrajectoryLines()[0].vertices[40].Position();
    EXPECT_NEAR(std::hypot(rail[1], rail[2]), 0.15f, 1e-5f);
    CGarnetContext::Release();

    // The 2-D view draws the tangent handles in the context colour 30566.
    CTestObject flat;
    Keys(flat, {{0, 0, 0}, {2, 1, 0}, {4, 0, 0}}, true);
    C3dObject::SetObjectFlags(0x200, &flat, true);
    EXPECT_TRUE(flat.DrawTrajectory2D(view_, false));
    // 30566 is 0x007766, found in the image with full alpha. The check after it shows that the
    // view's own colour is put back.
    EXPECT_GT(Count(0xFF007766u), 0);
    EXPECT_EQ(view_.currentColour, 0xFFFFFFu);
}
