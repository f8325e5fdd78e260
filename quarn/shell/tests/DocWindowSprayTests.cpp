// The spray render tool on the document window: a pointer scripted through the platform's input
// paints the document's render image through the window's view.

#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RaytraceParm.h"
#include "quarn/sky/3dHDRImage.h"

namespace {

int32_t gDocSprayPolls = 0;
std::function<void(int32_t)> gDocSprayScript;

void DocSprayPoll()
{
    ++gDocSprayPolls;
    if (gDocSprayScript)
        gDocSprayScript(gDocSprayPolls);
    // Whatever the script does, the tool ends.
    if (gDocSprayPolls == 20000)
        platform::InjectKey(0, VK_ESCAPE, true);
}

class DocWindowSprayTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->Document().PrepareDocument(false, false), kNoErr);
        ASSERT_TRUE(window_->Resize(C2iVector(64, 48), false));
        // Away from the desktop's corner, so that view and desktop points differ.
        ASSERT_TRUE(window_->MoveTo(C2iVector(100, 80)));
        platform::InjectActivation(true);
        gDocSprayPolls = 0;
        platform::SetInputPollHook(&DocSprayPoll);
    }
    void TearDown() override
    {
        gDocSprayScript = nullptr;
        platform::SetInputPollHook(nullptr);
        platform::InjectKey(0, VK_ESCAPE, false);
        platform::PollInput();
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        HostTest::TearDown();
    }
    // A press at a view point held for some polls, then Escape.
    void PressAt(const C2iVector& view, int32_t holdPolls)
    {
        HWND hwnd = window_->DestWindow();
        gDocSprayScript = [this, hwnd, view, holdPolls](int32_t poll) {
            if (poll == 1) {
                platform::InjectPointerMove(POINT(window_->LocalToFulcrumDesktop(view)));
                platform::InjectButton(hwnd, 0, true, POINT{view.x, view.y});
            } else if (poll == 10) {
                cursorWhileSpraying_ = CCursor::LastCursorId();
            } else if (poll == holdPolls) {
                platform::InjectButton(hwnd, 0, false, POINT{view.x, view.y});
            } else if (poll == holdPolls + 1) {
                platform::InjectKey(0, VK_ESCAPE, true);
            }
        };
    }
    std::vector<C2iVector> Traced()
    {
        std::vector<C2iVector> out;
        CImage* image = window_->Document().RenderImage();
        CHolder hold(image);
        for (int32_t y = 0; y < int32_t(image->TotalRows()); ++y)
            for (int32_t x = 0; x < int32_t(image->UnitsPerRow()); ++x)
                if (uint32_t(image->Get()[size_t(y) * image->UnitsPerRow() + size_t(x)]) & kPixelSampled)
                    out.emplace_back(x, y);
        return out;
    }

    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    int32_t cursorWhileSpraying_ = -1;
    const CiRect farButton_{-100, -100, -80, -80};
};

} // namespace

TEST_F(DocWindowSprayTest, HoldingTheButtonOverTheViewPaintsInsideTheBrushAndEscapeEndsTheTool)
{
    window_->SetDocumentFlags(0);
    PressAt(C2iVector(20, 20), 400);
    EXPECT_EQ(window_->SprayRender(farButton_), kNoErr);
    const std::vector<C2iVector> traced = Traced();
    ASSERT_GT(traced.size(), 30u);
    for (const C2iVector& p : traced)  // the default brush: a circle of half-size 15
        EXPECT_LE((p.x - 20) * (p.x - 20) + (p.y - 20) * (p.y - 20), 225) << p.x << "," << p.y;
    EXPECT_EQ(window_->Document().GetRaytraceParm()->statistics.samplesDone, traced.size());
    EXPECT_EQ(cursorWhileSpraying_, CSprayWindow::kSprayCursor);
    EXPECT_EQ(CCursor::LastCursorId(), int32_t(CCursor::kArrow));
    EXPECT_NE(window_->DocumentFlags() & CDocWindow::kSceneChanged, 0u) << "the painted image is drawn again";
}

TEST_F(DocWindowSprayTest, APressOutsideTheViewEndsTheToolWithoutPainting)
{
    PressAt(C2iVector(70, 20), 5);  // right of the 64-pixel view
    EXPECT_EQ(window_->SprayRender(farButton_), kNoErr);
    EXPECT_TRUE(Traced().empty());
    EXPECT_LT(gDocSprayPolls, 20) << "ended at the press, not by Escape";
}

TEST_F(DocWindowSprayTest, TheZoomedDisplayShowsTheScaledPartFromTheScrollOffset)
{
    CDocSprayWindow& host = window_->SprayHost();
    CiRect view, source, display;
    host.ViewRects(view, source, display);
    EXPECT_EQ(view, CiRect(0, 0, 48, 64));
    EXPECT_EQ(source, view) << "one image pixel per view pixel";
    EXPECT_EQ(display, view);

    host.zoomed = true;
    host.zoomLevel = -1;  // twice as large
    host.scrollOffset = C2iVector(4, 6);
    host.ViewRects(view, source, display);
    EXPECT_EQ(source, CiRect(6, 4, 30, 36));
    EXPECT_EQ(display, CiRect(0, 0, 48, 64));

    // Marks kept by the zoomed display: the tool leaves at once, the image untouched.
    host.secondFlags = CSprayWindow::kKeepMarks;
    EXPECT_EQ(window_->SprayRender(farButton_), kNoErr);
    EXPECT_EQ(gDocSprayPolls, 0);
}

TEST_F(DocWindowSprayTest, TheSkysHdriImageIsPreparedInHighQualityOnceBeforeAPixel)
{
    C3dHDRImage image;
    EXPECT_FALSE(PrepareHdriForSpray(&image)) << "no pixels";
    image.width = 8;
    image.height = 4;
    image.pixels = std::make_shared<C3dHDRImage::CPixels>(32, EncodeHDRIColor(1.0f, 0.5f, 0.25f));
    image.flags = C3dHDRImage::kDefaultFlags & ~C3dHDRImage::kRenderImage;
    EXPECT_FALSE(PrepareHdriForSpray(&image)) << "not rendered";
    image.flags = C3dHDRImage::kDefaultFlags | C3dHDRImage::kRenderImage;
    image.lightingPrepared = 1;
    image.preparedWithQuality = 0;
    EXPECT_TRUE(PrepareHdriForSpray(&image)) << "prepared at the lower quality only";
    EXPECT_TRUE(image.IsLightingPrepared(1));
    EXPECT_FALSE(PrepareHdriForSpray(&image));
    EXPECT_FALSE(PrepareHdriForSpray(nullptr));
}
