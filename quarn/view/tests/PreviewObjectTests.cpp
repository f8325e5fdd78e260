#include "quarn/view/PreviewObject.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/ui/Element.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class PreviewObjectTest : public PooledTest {
protected:
    std::vector<C3dBase*> Entries()
    {
        C3dBaseSpoolTable& table = preview_.ObjectTable();
        CHolder hold(&table);
        std::vector<C3dBase*> out;
        for (uint32_t i = 0; i < table.Used(); ++i)
            out.push_back(*table[i]);
        return out;
    }
    void Fill(std::initializer_list<C3dObject*> objects)
    {
        C3dBaseSpoolTable& table = preview_.ObjectTable();
        CHolder hold(&table, true, true);
        for (C3dObject* o : objects)
            ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(o), 1));
    }

    CPreviewObject preview_;
};

// A material that counts its deletions, held by the test as well.
struct SHeldMaterial {
    SHeldMaterial() { material->Reference(); }
    ~SHeldMaterial()
    {
        if (material->Unreference())
            delete material;
    }
    CTestMaterial* material = new CTestMaterial;
};

} // namespace

TEST_F(PreviewObjectTest, AddObjectTreeCountsEveryObjectVisitedAndKeepsEachOnce)
{
    CTestObject group("grou"), left, right;
    ASSERT_EQ(group.AddChild(&left), 0);
    ASSERT_EQ(group.AddChild(&right), 0);
    EXPECT_EQ(preview_.AddObjectTree(&group, true), 3u);
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{&left, &right, &group}));
    // Visited again, already in the table: counted, not added.
    EXPECT_EQ(preview_.AddObjectTree(&group, false), 1u);
    EXPECT_EQ(Entries().size(), 3u);

    // Descendants are walked whatever their attributes: a hidden child is left out of the
    // group's expansion but reached as a descendant.
    CTestObject parent, hidden;
    ASSERT_EQ(parent.AddChild(&hidden), 0);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &hidden, true);
    EXPECT_EQ(preview_.AddObjectTree(&parent, true), 2u);
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{&left, &right, &group, &parent, &hidden}));
    EXPECT_EQ(preview_.AddObjectTree(nullptr, true), 0u);
}

TEST_F(PreviewObjectTest, ReplacePreviewedSwapsTheLastTwoEntriesForTheListAndRestarts)
{
    CTestObject ground, oldShape, oldLight, shape, group("grou"), member;
    ASSERT_EQ(group.AddChild(&member), 0);
    Fill({&ground, &oldShape, &oldLight});
    C3dRaytracePreview& render = preview_.RaytracePreview();
    render.rowCursor = 40;
    render.stopRequest = 1;

    C3dObjectTable list;
    ASSERT_TRUE(list.Grow(static_cast<C3dObject*>(&shape), 1));
    ASSERT_TRUE(list.Grow(static_cast<C3dObject*>(&group), 1));
    ASSERT_TRUE(list.Grow(static_cast<C3dObject*>(&ground), 1));
    preview_.ReplacePreviewed(list);
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{&ground, &shape, &member, &group}));
    EXPECT_EQ(render.renderPending, 1);
    EXPECT_EQ(render.rowCursor, 0u);
    EXPECT_EQ(render.stopRequest, 0);
    EXPECT_EQ(render.blockSize, render.startBlockSize);

    // A table of one entry loses it.
    CPreviewObject single;
    {
        CHolder hold(&single.ObjectTable(), true, true);
        ASSERT_TRUE(single.ObjectTable().Grow(static_cast<C3dBase*>(&ground), 1));
    }
    single.ReplacePreviewed(C3dObjectTable());
    EXPECT_EQ(single.ObjectTable().Used(), 0u);
}

