// The BMP beside a scene: written, read back, damaged; and the program's format table.

#include "quarn/images/DibIO.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"

namespace {

using DibIOBytes = std::string;

// Reads a whole file from the test directory fixed at build time. A missing one gives an empty
// string.
DibIOBytes DibIOFixture(const std::string& name)
{
    std::ifstream in(std::string(QUARN_IMAGES_TEST_FILES) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The casts to uint8_t come first because char may be signed: 0xCC would otherwise widen to
// 0xFFFFFFCC and spoil the upper bytes. There is no bounds check, so the caller makes sure that
// four bytes exist at that offset.
uint32_t DibIOTestLe32(const DibIOBytes& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Overwrites four bytes in place, lowest first, and never lengthens the string: 62 becomes 3E 00
// 00 00.
void DibIOTestPut32(DibIOBytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (8 * i));
}

class DibIOTest : public ScratchApplTest {
protected:
    // Pixels are 0xAARRGGBB, top row first, and the vector must hold at least w x h of them.
    std::unique_ptr<CImage> NewImage(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels)
    {
        CImParms parms;
        auto image = std::make_unique<CImage>(CImCreation(appl_->SpoolEnv(), w, h), parms);
        EXPECT_TRUE(image->IsValid());
        const CiRect all = image->TotalArea();
        CImNavigator nav(image.get(), &all, true, true);
        // Rows are stepped by BytesPerRow, not by 4 x w, since a stored row may be longer than its
        // pixels.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(nav.B_() + y * nav.BytesPerRow())[x] = pixels[y * w + x];
        return image;
    }
    // The reverse of NewImage: the pixels in the same order, top row first, without whatever
    // follows them in a row.
    static std::vector<uint32_t> Pixels(CImage* image)
    {
        const CiRect all = image->TotalArea();
        CImNavigator nav(image, &all);
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < nav.TotalRows(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                out.push_back(reinterpret_cast<const uint32_t*>(nav.B_() + size_t(y) * nav.BytesPerRow())[x]);
        return out;
    }
    // Writes the bytes to a scratch file and reads them through CDibIO. Without a target the
    // reader makes the image; with one it fills the caller's. The pixels are replaced on success
    // alone, so after an error the vector still holds its earlier contents.
    int32_t ReadBmp(const DibIOBytes& bytes, std::vector<uint32_t>& pixels, CImage* into = nullptr)
    {
        WriteFile("in.bmp", bytes);
        qimages::CDibIO io(CFileSp(Path("in.bmp").c_str()));
        CImage* image = into;
        const int32_t err = io.ReadImage(&image);
        // Takes ownership of an image the reader made, never of the caller's own, which would
        // otherwise be deleted twice.
        std::unique_ptr<CImage> owned(image != into ? image : nullptr);
        if (err == kNoErr)
            pixels = Pixels(image);
        return err;
    }
};

} // namespace

TEST_F(DibIOTest, TheWrittenFileHasItsHeaderAndBottomUpRowsWithoutAlpha)
{
    // The alpha values differ on purpose: none of them may reach the 24-bit file, and all come
    // back as 0xFF.
    auto image = NewImage(3, 2, {0xFF112233, 0x80445566, 0x00778899, 0x01AABBCC, 0x02DDEEFF, 0x03010203});
    qimages::CDibIO io(CFileSp(Path("out.bmp").c_str()));
    ASSERT_EQ(io.WriteImage(image.get(), false), kNoErr);
    const DibIOBytes file = ReadFile("out.bmp");
    // Three pixels take 9 bytes and are padded to 12, as BMP rows end on a multiple of 4: 54 + 2 x
    // 12 = 78. Asserted first, because the offsets read below need that length.
    ASSERT_EQ(file.size(), 78u) << "two rows of 12 bytes and the header";
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(DibIOTestLe32(file, 2), 78u);
    EXPECT_EQ(DibIOTestLe32(file, 10), 54u);
    EXPECT_EQ(uint8_t(file[28]), 24);
    // Pixels per metre: 72 dots an inch is 2834.6, cut to 2834.
    EXPECT_EQ(DibIOTestLe32(file, 38), 2834u);
    // Blue, green, red for each pixel, then three bytes of padding. The explicit length is needed
    // because the literal contains zeros, at which a plain C string would end.
    EXPECT_EQ(file.substr(54, 12), DibIOBytes("\xCC\xBB\xAA\xFF\xEE\xDD\x03\x02\x01\0\0\0", 12)) << "the bottom row first";
    EXPECT_EQ(file.substr(66, 12), DibIOBytes("\x33\x22\x11\x66\x55\x44\x99\x88\x77\0\0\0", 12));

    auto four = NewImage(4, 1, {1, 2, 3, 4});
    qimages::CDibIO io4(CFileSp(Path("four.bmp").c_str()));
    ASSERT_EQ(io4.WriteImage(four.get(), false), kNoErr);
    EXPECT_EQ(ReadFile("four.bmp").size(), 54u + 12u) << "no padding";

    // Without replace an existing file stops the write; with it the file is replaced.
    EXPECT_NE(io4.WriteImage(image.get(), false), kNoErr);
    EXPECT_EQ(ReadFile("four.bmp").size(), 66u);
    ASSERT_EQ(io4.WriteImage(image.get(), true), kNoErr);
    // The same image through another CDibIO gives the same bytes, with nothing left over from the
    // smaller file.
    EXPECT_EQ(ReadFile("four.bmp"), file);

    // Read back: every pixel opaque.
    std::vector<uint32_t> pixels;
    ASSERT_EQ(ReadBmp(file, pixels), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF010203}));
}

TEST_F(DibIOTest, FilesOfOtherProgramsReadWithOpaquePixels)
{
    // The same picture in 24, 8 (grey table) and 1 bits, written by two other programs.
    const DibIOBytes ppm = DibIOFixture("pattern.ppm");
    // The PPM header is text of varying length, so the start of the pixels is counted back from
    // the end: 40 x 20 pixels of 3 bytes.
    const size_t start = ppm.size() - 40 * 20 * 3;
    std::vector<uint32_t> colour, grey, bits;
    ASSERT_EQ(ReadBmp(DibIOFixture("pattern.bmp"), colour), kNoErr);
    ASSERT_EQ(colour.size(), 800u);
    for (size_t i = 0; i < colour.size(); ++i) {
        // PPM stores red, green, blue from the top row down, so index i names the same pixel in
        // both pictures, although the BMP rows are stored bottom up.
        const auto* p = reinterpret_cast<const uint8_t*>(ppm.data() + start + 3 * i);
        ASSERT_EQ(colour[i], 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) << i;
    }
    ASSERT_EQ(ReadBmp(DibIOFixture("grey8.bmp"), grey), kNoErr);
    ASSERT_EQ(ReadBmp(DibIOFixture("bits1.bmp"), bits), kNoErr);
    ASSERT_EQ(bits.size(), 800u) << "every pixel of 40-pixel rows, the last byte's too";
    for (size_t i = 0; i < grey.size(); ++i) {
        EXPECT_EQ(grey[i] >> 24, 0xFFu);
        EXPECT_EQ(grey[i] & 0xFF, (grey[i] >> 8) & 0xFF);
        EXPECT_TRUE(bits[i] == 0xFF000000u || bits[i] == 0xFFFFFFFFu) << std::hex << bits[i];
    }

    // Into an existing image: it takes the file's size.
    CImParms parms;
    // Starts as 5 x 5 so that a read which kept the old size would show.
    CImage existing(CImCreation(appl_->SpoolEnv(), 5, 5), parms);
    std::vector<uint32_t> again;
    ASSERT_EQ(ReadBmp(DibIOFixture("pattern.bmp"), again, &existing), kNoErr);
    EXPECT_EQ(existing.UnitsPerRow(), 40u);
    EXPECT_EQ(existing.TotalRows(), 20u);
    EXPECT_EQ(again, colour);
}

namespace {

// A bitmap of two pixels in one row: the header, a colour table of two entries (blue, red)
// and the row's bytes.
DibIOBytes DibIOTwoPixels(uint16_t bits, const DibIOBytes& row)
{
    // 14 bytes of file header and 40 of info header. Fields not set below stay 0, the compression
    // among them.
    DibIOBytes b(54, '\0');
    b[0] = 'B', b[1] = 'M';
    // The rows start after the colour table, at 62. The table is there for the bit counts above 8
    // too, which keeps this offset the same for all cases.
    DibIOTestPut32(b, 10, 54 + 8);
    DibIOTestPut32(b, 14, 40);
    DibIOTestPut32(b, 18, 2);
    DibIOTestPut32(b, 22, 1);
    b[26] = 1, b[28] = char(bits), b[29] = char(bits >> 8);
    // Table entries are blue, green, red and a spare byte, so FF 00 00 00 is blue and 00 00 FF 00
    // is red.
    b += DibIOBytes("\xFF\0\0\0\0\0\xFF\0", 8);
    return b + row;
}

} // namespace

TEST_F(DibIOTest, EachBitCountIsReadByItsOwnConversion)
{
    const uint32_t blue = 0xFF0000FFu, red = 0xFFFF0000u;
    // Packed pixels start at the high end of a byte: 0x40 is 01000000, index 0 then 1, and 0x10 is
    // index 1 then 0. The 16-bit words are little-endian: 0x001F is blue 31, shifted left by 3 to
    // 0xF8, and 0x7C00 is red 31. Rows are padded to 4 bytes, so the 24-bit one takes 8.
    struct SCase {
        uint16_t bits;
        DibIOBytes row;
        uint32_t first, second;
    } const cases[] = {
        {1, DibIOBytes("\x40\0\0\0", 4), blue, red},
        {4, DibIOBytes("\x10\0\0\0", 4), red, blue},
        {8, DibIOBytes("\x01\x00\0\0", 4), red, blue},
        {16, DibIOBytes("\x1F\x00\x00\x7C", 4), 0xFF0000F8u, 0xFFF80000u}, // 5-5-5, not widened
        {24, DibIOBytes("\x01\x02\x03\x04\x05\x06\0\0", 8), 0xFF030201u, 0xFF060504u},
        {32, DibIOBytes("\x01\x02\x03\x00\x04\x05\x06\x00", 8), 0xFF030201u, 0xFF060504u},
    };
    for (const SCase& c : cases) {
        std::vector<uint32_t> pixels;
        ASSERT_EQ(ReadBmp(DibIOTwoPixels(c.bits, c.row), pixels), kNoErr) << c.bits;
        EXPECT_EQ(pixels, (std::vector<uint32_t>{c.first, c.second})) << c.bits;
    }

    // A conversion of another bit count than the header's would read rows the header check
    // never measured against the file.
    WriteFile("one.bmp", DibIOTwoPixels(1, DibIOBytes("\x40\0\0\0", 4)));
    // Starts at a value other than kNoErr, so the assertion shows that the constructor stored its
    // result.
    int32_t loaded = -1;
    qimages::CImBitmapFile reader(&loaded, CFileSp(Path("one.bmp").c_str()));
    ASSERT_EQ(loaded, kNoErr);
    EXPECT_EQ(reader.ConvertRows1(), kErrInvalidFormat) << "before the header check";
    ASSERT_EQ(reader.ParseHeader(), kNoErr);
    CImage* image = nullptr;
    // The image now exists and the header says 1 bit, so the 32-bit conversion is refused while
    // the matching one may run again with the same result.
    ASSERT_EQ(reader.ReadIntoNewImage(&image, true), kNoErr);
    EXPECT_EQ(reader.ConvertRows32(), kErrInvalidFormat);
    EXPECT_EQ(reader.ConvertRows1(), kNoErr);
    EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{blue, red}));
}

