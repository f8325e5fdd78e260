// The library's image utilities and construction; then the library built from the compiled
// picttextures.dat: every name its set-up looks up is found, the grid pages in rows of ten with
// the scroll bar from 30 pictures on, a new picture scrolls into view, filters keep one step of
// undo and deleting with Option held empties the list. Under a virtual X server the window is
// shown and photographed.

#include "quarn/mateditors/PictTextures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/imaging/ShadowData.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/api/FileDialog.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Clipboard.h"
#include "platform/FileDialogs.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/PictTextDlg.h"
#include "quarn/mateditors/PictureClipboard.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/TextureOps.h"
#include "quarn/controls/EditControl.h"
#include "ui/tests/ElementHeartbeats.h"
#include "ui/tests/HeadlessWindowing.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

// This program's leak suppressions (the X display's bus library) are defined in
// PictTextDlgTests.cpp.

namespace {

// Fixture for the image helpers: it builds small pictures in the application's spool and reads
// single pixels back, so these tests need neither a resource file nor a set-up window.
class PictImageTest : public ScratchApplTest {
protected:
    // The caller owns the image returned. The fill runs straight over w * h units, so it relies on
    // a row being exactly w units long; At below goes by UnitsPerRow instead.
    std::unique_ptr<CImage> Picture(uint32_t w, uint32_t h, uint32_t fill)
    {
        CImParms own;
        auto image = std::make_unique<CImage>(CImCreation(appl_->SpoolEnv(), w, h), own);
        // The hold has to span the whole loop, since the pixels are reached through the raw
        // pointer from Get(). It ends when the function returns, and At takes its own hold for
        // each read.
        CHolder hold(image.get(), true, true);
        for (uint32_t i = 0; i < w * h; ++i)
            image->Get()[i] = CImVector(fill);
        return image;
    }
    static uint32_t At(CImage& image, int32_t x, int32_t y)
    {
        CHolder hold(&image);
        // Row-major index: pixel (9, 6) of an image 10 units wide is unit 6 * 10 + 9 = 69.
        // Coordinates are not range-checked here, so a test must stay inside the picture.
        return uint32_t(image.Get()[size_t(y) * image.UnitsPerRow() + size_t(x)]);
    }
};

TEST(PictTexturesPixels, GreyOfUnavailablePictures)
{
    // The sum is 174, or 0xAE, written to red, green and blue alike. The top byte passes through
    // as it was: FF, 00 and 80 in these three cases. Black still comes out at 0x20, the constant
    // 32 of the sum.
    EXPECT_EQ(CPictTextures::GreyPixel(0xFFFF0000u), 0xFFAEAEAEu);  // (510 + 255) >> 3 = 95; 95 + 47 + 32
    EXPECT_EQ(CPictTextures::GreyPixel(0x00000000u), 0x00202020u);
    EXPECT_EQ(CPictTextures::GreyPixel(0x800000FFu), 0x80666666u);  // (255 + 128) >> 3 = 47; 47 + 23 + 32 = 102
}

TEST(PictTexturesPixels, FitRectKeepsProportionsCentred)
{
    // Read the numbers with care: CiRect takes top, left, bottom, right, whereas C2iVector takes
    // x, y. A picture 200 wide and 100 high fits a 64 x 64 square at 64 x 32, so the top is (64 -
    // 32) / 2 = 16, the bottom 48, and the sides stay 0 and 64.
    EXPECT_EQ(FitRect(CiRect(0, 0, 64, 64), C2iVector(200, 100)), CiRect(16, 0, 48, 64));
    // The same rule with an offset target: 50 x 100 becomes 32 wide and 64 high. The left side is
    // 20 + (64 - 32) / 2 = 36 and the right side 68, while top 10 and bottom 74 are untouched.
    EXPECT_EQ(FitRect(CiRect(10, 20, 74, 84), C2iVector(50, 100)), CiRect(10, 36, 74, 68));
    // A picture without size must not lead to a division by zero; the result collapses to an empty
    // rectangle at the centre of the target.
    EXPECT_EQ(FitRect(CiRect(0, 0, 64, 64), C2iVector(0, 0)), CiRect(32, 32, 32, 32));
    // The proportional fit fills a target that is not square along one side only.
    EXPECT_EQ(ProportionalFitRect(CiRect(0, 0, 10, 100), C2iVector(10, 10)), CiRect(0, 45, 10, 55));
    // The target is 20 wide and 100 high. A 4 x 2 picture grows to the full width of 20 and a
    // height of 10, which leaves (100 - 10) / 2 = 45 above it.
    EXPECT_EQ(ProportionalFitRect(CiRect(0, 0, 100, 20), C2iVector(4, 2)), CiRect(45, 0, 55, 20));
    // On a square target both functions must agree, for the wide picture as for the empty one.
    EXPECT_EQ(ProportionalFitRect(CiRect(0, 0, 64, 64), C2iVector(200, 100)), CiRect(16, 0, 48, 64));
    EXPECT_EQ(ProportionalFitRect(CiRect(0, 0, 64, 64), C2iVector(0, 0)), CiRect(32, 32, 32, 32));
}

// A picture resampled into the largest proportional area of a thumbnail, centred; the rest of
// the thumbnail and its active area are left as they were.
TEST_F(PictImageTest, FitResampleFillsTheCentredProportionalAreaOnly)
{
    // A 4 x 2 source scaled to the target's width of 10 is 5 rows high. With (10 - 5) / 2 rounded
    // down to 2, it covers rows 2 to 6 and leaves two rows above and three below.
    auto target = Picture(10, 10, 0xFF000000u);
    auto source = Picture(4, 2, 0xFF336699u);
    EXPECT_EQ(FitResample(target.get(), source.get()), kNoErr);
    EXPECT_EQ(At(*target, 0, 1), 0xFF000000u) << "above the fitted rows 2-6";
    EXPECT_EQ(At(*target, 0, 2), 0xFF336699u);
    EXPECT_EQ(At(*target, 9, 6), 0xFF336699u);
    EXPECT_EQ(At(*target, 9, 7), 0xFF000000u) << "below them";
    // The target is handed on to other drawing code after the call, so a narrowed active area left
    // behind would clip whatever is drawn next.
    EXPECT_EQ(target->ActiveArea(), CiRect(0, 0, 10, 10)) << "the active area comes back";
    // A missing source is answered with a code and not dereferenced.
    EXPECT_EQ(FitResample(target.get(), nullptr), kErrOutOfMemory);
}

TEST_F(PictImageTest, CheckerFrameOpaqueRectGreyAlphaAndInversion)
{
    // MakeChecker hands its image out through the reference parameter, and the test takes
    // ownership just after the call has succeeded.
    CImage* checker = nullptr;
    ASSERT_EQ(MakeChecker(checker, appl_->SpoolEnv()), kNoErr);
    std::unique_ptr<CImage> own(checker);
    // The squares are 8 pixels wide. A pixel is grey when x / 8 + y / 8 is even and white when it
    // is odd: (8, 0) gives 1, white, and (15, 15) gives 2, grey.
    EXPECT_EQ(At(*checker, 0, 0), 0xFFC0C0C0u);
    EXPECT_EQ(At(*checker, 0, 8), 0xFFFFFFFFu);
    EXPECT_EQ(At(*checker, 8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(*checker, 8, 8), 0xFFC0C0C0u);
    EXPECT_EQ(At(*checker, 15, 15), 0xFFC0C0C0u);

    // The picture is 20 wide, not a multiple of the tile's 16, so its last four columns come from
    // a second, cut tile. Its first fill has alpha 0x40, which tiling must overwrite with the
    // tile's opaque pixels.
    auto image = Picture(20, 10, 0x40102030u);
    ASSERT_EQ(TileImage(checker, *image), kNoErr);
    EXPECT_EQ(At(*image, 16, 0), 0xFFC0C0C0u) << "the tile repeats every 16 pixels";
    EXPECT_EQ(At(*image, 8, 1), 0xFFFFFFFFu);
    // Without a tile the call still succeeds, and the checker stays in the picture: (17, 9) falls
    // on tile position (1, 9), a white square, and (1, 1) is still read as grey below.
    ASSERT_EQ(TileImage(nullptr, *image), kNoErr);
    EXPECT_EQ(At(*image, 17, 9), 0xFFFFFFFFu);

    // The frame is one pixel wide and lies inside the picture: column 0 and the last corner take
    // the colour, while (1, 1) keeps its checker grey.
    ASSERT_EQ(FrameImage(*image, 0xFF00FF00u), kNoErr);
    EXPECT_EQ(At(*image, 0, 5), 0xFF00FF00u);
    EXPECT_EQ(At(*image, 19, 9), 0xFF00FF00u);
    EXPECT_EQ(At(*image, 1, 1), 0xFFC0C0C0u);

    // Inside the rectangle alpha becomes 255, outside it 0, and the colour bytes stay in both. The
    // bottom and right edges are exclusive: (2, 2) belongs to the rectangle, (4, 4) does not.
    ASSERT_EQ(KeepRectOpaque(*image, CiRect(2, 2, 4, 4)), kNoErr);
    EXPECT_EQ(At(*image, 2, 2) >> 24, 0xFFu);
    EXPECT_EQ(At(*image, 4, 4) >> 24, 0u);
    EXPECT_EQ(At(*image, 1, 1), 0x00C0C0C0u);

    // The first argument receives the result, so its old fill must vanish entirely. Alpha 255
    // gives 0x00FFFFFF and alpha 0 gives 0: the grey goes into the three colour bytes and the top
    // byte is left at zero.
    auto grey = Picture(20, 10, 0xFF123456u);
    ASSERT_EQ(AlphaToGrey(*grey, *image), kNoErr);
    EXPECT_EQ(At(*grey, 3, 3), 0x00FFFFFFu);
    EXPECT_EQ(At(*grey, 5, 5), 0x00000000u);

    // Unlike the helpers above, which answer kNoErr, this one answers true on success. Alpha a
    // becomes 255 - a with the colour untouched, so the rectangle kept opaque above is now the
    // transparent part.
    EXPECT_TRUE(InvertAlpha(*image));
    EXPECT_EQ(At(*image, 2, 2) >> 24, 0u);
    EXPECT_EQ(At(*image, 5, 5), 0xFFC0C0C0u);
}

TEST_F(PictImageTest, APictureTurnsOpaqueOnlyWhenNoSampledPixelHasAlpha)
{
    // One picture and what is expected of it. An answer of 0 means that no alpha was found and the
    // picture was made opaque; 1 means that alpha was found and each pixel stays as it was.
    struct Case {
        uint32_t w, h, fill;
        int32_t lonelyX; // a pixel of alpha 5 there (-1: none)
        int32_t answer;
        uint32_t expectAt0;
    } cases[] = {
        {4, 3, 0x00336699u, -1, 0, 0xFF336699u},  // fully transparent: every alpha 255
        {4, 3, 0x07336699u, -1, 1, 0x07336699u},  // alpha found: unchanged
        {1, 1, 0x00000000u, -1, 0, 0xFF000000u},
        // One wide row: draws modulo the width reach the last column too.
        {7, 1, 0x00112233u, 6, 1, 0x00112233u},
    };
    for (const Case& c : cases) {
        auto image = Picture(c.w, c.h, c.fill);
        // The lone pixel is planted after the uniform fill, so it is the only one with alpha. In
        // the 7 x 1 case it sits in column 6, the last, where a sampler that stopped one column
        // short would miss it and turn the picture opaque.
        if (c.lonelyX >= 0) {
            CHolder hold(image.get(), true, true);
            image->Get()[c.lonelyX] = CImVector(0x05000000u);
        }
        EXPECT_EQ(MakeOpaqueIfTransparent(image.get()), c.answer) << c.w << "x" << c.h;
        EXPECT_EQ(At(*image, 0, 0), c.expectAt0) << c.w << "x" << c.h;
        // The last pixel is checked as well, so a conversion that stops early shows up. It has the
        // planted alpha 5, or the fill's own alpha such as 0x07 when the picture was left alone,
        // or 255 when it was converted.
        EXPECT_EQ(At(*image, int32_t(c.w) - 1, int32_t(c.h) - 1) >> 24,
                  c.lonelyX >= 0 ? 5u : (c.answer ? c.fill >> 24 : 255u));
    }
}

TEST_F(PictImageTest, TheLibraryMakesItsImagesAndIsTheCurrentOneWhileItLives)
{
    // Built without a command function or a resource file: the images and the current-library
    // pointer must come from the constructor alone, before any layout exists.
    auto window = std::make_unique<CPictTextures>(nullptr, nullptr, CAppl::Appl(), nullptr);
    EXPECT_EQ(CPictTextures::Current(), window.get());
    ASSERT_NE(window->Checker(), nullptr);
    EXPECT_EQ(At(*window->Checker(), 8, 0), 0xFFFFFFFFu);
    // The three work images belong to the library and go with it, so the pointers must not be kept
    // beyond the reset below.
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(window->WorkImage(i), nullptr);
        EXPECT_EQ(window->WorkImage(i)->UnitsPerRow(), 10u);
    }
    EXPECT_EQ(window->pictureCounter, 0);
    window->SetPictureButtonsHidden(true);  // no layout: nothing to find, nothing done
    // There are no cells yet, so clearing them must cope with elements that were not found.
    window->ClearSlots();
    // Destruction has to clear the current-library pointer; otherwise code that asks for the
    // current library would reach a deleted window.
    window.reset();
    EXPECT_EQ(CPictTextures::Current(), nullptr);
}


std::string PictTexturesDataPath(const char* name) { return std::string(QUARN_DATA_DIR) + "/" + name + ".dat"; }

// A library whose filter plug-in, Option key, confirmations and beeps are scripted.
class CScriptedPictTextures : public CPictTextures {
public:
    using CPictTextures::CPictTextures;
    // Stands in for the plug-in: it records the source pixels row by row, then fills the whole
    // result with one colour. The result is filled even if filterAnswer reports a cancel, so a
    // test can tell whether the library wrongly took it over.
    int32_t RunFilterPlugin(CImage& source, CImage& result) override
    {
        CImNavigator from(&source, nullptr, false, false), to(&result, nullptr, true, true);
        // Cleared on each run, so it holds the input of the latest run only; if it is empty, no
        // filter was run.
        seen.clear();
        for (int32_t y = 0; y < from.TotalY(); ++y)
            for (int32_t x = 0; x < from.TotalX(); ++x) {
                seen.push_back(from.AtAbs(x, y)->Get());
                *to.AtAbs(x, y) = CImVector(filterOutput);
            }
        return filterAnswer;
    }
    bool OptionHeld() const override { return option; }
    void Beep() override { ++beeps; }
    // The pointer stands where the button was pressed; the movement after that comes from
    // TrackPointer.
    C2iVector PointerNow() const override { return pressAt; }
    // Plays a drag: each call hands out the next point of track, and false, once they are used up,
    // ends the drag as a released button would. The position is not rewound here.
    bool TrackPointer(C2iVector& at) override
    {
        if (nextPoint >= track.size())
            return false;
        at = track[nextPoint++];
        return true;
    }
    bool SpaceHeld() const override { return space; }
    // Notes the question before answering it, so a refused command is counted like an accepted
    // one.
    bool Confirm(const char* command) override
    {
        asked.push_back(command);
        return confirm;
    }