TEST_F(PreviewObjectTest, TheTargetsMaterialReachesVisibleMembersOfATargetGroup)
{
    SHeldMaterial oldOne, newOne;
    CTestObject group("grou"), sub("grou"), visible, hidden, deep;
    for (C3dObject* o : {static_cast<C3dObject*>(&group), static_cast<C3dObject*>(&sub),
                         static_cast<C3dObject*>(&visible), static_cast<C3dObject*>(&hidden),
                         static_cast<C3dObject*>(&deep)})
        o->SetMaterial(oldOne.material);
    ASSERT_EQ(group.AddChild(&visible), 0);
    ASSERT_EQ(group.AddChild(&hidden), 0);
    ASSERT_EQ(group.AddChild(&sub), 0);
    ASSERT_EQ(sub.AddChild(&deep), 0);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &hidden, true);

    EXPECT_EQ(preview_.AttachToTarget(newOne.material), kNoErr);  // no target
    EXPECT_EQ(group.Material(), oldOne.material);

    preview_.SetTarget(&group);
    EXPECT_EQ(preview_.AttachToTarget(newOne.material), kNoErr);
    EXPECT_EQ(group.Material(), newOne.material);
    EXPECT_EQ(visible.Material(), newOne.material);
    EXPECT_EQ(deep.Material(), newOne.material);
    EXPECT_EQ(hidden.Material(), oldOne.material);

    // A target that is no group changes alone.
    CTestObject single, child;
    ASSERT_EQ(single.AddChild(&child), 0);
    preview_.SetTarget(&single);
    EXPECT_EQ(preview_.AttachToTarget(oldOne.material), kNoErr);
    EXPECT_EQ(single.Material(), oldOne.material);
    EXPECT_EQ(child.Material(), nullptr);
}

TEST_F(PreviewObjectTest, TheImageElementsProcedureMarksItsPreviewForARefresh)
{
    CElement element(CElemCreate(CiRect(0, 0, 8, 8), true, true, false, "preview"));
    CElement other(CElemCreate(CiRect(0, 0, 8, 8), true, true, false, "other"));
    CElement* hit = nullptr;
    const C2iVector point;
    const CCFEntryParms message;
    {
        CPreviewObject preview;
        preview.SetImageElement(&element);
        EXPECT_EQ(element.TCustom(), &CPreviewObject::RefreshProcedure);
        EXPECT_EQ(preview.RefreshPending(), 0);
        EXPECT_EQ(CPreviewObject::RefreshProcedure(&element, hit, point, message), kStatusHandled);
        EXPECT_EQ(preview.RefreshPending(), 1);
        // Another element given the procedure shows no preview.
        other.SetCustom(&CPreviewObject::RefreshProcedure);
        EXPECT_EQ(CPreviewObject::RefreshProcedure(&other, hit, point, message), kNoErr);
    }
    // The preview went first: its element's procedure finds nothing to mark.
    EXPECT_EQ(CPreviewObject::RefreshProcedure(&element, hit, point, message), kNoErr);
}

#include <chrono>
#include <thread>

#include "quarn/render/PreviewRender.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

// The scene's colour, counted, and (when asked) a render asked for from inside the pass, as a
// handler that the yield test dispatches would.
struct SPreviewHostProbe {
    int32_t rays = 0;
    CPreviewObject* reenter = nullptr;
    int32_t reentryResult = -1;
    bool slow = false;
};
SPreviewHostProbe gPreviewHostProbe;

void PreviewHostShading(SRay& ray)
{
    ++gPreviewHostProbe.rays;
    if (gPreviewHostProbe.slow)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ray.color.SetRGB(0.2f, 0.4f, 0.6f);
    if (CPreviewObject* preview = gPreviewHostProbe.reenter) {
        gPreviewHostProbe.reenter = nullptr;
        gPreviewHostProbe.reentryResult = preview->RenderPreview(nullptr, CiRect(0, 0, 8, 8), 0);
    }
}

