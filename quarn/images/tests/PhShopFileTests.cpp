// The program's own Photoshop access and its second LZW decoder: its written files, files of
// another program read in bands, damaged files, and LZW strips decoded beside the image
// library's decoder.

#include "quarn/images/PhShopFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/formats/TiffFile.h"

namespace {

using PhShopBytes = std::string;

// The image library's fixtures, made by other programs.
PhShopBytes PhShopLibraryFixture(const std::string& name)
{
    // The path is built from the directory this test was compiled with. A file that can't be
    // opened yields an empty string, which the callers catch by checking the size or the first
    // read.
    std::ifstream in(std::string(QUARN_IMAGES_TEST_FILES) + "/../../../../imagegate/tests/files/" + name,
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class PhShopFileTest : public ScratchApplTest {
protected:
    // Reads every band of the file: the first error, and the pixels.
    int32_t ReadAll(const std::string& name, std::vector<uint32_t>& pixels, int32_t& w, int32_t& h)
    {
        qimages::CPhShopFile file{CFileSp(Path(name).c_str())};
        // The order matters: the header can be read only from an open file, and Columns and Rows
        // are asked for only after ReadHeader has succeeded. On an early error the caller's pixels
        // and sizes keep their old values.
        if (const int32_t err = file.Open(CFile::kPermRead))
            return err;
        if (const int32_t err = file.ReadHeader())
            return err;
        w = file.Columns(), h = file.Rows();
        // The buffer holds the whole picture without row padding, so a band that begins at row top
        // is stored at top * w. The last band is shortened to the rows that remain.
        pixels.assign(size_t(w) * size_t(h), 0);
        for (int32_t top = 0; top < h; top += qimages::CPhShopFile::kBandRows)
            if (const int32_t err = file.ReadBand(top, std::min(qimages::CPhShopFile::kBandRows, h - top),
                                                  pixels.data() + size_t(top) * size_t(w)))
                return err;
        return kNoErr;
    }
};

} // namespace

TEST_F(PhShopFileTest, AnImageIsWrittenRawInBandsAndReadBack)
{
    // 35 rows: a full band and a short one.
    const int32_t w = 9, h = 35;
    CImParms parms;
    CImage image(CImCreation(appl_->SpoolEnv(), w, h), parms);
    ASSERT_TRUE(image.IsValid());
    std::vector<uint32_t> expected;
    {
        // The inner block ends the navigator's life before the image is handed to the writer.
        const CiRect all = image.TotalArea();
        CImNavigator nav(&image, &all, true, true);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Every channel stays within its byte, so none spills into the next: red reaches 8
                // * 25 = 200, green 34 * 7 = 238, and blue stays below 64. The alpha 0x12 in the
                // image differs from the 255 expected back, which shows that it isn't stored.
                const uint32_t p = uint32_t(x * 25) << 16 | uint32_t(y * 7) << 8 | uint32_t(x ^ y);
                reinterpret_cast<uint32_t*>(nav.B_() + size_t(y) * nav.BytesPerRow())[x] = 0x12000000u | p;
                expected.push_back(0xFF000000u | p);
            }
    }
    ASSERT_EQ(qimages::WritePhotoShopImage(CFileSp(Path("w.psd").c_str()), &image), kNoErr);
    const PhShopBytes f = ReadFile("w.psd");
    // 26 bytes of file header, three empty sections of 4 length bytes each and a 2-byte
    // compression code make 40; the planes add 3 * 9 * 35 = 945.
    ASSERT_EQ(f.size(), 40u + 3u * w * h);
    EXPECT_EQ(f.substr(0, 6), PhShopBytes("8BPS\0\1", 6));
    // The header's numbers are big-endian 16-bit words, so the odd offsets 13, 23 and 25 hold the
    // low bytes of the channel count, depth and colour mode.
    EXPECT_EQ(uint8_t(f[13]), 3) << "three channels";
    EXPECT_EQ(uint8_t(f[23]), 8);
    EXPECT_EQ(uint8_t(f[25]), 3) << "RGB";
    EXPECT_EQ(f.substr(26, 14), PhShopBytes(14, '\0')) << "empty sections, raw data";
    // Offset 40 + 315 + 9 = 364 is the green value at x 0, y 1, which was set to 1 * 7.
    EXPECT_EQ(uint8_t(f[40 + w * h + w]), 7) << "the green plane follows the red one";
    std::vector<uint32_t> pixels;
    int32_t rw = 0, rh = 0;
    ASSERT_EQ(ReadAll("w.psd", pixels, rw, rh), kNoErr);
    EXPECT_EQ(pixels, expected) << "no alpha: 255";
}

TEST_F(PhShopFileTest, RunLengthFilesOfAnotherProgramReadAsTheLibraryReadsThem)
{
    const PhShopBytes rle = PhShopLibraryFixture("alpha-rle.psd");
    ASSERT_FALSE(rle.empty());
    WriteFile("a.psd", rle);
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_EQ(ReadAll("a.psd", pixels, w, h), kNoErr);
    // The same picture without alpha, from the same program.
    WriteFile("p.psd", PhShopLibraryFixture("pattern-rle.psd"));
    std::vector<uint32_t> plain;
    int32_t pw = 0, ph = 0;
    ASSERT_EQ(ReadAll("p.psd", plain, pw, ph), kNoErr);
    ASSERT_EQ(w, pw);
    ASSERT_EQ(h, ph);
    // The plain picture must be opaque throughout, while the other needs at least one pixel below
    // 255, or its fourth channel was ignored. Colours may differ by one step.
    bool anyAlpha = false;
    for (size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_EQ(plain[i] >> 24, 0xFFu);
        anyAlpha |= (pixels[i] >> 24) != 0xFF;
        for (const int shift : {0, 8, 16})
            EXPECT_NEAR(int32_t((pixels[i] >> shift) & 0xFF), int32_t((plain[i] >> shift) & 0xFF), 1) << i;
    }
    EXPECT_TRUE(anyAlpha) << "the fourth channel is alpha";

    // Every cut of the file answers a code.
    for (size_t cut = 0; cut < rle.size(); cut += 1 + cut / 16) {
        // Lengths 0 to 16 are each tried; after that the step grows by one for every 16 bytes of
        // length, so the start of the file is cut most finely.
        WriteFile("c.psd", rle.substr(0, cut));
        std::vector<uint32_t> some;
        EXPECT_NE(ReadAll("c.psd", some, w, h), kNoErr) << cut;
    }
}

// Walks just enough of the TIFF directory to find the strips, then runs both decoders on the same
// bytes and compares their counts and output.
TEST_F(PhShopFileTest, TheSecondLzwDecoderExpandsStripsAsTheLibraryDoes)
{
    const PhShopBytes tiff = PhShopLibraryFixture("pattern-lzw.tif");
    ASSERT_GT(tiff.size(), 8u);
    const bool big = tiff[0] == 'M';
    // Reads a number in the file's own byte order: the bytes 01 02 give 0x0102 in an "MM" file and
    // 0x0201 otherwise.
    auto get = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(uint8_t(tiff[at + size_t(i)])) << (8 * (big ? bytes - 1 - i : i));
        return v;
    };
    const uint32_t directory = get(4, 4);
    const uint32_t entries = get(directory, 2);
    uint32_t offsets = 0, counts = 0, strips = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        // A directory is a 2-byte entry count followed by 12-byte entries: tag, type, number of
        // values, then the value or its file offset.
        const size_t e = directory + 2 + 12 * size_t(i);
        const uint32_t tag = get(e, 2), type = get(e + 2, 2), n = get(e + 4, 4);
        // A single 16-bit value (type 3) sits in the first two bytes of the field. Reading four
        // bytes in a big-endian file would turn 8 into 0x00080000.
        const uint32_t value = type == 3 && n == 1 ? get(e + 8, 2) : get(e + 8, 4);
        // Tag 273 holds the strip offsets and tag 279 the strip byte counts.
        if (tag == 273)
            offsets = value, strips = n;
        if (tag == 279)
            counts = value;
    }
    ASSERT_GT(strips, 0u);
    CTiffStringTable table;
    CTiffLZWDecode decoder;
    for (uint32_t s = 0; s < strips; ++s) {
        // With one strip the entry holds the value itself; with several it points to an array. The
        // array is read in 4-byte steps, so a fixture with several strips must store 32-bit
        // values.
        const uint32_t at = strips == 1 ? offsets : get(offsets + 4 * s, 4);
        const uint32_t length = strips == 1 ? counts : get(counts + 4 * s, 4);
        ASSERT_LE(size_t(at) + length, tiff.size());
        const auto* in = reinterpret_cast<const uint8_t*>(tiff.data() + at);
        std::vector<uint8_t> ours(1 << 20), theirs(1 << 20);
        uint32_t ourCount = 0, theirCount = 0;
        ASSERT_EQ(qimages::ExpandLzwStrip(in, length, ours.data(), uint32_t(ours.size()), ourCount), kNoErr);
        ASSERT_EQ(decoder.Decode(in, length, theirs.data(), uint32_t(theirs.size()), table, theirCount),
                  kNoErr);
        ASSERT_GT(ourCount, 0u);
        EXPECT_EQ(ourCount, theirCount) << s;
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + ourCount, theirs.begin())) << s;
    }
    // Codes: nine bits, most significant first; a code the table does not hold yet is refused.
    const uint8_t bits[] = {0x80, 0x40, 0x00};
    // byte and bit are the read position, which carries over from one call to the next. Two codes
    // use 18 of the 24 bits, and the 6 left can't fill a third, hence -1.
    uint32_t byte = 0, bit = 0;
    EXPECT_EQ(qimages::LzwGetCode(bits, 3, byte, bit, 9), 256);
    EXPECT_EQ(qimages::LzwGetCode(bits, 3, byte, bit, 9), 256);
    EXPECT_EQ(qimages::LzwGetCode(bits, 3, byte, bit, 9), -1) << "past the data";
    const uint8_t unknown[] = {0x00, 0x7F, 0xFF}; // 0, then 511 with a table of 259
    std::vector<uint8_t> out(16);
    uint32_t produced = 0;
    EXPECT_EQ(qimages::ExpandLzwStrip(unknown, 3, out.data(), 16, produced), kErrInvalidFormat);
}
