/*
 * Exercises image canvases against real windows and resource records, reading results back pixel
 * by pixel. The first tests place an image on a canvas, move it and rasterize it, checking which
 * pixels show the image and which the background. The next builds canvases from resource bytes,
 * with and without the optional image record. The last drives an offscreen canvas, where painting,
 * blitting and erasing are separate steps whose order decides what the window shows.
 */
#include "fulcrum/imaging/ImCanvas.h"
#include "fulcrum/imaging/OfCanvas.h"

#include "fulcrum/appl/tests/CanvasResFixture.h"
#include "fulcrum/imaging/Image.h"

#include <vector>

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGrey = 0xFF808080u, kGreen = 0xFF00FF00u;

class ImCanvasTest : public CanvasResTest {
protected:
    // Makes a width x height image filled with one ARGB word and returns it as a raw pointer. The
    // tests either wrap it in a unique_ptr or hand it to SetImage with false as the second
    // argument, after which they never delete it.
    CImage* NewImage(uint32_t width, uint32_t height, uint32_t color)
    {
        CImParms parms;
        auto* image = new CImage(CImCreation(Scratch(), width, height), parms);
        // Subscribing is done here only if construction has not already done it; the fill below
        // comes after, once the image has its memory.
        if (!image->DoesSubscribe()) {
            EXPECT_TRUE(image->Subscribe(parms));
        }
        EXPECT_TRUE(image->SetIVs(color));
        return image;
    }
    static uint32_t ImagePixel(CImage& image, uint32_t x, uint32_t y)
    {
        CHolder holder(&image);
        // Rows are found through BytesPerRow rather than width * 4, so padded rows read correctly,
        // and memcpy reads the word without alignment or aliasing trouble.
        const char* row = reinterpret_cast<const char*>(image.Get()) + size_t(y) * image.BytesPerRow();
        uint32_t v;
        std::memcpy(&v, row + size_t(x) * 4, 4);
        return v;
    }
};

// Logs the area of each repaint before passing it on to the real canvas, so a test can check both
// the requested areas and the resulting pixels. A null rect, meaning everything, is logged as
// Local().
class CRecordingImCanvas : public CImCanvas {
public:
    using CImCanvas::CImCanvas;
    bool Repaint(const CiRect* rect) override
    {
        repaints.push_back(rect ? *rect : Local());
        return CImCanvas::Repaint(rect);
    }
    std::vector<CiRect> repaints;
};

} // namespace

TEST_F(ImCanvasTest, TheImageIsDrawnAtItsOriginAndOnlyTheUncoveredPartsAreErased)
{
    const CImVector grey(kGrey);
    CImCanvas canvas(CiRect(0, 0, 20, 20), false, WS_POPUP, &grey, 100);
    ASSERT_TRUE(canvas.IsValid());
    CImage* image = NewImage(4, 3, kRed);
    // The origin is x, y, unlike CiRect, which starts with the top. The 4 x 3 image therefore
    // covers columns 2 to 5 and rows 1 to 3: (5, 3) is its last pixel, while (6, 1) and (2, 4) lie
    // just outside.
    EXPECT_EQ(canvas.SetImLogicalOrigin(C2iVector(2, 1), false), kNoErr);
    ASSERT_EQ(canvas.SetImage(image, false, true, true), kNoErr);
    EXPECT_EQ(PixelAt(canvas, 2, 1), kRed);
    EXPECT_EQ(PixelAt(canvas, 5, 3), kRed);
    EXPECT_EQ(PixelAt(canvas, 1, 1), kGrey);
    EXPECT_EQ(PixelAt(canvas, 6, 1), kGrey);
    EXPECT_EQ(PixelAt(canvas, 2, 4), kGrey);

    // The same image again changes nothing, whatever the flags.
    EXPECT_EQ(canvas.SetImage(image, true, true, false), kNoErr);
    EXPECT_EQ(canvas.Image(), image);
    EXPECT_FALSE(canvas.ImageShared());

    // A repaint of an area partly over the image erases exactly the rest of that area.
    ASSERT_TRUE(canvas.SetBkColor(CImVector(kBlue)));
    const CiRect area(0, 0, 3, 4); // rows 0..2, columns 0..3
    ASSERT_TRUE(canvas.Repaint(&area));
    EXPECT_EQ(PixelAt(canvas, 0, 0), kBlue);
    EXPECT_EQ(PixelAt(canvas, 3, 0), kBlue);
    EXPECT_EQ(PixelAt(canvas, 1, 2), kBlue);
    EXPECT_EQ(PixelAt(canvas, 2, 1), kRed);
    EXPECT_EQ(PixelAt(canvas, 3, 2), kRed);
    // The old grey also shows that SetBkColor alone redraws nothing; blue appears only where the
    // repaint erased.
    EXPECT_EQ(PixelAt(canvas, 4, 0), kGrey) << "outside the area";
    EXPECT_EQ(PixelAt(canvas, 0, 3), kGrey) << "outside the area";
    EXPECT_EQ(PixelAt(canvas, 4, 1), kRed);
}

