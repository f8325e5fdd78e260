// The built-in TIFF, Photoshop, PNG, JPEG and Targa files: files written by other programs
// (the fixtures in files/, made with ImageMagick and libtiff's tools from pattern.ppm), round
// trips through the writers, and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImFile.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/WriteRows.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/formats/JpegFile.h"
#include "imagegate/formats/MetafileFile.h"
#include "imagegate/formats/PhotoShopFile.h"
#include "imagegate/formats/PictFile.h"
#include "imagegate/formats/PresentationFile.h"
#include "imagegate/formats/PngFile.h"
#include "imagegate/formats/TargaFile.h"
#include "imagegate/formats/TiffFile.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/util/TextRoutines.h"

namespace {

using FormatFilesBytes = std::string;

// A missing fixture is not reported here. The stream then yields nothing and the result is an
// empty string, so the failure shows up in whichever check of the caller first needs the bytes.
FormatFilesBytes FormatFilesFixture(const std::string& name)
{
    std::ifstream in(std::string(IMAGEGATE_TEST_FILES) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// pattern.ppm's pixels as 0x00RRGGBB.
std::vector<uint32_t> FormatFilesPattern(int32_t& width, int32_t& height)
{
    const FormatFilesBytes ppm = FormatFilesFixture("pattern.ppm");
    std::istringstream head(ppm);
    std::string magic;
    int maxValue = 0;
    head >> magic >> width >> height >> maxValue;
    // The pixels are found by counting back from the end of the file, so the whitespace that
    // closes the header need not be parsed. This holds only while nothing follows the pixels:
    // width x height x 3 bytes have to be the last ones in the file.
    const size_t start = ppm.size() - size_t(width) * size_t(height) * 3;
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(ppm.data() + start + 3 * i);
        pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    return pixels;
}

// Overwrites two bytes that must already exist; it never lengthens the string. The casts keep the
// low 8 bits of each shifted value, so 0x0102 is stored as 01 02 when big is set and as 02 01
// otherwise, and anything above 16 bits is dropped.
void FormatFilesPut16(FormatFilesBytes& b, size_t at, uint32_t v, bool big)
{
    b[at] = char(big ? v >> 8 : v), b[at + 1] = char(big ? v : v >> 8);
}

// The four-byte counterpart, with the same demand that the bytes already exist. For i = 0 the
// shift is 24 in big-endian order and 0 in little-endian order, so one loop serves both.
void FormatFilesPut32(FormatFilesBytes& b, size_t at, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (8 * (big ? 3 - i : i)));
}

// Read stores the bytes and leaves the decoding to ReadWritten, which can also open a file that
// Write has just made. Write and ReadWritten both use pixels as 32-bit words, row after row from
// the top, so a round trip can be checked by comparing two vectors.
class FormatFilesTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        // OpenReader, CreateWriterForType and the format lookups in the tests depend on the
        // registry, so it is filled before a test body runs.
        InitializeFormatRegistry();
    }

    // Reads the file through the registry's reader of its extension and the front end: the
    // first error, and the pixels.
    int32_t Read(const std::string& name, const FormatFilesBytes& bytes, std::vector<uint32_t>& pixels,
                 int32_t rowsPerStrip = 32)
    {
        WriteFile(name, bytes);
        return ReadWritten(name, pixels, rowsPerStrip);
    }
    int32_t ReadWritten(const std::string& name, std::vector<uint32_t>& pixels, int32_t rowsPerStrip = 32)
    {
        // Cleared before anything can fail, so after an error the caller sees no pixels from an
        // earlier read. The width and height members are different: they are assigned only once
        // the picture has been read, and after an error they still describe the last successful
        // read.
        pixels.clear();
        const CFileSp spec(Path(name).c_str());
        CImImageFile front;
        if (const int32_t err = front.OpenReader(&spec, 0, 0, 0, 0, rowsPerStrip, 0))
            return err;
        CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
        if (const int32_t err = front.ReadImage(&queue))
            return err;
        // The size comes from the reader, while the pixels come from the queue it filled. The loop
        // below trusts both to agree, as it asks the queue for each row up to this height.
        width = front.Reader()->Width(), height = front.Reader()->Height();
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = nullptr;
            int32_t rowBytes = 0;
            EXPECT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
            // Only width pixels are copied, whatever rowBytes says, so padding at the end of a row
            // never reaches the vector. That is why two reads can be compared with a plain
            // equality test.
            for (int32_t x = 0; x < width; ++x)
                pixels.push_back(reinterpret_cast<uint32_t*>(row)[x]);
        }
        (void)queue.EndRowAccess();
        return kNoErr;
    }
    // Writes a width x height picture of the given pixels through the writer of the type.
    int32_t Write(const std::string& name, uint32_t type, int32_t option, int32_t w, int32_t h,
                  const std::vector<uint32_t>& pixels, int32_t bitDepth = 32, float dpi = 72.0f)
    {
        CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
        // The queue has to own an image before its rows have addresses. The pixels vector must
        // hold at least w x h entries, because the row copies below do not check its length.
        if (const int32_t err = queue.AllocateImage(w, h, 0))
            return err;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = nullptr;
            int32_t rowBytes = 0;
            EXPECT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
            // Copied a row at a time because the queue's rows need not follow each other without a
            // gap, whereas the vector's do.
            std::memcpy(row, pixels.data() + size_t(y) * size_t(w), size_t(w) * 4);
        }
        (void)queue.EndRowAccess();
        sSaveImageParams params;
        (void)CImageGate_SaveImage::Construct_SaveImageParams(params, 0);
        // The four fields set from here on replace the general defaults filled in just above; the
        // rest of params keeps them. The round trips below show what bitDepth does: 32 carries the
        // alpha byte into the file and 24 leaves it out.
        params.target = &queue;
        params.bitDepth = bitDepth;
        params.horizontalRes = params.verticalRes = dpi;
        const CFileSp out(Path(name).c_str());
        return TransferRowsToWriter(&params, CreateWriterForType(out, type, option), nullptr);
    }

    // The size of the picture last read by ReadWritten, kept here because its return value is
    // already used for the error code. Check the code before relying on these.
    int32_t width = 0, height = 0;
};

// In these tests a picture without alpha has 0 in its top byte, not 0xFF. So 0x80102030 becomes
// 0x00102030, which is what a file written at 24 bits gives when it is read back. The argument is
// a copy, and the caller's pixels stay as they were.
std::vector<uint32_t> FormatFilesOpaque(std::vector<uint32_t> pixels)
{
    for (uint32_t& p : pixels)
        p &= 0x00FFFFFF;
    return pixels;
}

} // namespace

TEST_F(FormatFilesTest, FilesOfOtherProgramsReadAsThePictureTheyWereMadeFrom)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pattern = FormatFilesPattern(w, h);
    // Strips and tiles, both byte orders, LZW with and without the predictor, run-length
    // and raw Photoshop and Targa data, plain and interlaced PNG.
    for (const char* name : {"pattern-lzw.tif", "pattern-mm.tif", "pattern-strips.tif", "pattern-tiles.tif",
                             "pattern-rle.psd", "pattern-rle.tga", "pattern.tga", "pattern.png",
                             "pattern-interlaced.png"}) {
        // The pattern has 20 rows. A strip of 32 takes the picture in one go, strips of 1 test the
        // step from row to row, and 7 leaves a short last strip (7 + 7 + 6).
        for (int32_t rows : {32, 1, 7}) {
            std::vector<uint32_t> pixels;
            ASSERT_EQ(Read(name, FormatFilesFixture(name), pixels, rows), kNoErr) << name;
            EXPECT_EQ(width, w) << name;
            EXPECT_EQ(height, h) << name;
            EXPECT_EQ(pixels, pattern) << name << " in strips of " << rows;
        }
    }
    // A picture with a colour table reads as its PNG copy made by the same program.
    std::vector<uint32_t> mapped, copy;
    ASSERT_EQ(Read("palette.tif", FormatFilesFixture("palette.tif"), mapped), kNoErr);
    ASSERT_EQ(Read("palette.png", FormatFilesFixture("palette.png"), copy), kNoErr);
    // Comparing two readers with each other avoids needing the palette's colours in the test. It
    // proves agreement between the TIFF and PNG paths, not any particular colour.
    EXPECT_EQ(mapped, copy);
    // A fourth Photoshop channel is alpha, as in the PNG copy; the colours are the pattern's
    // (that program rounds some by one).
    std::vector<uint32_t> alpha;
    // The name given to the written copy matters only for its extension, which selects the reader.
    ASSERT_EQ(Read("a.psd", FormatFilesFixture("alpha-rle.psd"), alpha), kNoErr);
    ASSERT_EQ(Read("alpha.png", FormatFilesFixture("alpha.png"), copy), kNoErr);
    // Has to stop the test on a mismatch, because the loop below uses one index for several
    // vectors.
    ASSERT_EQ(alpha.size(), pattern.size());
    for (size_t i = 0; i < alpha.size(); ++i) {
        EXPECT_EQ(alpha[i] >> 24, copy[i] >> 24) << i;
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int32_t((alpha[i] >> shift) & 0xFF), int32_t((pattern[i] >> shift) & 0xFF), 1) << i;
    }
    // If both readers dropped the alpha channel, the comparison above would find 0 equal to 0 and
    // pass. A last pixel with a non-zero alpha rules that out.
    EXPECT_NE(alpha.back() >> 24, 0u);
}