TEST_F(DibIOTest, TheOlderReaderTakesFewerBitCountsAndAnswersItsOwnNumbers)
{
    using R = qimages::CIm8BitmapFile;
    // The second constructor argument asks for the file to be loaded at once; LoadResult answers
    // for that step and ReadImage for the decoding. Pixels are copied out while the reader still
    // exists, since its image is reached through it.
    auto read = [&](const DibIOBytes& bytes, std::vector<uint32_t>* pixels = nullptr) {
        WriteFile("old.bmp", bytes);
        R reader(CFileSp(Path("old.bmp").c_str()), true);
        EXPECT_EQ(reader.LoadResult(), kNoErr);
        const int32_t result = reader.ReadImage();
        if (result == kNoErr && pixels)
            *pixels = Pixels(reader.Image());
        return result;
    };
    std::vector<uint32_t> pixels;
    ASSERT_EQ(read(DibIOTwoPixels(4, DibIOBytes("\x10\0\0\0", 4)), &pixels), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
    ASSERT_EQ(read(DibIOTwoPixels(16, DibIOBytes("\x1F\x00\x00\x7C", 4)), &pixels), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF0000F8u, 0xFFF80000u}));

    const DibIOBytes good = DibIOTwoPixels(8, DibIOBytes("\x01\x00\0\0", 4));
    // Each row damages one field of a good 2 x 1 file of 66 bytes. A height of 2 needs 8 bytes of
    // rows where 4 follow the table, and 0x7FFFFFF0 puts the rows far past the end. 0x4B50 is
    // stored as the letters PK.
    struct SCase {
        size_t at;
        uint32_t value;
        int32_t result;
    } const cases[] = {
        {0, 0x4B50, R::kNotBitmap},     {14, 0, R::kBadInfoSize},      {14, 41, R::kBadInfoSize},
        {28, 24, R::kUnsupportedBits}, {28, 32, R::kUnsupportedBits}, {18, 0, R::kBadSize},
        {22, 64001, R::kBadSize},      {22, 2, R::kBadSize},          {10, 0x7FFFFFF0, R::kBadSize},
    };
    for (const SCase& c : cases) {
        DibIOBytes bad = good;
        // The signature and the bit count are 16-bit fields. Four bytes at 0 would also change the
        // file size, and at 28 the compression, so a case would no longer test one field.
        if (c.at == 0 || c.at == 28)
            bad[c.at] = char(c.value), bad[c.at + 1] = char(c.value >> 8);
        else
            DibIOTestPut32(bad, c.at, c.value);
        EXPECT_EQ(read(bad), c.result) << c.at << " " << c.value;
    }
    EXPECT_EQ(read(good.substr(0, 40)), R::kNotBitmap) << "shorter than its headers";

    // The file exists here, but false leaves it unread, and ReadImage reports that with its own
    // code.
    R notLoaded(CFileSp(Path("old.bmp").c_str()), false);
    EXPECT_EQ(notLoaded.ReadImage(), R::kNotLoaded);
    R missing(CFileSp(Path("none.bmp").c_str()), true);
    EXPECT_EQ(missing.LoadResult(), kErrFileNotFound);
}

