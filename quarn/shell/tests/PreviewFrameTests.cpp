/*
 * Drives RenderPreviewFrame and its helpers without a window or a graphics kernel, through a host
 * that answers from plain fields and records what it is asked to do. A test sets the host's
 * fields, renders the fixture's document and compares the recorded steps, planes, colours or
 * counters. The frame state lives beside the host and carries over from one frame to the next, so
 * a test that renders twice also checks what the second frame leaves out. The clipping helpers are
 * pure calculations and are tested without a document.
 */
#include "quarn/shell/PreviewFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/view/PreviewScreen.h"
#include "quarn/scene/tests/DocumentFixture.h"
#include "quarn/sky/3dSky.h"

namespace {

// Records every step of the frame by name.
class CPreviewFrameTestHost : public CPreviewFrameHost {
public:
    bool PreviewVisible() override { return visible; }
    bool AutomaticClipping() override { return automatic; }
    uint32_t BackgroundColor() override { return background; }
    const C34Matrix& ViewMatrix() override { return view; }
    // Left at false, so whether the follow-up runs in these tests depends on the quick argument
    // alone.
    bool FollowUpSuppressed() override { return false; }
    void UpdatePreviewCamera() override { steps.push_back("camera"); }
    int32_t MakeKernelCamera() override { return 0; }
    void SetKernelPlanes(double n, double f) override
    {
        nearPlane = n;
        farPlane = f;
    }
    void SetKernelCameraPlacement(const C3dVector&, const C3dVector&) override {}
    void BeginCameraRender() override { steps.push_back("begin"); }
    void EndCameraRender() override { steps.push_back("end"); }
    // Appended rather than overwritten, so the number of entries tells how often a colour was
    // sent. The ambient light below keeps just the latest value.
    void SetClearColor(float r, float g, float b, float a) override { clears.push_back({r, g, b, a}); }
    void SetAmbientLight(float r, float g, float b, float a) override { ambient = {r, g, b, a}; }
    void ResetStates() override {}
    int32_t RenderMode() override { return mode; }
    void RenderLights() override { steps.push_back("lights"); }
    void EndRenderLights() override { steps.push_back("endlights"); }
    void OpaquePass() override { steps.push_back("opaque"); }
    void TransparentPass() override { steps.push_back("transparent"); }
    void EndRenderPass() override { steps.push_back("endpass"); }
    void ClearFrameObjects() override {}
    bool FrameObjectsEmpty() override { return false; }
    void SetUpLights(bool) override {}
    void HandLightsToKernel() override {}
    // The backdrop, overlay and editing aid calls are counted and not put among the steps, so the
    // exact step lists below do not depend on them.
    void RebuildSkyBackdrop() override { ++backdrops; }
    void DrawBackground(const C3dVector&, double) override { steps.push_back("background"); }
    int32_t DrawObjects() override
    {
        // Recorded before the code is returned, so a failing draw still appears, as the last step.
        steps.push_back("draw");
        return drawCode;
    }
    void DrawOverlays() override { ++overlays; }
    void AddEditingAids(C3dObject*) override { ++aids; }
    void RunFollowUp() override { steps.push_back("followup"); }

    bool visible = true;
    bool automatic = false;
    uint32_t background = 0x336699;
    C34Matrix view;
    int32_t mode = 0;
    int32_t drawCode = 0;
    double nearPlane = 0.0;
    double farPlane = 0.0;
    int aids = 0;
    int overlays = 0;
    int backdrops = 0;
    std::vector<float> ambient;
    std::vector<std::string> steps;
    std::vector<std::vector<float>> clears;
};

class PreviewFrameTest : public SceneDocumentTest {
protected:
    // The sphere is moved before the spools are rebuilt, so the rebuild sees it in its final
    // place. The EXPECTs do not stop the test, and the pointer is returned even after a failure.
    C3dSphere* AddSphere(double z)
    {
        auto* sphere = NewValidEntity<C3dSphere>();
        EXPECT_EQ(doc_->Database()->Add(sphere), kNoErr);
        (void)sphere->OffsetPosition(C3dVector(0, 0, z), false, false);
        EXPECT_EQ(doc_->RebuildSpools(false), kNoErr);
        return sphere;
    }

