/*
 * Checks how an image element turns its image into pixels. PrepRender applies opacity, gamma, hue,
 * saturation and mask to a copy with a one-pixel transparent border, and rendering then samples
 * that copy into the target. Changes to the image settings mark the copy as out of date, and
 * Render prepares it again when needed, whereas dabs change the mask without marking it. The later
 * tests cover mask editing, brush strokes that follow the pointer, and rips that draw a larger
 * image for a while in place of the element's own.
 */
#include "fulcrum/ui/DiElement.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/tests/DialogFixture.h"
#include "fulcrum/ui/tests/ElementDrawFixture.h"
#include "fulcrum/ui/tests/ExpectRect.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The prepared pixel of image pixel (x, y).
uint32_t Prepared(CDiElement* e, int32_t x, int32_t y)
{
    // The border shifts the image by one pixel in the prepared copy, so image pixel (0, 0) is at
    // (1, 1) there and (-1, -1) reads the border's corner.
    CImage* prep = e->ImPrep();
    CiRect whole = prep->TotalArea();
    CImNavigator nav(prep, &whole);
    return nav.AtAbs(x + 1, y + 1)->Get();
}

// The mask has no border, so its coordinates are used as they are.
uint8_t MaskAt(CDiElement* e, int32_t x, int32_t y)
{
    CiRect whole = e->Mask()->TotalArea();
    CSgNavigatorT<uint8_t> nav(e->Mask(), &whole);
    return *nav.AtAbs(x, y);
}

class DiRenderTest : public ElementDrawTest {
protected:
    // An element whose image has its top-left corner on (30, 40) of the root, so that, left
    // unturned and unscaled, its local pixels are the image's pixels.
    CDiElement* Placed(std::unique_ptr<CImage> image)
    {
        // The rectangle given here is only a start; placing the image below decides the element's
        // location.
        auto* e = new CDiElement(CElemCreate(CiRect(30, 20, 50, 40), true, true, false, "di"));
        EXPECT_EQ(root_->AddDescendent(e), 0);
        // The unique_ptr gives up the image here, so the test must not delete it afterwards.
        EXPECT_EQ(e->SetImage(image.release(), false, true, false), kNoErr);
        // Pivot (0, 0) makes the location mean the image's top-left corner instead of a point
        // inside it.
        EXPECT_EQ(e->SetImPivot(C2Vector(0, 0), C2Vector(0, 0), true, false), kNoErr);
        EXPECT_EQ(e->SetImLocation(C2Vector(30, 40), false), kNoErr);
        return e;
    }
    // An image of the given rows of pixels.
    std::unique_ptr<CImage> Pixels(const std::vector<std::vector<uint32_t>>& rows)
    {
        // The width comes from the first row, so there must be at least one row, and none may be
        // longer than the first.
        auto image = NewImage(uint32_t(rows[0].size()), uint32_t(rows.size()), 0);
        CiRect whole = image->TotalArea();
        CImNavigator nav(image.get(), &whole, true, true);
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                nav.AtAbs(int32_t(x), int32_t(y))->Set(rows[y][x]);
        return image;
    }
    // Returns a plain pointer that the tests pass straight on to SetMask.
    static CDiElement::CMask* NewMask(CSpoolSys* system, uint32_t width, uint32_t height, uint8_t value)
    {
        auto* mask = new CDiElement::CMask(CSgCreationT<uint8_t>(system, width, height));
        EXPECT_TRUE(mask->IsValid());
        EXPECT_TRUE(mask->SetVs(value));
        return mask;
    }
};

constexpr float kDiElementRenderNaN = std::numeric_limits<float>::quiet_NaN();

int Channel(uint32_t p, int shift)
{
    return int((p >> shift) & 0xFF);
}

} // namespace

