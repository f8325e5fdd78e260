/*
 * Draws paths of up to three vertices onto a 40 x 40 image and into the kernel's overlay lists,
 * then checks the pixels, the trajectory handles and the preview ribbon. The vertices and the
 * closed flag are set first, then BuildTrajectoryHandles() makes the handles, and the wireframe
 * draw gives them their place and visibility. Tests that build handles clear them before the path
 * goes out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fulcrum/core/MemPool.h"
#include "garnet/kernel/GarnetContext.h"
#include "quarn/edit/GrabHandle.h"
#include "quarn/scene/GrabHandleManager.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/edit/Quarn3dObjectUI.h"
#include "quarn/view/tests/OrthoDrawFixture.h"

namespace {

constexpr uint32_t kPathDrawBack = 0xFF000000u;

// The tests cast Companion() to CQuarn3dPathUI without a check, which is valid only because this
// factory creates that type.
C3dObjectUI* NewPathDrawCompanion() { return NewOrNull_<CQuarn3dPathUI>(); }

// A 40 x 40 orthographic view, 10 pixels per unit, y up, the origin in the middle.
class PathDrawTest : public OrthoDrawFixture {
protected:
    void SetUp() override { SetUpView(40, 10.0f, kPathDrawBack); }

    // Lit pixels within 2 of the view point of (x, y).
    int LitNear(double x, double y)
    {
        // Image rows run downwards, so y is subtracted. The point (-0.5, 0) becomes pixel (15,
        // 20), and the 5 x 5 window covers columns 13 to 17 and rows 18 to 22.
        const int cx = 20 + int(x * 10), cy = 20 - int(y * 10);
        int n = 0;
        for (int j = cy - 2; j <= cy + 2; ++j)
            for (int i = cx - 2; i <= cx + 2; ++i)
                n += PixelAt(image_.get(), i, j) != kPathDrawBack;
        return n;
    }

    static void AddVertices(C3dPath& path, std::initializer_list<C3dVector> points)
    {
        for (const C3dVector& p : points) {
            CPathVertex v(p);
            v.flags = 0;
            // Index -1 adds the vertex at the end, so handle 2 belongs to the third point. A
            // failed ASSERT leaves only this helper, and the calling test goes on.
            ASSERT_EQ(path.SetVertex(v, -1), 0);
        }
    }

};

} // namespace

TEST_F(PathDrawTest, ClosedPathsDrawTheirClosingSegmentAndPlaceTheirHandles)
{
    for (bool closed : {false, true}) {
        // Both passes share one image, so the pixels of the open path must go before the closed
        // one is drawn.
        Fill(image_.get(), {kPathDrawBack});
        CQuarn3dPath path(&NewPathDrawCompanion);
        ASSERT_TRUE(path.IsValid());
        AddVertices(path, {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}});
        path.SetPathFlags(C3dPath::kClosed, closed);
        auto& ui = static_cast<CQuarn3dPathUI&>(*path.Companion());
        // The handles must exist before the draw, which fills in their rectangles and flags.
        ASSERT_EQ(ui.BuildTrajectoryHandles(), 0);
        ASSERT_EQ(ui.VertexHandles().Used(), 3u);
        ASSERT_TRUE(path.DrawWireframe(draw_, 0, false, true));
        EXPECT_GT(LitNear(0, -1), 0) << closed << ": the first segment";
        // The closing side runs from (0, 1) back to (-1, -1) and passes through (-0.5, 0), a point
        // that neither of the other two sides comes near.
        EXPECT_EQ(LitNear(-0.5, 0) > 0, closed) << closed << ": the closing segment";
        EXPECT_FALSE(path.IsVertexTableHeld());
        for (uint32_t i = 0; i < 3; ++i) {
            const auto* h = static_cast<const CTrajectoryHandle*>(ui.VertexHandles().Handle(i));
            EXPECT_EQ(h->visible, 1) << closed << " " << i;
            EXPECT_EQ(h->rect.right - h->rect.left, 2);
        }
        // The vertex (0, 1) falls on pixel (20, 10), which is the left top corner of its handle's
        // rectangle and not the centre.
        const auto* top = static_cast<const CTrajectoryHandle*>(ui.VertexHandles().Handle(2));
        EXPECT_EQ(top->rect.left, 20);
        EXPECT_EQ(top->rect.top, 10);
        EXPECT_EQ(top->belowGround, 0) << "above the ground";
        EXPECT_EQ(static_cast<const CTrajectoryHandle*>(ui.VertexHandles().Handle(0))->belowGround, 1)
            << "below the ground";
        ui.ClearTrajectoryHandles();
    }
}

TEST_F(PathDrawTest, OneVertexOrHiddenDrawsNothing)
{
    CQuarn3dPath one(&NewPathDrawCompanion);
    AddVertices(one, {{0, 0, 0}});
    auto& ui = static_cast<CQuarn3dPathUI&>(*one.Companion());
    ASSERT_EQ(ui.BuildTrajectoryHandles(), 0);
    // One vertex counts as a successful draw that lights nothing and leaves its handle invisible,
    // whereas a path without vertices, or a hidden one, returns false.
    EXPECT_TRUE(one.DrawWireframe(draw_, 0, false, true));
    EXPECT_EQ(LitNear(0, 0), 0);
    EXPECT_EQ(static_cast<const CTrajectoryHandle*>(ui.VertexHandles().Handle(0))->visible, 0);
    ui.ClearTrajectoryHandles();

    CQuarn3dPath none(&NewPathDrawCompanion);
    EXPECT_FALSE(none.DrawWireframe(draw_, 0, false, true)) << "no vertex table";
    CQuarn3dPath hidden(&NewPathDrawCompanion);
    AddVertices(hidden, {{-1, 0, 0}, {1, 0, 0}});
    C3dObject::SetObjectFlags(0x8, &hidden, true);
    EXPECT_FALSE(hidden.DrawWireframe(draw_, 0, false, false));
    EXPECT_EQ(LitNear(0, 0), 0);
}

TEST_F(PathDrawTest, ThePreviewGetsTheRibbonAndTheVertexPoints)
{
    // Releasing the shared context here and again at the end keeps overlays from passing between
    // this test and others.
    CGarnetContext::Release();
    CGarnetContext* kernel = CGarnetContext::Context();
    ASSERT_NE(kernel, nullptr);
    for (bool closed : {false, true}) {
        kernel->ClearOverlays();
        CQuarn3dPath path(&NewPathDrawCompanion);
        AddVertices(path, {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}});
        path.SetPathFlags(C3dPath::kClosed, closed);
        auto& ui = static_cast<CQuarn3dPathUI&>(*path.Companion());
        ASSERT_EQ(ui.BuildTrajectoryHandles(), 0);
        C3dObject::SetObjectFlags(C3dObject::kSelected, &path, true);
        path.DrawPreviewPath(&draw_);
        EXPECT_FALSE(path.IsVertexTableHeld());
        // 20 steps a segment, each two rails and every other one a rung.
        const uint32_t segments = closed ? 3 : 2;
        ASSERT_EQ(kernel->TrajectoryLines().size(), 1u);
        const SGarnetVertexOverlay& lines = kernel->TrajectoryLines()[0];
        EXPECT_EQ(lines.color, CRGBAColor(1.0f, 0.0f, 0.0f, 1.0f)) << "selected: red";
        // 20 steps with two rails of 2 vertices make 80, and 10 rungs of 2 make 20, so a segment
        // has 100: 200 for the open path and 300 for the closed one.
        EXPECT_EQ(lines.vertices.size(), 100u * segments) << closed;
        // The first rail of the first segment runs 0.15 beside it.
        const float* p = lines.vertices[0].Position();
        // The first segment runs along x at y = -1, z = 0, so the offset of the rail lies in y and
        // z. Only its length is checked, not its direction.
        EXPECT_NEAR(std::hypot(p[1] + 1.0f, p[2]), 0.15f, 1e-6f);
        ASSERT_EQ(kernel->TrajectoryHandles().size(), 1u);
        EXPECT_EQ(kernel->TrajectoryHandles()[0].vertices.size(), 3u);
        EXPECT_EQ(kernel->TrajectoryHandles()[0].color, CRGBAColor(0.0f, 0.0f, 1.0f, 1.0f));
        ui.ClearTrajectoryHandles();
    }
    // Without a view (the overlay pass) and unselected: the ribbon alone.
    kernel->ClearOverlays();
    CQuarn3dPath path(&NewPathDrawCompanion);
    AddVertices(path, {{-1, -1, 0}, {1, -1, 0}});
    path.DrawOverlay(CGarnetRenderStyle(), 0);
    EXPECT_EQ(kernel->TrajectoryLines().size(), 1u);
    EXPECT_TRUE(kernel->TrajectoryHandles().empty());
    CQuarn3dPath one(&NewPathDrawCompanion);
    AddVertices(one, {{0, 0, 0}});
    // Without this the ribbon of the two-vertex path would still be listed, and the check that a
    // single vertex gives no ribbon would fail.
    kernel->ClearOverlays();
    one.DrawPreviewPath(&draw_);
    EXPECT_TRUE(kernel->TrajectoryLines().empty());
    CGarnetContext::Release();
}