TEST_F(DibIOTest, DamagedAndUnsupportedFilesAreRefused)
{
    const DibIOBytes good = DibIOFixture("grey8.bmp");
    struct SCase {
        size_t at;
        uint32_t value;
        const char* what;
    };
    // These fields are all 32 bits wide, so DibIOTestPut32 fits each. A height of -20 asks for the
    // same 20 rows stored top down, which the reader does not accept.
    const SCase cases[] = {
        {22, uint32_t(-20), "top-down rows"}, {18, 64001, "too wide"},        {22, 0, "no rows"},
        {30, 1, "run-length"},                {30, 2, "run-length 4-bit"},   {14, 0, "no header"},
        {14, 108, "a newer header"},          {10, 0x7FFFFFF0, "rows past the end"},
    };
    std::vector<uint32_t> pixels;
    for (const SCase& c : cases) {
        DibIOBytes bad = good;
        DibIOTestPut32(bad, c.at, c.value);
        EXPECT_EQ(ReadBmp(bad, pixels), kErrInvalidFormat) << c.what;
    }
    EXPECT_EQ(ReadBmp("PK" + good.substr(2), pixels), kErrInvalidFormat);
    // Every cut answers a code; one that loses rows is refused.
    for (size_t length = 0; length < good.size(); ++length) {
        const int32_t err = ReadBmp(good.substr(0, length), pixels);
        EXPECT_NE(err, kNoErr) << length;
    }
    qimages::CDibIO missing(CFileSp(Path("none.bmp").c_str()));
    CImage* image = nullptr;
    EXPECT_EQ(missing.ReadImage(&image), kErrFileNotFound);
    EXPECT_EQ(image, nullptr);
}