TEST_F(DiRenderTest, PreparingAdjustsColoursOnce)
{
    const uint32_t pixel = 0x80406080u;
    // Opacity scales only the alpha, 0x80 to 0x40, and leaves the colours as they are. With gamma
    // 0.5 the red 64 gives 288 x (80 / 288)^2 - 16 = 6.2, kept as 0x06. Hue is counted in turns,
    // and 2/3 moves the channels round by one place: 40 60 80 becomes 60 80 40.
    struct Case {
        const char* what;
        float opacity, gamma, hue, saturation;
        uint32_t expect;
    } cases[] = {
        {"unchanged", 1, 1, 0, 1, pixel},
        {"half opacity", 0.5f, 1, 0, 1, 0x40406080u},
        // 288 x ((i + 16) / 288)^2 - 16
        {"gamma 0.5 squares", 1, 0.5f, 0, 1, 0x80061B38u},
        // 288 x ((i + 16) / 288)^0.5 - 16
        {"gamma 1.5 takes the root", 1, 1.5f, 0, 1, 0x8087A3BBu},
        {"hue 2/3 turns", 1, 1, 2.0f / 3, 1, 0x80608040u},
        {"hue -2/3 turns back", 1, 1, -2.0f / 3, 1, 0x80804060u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second, white pixel gives the right side of the border a different nearest colour
        // from the left side.
        CDiElement* e = Placed(Pixels({{pixel, 0xFFFFFFFFu}}));
        (void)e->SetImOpacity(c.opacity, false);
        (void)e->SetImGamma(c.gamma, false);
        (void)e->SetImHueAdj(c.hue, false);
        (void)e->SetImSatAdj(c.saturation, false);
        ASSERT_TRUE(e->PrepareNeeded());
        ASSERT_EQ(e->PrepRender(), kNoErr);
        EXPECT_FALSE(e->PrepareNeeded());
        // Preparing also marks the transform as changed.
        EXPECT_TRUE(e->TransformChanged());
        EXPECT_EQ(Prepared(e, 0, 0), c.expect);
        // The border: the nearest colours, transparent.
        EXPECT_EQ(Prepared(e, -1, 0), c.expect & 0x00FFFFFFu);
        EXPECT_EQ(Prepared(e, -1, -1), c.expect & 0x00FFFFFFu);
        // Pixel (2, 1) is the border's bottom-right corner, and its nearest image pixel is (1, 0).
        EXPECT_EQ(Prepared(e, 2, 1), Prepared(e, 1, 0) & 0x00FFFFFFu);
        // The origin (-1, -1) cancels the border, so logical (0, 0) of the copy is the image's
        // first pixel.
        EXPECT_EQ(e->ImPrep()->LogicalOrigin(), C2iVector(-1, -1));
    }

    // Saturation near nothing greys; a full turn either way gives the same colours.
    CDiElement* e = Placed(Pixels({{0xFFFF0000u}}));
    (void)e->SetImSatAdj(0.01f, false);
    ASSERT_EQ(e->PrepRender(), kNoErr);
    const uint32_t grey = Prepared(e, 0, 0);
    EXPECT_LE(std::abs(Channel(grey, 16) - Channel(grey, 8)), 3);
    EXPECT_LE(std::abs(Channel(grey, 8) - Channel(grey, 0)), 3);
    (void)e->SetImSatAdj(1, false);
    (void)e->SetImHueAdj(1, false);
    ASSERT_EQ(e->PrepRender(), kNoErr);
    // Saturation is back at 1 here; the result of one full turn forward is kept to compare with
    // one full turn back.
    const uint32_t once = Prepared(e, 0, 0);
    (void)e->SetImHueAdj(-1, false);
    ASSERT_EQ(e->PrepRender(), kNoErr);
    EXPECT_EQ(Prepared(e, 0, 0), once);
}

TEST_F(DiRenderTest, TheMaskCutsThePreparedAlpha)
{
    CDiElement* e = Placed(Pixels({{0xFF102030u, 0xFF102030u, 0xFF102030u, 0x80102030u}}));
    // Three mask pixels for an image four pixels wide, so the last image pixel has no mask value.
    CDiElement::CMask* mask = NewMask(appl_->SpoolEnv(), 3, 1, 0);
    {
        CiRect whole = mask->TotalArea();
        CSgNavigatorT<uint8_t> nav(mask, &whole, true, true);
        nav.AtAbs(0, 0)[0] = 255;
        nav.AtAbs(0, 0)[1] = 128;
        nav.AtAbs(0, 0)[2] = 0;
    }
    ASSERT_EQ(e->SetMask(mask, true, false), kNoErr);
    ASSERT_EQ(e->PrepRender(), kNoErr);
    EXPECT_EQ(Prepared(e, 0, 0), 0xFF102030u);
    // The mask value 128 takes an alpha of 255 to 0x80. Hidden pixels lose only their alpha: the
    // colour 102030 stays.
    EXPECT_EQ(Prepared(e, 1, 0), 0x80102030u);
    EXPECT_EQ(Prepared(e, 2, 0), 0x00102030u);
    // The mask is narrower than the image: what it does not cover is hidden.
    EXPECT_EQ(Prepared(e, 3, 0), 0x00102030u);

    // The box of what shows, in prepared pixels; an inverted mask shows all but the first.
    ASSERT_EQ(e->CalcMaskOpt(), kNoErr);
    // The rectangle is top, left, bottom, right with the border counted: image pixels 0 and 1 are
    // prepared columns 1 and 2, so the box runs from 1 up to, but not including, 3.
    ExpectRect(e->MaskBounds(), 1, 1, 2, 3);
    ASSERT_EQ(e->InvertMask(true), kNoErr);
    EXPECT_EQ(MaskAt(e, 0, 0), 0);
    // InvertMask updates the prepared copy itself; no PrepRender comes between.
    EXPECT_EQ(Prepared(e, 0, 0), 0x00102030u);
    // Image pixels 1 and 2 show now, which are prepared columns 2 and 3. Pixel 3, which the mask
    // does not cover, stays hidden, so the box ends at 4.
    ExpectRect(e->MaskBounds(), 1, 2, 2, 4);

    // Nothing shows at all: an empty box, and nothing is drawn.
    ASSERT_EQ(e->FillMask(false), kNoErr);
    // FillMask only marks the copy as out of date, unlike InvertMask above. It must be prepared
    // before the box is computed, because the box is taken from prepared pixels.
    EXPECT_TRUE(e->PrepareNeeded());
    ASSERT_EQ(e->PrepRender(), kNoErr);
    ASSERT_EQ(e->CalcMaskOpt(), kNoErr);
    EXPECT_TRUE(e->MaskBounds().Empty());
    auto target = NewImage(4, 1, 0xFF0000FFu);
    ASSERT_EQ(e->ImRendering(1, target.get()), kNoErr);
    EXPECT_EQ(Row(target.get(), 0, 0, 4), std::vector<uint32_t>(4, 0xFF0000FFu));

    // Without a prepared image or a mask the bounds hold nothing back.
    CDiElement* plain = Placed(NewImage(2, 2, 0xFF000000u));
    EXPECT_EQ(plain->CalcMaskOpt(), kNoErr);
    // These limits are wide enough to cut nothing from an ordinary image.
    ExpectRect(plain->MaskBounds(), -65535, -65535, 65535, 65535);
    EXPECT_EQ(plain->InvertMask(true), kNoErr);
    // Inverting without a mask succeeds and does not create one.
    EXPECT_EQ(plain->Mask(), nullptr);
}

TEST_F(DiRenderTest, AnUnturnedImageIsCopiedPixelForPixel)
{
    const std::vector<std::vector<uint32_t>> rows = {{0xFF112233u, 0xFF445566u, 0xFF778899u},
                                                     {0xFFAABBCCu, 0x00DDEEFFu, 0xFF010203u}};
    CDiElement* e = Placed(Pixels(rows));
    // Top 40, left 30, and an image two rows high and three columns wide.
    ExpectRect(e->Location(), 40, 30, 42, 33);
    // The target in the element's local coordinates, one pixel larger on every side.
    auto target = NewImage(5, 4, 0xFF0000FFu, C2iVector(-1, -1));
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    // Render did the preparing itself; the test never calls PrepRender.
    EXPECT_FALSE(e->PrepareNeeded());
    EXPECT_EQ(Row(target.get(), -1, -1, 4), std::vector<uint32_t>(5, 0xFF0000FFu));
    EXPECT_EQ(Row(target.get(), 0, -1, 4),
              (std::vector<uint32_t>{0xFF0000FFu, 0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFF0000FFu}));
    // The clear pixel between opaque ones leaves the target as it was.
    EXPECT_EQ(Row(target.get(), 1, -1, 4),
              (std::vector<uint32_t>{0xFF0000FFu, 0xFFAABBCCu, 0xFF0000FFu, 0xFF010203u, 0xFF0000FFu}));
    EXPECT_EQ(Row(target.get(), 2, -1, 4), std::vector<uint32_t>(5, 0xFF0000FFu));
}

TEST_F(DiRenderTest, ScaledImagesAreSampledBilinearly)
{
    // White and black columns, twice as large: the samples at the pixel centres fall a quarter
    // and three quarters between them, and at the edges between an image pixel and the border.
    CDiElement* e = Placed(Pixels({{0xFFFFFFFFu, 0xFF000000u}, {0xFFFFFFFFu, 0xFF000000u}}));
    ASSERT_EQ(e->SetImScaling(2, false), kNoErr);
    ExpectRect(e->Location(), 40, 30, 44, 34);
    auto target = NewImage(4, 4, 0xFF000000u);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    // At scale 2 the target columns sample the image at -0.25, 0.25, 0.75 and 1.25 pixels. The
    // outer two take a quarter from the transparent border, giving alpha 0.75 x 255 = 0xBF; the
    // inner two are three quarters and one quarter white, 0xBF and 0x40. Row 1 is used because row
    // 0 would mix in the top border too.
    EXPECT_EQ(Row(target.get(), 1, 0, 4),
              (std::vector<uint32_t>{0xBFBFBFBFu, 0xFFBFBFBFu, 0xFF404040u, 0xBF000000u}));

    // A quarter turn: the first row of the image becomes the last column.
    CDiElement* turned = Placed(Pixels({{0xFF0000FFu, 0xFF00FF00u}, {0xFFFF0000u, 0xFFFFFFFFu}}));
    // The pivot is now the image's centre, so the location (30, 40) is the middle of the turned
    // square, which covers 29 to 31 across and 39 to 41 down.
    ASSERT_EQ(turned->SetImPivot(C2Vector(0.5f, 0.5f), C2Vector(0, 0), true, false), kNoErr);
    ASSERT_EQ(turned->SetImRotationDeg(90, false), kNoErr);
    ExpectRect(turned->Location(), 39, 29, 41, 31);
    auto square = NewImage(2, 2, 0);
    ASSERT_EQ(turned->Render(1, square.get()), kNoErr);
    // The centre of image pixel (0, 0) is half a pixel left of and above the pivot. The turn
    // carries it to half a pixel right and above, which is (30.5, 39.5).
    const C2Vector topRight = turned->Im2Pr_(C2Vector(0.5f, 0.5f));
    EXPECT_NEAR(topRight.x, 30.5f, 1e-4);
    EXPECT_NEAR(topRight.y, 39.5f, 1e-4);
    EXPECT_EQ(Row(square.get(), 0, 0, 2), (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
    EXPECT_EQ(Row(square.get(), 1, 0, 2), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF00FF00u}));
}

TEST_F(DiRenderTest, DrawingHappensOnlyOnTheImagesLayerAndWithSomeOpacity)
{
    // Opacity is rounded to a level of 255: 0.001 x 255 = 0.26 becomes 0 and draws nothing, 0.002
    // x 255 = 0.51 becomes 1 and draws.
    struct Case {
        const char* what;
        float opacity;
        uint32_t layer;
        bool procedure;
        bool draws;
    } cases[] = {
        {"opacity 0.001 rounds to nothing", 0.001f, 1, false, false},
        {"opacity 0.002 draws", 0.002f, 1, false, true},
        {"another layer", 1, 2, false, false},
        {"a render procedure that answers", 1, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDiElement* e = Placed(NewImage(2, 2, 0xFFFFFFFFu));
        (void)e->SetImOpacity(c.opacity, false);
        if (c.procedure)
            e->SetRender([](CElement*, uint32_t, CImage*) { return int32_t(27); });
        auto target = NewImage(2, 2, 0xFF000000u);
        // A render procedure replaces the drawing completely, and its result is what Render
        // returns.
        EXPECT_EQ(e->Render(c.layer, target.get()), c.procedure ? 27 : 0);
        // When nothing is to be drawn, the image is not prepared either.
        EXPECT_EQ(e->ImPrep() != nullptr, c.draws);
        if (!c.draws) {
            EXPECT_EQ(At(target.get(), 0, 0), 0xFF000000u);
        }
    }
    CDiElement* none = Placed(NewImage(1, 1, 0));
    // An element without an image renders and prepares without an error and has no prepared copy.
    ASSERT_EQ(none->SetImage(nullptr, false, true, false), kNoErr);
    auto target = NewImage(2, 2, 0xFF000000u);
    EXPECT_EQ(none->Render(1, target.get()), kNoErr);
    EXPECT_EQ(none->PrepRender(), kNoErr);
    EXPECT_EQ(none->ImPrep(), nullptr);
}

TEST_F(DiRenderTest, MergingCompositesOverWhatIsThere)
{
    // In the last case the alpha is 128 + 128 x 127 / 255 = 191 = 0xBF, and the red's share is
    // about 128 / 191.75, or 170 = 0xAA. Colours are stored undivided by alpha, so a clear target
    // adds none of its own colour.
    struct Case {
        const char* what;
        uint32_t source, target, expect;
    } cases[] = {
        {"clear source", 0x00FFFFFFu, 0x80102030u, 0x80102030u},
        {"opaque source", 0xFF112233u, 0x80102030u, 0xFF112233u},
        {"clear target", 0x80112233u, 0x00445566u, 0x80112233u},
        {"opaque target", 0x80FF0000u, 0xFF0000FFu, 0xFF7F007Fu},
        {"both partly covering", 0x80FF0000u, 0x800000FFu, 0xBFAA0054u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDiElement* e = Placed(Pixels({{c.source}}));
        ASSERT_EQ(e->PrepRender(), kNoErr);
        auto target = NewImage(1, 1, c.target);
        ASSERT_EQ(e->CacheRenderMerge(target.get()), kNoErr);
        EXPECT_EQ(At(target.get(), 0, 0), c.expect);
    }
}

TEST_F(DiRenderTest, DabsPaintAndEraseWithinTheirRadius)
{
    // The amounts fit a weight of 1 - (distance / radius)^2. One pixel from the centre at radius 2
    // that is 0.75, and 0.75 x 255 is cut to 191: erasing leaves 255 - 191 = 64, painting gives
    // 191. At half strength 95 is taken off, leaving 160. At the full radius the weight is zero.
    struct Case {
        const char* what;
        bool paint;
        uint8_t start;
        float radius, strength;
        uint8_t centre, beside, edge;
    } cases[] = {
        {"erase", false, 255, 2, 1, 0, 64, 255},
        {"paint", true, 0, 2, 1, 255, 191, 0},
        {"strength above one is one", false, 255, 2, 5, 0, 64, 255},
        {"strength not a number does nothing", false, 255, 2, kDiElementRenderNaN, 255, 255, 255},
        {"half strength", false, 255, 2, 0.5f, 128, 160, 255},
        // A radius below a sixteenth of a pixel is held at one sixteenth: no division by zero.
        {"tiny radius", false, 255, 0.01f, 1, 255, 255, 255},
        {"no radius", false, 255, -1, 1, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDiElement* e = Placed(NewImage(10, 10, 0xFFFFFFFFu));
        ASSERT_EQ(e->SetMask(NewMask(appl_->SpoolEnv(), 10, 10, c.start), true, false), kNoErr);
        // Prepared beforehand, so that the flag checked after the dab can only have been set by
        // the dab.
        ASSERT_EQ(e->PrepRender(), kNoErr);
        const C2Vector centre(5, 5);
        ASSERT_EQ(c.paint ? e->PaintDab(centre, c.radius, c.strength) : e->EraseDab(centre, c.radius, c.strength),
                  kNoErr);
        EXPECT_EQ(MaskAt(e, 5, 5), c.centre);
        EXPECT_EQ(MaskAt(e, 6, 5), c.beside);
        EXPECT_EQ(MaskAt(e, 7, 5), c.edge);
        EXPECT_EQ(MaskAt(e, 0, 0), c.start);
        EXPECT_FALSE(e->PrepareNeeded()) << "dabs neither prepare nor redraw";
    }
    // Dabs outside the mask, huge or far, and dabs without a mask change nothing and end.
    CDiElement* e = Placed(NewImage(10, 10, 0xFFFFFFFFu));
    EXPECT_EQ(e->EraseDab(C2Vector(5, 5), 2, 1), kNoErr);
    // A dab never makes a mask; only a whole erasing stroke does that.
    EXPECT_EQ(e->Mask(), nullptr);
    ASSERT_EQ(e->FillMask(true), kNoErr);
    EXPECT_EQ(e->EraseDab(C2Vector(-50, 5), 2, 1), kNoErr);
    // The dab works out which pixels to visit from these numbers, so huge or not-a-number
    // positions must neither touch the mask nor keep the loop running.
    EXPECT_EQ(e->EraseDab(C2Vector(1.0e30f, kDiElementRenderNaN), 2, 1), kNoErr);
    EXPECT_EQ(MaskAt(e, 0, 5), 255);
    EXPECT_EQ(e->EraseDab(C2Vector(5, 5), 1.0e30f, 1), kNoErr);
    // With so large a radius the distance to any pixel hardly counts, so even the far corner is
    // erased completely.
    EXPECT_EQ(MaskAt(e, 9, 9), 0);
}

TEST_F(DiRenderTest, StrokesWithoutAMaskOnlyMakeOneToErase)
{
    CDiElement* e = Placed(NewImage(6, 4, 0xFFFFFFFFu));
    EXPECT_EQ(e->DoBrushStroke(CDiElement::kBrushPaint, 10, 1), kNoErr);
    // Without a mask the whole image already shows, so painting has nothing to bring back and
    // creates none.
    EXPECT_EQ(e->Mask(), nullptr);
    ASSERT_EQ(e->DoBrushStroke(CDiElement::kBrushErase, 10, 1), kNoErr);
    ASSERT_NE(e->Mask(), nullptr);
    // One mask value per image pixel, 4 high and 6 wide, and filled with 255 so that the image
    // still shows in full.
    EXPECT_EQ(e->Mask()->TotalArea(), CiRect(0, 0, 4, 6));
    EXPECT_EQ(MaskAt(e, 5, 3), 255);
    // The stroke ends by preparing the image and finding what shows.
    EXPECT_FALSE(e->PrepareNeeded());
    // The full 6 x 4 image, moved by the border: rows 1 to 4 and columns 1 to 6.
    ExpectRect(e->MaskBounds(), 1, 1, 5, 7);
}

TEST_F(DiRenderTest, RipsDrawTheLargeImageAndPutEverythingBack)
{
    CDiElement* e = Placed(NewImage(2, 2, 0xFFFF0000u));
    (void)e->SetImRotation(0, false);
    auto small = NewImage(10, 10, 0);
    // This first draw builds the prepared copy, so the rip below has one to put back.
    ASSERT_EQ(e->Render(1, small.get()), kNoErr);
    // The addresses are kept because the rip must return the same objects, not equal copies.
    CImage* const image = e->Image();
    CImage* const prep = e->ImPrep();
    const CiRect location = e->Location();
    const C2Vector at = e->ImLocation();

    auto large = NewImage(4, 4, 0xFF0000FFu);
    auto target = NewImage(100, 100, 0x00000000u, C2iVector(3, 4));
    // An odd origin and active area show that the rip neither lets them shift its drawing nor
    // leaves them changed.
    ASSERT_TRUE(target->SetActiveArea(CiRect(1, 2, 90, 95)));
    // Both ways give the same pixels here, because the large image is opaque and the target starts
    // clear.
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merged" : "stored");
        ASSERT_TRUE(target->ZeroIVs());
        ASSERT_EQ(e->HiResRip(large.get(), target.get(), 2, merge), kNoErr);
        EXPECT_EQ(e->Image(), image);
        EXPECT_EQ(e->ImPrep(), prep);
        EXPECT_EQ(e->Location(), location);
        EXPECT_EQ(e->ImLocation().x, at.x);
        EXPECT_EQ(e->ImScaling(), 1.0f);
        EXPECT_EQ(e->ImPivAbs().x, 0.0f);
        EXPECT_FALSE(e->ImMergeMode());
        EXPECT_FALSE(e->PrepareNeeded());
        EXPECT_EQ(e->CornerCuts()[0], 0u);
        EXPECT_EQ(target->LogicalOrigin(), C2iVector(3, 4));
        EXPECT_EQ(target->ActiveArea(), CiRect(1, 2, 90, 95));
        // The large image lands at twice the location, one image pixel to one target pixel.
        ASSERT_TRUE(target->SetActiveArea(target->TotalArea()));
        target->ResetLogicalOrigin();
        // At scale 2 the location (30, 40) becomes (60, 80), so the 4 x 4 image fills columns 60
        // to 63 and rows 80 to 83. Columns 59 and 64 and row 84 stay clear.
        EXPECT_EQ(Row(target.get(), 80, 59, 65),
                  (std::vector<uint32_t>{0, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0}));
        EXPECT_EQ(At(target.get(), 60, 83), 0xFF0000FFu);
        EXPECT_EQ(At(target.get(), 60, 84), 0u);
        target->SetLogicalOrigin(C2iVector(3, 4));
        ASSERT_TRUE(target->SetActiveArea(CiRect(1, 2, 90, 95)));
    }
    EXPECT_EQ(e->HiResRip(large.get(), target.get(), 0, false), kErrInvalidParameter);
    EXPECT_EQ(e->HiResRip(large.get(), target.get(), kDiElementRenderNaN, false), kErrInvalidParameter);
    // A missing large image is not an error, unlike a scale of zero or one that is not a number.
    EXPECT_EQ(e->HiResRip(nullptr, target.get(), 2, false), kNoErr);
}

TEST_F(DiRenderTest, RipsStretchTheMaskOverTheLargeImage)
{
    CDiElement* e = Placed(NewImage(2, 1, 0xFFFF0000u));
    // One mask value per pixel of the small image. Stretched over eight columns, each value covers
    // four.
    CDiElement::CMask* mask = NewMask(appl_->SpoolEnv(), 2, 1, 255);
    {
        CiRect whole = mask->TotalArea();
        CSgNavigatorT<uint8_t> nav(mask, &whole, true, true);
        nav.AtAbs(0, 0)[1] = 0;
    }
    ASSERT_EQ(e->SetMask(mask, true, false), kNoErr);
    auto large = NewImage(8, 4, 0xFF0000FFu);
    auto target = NewImage(200, 200, 0);
    ASSERT_EQ(e->HiResRip(large.get(), target.get(), 4, false), kNoErr);
    // Left half shows, right half hidden, over the whole height of the large image.
    EXPECT_EQ(Row(target.get(), 160, 120, 128),
              (std::vector<uint32_t>{0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0, 0, 0, 0}));
    // Row 163 is the last of the four rows, so the single mask row reaches the bottom.
    EXPECT_EQ(At(target.get(), 120, 163), 0xFF0000FFu);
}

using dialogtest::gPolls;
using dialogtest::gScript;

namespace {

// Fixture for strokes that follow the pointer. It builds on the dialog fixture, whose scripted
// polls stand in for the user's hand.
class DiStrokeTest : public dialogtest::DialogTest {
protected:
    // A 20 x 10 white image whose pixels are the root's from (10, 20) on.
    CDiElement* Element()
    {
        auto* e = Child<CDiElement>("di", CiRect(20, 10, 30, 30));
        CImParms parms;
        auto* image = new CImage(CImCreation(Scratch(), 20, 10), parms);
        EXPECT_TRUE(image->SetIVs(0xFFFFFFFFu));
        EXPECT_EQ(e->SetImage(image, false, true, false), kNoErr);
        EXPECT_EQ(e->SetImPivot(C2Vector(0, 0), C2Vector(0, 0), true, false), kNoErr);
        EXPECT_EQ(e->SetImLocation(C2Vector(10, 20), false), kNoErr);
        return e;
    }
};

} // namespace

TEST_F(DiStrokeTest, StrokesEraseAlongThePointerAndEndPrepared)
{
    // The pointer jumps from column 2 to column 12 at poll 1. With radius 2 the dabs are 0.4
    // apart, so the whole way takes about 25 of them and needs several polls; an early release
    // cuts the line short.
    struct Case {
        const char* what;
        int releaseAt;
        bool option;
        int32_t erasedTo; // the last column erased along row 5
    } cases[] = {
        // Ten pixels at a fifth of the radius a dab: drawn in rounds of six, the rest when
        // the pointer rests.
        {"the whole way", 60, false, 11},
        // Released with three dabs pending: the release prepares them.
        {"three dabs", 4, false, 3},
        // The option key turns erasing into painting, which leaves the full mask as it is.
        {"option held", 60, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDiElement* e = Element();
        ASSERT_EQ(e->PrepRender(), kNoErr);
        // Set in each case, so the option key never carries over from the one before.
        platform::InjectKey(0, VK_MENU, c.option);
        (void)Press(e, 2, 5);
        gPolls = 0;
        gScript = [&](int poll) {
            if (poll == 1)
                MoveTo(e, 12, 5);
            else if (poll == c.releaseAt)
                Release();
        };
        EXPECT_EQ(e->DoBrushStroke(CDiElement::kBrushErase, 2, 1), kNoErr);
        // The script refers to this pass's element, so it is dropped before the next one is made.
        gScript = nullptr;
        EXPECT_FALSE(CAppl::Appl()->PointerHidden());
        ASSERT_NE(e->Mask(), nullptr);
        EXPECT_FALSE(e->PrepareNeeded());
        // For the option case erasedTo is 2, so this loop does not run and only the untouched
        // pixels below are checked.
        for (int32_t x = 3; x <= c.erasedTo; ++x) {
            // Below 16 instead of exactly zero, because a dab is weaker away from its centre and a
            // pixel may keep a trace.
            EXPECT_LT(MaskAt(e, x, 5), 16) << x;
            EXPECT_LT((Prepared(e, x, 5) >> 24), 16u) << x;
        }
        // Four columns on is beyond the brush: the full stroke ends at 12 and reaches at most 14,
        // and column 15 is read.
        EXPECT_EQ(MaskAt(e, c.erasedTo + 4, 5), 255);
        EXPECT_EQ((Prepared(e, c.erasedTo + 4, 5) >> 24), 255u);
        // Row 2 is three rows above the stroke, outside the radius of 2.
        EXPECT_EQ(MaskAt(e, 6, 2), 255);
    }
    // The option key is let go, so that the mode alone decides how the next stroke ends.
    platform::InjectKey(0, VK_MENU, false);
    // Another mode ends the stroke at its first dab.
    CDiElement* e = Element();
    (void)Press(e, 2, 5);
    gPolls = 0;
    gScript = [&](int poll) {
        if (poll == 1)
            MoveTo(e, 12, 5);
        else if (poll == 10)
            Release();
    };
    EXPECT_EQ(e->DoBrushStroke(CDiElement::EBrushMode(7), 2, 1), kErrInvalidParameter);
    gScript = nullptr;
    // The pointer must be visible again on the error path too, not only after a finished stroke.
    EXPECT_FALSE(CAppl::Appl()->PointerHidden());
}