TEST_F(FormatFilesTest, ThumbnailsOfTiledFilesAreSampledAsStripFilesAre)
{
    // A sampled read opens its reader with one row per strip; tiles are read whole, then sampled.
    auto scaled = [this](const char* name, int32_t box, int32_t& w, int32_t& h) {
        WriteFile(name, FormatFilesFixture(name));
        const CFileSp spec(Path(name).c_str());
        CImImageFile front;
        std::vector<uint32_t> pixels;
        // The sixth argument is the number of rows per strip, here 1 in place of the 32 that Read
        // uses by default.
        EXPECT_EQ(front.OpenReader(&spec, 0, 0, 0, 0, 1, 0), kNoErr) << name;
        CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
        EXPECT_EQ(front.ReadScaledImage(&queue, box), kNoErr) << name;
        // Without an image there are no rows to fetch, so the lambda returns an empty vector and
        // the failed expectation above has already recorded why. w and h are set by GetSize in
        // this condition, which is what the loop below relies on.
        if (!queue.Main().Image() || queue.Main().GetSize(w, h) != kNoErr)
            return pixels;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = nullptr;
            int32_t rowBytes = 0;
            EXPECT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
            pixels.insert(pixels.end(), reinterpret_cast<uint32_t*>(row), reinterpret_cast<uint32_t*>(row) + w);
        }
        (void)queue.EndRowAccess();
        return pixels;
    };
    // The pattern is 40 pixels wide. A box of 10 is an exact quarter, while 17 does not divide 40,
    // so the sampled positions fall unevenly and any difference in rounding between tiles and
    // strips would show.
    for (int32_t box : {10, 17}) {
        int32_t w = 0, h = 0, tw = 0, th = 0;
        const std::vector<uint32_t> strips = scaled("pattern-strips.tif", box, w, h);
        const std::vector<uint32_t> tiles = scaled("pattern-tiles.tif", box, tw, th);
        // The picture is wider than it is tall, so the width is the side that meets the box.
        EXPECT_EQ(w, box);
        EXPECT_EQ(tw, w);
        EXPECT_EQ(th, h);
        EXPECT_EQ(tiles, strips) << "box " << box;
    }
}

TEST_F(FormatFilesTest, TheRegistryHoldsTheBuiltInFormatsInOrder)
{
    // The order is part of what is tested. Other checks address entries by position: 1 is TIFF, 2
    // Photoshop and 4 JPEG, and FindReaderByType returns such a position. A format inserted in the
    // middle means changing those numbers too.
    const uint32_t expected[] = {FourCharCode('B', 'M', 'P', ' '), kTiffFileType, kPhotoShopFileType, kPngFileType,
                                 kJpegFileType, kTargaFileType, kPictFileType, FourCharCode('P', 'C', 'D', 'I'),
                                 0 /* no presentation viewer: a blank entry */, kMetafileFileType};
    // Stops the test on a different count, since the loop below runs to FormatCount and would
    // otherwise index past the end of expected.
    ASSERT_EQ(FormatCount(), int32_t(std::size(expected)));
    for (int32_t i = 0; i < FormatCount(); ++i)
        EXPECT_EQ(FormatEntry(i)->types[0], expected[i]) << i;
    EXPECT_EQ(FindReaderByType(kPhotoShopAlternate, 0), 2) << "'8BIM' reads as Photoshop";
    EXPECT_EQ(FindWriterByType(kPhotoShopAlternate, 0), -1) << "and is never written";
    EXPECT_FALSE(CanWriteType(kPngFileType));
    EXPECT_FALSE(CanWriteType(kTargaFileType));
    EXPECT_EQ(ReaderTypeForFile(CFileSp("/p/a.TIF")), kTiffFileType);
    EXPECT_EQ(ReaderTypeForFile(CFileSp("/p/a.tiff")), kTiffFileType) << ".tif of .tiff is the extension tested";
    // The writers' options name themselves; JPEG has four, Photoshop two, TIFF none.
    char name[256];
    // Options are numbered from 1, and the result tells whether the number exists. Each pair of
    // checks takes the last number that exists and the first that does not.
    EXPECT_TRUE(FormatEntry(4)->options(4, name));
    EXPECT_FALSE(FormatEntry(4)->options(5, name));
    EXPECT_TRUE(FormatEntry(2)->options(2, name));
    EXPECT_FALSE(FormatEntry(2)->options(3, name));
    // A format without options holds a null pointer here instead of a function that refuses every
    // number, so a caller has to test the pointer before calling it.
    EXPECT_EQ(FormatEntry(1)->options, nullptr);
    EXPECT_NE(FormatEntry(4)->blockReader, nullptr) << "JPEG also reads memory blocks";
}

// ==== JPEG ==========================================================================================

TEST_F(FormatFilesTest, JpegFilesReadGreyAndProgressiveAndRefuseCmykBeforeAnyRow)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pattern = FormatFilesPattern(w, h);
    std::vector<uint32_t> pixels;
    ASSERT_EQ(Read("g.jpg", FormatFilesFixture("grey.jpg"), pixels), kNoErr);
    ASSERT_EQ(pixels.size(), pattern.size());
    for (uint32_t p : pixels) {
        EXPECT_EQ(p >> 24, 0u);
        // Grey samples are spread to all three colour bytes, so equality of blue with green and of
        // blue with red is enough. The top byte stays 0 because there is no alpha.
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
    }
    ASSERT_EQ(Read("p.jpg", FormatFilesFixture("progressive.jpg"), pixels), kNoErr);
    // JPEG is lossy, so the pixels cannot be compared exactly. The largest difference in any
    // channel of any pixel is kept, and a single bound is then tested.
    int32_t worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int32_t((pixels[i] >> shift) & 0xFF) - int32_t((pattern[i] >> shift) & 0xFF)));
    EXPECT_LT(worst, 48) << "a quality-95 file of the pattern";

    WriteFile("c.jpg", FormatFilesFixture("cmyk.jpg"));
    CImJpegFile cmyk(CFileSp(Path("c.jpg").c_str()), 32);
    EXPECT_EQ(cmyk.Parse(0), kErrInvalidFormat);
    // A reader whose Parse failed must turn down rows with a status of its own, so a caller that
    // ignored the first error still gets one here.
    EXPECT_EQ(cmyk.ReadScanLines(pixels.data(), 4 * w), kErrUnexpectedStatus);

    WriteFile("empty.jpg", "");
    CImJpegFile empty(CFileSp(Path("empty.jpg").c_str()), 32);
    EXPECT_EQ(empty.Parse(0), kErrInvalidFormat);

    // A file cut after its header still gives every row.
    const FormatFilesBytes whole = FormatFilesFixture("grey.jpg");
    // Half of a JPEG still reads without an error and with its full number of pixels. The PNG
    // reader is held to the opposite below, where rows that are lost give an error.
    ASSERT_EQ(Read("cut.jpg", whole.substr(0, whole.size() / 2), pixels), kNoErr);
    EXPECT_EQ(pixels.size(), pattern.size());
}

TEST_F(FormatFilesTest, JpegResolutionsOptionsAndTheMemoryBlockReader)
{
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pattern = FormatFilesPattern(w, h);
    // The alpha byte runs through 0 to 255 and starts again. JPEG does not store it, but the
    // option table below includes a case that selects it as the grey source.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] |= uint32_t(i % 256) << 24;
    // Options: the quality in the low byte, a grey channel above it.
    ASSERT_EQ(Write("q3.jpg", kJpegFileType, 3, w, h, pattern), kNoErr);
    ASSERT_EQ(Write("q0.jpg", kJpegFileType, 0, w, h, pattern), kNoErr);
    ASSERT_EQ(Write("q4.jpg", kJpegFileType, 4, w, h, pattern), kNoErr);
    // Compares the whole files byte for byte, which shows that option 0 falls back to the same
    // settings as option 3.
    EXPECT_EQ(ReadFile("q3.jpg"), ReadFile("q0.jpg")) << "0 and 3 both write quality 75";
    EXPECT_GT(ReadFile("q4.jpg").size(), ReadFile("q3.jpg").size());
    const struct {
        int32_t option;
        float quality;
        int32_t byte;
    } options[] = {{1, 0.25f, -1}, {2, 0.5f, -1}, {3, 0.75f, -1}, {4, 1.0f, -1}, {0, 0.75f, -1},
                   {(3 << 8) | 1, 0.25f, 0}, {16 << 8, 0.75f, 3}, {(1 << 8) | 4, 1.0f, 2}};
    // The option is taken apart by bytes. (3 << 8) | 1 gives quality 0.25 and grey byte 0, which
    // is blue in a little-endian 0xAARRGGBB word. (1 << 8) | 4 gives quality 1 and byte 2, red. 16
    // << 8 has a zero low byte, hence the default 0.75, and picks byte 3, alpha. A grey byte of -1
    // means a colour file.
    for (const auto& o : options) {
        CExJpegFile writer(CFileSp(Path("x.jpg").c_str()), o.option);
        EXPECT_EQ(writer.Quality(), o.quality) << o.option;
        EXPECT_EQ(writer.GreyByte(), o.byte) << o.option;
    }
    // Grey of the blue channel, at full quality so that the values survive.
    ASSERT_EQ(Write("blue.jpg", kJpegFileType, (3 << 8) | 4, w, h, pattern), kNoErr);
    std::vector<uint32_t> pixels;
    ASSERT_EQ(ReadWritten("blue.jpg", pixels), kNoErr);
    int32_t worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int32_t(pixels[i] & 0xFF) - int32_t(pattern[i] & 0xFF)));
    EXPECT_LT(worst, 12);

    // The density unit: 1 dots per inch, 2 per centimetre, anything else 72.
    const FormatFilesBytes written = ReadFile("q3.jpg");
    // The position found is that of the letter J. The name takes five bytes with its closing zero
    // and the version two, so the unit lies at +7 and the two densities at +8 and +10, high byte
    // first.
    const size_t app0 = written.find("JFIF");
    ASSERT_NE(app0, std::string::npos);
    const struct {
        uint8_t unit;
        uint32_t density;
        float dpi;
    } densities[] = {{1, 300, 300.0f}, {2, 100, 254.0f}, {0, 100, 72.0f}};
    for (const auto& d : densities) {
        FormatFilesBytes b = written;
        b[app0 + 7] = char(d.unit);
        FormatFilesPut16(b, app0 + 8, d.density, true);
        FormatFilesPut16(b, app0 + 10, d.density, true);
        WriteFile("d.jpg", b);
        CImJpegFile reader(CFileSp(Path("d.jpg").c_str()), 32);
        ASSERT_EQ(reader.Parse(1), kNoErr);
        EXPECT_FLOAT_EQ(reader.GetHDPI(), d.dpi) << int(d.unit);
        EXPECT_FLOAT_EQ(reader.GetVDPI(), d.dpi) << int(d.unit);
    }

    // A block holding a file's bytes reads as the file does.
    CMemBlock block(uint32_t(written.size()), CMemPool::Data(), false);
    ASSERT_TRUE(block.IsValid());
    std::memcpy(block.Get(), written.data(), written.size());
    CImFile* fromBlock = nullptr;
    ASSERT_EQ(CreateReaderForType(CFileSp(), kJpegFileType, &block, 32, 0, fromBlock), kNoErr);
    CImImageFile front;
    // The reader goes to the front end directly, without OpenReader. Nothing has parsed it yet, so
    // the test calls Parse itself before ReadImage.
    front.SetReader(fromBlock);
    ASSERT_EQ(fromBlock->Parse(0), kNoErr);
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(front.ReadImage(&queue), kNoErr);
    std::vector<uint32_t> fromFile;
    ASSERT_EQ(ReadWritten("q3.jpg", fromFile), kNoErr);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = nullptr;
        int32_t rowBytes = 0;
        ASSERT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
        // The comparison covers w x 4 bytes of each row, so padding in the queue's rows plays no
        // part.
        EXPECT_EQ(std::memcmp(row, fromFile.data() + size_t(y) * size_t(w), size_t(w) * 4), 0) << y;
    }
    (void)queue.EndRowAccess();
}

