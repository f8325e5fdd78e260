/*
 * Checks the ways a terrain leaves as raw bytes, as a clipboard bitmap and as an export picture,
 * and the way a bitmap is read back into elevations. Row order is the recurring theme: the raw
 * file begins with the last grid row, while bitmaps and pictures hold grid row 0 at the bottom.
 * The clipboard is state shared between tests, so the fixture replaces its content after each one.
 * Pictures returned by the readers belong to the caller, and the tests hold them in unique_ptr.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "platform/Clipboard.h"
#include "quarn/terrain/TerrainExport.h"
#include "quarn/terrain/tests/PictureCases.h"

namespace {

using Bytes = std::vector<uint8_t>;

class TerrainExportTest : public PictureCaseTest {
protected:
    void TearDown() override
    {
        // Setting text displaces a picture left by the test. ClipboardKeepsEverySampleWhole
        // asserts at its start that there is none, so a leftover would make the result depend on
        // test order.
        platform::SetClipboardText("");
        PictureCaseTest::TearDown();
    }
    // Row 0: 0x0102, 0x0304; row 1: 0x0506, 0x0708.
    static constexpr uint16_t kTwoByTwo[4] = {0x0102, 0x0304, 0x0506, 0x0708};
};

TEST_F(TerrainExportTest, RawFileStartsWithTheSideAndTheLastRow)
{
    // The side is written twice as a little-endian 16-bit number, then row 1 and row 0. Sample
    // 0x0506 therefore appears as 6, 5.
    EXPECT_EQ(RawTerrainBytes(kTwoByTwo, 2), (Bytes{2, 0, 2, 0, 6, 5, 8, 7, 2, 1, 4, 3}));

    auto t = Terrain(16, [](int32_t c, int32_t r) { return uint16_t(r * 1000 + c); });
    const std::string path = Path("terrain.raw");
    ASSERT_EQ(WriteRawTerrain(path.c_str(), t.get()), kNoErr);
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 4u + 2u * 16 * 16);
    EXPECT_EQ(bytes[0], 16);
    EXPECT_EQ(bytes[2], 16);
    // The first sample is grid (0, 15), the last grid (15, 0).
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 15000);
    EXPECT_EQ(bytes[bytes.size() - 2] | bytes[bytes.size() - 1] << 8, 15);

    // The folder was never created, so the file cannot be opened, and that is reported as damaged
    // media.
    EXPECT_EQ(WriteRawTerrain(Path("missing/t.raw").c_str(), t.get()),
              kErrDamagedMedia);
}

TEST_F(TerrainExportTest, ClipboardKeepsEverySampleWhole)
{
    ASSERT_FALSE(ClipboardHasPicture());
    EXPECT_EQ(ImageFromClipboard(0), nullptr);
    EXPECT_EQ(platform::ClipboardOwner(), HWND(0)) << "closed again";

    ASSERT_TRUE(CopyGridToClipboard(kTwoByTwo, 2, 2));
    ASSERT_TRUE(ClipboardHasPicture());
    const Bytes dib = platform::GetClipboardDib();
    ASSERT_EQ(dib.size(), 40u + 16u);
    // Little-endian fields: header size 40, width 2, height 2, one plane, 32 bits. The positive
    // height marks the rows as bottom-up.
    EXPECT_EQ(Bytes(dib.begin(), dib.begin() + 16), (Bytes{40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0}));
    EXPECT_EQ(Bytes(dib.begin() + 16, dib.begin() + 40), Bytes(24, 0));
    // Bottom row first: grid row 0.
    EXPECT_EQ(Bytes(dib.begin() + 40, dib.begin() + 48), (Bytes{1, 1, 1, 2, 3, 3, 3, 4}));

    // Pasted back into a terrain, the grid comes out as it went in.
    CImage* pasted = ImageFromClipboard(0);
    ASSERT_NE(pasted, nullptr);
    std::unique_ptr<CImage> owned(pasted);
    EXPECT_EQ(PixelAt(pasted, 0, 1), 0x02010101u);  // bottom-left: sample 0x0102
    auto t = Terrain(16, [](int32_t, int32_t) { return uint16_t(0); });
    std::vector<uint16_t> grid(16 * 16);
    // The values run from 7 to 255 * 251 + 7 = 64012, so none wraps at 16 bits and all 256 differ.
    // A swapped row or a dropped low byte would show.
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = uint16_t(i * 251 + 7);
    ASSERT_TRUE(CopyGridToClipboard(grid.data(), 16, 16));
    pasted = ImageFromClipboard(0);
    ASSERT_NE(pasted, nullptr);
    // Frees the 2 x 2 picture and takes over the new one.
    owned.reset(pasted);
    ASSERT_EQ(C3dHeightField::SetElevationsFromPicture16(t.get(), pasted), kNoErr);
    for (int32_t r : {0, 7, 15})
        for (int32_t c : {0, 9, 15})
            EXPECT_EQ(Cell(*t, c, r), grid[size_t(r) * 16 + size_t(c)]) << c << "," << r;

    // While another window holds the clipboard open nothing is read and it stays that window's.
    const HWND other = HWND(7);
    // The reader must close only a clipboard it opened itself; closing it here would take it away
    // from the other window.
    ASSERT_TRUE(platform::OpenClipboard(other));
    EXPECT_EQ(ImageFromClipboard(0), nullptr);
    EXPECT_EQ(platform::ClipboardOwner(), other);
    EXPECT_TRUE(platform::CloseClipboard());

    // Text replaces the picture: nothing to read, and the clipboard is closed again.
    platform::SetClipboardText("x");
    EXPECT_FALSE(ClipboardHasPicture());
    EXPECT_EQ(ImageFromClipboard(0), nullptr);
    EXPECT_EQ(platform::ClipboardOwner(), HWND(0));
}

TEST_F(TerrainExportTest, DamagedBitmapsAreRefused)
{
    Bytes good = GridToDib(kTwoByTwo, 2, 2);
    // Returns a copy of the valid bitmap with bytes overwritten from the given offset on, so each
    // case built with it spoils one header field and leaves the rest valid.
    const auto with = [&good](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        for (uint8_t v : bytes)
            b[at++] = v;
        return b;
    };
    // Offsets are those of the 40-byte bitmap header: 0 size, 4 width, 8 height, 12 planes, 14
    // bits per pixel, 16 compression, 32 palette entries. The extreme values probe the arithmetic:
    // a width of 0x7FFFFFFF times 4 bytes does not fit in 32 bits, and neither does the negated
    // height of 0x80000000.
    const Bytes cases[] = {
        Bytes(),
        Bytes(good.begin(), good.begin() + 39),                // short header
        Bytes(good.begin(), good.end() - 1),                   // short pixels
        with(0, {0xFF, 0xFF, 0, 0}),                           // header past the end
        with(0, {12, 0, 0, 0}),                                // header too small
        with(4, {0, 0, 0, 0}),                                 // no width
        with(4, {0xFF, 0xFF, 0xFF, 0x7F}),                     // huge width
        with(8, {0, 0, 0, 0x80}),                              // most negative height
        with(12, {2, 0}),                                      // two planes
        with(14, {8, 0}),                                      // palette pictures
        with(16, {1, 0, 0, 0}),                                // compressed
        with(32, {4, 0, 0, 0}),                                // palette entries
    };
    int i = 0;
    for (const Bytes& b : cases) {
        // Only a non-null marker, never followed here; it proves that a refusal sets the output to
        // null instead of leaving it alone.
        CImage* out = reinterpret_cast<CImage*>(&good);
        EXPECT_EQ(DibToImage(b.data(), b.size(), out), kErrInvalidFormat) << i;
        EXPECT_EQ(out, nullptr) << i;
        ++i;
    }

    // A 24-bit top-down bitmap with padded rows reads in place.
    Bytes topDown = with(8, {0xFE, 0xFF, 0xFF, 0xFF});  // height -2
    topDown[14] = 24;
    // Two 24-bit pixels take 6 bytes and each row is padded to a multiple of 4, hence 8 bytes a
    // row.
    topDown.resize(40 + 2 * 8);
    const uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    std::copy(rows, rows + 16, topDown.begin() + 40);
    CImage* out = nullptr;
    ASSERT_EQ(DibToImage(topDown.data(), topDown.size(), out), kNoErr);
    std::unique_ptr<CImage> owned(out);
    EXPECT_EQ(PixelAt(out, 0, 0), 0x00030201u);
    // Pixel (1, 1) is bytes 10, 11, 12 in the order blue, green, red. The alpha stays 0, as the
    // file has none.
    EXPECT_EQ(PixelAt(out, 1, 1), 0x000C0B0Au);
}

TEST_F(TerrainExportTest, ExportPictureGreyOrFiveSixFive)
{
    // Precision 8 repeats the high byte, so 0xF800 gives grey F8 and 0x07E0 gives grey 07.
    // Precision 16 reads the sample as 5-6-5 colour, where the same two are full red and full
    // green.
    const uint16_t samples[4] = {0xFFFF, 0x0000, 0xF800, 0x07E0};  // row 0, then row 1
    auto t = Terrain(16, [&samples](int32_t c, int32_t r) { return c < 2 && r < 2 ? samples[r * 2 + c] : 0x1234; });
    // The filling differs from every expected pixel, its top byte included, so a pixel left
    // unwritten is noticed.
    auto picture = MakePicture(16, 16, [](int32_t, int32_t) { return 0xDEADBEEFu; });
    struct Case {
        int32_t column, row;
        uint32_t at8, at16;
    } cases[] = {
        {0, 0, 0x00FFFFFFu, 0x00FFFFFFu},
        {1, 0, 0x00000000u, 0x00000000u},
        {0, 1, 0x00F8F8F8u, 0x00FF0000u},
        {1, 1, 0x00070707u, 0x0000FF00u},
    };
    for (int32_t precision : {8, 16}) {
        ASSERT_EQ(FillExportPicture(t.get(), picture.get(), precision), kNoErr);
        for (const Case& c : cases)
            EXPECT_EQ(PixelAt(picture.get(), c.column, 15 - c.row), precision == 8 ? c.at8 : c.at16)
                << precision << ": " << c.column << "," << c.row;
    }
    // A picture whose size differs from the grid side is refused, not scaled.
    auto small = MakePicture(8, 8, [](int32_t, int32_t) { return 0u; });
    EXPECT_EQ(FillExportPicture(t.get(), small.get(), 8), kErrInvalidParameter);
}

} // namespace
