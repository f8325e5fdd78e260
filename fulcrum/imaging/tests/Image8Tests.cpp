// 8-bit pictures: the palette and its display table, the persistency record and the spooled
// bytes, filling from bitmaps and bitmap files (damaged ones refused), drawing into a device
// context and the pixel operations on the active area.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image8.h"
#include "fulcrum/imaging/tests/ImageFixture.h"
#include "platform/Bitmap.h"
#include "platform/GdiDraw.h"

namespace {

// Helpers shared by the tests: they build images in scratch_, fill them from a function of (x, y),
// and read whole grids back. Filling and reading both go over the total area, so a test that has
// set an active area can also see whether the units outside it were touched.
class Image8Test : public ImageFixture {
protected:
    // The parameter is a plain function pointer, so a lambda passed here cannot capture anything.
    std::unique_ptr<CImage8> Make8(uint32_t w, uint32_t h, uint8_t (*index)(int32_t x, int32_t y))
    {
        auto image = std::make_unique<CImage8>(CIm8Creation(scratch_.get(), w, h));
        SetBytes(*image, index);
        return image;
    }
    // An image subscribed to the scratch environment, storing itself through its own procedure.
    std::unique_ptr<CImage8> MakeSpooled(uint32_t w, uint32_t h)
    {
        const CIm8Parms parms(CIm8ResRef(), CSmRef(), &CSpoolSys::SSCFProc);
        auto image = std::make_unique<CImage8>(CIm8Creation(scratch_.get(), w, h), parms);
        // If construction has not subscribed the image, it is subscribed here with a second,
        // non-const set of the same parameters.
        if (!image->DoesSubscribe()) {
            CIm8Parms again = parms;
            EXPECT_TRUE(image->Subscribe(again));
        }
        // The checks here are EXPECT because the function returns a value; gtest's ASSERT macros
        // compile only in functions returning void.
        EXPECT_TRUE(image->IsValid());
        return image;
    }
    // A failed ASSERT leaves only this function, not the calling test, which then goes on with an
    // image that was not filled.
    static void SetBytes(CImage8& image, uint8_t (*index)(int32_t x, int32_t y))
    {
        const CiRect whole = image.TotalArea();
        CIm8Navigator nav(&image, &whole, true, true);
        ASSERT_TRUE(nav.IsValid());
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                nav.AtAbs(x, y)->Set(index(x, y));
    }
    // Every byte of the grid, row after row.
    static std::vector<int> Bytes(CImage8& image)
    {
        // Naming the total area makes the navigator cover the whole grid even when a smaller
        // active area is set, so the expected lists include the units that must stay unchanged.
        const CiRect whole = image.TotalArea();
        CIm8Navigator nav(&image, &whole);
        std::vector<int> bytes;
        // An invalid navigator gives an empty list, which fails the caller's comparison instead of
        // being dereferenced. The bytes are returned as int so that gtest prints numbers, not
        // characters.
        if (!nav.IsValid())
            return bytes;
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                bytes.push_back(nav.AtAbs(x, y)->Get());
        return bytes;
    }
    static std::vector<uint32_t> Row(CImage* image, int32_t y)
    {
        // The row index is not checked here; y must lie inside the image.
        CImNavigator nav(image);
        std::vector<uint32_t> row;
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            row.push_back(nav.AtAbs(x, y)->Get());
        return row;
    }
    // A bitmap (header, colour table of clrUsed entries, bottom-up rows) whose pixel (x, y),
    // y counted from the top, has blue x + 10 y and green 200.
    static std::string Dib(int32_t w, int32_t h, uint16_t bits, uint32_t clrUsed = 0)
    {
        BITMAPINFOHEADER header;
        header.biWidth = w;
        header.biHeight = h;
        header.biBitCount = bits;
        header.biClrUsed = clrUsed;
        // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31)
        // / 32 = 3 words, so 12 bytes.
        const uint32_t rowBytes = (uint32_t(bits) * uint32_t(w) + 31) / 32 * 4;
        std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
        // The table entries are filled with 0x7f, so a reader that took them for pixels would
        // produce 127, a value no expected list contains.
        bytes.append(4 * clrUsed, '\x7f');
        for (int32_t stored = 0; stored < h; ++stored) {
            std::string row(rowBytes, '\0');
            // The first stored row is the bottom one: with h = 2, stored 0 holds y = 1. A negative
            // h adds no rows at all and leaves the header and table alone.
            const int32_t y = h - 1 - stored;
            for (int32_t x = 0; x < w; ++x) {
                // Byte offset of the pixel, blue first: at 24 bits, pixel 2 starts at byte 6 and
                // its green is byte 7. At 8 bits the green of one pixel is overwritten by the next
                // pixel's value.
                row[size_t(x) * bits / 8] = char(x + 10 * y);
                row[size_t(x) * bits / 8 + 1] = char(200);
            }
            bytes += row;
        }
        return bytes;
    }
    static std::string BmpFile(const std::string& dib)
    {
        // Together with the signature this makes the 14-byte file header. Its size and
        // pixel-offset fields stay zero, so a reader must find the pixels from the bitmap header
        // that follows.
        std::string file = "BM";
        file.append(12, '\0');
        return file + dib;
    }
};

uint8_t Image8TestZero(int32_t, int32_t) { return 0; }
// The tens digit is the row and the units digit the column, so 12 in an expected list came from x
// = 2, y = 1. This reads clearly as long as x stays below 10.
uint8_t Image8TestRamp(int32_t x, int32_t y) { return uint8_t(10 * y + x); }

// Palette entries and display table are separate: an edit to the palette changes what Draw
// produces only after UpdateColorTable.
TEST_F(Image8Test, PaletteShowsOncePushedAndDrawingScalesAndClips)
{
    // Two columns: index 1 left, 2 right.
    auto source = Make8(2, 2, [](int32_t x, int32_t) { return uint8_t(x + 1); });
    ASSERT_NE(source->DisplayTable(), nullptr);
    source->palette[1] = 0xAA112233u; // the top byte is not a colour
    source->palette[2] = 0x00445566u;
    auto target = MakeImage(scratch_.get(), 6, 2);
    // CiRect takes top, left, bottom, right. This one is 2 rows by 4 columns, so each source
    // column covers two target columns: 0 and 1 show index 1, 2 and 3 show index 2.
    ASSERT_TRUE(source->Draw(target.get(), CiRect(0, 0, 2, 4)));
    EXPECT_EQ(Row(target.get(), 0)[0], 0xFF010101u) << "not pushed yet: the display table keeps the grey ramp";

    ASSERT_TRUE(UpdateColorTable(source.get()));
    // The 0xAA in the top byte of the palette entry is dropped on the way into the display table;
    // drawing then sets the top byte to 0xFF.
    EXPECT_EQ(source->DisplayTable()[1], 0x00112233u);
    // Drawn 4 wide at x 3: two pixels per index, the last column falls outside.
    ASSERT_TRUE(source->Draw(target.get(), CiRect(0, 3, 2, 7)));
    // Columns 0 to 2 are left from the first drawing, before the push. The second covers columns 3
    // to 6: 3 and 4 show index 1, 5 shows index 2, and 6 lies beyond the 6-wide target.
    EXPECT_EQ(Row(target.get(), 1), (std::vector<uint32_t>{0xFF010101u, 0xFF010101u, 0xFF020202u, 0xFF112233u,
                                                             0xFF112233u, 0xFF445566u}));
    // A missing target and an empty rectangle are reported as failure, not treated as nothing to
    // do.
    EXPECT_FALSE(source->Draw(nullptr, CiRect(0, 0, 2, 2)));
    EXPECT_FALSE(source->Draw(target.get(), CiRect(0, 0, 0, 0)));
    EXPECT_FALSE(UpdateColorTable(nullptr));
}

TEST_F(Image8Test, CopyResamplesTheIndexesAndTakesThePalette)
{
    auto source = Make8(4, 4, [](int32_t x, int32_t y) { return uint8_t(y * 4 + x); });
    source->palette[5] = 0x00ABCDEFu;
    auto copy = Make8(2, 2, [](int32_t, int32_t) { return uint8_t(200); });
    // The overload taking a reference scales the source to the copy's size; the one taking a
    // pointer, used further down, copies only where the two logical areas overlap.
    ASSERT_TRUE(copy->CopyFrom(*source));
    CIm8Navigator nav(copy.get());
    ASSERT_TRUE(nav.IsValid());
    // With 4 units reduced to 2 the step is 2, so units (0, 0), (2, 0), (0, 2) and (2, 2) are
    // picked: 0, 2, 8, 10. Indexes are taken as they are and not averaged, since a value between
    // two indexes could name an unrelated colour.
    EXPECT_EQ(nav.AtAbs(0, 0)->Get(), 0);
    EXPECT_EQ(nav.AtAbs(1, 0)->Get(), 2);
    EXPECT_EQ(nav.AtAbs(0, 1)->Get(), 8);
    EXPECT_EQ(nav.AtAbs(1, 1)->Get(), 10);
    EXPECT_EQ(copy->palette[5], 0x00ABCDEFu);
}

TEST_F(Image8Test, AFreshImageConvertsAndBlitsAsGreyLevels)
{
    auto image = Make8(3, 2, Image8TestRamp);
    // Converted over the common logical area: the 32-bit image's origin moves it by one column.
    auto wide = MakeImage(scratch_.get(), 4, 2);
    wide->SetLogicalOrigin(C2iVector(1, 0));
    ASSERT_TRUE(Image8ToImage(wide.get(), image.get()));
    // Column 0 of the wide image is logical column 1, which holds 11 (0x0B) in row 1 of the ramp;
    // column 1 gets 12 (0x0C). The top byte of a converted pixel is 0.
    EXPECT_EQ(Row(wide.get(), 1)[0], 0x0B0B0Bu);
    EXPECT_EQ(Row(wide.get(), 1)[1], 0x0C0C0Cu);

    // Drawn into a memory device context: the clipped rectangle lands where the source asked.
    HDC dc = platform::CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    BITMAPINFOHEADER header;
    header.biWidth = 5;
    // A negative height makes the section top-down, so row r, column c is pixels[r * 5 + c] with
    // no flipping.
    header.biHeight = -4;
    header.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = platform::CreateDIBSection(header, &bits);
    ASSERT_NE(bitmap, nullptr);
    // The earlier bitmap is kept because it must be selected back before the section can be
    // deleted; GDI does not delete a bitmap that is still selected into a device context.
    HBITMAP previous = platform::SelectObject(dc, bitmap);
    // The source reaches one column left of the grid: the drawing starts one column further right.
    EXPECT_TRUE(image->Blit(dc, CiRect(1, -1, 3, 3), CiRect(0, 1, 2, 5)));
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    // The source asks for rows 1 to 2 and columns -1 to 2, of which row 1, columns 0 to 2 exist.
    // Moved by the same clipping, they land in row 0, columns 2 to 4, as 10, 11 and 12. The mask
    // leaves the fourth byte out of the comparison.
    EXPECT_EQ(pixels[0 * 5 + 2] & 0xFFFFFFu, 0x0A0A0Au);
    EXPECT_EQ(pixels[0 * 5 + 4] & 0xFFFFFFu, 0x0C0C0Cu);
    EXPECT_EQ(pixels[0 * 5 + 1] & 0xFFFFFFu, 0u) << "the clipped column is not drawn";
    EXPECT_EQ(pixels[1 * 5 + 2] & 0xFFFFFFu, 0u) << "the rows below the grid are not drawn";
    (void)platform::SelectObject(dc, previous);
    (void)platform::DeleteObject(bitmap);
    (void)platform::DeleteDC(dc);

    HBITMAP copy = NewBitmapFromImage8(image.get());
    EXPECT_NE(copy, nullptr);
    (void)platform::DeleteObject(copy);
    // With nothing in the active area there is no bitmap to make, and the result is null.
    image->SetActiveArea(CiRect(0, 0, 0, 0));
    EXPECT_EQ(NewBitmapFromImage8(image.get()), nullptr);
}

TEST_F(Image8Test, ThePersistencyRecordRestoresTheGeometryAndRefusesDamagedOnes)
{
    auto image = MakeSpooled(6, 4);
    image->SetLogicalOrigin(C2iVector(-3, 9));
    image->SetActiveArea(CiRect(1, 2, 3, 5));
    uint32_t size = 0;
    // For this message the last argument is a uint32_t that receives the size; for preserving and
    // restoring it is the memory block holding the record.
    ASSERT_TRUE(CImage8::StorageP(image.get(), CSpoolMem::kSmPersistentSize, &size));
    EXPECT_EQ(size, 80u);
    CMemBlock record(80, CMemPool::Objects(), false);
    // Zeroed first, so that a byte the image does not write has a known value when the block is
    // examined.
    record.Zero();
    ASSERT_TRUE(CImage8::StorageP(image.get(), CSpoolMem::kSmPreservePersistent, &record));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.Get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 8), "imgeiv08");
    // Record fields are big-endian 32-bit words: the units per row stand at offset 12 and the
    // origin's x at 24, stored as two's complement so that -3 survives.
    EXPECT_EQ(GetBig32(bytes + 12), 6u);
    EXPECT_EQ(int32_t(GetBig32(bytes + 24)), -3);

    auto other = MakeSpooled(1, 1);
    CQuarnDataFile* file = other->SpoolF();
    // The restore compares the record's rows with the data entry, so an entry of 6 x 4 = 24 bytes
    // has to exist before the record is handed over.
    ASSERT_EQ(file->AllocateEntry(other->SpoolFRef().DataR(), 24), 0);
    ASSERT_TRUE(CImage8::StorageP(other.get(), CSpoolMem::kSmRestorePersistent, &record)) << other->SmResult();
    EXPECT_EQ(other->UnitsPerRow(), 6u);
    EXPECT_EQ(other->TotalRows(), 4u);
    EXPECT_EQ(other->LogicalOrigin(), C2iVector(-3, 9));
    EXPECT_EQ(other->ActiveArea(), CiRect(1, 2, 3, 5));

    struct SCase {
        const char* what;
        uint32_t at, value;
        int32_t error;
    };
    // Each case damages a single word of a good record. A wrong tag or image type gives error 2,
    // impossible geometry 16. Five bytes per row cannot hold 6 units, and 0x40000000 rows of 6
    // bytes need more than 32 bits to count, far beyond any 24-byte entry.
    const SCase cases[] = {
        {"a 32-bit image's record", 4, 0x69763332u, 2}, // "iv32"
        {"tag", 0, 0x696d6746u, 2},
        {"two bytes per unit", 8, 2, 16},
        {"no units per row", 12, 0, 16},
        {"rows shorter than their units", 16, 5, 16},
        {"more rows than the data entry holds", 20, 0x40000000u, 16},
    };
    for (const SCase& c : cases) {
        CMemBlock bad(80, CMemPool::Objects(), false);
        bad.Copy(record);
        PutBig32(reinterpret_cast<uint8_t*>(bad.Get()) + c.at, c.value);
        auto target = MakeSpooled(2, 2);
        EXPECT_FALSE(CImage8::StorageP(target.get(), CSpoolMem::kSmRestorePersistent, &bad)) << c.what;
        EXPECT_EQ(target->SmResult(), c.error) << c.what;
        // The checks must come before anything is assigned: after a refusal the target still has
        // its own 2 x 2 geometry and 4 bytes.
        EXPECT_EQ(target->UnitsPerRow(), 2u) << c.what;
        EXPECT_EQ(target->Size(), 4u) << c.what;
    }
    CMemBlock shortRecord(40, CMemPool::Objects(), false);
    shortRecord.Copy(record);
    // A record of 40 bytes, half the full size, is refused with the same error as a wrong tag.
    EXPECT_FALSE(CImage8::StorageP(other.get(), CSpoolMem::kSmRestorePersistent, &shortRecord));
    EXPECT_EQ(other->SmResult(), 2);
    for (CSpoolMem::EStorageMsg refused : {CSpoolMem::kSmReadEpilogue, CSpoolMem::kSmWritePrologue,
                                           CSpoolMem::kSmWriteEpilogue})
        EXPECT_FALSE(CImage8::StorageP(image.get(), refused, image.get()));
}