// ==== PNG ===========================================================================================

TEST_F(FormatFilesTest, PngDepthsResolutionAndTruncatedFiles)
{
    std::vector<uint32_t> pixels;
    ASSERT_EQ(Read("g1.png", FormatFilesFixture("grey1.png"), pixels), kNoErr);
    bool black = false, white = false;
    for (uint32_t p : pixels) {
        EXPECT_TRUE(p == 0 || p == 0x00FFFFFF) << std::hex << p;
        // Both values have to turn up somewhere. Checking each pixel alone would let a picture
        // that came out entirely black or entirely white pass.
        black |= p == 0, white |= p == 0x00FFFFFF;
    }
    EXPECT_TRUE(black && white);

    WriteFile("rgb16.png", FormatFilesFixture("rgb16.png"));
    CImPNGFile deep(CFileSp(Path("rgb16.png").c_str()), 0);
    ASSERT_EQ(deep.Parse(0), kNoErr);
    EXPECT_EQ(deep.BitsPerChannel(), 16);
    // This buffer serves the later reads in the test as well, with strides worked out from other
    // pictures, so it must remain large enough for those too.
    std::vector<uint32_t> row(size_t(deep.Width()) * size_t(deep.Height()));
    // Parse accepts the file and reports its depth; the refusal comes only when rows are asked
    // for. A caller can therefore show information about a 16-bit picture that it cannot read.
    EXPECT_EQ(deep.ReadScanLines(row.data(), 4 * deep.Width()), kErrUnexpectedStatus) << "16-bit colour rows";

    WriteFile("p.png", FormatFilesFixture("pattern.png"));
    CImPNGFile plain(CFileSp(Path("p.png").c_str()), 0);
    ASSERT_EQ(plain.Parse(1), kNoErr);
    // The file stores its resolution per metre, and 2835 x 0.0254 is 72.009. The float comparison
    // allows only a few units in the last place, so this passes only if the reader rounds to whole
    // dots per inch.
    EXPECT_FLOAT_EQ(plain.GetHDPI(), 72.0f) << "2835 pixels a metre";
    EXPECT_EQ(plain.ReadScanLines(row.data(), 4 * plain.Width()), kNoErr) << "nothing after an info-only parse";

    // Cut short: a damaged header leaves the reader unparsed, lost rows fail as they are read.
    const FormatFilesBytes whole = FormatFilesFixture("pattern.png");
    // Twenty bytes hold the 8-byte signature, the first chunk's length and type, and the width,
    // but end before the height.
    WriteFile("h.png", whole.substr(0, 20));
    CImPNGFile header(CFileSp(Path("h.png").c_str()), 0);
    EXPECT_EQ(header.Parse(0), kNoErr);
    // Parse answers kNoErr for this file, so its result is not enough to go by: IsParsed tells a
    // damaged header from a good one. The width also stays 0, although its bytes are there.
    EXPECT_FALSE(header.IsParsed());
    EXPECT_EQ(header.Width(), 0);
    EXPECT_EQ(header.ReadScanLines(row.data(), 4 * 40), kErrUnexpectedStatus);
    for (const char* name : {"pattern.png", "pattern-interlaced.png"}) {
        const FormatFilesBytes file = FormatFilesFixture(name);
        WriteFile("t.png", file.substr(0, file.size() / 2));
        CImPNGFile cut(CFileSp(Path("t.png").c_str()), 0);
        // Half the file still contains the complete header, so Parse succeeds. The missing data is
        // noticed only by the read that needs it.
        EXPECT_EQ(cut.Parse(0), kNoErr) << name;
        EXPECT_EQ(cut.ReadScanLines(row.data(), 4 * 40), kErrUnexpectedStatus) << name;
        EXPECT_EQ(Read("t2.png", file.substr(0, file.size() / 2), pixels), kErrUnexpectedStatus) << name;
    }
}

// ==== Targa =========================================================================================

namespace {

// Builds a whole file: 18 header bytes, then the colour table, then the data, with no
// identification text in between. An empty table also clears the flag that announces one. Numbers
// are stored low byte first.
FormatFilesBytes FormatFilesTarga(uint8_t type, int32_t w, int32_t h, uint8_t bits, uint8_t descriptor,
                                  const FormatFilesBytes& table, uint8_t entryBits, const FormatFilesBytes& data)
{
    FormatFilesBytes b(18, '\0');
    b[1] = table.empty() ? 0 : 1;
    b[2] = char(type);
    // The table's length is turned into a number of entries by the bytes each one takes: 6 bytes
    // of 16-bit entries make 3. The inner condition keeps the divisor at 1 when entryBits is 0, as
    // it is for files without a table.
    FormatFilesPut16(b, 5, uint32_t(table.size() / ((entryBits + 7) / 8 ? (entryBits + 7) / 8 : 1)), false);
    b[7] = char(entryBits);
    FormatFilesPut16(b, 12, uint32_t(w), false);
    FormatFilesPut16(b, 14, uint32_t(h), false);
    b[16] = char(bits);
    b[17] = char(descriptor);
    return b + table + data;
}

} // namespace