    std::vector<std::string> asked;
    // Accepting is the default, so tests that are not about the question can delete straight away.
    bool confirm = true;
    // In desktop coordinates, like the points of track; the knob test converts its positions
    // before it stores them.
    C2iVector pressAt;
    std::vector<C2iVector> track;
    // Index of the next point to hand out. Whoever assigns a new track must set this back to 0, or
    // the drag starts part-way through or ends at once.
    size_t nextPoint = 0;
    bool space = false;
    std::vector<uint32_t> seen;
    uint32_t filterOutput = 0xFF102030u;
    int32_t filterAnswer = 0;
    bool option = false;
    int beeps = 0;
};

// Fixture with the system resources, an empty picture list and a library built from its compiled
// layout. The layout is loaded but not set up: tests call SetUpWindow themselves, so they can
// choose what the list holds at that moment.
class PictTexturesTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // Begun before the base set-up and ended after the base tear-down, so the application
        // lives entirely inside it. The answer must be kept, because EndHeadlessMonitor needs it
        // back.
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        // The system resources go in before any window is built and are released by ReleaseResEnv
        // only after the library and its own resource file are gone.
        CFileSp system(PictTexturesDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        // The texture operations are one setting for the whole program. The earlier table is kept
        // here and put back in TearDown, so tests that run later in the same program see what was
        // there before.
        savedOps_ = &MaterialTextureOps();
        InstallBaseTextureOps();
        // The list must exist before the library is built and before any AddPictures.
        ASSERT_EQ(CreatePictureList(), kNoErr);
        function_ = std::make_unique<CUICmFunction>();
        env_ = OpenUiResourceFile(PictTexturesDataPath("picttextures"));
        ASSERT_TRUE(env_->IsValid());
        // The library gets plain pointers to the command function and the resource file; the
        // fixture owns both and must keep them longer than the library.
        library_ = std::make_unique<CScriptedPictTextures>(function_.get(), env_.get(), CAppl::Appl());
        ASSERT_TRUE(library_->IsValid());
    }
    void TearDown() override
    {
        // The window goes first: its cells refer to pictures in the list, and it was given the
        // command function and the resource file that are released further down.
        library_.reset();
        // Entry 0 is removed until the list is empty, as each removal moves the rest up. The
        // assertion also leaves the loop if a removal fails, since Used() would then stop falling
        // and the loop would not end.
        while (gPictureList && gPictureList->Used() > 0)
            ASSERT_EQ(gPictureList->Remove(gPictureList->GetEntry(0)->picture), kNoErr);
        DestroyPictureList();
        // This global does not own the picture it points to. All pictures are gone by now, so it
        // is cleared lest the next test begin with a dangling pointer.
        gPictLibraryCurrent = nullptr;
        SetMaterialTextureOps(savedOps_);
        function_.reset();
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    // n pictures of 4 x 2 pixels, each filled with its argb.
    void AddPictures(int n, uint32_t argb = 0x80FF8040u)
    {
        // Only the list grows here; the grid learns of the new pictures when the test calls
        // FillGrid or UpdateGrid. The default colour has alpha 0x80, so lost or altered alpha
        // shows.
        for (int i = 0; i < n; ++i) {
            C3dCImage* picture = nullptr;
            ASSERT_EQ(NewPictureInList(Spool(), 4, 2, picture), kNoErr);
            Fill(picture, argb);
        }
    }
    // Works on the image in memory alone; cells and previews that already show the picture are not
    // redrawn by this.
    static void Fill(C3dCImage* picture, uint32_t argb)
    {
        CImNavigator nav(picture->Image(), nullptr, true, true);
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                *nav.AtAbs(x, y) = CImVector(argb);
    }
    // Samples the pixel at (1, 1), so the picture needs at least two columns and two rows. It
    // speaks for the whole picture only where that is one uniform colour.
    static uint32_t PixelOf(C3dCImage* picture)
    {
        CImNavigator nav(picture->Image(), nullptr, false, false);
        return nav.AtAbs(1, 1)->Get();
    }
    // Sends a command as an element's notification would, by name, and returns the library's
    // answer. The class is normally empty; the deletion test passes one to pose as the
    // confirmation's own reply.
    int32_t Send(const char* name, const char* cls = "")
    {
        CUIMessage message(CUIMessage::kUIMsgNotify, name, cls, "", CUIMessage::kMsgLocal);
        return library_->DispatchUIMessage(&message);
    }
    // An assertion in a helper leaves only the helper, so a failed set-up is reported but the
    // calling test runs on.
    void SetUpWindow() { ASSERT_EQ(library_->SetupDialog(env_.get()), kNoErr); }

    const CMaterialTextureOps* savedOps_ = nullptr;
    // Members are destroyed in reverse order, so even if TearDown stops early the library still
    // goes before the resource file and the command function it was given.
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CScriptedPictTextures> library_;
    bool stubMonitor_ = true;
};

TEST_F(PictTexturesTest, SetupFindsEveryNameAndTheTexts)
{
    // These texts are asked for before SetUpWindow, so they must come from the library itself; the
    // ones after it may come from the layout.
    EXPECT_EQ(library_->FileText(7), "2D Picture List(*.lst)") << "built in before any list is read";
    EXPECT_EQ(library_->FileText(11), "2DTexture.lst");
    EXPECT_EQ(library_->FileText(13), "Open List");
    // Added before the set-up on purpose: the counter takes its start from the list's size at that
    // moment, here 3.
    AddPictures(3);
    SetUpWindow();
    EXPECT_EQ(library_->pictureCounter, 3) << "new pictures count on from those in the list";
    EXPECT_EQ(library_->FileText(8), "*.lst");
    // A printf pattern; the picture's number takes the place of %ld.
    EXPECT_EQ(library_->NamePattern(), "Image%ld");
    CElement* found = nullptr;
    // Walks the whole grid, since one misspelt or missing cell name would leave a single dead cell
    // that is hard to notice. The path reads parent, bar, child; CellOf is checked as the way back
    // from element to index.
    for (int i = 0; i < CPictTextures::kGridCells; ++i) {
        const std::string path = "pict grid|grid " + std::to_string(i);
        ASSERT_EQ(library_->HoElement()->FindByPathName(path.c_str(), found), kNoErr) << path;
        EXPECT_EQ(library_->CellOf(found), i);
    }
}

// The library's heartbeat takes the window's place in the application's chain: the elements'
// own heartbeat procedures must still run.
TEST_F(PictTexturesTest, TheApplicationsHeartbeatStillReachesTheElements)
{
    SetUpWindow();
    CElement* cell = nullptr;
    ASSERT_EQ(library_->HoElement()->FindByPathName("pict grid|grid 0", cell), kNoErr);
    // More than zero is enough: the exact number depends on timing, whereas zero would mean that
    // the library's heartbeat does not pass the call on.
    EXPECT_GT(ElementHeartbeatsThroughTheApplication(*library_, *cell, 20), 0);
}

TEST_F(PictTexturesTest, ScrollBarShowsFromThirtyPicturesAndBlankCellsHide)
{
    SetUpWindow();
    AddPictures(29);
    // Twenty-nine pictures occupy cells 0 to 28, one short of the limit, so the last cell is the
    // blank one examined next.
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    EXPECT_FALSE(library_->ScrollBarShown());
    EXPECT_NE(library_->CellPicture(28), nullptr);
    EXPECT_EQ(library_->CellPicture(29), nullptr);
    CElement* blank = nullptr;
    ASSERT_EQ(library_->HoElement()->FindByPathName("pict grid|grid 29", blank), kNoErr);
    EXPECT_FALSE(blank->Visible());
    // Nothing was current before, so filling the grid chooses the first picture.
    EXPECT_EQ(gPictLibraryCurrent, library_->CellPicture(0));
    // Names given by the grid count from one: the picture at index 3 becomes "Image4".
    EXPECT_STREQ(PictureName(library_->CellPicture(3)), "Image4") << "unnamed pictures take the pattern";

    // The thirtieth picture fills the last cell. It would still fit without scrolling, but the bar
    // already appears at this number.
    AddPictures(1);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    EXPECT_TRUE(library_->ScrollBarShown());
    EXPECT_FALSE(library_->ScrollGrid(-10, false)) << "already at the start";
    // From index 0 there are 30 pictures, more than 29, so the grid may move on by one row of ten.
    EXPECT_TRUE(library_->ScrollGrid(10, false)) << "more than 29 pictures from the first one";
    EXPECT_EQ(library_->FirstIndex(), 10);
    // Cell and list index differ by the first index: cell 19 shows entry 10 + 19 = 29, the last
    // picture.
    EXPECT_EQ(library_->CellPicture(19), gPictureList->GetEntry(29)->picture);
    // From index 10 only 20 pictures remain, which all fit into the thirty cells, so a further row
    // is refused and the first index stays.
    EXPECT_FALSE(library_->ScrollGrid(10, false));
}

TEST_F(PictTexturesTest, TheFortyFifthPictureScrollsTwoRows)
{
    SetUpWindow();
    AddPictures(44);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    ASSERT_EQ(library_->FirstIndex(), 0);
    // The list is now ahead of the grid; UpdateGrid is what finds the newcomer and brings it into
    // view.
    AddPictures(1);
    C3dCImage* newest = gPictureList->GetEntry(44)->picture;
    // The answer is the cell of the newest picture. Entry 44 is not among the thirty shown from 0
    // or from 10, but is from 20, and 44 - 20 = 24.
    EXPECT_EQ(library_->UpdateGrid(), 24);
    EXPECT_EQ(library_->FirstIndex(), 20);
    EXPECT_EQ(library_->CellPicture(24), newest);
    EXPECT_TRUE(library_->CellSelected(24));
    EXPECT_EQ(gPictLibraryCurrent, newest);
    // Current picture and selected cell are two separate globals that have to move together; if
    // only one changed, the frame would sit on a different picture than the one commands act on.
    EXPECT_EQ(gPictLibrarySelectedCell, 24);
    EXPECT_EQ(library_->CellPicture(25), nullptr);
    // Scrolling by hand still works from the position the update chose, one row back to 10.
    EXPECT_TRUE(library_->ScrollGrid(-10, false));
    EXPECT_EQ(library_->FirstIndex(), 10);
}

TEST_F(PictTexturesTest, AlphaFilterSeesGreyAndUndoSwapsBack)
{
    SetUpWindow();
    AddPictures(1, 0x80FF8040u);  // alpha 128
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    C3dCImage* picture = gPictLibraryCurrent;
    ASSERT_NE(picture, nullptr);

    library_->filterOutput = 0xFF404040u;  // grey 64
    ASSERT_EQ(library_->RunFilter(CPictTextures::kPartAlpha), kNoErr);
    // A 4 x 2 picture has 8 pixels. The filter is not given the alpha itself but a picture of it:
    // alpha 0x80 arrives as opaque grey 0xFF808080.
    ASSERT_EQ(library_->seen.size(), 8u);
    for (uint32_t p : library_->seen)
        EXPECT_EQ(p, 0xFF808080u);
    EXPECT_EQ(PixelOf(picture), 0x40FF8040u) << "the result's grey became the alpha";

    // Undo exchanges the picture with the one kept copy instead of discarding it, which is why the
    // next undo acts as a redo.
    ASSERT_EQ(library_->UndoFilter(), kNoErr);
    EXPECT_EQ(PixelOf(picture), 0x80FF8040u);
    ASSERT_EQ(library_->UndoFilter(), kNoErr);
    EXPECT_EQ(PixelOf(picture), 0x40FF8040u) << "a second undo brings the filtered picture back";

    // The plug-in now reports a cancel yet has filled its result with black. RunFilter must drop
    // that result and answer kNoErr, as a cancel is not a failure.
    library_->filterAnswer = kStatusCancelled;
    library_->filterOutput = 0xFF000000u;
    ASSERT_EQ(library_->RunFilter(CPictTextures::kPartWhole), kNoErr);
    EXPECT_EQ(PixelOf(picture), 0x40FF8040u) << "a cancelled filter changes nothing";
    // The kept copy still holds alpha 0x80. Had the cancelled run stored a new undo step, this
    // undo would have changed nothing.
    ASSERT_EQ(library_->UndoFilter(), kNoErr);
    EXPECT_EQ(PixelOf(picture), 0x80FF8040u) << "and keeps the previous undo state";

    library_->filterAnswer = 0;
    // The result's alpha is 0 here, to show that a filter on the colour part takes only the three
    // colour bytes and keeps the picture's 0x80.
    library_->filterOutput = 0x00112233u;
    ASSERT_EQ(library_->RunFilter(CPictTextures::kPartColour), kNoErr);
    EXPECT_EQ(library_->seen[0], 0xFFFF8040u) << "the colour goes with alpha 255";
    EXPECT_EQ(PixelOf(picture), 0x80112233u) << "the alpha stays";
}

TEST_F(PictTexturesTest, FilterWithoutPictureShowsTheError)
{
    SetUpWindow();
    // Having nothing to filter is dealt with by a message, so the command counts as handled. The
    // empty record below shows that the check comes before the plug-in is called.
    EXPECT_EQ(library_->RunFilter(CPictTextures::kPartColour), kStatusHandled);
    EXPECT_EQ(library_->lastError, "Please import Picture to apply filter to");
    EXPECT_TRUE(library_->seen.empty());
}

TEST_F(PictTexturesTest, DeletingWithOptionEmptiesTheList)
{
    SetUpWindow();
    ASSERT_TRUE(library_->Show(false));
    // The command on an empty list is still handled; a single beep is all that happens.
    EXPECT_EQ(Send("delete pict"), kStatusHandled);
    EXPECT_EQ(library_->beeps, 1) << "nothing to delete";
    AddPictures(12);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    // Without Option just one picture goes, 12 to 11; the scripted confirmation agrees by default.
    EXPECT_EQ(Send("delete pict"), kStatusHandled);
    EXPECT_EQ(gPictureList->Used(), 11u);
    library_->option = true;
    EXPECT_EQ(Send("delete pict"), kStatusHandled);
    EXPECT_EQ(gPictureList->Used(), 0u);
    // The pictures are deleted, so every place that pointed to them has to be cleared: the current
    // picture as well as the cells.
    EXPECT_EQ(gPictLibraryCurrent, nullptr);
    EXPECT_EQ(library_->CellPicture(0), nullptr);
    (void)library_->Hide();
}

TEST_F(PictTexturesTest, DeletionWaitsForTheConfirmationUnlessTheQuestionSentIt)
{
    SetUpWindow();
    ASSERT_TRUE(library_->Show(false));
    AddPictures(3);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    library_->confirm = false;
    EXPECT_EQ(Send("delete pict"), kStatusHandled);
    // Asked exactly once, and with the command's name, which is what the reply carries back.
    EXPECT_EQ(library_->asked, std::vector<std::string>{"delete pict"});
    EXPECT_EQ(gPictureList->Used(), 3u) << "refused: nothing deleted";
    // The question's own reply carries the command: performed without asking again.
    EXPECT_EQ(Send("delete pict", "delete preset"), kStatusHandled);
    // The scripted answer is still a refusal, so the fall from 3 to 2 can only mean that the
    // question was skipped: the message's class alone marks it as already confirmed.
    EXPECT_EQ(library_->asked.size(), 1u);
    EXPECT_EQ(gPictureList->Used(), 2u);
    (void)library_->Hide();
}

TEST_F(PictTexturesTest, KnobDragScrollsToTheRowItNamesOrWithSpaceMovesTheGrid)
{
    SetUpWindow();
    ASSERT_TRUE(library_->Show(false));
    // Sixty pictures make 30 the last possible first index: 30 + 30 = 60.
    AddPictures(60);  // six rows, three of them shown at once
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    CElement* bar = FindEditDialogElement<CElement>(library_->HoElement(), "scroll bar");
    CElement* grid = FindEditDialogElement<CElement>(library_->HoElement(), "pict grid");
    ASSERT_TRUE(bar && grid && bar->Parent());
    const CiRect track = bar->Location();
    // The bar's location is relative to its parent while the library reads the pointer in desktop
    // coordinates, so the conversion goes through the parent. Two pixels in from the left keeps
    // the point on the bar.
    auto desktop = [&](int32_t y) { return bar->Parent()->LocalToFulcrumDesktop(C2iVector(track.left + 2, y)); };

    // Pressed at the top of the track, dragged to its bottom: the last row group shows.
    library_->pressAt = desktop(track.top + 6);
    // Two steps, so that the grid follows more than one movement; the last point decides where it
    // ends. The bottom edge is exclusive, hence the - 1.
    library_->track = {desktop(track.top + track.Height() / 2), desktop(track.bottom - 1)};
    EXPECT_EQ(Send("scroll knob"), kStatusHandled);
    EXPECT_EQ(library_->FirstIndex(), 30);
    // A press in the track's upper margin goes back to the start.
    library_->pressAt = desktop(track.top);
    // An empty track makes this a plain click. nextPoint was left at 2 by the drag before and is
    // put back to 0 for the next one.
    library_->track.clear();
    library_->nextPoint = 0;
    EXPECT_EQ(Send("scroll bar"), kStatusHandled);
    EXPECT_EQ(library_->FirstIndex(), 0);

    // With Space held the grid follows the pointer instead.
    const CiRect before = grid->Location();
    library_->space = true;
    library_->pressAt = desktop(track.top + 6);
    // The drag covers the same stretch as the first, which ended at row index 30; with Space held
    // it must move the element and leave the index alone.
    library_->track = {desktop(track.top + 16), desktop(track.bottom - 1)};
    library_->nextPoint = 0;
    EXPECT_EQ(Send("scroll knob"), kStatusHandled);
    EXPECT_EQ(library_->FirstIndex(), 0);
    // The shift is the last point less the press: on a track 100 pixels high, 99 - 6 = 93 pixels
    // down. The height check below tells moving from stretching.
    EXPECT_EQ(grid->Location().top, before.top + (track.bottom - 1 - (track.top + 6)));
    EXPECT_EQ(grid->Location().Height(), before.Height());
    (void)library_->Hide();
}

TEST_F(PictTexturesTest, TheTreeLabKeepsTheCurrentPictureAsItsSlotTexture)
{
    std::unique_ptr<C3dMaterial> material(CreateMaterial());
    ASSERT_TRUE(material);
    // Passed by reference and used again in each call: the function stores the texture it makes
    // here, and the test holds a reference of its own through it.
    CPictTexture* kept = nullptr;
    gPictLibraryCurrent = nullptr;
    // With no current picture the answer is 1, not an error code, and there is nothing to put into
    // the slot.
    EXPECT_EQ(TreeLabApplyPicture(*material, true, kept), 1);
    SetUpWindow();
    AddPictures(2);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    ASSERT_NE(gPictLibraryCurrent, nullptr);

    // The flag only picks the mapping mode, 2 for the first and 0 otherwise. The second round runs
    // on the same material and the same kept texture, so replacing an occupied slot is covered
    // too.
    for (bool first : {true, false}) {
        EXPECT_EQ(TreeLabApplyPicture(*material, first, kept), kStatusHandled);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->Picture(), gPictLibraryCurrent);
        EXPECT_EQ(kept->mapping.mode, first ? 2 : 0);
        EXPECT_EQ(material->ChannelTextures(kMatDiffuseC)[0], kept);
        EXPECT_EQ(material->ChannelMode(kMatDiffuseC), 0x10000000);
    }
    // Deleting the material gives up its reference to the texture; the kept one must be enough for
    // the next line to read the texture.
    material.reset();
    EXPECT_EQ(kept->Picture(), gPictureList->GetEntry(0)->picture) << "the lab's reference keeps it alive";
    // Unreference answers true when the last reference is gone, and the object does not delete
    // itself: the caller has to.
    if (kept->Unreference())
        delete kept;
}

