// Bringing a document into a render-ready state and back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/render/BspTree.h"
#include "quarn/render/GridOptimizer.h"
#include "quarn/render/NullOptimizer.h"
#include "quarn/scene/3dDocument.h"

namespace {

// A flat list whose build always fails.
class CFailingBuildOptimizer : public CNullOptimizer {
public:
    // PrepareRender reports this result as kErrOutOfMemory.
    bool Build() override { return false; }
};

// Gives each test a document that has been initialised and prepared, inside a scratch application.
// The application is set up first and torn down last, so it exists for the document's whole life.
class RenderPreparationTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        doc_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(doc_->EngineInit());
        ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    }
    void TearDown() override
    {
        // The document has to go while the application still exists, the reverse of the order in
        // SetUp.
        doc_.reset();
        ScratchApplTest::TearDown();
    }
    SDocSettings& Settings()
    {
        CHolder holder(doc_->GetDocSettings(), true);
        EXPECT_TRUE(holder.IsHeld());
        return *doc_->GetDocSettings()->Record();
    }
    C3dRaytraceParm& Parms() { return *doc_->GetRaytraceParm(); }
    std::unique_ptr<C3dDocument> doc_;
};

} // namespace

TEST_F(RenderPreparationTest, TheResolutionSizesTheDocumentsOwnStructureForTheRender)
{
    // The structure in place before a render; each EndRender in this test must bring it back.
    CAbstractOptimizer* own = Parms().Optimizer();
    ASSERT_NE(own, nullptr);
    // The swap to the document's tree or grid depends on this flag, so the loop would prove
    // nothing without it.
    ASSERT_TRUE(doc_->EnvParm().flags & 0x80);
    struct Case {
        // The two limits belong to the tree, and cells is the count on each axis of the grid.
        // Resolution 0 means no subdivision: a depth of 0 and a single cell.
        int32_t resolution;
        uint32_t minObjects, maxDepth;
        int32_t cells;
    } cases[] = {{0, 0xFFFFFFFFu, 0, 1}, {1, 3, 8, 20}, {2, 5, 10, 40}};
    for (const Case& c : cases) {
        // The resolution is read when the render is prepared, so setting it before PrepareRender
        // is enough to resize an existing tree or grid.
        Settings().optimizerResolution = c.resolution;

        doc_->SetOptimizerCode(FourCC("bspT"));
        ASSERT_EQ(doc_->PrepareRender(), kNoErr) << c.resolution;
        ASSERT_NE(doc_->BspOptimizer(), nullptr);
        EXPECT_EQ(Parms().Optimizer(), doc_->BspOptimizer()) << c.resolution;
        EXPECT_EQ(doc_->BspOptimizer()->MinObjects(), c.minObjects) << c.resolution;
        EXPECT_EQ(doc_->BspOptimizer()->MaxDepth(), c.maxDepth) << c.resolution;
        EXPECT_NE(doc_->BspOptimizer()->Root(), nullptr) << "built";
        EXPECT_EQ(doc_->EndRender(), kNoErr);
        EXPECT_EQ(Parms().Optimizer(), own) << c.resolution;

        doc_->SetOptimizerCode(FourCC("grid"));
        ASSERT_EQ(doc_->PrepareRender(), kNoErr) << c.resolution;
        ASSERT_NE(doc_->GridOptimizer(), nullptr);
        EXPECT_EQ(Parms().Optimizer(), doc_->GridOptimizer()) << c.resolution;
        // The scene holds no bounded object, so the grid keeps the counts it was given.
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(doc_->GridOptimizer()->Counts()[q], c.cells) << c.resolution << " axis " << q;
        EXPECT_EQ(doc_->EndRender(), kNoErr);
        EXPECT_EQ(Parms().Optimizer(), own) << c.resolution;
    }

    // Without environment flag 0x80 the render keeps its structure; another code rebuilds it.
    doc_->EnvParm().flags &= ~0x80u;
    doc_->SetOptimizerCode(FourCC("bspT"));
    Settings().optimizerResolution = 1;
    // Resolution 1 would set a depth of 8, so a depth still at 7 afterwards shows that the tree
    // was not resized.
    doc_->BspOptimizer()->SetLimits(7, 7);
    ASSERT_EQ(doc_->PrepareRender(), kNoErr);
    EXPECT_EQ(Parms().Optimizer(), own);
    EXPECT_EQ(doc_->BspOptimizer()->MaxDepth(), 7u);
    EXPECT_EQ(doc_->EndRender(), kNoErr);
    EXPECT_EQ(doc_->EndRender(), kNoErr) << "a second end changes nothing";
    EXPECT_EQ(Parms().Optimizer(), own);
}