TEST_F(FormatFilesTest, TargaOriginsPacketsAndColourTables)
{
    // A top-down copy of the bottom-up fixture reads alike; so does a top-right origin,
    // which is read bottom-up.
    const FormatFilesBytes bottomUp = FormatFilesFixture("pattern.tga");
    // The first header byte is the length of the identification text that follows the header, so
    // the pixels start that much later. It is cast to uint8_t first, as a plain char could turn a
    // length above 127 negative.
    const size_t rowLength = 40 * 3, start = 18 + size_t(uint8_t(bottomUp[0]));
    FormatFilesBytes topDown = bottomUp.substr(0, start);
    // Bit 0x20 of the descriptor means that the first row in the file is the top one. The rows are
    // appended in reverse order to match, so the picture itself is unchanged.
    topDown[17] = 0x20;
    for (int32_t r = 19; r >= 0; --r)
        topDown += bottomUp.substr(start + size_t(r) * rowLength, rowLength);
    std::vector<uint32_t> a, b, c;
    ASSERT_EQ(Read("a.tga", bottomUp, a), kNoErr);
    ASSERT_EQ(Read("b.tga", topDown, b), kNoErr);
    EXPECT_EQ(a, b);
    FormatFilesBytes topRight = bottomUp;
    // Only the descriptor changes; the rows stay in bottom-up order. The pixels come out as
    // before, so the 0x20 bit counts as top-down only when 0x10 is not set with it.
    topRight[17] = 0x30;
    ASSERT_EQ(Read("c.tga", topRight, c), kNoErr);
    EXPECT_EQ(a, c);

    // Width 2: a run of three pixels crosses the end of file row 0, so file row 1 begins at the
    // next packet; reading row 0 then finds too many pixels.
    const FormatFilesBytes packets = FormatFilesBytes("\x82\x01\x02\x03", 4) + FormatFilesBytes("\x01\x04\x05\x06\x07\x08\x09", 7);
    WriteFile("r.tga", FormatFilesTarga(10, 2, 2, 24, 0x20, "", 0, packets));
    CImTargaFile runs(CFileSp(Path("r.tga").c_str()), 1);
    ASSERT_EQ(runs.Parse(0), kNoErr);
    uint32_t row[2] = {};
    EXPECT_EQ(runs.ReadScanLines(row, 8), kErrUnexpectedStatus) << "three pixels in a row of two";
    // The failed read must leave the reader at row 0. Only then does skipping one row lead to row
    // 1, where the second packet starts.
    ASSERT_EQ(runs.SkipScanLines(1), kNoErr);
    ASSERT_EQ(runs.ReadScanLines(row, 8), kNoErr);
    EXPECT_EQ(row[0], 0x00060504u);
    EXPECT_EQ(row[1], 0x00090807u);

    // 16-bit table entries are widened; 16-bit pixels carry alpha in their top bit.
    const FormatFilesBytes table("\x00\x00\xFF\x7F\x1F\x00", 6);
    std::vector<uint32_t> mapped;
    ASSERT_EQ(Read("m.tga", FormatFilesTarga(1, 3, 1, 8, 0x20, table, 16, FormatFilesBytes("\x00\x01\x02", 3)), mapped),
              kNoErr);
    EXPECT_EQ(mapped, (std::vector<uint32_t>{0x00000000, 0x00FFFFFF, 0x000000FF}));
    std::vector<uint32_t> direct;
    // The pixels are 0xFFFF and 0x7FFF: the same white, with the top bit set in the first only.
    // That bit becomes a whole alpha byte of 0xFF or 0.
    ASSERT_EQ(Read("d.tga", FormatFilesTarga(2, 2, 1, 16, 0x20, "", 0, FormatFilesBytes("\xFF\xFF\xFF\x7F", 4)), direct),
              kNoErr);
    EXPECT_EQ(direct, (std::vector<uint32_t>{0xFFFFFFFF, 0x00FFFFFF}));

    // Refusals: 15 bits a pixel, other image types (an info-only parse does not look), tables
    // past 256 entries or of other entry sizes.
    const struct {
        FormatFilesBytes file;
        int32_t parse;
    } refusals[] = {
        {FormatFilesTarga(2, 1, 1, 15, 0, "", 0, "\0\0"), kErrUnexpectedStatus},
        {FormatFilesTarga(0, 1, 1, 24, 0, "", 0, "\0\0\0"), kErrInvalidFormat},
        {FormatFilesTarga(1, 1, 1, 8, 0, FormatFilesBytes(3, '\0'), 8, "\0"), kErrInvalidFormat},
    };
    for (const auto& r : refusals) {
        WriteFile("bad.tga", r.file);
        // Each file gets two readers, one per kind of parse, so the info-only result cannot affect
        // the full one. The first case also expects a different code from the others: the pixel
        // depth is reported as an unexpected status, the image type and the table as an invalid
        // format.
        CImTargaFile info(CFileSp(Path("bad.tga").c_str()), 0);
        EXPECT_EQ(info.Parse(1), kNoErr);
        CImTargaFile full(CFileSp(Path("bad.tga").c_str()), 0);
        EXPECT_EQ(full.Parse(0), r.parse);
    }
    FormatFilesBytes tooLong = FormatFilesTarga(1, 1, 1, 8, 0, FormatFilesBytes(6, '\0'), 16, "\0");
    // Offset 3 holds the index of the first table entry. Three entries starting at 255 end at 258,
    // past the limit of 256, although the table itself is tiny.
    FormatFilesPut16(tooLong, 3, 255, false);
    WriteFile("long.tga", tooLong);
    CImTargaFile longTable(CFileSp(Path("long.tga").c_str()), 0);
    EXPECT_EQ(longTable.Parse(0), kErrInvalidFormat) << "entries 255 and 256";
}

// ==== TIFF ==========================================================================================

namespace {

// A little-endian TIFF of one strip of RGB pixels with the entries given (tag, type, count,
// value) and the pixels at offset 512.
FormatFilesBytes FormatFilesTiff(const std::vector<std::array<uint32_t, 4>>& entries, const FormatFilesBytes& pixels)
{
    // The directory starts at 8 and takes 12 bytes per entry after its 2-byte count, and the
    // values at 400 must stay clear of it, which leaves room for 32 entries. The zeros that follow
    // the last entry double as the offset of the next directory: there is none.
    FormatFilesBytes b(512, '\0');
    b[0] = b[1] = 'I';
    FormatFilesPut16(b, 2, 42, false);
    FormatFilesPut32(b, 4, 8, false);
    FormatFilesPut16(b, 8, uint32_t(entries.size()), false);
    size_t at = 10;
    for (const auto& e : entries) {
        FormatFilesPut16(b, at, e[0], false);
        FormatFilesPut16(b, at + 2, e[1], false);
        FormatFilesPut32(b, at + 4, e[2], false);
        // A single 16-bit value sits in the first two bytes of the four-byte value field, with the
        // other two left at zero. Every other entry gets all four bytes, either as a 32-bit value
        // or as the offset of data stored elsewhere.
        if (e[1] == 3 && e[2] == 1)
            FormatFilesPut16(b, at + 8, e[3], false);
        else
            FormatFilesPut32(b, at + 8, e[3], false);
        at += 12;
    }
    // Bits per sample 8, 8, 8 at 400; x resolution 100 / 1 at 420.
    for (int i = 0; i < 3; ++i)
        FormatFilesPut16(b, 400 + 2 * size_t(i), 8, false);
    // A rational is a numerator followed by a denominator. Both resolution tags point at this one
    // pair, so they read as equal.
    FormatFilesPut32(b, 420, 100, false);
    FormatFilesPut32(b, 424, 1, false);
    return b + pixels;
}

std::vector<std::array<uint32_t, 4>> FormatFilesTiffEntries(uint32_t width, uint32_t compression, uint32_t photometric,
                                                            uint32_t unit)
{
    // Entries are in ascending tag order, as the format demands. The test below also picks them by
    // position: index 2 is the bits per sample and index 5 the strip offset. There is no tag for
    // strip byte counts or rows per strip, so the first read in that test shows that the reader
    // manages without them.
    return {{256, 4, 1, width}, {257, 3, 1, 1},  {258, 3, 3, 400}, {259, 3, 1, compression}, {262, 3, 1, photometric},
            {273, 4, 1, 512},   {277, 3, 1, 3},  {282, 5, 1, 420}, {283, 5, 1, 420},         {296, 3, 1, unit}};
}

} // namespace

TEST_F(FormatFilesTest, TiffTagsAreCheckedAndResolutionUnitsConverted)
{
    const FormatFilesBytes rgb("\x10\x20\x30\x40\x50\x60", 6);
    std::vector<uint32_t> pixels;
    ASSERT_EQ(Read("ok.tif", FormatFilesTiff(FormatFilesTiffEntries(2, 1, 2, 2), rgb), pixels), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00102030, 0x00405060}));

    const struct {
        uint32_t unit;
        float h;
    } units[] = {{2, 100.0f}, {3, 254.0f}, {1, 72.0f}};
    // The stored resolution is 100 each time and only the unit differs. Per inch it stays 100, per
    // centimetre it is 100 x 2.54 = 254, and with no absolute unit the reader reports its default
    // of 72.
    for (const auto& u : units) {
        WriteFile("u.tif", FormatFilesTiff(FormatFilesTiffEntries(2, 1, 2, u.unit), rgb));
        CImTiffFile reader(CFileSp(Path("u.tif").c_str()), 0);
        ASSERT_EQ(reader.Parse(0), kNoErr);
        EXPECT_FLOAT_EQ(reader.GetHDPI(), u.h) << u.unit;
        EXPECT_FLOAT_EQ(reader.GetVDPI(), u.unit == 1 ? 72.0f : u.h) << u.unit;
    }

    const struct {
        uint32_t width, compression, photometric;
    } refused[] = {{16384, 1, 2}, {2, 32773, 2}, {2, 1, 0}, {2, 1, 3} /* a palette without its map */};
    for (const auto& r : refused) {
        // Each case departs from the accepted file in a single property, so the refusal can be
        // traced to the width, the compression or the photometric value.
        WriteFile("r.tif", FormatFilesTiff(FormatFilesTiffEntries(r.width, r.compression, r.photometric, 2), rgb));
        CImTiffFile reader(CFileSp(Path("r.tif").c_str()), 0);
        EXPECT_EQ(reader.Parse(0), kErrInvalidFormat) << r.width << " " << r.compression << " " << r.photometric;
    }
    // Required tags missing, and value offsets outside the file.
    std::vector<std::array<uint32_t, 4>> entries = FormatFilesTiffEntries(2, 1, 2, 2);
    entries.erase(entries.begin() + 5);
    WriteFile("n.tif", FormatFilesTiff(entries, rgb));
    CImTiffFile noStrips(CFileSp(Path("n.tif").c_str()), 0);
    EXPECT_EQ(noStrips.Parse(0), kErrInvalidFormat);
    entries = FormatFilesTiffEntries(2, 1, 2, 2);
    // The entry is well formed but points far beyond the end. The expected code differs from the
    // one for a missing tag: this is a read that fails, not a format that is refused.
    entries[2][3] = 0x7FFFFFF0;
    WriteFile("o.tif", FormatFilesTiff(entries, rgb));
    CImTiffFile farBits(CFileSp(Path("o.tif").c_str()), 0);
    EXPECT_EQ(farBits.Parse(0), kErrUnexpectedStatus);
}

TEST_F(FormatFilesTest, TiffLzwDecodesTheStringPlusFirstByteCase)
{
    // Clear, 'a', then code 258 before it exists ("a" + 'a'), then the end: "aaa".
    const uint32_t codes[] = {256, 'a', 258, 257};
    uint8_t bytes[8] = {};
    uint32_t bit = 0;
    // The codes are packed highest bit first, nine bits each. Four of them take 36 bits, so five
    // of the eight bytes are used and the rest stay zero.
    for (uint32_t code : codes)
        for (int i = 8; i >= 0; --i, ++bit)
            if (code >> i & 1)
                bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    CTiffStringTable table;
    ASSERT_TRUE(table.IsReady());
    uint8_t out[8] = {};
    uint32_t written = 0;
    ASSERT_EQ(CTiffLZWDecode().Decode(bytes, sizeof bytes, out, sizeof out, table, written), kNoErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), written), "aaa");
    // Output stops at the buffer's end; garbage codes end the decoding.
    ASSERT_EQ(CTiffLZWDecode().Decode(bytes, sizeof bytes, out, 2, table, written), kNoErr);
    EXPECT_EQ(written, 2u);
    const uint8_t noise[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The first nine bits give code 511. It lies beyond the 258 starting entries and no earlier
    // string exists to build it from, so decoding ends at once, with nothing written and no error.
    ASSERT_EQ(CTiffLZWDecode().Decode(noise, sizeof noise, out, sizeof out, table, written), kNoErr);
    EXPECT_EQ(written, 0u);

    uint8_t predicted[] = {1, 2, 3, 1, 1, 1, 2, 2, 2};
    // Each sample is the difference from the same channel of the pixel to its left, so the sums
    // run three bytes apart. For red this is 1, then 1 + 1 = 2, then 2 + 2 = 4. The first pixel is
    // left as it is.
    CTiffLZWDecode().UndoHorizontalPredictor(predicted, 3, 1, 3);
    EXPECT_EQ(std::vector<uint8_t>(predicted, predicted + 9), (std::vector<uint8_t>{1, 2, 3, 2, 3, 4, 4, 5, 6}));
}

