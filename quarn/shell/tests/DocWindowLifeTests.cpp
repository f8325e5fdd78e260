// The document window's life: its construction, the new document, the picture stored beside a
// scene, the working view's drawing steps, the patch badge, the image-mode indicator, the
// preview camera and the preview window.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/scene/PreviewSupport.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/Preferences.h"
#include "quarn/shell/PreviewScreen.h"

namespace {

namespace fs = std::filesystem;

// A 24-bit bottom-up Windows bitmap of w x h whose pixel (x, y) is colour(x, y) (0x00RRGGBB).
template <class Colour>
std::vector<uint8_t> DocLifeBitmap(int32_t w, int32_t h, Colour colour)
{
    const uint32_t rowBytes = (uint32_t(w) * 3 + 3) & ~3u;
    const uint32_t size = 54 + rowBytes * uint32_t(h);
    std::vector<uint8_t> b(size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, rowBytes * uint32_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            const size_t at = 54 + size_t(h - 1 - y) * rowBytes + size_t(x) * 3;
            b[at] = uint8_t(c);
            b[at + 1] = uint8_t(c >> 8);
            b[at + 2] = uint8_t(c >> 16);
        }
    return b;
}

uint32_t DocLifePixel(CImage* image, int32_t x, int32_t y)
{
    CHolder hold(image, true);
    const auto* bytes = reinterpret_cast<const uint8_t*>(image->Get());
    return reinterpret_cast<const CImVector*>(bytes + size_t(y) * image->BytesPerRow())[x].Get();
}

class DocWindowLifeTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        commands_ = std::make_unique<CUICmFunction>();
        folder_ = (fs::temp_directory_path() / ("doclife" + std::to_string(::getpid()))).string();
        fs::create_directories(folder_);
        SetDefaultPreferences();
    }
    void TearDown() override
    {
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        SetDefaultPreferences();
        HostTest::TearDown();
    }
    // A window without a layout, with a new document of the sizes.
    void NewDocument(C2iVector render, C2iVector view)
    {
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->InitDocument(render, view, false), kNoErr);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path;
    }
    SDocSettings& Settings()
    {
        CDocSettings* settings = window_->Document().GetDocSettings();
        hold_ = std::make_unique<CHolder>(settings, true);
        return *settings->Record();
    }

    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    std::string folder_;
    std::unique_ptr<CHolder> hold_;
};

} // namespace

// A window laid out from a file needs the file's badge images of the patch marquee; one that
// lacks them is refused with 13. A new window renders with the options value 185.
TEST_F(DocWindowLifeTest, TheWindowIsRefusedWithoutItsPatchImagesAndStartsWithItsRenderOptions)
{
    CFileSp other((std::string(QUARN_DATA_DIR) + "/prefs.dat").c_str());
    CResourceEnv env(other, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                     nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                     true);
    ASSERT_TRUE(env.IsValid());
    CDocWindow* refused = nullptr;
    EXPECT_EQ(CreateDocWindow(refused, commands_.get(), &env), kErrFailedCreation);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(CDocWindow::sDocWindow, nullptr);

    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    EXPECT_EQ(window_->RenderOptions(), 185u);
}

