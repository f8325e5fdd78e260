#include "quarn/render/RaytracePreview.h"

#include <gtest/gtest.h>

#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/anim/tests/PooledTest.h"
#include "platform/WinShim.h"

#include <vector>

namespace {

class RaytracePreviewTest : public PooledTest {};

} // namespace

TEST_F(RaytracePreviewTest, ShadowCacheChildrenFollowTheRayTreeAndGoWithAReset)
{
    CShadowCacheTree root(0, 3);
    ASSERT_TRUE(root.IsValid());
    EXPECT_EQ(root.SlotCount(), 3u);
    EXPECT_EQ(root.Slot(2), nullptr);
    ASSERT_TRUE(root.EnsureReflectionCacheNode());
    CShadowCacheTree* reflection = root.ReflectionChild();
    ASSERT_TRUE(reflection->EnsureReflectionCacheNode());
    EXPECT_EQ(reflection->ReflectionChild()->Level(), 2);
    EXPECT_EQ(reflection->ReflectionChild()->SlotCount(), 3u);
    ASSERT_TRUE(root.EnsureReflectionCacheNode());
    EXPECT_EQ(root.ReflectionChild(), reflection);  // made once
    EXPECT_EQ(root.RefractionChild(), nullptr);

    ASSERT_TRUE(root.Reset(0, 0));
    EXPECT_EQ(root.ReflectionChild(), nullptr);
    EXPECT_EQ(root.SlotCount(), 0u);
    EXPECT_TRUE(root.IsValid());
}

TEST_F(RaytracePreviewTest, ResetShadowCacheSizesTheCacheForTheLightsOfTheParameters)
{
    C3dRaytracePreview preview;
    EXPECT_TRUE(preview.IsValid());
    EXPECT_TRUE(preview.ResetShadowCache());  // no parameters: no lights
    EXPECT_EQ(preview.ShadowCache().SlotCount(), 0u);

    C3dRaytraceParm parms;
    C3dBaseSpoolTable lights;
    {
        CHolder hold(&lights, true, true);
        ASSERT_TRUE(lights.Grow(static_cast<C3dBase*>(nullptr), 4));
    }
    parms.SetTables(nullptr, &lights, nullptr);
    preview.SetParameters(&parms);
    ASSERT_TRUE(preview.ShadowCache().EnsureRefractionCacheNode());
    EXPECT_TRUE(preview.ResetShadowCache());
    EXPECT_EQ(preview.ShadowCache().SlotCount(), 4u);
    EXPECT_EQ(preview.ShadowCache().RefractionChild(), nullptr);
}

TEST_F(RaytracePreviewTest, RestartStartsThePictureOverWithThePendingValueGiven)
{
    C3dRaytracePreview preview;
    preview.startBlockSize = 32;
    preview.previousMask = 7;
    preview.rowCursor = preview.columnCursor = 9;
    preview.antialiasRowCursor = preview.antialiasColumnCursor = 5;
    preview.lastBlittedRow = preview.lastAntialiasedRowBlitted = 3;
    preview.stopRequest = 1;
    preview.Restart(1);
    EXPECT_EQ(preview.renderPending, 1);
    EXPECT_EQ(preview.blockSize, 32);
    EXPECT_EQ(preview.previousMask + int32_t(preview.rowCursor + preview.columnCursor + preview.antialiasRowCursor +
                                             preview.antialiasColumnCursor) +
                  preview.lastBlittedRow + preview.lastAntialiasedRowBlitted + preview.stopRequest,
              0);
    preview.Restart(0);
    EXPECT_EQ(preview.renderPending, 0);
}

TEST_F(RaytracePreviewTest, TheYieldTestStopsForAPressOrARequestAndDropsOtherInput)
{
    platform::FlushMessages(0, 0xFFFF);
    C3dRaytracePreview preview;
    preview.stopRequest = 1;
    EXPECT_TRUE(preview.ShouldStop());
    EXPECT_EQ(preview.stopRequest, 0) << "a stop request is answered once";
    EXPECT_FALSE(preview.ShouldStop());

    struct Case {
        std::vector<UINT> queued;
        bool stops;
    };
    const Case cases[] = {
        {{WM_MOUSEMOVE, WM_KEYUP, WM_LBUTTONUP}, false},
        {{WM_MOUSEMOVE, WM_KEYDOWN}, true},
        {{WM_LBUTTONDOWN}, true},
        {{WM_RBUTTONDOWN}, true},
    };
    for (const Case& c : cases) {
        for (UINT message : c.queued)
            ASSERT_TRUE(platform::PostMessage(0, message, 0, 0));
        EXPECT_EQ(preview.ShouldStop(), c.stops) << c.queued.back();
        MSG m;
        EXPECT_FALSE(platform::PeekMessage(m, 0, 0, 0, false)) << "the input is taken off the queue";
    }
}