class PreviewObjectRenderTest : public RenderImageTest {
protected:
    void SetUp() override
    {
        RenderImageTest::SetUp();
        gPreviewHostProbe = SPreviewHostProbe();
        preview_ = std::make_unique<CPreviewObject>();
        image_ = MakeImage(8, 8, 0x00ABCDEFu);
        preview_->SetImage(image_.get());
        preview_->RaytracePreview().Prepare(8, 8);
    }
    void TearDown() override
    {
        preview_.reset();
        image_.reset();
        RenderImageTest::TearDown();
    }
    std::unique_ptr<CPreviewObject> preview_;
    std::unique_ptr<CImage> image_;
    CScopedShading shading_{PreviewHostShading, nullptr};
};

TEST_F(PreviewObjectRenderTest, NothingPendingReturnsAtOnceAndLeavesTheImageAlone)
{
    const std::vector<uint32_t> before = Pixels(*image_);
    EXPECT_EQ(preview_->RenderPreview(nullptr, CiRect(0, 0, 8, 8), 0), kNoErr);
    EXPECT_EQ(Pixels(*image_), before);
    EXPECT_EQ(gPreviewHostProbe.rays, 0);
}

TEST_F(PreviewObjectRenderTest, PreviewsFollowTheDocumentsFlagsWithoutItsPerRenderOptions)
{
    struct SCase {
        uint32_t document, preview;
    } cases[] = {
        {0xFFFFFFFFu, 0xFFF803FFu},            // bits 10 to 18 cleared, bit 19 (post gamma) kept
        {0x400u | 0x80000u, 0x80000u},
        {kRenderAntialias | kRenderDither, 0},  // no antialiasing, no dither
    };
    for (const SCase& c : cases) {
        preview_->SetDocumentRenderFlags(c.document);
        preview_->RaytracePreview().Restart(1);
        EXPECT_EQ(preview_->RenderPreview(nullptr, CiRect(0, 0, 8, 8), 0), kNoErr);
        ASSERT_NE(preview_->RaytraceParm().settings, nullptr);
        EXPECT_EQ(preview_->RaytraceParm().settings->options, c.preview) << std::hex << c.document;
    }
    // The picture is complete: every block corner holds its sample.
    EXPECT_EQ(Pixels(*image_)[0], 0x80336699u);
    EXPECT_EQ(preview_->RaytracePreview().renderPending, 0);
}

TEST_F(PreviewObjectRenderTest, ABudgetRendersOneSliceAndAMissingImageIsAnError)
{
    preview_->RaytracePreview().mode = 1;  // a pixel per block: many blocks
    preview_->RaytracePreview().Restart(1);
    gPreviewHostProbe.slow = true;  // 64 pixels take longer than a tick
    EXPECT_EQ(preview_->RenderPreview(nullptr, CiRect(0, 0, 8, 8), 1), kStatusCancelled);
    EXPECT_LT(gPreviewHostProbe.rays, 64);
    EXPECT_EQ(preview_->RaytracePreview().renderPending, 1);
    preview_->SetImage(nullptr);
    EXPECT_EQ(preview_->RenderPreview(nullptr, CiRect(0, 0, 8, 8), 0), kErrOutOfMemory);
}

TEST_F(PreviewObjectRenderTest, ARenderAskedForDuringThePassWaitsForIt)
{
    preview_->RaytracePreview().Restart(1);
    gPreviewHostProbe.reenter = preview_.get();
    EXPECT_EQ(preview_->RenderPreview(nullptr, CiRect(0, 0, 8, 8), 0), kNoErr);
    EXPECT_EQ(gPreviewHostProbe.reentryResult, kStatusCancelled);
    EXPECT_FALSE(preview_->IsRendering());
    // The corners of four 4 x 4 blocks: 4 in the image, once each, and 7 beyond it.
    EXPECT_EQ(gPreviewHostProbe.rays, 4 + 7);
}