TEST_F(ImCanvasTest, MovingTheImageRepaintsTheUnionOrBothAreas)
{
    CRecordingImCanvas canvas(CiRect(0, 0, 20, 20), false, WS_POPUP, nullptr, 100);
    // With false as the last argument no repaint is logged, so the count of one below comes from
    // the move alone.
    ASSERT_EQ(canvas.SetImage(NewImage(4, 3, kRed), false, true, false), kNoErr);
    ASSERT_EQ(canvas.SetImLogicalOrigin(C2iVector(1, 1), true), kNoErr);
    ASSERT_EQ(canvas.repaints.size(), 1u);
    // The image moves from rows 0 to 2, columns 0 to 3, down and right by one. The two areas
    // overlap, and their union, 4 rows by 5 columns, is repainted once.
    EXPECT_EQ(canvas.repaints[0], CiRect(0, 0, 4, 5));
    canvas.repaints.clear();
    ASSERT_EQ(canvas.SetImLogicalOrigin(C2iVector(10, 10), true), kNoErr);
    ASSERT_EQ(canvas.repaints.size(), 2u);
    // The areas no longer touch, so each is repainted separately, the vacated one first.
    EXPECT_EQ(canvas.repaints[0], CiRect(1, 1, 4, 5));
    EXPECT_EQ(canvas.repaints[1], CiRect(10, 10, 13, 14));
    // The canvas was given a null background colour, and the vacated pixel is expected to be
    // opaque black.
    EXPECT_EQ(PixelAt(canvas, 1, 1), 0xFF000000u);
    EXPECT_EQ(PixelAt(canvas, 10, 10), kRed);
}

TEST_F(ImCanvasTest, RasterizingFillsTheBorderWithTheBackground)
{
    const CImVector grey(kGrey);
    CImCanvas canvas(CiRect(0, 0, 20, 20), false, WS_POPUP, &grey, 100);
    std::unique_ptr<CImage> dest(NewImage(6, 5, 0));
    EXPECT_EQ(canvas.RasterizeOnto(dest.get()), kNoErr);
    EXPECT_EQ(ImagePixel(*dest, 3, 3), kGrey) << "without an image all is background";

    ASSERT_EQ(canvas.SetImage(NewImage(2, 2, kRed), false, true, false), kNoErr);
    ASSERT_EQ(canvas.SetImLogicalOrigin(C2iVector(1, 2), false), kNoErr);
    // Clearing the destination again keeps the grey of the first pass from satisfying the checks
    // of the second.
    ASSERT_TRUE(dest->SetIVs(0u));
    EXPECT_EQ(canvas.RasterizeOnto(dest.get()), kNoErr);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 2 && y < 4;
            EXPECT_EQ(ImagePixel(*dest, x, y), inside ? kRed : kGrey) << x << "," << y;
        }
    EXPECT_EQ(dest->ActiveArea(), dest->TotalArea()) << "the active area is put back";
}

