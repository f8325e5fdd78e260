// Readying a preview render of a small scene.

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/render/NullOptimizer.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/render/tests/RenderFixtures.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

// A flat list whose build always fails.
class CUnbuildableList : public CNullOptimizer {
public:
    bool Build() override { return false; }
};

class PreviewPrepareTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        parms.SetTables(&table, nullptr, nullptr);
        preview.SetParameters(&parms);
    }

    C3dBaseSpoolTable table;
    // Eye at the origin looking along +z, 90 degrees across a square view plane.
    SSamplerScene scene;
    C3dRaytraceParm& parms = scene.parms;
    C3dRaytracePreview preview;
};

} // namespace

TEST_F(PreviewPrepareTest, TheSceneIsReadiedForTheImage)
{
    CFakeSphere water(C3dVector(0, 0, 0), 5), rock(C3dVector(0, 0, 20), 2);
    FillObjectTable(table, {&water, &rock});
    parms.filterType = 5;
    parms.filterFunction = nullptr;

    ASSERT_EQ(preview.Prepare(40, 20), kNoErr);
    EXPECT_DOUBLE_EQ(preview.pixelWidth, scene.view.viewPlaneWidth / 40.0);
    EXPECT_DOUBLE_EQ(preview.pixelHeight, scene.view.viewPlaneHeight / 20.0);
    EXPECT_EQ(parms.filterFunction, CatmullRomFilter);
    // The eye lies in the water only.
    const C3dObjectStack& stack = GetProcessorCount() < 2 ? parms.cameraStack : parms.startStacks[0];
    EXPECT_EQ(stack.Count(), 1);
    // Both objects are in the scene box and in the accelerator.
    EXPECT_EQ(parms.worldBounds.min, C3dVector(-5, -5, -5));
    EXPECT_EQ(parms.worldBounds.max, C3dVector(5, 5, 22));
    auto* list = dynamic_cast<CNullOptimizer*>(parms.Optimizer());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Objects().Used(), 2u);
}

TEST_F(PreviewPrepareTest, AStructureThatCannotBeBuiltFailsThePreparation)
{
    CFakeSphere rock(C3dVector(0, 0, 20), 2);
    FillObjectTable(table, {&rock});
    CUnbuildableList failing;
    parms.SetOptimizer(&failing);
    EXPECT_EQ(preview.Prepare(8, 8), kErrOutOfMemory);
    parms.RestoreOwnOptimizer();
    EXPECT_EQ(preview.Prepare(8, 8), kNoErr);

    C3dRaytracePreview alone;
    EXPECT_EQ(alone.Prepare(8, 8), kNoErr) << "nothing to ready without parameters";
}
