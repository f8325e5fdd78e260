// A drag in a dialog preview turns, moves or pans the preview's camera by the pointer's motion,
// with the pointer scripted through the application's input.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/view/PreviewObject.h"

namespace {

// Pointer positions while the button is held, and the modifiers held throughout.
class PreviewDragAppl : public CHeadlessAppl {
public:
    bool ButtonStillDown() override { return true; }
    bool TrackMouseDown(C2iVector& at) override
    {
        if (next >= track.size())
            return false;
        at = track[next++];
        return true;
    }
    bool OptionDown() override { return option; }
    bool ControlDown() override { return control; }
    bool IsKeyDown(uint32_t key) override { return key == ' ' && space; }
    void SetPointerLoc(const C2iVector& point, uint32_t) override { pointer = point; }
    void HidePointer() override {}
    void ShowPointer() override {}

    std::vector<C2iVector> track;
    size_t next = 0;
    bool option = false, control = false, space = false;
    C2iVector pointer;
};

class PreviewDragTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<PreviewDragAppl>();
        CFileSp scratch(Path("scratch.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
        ASSERT_EQ(InitStaticGeometry(), kNoErr);
        ASSERT_EQ(BuildClassWireframes(8, 16, 32), kNoErr);
        preview_ = std::make_unique<CPreviewObject>();
        ASSERT_EQ(preview_->SetupScene(32, 24, false, true), kNoErr);
        preview_->ChooseCamera(true);
        ASSERT_EQ(preview_->CurrentCamera(), preview_->OwnCamera());
    }
    void TearDown() override
    {
        preview_.reset();
        FreeStaticGeometry();
        appl_.reset();
        TestFolder::TearDown();
    }
    std::unique_ptr<PreviewDragAppl> appl_;
    std::unique_ptr<CPreviewObject> preview_;
};

// Each move is measured from the press and the pointer goes back there: Control moves the camera
// along its own axis by 0.02 a pixel of dy and turns it by 0.01 a pixel of dx; Space pans by
// 0.001 a pixel; otherwise yaw and pitch turn by 0.01 a pixel. The own camera remembers its part
// of each. A drag that ends where it began changes nothing; every drag restarts the render.
TEST_F(PreviewDragTest, TheMotionTurnsMovesOrPansTheCameraAndTheRenderRestarts)
{
    const C2iVector start(10, 10);
    struct SCase {
        bool control, space;
        C2iVector to;
        double depth, yaw, pitch, panX, panY;
    };
    const SCase cases[] = {
        {false, false, {10, 10}, 0.0, 0.0, 0.0, 0.0, 0.0},
        {true, false, {13, 15}, 0.1, 0.03, 0.0, 0.0, 0.0},
        {false, true, {13, 15}, 0.0, 0.0, 0.0, 0.003, 0.005},
        {false, false, {13, 15}, 0.0, 0.03, 0.05, 0.0, 0.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << c.space << " " << c.to.x);
        C3dCamera* camera = preview_->CurrentCamera();
        const double depth = camera->GetTransform().originMatrix.m[3][2];
        const double yaw = camera->yaw, pitch = camera->pitch, panX = camera->panX, panY = camera->panY;
        double offsets[7];
        std::copy(std::begin(preview_->cameraOffsets), std::end(preview_->cameraOffsets), offsets);
        appl_->track = {c.to};
        appl_->next = 0;
        appl_->control = c.control;
        appl_->space = c.space;
        appl_->pointer = C2iVector(-1, -1);
        preview_->RaytracePreview().renderPending = 0;
        ASSERT_EQ(preview_->TrackDrag(start, nullptr, CiRect(0, 0, 24, 32)), kNoErr);
        EXPECT_NEAR(camera->GetTransform().originMatrix.m[3][2] - depth, c.depth, 1e-12);
        EXPECT_NEAR(camera->yaw - yaw, c.yaw, 1e-12);
        EXPECT_NEAR(camera->pitch - pitch, c.pitch, 1e-12);
        EXPECT_NEAR(camera->panX - panX, c.panX, 1e-12);
        EXPECT_NEAR(camera->panY - panY, c.panY, 1e-12);
        // The own camera's offsets: move x, y, z, yaw, pitch, pan x, pan y (a Control turn is
        // not remembered).
        EXPECT_NEAR(preview_->cameraOffsets[2] - offsets[2], c.depth, 1e-12);
        EXPECT_NEAR(preview_->cameraOffsets[3] - offsets[3], c.control ? 0.0 : c.yaw, 1e-12);
        EXPECT_NEAR(preview_->cameraOffsets[4] - offsets[4], c.pitch, 1e-12);
        EXPECT_NEAR(preview_->cameraOffsets[5] - offsets[5], c.panX, 1e-12);
        EXPECT_NEAR(preview_->cameraOffsets[6] - offsets[6], c.panY, 1e-12);
        if (c.to.x != start.x)
            EXPECT_EQ(appl_->pointer, start) << "the pointer goes back to the press";
        EXPECT_EQ(preview_->RaytracePreview().renderPending, 1) << "the render restarts";
    }
}

// Option held at the press resets the view once and the rest of the drag turns nothing.
TEST_F(PreviewDragTest, OptionAtThePressResetsTheViewOnceAndTurnsNothing)
{
    C3dCamera* camera = preview_->CurrentCamera();
    camera->yaw = 1.0;
    camera->panX = 0.5;
    camera->UpdateOrientation();
    preview_->cameraOffsets[3] = 0.7;
    appl_->option = true;
    appl_->track = {C2iVector(40, 40), C2iVector(-5, 3)};
    ASSERT_EQ(preview_->TrackDrag(C2iVector(10, 10), nullptr, CiRect(0, 0, 24, 32)), kNoErr);
    EXPECT_NEAR(camera->yaw, -0.7853981633973, 1e-9) << "the standard turn";
    EXPECT_EQ(camera->pitch, 0.0);
    EXPECT_EQ(camera->panX, 0.0);
    EXPECT_EQ(preview_->cameraOffsets[3], 0.0);
    EXPECT_EQ(appl_->next, 2u) << "the drag is followed to its end";
}

} // namespace