// A new document: a requested size below 1 in either direction takes the desktop's size less the
// margins, for both images; the render image is white with alpha 0; the sixteen cameras stand in
// their order and the view looks through the director; all drawing work is pending.
TEST_F(DocWindowLifeTest, ANewDocumentHasItsSixteenCamerasAWhiteRenderAndAllDrawingWorkPending)
{
    NewDocument(C2iVector(0, 480), C2iVector(640, 0));
    const C2iVector fallback = CDocWindow::DefaultDocumentSize();
    CImage* render = window_->Document().RenderImage();
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(C2iVector(int32_t(render->UnitsPerRow()), int32_t(render->TotalRows())), fallback);
    EXPECT_EQ(C2iVector(int32_t(window_->ViewImage()->UnitsPerRow()), int32_t(window_->ViewImage()->TotalRows())),
              fallback);
    EXPECT_EQ(DocLifePixel(render, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(DocLifePixel(render, fallback.x - 1, fallback.y - 1), 0x00FFFFFFu);
    EXPECT_EQ(window_->RedrawFlags(), CDocWindow::kRedrawAll) << "a window without its view draws nothing yet";
    EXPECT_EQ(window_->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking);
    EXPECT_EQ(window_->RenderOptions(), 185u);
    EXPECT_EQ(window_->ImagePlacement(), CiRect(0, 0, fallback.y, fallback.x));

    const char* names[16] = {"perspective", "top", "right", "front", "left", "back", "bottom", "director",
                             "dot0",        "dot1", "dot2", "dot3",  "dot4", "dot5", "dot6",   "dot7"};
    CQuarn3dDocument& doc = window_->Document();
    for (uint32_t i = 0; i < 16; ++i) {
        C3dObject* camera = i < 8 ? doc.StandardCamera(i) : doc.DotCamera(i - 8);
        ASSERT_NE(camera, nullptr) << i;
        EXPECT_STREQ(camera->Name(), names[i]);
    }
    // Made in that order: their ids in the database ascend.
    for (uint32_t i = 1; i < 16; ++i) {
        C3dObject* a = i - 1 < 8 ? doc.StandardCamera(i - 1) : doc.DotCamera(i - 9);
        C3dObject* b = i < 8 ? doc.StandardCamera(i) : doc.DotCamera(i - 8);
        uint32_t ia = 0, ib = 0;
        for (uint32_t n = 0; n < doc.Database()->Count(); ++n) {
            ia = doc.Database()->Entity(n) == a ? n : ia;
            ib = doc.Database()->Entity(n) == b ? n : ib;
        }
        EXPECT_LT(ia, ib) << names[i];
    }
    EXPECT_EQ(doc.CurrentCamera(), doc.StandardCamera(7));
    EXPECT_EQ(window_->Draw().camera, doc.StandardCamera(7));
    EXPECT_EQ(window_->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);
}

// The picture beside a scene has the scene's path with ".bmp" for the file name's extension.
TEST_F(DocWindowLifeTest, ThePictureBesideASceneTakesTheExtensionOfTheFileNameOnly)
{
    const struct {
        const char* scene;
        const char* picture;
    } cases[] = {
        {"/a.b/scene", "/a.b/scene.bmp"},
        {"/a.b/scene.vl7", "/a.b/scene.bmp"},
        {"C:\\a.b\\scene", "C:\\a.b\\scene.bmp"},
        {"scene.tar.vl7", "scene.tar.bmp"},
        {"", ".bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDocWindow::SceneImagePath(c.scene), c.picture) << c.scene;
}

// Loading the picture: with the preference off nothing is read and the next render starts
// afresh (24); a picture that is not a readable bitmap leaves a white image of the render size,
// the working state and the stored progress cleared; an all-white picture shows the working view,
// any other the image view, at the picture's size. Only a picture read resumes the stored
// progress.
TEST_F(DocWindowLifeTest, ThePictureBesideASceneShowsWhenItHoldsARender)
{
    NewDocument(C2iVector(40, 30), C2iVector(40, 30));
    const std::string scene = folder_ + "/scene.vl7";
    auto storeProgress = [&] {
        for (int i = 0; i < 6; ++i)
            Settings().progress[i] = 10 + i;
        hold_.reset();
    };
    C3dRaytraceParm& parms = *window_->Document().GetRaytraceParm();

    SetPrefWord(kPrefImageWithScene, 0);
    storeProgress();
    (void)Write("scene.bmp", DocLifeBitmap(8, 4, [](int32_t, int32_t) { return 0x102030u; }));
    EXPECT_EQ(window_->LoadSceneImage(CFileSp(scene.c_str())), kStatusCancelled);
    EXPECT_EQ(parms.progress[0], 16) << "reset: no render image to resume over";
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(parms.progress[i], 0) << i;
    EXPECT_EQ(window_->Document().RenderImage()->UnitsPerRow(), 40u) << "nothing read";

    SetPrefWord(kPrefImageWithScene, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
        uint32_t state;
        C2iVector size;
    } cases[] = {
        {"a render", DocLifeBitmap(8, 4, [](int32_t x, int32_t) { return x == 3 ? 0xFF0000u : 0xFFFFFFu; }), kNoErr,
         CDocWindow::kDocStateImage, {8, 4}},
        {"all white", DocLifeBitmap(6, 5, [](int32_t, int32_t) { return 0xFFFFFFu; }), kNoErr,
         CDocWindow::kDocStateWorking, {6, 5}},
        {"one colour", DocLifeBitmap(6, 5, [](int32_t, int32_t) { return 0x334455u; }), kNoErr,
         CDocWindow::kDocStateImage, {6, 5}},
        {"not a bitmap", {'P', 'N', 'G', 0, 1, 2, 3}, kErrInvalidFormat, CDocWindow::kDocStateWorking, {40, 30}},
    };
    for (const Case& c : cases) {
        window_->SetDisplayFlags(CDocWindow::kDocStateWorking);
        storeProgress();
        (void)Write("scene.bmp", c.bytes);
        EXPECT_EQ(window_->LoadSceneImage(CFileSp(scene.c_str())), c.result) << c.what;
        CImage* render = window_->Document().RenderImage();
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(C2iVector(int32_t(render->UnitsPerRow()), int32_t(render->TotalRows())), c.size) << c.what;
        EXPECT_EQ(window_->DisplayFlags() & 0xFu, c.state) << c.what;
        EXPECT_EQ(window_->Document().RenderBuffer()->width, c.size.x) << c.what;
        EXPECT_EQ(DocLifePixel(render, 0, 0) >> 24, 0u) << c.what << ": alpha 0";
        const int32_t saved = c.result == kNoErr ? 10 : 16;
        EXPECT_EQ(parms.progress[0], saved) << c.what;
        EXPECT_EQ(Settings().progress[5], c.result == kNoErr ? 15 : 0) << c.what;
        hold_.reset();
    }
    EXPECT_EQ(DocLifePixel(window_->Document().RenderImage(), 5, 2) & 0xFFFFFFu, 0xFFFFFFu)
        << "the unreadable file left a white image";
    fs::remove(folder_ + "/scene.bmp");
    EXPECT_EQ(window_->LoadSceneImage(CFileSp(scene.c_str())), kErrFileNotFound);
}

// A bitmap cut at every length, or damaged in its header, is refused with an error code: never a
// crash or a read past the bytes.
TEST_F(DocWindowLifeTest, ADamagedPictureBesideASceneIsRefused)
{
    NewDocument(C2iVector(20, 10), C2iVector(20, 10));
    SetPrefWord(kPrefImageWithScene, 1);
    const std::string scene = folder_ + "/cut.vl7";
    const std::vector<uint8_t> whole = DocLifeBitmap(5, 3, [](int32_t x, int32_t y) { return uint32_t(x * 40 + y); });
    for (size_t n = 0; n < whole.size(); ++n) {
        (void)Write("cut.bmp", std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
        EXPECT_NE(window_->LoadSceneImage(CFileSp(scene.c_str())), kNoErr) << n;
        EXPECT_EQ(window_->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking) << n;
    }
    const struct {
        size_t at;
        uint32_t value;
    } damage[] = {{18, 0x7FFFFFFF}, {22, 0x7FFFFFFF}, {10, 0xFFFFFF00}, {28, 7}, {14, 3}};
    for (const auto& d : damage) {
        std::vector<uint8_t> bytes = whole;
        for (int i = 0; i < 4; ++i)
            bytes[d.at + size_t(i)] = uint8_t(d.value >> (8 * i));
        (void)Write("cut.bmp", bytes);
        EXPECT_NE(window_->LoadSceneImage(CFileSp(scene.c_str())), kNoErr) << d.at;
    }
}

// The drawing steps: a view image of 8 x 8 pixels or less is only set up; a step that fails
// keeps its bit for the next call.
TEST_F(DocWindowLifeTest, ATinyViewIsOnlySetUpAndAFailedStepKeepsItsBit)
{
    NewDocument(C2iVector(40, 30), C2iVector(8, 8));
    EXPECT_EQ(window_->UpdateViews(), kNoErr);
    EXPECT_EQ(window_->RedrawFlags(), CDocWindow::kRedrawScene | CDocWindow::kRedrawBlit);

    window_->Document().SetCurrentCamera(nullptr);
    window_->Draw().camera = nullptr;
    window_->InvalidateViews(true, true);
    EXPECT_EQ(window_->UpdateViews(), kErrInvalidParameter);
    EXPECT_TRUE(window_->RedrawFlags() & CDocWindow::kRedrawSetupView);

    // Only showing the image again marks the blit alone.
    window_->SetRedrawFlags(0);
    window_->InvalidateViews(false, false);
    EXPECT_EQ(window_->RedrawFlags(), CDocWindow::kRedrawBlit);
}

// Where the patch marquee's badge goes: beside the marquee where it fits, else inside it,
// above or below it when there is room.
TEST(DocWindowPatchBadge, TheBadgeGoesBesideTheMarqueeOrInsideIt)
{
    // Image 200 x 100, badge 20 x 10; marquees as top, left, bottom, right.
    const struct {
        const char* what;
        CiRect m;
        CiRect badge;
    } cases[] = {
        {"left of it", CiRect(30, 50, 60, 90), CiRect(30, 30, 40, 50)},
        {"right of it", CiRect(30, 10, 60, 90), CiRect(30, 90, 40, 110)},
        {"beside, raised to fit", CiRect(95, 50, 99, 90), CiRect(90, 30, 100, 50)},
        {"inside, above it", CiRect(30, 5, 60, 190), CiRect(20, 7, 30, 27)},
        {"inside, below it", CiRect(5, 5, 60, 190), CiRect(60, 7, 70, 27)},
        {"inside, two down", CiRect(5, 5, 95, 190), CiRect(7, 7, 17, 27)},
        {"at the top edge", CiRect(0, 5, 95, 190), CiRect(2, 7, 12, 27)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatchBadgePlace(c.m, 200, 100, 20, 10), c.badge) << c.what;
    // A badge as high as the image fits nowhere above, below or two down: it goes to the top.
    EXPECT_EQ(PatchBadgePlace(CiRect(99, 5, 100, 190), 200, 100, 20, 100), CiRect(0, 7, 100, 27));
}

// The display palette's image-mode indicator follows the display state and the preview style.
TEST(DocWindowImageMode, TheIndicatorIndexFollowsTheStateAndThePreviewStyle)
{
    const struct {
        uint32_t flags;
        int32_t index;
    } cases[] = {
        {CDocWindow::kDocStateWorking, 2},
        {CDocWindow::kDocStateWorking | (1u << 16), 0},
        {CDocWindow::kDocStateWorking | (6u << 16), 0},
        {CDocWindow::kDocStateWorking | (3u << 16), 2},
        {CDocWindow::kDocStateRenderInView, 1},
        {CDocWindow::kDocStateImage, 0},
        {CDocWindow::kDocStateImage | CDocWindow::kDocStateBackToRender, 0},
        {0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDocWindow::ImageModeIndex(c.flags), c.index) << std::hex << c.flags;
}

// The preview camera: the vertical field of view of the lens at 0.8 of its angle over the view's
// aspect, the frustum scaled by the inverse zooms, the pixel scale by the film scale.
TEST(DocWindowPreviewCamera, TheKernelCameraTakesTheLensOfTheViewCamera)
{
    const struct {
        double fov, zoomX, zoomY, film;
        int32_t w, h;
    } cases[] = {{1.0471975511965976, 1.0, 1.0, 1.0, 640, 480}, {0.5, 0.5, 2.0, 3.0, 300, 600}, {2.0, 1.0, 1.0, 1.0, 100, 100}};
    for (const auto& c : cases) {
        const SPreviewCameraSetup s = PreviewCameraSetup(c.fov, c.zoomX, c.zoomY, c.film, c.w, c.h);
        EXPECT_NEAR(s.fovy, 2.0 * std::atan(std::tan(0.8 * c.fov / 2.0) / (double(c.w) / c.h)), 1e-12);
        EXPECT_EQ(s.viewport[0], 0);
        EXPECT_EQ(s.viewport[2], c.w);
        EXPECT_EQ(s.viewport[3], c.h);
        EXPECT_DOUBLE_EQ(s.frustumScale[0], 1.0 / c.zoomX);
        EXPECT_DOUBLE_EQ(s.frustumScale[1], 1.0 / c.zoomY);
        EXPECT_DOUBLE_EQ(s.frustumScale[2], 1.0);
        EXPECT_DOUBLE_EQ(s.pixelScale[0], c.w * c.film);
    }
    // A 640 x 480 view with 60 degrees: about 36.9 degrees high.
    EXPECT_NEAR(PreviewCameraSetup(1.0471975511965976, 1, 1, 1, 640, 480).fovy, 0.64456, 1e-4);
}

// The preview window is made once; its release deletes the shared kernel geometries that were
// built and passes over the others; a repaint before it has its kernel context draws nothing.
TEST_F(DocWindowLifeTest, ThePreviewWindowIsMadeOnceAndItsReleaseSkipsGeometriesNeverBuilt)
{
    ASSERT_EQ(CreatePreviewScreen(), kNoErr);
    CPreviewScreen* screen = CPreviewScreen::sScreen;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(CreatePreviewScreen(), kNoErr);
    EXPECT_EQ(CPreviewScreen::sScreen, screen) << "a second call changes nothing";
    EXPECT_EQ(CPreviewScreenFrame::sCurrent, screen);
    EXPECT_EQ(screen->DestWindow() != HWND(0), true);

    NewDocument(C2iVector(40, 30), C2iVector(40, 30));
    window_->SetRedrawFlags(0);
    EXPECT_TRUE(screen->Repaint(nullptr));
    EXPECT_EQ(window_->RedrawFlags(), 0u) << "no kernel context yet: nothing asked of the window";
    EXPECT_FALSE(window_->IsPreviewScreenVisible());
    window_->SetPreviewScreenRestore(true);
    EXPECT_FALSE(window_->PreviewScreenRestore()) << "without a context the mark cannot be set";

    *SharedPreviewGeometrySlot(3) = new CGarnetGeometry;
    *SharedPreviewGeometrySlot(17) = new CGarnetGeometry;
    EXPECT_EQ(SharedPreviewGeometrySlot(kSharedPreviewGeometries), nullptr);
    screen->ReleasePreviewKernel();
    for (int32_t i = 0; i < kSharedPreviewGeometries; ++i)
        EXPECT_EQ(*SharedPreviewGeometrySlot(i), nullptr) << i;
    EXPECT_FALSE(screen->ContextCreated());

    DeletePreviewScreen();
    EXPECT_EQ(CPreviewScreen::sScreen, nullptr);
    EXPECT_EQ(CPreviewScreenFrame::sCurrent, nullptr);
}

// The display palette's preview styles name the kernel's render styles: a style's high word
// less 1 (0x70000 gives 6), through the preview type each stands for.
TEST(DocWindowPreviewStyle, EachStyleGivesTheKernelStyleOfItsHighWordLessOne)
{
    static constexpr int32_t kKernelOfType[8] = {0, 1, 0, 3, 6, 2, 5, 4};
    for (uint32_t high = 1; high <= 7; ++high) {
        const int32_t type = CDocWindow::PreviewRenderTypeOfStyle(high << 16);
        ASSERT_GE(type, 1) << high;
        EXPECT_EQ(kKernelOfType[type], int32_t(high) - 1) << std::hex << (high << 16);
    }
    EXPECT_EQ(CDocWindow::PreviewRenderTypeOfStyle(0x90000), 0) << "no such style";
}
