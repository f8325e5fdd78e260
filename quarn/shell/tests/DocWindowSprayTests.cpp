// The spray render tool on the document window: a pointer scripted through the platform's input
// paints the document's render image through the window's view.

#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/render/Antialias.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/render/tests/SamplerFixtures.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "ui/tests/HeadlessMonitor.h"
#include "ui/tests/ScreenGrab.h"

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

class DocWindowSprayTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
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
        // A press a test left held would keep the next test's render command waiting for it.
        platform::InjectButton(window_->DestWindow(), 0, false, POINT{0, 0});
        platform::PollInput();
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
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

    // The window at 160 x 120 on the display, drawn.
    void ShowForShot(Display* display)
    {
        ASSERT_TRUE(window_->Resize(C2iVector(160, 120), false));
        ASSERT_TRUE(window_->Show(true));
        for (int k = 0; k < 10; ++k) {
            platform::PollInput();
            (void)window_->Repaint(nullptr);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    // What the display shows of the window once it settled, kept as a PNG in the folder.
    uires::SPixels GrabShot(Display* display, const char* folder, const char* name)
    {
        for (int k = 0; k < 4; ++k) {
            platform::PollInput();
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        const RECT placed = platform::GetWindowRect(window_->DestWindow());
        uires::SPixels shot = GrabScreen(display, placed.left, placed.top, 160, 120);
        EXPECT_TRUE(uires::WritePng((std::string(folder) + "/" + name).c_str(), shot));
        return shot;
    }

    bool stubMonitor_ = true;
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
    EXPECT_TRUE(window_->SceneChangedMark()) << "the painted image is drawn again";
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

namespace {

int32_t DocSprayRenderText(const char*, char* out, uint32_t size)
{
    std::snprintf(out, size, "%s", "Antialiasing");
    return kNoErr;
}

// What a document render needs installed for the test's life: the document's sky services,
// the miss shading and the antialiasing text.
class CDocRenderServices {
public:
    CDocRenderServices()
        : sky_(C3dDocument::sSkyServices), shading_(ShadingServices()), text_(gLoadRenderText)
    {
        InstallDocumentSkyServices();
        InstallLightShadingServices();
        gLoadRenderText = DocSprayRenderText;
    }
    ~CDocRenderServices()
    {
        C3dDocument::sSkyServices = sky_;
        SetShadingServices(shading_);
        gLoadRenderText = text_;
        gSkyVisibleAir = nullptr;
        C3dDocument::sLightMakers = SDocumentLightMakers();
    }
    CDocRenderServices(const CDocRenderServices&) = delete;
    CDocRenderServices& operator=(const CDocRenderServices&) = delete;

    // The document's sky made plain (colour c) and the scene emptied; the sky.
    static C3dSky* PlainSkyEmptyScene(CQuarn3dDocument& document, const C3dColor& c)
    {
        if (document.PrepareDocument(false, false) != kNoErr)
            return nullptr;
        auto* sky = dynamic_cast<C3dSky*>(document.Sky());
        C3dBaseSpoolTable* objects = document.GetRaytraceParm()->ObjectTable();
        if (!sky || !objects)
            return nullptr;
        sky->SkyFlags = 0;  // the plain background colour
        sky->DefaultC = c;
        CHolder hold(objects, true, true);
        if (!hold.IsHeld())
            return nullptr;
        (void)objects->Remove(0, objects->Used());
        return sky;
    }
    // The colour a miss shows under the document's flags.
    static C3dColor Shown(CQuarn3dDocument& document, const C3dSky& sky)
    {
        C3dColor c = sky.DefaultC;
        if (document.EnvParm().flags & kRenderPostGamma)
            ApplyPostGamma(c);
        return c;
    }

private:
    SDocumentSkyServices sky_;
    SShadingServices shading_;
    CRenderTextLoader text_;
};

} // namespace

// The render command on the document window: an empty scene under a plain sky shows the sky's
// colour in every pixel of the render rectangle, under the document's render flags.
TEST_F(DocWindowSprayTest, TheRenderCommandShowsTheDocumentsSkyWhereRaysMiss)
{
    CDocRenderServices services;
    CQuarn3dDocument& document = window_->Document();
    C3dSky* sky = CDocRenderServices::PlainSkyEmptyScene(document, C3dColor(0.1f, 0.5f, 0.3f));
    ASSERT_NE(sky, nullptr);
    CDocSprayWindow& host = window_->SprayHost();
    host.RenderRect() = CiRect(0, 0, 4, 6);
    document.GetRaytraceParm()->ResetProgress();
    host.renderRequest = CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage;
    ASSERT_EQ(RenderCommand(host), kRenderDone);

    const C3dColor expected = CDocRenderServices::Shown(document, *sky);
    CImage* image = document.RenderImage();
    CHolder hold(image);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const uint32_t p = uint32_t(image->Get()[size_t(y) * image->UnitsPerRow() + size_t(x)]);
            // Dithering moves a component by at most one step.
            EXPECT_NEAR(double((p >> 16) & 0xFF), expected.r * 255.0, 1.0) << x << "," << y;
            EXPECT_NEAR(double((p >> 8) & 0xFF), expected.g * 255.0, 1.0) << x << "," << y;
            EXPECT_NEAR(double(p & 0xFF), expected.b * 255.0, 1.0) << x << "," << y;
        }
}

// The same render shown on the window: the render command blits the document's image into it.
TEST_F(DocWindowSprayTest, ScreenshotOfADocumentRender)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    CDocRenderServices services;
    CQuarn3dDocument& document = window_->Document();
    C3dSky* sky = CDocRenderServices::PlainSkyEmptyScene(document, C3dColor(0.25f, 0.55f, 0.85f));
    ASSERT_NE(sky, nullptr);
    ShowForShot(display);
    CDocSprayWindow& host = window_->SprayHost();
    host.RenderRect() = CiRect(0, 0, 120, 160);
    document.GetRaytraceParm()->ResetProgress();
    host.renderRequest = CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage;
    ASSERT_EQ(RenderCommand(host), kRenderDone);
    const uires::SPixels shot = GrabShot(display, dir, "w11-docrender.png");
    ASSERT_EQ(shot.argb.size(), size_t(160 * 120));
    const C3dColor expected = CDocRenderServices::Shown(document, *sky);
    int32_t skyColoured = 0;
    for (const uint32_t p : shot.argb)
        skyColoured += std::abs(int32_t((p >> 16) & 0xFF) - int32_t(expected.r * 255.0f)) <= 2 &&
                        std::abs(int32_t((p >> 8) & 0xFF) - int32_t(expected.g * 255.0f)) <= 2 &&
                        std::abs(int32_t(p & 0xFF) - int32_t(expected.b * 255.0f)) <= 2;
    EXPECT_EQ(skyColoured, 160 * 120) << "the whole view shows the sky";
    (void)window_->Hide();
    XCloseDisplay(display);
}

TEST_F(DocWindowSprayTest, ScreenshotOfASprayedPatch)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    // Each ray takes a colour of its direction, so that the traced patch shows.
    CScopedShading shading(DirectionShading, nullptr);
    ShowForShot(display);
    // The display's own pointer is not scripted: the window's spray side reads a held button at
    // the patch's centre for a while, then Escape.
    class CHeldSpray : public CDocSprayWindow {
    public:
        using CDocSprayWindow::CDocSprayWindow;
        bool ReadPointer(C2iVector& point) override
        {
            point = at;
            return ++reads < 3000;
        }
        bool KeyDown(uint32_t key) override { return key == VK_ESCAPE && reads >= 3000; }
        C2iVector at;
        int32_t reads = 0;
    } held(*window_);
    held.at = window_->LocalToFulcrumDesktop(C2iVector(80, 60));
    EXPECT_EQ(SprayRender(held, farButton_), kNoErr);
    const uires::SPixels shot = GrabShot(display, dir, "w33s-spray.png");
    ASSERT_EQ(shot.argb.size(), size_t(160 * 120));
    // The traced patch shows on the window, and nothing beyond the brush does.
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            const bool shown = shot.argb[size_t(y) * 160 + size_t(x)] != shot.argb[0];
            const bool inBrush = (x - 80) * (x - 80) + (y - 60) * (y - 60) <= 225;
            (inBrush ? inside : outside) += shown ? 1 : 0;
        }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
    (void)window_->Hide();
    XCloseDisplay(display);
}