TEST_F(Image8Test, TheBytesComeBackAfterThePoolPurgesThem)
{
    auto image = MakeSpooled(3, 2);
    SetBytes(*image, Image8TestRamp);
    // The image is marked as changed before the purge, so the ramp counts as new content when the
    // memory is given up. Reading through a navigator afterwards has to bring the same bytes back.
    image->SetChanged(true);
    ASSERT_TRUE(image->Purge()) << image->SmResult();
    EXPECT_EQ(Bytes(*image), (std::vector<int>{0, 1, 2, 10, 11, 12}));
}

TEST_F(Image8Test, BitmapsFillTheActiveAreaFromTheirBlueChannel)
{
    struct SCase {
        const char* what;
        int32_t w, h;
        uint16_t bits;
        std::vector<int> expected; // the 4 x 3 grid, active area rows 1..2, columns 1..3
    };
    // Pixel (0, 0) goes to the area's top-left corner, row 1, column 1. The 5 x 4 bitmap is cut to
    // 2 x 3 units; the 2 x 1 bitmap writes only 0 and 1, and the rest of the area keeps its 9.
    const SCase cases[] = {
        {"24-bit larger than the area", 5, 4, 24, {9, 9, 9, 9, 9, 0, 1, 2, 9, 10, 11, 12}},
        {"32-bit smaller than the area", 2, 1, 32, {9, 9, 9, 9, 9, 0, 1, 9, 9, 9, 9, 9}},
    };
    for (const SCase& c : cases) {
        auto image = Make8(4, 3, [](int32_t, int32_t) { return uint8_t(9); });
        image->SetActiveArea(CiRect(1, 1, 3, 4));
        // Two colour table entries are declared although these depths do not index one, so the
        // reader has to skip 8 bytes to reach the pixels. The green of 200 must not show up in the
        // result.
        const std::string dib = Dib(c.w, c.h, c.bits, 2);
        EXPECT_TRUE(image->FromDIBBytes(reinterpret_cast<const uint8_t*>(dib.data()), uint32_t(dib.size())))
            << c.what;
        EXPECT_EQ(Bytes(*image), c.expected) << c.what;
        // The same header handed over alone reads the same.
        auto again = Make8(4, 3, [](int32_t, int32_t) { return uint8_t(9); });
        again->SetActiveArea(CiRect(1, 1, 3, 4));
        // This form gets no length, so it can go only by the header; the caller must make sure the
        // table and rows it describes are really in memory.
        EXPECT_TRUE(again->FromDIB(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()))) << c.what;
        EXPECT_EQ(Bytes(*again), c.expected) << c.what;
    }

    // Bitmaps it cannot take leave the image alone.
    auto image = Make8(2, 2, Image8TestZero);
    auto refused = [&](std::string dib, const char* what) {
        EXPECT_FALSE(image->FromDIBBytes(reinterpret_cast<const uint8_t*>(dib.data()), uint32_t(dib.size()))) << what;
    };
    refused(Dib(2, 2, 16), "16 bits");
    refused(Dib(2, 2, 8), "8 bits");
    std::string compressed = Dib(2, 2, 24);
    // Byte 16 is the low byte of biCompression, after the size, width, height, planes and bit
    // count.
    compressed[16] = 1;
    refused(compressed, "compressed");
    refused(Dib(2, -2, 24), "top-down rows");
    std::string huge = Dib(2, 2, 24);
    // 0x40000000 entries of 4 bytes are 2^32 bytes, which wraps to 0 in 32-bit arithmetic. The
    // table size must therefore be worked out wider or bounded first, or the table would seem to
    // take no room.
    const uint32_t tooMany = 0x40000000u;
    std::memcpy(huge.data() + 32, &tooMany, 4); // biClrUsed
    refused(huge, "a colour table past the end");
    EXPECT_FALSE(image->FromDIB(reinterpret_cast<const BITMAPINFOHEADER*>(huge.data()))) << "no such colour table";
    std::string whole = Dib(2, 2, 24);
    // Tries every length from 0 to 55 of a 56-byte bitmap. The last two cuts lose only padding of
    // the final row, and they are refused as well.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        refused(whole.substr(0, cut), "cut short");
    EXPECT_EQ(Bytes(*image), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(Image8Test, BitmapFilesAreReadWholeAndDamagedOnesRefused)
{
    const std::string file = BmpFile(Dib(3, 2, 24));
    WriteFile("grey.bmp", file);
    const CFileSp spec(Path("grey.bmp").c_str());
    int32_t w = 0, h = 0;
    ASSERT_TRUE(BmpFileDimensions(spec, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    CIm8Creation creation(scratch_.get(), 1, 1);
    const CIm8Parms parms(CIm8ResRef(), CSmRef(), &CSpoolSys::SSCFProc);
    // The caller owns the returned image. The creation asks for 1 x 1, but the picture's own 3 x 2
    // decides the size.
    std::unique_ptr<CImage8> image(NewImage8FromBmpFile(creation, parms, spec));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Bytes(*image), (std::vector<int>{0, 1, 2, 10, 11, 12}));

    struct SCase {
        const char* what;
        std::string bytes;
        int32_t error;
    };
    std::string wrongSignature = file;
    wrongSignature[0] = 'B', wrongSignature[1] = 'A';
    // Error 2 stands for a file without a proper signature or without the full 14 + 40 bytes of
    // headers, error 1 for a bitmap that is incomplete or of a depth not taken.
    const SCase cases[] = {
        {"wrong signature", wrongSignature, 2},
        {"54 bytes at most", file.substr(0, 53), 2},
        {"pixels cut short", file.substr(0, file.size() - 1), 1},
        {"16 bits", BmpFile(Dib(3, 2, 16)), 1},
    };
    for (const SCase& c : cases) {
        WriteFile("bad.bmp", c.bytes);
        const CFileSp bad(Path("bad.bmp").c_str());
        EXPECT_FALSE(image->FromBmpFile(bad)) << c.what;
        EXPECT_EQ(image->SmResult(), c.error) << c.what;
        // The factory gives null for the same files, so no half-filled image reaches the caller.
        EXPECT_EQ(NewImage8FromBmpFile(creation, parms, bad), nullptr) << c.what;
    }
    EXPECT_FALSE(BmpFileDimensions(CFileSp(Path("missing.bmp").c_str()), &w, &h));
    EXPECT_EQ(NewImage8FromBmpFile(creation, parms, CFileSp(Path("missing.bmp").c_str())), nullptr);
}

TEST_F(Image8Test, FillsAndBlendsWorkOnTheActiveAreaOnly)
{
    // Fill 0 over the whole grid (one zeroing of the block) and over part of it agree.
    auto whole = Make8(3, 2, Image8TestRamp);
    ASSERT_TRUE(whole->Fill(0));
    EXPECT_EQ(Bytes(*whole), std::vector<int>(6, 0));
    auto part = Make8(3, 2, Image8TestRamp);
    part->SetActiveArea(CiRect(0, 1, 2, 3));
    ASSERT_TRUE(part->Fill(0));
    // The active area is rows 0 to 1, columns 1 to 2, so only the 10 in column 0 shows that the
    // fill stayed inside.
    EXPECT_EQ(Bytes(*part), (std::vector<int>{0, 0, 0, 10, 0, 0}));

    const uint8_t value = 100;
    struct SCase {
        int32_t amount;
        std::vector<int> toward, from; // BlendToward 100 and BlendFrom a grid of 200
    };
    // The amount runs from 0, no change, to 256, the other value entirely. At 128 the unit 1
    // blended toward 100 is 50.5, stored as 50, and 11 blended with 200 is 105.5, stored as 105:
    // fractions are cut off. Column 0 lies outside the active area and keeps 0 and 10.
    const SCase cases[] = {
        {0, {0, 1, 2, 10, 11, 12}, {0, 1, 2, 10, 11, 12}},
        {128, {0, 50, 51, 10, 55, 56}, {0, 100, 101, 10, 105, 106}},
        {256, {0, 100, 100, 10, 100, 100}, {0, 200, 200, 10, 200, 200}},
    };
    for (const SCase& c : cases) {
        auto toward = Make8(3, 2, Image8TestRamp);
        toward->SetActiveArea(CiRect(0, 1, 2, 3));
        ASSERT_TRUE(toward->BlendToward(c.amount, &value));
        EXPECT_EQ(Bytes(*toward), c.toward) << c.amount;
        auto from = Make8(3, 2, Image8TestRamp);
        from->SetActiveArea(CiRect(0, 1, 2, 3));
        auto source = Make8(3, 2, [](int32_t, int32_t) { return uint8_t(200); });
        ASSERT_TRUE(from->BlendFrom(source.get(), c.amount));
        EXPECT_EQ(Bytes(*from), c.from) << c.amount;
    }

    auto image = Make8(2, 2, Image8TestRamp);
    ASSERT_TRUE(image->Invert());
    EXPECT_EQ(Bytes(*image), (std::vector<int>{255, 254, 245, 244}));
    auto source = Make8(2, 2, [](int32_t, int32_t) { return uint8_t(55); });
    source->SetLogicalOrigin(C2iVector(1, 0)); // overlaps the right column only
    ASSERT_TRUE(image->CopyInverted(source.get()));
    // Source column 0 lies over image column 1, which becomes 255 - 55 = 200. Column 0 has no
    // counterpart and keeps its inverted ramp.
    EXPECT_EQ(Bytes(*image), (std::vector<int>{255, 200, 245, 200}));
    ASSERT_TRUE(image->CopyFrom(source.get()));
    EXPECT_EQ(Bytes(*image), (std::vector<int>{255, 55, 245, 55}));
    auto second = Make8(2, 2, [](int32_t, int32_t) { return uint8_t(255); });
    auto first = Make8(2, 2, [](int32_t, int32_t) { return uint8_t(0); });
    ASSERT_TRUE(image->BlendTwo(first.get(), second.get(), 64));
    // The amount is the weight of the second image: 255 * 64 / 256 = 63.75, cut to 63. At 256 the
    // second image comes through unchanged.
    EXPECT_EQ(Bytes(*image), (std::vector<int>{63, 63, 63, 63}));
    ASSERT_TRUE(image->BlendTwo(first.get(), second.get(), 256));
    EXPECT_EQ(Bytes(*image), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_FALSE(image->BlendFrom(nullptr, 10));
}

TEST_F(Image8Test, CroppingAndShiftingMoveTheActiveContents)
{
    // As wide as the grid: the rows move up and the origin follows them.
    auto rows = Make8(3, 4, Image8TestRamp);
    rows->SetLogicalOrigin(C2iVector(5, 5));
    rows->SetActiveArea(CiRect(1, 0, 3, 3));
    ASSERT_TRUE(rows->CropToActive());
    EXPECT_EQ(Bytes(*rows), (std::vector<int>{10, 11, 12, 20, 21, 22}));
    // The area began one row down, so the origin's y grows from 5 to 6. The kept units stay at
    // their logical places, and the active area becomes the whole new grid.
    EXPECT_EQ(rows->LogicalOrigin(), C2iVector(5, 6));
    EXPECT_EQ(rows->ActiveArea(), rows->TotalArea());
    // A rectangle inside: packed to the start, the origin grows by its corner.
    auto inner = Make8(4, 3, Image8TestRamp);
    inner->SetActiveArea(CiRect(1, 1, 3, 3));
    ASSERT_TRUE(inner->CropToActive());
    EXPECT_EQ(inner->UnitsPerRow(), 2u);
    // Rows 1 to 2, columns 1 to 2 remain. The row length shrinks to 2 units, so the rows have to
    // be packed together, not just moved up.
    EXPECT_EQ(Bytes(*inner), (std::vector<int>{11, 12, 21, 22}));
    EXPECT_EQ(inner->LogicalOrigin(), C2iVector(1, 1));

    struct SCase {
        int32_t dx, dy;
        std::vector<int> expected; // a 3 x 3 ramp, fill 99
    };
    // Positive dx moves right and positive dy down. For (1, -1) the 10 from column 0, row 1
    // arrives at column 1, row 0. A shift by the full height leaves only fill, and (0, 0) changes
    // nothing.
    const SCase cases[] = {
        {1, 0, {99, 0, 1, 99, 10, 11, 99, 20, 21}},
        {-1, 0, {1, 2, 99, 11, 12, 99, 21, 22, 99}},
        {0, 1, {99, 99, 99, 0, 1, 2, 10, 11, 12}},
        {1, -1, {99, 10, 11, 99, 20, 21, 99, 99, 99}},
        {0, 3, std::vector<int>(9, 99)},
        {0, 0, {0, 1, 2, 10, 11, 12, 20, 21, 22}},
    };
    const uint8_t fill = 99;
    for (const SCase& c : cases) {
        auto image = Make8(3, 3, Image8TestRamp);
        ASSERT_TRUE(image->Shift(C2iVector(c.dx, c.dy), &fill));
        EXPECT_EQ(Bytes(*image), c.expected) << c.dx << "," << c.dy;
    }
    auto unfilled = Make8(3, 3, Image8TestRamp);
    ASSERT_TRUE(unfilled->Shift(C2iVector(0, 2), nullptr));
    // Without a fill value the vacated rows keep their old bytes: row 0 has been copied to row 2,
    // and rows 0 and 1 still read as before.
    EXPECT_EQ(Bytes(*unfilled), (std::vector<int>{0, 1, 2, 10, 11, 12, 0, 1, 2}));
}

TEST_F(Image8Test, ResamplingAndReducingScaleTheWholeGrid)
{
    auto corners = Make8(2, 2, [](int32_t x, int32_t y) { return uint8_t(x * 100 + y * 50); });
    auto bigger = Make8(3, 3, Image8TestZero);
    ASSERT_TRUE(ResampleImage8(corners.get(), bigger.get()));
    const std::vector<int> scaled = Bytes(*bigger);
    EXPECT_EQ(scaled[0], 0);
    EXPECT_EQ(scaled[1], 49) << "half way, one step short in 16.16";
    // Exact arithmetic gives 75 at the centre. Cutting off at each stage gives 49 between the top
    // corners, 99 between the bottom ones, and 49 + 24 = 73 between those.
    EXPECT_EQ(scaled[4], 73);
    EXPECT_LE(scaled[8], 150);
    EXPECT_GE(scaled[8], 148);

    // Each 2 x 2 block feeding one target unit has a single value, so the expected numbers are the
    // same for averaging and for picking.
    auto blocks = Make8(4, 4, [](int32_t x, int32_t y) { return uint8_t(x < 2 ? (y < 2 ? 10 : 30) : 200); });
    auto reduced = Make8(2, 2, Image8TestZero);
    ASSERT_TRUE(ReduceImage8(blocks.get(), reduced.get()));
    EXPECT_EQ(Bytes(*reduced), (std::vector<int>{10, 200, 30, 200}));

    auto single = Make8(1, 1, Image8TestZero);
    // A 1 x 1 target is refused by both functions.
    EXPECT_FALSE(ResampleImage8(corners.get(), single.get()));
    EXPECT_FALSE(ReduceImage8(corners.get(), single.get()));
    // A source one unit wide keeps to that unit.
    auto column = Make8(1, 2, [](int32_t, int32_t y) { return uint8_t(y * 100); });
    ASSERT_TRUE(ResampleImage8(column.get(), bigger.get()));
    // Column 2 of row 0 repeats the only source column, value 0, with no neighbour to the right to
    // blend with.
    EXPECT_EQ(Bytes(*bigger)[2], 0);
}

} // namespace