TEST_F(DibIOTest, TheRenderImageIsSavedBesideItsSceneUnlessBlank)
{
    // The last dot after the last slash starts the extension: a.b.c loses just .c, and the dot in
    // My.Folder is left alone.
    const struct {
        const char* scene;
        const char* bmp;
    } paths[] = {{"/Scenes/valley.vl7", "/Scenes/valley.bmp"},
                 {"/My.Folder/scene", "/My.Folder/scene.bmp"},
                 {"scene", "scene.bmp"},
                 {"a.b.c", "a.b.bmp"}};
    for (const auto& p : paths)
        EXPECT_EQ(qimages::SceneBmpPath(p.scene), p.bmp) << p.scene;

    // White with alpha 0 throughout counts as blank. Saving then succeeds without making a file,
    // so kNoErr does not prove that one exists.
    auto blank = NewImage(2, 2, std::vector<uint32_t>(4, 0x00FFFFFF));
    qimages::SSceneImageSource source;
    source.render = blank.get();
    source.scenePath = Path("blank.vl7");
    EXPECT_EQ(qimages::SaveRenderImageBesideScene(source), kNoErr);
    EXPECT_FALSE(std::ifstream(Path("blank.bmp")).good()) << "nothing written";

    // Parts still to render are stored transparent: the whole render size with mark 8, the
    // render region within it with mark 4 alone.
    const struct {
        // Alpha expected for the top row, then the bottom row. Mark 8 clears the 2 x 1 render
        // size, which is the top row. Mark 4 clears the region's right column, cut to that height,
        // so one pixel. With 12 the larger area decides.
        uint32_t state;
        std::vector<uint32_t> alpha;
    } marks[] = {{0, {0xFF, 0xFF, 0xFF, 0xFF}}, {8, {0, 0, 0xFF, 0xFF}}, {4, {0xFF, 0, 0xFF, 0xFF}},
                 {12, {0, 0, 0xFF, 0xFF}}};
    for (const auto& m : marks) {
        // A new image for each mark, because saving changes the alpha of the image itself and
        // would carry over to the next case.
        auto image = NewImage(2, 2, std::vector<uint32_t>(4, 0xFF102030));
        source.render = image.get();
        source.scenePath = Path("scene.vl7");
        source.renderState = m.state;
        source.renderWidth = 2, source.renderHeight = 1;
        source.regionTop = 0, source.regionLeft = 1, source.regionBottom = 2, source.regionRight = 2;
        ASSERT_EQ(qimages::SaveRenderImageBesideScene(source), kNoErr) << m.state;
        std::vector<uint32_t> alpha;
        // Read from the image in memory, as the 24-bit file holds no alpha.
        for (uint32_t p : Pixels(image.get()))
            alpha.push_back(p >> 24);
        EXPECT_EQ(alpha, m.alpha) << m.state;
        EXPECT_EQ(image->ActiveArea().bottom, 2) << "the active area is put back";
        // Two pixels take 6 bytes, padded to 8, in two rows: 70 bytes. The file from the previous
        // mark is in the way, so this also needs the save to replace it.
        EXPECT_EQ(ReadFile("scene.bmp").size(), 54u + 2 * 8) << "replaced each time";
    }
}