TEST_F(PictTexturesTest, FillsAndInvertReachTheCurrentPicture)
{
    SetUpWindow();
    ASSERT_TRUE(library_->Show(false));
    AddPictures(1, 0x80FF8040u);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    C3dCImage* picture = gPictLibraryCurrent;
    // 255 - 0x80 = 0x7F, with the colour bytes unchanged. Each command below changes just one
    // part, so the expected value carries the other part over from the line before.
    EXPECT_EQ(Send("alpha invert"), kStatusHandled);
    EXPECT_EQ(PixelOf(picture), 0x7FFF8040u);
    EXPECT_EQ(Send("pict white"), kStatusHandled);
    EXPECT_EQ(PixelOf(picture), 0x7FFFFFFFu);
    EXPECT_EQ(Send("alpha black"), kStatusHandled);
    EXPECT_EQ(PixelOf(picture), 0x00FFFFFFu);
    (void)library_->Hide();
}

TEST_F(PictTexturesTest, PictureGoesIntoThreeChannelsOfAMaterial)
{
    // SetUpWindow is not called here: FillGrid chooses the current picture without a layout, and
    // that picture is all ApplyPictureToMaterial uses.
    AddPictures(1);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    struct MaterialDeleter {
        void operator()(C3dMaterial* m) const { delete m; }
    };
    std::unique_ptr<C3dMaterial, MaterialDeleter> plain(CreateMaterial()), textured(CreateMaterial());
    ASSERT_EQ(CPictTextures::ApplyPictureToMaterial(plain.get()), kNoErr);
    for (int32_t c : {kMatDiffuseC, kMatAmbientC, kMatTrans}) {
        auto* t = static_cast<CPictTexture*>(plain->ChannelTextures(c)[0]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Picture(), gPictLibraryCurrent);
        EXPECT_EQ(plain->ChannelMode(c), 0x10000000);
    }
    // One texture object is shared by the three channels, with one reference for each. A count of
    // 4 would mean that the maker's own reference was not given up, and the texture would leak.
    EXPECT_EQ(plain->ChannelTextures(kMatDiffuseC)[0]->ReferenceCount(), 3);

    ASSERT_EQ(CPictTextures::ApplyPictureToMaterial(plain.get()), kNoErr);  // modes set: each keeps its own
    // This material starts with its transparency channel already textured and in mode 4, so it
    // does not meet the condition of all three channels being constant.
    textured->SetChannelTexture(kMatTrans, 0, plain->ChannelTextures(kMatTrans)[0]);
    textured->SetChannelMode(kMatTrans, 4);
    ASSERT_EQ(CPictTextures::ApplyPictureToMaterial(textured.get()), kNoErr);
    // A mode that was set stays, and the diffuse channel's mode stays at 0 too: modes are switched
    // for all three channels together or not at all.
    EXPECT_EQ(textured->ChannelMode(kMatTrans), 4);
    EXPECT_EQ(textured->ChannelMode(kMatDiffuseC), 0) << "not all three were constant";
}

