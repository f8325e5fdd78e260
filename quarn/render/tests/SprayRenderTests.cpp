// The spray render tool driven by a scripted pointer over a small render image.

#include "quarn/render/SprayRender.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "platform/WinShim.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

// One reading of the pointer: where it is, whether the button is down, the keys held.
struct SSprayFrame {
    C2iVector at;
    bool down = false;
    std::set<uint32_t> keys;
};

// Stands in for the real window: each ReadPointer call takes one frame from the script, and
// KeyDown answers from that same frame, so buttons and keys change together. The image and
// parameters are borrowed pointers that the fixture owns, and the counters record what the tool
// asked of the window.
class CScriptedSprayWindow : public CSprayWindow {
public:
    int32_t PrepareRender() override { return 0; }
    C3dRaytraceParm* RaytraceParm() override { return parm; }
    CImage* RenderImage() override { return image; }
    SFloatColorBuffer* FloatBuffer() override { return nullptr; }
    CiRect& RenderRect() override { return rect; }
    int32_t ImageWidth() override { return size.x; }
    int32_t ImageHeight() override { return size.y; }
    void ViewRects(CiRect& view, CiRect& source, CiRect& display) override
    {
        // All three rectangles are the full image and DesktopToView changes nothing, so scripted
        // positions are pixel coordinates. Height is passed before width, a difference that the
        // square 40 x 40 default hides.
        view = source = display = CiRect(0, 0, size.y, size.x);
    }
    int32_t SendStatus(const char*, const char*) override { return 0; }
    void DocumentName(char* out, uint32_t) override { out[0] = 0; }

    // Past the script the button is up and Escape is held.
    bool ReadPointer(C2iVector& point) override
    {
        if (next < frames.size()) {
            current = frames[next++];
        } else {
            // The last position is kept. Releasing the button with Escape held gives the tool a
            // way out, so a script needs no ending of its own, and the counter tells a test
            // whether the tool got this far.
            current.down = false;
            current.keys = {VK_ESCAPE};
            ++readsPastScript;
        }
        point = current.at;
        return current.down;
    }
    bool KeyDown(uint32_t key) override { return current.keys.count(key) != 0; }
    C2iVector DesktopToView(const C2iVector& p) override { return p; }
    C2iVector ViewSize() override { return size; }
    bool ZoomedDisplay() override { return zoomed; }
    void CopyPreviewPicture(CImage&) override {}
    void FinishRender() override { ++finished; }
    void MarkViewsForRedraw() override { ++redraws; }
    void SetImageChanged() override { ++imageChanged; }

    // Appends one frame per pointer reading, so count is the number of reads with the button down,
    // not a time.
    void Hold(const C2iVector& at, int32_t count, std::set<uint32_t> keys = {})
    {
        for (int32_t i = 0; i < count; ++i)
            frames.push_back({at, true, keys});
    }
    void Release(const C2iVector& at, std::set<uint32_t> keys = {}) { frames.push_back({at, false, keys}); }

    C3dRaytraceParm* parm = nullptr;
    CImage* image = nullptr;
    CiRect rect;
    C2iVector size{40, 40};
    bool zoomed = false;
    std::vector<SSprayFrame> frames;
    // Index of the next frame to read, and so the number of scripted frames consumed; it must go
    // back to zero whenever frames is cleared for another run.
    size_t next = 0;
    SSprayFrame current;
    int32_t readsPastScript = 0;
    int32_t finished = 0, redraws = 0, imageChanged = 0;
};

class SprayRenderTest : public RenderImageTest {
protected:
    void SetUp() override
    {
        RenderImageTest::SetUp();
        scene_ = std::make_unique<SSamplerScene>();
        scene_->parms.qualityMode = 1;
        // The high byte 0xC0 plays the part of marks from an earlier run over the colour 0x123456,
        // so a test can see whether the tool cleared them.
        image_ = MakeImage(40, 40, 0xC0123456u);
        window_.parm = &scene_->parms;
        window_.image = image_.get();
    }
    void TearDown() override
    {
        // The image and scene go before the base fixture is torn down, the reverse of the set-up
        // order. The window's pointers dangle from here on.
        image_.reset();
        scene_.reset();
        RenderImageTest::TearDown();
    }
    // The positions of the traced pixels.
    std::vector<C2iVector> Traced()
    {
        std::vector<C2iVector> out;
        const std::vector<uint32_t> p = Pixels(*image_);
        // Pixels are stored row by row, 40 to a row: index 820 gives x = 820 % 40 = 20 and y = 820
        // / 40 = 20.
        for (int32_t i = 0; i < int32_t(p.size()); ++i)
            if (p[size_t(i)] & kPixelSampled)
                out.emplace_back(i % 40, i / 40);
        return out;
    }
    std::unique_ptr<SSamplerScene> scene_;
    std::unique_ptr<CImage> image_;
    CScriptedSprayWindow window_;
    CScopedShading shading_{DirectionShading, nullptr};
    // Lies outside the 40 x 40 image, so a press at (210, 210) hits the spray can and cannot be
    // taken for painting.
    const CiRect button_{200, 200, 220, 220};
};

TEST(SprayZoom, ScaleOfTheZoomLevel)
{
    EXPECT_DOUBLE_EQ(SprayZoomScale(2), 0.25);
    EXPECT_DOUBLE_EQ(SprayZoomScale(1), 0.5);
    // Negative levels enlarge and positive ones shrink: -3 gives 6, twice its magnitude, while 1
    // gives one half. Zero is the unscaled case.
    EXPECT_DOUBLE_EQ(SprayZoomScale(-3), 6.0);
    EXPECT_DOUBLE_EQ(SprayZoomScale(0), 1.0);
}