TEST_F(DibIOTest, TheFormatTableHoldsTiffAndPhotoshopAfterEveryConstruction)
{
    qimages::CImageGate gate;
    EXPECT_TRUE(gate.IsValid());
    // Entries 1 and 2 are filled; the others must have no first type.
    for (int32_t i = 0; i < qimages::kProgramFormatCount; ++i) {
        const bool used = i == 1 || i == 2;
        EXPECT_EQ(qimages::ProgramFormatEntry(i).types[0] != 0, used) << i;
    }
    // One letter apart from the type below, so a match on part of the code would show.
    EXPECT_EQ(qimages::ProgramFormatIndexForType(0x38424954 /* '8BIT' */), -1);
    EXPECT_EQ(qimages::ProgramFormatIndexForType(0x3842494D /* '8BIM' */), 2);
    // The value spells TIFF in ASCII. Upper and lower case and both lengths of the extension give
    // the same type, while a dot in a folder name does not count.
    EXPECT_EQ(qimages::ProgramFileTypeForName("/p/x.tif"), 0x54494646u);
    EXPECT_EQ(qimages::ProgramFileTypeForName("/p/x.TIF"), 0x54494646u);
    EXPECT_EQ(qimages::ProgramFileTypeForName("/p/x.psd"), 0x38425053u);
    EXPECT_EQ(qimages::ProgramFileTypeForName("/p/x.tiff"), 0x54494646u);
    EXPECT_EQ(qimages::ProgramFileTypeForName("/p/x.TIFF"), 0x54494646u);
    EXPECT_EQ(qimages::ProgramFileTypeForName("/p.tif/x"), qimages::kProgramUnknownType);
    EXPECT_EQ(qimages::ProgramFileTypeForName("ab"), qimages::kProgramUnknownType);
    // Kinds are numbered apart from table positions: Photoshop is kind 3 and TIFF kind 5, although
    // the used entries are 1 and 2. A type without a kind gives 0.
    EXPECT_EQ(qimages::ProgramFileTypeForKind(3), 0x38425053u);
    EXPECT_EQ(qimages::ProgramKindForType(0x54494646u), 5);
    EXPECT_EQ(qimages::ProgramKindForType(0x4A504547u), 0);
}