TEST_F(PictTexturesTest, ScreenshotOfThePictureLibrary)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    // The display is opened only if a directory for the picture is given; both conditions end in
    // the same skip.
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    ASSERT_TRUE(library_->MoveTo(C2iVector(40, 30)));
    SetUpWindow();
    const uint32_t colours[] = {0xFFD04040u, 0xFF40A040u, 0x804060D0u, 0xFFE0C040u, 0xFF8040C0u};
    // Thirty-four pictures, so the scroll bar is in the shot. The widths run through 32, 48 and 64
    // against a height of 32, which shows both square and letterboxed thumbnails.
    for (int i = 0; i < 34; ++i) {
        C3dCImage* picture = nullptr;
        ASSERT_EQ(NewPictureInList(Spool(), 32 + (i % 3) * 16, 32, picture), kNoErr);
        CImNavigator nav(picture->Image(), nullptr, true, true);
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                *nav.AtAbs(x, y) = CImVector(((x / 8 + y / 8) % 2) ? colours[i % 5] : (colours[(i + 2) % 5] | 0xFF000000u));
    }
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    // Picture 2 uses the colour with alpha 0x80, so once it is selected the alpha preview has
    // something to show.
    ASSERT_EQ(library_->ClickCell(2), kNoErr);
    ASSERT_TRUE(library_->Show(true));
    const CiRect size = library_->HoElement()->Location();
    // About half a second of input and repainting. A single pass could photograph the window
    // before it is mapped and drawn; XSync waits until the server has worked through the requests
    // of this connection.
    for (int k = 0; k < 20; ++k) {
        platform::PollInput();
        (void)library_->Repaint(nullptr);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The position is asked for instead of assumed to be (40, 30), as the window may have been
    // placed elsewhere.
    const RECT placed = platform::GetWindowRect(library_->DestWindow());
    const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng((std::string(dir) + "/picttextures.png").c_str(), shot));
    (void)library_->Hide();

    // The new-picture dialog.
    auto dialogEnv = OpenUiResourceFile(PictTexturesDataPath("picttextdlg"));
    ASSERT_TRUE(dialogEnv->IsValid());
    {
        // The inner block destroys the dialog before its resource file and before the display is
        // closed.
        CPictTextDlg dialog(function_.get(), dialogEnv.get());
        ASSERT_TRUE(dialog.MoveTo(C2iVector(40, 30)));
        ASSERT_EQ(dialog.SetupDialog(dialogEnv.get()), kNoErr);
        ASSERT_TRUE(dialog.Show(true));
        const CiRect area = dialog.HoElement()->Location();
        for (int k = 0; k < 20; ++k) {
            platform::PollInput();
            (void)dialog.Repaint(nullptr);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        const RECT at = platform::GetWindowRect(dialog.DestWindow());
        const uires::SPixels pixels = GrabScreen(display, at.left, at.top, area.Width(), area.Height());
        ASSERT_EQ(pixels.argb.size(), size_t(area.Width()) * area.Height());
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/picttextdlg.png").c_str(), pixels));
        (void)dialog.Hide();
    }
    XCloseDisplay(display);
}