namespace {

// The decoding as the string table's own operations give it, one code at a time: the reference
// the decoder's output is held to, byte for byte, on damaged and random input too.
std::string FormatFilesLzwByTable(const std::string& data, uint32_t outSize)
{
    CTiffStringTable table;
    std::string out;
    std::vector<uint8_t> room(outSize);
    uint8_t* at = room.data();
    const uint8_t* end = at + outSize;
    CTiffGetCode codes(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()));
    uint32_t width = 9;
    // -1 stands for no previous string. Until a first code has been written there is nothing to
    // extend, so the branches below add an entry only when this is 0 or more. The type is signed
    // and wide enough for any code as well.
    int64_t previous = -1;
    // An end code may never come, so the loop is bounded by the number of codes the data can hold.
    // None is shorter than 9 bits: 9 bytes of data give 8 codes, and 2 more are allowed as a
    // margin.
    const uint64_t maxCodes = uint64_t(data.size()) * 8 / 9 + 2;
    for (uint64_t n = 0; n < maxCodes && at < end; ++n) {
        uint32_t code = codes.Next(width);
        if (code == 257)
            break;
        if (code == 256) {
            table.Reset();
            width = 9;
            // The code after a clear is read here and not by the next pass, since it follows a
            // different rule: it must already be in the table, and it is written out without
            // adding an entry. The extra ++n keeps the bound above correct.
            code = codes.Next(width);
            ++n;
            if (code == 257 || code >= table.Count())
                break;
            at += table.WriteString(code, at, end);
            previous = code;
            continue;
        }
        const uint32_t count = table.Count();
        if (code < count) {
            // The new entry is the previous string plus the first byte of the current one, so the
            // entry can be made only when the following code has arrived. Once the table is full,
            // strings are still written but nothing more is added.
            const uint8_t first = table.StringAddress(code)[0];
            at += table.WriteString(code, at, end);
            if (previous >= 0 && count < CTiffStringTable::kEntries)
                (void)table.AddString(uint32_t(previous), first);
        } else if (code <= count + 1 && previous >= 0) {
            // The code names an entry that is not there yet, so it can only be the previous string
            // followed by that string's own first byte. A code one further on is accepted too and
            // treated alike. The code is then replaced by the index of the entry really added, so
            // that previous stays valid.
            const uint8_t first = table.StringAddress(uint32_t(previous))[0];
            if (count < CTiffStringTable::kEntries && table.AddString(uint32_t(previous), first))
                at += table.WriteString(table.Count() - 1, at, end);
            else
                break;
            code = table.Count() - 1;
        } else {
            break;
        }
        previous = code;
        const uint32_t c = table.Count();
        // The width grows one entry before the codes run out. With 511 entries in the table the
        // next code already takes 10 bits, although 511 still fits in 9.
        width = c <= 510 ? 9 : c <= 1022 ? 10 : c <= 2046 ? 11 : 12;
    }
    return std::string(reinterpret_cast<char*>(room.data()), size_t(at - room.data()));
}

} // namespace

TEST_F(FormatFilesTest, TiffLzwDecodesAsTheStringTableDoesOnAnyInput)
{
    // Real strips (the fixture's), the same with damage, and noise that mostly stays in range:
    // small code values after clears, repeats of the newest codes, runs into the full table.
    std::vector<std::string> inputs;
    const FormatFilesBytes tif = FormatFilesFixture("pattern-lzw.tif");
    // Skips the 8-byte TIFF header. Everything after it is handed over as one run of codes,
    // including whatever in the file is not pixel data, which is fine for a comparison of two
    // decoders.
    inputs.push_back(tif.substr(8));
    // A fixed seed gives the same inputs on every run, so an input number in a failure message can
    // be found again. The multiplication wraps at 32 bits by design.
    uint32_t seed = 12345;
    // The comma expression updates the seed and then returns its upper 16 bits. They are used
    // because the low bits of such a generator repeat after very few steps.
    auto random = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int i = 0; i < 40; ++i) {
        std::string damaged = tif.substr(8);
        for (int k = 0; k < 1 + i % 5; ++k)
            damaged[random() % damaged.size()] = char(random());
        inputs.push_back(damaged);
    }
    for (int i = 0; i < 60; ++i) {
        // Codes written at the widths the decoder expects, mostly valid.
        std::string bits;
        uint32_t count = 258, width = 9;
        // Writes a code at the current width, highest bit first, as characters '0' and '1'. It
        // captures by reference, so later changes to width take effect here. Bits above the width
        // are lost.
        auto put = [&](uint32_t code) {
            for (int b = int(width) - 1; b >= 0; --b)
                bits += char('0' + (code >> b & 1));
        };
        put(256);
        put(random() % 256);
        for (int n = 0; n < 6000; ++n) {
            const uint32_t r = random() % 100;
            // Of a hundred codes about 2 are clears, 38 name the entry just about to be made, 5
            // lie one to three past it, and 55 are taken from the table. Those one past are still
            // accepted by the decoder, while those two or three past end the decoding.
            const uint32_t code = r < 2 ? 256 : r < 40 ? count : r < 45 ? count + 1 + random() % 3 : random() % count;
            put(code);
            // Tests the code and not r, because the last choice can also draw 256. Missing that
            // clear would leave count and width out of step with the decoder for the rest of the
            // input.
            if (code == 256) {
                count = 258, width = 9;
                put(random() % 256);
                continue;
            }
            if (count < 4096)
                ++count;
            // Uses the same limits as the reference decoder. If the two drift apart, the codes are
            // cut at the wrong bits and the input turns into plain noise.
            width = count <= 510 ? 9 : count <= 1022 ? 10 : count <= 2046 ? 11 : 12;
        }
        std::string data((bits.size() + 7) / 8, '\0');
        for (size_t b = 0; b < bits.size(); ++b)
            if (bits[b] == '1')
                data[b / 8] = char(data[b / 8] | (0x80 >> (b % 8)));
        inputs.push_back(data);
    }
    // One table serves every call, while the reference makes a new one each time. Entries left
    // over from an earlier input would therefore show up as a difference.
    CTiffStringTable table;
    ASSERT_TRUE(table.IsReady());
    for (size_t i = 0; i < inputs.size(); ++i)
        for (uint32_t outSize : {1u, 7u, 1000u, 1u << 22}) {
            std::vector<uint8_t> out(outSize);
            uint32_t written = 0;
            ASSERT_EQ(CTiffLZWDecode().Decode(reinterpret_cast<const uint8_t*>(inputs[i].data()),
                                              uint32_t(inputs[i].size()), out.data(), outSize, table, written),
                      kNoErr);
            const std::string expected = FormatFilesLzwByTable(inputs[i], outSize);
            // Compares the lengths first and stops there, so that a difference is reported as two
            // numbers before any contents are printed.
            ASSERT_EQ(written, expected.size()) << "input " << i << ", room " << outSize;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), written), expected)
                << "input " << i << ", room " << outSize;
        }
}

TEST_F(FormatFilesTest, TiffWrittenFilesHaveTheirHeaderAndReadBackWithAlpha)
{
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pattern = FormatFilesPattern(w, h);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] |= uint32_t(i * 7 % 256) << 24;
    ASSERT_EQ(Write("a.tif", kTiffFileType, 0, w, h, pattern, 32, 300.0f), kNoErr);
    const FormatFilesBytes file = ReadFile("a.tif");
    // The size shows that the pixels are stored uncompressed: a header of fixed length, then four
    // bytes per pixel.
    ASSERT_EQ(file.size(), kTiffWrittenHeader + size_t(w) * size_t(h) * 4);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
               uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24;
    };
    EXPECT_EQ(file.substr(0, 4), FormatFilesBytes("II*\0", 4));
    // The directory begins right after the 8-byte header, so this is the low byte of its number of
    // entries.
    EXPECT_EQ(uint8_t(file[8]), 14);
    // The resolution is stored as a fraction over 10000, which keeps four decimals: 3000000 /
    // 10000 = 300.
    EXPECT_EQ(le32(214), 3000000u) << "300 dpi x 10000";
    EXPECT_EQ(le32(218), 10000u);
    std::vector<uint32_t> pixels;
    ASSERT_EQ(ReadWritten("a.tif", pixels), kNoErr);
    EXPECT_EQ(pixels, pattern);
    ASSERT_EQ(Write("o.tif", kTiffFileType, 0, w, h, pattern, 24), kNoErr);
    ASSERT_EQ(ReadWritten("o.tif", pixels), kNoErr);
    EXPECT_EQ(pixels, FormatFilesOpaque(pattern));

    // The writer stores sides up to 65535; the reader refuses them above 16383.
    CExTiffFile wide(CFileSp(Path("w.tif").c_str()));
    EXPECT_EQ(wide.BeginImage(65536, 1, 0, 72, 72), kErrUnexpectedStatus);
    // A single row of 16384 pixels is one past what the reader takes. The write has to succeed
    // first, otherwise the refusal below would prove nothing about the reader.
    ASSERT_EQ(Write("w.tif", kTiffFileType, 0, 16384, 1, std::vector<uint32_t>(16384)), kNoErr);
    EXPECT_EQ(ReadWritten("w.tif", pixels), kErrInvalidFormat);
}

