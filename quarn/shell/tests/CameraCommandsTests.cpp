#include "quarn/shell/CameraCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/shell/tests/DocumentHostFixture.h"

namespace {

class CameraCommandsTest : public ScratchApplTest {};

TEST_F(CameraCommandsTest, TheDirectorIsResetWhateverItsStateBefore)
{
    auto document = std::make_unique<C3dDocument>();
    ASSERT_TRUE(document->EngineInit());
    CDocumentTestHost host(document.get());
    C3dCamera* camera = nullptr;
    ASSERT_EQ(CreateNamedCamera(camera, "moved", document->Database()), 0);
    camera->viewAngle = 0.3;
    camera->filmScale = 4;
    camera->aspectFactor = 2;
    camera->pitch = 0.5;
    camera->roll = 1;
    (void)camera->OffsetPosition(C3dVector(5, 6, 7), false, false);
    C3dObject::SetObjectFlags(0x1 | 0x40, camera, true);
    C3dObject::SetAttributeFlag(0x2, camera, true);
    camera->SetFamily(4);

    host.refreshCode = 5;
    EXPECT_EQ(ResetDirectorCamera(host, camera), 5);
    EXPECT_EQ(host.refreshed, 1);
    EXPECT_EQ(camera->viewAngle, 1.0471973419189453);
    EXPECT_EQ(camera->filmScale, 1.0);
    EXPECT_EQ(camera->aspectFactor, 1.0);
    // Set whole; the announcement then marks the world bounds stale and the optimizer pending.
    EXPECT_EQ(camera->Flags() & ~uint32_t(C3dObject::kWorldBoundsStale), 0x8022004u | C3dObject::kFrameBoundsStale);
    EXPECT_EQ(camera->AttributeFlags() & ~uint32_t(C3dObject::kOptimizerPending), 0x404001u);
    EXPECT_EQ(camera->GetFamily(), 23);
    EXPECT_STREQ(camera->Name(), "director");
    EXPECT_EQ(camera->pitch, 0.0);
    EXPECT_EQ(camera->roll, 0.0);
    C3dVector p;
    (void)camera->GetWorldPosition(p);
    // 14.1421 back along its turned view axis from (0, 3, 0): it faces the origin.
    EXPECT_NEAR(p.x, 14.1421 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(p.y, 3, 1e-9);
    EXPECT_NEAR(p.z, -14.1421 * std::sqrt(0.5), 1e-9);
    // Turned -45 degrees in yaw: the view (Z row) looks along (-sin 45, 0, cos 45).
    const C34Matrix& w = camera->GetWorldMatrix();
    EXPECT_NEAR(w.m[2][0], -std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(w.m[2][1], 0, 1e-9);
    EXPECT_NEAR(w.m[2][2], std::sqrt(0.5), 1e-9);
}

}  // namespace