TEST_F(PictTexturesTest, NewPictureDialogMakesThePictureOfItsSizeAndColour)
{
    auto dialogEnv = OpenUiResourceFile(PictTexturesDataPath("picttextdlg"));
    ASSERT_TRUE(dialogEnv->IsValid());
    {
        CPictTextDlg dialog(function_.get(), dialogEnv.get());
        ASSERT_EQ(dialog.SetupDialog(dialogEnv.get()), kNoErr);
        // Item 3 stands for 512 and item 1 for 128, as the width of the finished picture shows. An
        // unknown item, 9 below, changes nothing, so the height is still 512.
        dialog.ChooseSize(3);
        EXPECT_EQ(dialog.ConfirmedWidth(), 512);
        EXPECT_EQ(dialog.Field("height")->GetNumber(), 512) << "the fields show the chosen size";
        dialog.ChooseSize(9);
        EXPECT_EQ(dialog.ConfirmedHeight(), 512) << "no such item";
        dialog.ChooseSize(1);
        // Hidden, it leaves other windows' "ok" alone; shown (as its opener shows it) it answers.
        CUIMessage early(CUIMessage::kUIMsgNotify, "ok", "", "", CUIMessage::kMsgLocal);
        // kNoErr here means that the message was not taken, in contrast to kStatusHandled further
        // down; the empty list confirms that no picture was made.
        EXPECT_EQ(dialog.DispatchUIMessage(&early), kNoErr);
        EXPECT_EQ(gPictureList->Used(), 0u);
        ASSERT_TRUE(dialog.Show(true));
        CUIMessage colour(CUIMessage::EUIMsgType(4), "color", "", "", CUIMessage::kMsgLocal);
        // The second parameter carries the colour as a signed number; the cast keeps the bit
        // pattern of 0xFF336699.
        colour.SetPar2(int32_t(0xFF336699u));
        EXPECT_EQ(dialog.DispatchUIMessage(&colour), kStatusHandled);
        ASSERT_TRUE(CEditControl::SetText(dialog.Field("name")->Window(), "Sea"));
        // The library is set up only now, with the list still empty, so its counter starts at 0
        // and the 1 expected below comes from this one picture.
        SetUpWindow();
        CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", "", "", CUIMessage::kMsgLocal);
        EXPECT_EQ(dialog.DispatchUIMessage(&ok), kStatusHandled);
    }
    // Checked after the dialog is gone: the picture belongs to the list and must outlive the
    // window that made it.
    ASSERT_EQ(gPictureList->Used(), 1u);
    C3dCImage* made = gPictureList->GetEntry(0)->picture;
    EXPECT_STREQ(PictureName(made), "Sea");
    EXPECT_EQ(made->Image()->UnitsPerRow(), 128u);
    EXPECT_EQ(PixelOf(made), 0xFF336699u);
    // The counter moves on even though the picture was given a name of its own.
    EXPECT_EQ(library_->pictureCounter, 1);
    EXPECT_EQ(gPictLibraryCurrent, made) << "the library shows the new picture";
    EXPECT_EQ(made->selected, 1);
    // Its cell holds it and shows it, framed as the selected cell.
    CElement* found = nullptr;
    ASSERT_EQ(library_->HoElement()->FindByPathName("pict grid|grid 0", found), kNoErr);
    auto* cell = dynamic_cast<CImElement*>(found);
    ASSERT_NE(cell, nullptr);
    // The cell keeps the picture's plain pointer in its first user value; that is how an element
    // leads back to its picture.
    EXPECT_EQ(cell->UserData(CExObject::kUserData0), reinterpret_cast<intptr_t>(made));
    CImNavigator nav(cell->Image(), nullptr, false, false);
    ASSERT_TRUE(nav.IsValid());
    // Two samples tell picture and frame apart: the centre shows the colour, with the top byte
    // masked off, and the middle of the top row belongs to the frame.
    EXPECT_EQ(nav.AtAbs(nav.TotalX() / 2, nav.TotalY() / 2)->Get() & 0xFFFFFFu, 0x336699u);
    EXPECT_EQ(nav.AtAbs(nav.TotalX() / 2, 0)->Get(), CPictTextures::kFrameSelected);
}

// Making a picture current: none answers 1 and keeps the current one; a picture is drawn into
// the colour and alpha previews and marked selected.
TEST_F(PictTexturesTest, SettingThePictureFillsThePreviewsAndMarksItSelected)
{
    SetUpWindow();
    AddPictures(2, 0x40FF8040u);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    C3dCImage* first = gPictureList->GetEntry(0)->picture;
    C3dCImage* second = gPictureList->GetEntry(1)->picture;
    ASSERT_EQ(gPictLibraryCurrent, first);
    // The answer is 1 without a change, so a caller cannot empty the selection by passing null.
    EXPECT_EQ(library_->PictureLibrarySetImage(nullptr), 1);
    EXPECT_EQ(gPictLibraryCurrent, first);
    // Checked beforehand, so the mark seen later must come from the call.
    ASSERT_EQ(second->selected, 0);
    EXPECT_EQ(library_->PictureLibrarySetImage(second), kNoErr);
    EXPECT_EQ(gPictLibraryCurrent, second);
    EXPECT_EQ(second->selected, 1);
    const auto centre = [](CImage* image) {
        CImNavigator nav(image, nullptr, false, false);
        return nav.AtAbs(nav.TotalX() / 2, nav.TotalY() / 2)->Get();
    };
    // The two previews split one pixel: 0x40FF8040 gives FF8040 in the colour preview and its
    // alpha 0x40 as grey 404040 in the other. The centre is sampled since the borders may lie
    // outside the fitted picture.
    EXPECT_EQ(centre(library_->PreviewImage(CPictTextures::kPartColour)) & 0xFFFFFFu, 0xFF8040u);
    EXPECT_EQ(centre(library_->PreviewImage(CPictTextures::kPartAlpha)) & 0xFFFFFFu, 0x404040u) << "alpha as grey";
}

} // namespace