    CPreviewFrameTestHost host_;
    SPreviewFrameState state_;
};

TEST(PreviewFrameClipping, KernelPlanesFromTheRange)
{
    // The near results fit half the incoming value with a floor of 0.5: 10 gives 5, while 0.5
    // gives 0.25 and is raised to 0.5. The far plane is kept at least one unit from zero on its
    // own side, so 0.4 becomes 1 and -0.25 becomes -1.
    struct {
        double nearIn, farIn, nearOut, farOut;
    } cases[] = {
        {0.5, 2000.0, 0.5, 2000.0},  // the fixed range
        {10.0, 40.0, 5.0, 40.0},     // near halved
        {0.2, 0.4, 0.5, 1.0},        // far within one unit of the camera plane
        {-3.0, -0.25, 0.5, -1.0},    // ... behind it keeps its sign
    };
    for (const auto& c : cases) {
        const SPreviewClipping planes = KernelCameraPlanes({c.nearIn, c.farIn});
        EXPECT_DOUBLE_EQ(planes.nearPlane, c.nearOut) << c.nearIn;
        EXPECT_DOUBLE_EQ(planes.farPlane, c.farOut) << c.farIn;
    }
}

TEST(PreviewFrameClipping, AutomaticRangeIsTheDepthOfTheBoundsCorners)
{
    C34Matrix view;
    view.m[3][2] = 10.0;  // the scene 10 units in front of the camera
    // Depths run from -3 to 5 in the scene; moved by the view's 10 they become 7 and 15, the
    // automatic range expected below. This is the range before the kernel's halving of the near
    // plane.
    const SBoundingBox box{{-1, -2, -3}, {1, 2, 5}};
    const SPreviewClipping fixed = PreviewClippingRange(&box, view, false);
    EXPECT_DOUBLE_EQ(fixed.nearPlane, 0.5);
    EXPECT_DOUBLE_EQ(fixed.farPlane, 2000.0);
    const SPreviewClipping automatic = PreviewClippingRange(&box, view, true);
    EXPECT_DOUBLE_EQ(automatic.nearPlane, 7.0);
    EXPECT_DOUBLE_EQ(automatic.farPlane, 15.0);
}

TEST_F(PreviewFrameTest, AutomaticClippingFollowsTheSceneAndFixedClippingIgnoresIt)
{
    C3dSphere* sphere = AddSphere(100.0);
    const SBoundingBox box = sphere->WorldBounds();
    host_.automatic = true;
    ASSERT_EQ(RenderPreviewFrame(*doc_, host_, state_, true), kNoErr);
    // Here the near value has passed through both steps, the depth range and then the halving.
    // Taking it from the sphere's own bounds keeps the test independent of its radius.
    EXPECT_DOUBLE_EQ(host_.nearPlane, box.min.z / 2.0);
    EXPECT_DOUBLE_EQ(host_.farPlane, box.max.z);

    host_.automatic = false;
    ASSERT_EQ(RenderPreviewFrame(*doc_, host_, state_, true), kNoErr);
    EXPECT_DOUBLE_EQ(host_.nearPlane, 0.5);
    EXPECT_DOUBLE_EQ(host_.farPlane, 2000.0);
}

TEST_F(PreviewFrameTest, ClearColourIsSentOnlyWhenTheBackgroundChanges)
{
    // Four frames with two colours, each shown twice in a row. The first frame counts as a change
    // because nothing has been sent yet, which makes two sends in all.
    for (uint32_t colour : {0x336699u, 0x336699u, 0xFF0000u, 0xFF0000u}) {
        host_.background = colour;
        ASSERT_EQ(RenderPreviewFrame(*doc_, host_, state_, true), kNoErr);
    }
    ASSERT_EQ(host_.clears.size(), 2u);
    // The top byte of the colour is red and the lowest is blue, each divided by 255, with a fixed
    // alpha of 1.
    EXPECT_EQ(host_.clears[0], (std::vector<float>{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}));
    EXPECT_EQ(host_.clears[1], (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(PreviewFrameTest, PassesByRenderModeAndAFailingDrawLeavesTheCameraRenderOpen)
{
    using Steps = std::vector<std::string>;
    // Modes 0 and 6 draw the objects twice, in an opaque and a transparent pass; mode 2 draws them
    // once with no pass around it. A frame that is not quick adds the follow-up just before the
    // end. In the last case the first draw answers 27, which is returned at once, so none of the
    // closing steps appear.
    struct {
        int32_t mode;
        int32_t drawCode;
        bool quick;
        int32_t result;
        Steps steps;
    } cases[] = {
        {0, 0, true, 0, {"camera", "begin", "background", "lights", "opaque", "draw", "transparent", "draw", "endpass", "endlights", "end"}},
        {6, 0, false, 0, {"camera", "begin", "background", "lights", "opaque", "draw", "transparent", "draw", "endpass", "endlights", "followup", "end"}},
        {2, 0, true, 0, {"camera", "begin", "background", "lights", "draw", "endlights", "end"}},
        {0, 27, true, 27, {"camera", "begin", "background", "lights", "opaque", "draw"}},
    };
    for (const auto& c : cases) {
        host_.steps.clear();
        host_.mode = c.mode;
        host_.drawCode = c.drawCode;
        EXPECT_EQ(RenderPreviewFrame(*doc_, host_, state_, c.quick), c.result) << c.mode;
        EXPECT_EQ(host_.steps, c.steps) << c.mode;
    }
}

TEST_F(PreviewFrameTest, AHiddenWindowGetsNothingAndRootObjectsGetTheirAids)
{
    host_.visible = false;
    EXPECT_EQ(RenderPreviewFrame(*doc_, host_, state_, true), kNoErr);
    EXPECT_TRUE(host_.steps.empty());
    EXPECT_TRUE(host_.clears.empty());

    host_.visible = true;
    AddSphere(0.0);
    C3dSphere* hidden = AddSphere(5.0);
    C3dObject::SetObjectFlags(0x4, hidden, true);
    // The count is compared as a difference, so aids from earlier frames cannot matter.
    const int before = host_.aids;
    ASSERT_EQ(RenderPreviewFrame(*doc_, host_, state_, true), kNoErr);
    // The document's own cameras are root objects as well; the hidden sphere is not counted.
    int roots = 0;
    // Repeats the frame's rule on the object table: entries that are objects, have no parent and
    // lack the 0x4 flag set on the hidden sphere. The cast gives null for other entities, and the
    // test for it comes first.
    for (uint32_t i = 0; i < doc_->ObjectTable().Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*doc_->ObjectTable().Item_(i));
        roots += o && !o->Parent() && !(o->Flags() & 0x4);
    }
    EXPECT_EQ(host_.aids - before, roots);
}

// A captured frame (a wireframe movie's, taken from the preview window) has the scene alone:
// neither the selection's overlays nor the editing aids; they come back with the capture off.
TEST_F(PreviewFrameTest, ACapturedFrameLeavesOutItsOverlays)
{
    AddSphere(0.0);
    CPreviewScreenFrame screen;
    // The current screen is a static pointer and the test's screen is a local object, so the old
    // pointer is put back before the local one goes.
    CPreviewScreenFrame* const saved = CPreviewScreenFrame::sCurrent;
    CPreviewScreenFrame::sCurrent = &screen;
    for (const bool capture : {true, false}) {
        screen.SetCaptureMode(capture);
        host_.aids = host_.overlays = 0;
        ASSERT_EQ(RenderPreviewFrame(*doc_, host_, state_, true), kNoErr);
        EXPECT_EQ(host_.overlays, capture ? 0 : 1) << capture;
        // Overlays come once a frame, but the number of aids depends on the document's root
        // objects, so only their presence is compared.
        EXPECT_EQ(host_.aids > 0, !capture) << capture;
    }
    CPreviewScreenFrame::sCurrent = saved;
}

} // namespace

TEST_F(PreviewFrameTest, TheSkysAmbientLightIsClampedAndAChangedSkyRebuildsItsBackdropOnce)
{
    C3dSky sky;
    sky.SetDefaults();
    sky.AmbientC = C3dColor{0.5f, 0.25f, 1.0f};
    sky.AmbientInt = 3.0;  // more than full: counts as 1
    doc_->SetSky(&sky);
    // The first update rebuilds the backdrop and clears this mark; the second finds it 0 and
    // rebuilds nothing.
    state_.skyChanged = 1;
    UpdatePreviewAmbient(*doc_, host_, state_);
    UpdatePreviewAmbient(*doc_, host_, state_);
    EXPECT_EQ(host_.ambient, (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
    EXPECT_EQ(host_.backdrops, 1);
    EXPECT_EQ(state_.skyChanged, 0);
    sky.AmbientInt = 0.5;
    UpdatePreviewAmbient(*doc_, host_, state_);
    // Half intensity halves the three colour parts and leaves alpha at 1. The mark was already 0,
    // so the ambient light follows the sky without it.
    EXPECT_EQ(host_.ambient, (std::vector<float>{0.25f, 0.125f, 0.5f, 1.0f}));
    // The sky is a local object, so the document must let go of it before the test returns.
    doc_->SetSky(nullptr);
}