// ==== Photoshop =====================================================================================

TEST(FormatFilesPackBits, RunsAndLiteralsAreCodedAsThePhotoshopWriterCodesThem)
{
    const struct {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    } cases[] = {
        {{1, 1, 1, 2}, {0xFE, 1, 0, 2}},
        {{5}, {0, 5}},
        {{7, 7}, {1, 7, 7}},
        {{1, 2, 3, 3, 3, 3}, {1, 1, 2, 0xFD, 3}},
        {std::vector<uint8_t>(130, 9), {0x81, 9, 1, 9, 9}},
    };
    // A first byte n below 128 announces n + 1 literal bytes; above 128 it repeats the next byte
    // 257 - n times. So 0xFE, 1 is three ones. Two equal bytes stay literal, as {7, 7} shows. A
    // run holds at most 128, so 130 nines become 0x81, 9 and a literal of two.
    for (const auto& c : cases) {
        // The coder gets a bare pointer and no size, so the buffer must be made for the worst case
        // beforehand. It is cut to the length that Compress returns only afterwards.
        std::vector<uint8_t> out(CRLCompression::WorstCase(uint32_t(c.in.size())));
        CRLCompression coder(c.in.data(), uint32_t(c.in.size()), out.data());
        out.resize(coder.Compress());
        EXPECT_EQ(out, c.out) << c.in.size();
        std::vector<uint8_t> back(c.in.size());
        EXPECT_TRUE(UnpackPhotoShopRow(out.data(), uint32_t(out.size()), back.data(), uint32_t(back.size())));
        EXPECT_EQ(back, c.in);
    }
    std::vector<uint8_t> distinct(300);
    for (size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = uint8_t(i * 7 + i / 256);
    std::vector<uint8_t> out(CRLCompression::WorstCase(300));
    CRLCompression coder(distinct.data(), 300, out.data());
    ASSERT_EQ(coder.Compress(), 303u);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[129], 127);
    EXPECT_EQ(out[258], 43);
    // The first literal takes 129 bytes. The second promises 128 more, but after its length byte
    // only 70 of the 200 are left. The output goes into distinct, which is overwritten, so this
    // has to remain the last use of it.
    EXPECT_FALSE(UnpackPhotoShopRow(out.data(), 200, distinct.data(), 300)) << "a literal cut short";
}

namespace {

// A Photoshop file: header, colour mode data, no resources, no layers, then the data.
FormatFilesBytes FormatFilesPsd(uint32_t channels, uint32_t w, uint32_t h, uint32_t bits, uint32_t mode,
                                const FormatFilesBytes& modeData, uint32_t compression, const FormatFilesBytes& data)
{
    // All numbers in this format are stored high byte first, and the height comes before the
    // width, the other way round from the parameters.
    FormatFilesBytes b(26, '\0');
    std::memcpy(b.data(), "8BPS", 4);
    FormatFilesPut16(b, 4, 1, true);
    FormatFilesPut16(b, 12, channels, true);
    FormatFilesPut32(b, 14, h, true);
    FormatFilesPut32(b, 18, w, true);
    FormatFilesPut16(b, 22, bits, true);
    FormatFilesPut16(b, 24, mode, true);
    FormatFilesBytes tail(4, '\0');
    FormatFilesPut32(tail, 0, uint32_t(modeData.size()), true);
    // The eight zero bytes are two 32-bit lengths of zero, one for the image resources and one for
    // the layers. Both sections have to be present even when empty.
    b += tail + modeData + FormatFilesBytes(8, '\0');
    FormatFilesBytes c(2, '\0');
    FormatFilesPut16(c, 0, compression, true);
    return b + c + data;
}

} // namespace

TEST_F(FormatFilesTest, PhotoshopModesChannelsAndTheWrittenLayout)
{
    std::vector<uint32_t> pixels;
    // Grey with a second channel: the second is alpha.
    ASSERT_EQ(Read("g.psd", FormatFilesPsd(2, 2, 1, 8, 1, "", 0, FormatFilesBytes("\x10\x20\x80\xFF", 4)), pixels), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x80101010, 0xFF202020}));
    ASSERT_EQ(Read("g1.psd", FormatFilesPsd(1, 2, 1, 8, 1, "", 0, FormatFilesBytes("\x10\x20", 2)), pixels), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00101010, 0x00202020}));
    // Bitmap: a set bit is black.
    ASSERT_EQ(Read("b.psd", FormatFilesPsd(1, 3, 1, 1, 0, "", 0, FormatFilesBytes("\x40", 1)), pixels), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00FFFFFF, 0x00000000, 0x00FFFFFF}));
    // Five run-length channels: the rows follow a table of height x 5 lengths; the fifth is
    // never read.
    FormatFilesBytes rle;
    for (int k = 0; k < 5; ++k)
        rle += FormatFilesBytes(k < 4 ? "\x00\x02" : "\x00\x03", 2);
    // 0xFF repeats the next byte twice, which fills a row two pixels wide. Each plane thus takes
    // two bytes, as the table of lengths says.
    for (uint8_t v : {0x11, 0x22, 0x33, 0x44, 0x55})
        rle += FormatFilesBytes{char(0xFF), char(v)};
    // Takes off the fifth plane's run and puts a literal of three bytes in its place, to agree
    // with the fifth length of 3. The result holds 11, 22 and 33 as colours and 44 as alpha, with
    // no trace of the fifth plane.
    rle.resize(rle.size() - 2);
    rle += FormatFilesBytes("\x01\x55\x66", 3);
    ASSERT_EQ(Read("five.psd", FormatFilesPsd(5, 2, 1, 8, 3, "", 1, rle), pixels), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x44112233, 0x44112233}));
    // Indexed: the table is 768 bytes or the rows are refused.
    FormatFilesBytes palette(768, '\0');
    // The table is stored as 256 reds, 256 greens and 256 blues. Entry 1 therefore lies at 1, 257
    // and 513.
    palette[1] = char(0xAA), palette[256 + 1] = char(0xBB), palette[512 + 1] = char(0xCC);
    ASSERT_EQ(Read("i.psd", FormatFilesPsd(1, 1, 1, 8, 2, palette, 0, "\x01"), pixels), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00AABBCC}));
    EXPECT_EQ(Read("i2.psd", FormatFilesPsd(1, 1, 1, 8, 2, FormatFilesBytes(12, '\0'), 0, "\x01"), pixels),
              kErrInvalidFormat);
    // 16 bits, CMYK and other compressions are refused.
    for (const FormatFilesBytes& f : {FormatFilesPsd(3, 1, 1, 16, 3, "", 0, FormatFilesBytes(6, '\0')),
                                      FormatFilesPsd(4, 1, 1, 8, 4, "", 0, FormatFilesBytes(4, '\0')),
                                      FormatFilesPsd(3, 1, 1, 8, 3, "", 2, FormatFilesBytes(3, '\0'))})
        EXPECT_EQ(Read("r.psd", f, pixels), kErrInvalidFormat);

    // Written with alpha and option 2: four channels, the table of 2 x 4 x height bytes at 68,
    // 300 dpi as 300 x 65536; the picture reads back.
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pattern = FormatFilesPattern(w, h);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] |= uint32_t(i % 3 ? 0xFF : 0x40) << 24;
    ASSERT_EQ(Write("a.psd", kPhotoShopFileType, 2, w, h, pattern, 32, 300.0f), kNoErr);
    const FormatFilesBytes file = ReadFile("a.psd");
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | uint8_t(file[at + size_t(i)]);
        return v;
    };
    EXPECT_EQ(be(12, 2), 4u);
    EXPECT_EQ(be(46, 4), 300u * 65536u);
    EXPECT_EQ(be(66, 2), 1u) << "run-length";
    uint32_t total = 0;
    for (int i = 0; i < 4 * h; ++i)
        total += be(68 + 2 * size_t(i), 2);
    // After the 68 bytes come 2 x 4 x height bytes of lengths and then rows of exactly the lengths
    // named. A wrong entry anywhere in the table makes this sum differ from the file's size.
    EXPECT_EQ(file.size(), 68 + 8 * size_t(h) + total);
    ASSERT_EQ(ReadWritten("a.psd", pixels), kNoErr);
    EXPECT_EQ(pixels, pattern);
    ASSERT_EQ(Write("raw.psd", kPhotoShopFileType, 1, w, h, pattern, 24), kNoErr);
    // Without compression there is no table of lengths, and at 24 bits only three planes are
    // stored, so the pixels follow directly at 68.
    EXPECT_EQ(ReadFile("raw.psd").size(), 68 + size_t(w) * size_t(h) * 3);
    ASSERT_EQ(ReadWritten("raw.psd", pixels), kNoErr);
    EXPECT_EQ(pixels, FormatFilesOpaque(pattern));
}

// ==== PICT and metafiles ===========================================================================

uint32_t FormatFilesGet16(const FormatFilesBytes& b, size_t at)
{
    // The uint8_t casts come first because a plain char may be signed, and a byte such as 0x9A
    // would otherwise fill the upper bits with ones.
    return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]);
}

