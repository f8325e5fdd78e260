/*
 * Checks reading PNG, JPEG and BMP bytes into images, and the Get, Put and SaveImage calls that
 * move images from and to files. Small writers build the pictures in memory; Read hands them to
 * ReadPictureBytes with the fixture's spool, and Pixel looks at the result. The calls that ask for
 * a file reach a dialog provider installed by the test, which answers with gChosenPicture or
 * cancels when that is empty. Provider and library state are process-wide, so the fixture resets
 * them around each test.
 */
#include "imagegate/PictureReaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <png.h>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/ImGt.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/FileDialogs.h"
#include "platform/tests/JpegFrames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Writers of small test files ------------------------------------------------------------

void PngWriteBytes(png_structp png, png_bytep data, png_size_t n)
{
    // The pointer is the Bytes vector given to png_set_write_fn, so the file grows in memory.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// There is nothing to flush in memory, but a function is still needed: given null, libpng may fall
// back on its own flush, which treats the pointer as a FILE.
void PngFlushNothing(png_structp) {}

// A PNG of the colour type and depth, rows given as the file stores them.
Bytes MakePng(uint32_t width, uint32_t height, int colourType, int depth, const Bytes& samples)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here. Both structures are released and the empty
    // result tells the caller that it failed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWriteBytes, PngFlushNothing);
    png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The row length comes from the samples: 18 bytes over 2 rows give 9. The height must not be
    // 0, and samples must hold whole rows.
    const size_t rowBytes = samples.size() / height;
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(samples.data() + y * rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes MakeGreyJpeg(uint32_t width, uint32_t height, uint8_t level)
{
    const std::string bytes = SolidJpeg(int(width), int(height), level, true);
    return Bytes(bytes.begin(), bytes.end());
}

// Overwrites four bytes in place, lowest first. It does not grow the vector, so at + 4 must lie
// within it.
void PutLe32(Bytes& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// A 24-bit bottom-up BMP of 2 x 2: bottom row blue, green; top row red, white.
Bytes MakeBmp()
{
    // 14 bytes of file header, 40 of info header and 16 of pixels. A row of two pixels takes 6
    // bytes and is padded to 8, since BMP rows fill whole groups of four.
    Bytes b(14 + 40 + 16, 0);
    b[0] = 'B', b[1] = 'M';
    PutLe32(b, 2, uint32_t(b.size()));
    // The pixels start right after both headers: 14 + 40 = 54.
    PutLe32(b, 10, 54);
    PutLe32(b, 14, 40);
    PutLe32(b, 18, 2);
    // A positive height means that rows are stored from the bottom up.
    PutLe32(b, 22, 2);
    b[26] = 1;
    b[28] = 24;
    // Each pixel is stored blue, green, red, so 255, 0, 0 is blue; the two zeros ending each row
    // are padding.
    const uint8_t pixels[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    std::memcpy(b.data() + 54, pixels, 16);
    return b;
}

class PictureReaderTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        (void)CImLink::Terminate(); // the library starts afresh, as in a new run
    }
    void TearDown() override
    {
        // A provider left in place would go on answering dialogs in later tests.
        platform::SetFileDialogProvider(nullptr);
        (void)CImLink::Terminate();
        ApplSpoolTest::TearDown();
    }
    int32_t Read(const Bytes& bytes, SPictureRead& out) const
    {
        return ReadPictureBytes(bytes.data(), bytes.size(), Spool(), out);
    }
    // Returns the pixel as alpha, red, green, blue from the top byte down. An image that cannot be
    // navigated gives 0xDEADBEEF, so the comparison fails visibly instead of crashing.
    static uint32_t Pixel(CImage* image, int32_t x, int32_t y)
    {
        CImNavigator nav(image);
        return nav.IsValid() ? nav.AtAbs(x, y)->Get() : 0xDEADBEEFu;
    }
};

TEST_F(PictureReaderTest, EachFormatReadsItsPixels)
{
    SPictureRead png;
    ASSERT_EQ(Read(MakePng(3, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}), png),
              kNoErr);
    EXPECT_EQ(png.bits, 8u);
    EXPECT_EQ(png.image->UnitsPerRow(), 3u);
    EXPECT_EQ(Pixel(png.image.get(), 0, 0), 0xFF010203u);
    // Column 2 of row 1 starts at sample 9 + 2 * 3 = 15, which holds 16, 17, 18, or 0x10, 0x11,
    // 0x12. The file has no alpha, so it is filled with 0xFF.
    EXPECT_EQ(Pixel(png.image.get(), 2, 1), 0xFF101112u);

    // 16-bit grey: the high byte in the colour, the low byte in alpha.
    SPictureRead grey;
    ASSERT_EQ(Read(MakePng(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xFF, 0x01}), grey), kNoErr);
    EXPECT_EQ(grey.bits, 16u);
    // The sample 0x1234 splits into 0x12 for each colour and 0x34 for alpha, so no bits are lost.
    EXPECT_EQ(Pixel(grey.image.get(), 0, 0), 0x34121212u);
    EXPECT_EQ(Pixel(grey.image.get(), 1, 0), 0x01FFFFFFu);

    SPictureRead jpeg;
    ASSERT_EQ(Read(MakeGreyJpeg(16, 8, 200), jpeg), kNoErr);
    EXPECT_EQ(jpeg.image->TotalRows(), 8u);
    // JPEG is lossy, so the level may be off by up to 2.
    EXPECT_NEAR(int32_t(Pixel(jpeg.image.get(), 5, 5) & 0xFF), 200, 2);

    SPictureRead bmp;
    ASSERT_EQ(Read(MakeBmp(), bmp), kNoErr);
    EXPECT_EQ(Pixel(bmp.image.get(), 0, 1) & 0xFFFFFFu, 0x0000FFu); // bottom row first in the file
    EXPECT_EQ(Pixel(bmp.image.get(), 0, 0) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(PictureReaderTest, DamagedAndUnknownBytesAreRefused)
{
    const Bytes files[] = {
        MakePng(5, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, Bytes(5 * 4 * 4, 77)),
        MakeGreyJpeg(24, 16, 90),
        MakeBmp(),
    };
    for (const Bytes& file : files) {
        ASSERT_FALSE(file.empty());
        // Takes about 40 cuts per file, or every length when the file is small: for the 70-byte
        // BMP the step is 1 and cut runs from 0 to 68.
        for (size_t cut = 0; cut + 1 < file.size(); cut += std::max<size_t>(1, file.size() / 40)) {
            SPictureRead read;
            const Bytes part(file.begin(), file.begin() + ptrdiff_t(cut));
            const int32_t err = Read(part, read);
            // A shortened file may be refused or still read, but success without an image is not
            // allowed.
            EXPECT_TRUE(err == kErrInvalidFormat || (err == kNoErr && read.image)) << "cut at " << cut;
        }
    }
    SPictureRead read;
    EXPECT_EQ(Read(Bytes{'G', 'I', 'F', '8', '9', 'a'}, read), kErrInvalidFormat);
    EXPECT_EQ(Read(Bytes{}, read), kErrInvalidFormat);
    // Sizes past the limit, and a BMP whose pixels would start past its end.
    Bytes wide = MakePng(1, 1, PNG_COLOR_TYPE_GRAY, 8, {9});
    // The width follows the 8-byte signature and the chunk's length and type, at byte 16, highest
    // byte first: 00 01 00 00 is 65536.
    wide[16] = 0, wide[17] = 1, wide[18] = 0, wide[19] = 0; // width 65536 (the checksum no longer fits either)
    EXPECT_EQ(Read(wide, read), kErrInvalidFormat);
    Bytes bmp = MakeBmp();
    PutLe32(bmp, 18, kMaxPictureSide + 1);
    EXPECT_EQ(Read(bmp, read), kErrInvalidFormat);
    bmp = MakeBmp();
    PutLe32(bmp, 10, 5000);
    EXPECT_EQ(Read(bmp, read), kErrInvalidFormat);
    bmp = MakeBmp();
    // At four bytes a colour this table would take 2^32 bytes, a size that wraps to 0 in 32 bits.
    PutLe32(bmp, 46, 0x40000000u); // colours used: a table far larger than the file
    EXPECT_EQ(Read(bmp, read), kErrInvalidFormat);
}

// The dialog answers with the path the test chose, or cancels without one.
std::string gChosenPicture;

platform::FileDialogAnswer ChoosePicture(platform::FileDialogRequest& request)
{
    if (gChosenPicture.empty())
        return platform::FileDialogAnswer::Cancelled;
    // Cuts a path that is too long for the caller's buffer and still terminates it.
    std::snprintf(request.path, request.pathSize, "%s", gChosenPicture.c_str());
    return platform::FileDialogAnswer::Chosen;
}

TEST_F(PictureReaderTest, GetReadsTheChosenFileIntoANewOrTheCallersImage)
{
    const std::string path = Path("grey.png");
    // Each sample is two bytes, high byte first, so the last pixel is 0x8004.
    const Bytes file = MakePng(2, 2, PNG_COLOR_TYPE_GRAY, 16, {0, 1, 0, 2, 0, 3, 0x80, 4});
    // The temporary stream closes at the end of this statement, so the file is complete before Get
    // opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    platform::SetFileDialogProvider(ChoosePicture);

    CImage* image = nullptr;
    CFileSp chosen;
    uint32_t bits = 0;
    gChosenPicture.clear();
    // A null image asks Get to create one; after a cancel it is still null.
    EXPECT_EQ(imGt::Get(image, chosen, &bits, nullptr, nullptr), kStatusCancelled);
    EXPECT_EQ(image, nullptr);
    gChosenPicture = Path("missing.png");
    EXPECT_EQ(imGt::Get(image, chosen, &bits, nullptr, nullptr), kErrFileNotFound);

    gChosenPicture = path;
    ASSERT_EQ(imGt::Get(image, chosen, &bits, nullptr, nullptr), kNoErr);
    // The new image belongs to the caller. It is adopted once Get has succeeded, and the second
    // Get must keep this object, or the pointer held here would go stale.
    std::unique_ptr<CImage> owned(image);
    EXPECT_EQ(bits, 16u);
    EXPECT_STREQ(chosen.Path(), path.c_str());
    // ReadPictureBytes would keep the low byte 4 in alpha; Get clears it.
    EXPECT_EQ(Pixel(image, 1, 1), 0x00808080u) << "the high byte of a 16-bit grey; no alpha";
    // Into an existing image: the same object takes the new contents.
    const std::string other = Path("rgb.png");
    const Bytes rgb = MakePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30});
    std::ofstream(other, std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    gChosenPicture = other;
    CImage* same = image;
    ASSERT_EQ(imGt::Get(image, chosen, &bits, nullptr, nullptr), kNoErr);
    EXPECT_EQ(image, same);
    EXPECT_EQ(bits, 8u);
    // The 2 x 2 contents are replaced along with their size, not drawn over.
    EXPECT_EQ(image->UnitsPerRow(), 1u);
    EXPECT_EQ(Pixel(image, 0, 0), 0x000A141Eu);
}

TEST_F(PictureReaderTest, GetOfAVideoGivesAnEmptyImageWithoutReadingIt)
{
    platform::SetFileDialogProvider(ChoosePicture);
    // The extension is matched whatever its case.
    gChosenPicture = Path("clip.AVI"); // not even there: the host opens it itself
    CImage* image = nullptr;
    CFileSp chosen;
    uint32_t bits = 77;
    uint8_t isVideo = 0;
    ASSERT_EQ(imGt::Get(image, chosen, &bits, nullptr, &isVideo), kNoErr);
    std::unique_ptr<CImage> owned(image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(isVideo, 1);
    EXPECT_EQ(image->UnitsPerRow(), 0u);
    EXPECT_EQ(bits, 77u) << "not written for a video";
    EXPECT_STREQ(chosen.Path(), gChosenPicture.c_str());
    // Only the last extension counts, so this is taken for a picture and fails because no such
    // file exists. The flag left at 1 by the first call is written back to 0.
    gChosenPicture = Path("clip.avi.png");
    EXPECT_NE(imGt::Get(image, chosen, &bits, nullptr, &isVideo), kNoErr);
    EXPECT_EQ(isVideo, 0);
}

} // namespace

namespace {

// A file that does not exist gives an empty vector, which the tests use to show that nothing was
// written.
Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PictureReaderTest, PutWritesJpegByTheExtensionAndReplacesSafely)
{
    SPictureRead source;
    ASSERT_EQ(Read(MakePng(8, 4, PNG_COLOR_TYPE_RGB, 8, Bytes(8 * 4 * 3, 180)), source), kNoErr);
    const std::string path = Path("out.JPG");
    std::ofstream(path) << "old contents";
    CFileSp dest(path.c_str());
    // With 0 as the last argument Put writes straight to dest; with 1, further down, it opens the
    // dialog first.
    ASSERT_EQ(imGt::Put(source.image.get(), dest, nullptr, 0), kNoErr);
    SPictureRead back;
    ASSERT_EQ(Read(FileBytes(path), back), kNoErr);
    EXPECT_EQ(back.image->UnitsPerRow(), 8u);
    EXPECT_EQ(back.image->TotalRows(), 4u);
    EXPECT_NEAR(int32_t(Pixel(back.image.get(), 3, 2) >> 16 & 0xFF), 180, 2);
    // No writer for the extension, or no image: the file stays as it was.
    const Bytes written = FileBytes(path);
    CFileSp png(Path("out.png").c_str());
    // PNG can be read but not written here.
    EXPECT_EQ(imGt::Put(source.image.get(), png, nullptr, 0), kErrInvalidFormat);
    EXPECT_EQ(imGt::Put(nullptr, dest, nullptr, 0), kErrInvalidParameter);
    // An image of 0 x 0 has nothing to write. It goes to the existing file, so the comparison
    // below shows that the failure did not touch it.
    CImage empty(CImCreation(Spool(), 0, 0));
    EXPECT_NE(imGt::Put(&empty, dest, nullptr, 0), kNoErr);
    EXPECT_EQ(FileBytes(path), written);
    // Through the dialog: a cancel writes nothing.
    platform::SetFileDialogProvider(ChoosePicture);
    gChosenPicture.clear();
    CFileSp asked(Path("asked.jpg").c_str());
    EXPECT_EQ(imGt::Put(source.image.get(), asked, nullptr, 1), kStatusCancelled);
    EXPECT_TRUE(FileBytes(Path("asked.jpg")).empty());
}

// The save dialog answers with the chosen path under the filter whose pattern names its
// extension, as a person choosing the format first would.
platform::FileDialogAnswer ChooseSavedPicture(platform::FileDialogRequest& request)
{
    if (gChosenPicture.empty())
        return platform::FileDialogAnswer::Cancelled;
    // The chosen path must contain a point: without one rfind gives npos and substr throws.
    const std::string extension = gChosenPicture.substr(gChosenPicture.rfind('.'));
    int32_t index = 1;
    // The filter is a run of label and pattern texts, each closed by a zero, with an empty text at
    // the end. Indexes count pairs from 1; when nothing matches, the request keeps its own index.
    for (const char* p = request.filter; p && *p; ++index) {
        const char* pattern = p + std::strlen(p) + 1;
        if (std::string(pattern).find("*" + extension) != std::string::npos) {
            request.filterIndex = index;
            break;
        }
        // Steps over the pattern and its zero to the next label.
        p = pattern + std::strlen(pattern) + 1;
    }
    std::snprintf(request.path, request.pathSize, "%s", gChosenPicture.c_str());
    return platform::FileDialogAnswer::Chosen;
}

TEST_F(PictureReaderTest, PutAsksAndWritesTwentyFourBitsWhileSaveImageWritesThirtyTwoWithoutAsking)
{
    SPictureRead source;
    ASSERT_EQ(Read(MakePng(8, 4, PNG_COLOR_TYPE_RGB, 8, Bytes(8 * 4 * 3, 90)), source), kNoErr);
    platform::SetFileDialogProvider(ChooseSavedPicture);
    // The C export always asks; the request is 24-bit, so the TIFF has three samples.
    gChosenPicture = Path("put.tif");
    ASSERT_EQ(ImageGatePut(source.image.get()), kNoErr);
    // 8 * 4 pixels of three bytes are 96, so the file has 326 bytes, 230 of them outside the pixel
    // data.
    EXPECT_EQ(FileBytes(Path("put.tif")).size(), 230u + 8 * 4 * 3);
    // Saving names its file and never asks: 32 bits, four samples.
    gChosenPicture.clear();
    const CFileSp saved(Path("saved.tif").c_str());
    // The chosen path is empty now, so any dialog would cancel; success proves that none was
    // opened.
    ASSERT_EQ(imGt::SaveImage(&saved, source.image.get(), nullptr, 0, nullptr), kNoErr);
    // The same 230 bytes plus 128 of pixels make 358: the 32 more than before are one extra sample
    // for each of the 32 pixels.
    EXPECT_EQ(FileBytes(Path("saved.tif")).size(), 230u + 8 * 4 * 4);
    // A cancelled dialog writes nothing.
    EXPECT_EQ(ImageGatePut(source.image.get()), kStatusCancelled);
    platform::SetFileDialogProvider(nullptr);
}

} // namespace