TEST_F(RenderPreparationTest, TheQualityPresetGivesTheModeAndItsRays)
{
    struct Case {
        int32_t preset;
        // Preset 2 takes its rays from oversamplingRays and preset 4 from stratifiedGrid; the
        // other presets use one ray. The last row repeats the values of preset 4, so the order of
        // the rows matters.
        int32_t mode, rays;
    } cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 5, 5}, {3, 8, 1}, {4, 6, 3}, {7, 6, 3}};
    SRenderSettings settings;
    Parms().settings = &settings;
    for (const Case& c : cases) {
        // Cleared for each case, so the 8 found later was written by that PrepareRender and is not
        // left over.
        settings.word = 0;
        SDocSettings& s = Settings();
        s.qualityPreset = c.preset;
        // The two fields get different numbers, so the ray count tells which one was used.
        s.oversamplingRays = 5;
        s.stratifiedGrid = 3;
        // Preset 7 is no preset: the mode of the case before stays.
        ASSERT_EQ(doc_->PrepareRender(), kNoErr) << c.preset;
        EXPECT_EQ(Parms().qualityMode, c.mode) << c.preset;
        EXPECT_EQ(Parms().aaRays, c.rays) << c.preset;
        EXPECT_EQ(settings.word, 8u) << c.preset;
        EXPECT_EQ(doc_->EndRender(), kNoErr);
    }
    // The settings are a local that ends before the document does, so the pointer to them must be
    // dropped here.
    Parms().settings = nullptr;
    // The stratified preset laid out a 3 x 3 table of cell centres.
    EXPECT_DOUBLE_EQ(Parms().samplePositions[0][0], 1.0 / 6.0);
    // Centres lie at (i + 0.5) / 3. Entry 4 is the middle cell, 1.5 / 3 = 0.5; entries 0 and 8
    // give 0.5 / 3 and 2.5 / 3.
    EXPECT_DOUBLE_EQ(Parms().samplePositions[4][1], 0.5);
    EXPECT_DOUBLE_EQ(Parms().samplePositions[8][0], 5.0 / 6.0);
}

TEST_F(RenderPreparationTest, FailuresReturnBeforeTheRenderWithTheStructureAndPointerBack)
{
    // Without a camera the view grid's error comes back and nothing else is touched.
    doc_->SetCurrentCamera(nullptr);
    // Preset 2 would change the mode to 5, so an unchanged mode shows that the error came before
    // the quality was set.
    Settings().qualityPreset = 2;
    const int32_t mode = Parms().qualityMode;
    EXPECT_EQ(doc_->PrepareRender(), 1);
    EXPECT_EQ(Parms().qualityMode, mode);
    // With a camera again, the next PrepareRender gets past the view grid and reaches the build.
    doc_->SetCurrentCamera(doc_->StandardCamera(7));

    // A structure that cannot be built: 9, the pointer ready again, the render's own structure
    // unchanged.
    CFailingBuildOptimizer failing;
    doc_->SetHeldOptimizer(&failing);
    ASSERT_EQ(doc_->InstallHeldOptimizer(), kNoErr);
    // Code 0 selects neither the tree nor the grid, so the installed structure is the one that
    // gets built.
    doc_->SetOptimizerCode(0);
    EXPECT_EQ(doc_->PrepareRender(), kErrOutOfMemory);
    EXPECT_EQ(Parms().Optimizer(), &failing);
    EXPECT_FALSE(CAppl::appl_->PointerBusy());
    EXPECT_EQ(Parms().qualityMode, mode) << "the quality is not set";
    // The failing structure is a local and the document outlives it, so both the render parameters
    // and the document must let go of it before the test returns.
    Parms().RestoreOwnOptimizer();
    doc_->SetHeldOptimizer(nullptr);
}

TEST_F(RenderPreparationTest, TheRenderTakesTheCurrentCamera)
{
    C3dObject* top = doc_->StandardCamera(1);
    // Chosen after SetUp has prepared the document, so PrepareRender itself must pick up the new
    // camera.
    doc_->SetCurrentCamera(top);
    ASSERT_EQ(doc_->PrepareRender(), kNoErr);
    // Looking down from (0, 500, 0): the camera matrix carries the eye.
    EXPECT_NEAR(Parms().cameraMatrix.m[3][1], 500.0, 1e-9);
    // The view grid takes the same eye position; the fourth matrix row holds the translation, and
    // index 1 is y.
    EXPECT_NEAR(doc_->Viewgrid().frame.m[3][1], 500.0, 1e-9);
    EXPECT_EQ(doc_->EndRender(), kNoErr);
}