TEST_F(PictTexturesTest, ImageButtonsShowTheirHoverLookAndSwapShadowAndGlowOpacityOnlyWhileLookTwoShows)
{
    // Top, left, bottom, right again: the button is 40 wide and 20 high, so x = 50 lies outside
    // it.
    CImElement button(CElemCreate(CiRect(0, 0, 20, 40)));
    ASSERT_EQ(button.SetIxImage(*env_, "tool", 0, false), kNoErr) << "the system's three-look list";
    // If looks 1 and 2 were the same image, the steps below could not tell which of them is
    // showing.
    ASSERT_NE(button.IxImage()->Image(1u), button.IxImage()->Image(2u));
    CShadowData shadow = button.ImShadowData(), glow = button.ImGlowData();
    // The two opacities differ and add up to 1, so each is the other's complement and a step needs
    // to state only the shadow's value.
    shadow.SetOpacity(0.25f);
    glow.SetOpacity(0.75f);
    ASSERT_EQ(button.SetImShadowData(shadow, false), kNoErr);
    ASSERT_EQ(button.SetImGlowData(glow, false), kNoErr);
    // The steps build on one another: each starts with the look and opacities left by the one
    // before, so their order matters and none can be moved alone.
    struct Step {
        C2iVector at;
        bool highlight;
        int32_t look;
        float shadowOpacity;
    } steps[] = {
        {C2iVector(5, 5), false, 2, 0.75f},   // entering without the setting: swapped
        {C2iVector(6, 5), false, 2, 0.75f},   // moving inside: not swapped again
        {C2iVector(50, 5), false, 0, 0.25f},  // leaving: back
        {C2iVector(5, 5), true, 1, 0.25f},    // with the setting: look 1 as it is
        {C2iVector(5, 5), false, 2, 0.75f},
        {C2iVector(5, 5), true, 1, 0.25f},    // from look 2 to look 1: back
    };
    // Step two is the telling one: swapping on every movement inside the button would bring the
    // shadow back to 0.25 there. The last step shows that leaving look 2 for look 1 also undoes
    // the swap.
    for (const Step& s : steps) {
        (void)CPictTextures::ImageButtonHover(&button, s.at, s.highlight);
        EXPECT_EQ(button.Image(), button.IxImage()->Image(uint32_t(s.look))) << s.at.x << " " << s.highlight;
        EXPECT_FLOAT_EQ(button.ImShadowData().Opacity(), s.shadowOpacity);
        EXPECT_FLOAT_EQ(button.ImGlowData().Opacity(), 1.0f - s.shadowOpacity);
    }
}