TEST_F(ImCanvasTest, ImcaRecordsAreCheckedAndOptional)
{
    auto env = Open("canvases.res");
    ASSERT_TRUE(env->IsValid());
    // The record is 72 bytes: an eight-byte tag with version, zeros up to offset 60, then the
    // origin's x and y and a flags word, which ends at 68 + 4 = 72.
    std::string imca(72, '\0');
    std::memcpy(&imca[0], "imca0100", 8);
    // Writes a word with its most significant byte first, whatever the machine's order: 3 becomes
    // 00 00 00 03.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            imca[at + i] = char(v >> (24 - 8 * i));
    };
    put(60, 3);
    put(64, 4);
    put(68, SImCanvasRecord::kOwnsImage);
    std::string version = imca;
    version[7] = '1';
    const std::string canv = CanvRecord(0, 0, 20, 10, kGreen);
    // Only the exact length and version pass: 71 bytes is one short, adding a NUL makes 73, and
    // changing the last tag digit gives "imca0101". Each case has its own identity, so its records
    // do not meet those of another.
    const struct {
        int32_t identity;
        std::string imca; // empty: none
        int32_t code;
    } cases[] = {
        {1, "", kNoErr}, {2, imca, kNoErr}, {3, imca.substr(0, 71), kErrInvalidFormat},
        {4, imca + '\0', kErrInvalidFormat}, {5, version, kErrInvalidFormat},
    };
    for (const auto& c : cases) {
        AddBytes(*env, CResRef("canv", c.identity), canv);
        if (!c.imca.empty())
            AddBytes(*env, CResRef("imca", c.identity), c.imca);
        // Starting from null makes the failure check meaningful, and lets the delete below run in
        // every case, since deleting null does nothing.
        CImCanvas* canvas = nullptr;
        EXPECT_EQ(CImCanvas::CreateFromRes(canvas, *env, c.identity), c.code) << c.identity;
        if (c.code == kNoErr && canvas) {
            EXPECT_EQ(canvas->Image(), nullptr);
            EXPECT_EQ(canvas->BkColor().Get(), kGreen);
            EXPECT_EQ(canvas->ImOrigin(), c.imca.empty() ? C2iVector(0, 0) : C2iVector(3, 4)) << c.identity;
        } else {
            EXPECT_EQ(canvas, nullptr);
        }
        delete canvas;
    }
}

namespace {

// Fills what it is asked to paint: erasing in the background colour, painting in a colour.
class CFillingOfCanvas : public COfCanvas {
public:
    using COfCanvas::COfCanvas;
    // Takes the device context from DrawingDest, so the same code serves whichever surface the
    // canvas is drawing to, and gives it back before returning. The area is dereferenced, so it
    // must not be null.
    void DoPaint(bool erase, const CiRect* area) override
    {
        HDC dc = DrawingDest();
        (void)platform::FillSolidRect(dc, RECT(*area), erase ? ToColorRef(BkColor().Get()) : ToColorRef(paint));
        (void)ReleaseDrawingDest(dc);
        ++calls;
    }
    static COLORREF ToColorRef(uint32_t argb)
    {
        // Alpha is dropped and the bytes are passed as red, green, blue: 0xFFFF0000 gives (255, 0,
        // 0).
        return MakeColorRef(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
    }
    uint32_t paint = kRed;
    int calls = 0;
};

} // namespace

TEST_F(ImCanvasTest, OffscreenCanvasesPaintThroughABitmapOfTheCurrentSize)
{
    const CImVector grey(kGrey);
    CFillingOfCanvas canvas(CiRect(0, 0, 20, 20), false, WS_POPUP, &grey, 100);
    ASSERT_TRUE(canvas.Resize(C2iVector(8, 6), false));
    EXPECT_FALSE(canvas.IsValid()) << "no bitmap before the first paint";
    // The offscreen object exists before its bitmap does, so a non-null Offscreen() does not mean
    // that the canvas is valid.
    EXPECT_NE(canvas.Offscreen(), nullptr);

    ASSERT_TRUE(canvas.Repaint(nullptr));
    EXPECT_TRUE(canvas.IsValid());
    EXPECT_TRUE(canvas.ValidOfs());
    EXPECT_EQ(PixelAt(canvas, 7, 5), kRed);

    // Painting offscreen only reaches the window with the blit.
    canvas.paint = kBlue;
    ASSERT_TRUE(canvas.RepaintOfs(nullptr));
    EXPECT_EQ(PixelAt(canvas, 0, 0), kRed);
    const CiRect corner(0, 0, 2, 2);
    ASSERT_TRUE(canvas.BlitOfs(&corner));
    EXPECT_EQ(PixelAt(canvas, 1, 1), kBlue);
    EXPECT_EQ(PixelAt(canvas, 2, 2), kRed);
    // Erase reaches the window without a separate blit, unlike RepaintOfs above.
    ASSERT_TRUE(canvas.Erase(&corner));
    EXPECT_EQ(PixelAt(canvas, 0, 0), kGrey);

    // After a resize the next repaint makes a bitmap of the new size.
    ASSERT_TRUE(canvas.Resize(C2iVector(12, 9), false));
    canvas.paint = kGreen;
    ASSERT_TRUE(canvas.Repaint(nullptr));
    // (11, 8) is the last pixel of the 12 x 9 size and lies outside the former 8 x 6 bitmap, so a
    // stale bitmap could not supply it.
    EXPECT_EQ(PixelAt(canvas, 11, 8), kGreen);
    EXPECT_EQ(PixelAt(canvas, 0, 0), kGreen);
}