TEST_F(FormatFilesTest, PictFilesHoldOnePackedDirectPixelMapAndEndEven)
{
    struct SCase {
        int32_t width;
        int32_t height;
        int32_t depth;
        float dpi;
    };
    // 62 pixels take 1-byte row counts, 63 two; alpha adds a fourth plane; 144 dpi halves the frame.
    for (const SCase c : {SCase{62, 3, 24, 72.0f}, SCase{63, 2, 32, 144.0f}, SCase{300, 1, 24, 72.0f}}) {
        SCOPED_TRACE(c.width);
        std::vector<uint32_t> pixels;
        // Repeated colours are mixed with scattered ones. The unsigned product wraps by design,
        // and the top bit is forced on so that no pixel has an alpha below 0x80.
        for (int32_t i = 0; i < c.width * c.height; ++i)
            pixels.push_back(i % 7 == 0 ? 0xFF102030u : uint32_t(i * 2654435761u) | 0x80000000u);
        const std::string name = "p" + std::to_string(c.width) + ".pct";
        ASSERT_EQ(Write(name, kPictFileType, 0, c.width, c.height, pixels, c.depth, c.dpi), kNoErr);
        const FormatFilesBytes f = ReadFile(name);
        const bool alpha = c.depth == 32;
        // Stops here if the file is too short, since the checks below read at fixed offsets up to
        // 633.
        ASSERT_GT(f.size(), 634u);
        EXPECT_EQ(f.substr(0, 512), FormatFilesBytes(512, '\0'));
        // The frame in 72-dpi units, to the nearest.
        EXPECT_EQ(FormatFilesGet16(f, 518), uint32_t(std::lround(c.height * 72.0 / c.dpi)));
        // At 144 dpi, 63 pixels make 31.5 units. lround takes halves away from zero, so the frame
        // is 32 wide.
        EXPECT_EQ(FormatFilesGet16(f, 520), uint32_t(std::lround(c.width * 72.0 / c.dpi)));
        EXPECT_EQ(FormatFilesGet16(f, 522), 0x0011u);
        EXPECT_EQ(FormatFilesGet16(f, 524), 0x02FFu);
        EXPECT_EQ(FormatFilesGet16(f, 526), 0x0C00u);
        EXPECT_EQ(FormatFilesGet16(f, 532), uint32_t(c.dpi)) << "16.16 resolution";
        EXPECT_EQ(FormatFilesGet16(f, 564), 0x009Au);
        // The top bit marks a pixel map, which leaves 15 bits for the bytes per row. That is why a
        // width of 8192 is refused at the end of this test: 4 x 8192 = 32768 no longer fits below
        // the flag.
        EXPECT_EQ(FormatFilesGet16(f, 570), 0x8000u | uint32_t(4 * c.width));
        EXPECT_EQ(FormatFilesGet16(f, 582), 4u) << "pack type";
        EXPECT_EQ(FormatFilesGet16(f, 600), alpha ? 4u : 3u);
        EXPECT_EQ(FormatFilesGet16(f, 632), 64u);
        // Every row decodes to its pixels: alpha (with alpha), red, green, blue planes.
        const int32_t planes = alpha ? 4 : 3;
        size_t at = 634;
        for (int32_t y = 0; y < c.height; ++y) {
            // Rows carry their packed length in front, in one byte or two. The choice depends on
            // the unpacked row: 62 pixels are 248 bytes and 63 are 252, and the format changes to
            // two bytes above 250.
            uint32_t length = uint8_t(f[at]);
            if (c.width >= 63)
                length = FormatFilesGet16(f, at);
            at += c.width >= 63 ? 2 : 1;
            ASSERT_LE(at + length, f.size());
            std::vector<uint8_t> row(size_t(planes * c.width));
            ASSERT_TRUE(UnpackPhotoShopRow(reinterpret_cast<const uint8_t*>(f.data() + at), length, row.data(),
                                           uint32_t(row.size())));
            at += length;
            for (int32_t x = 0; x < c.width; ++x) {
                const uint32_t p = pixels[size_t(y * c.width + x)];
                // Counts the planes as they are compared. Each takes width bytes of the row, so at
                // 24 bits and width 62 the pixel at x = 5 has its red at 5, green at 67 and blue
                // at 129.
                int32_t plane = 0;
                if (alpha) {
                    EXPECT_EQ(row[size_t(plane++ * c.width + x)], p >> 24);
                }
                for (const int shift : {16, 8, 0})
                    EXPECT_EQ(row[size_t(plane++ * c.width + x)], (p >> shift) & 0xFF) << x;
            }
        }
        // The filler byte brings the closing code to an even offset. It is present only when the
        // rows end at an odd one, so it has to be stepped over before the final size is checked.
        if (at & 1) {
            EXPECT_EQ(f[at++], '\0');
        }
        ASSERT_EQ(f.size(), at + 2);
        EXPECT_EQ(FormatFilesGet16(f, at), 0x00FFu);
    }
    // A picture one pixel wide, or too wide for the row bytes field, is refused.
    for (const int32_t w : {1, 8192})
        EXPECT_EQ(Write("n" + std::to_string(w) + ".pct", kPictFileType, 0, w, 1, std::vector<uint32_t>(size_t(w)), 24), kErrGeneric) << w;
}

TEST_F(FormatFilesTest, WithoutTheMediaLayerPicturesAreNotReadAndNoImporterIsListed)
{
    std::vector<uint32_t> pixels(8 * 2, 0xFF00FF00u);
    ASSERT_EQ(Write("m.pct", kPictFileType, 0, 8, 2, pixels), kNoErr);
    // Writing needs no media layer and has just succeeded, so the error belongs to the reading
    // side alone.
    EXPECT_EQ(ReadWritten("m.pct", pixels), kErrGeneric);
    // The registry does have an entry with this type, as the test of its order shows. It keeps its
    // place in the table but is not found by a search for readers.
    EXPECT_EQ(FindReaderByType(FourCharCode('P', 'C', 'D', 'I'), 0), -1) << "Photo CD is never offered";
    char name[256];
    EXPECT_EQ(FormatEntry(FindWriterByType(kPictFileType, 0))->options(1, name), 0) << "the writer names no option";
}

// An enhanced metafile's header with the frame (hundredths of a millimetre).
FormatFilesBytes FormatFilesMetafile(int32_t right, int32_t bottom)
{
    FormatFilesBytes b(108, '\0');
    // Fills just the fields a size needs: the record type 1, the header's length of 108, the right
    // and bottom edges, and the signature, whose bytes in the file are a space and then EMF. The
    // left and top edges stay 0, so right and bottom are also the frame's width and height.
    FormatFilesPut32(b, 0, 1, false);
    FormatFilesPut32(b, 4, 108, false);
    FormatFilesPut32(b, 32, uint32_t(right), false);
    FormatFilesPut32(b, 36, uint32_t(bottom), false);
    FormatFilesPut32(b, 40, 0x464D4520u, false);
    return b;
}

TEST_F(FormatFilesTest, MetafilesTakeTheirSizeInPointsFromTheFrame)
{
    struct SCase {
        int32_t right, bottom; // frame
        int32_t rowsPerStrip, largest;
        int32_t width, height, nativeWidth, nativeHeight;
    };
    // 100 x 50 mm is 283 x 142 points, a 64 thumbnail of it 64 x 32; 300 x 900 points read whole
    // fits 640 x 480.
    const SCase cases[] = {{10000, 5000, 32, 0, 283, 142, 283, 142},
                           {10000, 5000, 1, 64, 64, 32, 283, 142},
                           {10583, 31750, 32, 0, 160, 480, 300, 900}};
    for (const SCase& c : cases) {
        WriteFile("m.emf", FormatFilesMetafile(c.right, c.bottom));
        const CFileSp spec(Path("m.emf").c_str());
        CImImageFile front;
        ASSERT_EQ(front.OpenReader(&spec, 0, 1, 0, 0, c.rowsPerStrip, c.largest), kNoErr);
        EXPECT_EQ(front.Reader()->FileType(), kMetafileFileType);
        EXPECT_EQ(front.Reader()->Width(), c.width);
        EXPECT_EQ(front.Reader()->Height(), c.height);
        EXPECT_EQ(front.Reader()->GetNativeWidth(), c.nativeWidth);
        EXPECT_EQ(front.Reader()->GetNativeHeight(), c.nativeHeight);
        EXPECT_EQ(front.Reader()->GetHDPI(), 72.0f);
    }
    // Rows need the system's player, which does not exist here; short rows are refused first.
    CImWMFFile reader(CFileSp(Path("m.emf").c_str()), 8, 0);
    ASSERT_EQ(reader.Parse(0), kNoErr);
    // The reader was made for 8 rows per strip, so the buffer has to hold 8 full rows.
    std::vector<uint32_t> rows(size_t(reader.Width()) * 8);
    EXPECT_EQ(reader.ReadScanLines(rows.data(), 4 * reader.Width() - 1), kErrUnexpectedStatus);
    EXPECT_EQ(reader.ReadScanLines(rows.data(), 4 * reader.Width()), kErrGeneric);
    EXPECT_EQ(reader.ReadInScaledImage(nullptr, 4 * reader.Width(), reader.Width(), 8), kErrOutOfMemory);
    // Every cut of a metafile answers a code: a whole header gives its size, a shorter file is no
    // picture.
    const FormatFilesBytes whole = FormatFilesMetafile(10000, 5000);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        WriteFile("c.emf", whole.substr(0, cut));
        CImWMFFile cutReader(CFileSp(Path("c.emf").c_str()), 8, 0);
        // The frame ends at byte 40 and the signature at 44. From there on a cut file still gives
        // its size, even though the header claims 108 bytes.
        EXPECT_EQ(cutReader.Parse(1), cut >= 44 ? kNoErr : kErrGeneric) << cut;
    }
    // A file that is no metafile is refused.
    WriteFile("n.emf", FormatFilesBytes(200, 'x'));
    // At 200 bytes the file is longer than a whole header, so it can be turned down only for what
    // it contains.
    CImWMFFile other(CFileSp(Path("n.emf").c_str()), 8, 0);
    EXPECT_EQ(other.Parse(1), kErrGeneric);
}