TEST_F(SprayRenderTest, ACircularBrushOfFiveNeverPaintsFartherThanFivePixels)
{
    // The brush key comes in a frame with the button up, so the size is chosen before the first
    // painted pixel.
    window_.Release(C2iVector(20, 20), {'1'});  // circle of half-size 5
    window_.Hold(C2iVector(20, 20), 300);
    EXPECT_EQ(SprayRender(window_, button_), kNoErr);
    const std::vector<C2iVector> traced = Traced();
    // A circle of radius 5 covers 81 pixels, so 300 readings must reach about half of them or
    // more.
    EXPECT_GT(traced.size(), 40u);
    for (const C2iVector& p : traced)
        EXPECT_LE((p.x - 20) * (p.x - 20) + (p.y - 20) * (p.y - 20), 25) << p.x << "," << p.y;
    // Equal counts mean that no pixel was sampled twice, since a second sample would raise
    // samplesDone without adding a marked pixel.
    EXPECT_EQ(scene_->parms.statistics.samplesDone, traced.size());
    // Every other pixel lost its old marks; the traced ones carry the shading's colour.
    const std::vector<uint32_t> pixels = Pixels(*image_);
    EXPECT_EQ(pixels[0], 0x00123456u);
    const uint32_t centre = pixels[20 * 40 + 20];
    // The picks need not hit the centre, so its colour is checked only when it was traced.
    if (centre & kPixelSampled) {
        EXPECT_NE(centre & 0xFFFFFF, 0x123456u);
    }
    EXPECT_EQ(window_.finished, 1);
    EXPECT_EQ(window_.redraws, 1);
}

TEST_F(SprayRenderTest, TracedPixelsAreNeverTracedAgainAndSquareBrushesCoverTheirSquare)
{
    // A square brush of half-size 5 in the corner: the 36 pixels it covers, then only picks.
    window_.Release(C2iVector(1, 1), {'6'});
    window_.Hold(C2iVector(1, 1), 400);
    EXPECT_EQ(SprayRender(window_, button_), kNoErr);
    // On each axis the square runs from 1 - 5 = -4 up to, but not including, 1 + 5 = 6. Clipping
    // at 0 leaves 0 to 5, six pixels a side, and the 400 readings are enough to fill them all.
    EXPECT_EQ(scene_->parms.statistics.samplesDone, 36u) << "the 6 x 6 square clipped to the image";
    for (const C2iVector& p : Traced())
        EXPECT_TRUE(p.x < 6 && p.y < 6) << p.x << "," << p.y;
}

TEST_F(SprayRenderTest, EscapeEndsTheToolOnlyAfterTheButtonIsReleased)
{
    window_.Hold(C2iVector(20, 20), 12, {VK_ESCAPE});
    window_.Release(C2iVector(20, 20), {VK_ESCAPE});
    window_.Hold(C2iVector(20, 20), 5);  // never reached
    EXPECT_EQ(SprayRender(window_, button_), kNoErr);
    EXPECT_GT(scene_->parms.statistics.samplesDone, 5u);
    // Twelve held frames and the release make 13 reads; Escape during the hold did not stop the
    // painting.
    EXPECT_EQ(window_.next, 13u);
}

TEST_F(SprayRenderTest, APressOutsideTheImageOrAClickOnTheSprayCanEndsTheTool)
{
    struct Case {
        C2iVector press, release;
        size_t read;
    } cases[] = {
        {C2iVector(100, 100), C2iVector(100, 100), 1},  // outside the image: at once
        {C2iVector(210, 210), C2iVector(210, 210), 3},  // a click on the spray can
    };
    for (const Case& c : cases) {
        window_.frames.clear();
        window_.next = 0;
        window_.Hold(c.press, 2);
        window_.Release(c.release);
        // These frames would paint if the tool kept running, so the zero sample count below
        // depends on it stopping first.
        window_.Hold(C2iVector(20, 20), 5);
        EXPECT_EQ(SprayRender(window_, button_), kNoErr);
        // A press outside both areas ends at its first frame, while the spray can needs the whole
        // click: two held frames plus the release.
        EXPECT_EQ(window_.next, c.read) << c.press.x;
        EXPECT_EQ(window_.readsPastScript, 0);
    }
    EXPECT_EQ(scene_->parms.statistics.samplesDone, 0u);
    EXPECT_EQ(window_.redraws, 0) << "nothing painted";
}

TEST_F(SprayRenderTest, TheZoomedDisplayKeepsOrForgetsTheMarksAsItsStateSays)
{
    window_.zoomed = true;
    window_.secondFlags = CSprayWindow::kKeepMarks;
    EXPECT_EQ(SprayRender(window_, button_), kNoErr);
    EXPECT_EQ(window_.finished, 0) << "returned before the render began";
    EXPECT_EQ(Pixels(*image_)[0], 0xC0123456u);

    // With both bits set, forgetting wins: the old marks are cleared and the render runs. Both
    // bits are then dropped, and the unrelated 0x1 must survive.
    window_.secondFlags = CSprayWindow::kKeepMarks | CSprayWindow::kForgetMarks | 0x1;
    window_.Hold(C2iVector(20, 20), 3);
    EXPECT_EQ(SprayRender(window_, button_), kNoErr);
    EXPECT_EQ(window_.secondFlags, 0x1u);
    EXPECT_EQ(Pixels(*image_)[0], 0x00123456u);
    EXPECT_EQ(window_.imageChanged, 1);
}

} // namespace