namespace {

// The picture library on a real X server: clicks go through the server to the window.
class PictTexturesDesktop : public xtest::CDesktop<PictTexturesTest> {
protected:
    // Finds the element, takes its rectangle into window coordinates and then to the screen, where
    // the server expects the click. A missing element is reported as a failure, and the default
    // rectangle keeps the helper from using a null pointer.
    POINT Middle(const char* path)
    {
        CElement* e = nullptr;
        EXPECT_EQ(library_->HoElement()->FindByPathName(path, e), kNoErr) << path;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        return platform::ClientToScreen(library_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // Events arrive asynchronously, so the pump gives the window time to handle the click before
    // the test looks at its effect.
    void Click(const char* path)
    {
        const POINT at = Middle(path);
        input_.Click(at.x, at.y);
        xtest::Pump(200);
    }

    xtest::CXInput input_;
};

} // namespace

TEST_F(PictTexturesDesktop, AClickOnACellMakesItsPictureCurrentAndAButtonFillsIt)
{
    XTEST_NEEDS_SERVER(input_);
    ASSERT_TRUE(library_->MoveTo(C2iVector(40, 30)));
    SetUpWindow();
    AddPictures(3, 0xFF204080u);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    ASSERT_TRUE(library_->Show(true));
    // The window must be mapped and drawn before the first click, or the click would reach
    // whatever lies there.
    xtest::Pump(300);
    Click("pict grid|grid 2");
    EXPECT_TRUE(library_->CellSelected(2));
    ASSERT_NE(gPictLibraryCurrent, nullptr);
    EXPECT_EQ(gPictLibraryCurrent, gPictureList->GetEntry(2)->picture);
    // "White" fills the current picture's colour, keeping its alpha.
    Click("pict white");
    EXPECT_EQ(PixelOf(gPictLibraryCurrent), 0xFFFFFFFFu);
    // Entry 0 was the current picture before the click, so this shows that the fill went to the
    // newly selected one alone.
    EXPECT_EQ(PixelOf(gPictureList->GetEntry(0)->picture), 0xFF204080u) << "the others stay";
    (void)library_->Hide();
}

// "total paste" clicked: with the clipboard held by another window nothing is made and the
// clipboard stays that window's; once it is free the bitmap becomes the newest picture, current,
// shown in its cell, and the clipboard is closed again.
TEST_F(PictTexturesDesktop, ATotalPasteShowsTheClipboardsPictureInItsCellAndClosesTheClipboard)
{
    XTEST_NEEDS_SERVER(input_);
    ASSERT_TRUE(library_->MoveTo(C2iVector(40, 30)));
    SetUpWindow();
    AddPictures(2, 0xFF204080u);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    ASSERT_TRUE(library_->Show(true));
    xtest::Pump(300);
    // 2 x 2, 32 bits, opaque green.
    std::vector<uint8_t> dib(40 + 16, 0);
    // The 40-byte bitmap header, low bytes only: header size 40, width 2, height 2, one plane, 32
    // bits a pixel. Four pixels of four bytes make the 16 bytes behind it.
    dib[0] = 40, dib[4] = 2, dib[8] = 2, dib[12] = 1, dib[14] = 32;
    // Bytes lie in the order blue, green, red, alpha, so offsets 1 and 3 give opaque green.
    for (size_t i = 40; i < dib.size(); i += 4)
        dib[i + 1] = 0xFF, dib[i + 3] = 0xFF;
    ASSERT_TRUE(platform::SetClipboardDib(dib));
    // An invented handle: it only has to differ from the library's window to count as another
    // owner.
    const HWND other = HWND(4242);
    ASSERT_TRUE(platform::OpenClipboard(other));
    Click("total paste");
    EXPECT_EQ(gPictureList->Used(), 2u);
    // The failed paste must not close a clipboard it did not open; otherwise the owner would be
    // gone here.
    EXPECT_EQ(platform::ClipboardOwner(), other);
    ASSERT_TRUE(platform::CloseClipboard());

    Click("total paste");
    ASSERT_EQ(gPictureList->Used(), 3u);
    C3dCImage* pasted = gPictureList->GetEntry(2)->picture;
    EXPECT_EQ(gPictLibraryCurrent, pasted);
    EXPECT_EQ(pasted->selected, 1);
    EXPECT_EQ(gPictLibrarySelectedCell, 2);
    // After a paste that worked the clipboard has no owner, so other windows can open it again.
    EXPECT_EQ(platform::ClipboardOwner(), HWND(0));
    CElement* found = nullptr;
    ASSERT_EQ(library_->HoElement()->FindByPathName("pict grid|grid 2", found), kNoErr);
    auto* cell = dynamic_cast<CImElement*>(found);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->Visible());
    // List, current picture, cell index and the cell's own pointer must all name the same picture;
    // a paste that updated only some of them would fail one of these checks.
    EXPECT_EQ(cell->UserData(CExObject::kUserData0), reinterpret_cast<intptr_t>(pasted));
    {
        CImNavigator nav(cell->Image(), nullptr, false, false);
        ASSERT_TRUE(nav.IsValid());
        EXPECT_EQ(nav.AtAbs(nav.TotalX() / 2, nav.TotalY() / 2)->Get() & 0xFFFFFFu, 0x00FF00u);
        EXPECT_EQ(nav.AtAbs(nav.TotalX() / 2, 0)->Get(), CPictTextures::kFrameSelected);
    }
    (void)library_->Hide();
}

// ---- Picture list files and picture imports ----------------------------------------------------

namespace {

// Two pixels without alpha: (200, 100, 50) and (10, 20, 30).
constexpr uint8_t kPictFilesNoAlphaPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F, 0x8A, 0x00, 0x00, 0x00,
    0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0x91, 0x62, 0xC4, 0xC0, 0x25, 0x22, 0xC7, 0x00, 0x00,
    0x0A, 0xD1, 0x01, 0x9B, 0xA6, 0xC6, 0x14, 0x24, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42,
    0x60, 0x82,
};
// Three pixels: blue at alpha 128, green opaque, red at alpha 64.
constexpr uint8_t kPictFilesThreePng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1B, 0xE0, 0x14, 0xB4, 0x00, 0x00, 0x00,
    0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x60, 0xF8, 0xDF, 0xC0, 0xF0, 0x9F, 0xE1, 0xFF, 0x7F,
    0x06, 0x06, 0x07, 0x00, 0x1E, 0xB3, 0x04, 0xBD, 0xA8, 0xEC, 0x56, 0x24, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

// The dialog providers are plain functions without data of their own, so the path to answer with
// is passed through this global. Empty means that the user cancels.
std::string gPictFilesAnswer;
// The title of the latest file dialog, recorded even if it is cancelled; the picture dialog does
// not record one.
std::string gPictFilesTitle;
platform::FileDialogAnswer PictFilesDialog(platform::FileDialogRequest& request)
{
    gPictFilesTitle = request.title;
    if (gPictFilesAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    // Bounded by the size the caller states: an overlong path is cut and still terminated.
    std::snprintf(request.path, request.pathSize, "%s", gPictFilesAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}
platform::FileDialogAnswer PictFilesImageDialog(SImageDialogPage& page)
{
    if (gPictFilesAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(page.path, page.pathSize, "%s", gPictFilesAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}

// Adds to the library a shown window, scripted dialogs and a scratch folder for pictures, so list
// files and imports run without a user.
class PictTexturesFilesTest : public PictTexturesTest {
protected:
    void SetUp() override
    {
        PictTexturesTest::SetUp();
        SetUpWindow();
        ASSERT_TRUE(library_->Show(false));
        // Two separate hooks: lists are chosen through the file dialog, pictures through the image
        // dialog. Both read the same global answer.
        platform::SetFileDialogProvider(&PictFilesDialog);
        SetImageDialogProvider(&PictFilesImageDialog);
        std::filesystem::create_directories(Path("pictures"));
    }
    void TearDown() override
    {
        // The hooks are global and are taken out first, so that no later test meets these
        // functions; the stored answer is emptied for the same reason.
        platform::SetFileDialogProvider(nullptr);
        SetImageDialogProvider(nullptr);
        gPictFilesAnswer.clear();
        PictTexturesTest::TearDown();
    }
    std::string Write(const char* name, const uint8_t* bytes, size_t size)
    {
        const std::string path = Path(std::string("pictures/") + name);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before the path is handed to code that opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
        return path;
    }
    // Every pixel, row after row, so both size and content can be compared. It also suits pictures
    // of a single row, which PixelOf cannot read.
    static std::vector<uint32_t> Pixels(C3dCImage* picture)
    {
        std::vector<uint32_t> out;
        CImNavigator nav(picture->Image(), nullptr, false, false);
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                out.push_back(nav.AtAbs(x, y)->Get());
        return out;
    }
    // Names in list order; a missing list counts as an empty one.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; gPictureList && i < gPictureList->Used(); ++i)
            names.push_back(PictureName(gPictureList->GetEntry(i)->picture));
        return names;
    }
    // Empties the list in the middle of a test and clears the current picture, which would
    // otherwise point to a deleted one. The grid is not refilled here.
    static void Empty()
    {
        while (gPictureList && gPictureList->Used() > 0)
            ASSERT_EQ(gPictureList->Remove(gPictureList->GetEntry(0)->picture), kNoErr);
        gPictLibraryCurrent = nullptr;
    }
};

} // namespace

// A list saved under a plain name takes ".lst" and opens again with its pictures in order, named
// and coloured as they were; a cancel, and a file that is no list, add nothing.
TEST_F(PictTexturesFilesTest, APictureListSavedAndOpenedAgainKeepsItsPicturesInOrder)
{
    AddPictures(1, 0xFF112233u);
    AddPictures(1, 0x80445566u);
    // Names are registered before saving, so the file has something other than the grid's pattern
    // to bring back.
    ASSERT_EQ(RegisterPictureName(gPictureList->GetEntry(0)->picture, "Wood"), kNoErr);
    ASSERT_EQ(RegisterPictureName(gPictureList->GetEntry(1)->picture, "Stone"), kNoErr);

    gPictFilesAnswer = Path("pictures/Wood");
    EXPECT_EQ(Send("save list"), kStatusHandled);
    EXPECT_EQ(gPictFilesTitle, "Save List");
    ASSERT_TRUE(std::filesystem::exists(Path("pictures/Wood.lst")));
    // The list is written under a second name ending in ".new"; once the save is done that file
    // must no longer be there.
    EXPECT_FALSE(std::filesystem::exists(Path("pictures/Wood.lst.new")));
    gPictFilesAnswer = Path("pictures/Wood.old");
    EXPECT_EQ(library_->SavePictureList(), kNoErr) << "the extension is replaced";
    EXPECT_FALSE(std::filesystem::exists(Path("pictures/Wood.old")));

    // Emptied first, so the two names found afterwards can only come from the file.
    Empty();
    gPictFilesAnswer = Path("pictures/Wood.lst");
    EXPECT_EQ(Send("open list"), kStatusHandled);
    EXPECT_EQ(gPictFilesTitle, "Open List");
    ASSERT_EQ(Names(), (std::vector<std::string>{"Wood", "Stone"}));
    // Eight pixels of 4 x 2 each. The second picture's alpha 0x80 must survive the trip as well as
    // its colour.
    EXPECT_EQ(Pixels(gPictureList->GetEntry(0)->picture), std::vector<uint32_t>(8, 0xFF112233u));
    EXPECT_EQ(Pixels(gPictureList->GetEntry(1)->picture), std::vector<uint32_t>(8, 0x80445566u));
    // Opened pictures must get ids of their own, as two with the same id could not be told apart.
    EXPECT_NE(gPictureList->GetEntry(0)->picture->id, gPictureList->GetEntry(1)->picture->id);

    gPictFilesAnswer.clear();
    EXPECT_EQ(library_->OpenPictureList(), kNoErr) << "cancelled";
    // The extension is right but the content is not, so the refusal has to come from reading the
    // file. Like the cancel it answers kNoErr, and the two pictures already in the list stay.
    const std::string text = Write("notes.lst", reinterpret_cast<const uint8_t*>("plain words"), 11);
    gPictFilesAnswer = text;
    EXPECT_EQ(library_->OpenPictureList(), kNoErr) << "no composite file";
    EXPECT_EQ(Names().size(), 2u);
}

// A picture file becomes a new picture named after it (opaque, having no alpha of its own);
// another replaces the current picture's colour at its own size, keeping the alpha; a third
// gives the alpha. Without a current picture the replacing commands only beep; a cancel adds
// nothing.
TEST_F(PictTexturesFilesTest, ImportedPicturesBecomeNewPicturesOrTheCurrentOnesColourOrAlpha)
{
    const std::string plain = Write("tile.png", kPictFilesNoAlphaPng, sizeof kPictFilesNoAlphaPng);
    const std::string three = Write("three.png", kPictFilesThreePng, sizeof kPictFilesThreePng);

    // A valid file is on offer, so the beep can only be due to the missing current picture.
    gPictFilesAnswer = plain;
    EXPECT_EQ(library_->ImportPicture(1), kStatusHandled);
    EXPECT_EQ(library_->beeps, 1) << "no current picture to replace";
    gPictFilesAnswer.clear();
    // Importing as new makes the picture before it asks for the file, so a cancel has to take that
    // picture out of the list again.
    EXPECT_EQ(library_->ImportPicture(0), kStatusCancelled);
    EXPECT_TRUE(Names().empty()) << "the new picture went again";

    gPictFilesAnswer = plain;
    EXPECT_EQ(Send("total load"), kStatusHandled);
    ASSERT_EQ(Names(), std::vector<std::string>{"tile"});
    C3dCImage* tile = gPictureList->GetEntry(0)->picture;
    EXPECT_EQ(gPictLibraryCurrent, tile);
    // The file's pixels (200, 100, 50) and (10, 20, 30) are C8 64 32 and 0A 14 1E in hex; the top
    // byte is set to 255.
    EXPECT_EQ(Pixels(tile), (std::vector<uint32_t>{0xFFC86432u, 0xFF0A141Eu}));
    EXPECT_EQ(library_->StatusText(), "1 picture");

    // Shift: the colour comes in at the picture's own size.
    gPictFilesAnswer = three;
    // The file is three pixels wide and the picture two: with the flag set the file is fitted to
    // the picture, so the count stays 2.
    EXPECT_EQ(library_->LoadPicture(CPictTextures::kPartColour, true), kNoErr);
    EXPECT_EQ(Pixels(tile).size(), 2u);

    // The colour: three pixels, the old alpha (opaque) kept.
    gPictFilesAnswer = three;
    // Without the flag the picture takes the file's size, 3 x 1. The file's own alphas of 128, 255
    // and 64 must not come through, as only the colour is replaced.
    EXPECT_EQ(library_->ImportPicture(1), kNoErr);
    EXPECT_EQ(Pixels(tile), (std::vector<uint32_t>{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}));
    // The colour thumbnail is rebuilt from the new picture: a centred band of its three colours,
    // cleared above and below.
    CImage* thumb = library_->PreviewImage(CPictTextures::kPartColour);
    ASSERT_NE(thumb, nullptr);
    const int32_t tw = int32_t(thumb->UnitsPerRow()), th = int32_t(thumb->TotalRows());
    const auto thumbAt = [](CImage* image, int32_t x, int32_t y) {
        CImNavigator nav(image, nullptr, false, false);
        return nav.AtAbs(x, y)->Get();
    };
    EXPECT_EQ(thumbAt(thumb, 0, 0), 0u);
    // Each colour fills a third of the width, and the samples sit near the middle of each third,
    // away from blended edges: for a width of 60 they are columns 10, 30 and 49.
    EXPECT_EQ(thumbAt(thumb, tw / 6, th / 2), 0xFF0000FFu);
    EXPECT_EQ(thumbAt(thumb, tw / 2, th / 2), 0xFF00FF00u);
    EXPECT_EQ(thumbAt(thumb, tw - 1 - tw / 6, th / 2), 0xFFFF0000u);

    // The alpha: the grey of the file, the colour kept; blue is darker than green.
    gPictFilesAnswer = three;
    EXPECT_EQ(library_->ImportPicture(2), kNoErr);
    const std::vector<uint32_t> after = Pixels(tile);
    ASSERT_EQ(after.size(), 3u);
    // The alpha import may change only the top byte, so the colour bytes are compared with those
    // of the colour import above.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(after[i] & 0xFFFFFFu, (std::vector<uint32_t>{0x0000FFu, 0x00FF00u, 0xFF0000u})[i]);
    EXPECT_LT(after[0] >> 24, after[1] >> 24);
    // The alpha thumbnail shows that alpha as opaque grey.
    CImage* alphaThumb = library_->PreviewImage(CPictTextures::kPartAlpha);
    ASSERT_NE(alphaThumb, nullptr);
    // Pairs of thumbnail column and pixel index: the middle of the first and second thirds.
    for (const auto& [x, i] : {std::pair{tw / 6, 0}, std::pair{tw / 2, 1}}) {
        const uint32_t p = thumbAt(alphaThumb, x, th / 2), a = after[size_t(i)] >> 24;
        // The alpha is repeated in red, green and blue under an opaque top byte: an alpha of 0x40
        // would appear as 0xFF404040.
        EXPECT_EQ(p, 0xFF000000u | a << 16 | a << 8 | a) << i;
    }
    EXPECT_EQ(thumbAt(alphaThumb, 0, 0), 0u);
    EXPECT_EQ(Names().size(), 1u);

    // With a current picture present, importing as new must still append to the list and not
    // replace.
    gPictFilesAnswer = three;
    EXPECT_EQ(library_->ImportPicture(0), kNoErr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"tile", "three"}));
    EXPECT_EQ(library_->StatusText(), "2 pictures");
}

// A picture list cut short anywhere opens with a code or with the pictures that are whole; it
// never reads past the file.
TEST_F(PictTexturesFilesTest, APictureListCutShortAnywhereAnswersACode)
{
    AddPictures(2, 0xFF112233u);
    gPictFilesAnswer = Path("pictures/Whole");
    ASSERT_EQ(library_->SavePictureList(), kNoErr);
    std::ifstream in(Path("pictures/Whole.lst"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    // A file that is too short would leave hardly any cuts to try and let the test pass without
    // showing anything.
    ASSERT_GT(whole.size(), 64u);
    // About a hundred cuts spread over the file, starting with an empty one: 970 bytes would be
    // cut every 10. The step is at least 1, so the loop also ends for a small file, and cut stays
    // below the full length.
    for (size_t cut = 0; cut < whole.size(); cut += std::max<size_t>(1, whole.size() / 97)) {
        // Each round starts from an empty list; pictures left from an earlier cut would otherwise
        // be counted with this one's.
        Empty();
        const std::string path = Path("pictures/Cut.lst");
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(cut));
        gPictFilesAnswer = path;
        const int32_t answer = library_->OpenPictureList();
        EXPECT_LE(Names().size(), 2u) << cut;
        // If the opening reports success, whatever it added must be complete, all 8 pixels in the
        // right colour. With an error code only the number of pictures is limited.
        if (answer == kNoErr)
            for (uint32_t i = 0; i < gPictureList->Used(); ++i)
                EXPECT_EQ(Pixels(gPictureList->GetEntry(i)->picture), std::vector<uint32_t>(8, 0xFF112233u)) << cut;
    }
}

TEST_F(PictTexturesTest, TheClipboardCommandsCopyAndPasteThePartsTheyName)
{
    SetUpWindow();
    ASSERT_TRUE(library_->Show(false));
    // Puts four bytes together with the lowest first, as the bitmap header stores its numbers,
    // whatever the byte order of the machine.
    const auto le32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    // Nothing to copy: a beep.
    EXPECT_EQ(Send("total copy"), kStatusHandled);
    EXPECT_EQ(library_->beeps, 1);

    // A 3-pixel-wide picture: 32-bit rows of 12 bytes, 24-bit alpha rows of 12 bytes (9 and 3 of
    // padding), the alpha three times.
    C3dCImage* picture = nullptr;
    ASSERT_EQ(NewPictureInList(Spool(), 3, 2, picture), kNoErr);
    Fill(picture, 0x80102030u);
    ASSERT_EQ(library_->FillGrid(nullptr), kNoErr);
    ASSERT_EQ(library_->ClickCell(0), kNoErr);
    ASSERT_EQ(gPictLibraryCurrent, picture);
    EXPECT_EQ(Send("total copy"), kStatusHandled);
    std::vector<uint8_t> dib = platform::GetClipboardDib();
    // A 40-byte header and two rows of 3 * 4 = 12 bytes; at 32 bits rows need no padding.
    ASSERT_EQ(dib.size(), 40u + 2 * 12);
    EXPECT_EQ(dib[14], 32);
    EXPECT_EQ(le32(dib, 20), 0u) << "image size 0";
    EXPECT_EQ(le32(dib, 40), 0x80102030u) << "the pixel as it lies in memory";
    EXPECT_EQ(Send("alpha copy"), kStatusHandled);
    dib = platform::GetClipboardDib();
    // Rows of 3 * 3 = 9 bytes are rounded up to a multiple of four, 12. The total equals that of
    // the 32-bit copy, so the bit count checked next is what tells them apart.
    ASSERT_EQ(dib.size(), 40u + 2 * 12);
    EXPECT_EQ(dib[14], 24);
    // The first row only, without its padding: alpha 0x80 is written as blue, green and red, which
    // makes a grey picture.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(dib[size_t(40 + i)], 0x80) << i;
    EXPECT_EQ(Send("pict copy"), kStatusHandled);
    dib = platform::GetClipboardDib();
    EXPECT_EQ(dib[14], 24);
    EXPECT_EQ(dib[40], 0x30);
    EXPECT_EQ(dib[42], 0x10) << "blue, green, red";
    // Another window holds the clipboard open: a copy answers 9 and leaves its content.
    ASSERT_TRUE(platform::OpenClipboard(HWND(4242)));
    EXPECT_EQ(Send("total copy"), kErrOutOfMemory);
    // The bitmap from the colour copy just before is still there, so the failed attempt did not
    // empty the clipboard.
    EXPECT_EQ(platform::GetClipboardDib()[14], 24);
    ASSERT_TRUE(platform::CloseClipboard());
    EXPECT_EQ(platform::ClipboardOwner(), HWND(0)) << "a copy closes what it opened";

    // Two total pastes from the counter at 7: Image7, then Image8.
    Send("total copy");
    // The name uses the counter's value before it is raised, so 7 gives Image7 and leaves 8 for
    // the next paste.
    library_->pictureCounter = 7;
    const uint32_t before = gPictureList->Used();
    EXPECT_EQ(Send("total paste"), kStatusHandled);
    EXPECT_EQ(Send("total paste"), kStatusHandled);
    ASSERT_EQ(gPictureList->Used(), before + 2);
    EXPECT_STREQ(PictureName(gPictureList->GetEntry(before)->picture), "Image7");
    EXPECT_STREQ(PictureName(gPictureList->GetEntry(before + 1)->picture), "Image8");

    // A one-row bitmap becomes two equal rows; a bitmap of no rows and text add nothing.
    std::vector<uint8_t> row(40 + 8, 0);
    // A header for 2 pixels by 1 row at 32 bits, followed by 8 bytes of pixels whose alpha bytes
    // stay 0.
    row[0] = 40, row[4] = 2, row[8] = 1, row[12] = 1, row[14] = 32;
    row[40] = 0x11, row[44] = 0x22;
    ASSERT_TRUE(platform::SetClipboardDib(row));
    EXPECT_EQ(Send("total paste"), kStatusHandled);
    ASSERT_EQ(gPictureList->Used(), before + 3);
    CImage* doubled = gPictureList->GetEntry(before + 2)->picture->Image();
    ASSERT_EQ(doubled->TotalRows(), 2u);
    std::vector<uint8_t> empty = row;
    empty[8] = 0;
    ASSERT_TRUE(platform::SetClipboardDib(empty));
    // A bitmap without rows is an error, while a clipboard holding no bitmap at all, as with the
    // text below, is simply handled. Neither may leave a half-made picture in the list.
    EXPECT_EQ(Send("total paste"), kErrOutOfMemory);
    ASSERT_TRUE(platform::SetClipboardText("words"));
    EXPECT_EQ(Send("total paste"), kStatusHandled);
    EXPECT_EQ(gPictureList->Used(), before + 3) << "nothing added";

    // A colour paste of a smaller bitmap makes the current picture that small.
    ASSERT_TRUE(platform::SetClipboardDib(row));
    // The pastes above made other pictures current, so the first one is selected again before the
    // colour goes into it.
    ASSERT_EQ(library_->ClickCell(0), kNoErr);
    ASSERT_EQ(gPictLibraryCurrent, picture);
    EXPECT_EQ(Send("pict paste"), kStatusHandled);
    EXPECT_EQ(picture->Image()->UnitsPerRow(), 2u);
    // The single row is doubled here too, so 2 x 1 becomes 2 x 2; that is also what lets PixelOf
    // read row 1 below.
    EXPECT_EQ(picture->Image()->TotalRows(), 2u);
    EXPECT_EQ(PixelOf(picture) >> 24, 0x80u) << "the alpha kept";
    (void)library_->Hide();
}

TEST_F(PictTexturesTest, ANewPictureOfATransparentColourComesOutOpaque)
{
    SetUpWindow();
    ASSERT_TRUE(library_->Show(false));
    // Only a colour with alpha 0 counts as transparent and becomes opaque; a partial alpha such as
    // 0x40 was chosen on purpose and is kept. The second round also shows that a name may be used
    // twice.
    for (const uint32_t colour : {0x00FF0000u, 0x40FF0000u}) {
        ASSERT_EQ(library_->PictureLibraryNewPicture("Red", 8, 4, CImVector(colour)), kNoErr);
        // New pictures are appended, so the latest is the last entry.
        C3dCImage* made = gPictureList->GetEntry(gPictureList->Used() - 1)->picture;
        EXPECT_STREQ(PictureName(made), "Red");
        EXPECT_EQ(gPictLibraryCurrent, made);
        EXPECT_EQ(PixelOf(made), colour == 0x00FF0000u ? 0xFFFF0000u : colour);
    }
    // The large whole copy on the family of systems that cannot take it goes as 24-bit colour.
    ASSERT_EQ(library_->PictureLibraryNewPicture("Big", 2100, 2101, CImVector(0xFF000000u)), kNoErr);
    gPictureClipboardOSType = 3;
    EXPECT_EQ(Send("total copy"), kStatusHandled);
    // The system type is a program-wide value, so it is changed straight after the copy and before
    // the check. The same picture is then copied again with type 1 and goes out at 32 bits, which
    // shows that size alone does not decide.
    gPictureClipboardOSType = 1;
    EXPECT_EQ(platform::GetClipboardDib()[14], 24);
    EXPECT_EQ(Send("total copy"), kStatusHandled);
    EXPECT_EQ(platform::GetClipboardDib()[14], 32);
    (void)library_->Hide();
}