// The sized set-up makes the preview's image and frames the view camera for it; camera and
// object changes frame again for the same size.
TEST_F(PreviewObjectRenderTest, SetupFramesTheViewForTheImageSizeAndChangesFrameAgain)
{
    CPreviewObject preview;
    ASSERT_EQ(preview.SetupScene(64, 48, false), kNoErr);
    ASSERT_NE(preview.Image(), nullptr);
    EXPECT_EQ(preview.Image()->UnitsPerRow(), 64u);
    EXPECT_EQ(preview.Image()->TotalRows(), 48u);
    const auto eyeOf = [&preview] {
        const C34Matrix& f = preview.Viewgrid().frame;
        return C3dVector(f.m[3][0], f.m[3][1], f.m[3][2]);
    };
    const auto expectEye = [](const C3dVector& eye, double x, double y, double z) {
        EXPECT_NEAR(eye.x, x, 1e-9);
        EXPECT_NEAR(eye.y, y, 1e-9);
        EXPECT_NEAR(eye.z, z, 1e-9);
    };
    // The origin's place is measured along the camera's axes, turned -45 degrees in yaw: it
    // stands off its frame at (-z sin 45, y, z cos 45) and looks at the shown object.
    const double s = std::sqrt(0.5);
    // Nothing shown: the standard place; the render is prepared from the same frame.
    expectEye(eyeOf(), 5.596194077713 * s, 2.25, -5.596194077713 * s);
    expectEye(preview.RaytracePreview().eye, 5.596194077713 * s, 2.25, -5.596194077713 * s);
    const C3dViewgrid& view = preview.Viewgrid();
    EXPECT_EQ(view.projectionFlags, 0x0e000000);
    EXPECT_DOUBLE_EQ(view.panoramaScale, 64.0 / 48.0);
    EXPECT_NEAR(view.viewPlaneWidth / view.viewPlaneHeight, 64.0 / 48.0, 1e-6);
    EXPECT_DOUBLE_EQ(preview.RaytracePreview().pixelWidth, view.viewPlaneWidth / 64.0);

    // A shown sphere (2.5 across): the reset camera stands 1.8 x 2.5 before it.
    ASSERT_EQ(preview.SetPreviewShape(FourCC("psph"), nullptr), kNoErr);
    ASSERT_EQ(preview.ResetViewCamera(0), kNoErr);
    ASSERT_EQ(preview.RefreshLighting(), kNoErr);
    expectEye(eyeOf(), 4.5 * s, 1.3, -4.5 * s);
    // The own camera becomes the view.
    preview.cameraOffsets[0] = 3.0;
    preview.ChooseCamera(true);
    EXPECT_NEAR(eyeOf().x, 3.0 + 4.5 * s, 1e-9);
    EXPECT_EQ(preview.FramedWidth(), 64);

    // The own image follows a new size; a preview without one has nothing to resize.
    ASSERT_EQ(preview.ResizeImage(32, 24), kNoErr);
    EXPECT_EQ(preview.Image()->UnitsPerRow(), 32u);
    EXPECT_EQ(preview.Image()->TotalRows(), 24u);
    EXPECT_EQ(preview.FramedWidth(), 32) << "the view follows the new size";
    EXPECT_EQ(preview.FramedHeight(), 24);
    EXPECT_DOUBLE_EQ(preview.RaytracePreview().pixelWidth, preview.Viewgrid().viewPlaneWidth / 32.0);
    EXPECT_EQ(CPreviewObject().ResizeImage(32, 24), kErrInvalidParameter);

    // A host's image takes the own image's place, and the preview is readied for its size.
    preview.SetImage(image_.get());
    EXPECT_EQ(preview.Image(), image_.get());
    ASSERT_EQ(PrepareNanoPreview(preview), kNoErr);
    EXPECT_EQ(uint32_t(preview.FramedWidth()), image_->UnitsPerRow());
    EXPECT_EQ(uint32_t(preview.FramedHeight()), image_->TotalRows());
    EXPECT_DOUBLE_EQ(preview.RaytracePreview().pixelWidth, preview.Viewgrid().viewPlaneWidth / image_->UnitsPerRow());
    preview.SetImage(nullptr);
    EXPECT_EQ(PrepareNanoPreview(preview), kErrOutOfMemory) << "no image";
}

}  // namespace