TEST_F(FormatFilesTest, PresentationsAreHandedOnAndNeverReadAsRows)
{
    WriteFile("talk.ppt", FormatFilesBytes(64, 'p'));
    const CFileSp spec(Path("talk.ppt").c_str());
    for (const int32_t rows : {32, 1}) {
        CImPWPTFile reader(spec, rows, 64);
        ASSERT_TRUE(reader.IsValid());
        // This status is neither success nor a failure: the presentation was dealt with elsewhere
        // and no rows will follow. Code that takes every value other than kNoErr as an error has
        // to make an exception for it.
        EXPECT_EQ(reader.Parse(0), kStatusHandled) << rows;
        EXPECT_FALSE(PresentationConversionRunning());
    }
    CImPWPTFile info(spec, 32, 0);
    EXPECT_EQ(info.Parse(1), kErrGeneric) << "no information without the viewer";
    // Slides go beside the user's images, which the library names no folder for.
    CFileSp slide;
    EXPECT_EQ(SlideImageFileName(slide, spec, 1), kErrInvalidPath);
    EXPECT_FALSE(CanReadExtension(".ppt")) << "no viewer: a blank entry";
}

// ==== Damaged files =================================================================================

TEST_F(FormatFilesTest, EveryCutOfEveryFileAnswersACode)
{
    // Under the sanitizers: no read outside a buffer and no hang for any length.
    for (const char* name : {"pattern-lzw.tif", "pattern-mm.tif", "pattern-strips.tif", "pattern-tiles.tif",
                             "palette.tif", "pattern-rle.psd", "alpha-rle.psd", "pattern-rle.tga", "pattern.tga",
                             "pattern.png", "pattern-interlaced.png", "grey1.png", "grey.jpg", "progressive.jpg"}) {
        const FormatFilesBytes whole = FormatFilesFixture(name);
        const std::string ext = std::string(name).substr(std::string(name).rfind('.'));
        // Every length through the headers and the first rows, then every third.
        auto next = [](size_t length) { return length < 1024 ? length + 1 : length + 3; };
        // The step depends on the current length, so the lengths go 1023, 1024, 1027 and on. The
        // whole file is not among them, since the loop stops before its size.
        for (size_t length = 0; length < whole.size(); length = next(length)) {
            std::vector<uint32_t> pixels;
            // The written copy keeps the fixture's extension, because that decides which reader is
            // tested.
            const int32_t err = Read("cut" + ext, whole.substr(0, length), pixels);
            // Fewer than 8 bytes cannot even hold a PNG signature or a TIFF header, so here an
            // error is demanded and not merely allowed.
            if (length < 8) {
                EXPECT_NE(err, kNoErr) << name << " cut at " << length;
            }
            // A shortened file may still read, for instance a JPEG whose later rows are lost. The
            // rule is that success always comes with a full picture, never with fewer pixels than
            // the size reported.
            if (err == kNoErr) {
                EXPECT_EQ(pixels.size(), size_t(width) * size_t(height)) << name << " cut at " << length;
            }
        }
    }
}

TEST_F(FormatFilesTest, EveryCutOfAJpegInAMemoryBlockAnswersACode)
{
    for (const char* name : {"grey.jpg", "progressive.jpg", "cmyk.jpg"}) {
        const FormatFilesBytes whole = FormatFilesFixture(name);
        for (size_t length = 0; length <= whole.size(); ++length) {
            // The block is made with at least one byte, so length 0 has a valid block to start
            // from. It is then cut down, and for that length alone a failed Resize is accepted.
            CMemBlock block(uint32_t(std::max<size_t>(length, 1)), CMemPool::Data(), false);
            ASSERT_TRUE(block.IsValid());
            std::memcpy(block.Get(), whole.data(), length);
            if (!block.Resize(uint32_t(length), true) && length > 0)
                FAIL() << "the block cannot be cut to " << length;
            CImFile* reader = nullptr;
            // Being refused at this point counts as an answer as well, so the loop goes on with
            // the next length.
            if (CreateReaderForType(CFileSp(), kJpegFileType, &block, 32, 0, reader) != kNoErr)
                continue;
            CImImageFile front;
            // Handed over before Parse, so front already holds the reader when the loop is left
            // early on a failed parse. The block is declared outside front and therefore outlives
            // it.
            front.SetReader(reader);
            const int32_t parsed = reader->Parse(0);
            if (length < 4) {
                EXPECT_NE(parsed, kNoErr) << name << " cut at " << length;
            }
            if (parsed != kNoErr)
                continue;
            CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
            (void)front.ReadImage(&queue);
        }
    }
}

TEST_F(FormatFilesTest, AbsurdSizesAndCountsAreRefusedWithoutBeingMade)
{
    std::vector<uint32_t> pixels;
    // Sides and counts at their largest, in files of a few bytes.
    FormatFilesBytes tga = FormatFilesTarga(10, 65535, 65535, 32, 0, "", 0, "\x7F");
    EXPECT_NE(Read("big.tga", tga, pixels), kNoErr);
    FormatFilesBytes psd = FormatFilesPsd(3, 300000, 300000, 8, 3, "", 1, "");
    EXPECT_NE(Read("big.psd", psd, pixels), kNoErr);
    // Each side is smaller this time, but 32 channels of 30000 x 30000 come to 28.8 thousand
    // million bytes, far more than a 32-bit size can count.
    psd = FormatFilesPsd(32, 30000, 30000, 8, 3, "", 0, "");
    EXPECT_NE(Read("big2.psd", psd, pixels), kNoErr);
    FormatFilesBytes tif = FormatFilesFixture("pattern-strips.tif");
    for (size_t at = 8; at + 4 <= tif.size(); ++at) {
        // Every word of the file in turn made huge.
        FormatFilesBytes damaged = tif;
        // The position moves by one byte, so the large number also lands across two neighbouring
        // fields. The result is ignored because some of these changes may do no harm; what counts
        // is that each read returns.
        FormatFilesPut32(damaged, at, 0xFFFFFFF0, false);
        (void)Read("d.tif", damaged, pixels);
    }
    FormatFilesBytes psdFile = FormatFilesFixture("pattern-rle.psd");
    for (size_t at = 0; at + 4 <= 200; ++at) {
        FormatFilesBytes damaged = psdFile;
        FormatFilesPut32(damaged, at, 0x7FFFFFF0, true);
        (void)Read("d.psd", damaged, pixels);
    }
    FormatFilesBytes png = FormatFilesFixture("pattern.png");
    // The width is the first field of the header chunk's data, after the 8-byte signature and the
    // chunk's length and type.
    FormatFilesPut32(png, 16, 1000000, true); // width, with its checksum now wrong
    EXPECT_NE(Read("w.png", png, pixels), kNoErr);
    // Every reader holds to one limit: 16384 on a side. A JPEG of a few hundred bytes names any
    // size up to 65535 square.
    const FormatFilesBytes grey = FormatFilesFixture("grey.jpg");
    // Finds the marker of the baseline frame header. After its two bytes come the segment's length
    // in two and the sample precision in one, so the height is at +5 and the width at +7.
    const size_t sof = grey.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    const struct {
        uint32_t width, height;
        int32_t parse;
    } jpegSides[] = {{64296, 8980, kErrInvalidFormat}, {65535, 65535, kErrInvalidFormat},
                     {16385, 1, kErrInvalidFormat},    {1, 16385, kErrInvalidFormat},
                     {16384, 2, kNoErr}};
    for (const auto& c : jpegSides) {
        FormatFilesBytes jpg = grey;
        FormatFilesPut16(jpg, sof + 5, c.height, true);
        FormatFilesPut16(jpg, sof + 7, c.width, true);
        WriteFile("big.jpg", jpg);
        CImJpegFile big(CFileSp(Path("big.jpg").c_str()), 1);
        EXPECT_EQ(big.Parse(0), c.parse) << c.width << " x " << c.height;
        if (c.parse == kNoErr) {
            // The reader was made with one row per strip, so a single row is all the room it
            // needs. The data of the small fixture cannot fill 16384 x 2 pixels, yet the read has
            // to succeed.
            std::vector<uint32_t> row(c.width);
            EXPECT_EQ(big.ReadScanLines(row.data(), int32_t(4 * c.width)), kNoErr)
                << "rows of an early end are black, not a crash";
        }
        // The same file is then read through the front end, which must pass on the reader's own
        // code.
        EXPECT_EQ(Read("big.jpg", jpg, pixels), c.parse == kNoErr ? kNoErr : kErrInvalidFormat);
    }
    // A Targa header names sides up to 65535 and uncompressed pixel data nobody checked.
    const struct {
        const char* name;
        FormatFilesBytes file;
        int32_t expected;
    } targas[] = {
        {"65535 x 9000, 18 bytes", FormatFilesTarga(2, 65535, 9000, 32, 0, "", 0, ""), kErrInvalidFormat},
        {"16384 square, no data", FormatFilesTarga(2, 16384, 16384, 32, 0, "", 0, ""), kErrDamagedMedia},
        {"a row short", FormatFilesTarga(2, 2, 2, 24, 0, "", 0, FormatFilesBytes(6, '\0')), kErrDamagedMedia},
        {"one byte short", FormatFilesTarga(2, 2, 2, 24, 0, "", 0, FormatFilesBytes(11, '\0')), kErrDamagedMedia},
        {"whole", FormatFilesTarga(2, 2, 2, 24, 0, "", 0, FormatFilesBytes(12, '\0')), kNoErr},
    };
    // The first case fails on its sides alone. The second has allowed sides but would need 1 GiB
    // of data that is not there. The last ones mark the exact edge: 2 x 2 pixels of 3 bytes need
    // 12, so 11 is damaged and 12 is whole.
    for (const auto& c : targas)
        EXPECT_EQ(Read("t.tga", c.file, pixels), c.expected) << c.name;
}
