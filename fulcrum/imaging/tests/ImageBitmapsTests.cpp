/*
 * Checks how 32-bit images are filled from bitmaps in memory, in files and in module resources,
 * and how they are drawn back into device contexts. Most pictures are described by an SDibSpec,
 * which Dib turns into bytes and Bmp wraps as a file, so a test can bend one field and leave the
 * rest valid. Results are read as words with blue in the low byte and alpha in the top one. Images
 * are filled with a known word beforehand, which exposes pixels that were wrongly written or
 * wrongly left. The resource test registers a module with the environment and has to take it out
 * again before it ends.
 */
#include "fulcrum/core/File.h"
#include "fulcrum/core/WindowsEnv.h"
#include "fulcrum/imaging/ShadowData.h"
#include "fulcrum/imaging/tests/ImageFixture.h"
#include "platform/GdiDraw.h"

#include <string>
#include <vector>

namespace {

// Writes the low byte first whatever the host's byte order, as the bitmap format requires: 40
// becomes 28 00 00 00.
void ImageBitmapsPut32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}
void Put16(std::string& out, uint16_t v)
{
    out.push_back(char(v));
    out.push_back(char(v >> 8));
}

// A bitmap in memory: header, colour table, pixel rows as given (bottom row first).
struct SDibSpec {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    // Wider than the 32-bit field it fills, so -1 can mean "not given" while each possible count,
    // including 0 and 0x40000000, can still be stated.
    int64_t colours = -1; // -1: the table's length
    // Written into the header as it stands, so a test can declare a size that differs from the
    // bytes present.
    uint32_t headerSize = 40;
    std::vector<uint32_t> table;
    std::string pixels;
};

std::string Dib(const SDibSpec& s)
{
    std::string out;
    ImageBitmapsPut32(out, s.headerSize);
    ImageBitmapsPut32(out, uint32_t(s.width));
    // A negative height is stored as two's complement, which marks a bitmap whose rows run from
    // the top down.
    ImageBitmapsPut32(out, uint32_t(s.height));
    Put16(out, 1);
    Put16(out, s.bits);
    ImageBitmapsPut32(out, s.compression);
    ImageBitmapsPut32(out, s.sizeImage);
    ImageBitmapsPut32(out, 0);
    ImageBitmapsPut32(out, 0);
    ImageBitmapsPut32(out, s.colours < 0 ? uint32_t(s.table.size()) : uint32_t(s.colours));
    ImageBitmapsPut32(out, 0);
    // A declared size above 40 is padded with zeros before the table. A smaller one, such as 39,
    // removes nothing: the 40 bytes already written remain.
    out.resize(std::max<size_t>(out.size(), s.headerSize), '\0');
    for (uint32_t c : s.table)
        ImageBitmapsPut32(out, c);
    return out + s.pixels;
}

// A .bmp file: "BM", size, reserved, offset of the pixels, then the bitmap.
std::string Bmp(const std::string& dib, uint32_t pixelOffset)
{
    std::string out = "BM";
    ImageBitmapsPut32(out, uint32_t(14 + dib.size()));
    ImageBitmapsPut32(out, 0);
    // Stored at byte 10 of the file. Some callers pass 0, which names no position.
    ImageBitmapsPut32(out, pixelOffset);
    return out + dib;
}

// Only a view of the string's bytes: the string must outlive the pointer and must not be changed
// while it is in use.
const BITMAPINFOHEADER* Header(const std::string& bytes) { return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data()); }

// 3 x 2 pixels of 24 bits: rows of 9 bytes padded to 12, the bottom row first.
SDibSpec ThreeByTwo()
{
    SDibSpec s;
    s.width = 3;
    s.height = 2;
    // The top row's first pixel is 11 12 13 in blue, green, red order and reads as the word
    // 0x131211; the bottom row's first reads as 0x030201.
    const std::string bottom = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9) + std::string(3, '\0');
    const std::string top = std::string("\x11\x12\x13\x14\x15\x16\x17\x18\x19", 9) + std::string(3, '\0');
    s.pixels = bottom + top;
    return s;
}

class ImageBitmapsTest : public ImageFixture {
protected:
    static std::vector<uint32_t> Pixels(CImage& image)
    {
        // The image is held while its memory is copied, since the pointer from Get is used until
        // the vector is built. The words are read in one run from the start of the block.
        CHolder hold(&image);
        const uint32_t* p = reinterpret_cast<const uint32_t*>(image.Get());
        return std::vector<uint32_t>(p, p + image.TotalUnits());
    }
    std::unique_ptr<CImage> Filled(uint32_t width, uint32_t height, uint32_t word)
    {
        auto image = MakeImage(scratch_.get(), width, height);
        EXPECT_TRUE(image->SetVs(CImVector(word)));
        return image;
    }
};

TEST_F(ImageBitmapsTest, EachDepthFillsTheImageTopRowFirst)
{
    // The starting word has all four bytes set, so the zero top bytes expected below prove that
    // the fourth byte was written too.
    auto image = Filled(3, 2, 0xDEADBEEFu);
    const std::string rgb = Dib(ThreeByTwo());
    ASSERT_TRUE(image->From(Header(rgb), uint32_t(rgb.size()), false, false));
    EXPECT_EQ(Pixels(*image), (std::vector<uint32_t>{0x131211, 0x161514, 0x191817, 0x030201, 0x060504, 0x090807}));
    // The first flag turns on alpha handling: the 24-bit source gives no alpha anywhere, so each
    // pixel becomes opaque. The second, used at the end of this test, derives alpha from the grey
    // level.
    ASSERT_TRUE(image->From(Header(rgb), uint32_t(rgb.size()), true, false));
    EXPECT_EQ(Pixels(*image)[0], 0xFF131211u) << "no alpha at all: made opaque";

    struct Case {
        const char* what;
        SDibSpec spec;
        uint32_t first; // pixel (0, 0)
    };
    SDibSpec w16;
    w16.bits = 16;
    // The word 0x7FFF has all three 5-bit channels at 31. They are moved up by three bits, giving
    // 0xF8 and not 0xFF. Two more bytes pad the row to four.
    w16.pixels = std::string("\xFF\x7F\0\0", 4);
    SDibSpec w32;
    w32.bits = 32;
    w32.pixels = "\x10\x20\x30\x40";
    SDibSpec palette;
    palette.bits = 8;
    // The header states 0 colours although 256 entries follow. Pixel value 0xC8 picks entry 200,
    // which is 0xC8 in each channel.
    palette.colours = 0; // 256 entries
    for (uint32_t i = 0; i < 256; ++i)
        palette.table.push_back(i * 0x010101u);
    palette.pixels = std::string("\xC8\0\0\0", 4);
    const Case cases[] = {
        {"16 bits, 5-5-5", w16, 0x00F8F8F8u},
        {"32 bits keep their fourth byte", w32, 0x40302010u},
        {"8 bits with 0 colours use 256", palette, 0x00C8C8C8u},
    };
    for (const Case& c : cases) {
        auto one = Filled(1, 1, 0);
        const std::string bytes = Dib(c.spec);
        ASSERT_TRUE(one->From(Header(bytes), uint32_t(bytes.size()), false, false)) << c.what;
        EXPECT_EQ(Pixels(*one)[0], c.first) << c.what;
        // The overload without a length goes by the header alone, so all the bytes it describes
        // must be present.
        ASSERT_TRUE(one->From(Header(bytes), false, false)) << c.what << ": trusted size";
    }

    // Alpha from grey: (77 R + 151 G + 28 B) / 256.
    auto grey = Filled(1, 1, 0);
    const std::string white = Dib(w16);
    ASSERT_TRUE(grey->From(Header(white), uint32_t(white.size()), false, true));
    // The weights add up to 256, so equal channels of 0xF8 give exactly 0xF8 as alpha.
    EXPECT_EQ(Pixels(*grey)[0], 0xF8F8F8F8u);
}

TEST_F(ImageBitmapsTest, AlphaIsKeptWhenAnyPixelHasSome)
{
    // One pixel of 64 carries alpha: a sampled decision could miss it, a full look cannot.
    SDibSpec s;
    s.width = 8;
    s.height = 8;
    s.bits = 32;
    s.pixels.assign(8 * 8 * 4, '\x20');
    for (int i = 0; i < 64; ++i)
        s.pixels[4 * i + 3] = 0;
    // Pixel 37 gets alpha 1, the smallest that counts. Finding it means the picture has alpha, and
    // the other 63 pixels must stay at 0 and not be made opaque.
    s.pixels[4 * 37 + 3] = '\x01';
    const std::string bytes = Dib(s);
    auto image = Filled(8, 8, 0);
    ASSERT_TRUE(image->From(Header(bytes), uint32_t(bytes.size()), true, false));
    const std::vector<uint32_t> p = Pixels(*image);
    EXPECT_EQ(std::count_if(p.begin(), p.end(), [](uint32_t w) { return (w >> 24) != 0; }), 1);

    auto empty = Filled(4, 4, 0);
    (void)empty->SetActiveArea(CiRect(1, 1, 1, 1));
    ASSERT_TRUE(empty->ActiveArea().Empty());
    // An empty active area counts as success, with no pixel made opaque.
    EXPECT_TRUE(empty->ProcessAlphaChannel());
    EXPECT_EQ(Pixels(*empty)[0], 0u) << "an empty area is left alone";
}

TEST_F(ImageBitmapsTest, DamagedOrUnsupportedPicturesAreRefusedAndChangeNothing)
{
    // Takes the good 3 x 2 picture, lets the caller change one thing, and returns the bytes.
    auto with = [](auto change) {
        SDibSpec s = ThreeByTwo();
        change(s);
        return Dib(s);
    };
    const std::string good = Dib(ThreeByTwo());
    SDibSpec indexed;
    indexed.bits = 8;
    indexed.width = 2;
    indexed.table = {0x112233, 0x445566};
    // The first pixel's index 1 is valid and only the second is not, so the indexes have to be
    // checked before the first pixel is written if the image is to stay unchanged.
    indexed.pixels = std::string("\x01\x02\0\0", 4); // index 2 lies beyond the table
    struct Case {
        const char* what;
        std::string bytes;
        // Number of bytes announced to From; 0 stands for all of them. The picture's rows take 24
        // bytes, so the sizeImage values 23 and 25 miss by one on either side. A table of
        // 0x40000000 entries is 2^32 bytes, which would wrap to 0 in 32 bits.
        size_t size;
    } cases[] = {
        {"top-down", with([](SDibSpec& s) { s.height = -2; }), 0},
        {"run-length coded", with([](SDibSpec& s) { s.compression = 1; }), 0},
        {"4 bits", with([](SDibSpec& s) { s.bits = 4; }), 0},
        {"no width", with([](SDibSpec& s) { s.width = 0; }), 0},
        {"header of 39 bytes", with([](SDibSpec& s) { s.headerSize = 39; }), 0},
        {"header larger than the data", std::string("\xA0\x0F\0\0", 4) + good.substr(4), 0},
        {"pixel bytes beyond the data", with([](SDibSpec& s) { s.sizeImage = 25; }), 0},
        {"pixel bytes short of the picture", with([](SDibSpec& s) { s.sizeImage = 23; }), 0},
        {"colour table beyond the data", with([](SDibSpec& s) { s.colours = 0x40000000; }), 0},
        {"row cut short", good, good.size() - 1},
        {"header cut short", good, 39},
        {"index beyond the colour table", Dib(indexed), 0},
    };
    for (const Case& c : cases) {
        auto image = Filled(3, 2, 0xDEADBEEFu);
        const uint32_t size = uint32_t(c.size ? c.size : c.bytes.size());
        EXPECT_FALSE(image->From(Header(c.bytes), size, true, false)) << c.what;
        // A refusal must leave all six pixels as they were, so the checks have to come before the
        // first write.
        EXPECT_EQ(Pixels(*image), std::vector<uint32_t>(6, 0xDEADBEEFu)) << c.what;
    }
    auto image = Filled(1, 1, 0);
    EXPECT_FALSE(image->From(nullptr, false, false));
    uint32_t w = 0, h = 0;
    // Relies on the top-down picture being the first entry of the table.
    const std::string topDown = cases[0].bytes;
    EXPECT_FALSE(CImage::PictDimensions(Header(topDown), w, h)) << "a negative height is no size";
}

TEST_F(ImageBitmapsTest, SmallerAndLargerImagesTakeTheTopLeftPart)
{
    const std::string rgb = Dib(ThreeByTwo());
    auto small = Filled(2, 1, 0);
    ASSERT_TRUE(small->From(Header(rgb), uint32_t(rgb.size()), false, false));
    // Taken from the stored second row, the top one. A reader that starts at the first stored row
    // would give 0x030201 here.
    EXPECT_EQ(Pixels(*small), (std::vector<uint32_t>{0x131211, 0x161514}));

    auto large = Filled(5, 4, 7);
    // Rows 1 to 2 and columns 1 to 4 of a 5-wide grid. The picture is 3 wide, so column 4 keeps
    // its 7 although it is inside the area, as do row 3 and row 0 outside it.
    ASSERT_TRUE(large->SetActiveArea(CiRect(1, 1, 4, 5)));
    ASSERT_TRUE(large->From(Header(rgb), uint32_t(rgb.size()), false, false));
    const std::vector<uint32_t> p = Pixels(*large);
    EXPECT_EQ(p[5 + 1], 0x131211u);
    EXPECT_EQ(p[5 + 3], 0x191817u);
    EXPECT_EQ(p[10 + 1], 0x030201u);
    EXPECT_EQ(p[5 + 4], 7u);
    EXPECT_EQ(p[15 + 1], 7u);
    EXPECT_EQ(p[0], 7u);
}

TEST_F(ImageBitmapsTest, BitmapFilesAreReadWithTheirPixelOffset)
{
    const std::string dib = Dib(ThreeByTwo());
    // A file of 54 bytes has its sizes; one of 53 does not.
    const std::string bare = Bmp(dib.substr(0, 40), 0);
    WriteFile("54.bmp", bare);
    WriteFile("53.bmp", bare.substr(0, 53));
    WriteFile("xx.bmp", "XM" + Bmp(dib, 0).substr(2));
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(CImage::PictDimensions(CFile(CFileSp(Path("54.bmp").c_str())), w, h));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_FALSE(CImage::PictDimensions(CFile(CFileSp(Path("53.bmp").c_str())), w, h));
    EXPECT_FALSE(CImage::PictDimensions(CFile(CFileSp(Path("xx.bmp").c_str())), w, h));
    EXPECT_FALSE(CImage::PictDimensions(CFile(CFileSp(Path("none.bmp").c_str())), w, h));
    auto image = Filled(3, 2, 0);
    EXPECT_FALSE(image->From(CFile(CFileSp(Path("54.bmp").c_str())), false)) << "no pixels";

    // Pixels placed after a gap, where the file's offset says.
    const std::string gapped = dib.substr(0, 40) + std::string(6, '\x55') + dib.substr(40);
    WriteFile("gap.bmp", Bmp(gapped, 14 + 40 + 6));
    ASSERT_TRUE(image->From(CFile(CFileSp(Path("gap.bmp").c_str())), false));
    EXPECT_EQ(Pixels(*image), (std::vector<uint32_t>{0x131211, 0x161514, 0x191817, 0x030201, 0x060504, 0x090807}));

    CImCreation creation(scratch_.get(), 1, 1);
    // CreateFrom writes the picture's size into the creation it is given, replacing the 1 x 1. The
    // caller owns the result and deletes it.
    CImage* made = CImage::CreateFrom(creation, CImParms(), CFile(CFileSp(Path("gap.bmp").c_str())), true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->UnitsPerRow(), 3u);
    EXPECT_EQ(made->TotalRows(), 2u);
    EXPECT_EQ(creation.Width(), 3u) << "the creation keeps the picture's size";
    EXPECT_EQ(Pixels(*made)[0], 0xFF131211u);
    delete made;
    EXPECT_EQ(CImage::CreateFrom(creation, CImParms(), CFile(CFileSp(Path("54.bmp").c_str())), false), nullptr);
}

TEST_F(ImageBitmapsTest, BitmapResourcesAreCheckedAgainstTheirSize)
{
    // The resource table holds pointers into this string, so it must live as long as the
    // registration; making both static ensures that.
    static const std::string dib = Dib(ThreeByTwo());
    static const platform::SResource table[] = {
        {platform::kResTypeBitmap, 40, nullptr, dib.data(), uint32_t(dib.size())},
        {platform::kResTypeBitmap, 41, nullptr, dib.data(), uint32_t(dib.size() - 4)},
    };
    const platform::ModuleHandle module = 0x7A5E;
    platform::RegisterModuleResources(module, table, std::size(table));
    ASSERT_EQ(CWindowsEnv::AddResReference(module), 1);

    uint32_t w = 0, h = 0;
    EXPECT_TRUE(CImage::PictDimensions(40, w, h));
    EXPECT_EQ(w, 3u);
    CImCreation creation(scratch_.get(), 1, 1);
    CImage* made = CImage::CreateFrom(creation, CImParms(), 40, false);
    ASSERT_NE(made, nullptr);
    // The last of the six pixels, stored at the end of the bottom row, so the picture was read to
    // its end.
    EXPECT_EQ(Pixels(*made)[5], 0x090807u);
    delete made;
    EXPECT_EQ(CImage::CreateFrom(creation, CImParms(), 41, false), nullptr) << "the resource is cut short";
    // No resource with this number is registered.
    EXPECT_EQ(CImage::CreateFrom(creation, CImParms(), 42, false), nullptr);

    // With a shadow: the picture's place inside the shadow image.
    CImCreation shadowCreation(scratch_.get(), 1, 1);
    CiRect place;
    const CShadowData shadow(C2iVector(2, 3), 2, 1.0f, CiRect(), false, CShadowData::kShadowComposited, false);
    CImage* shadowed = CImage::CreateFrom(shadowCreation, CImParms(), shadow, 40, false, &place);
    ASSERT_NE(shadowed, nullptr);
    EXPECT_EQ(place.Width(), 3);
    EXPECT_EQ(place.Height(), 2);
    // The intersection equals the place only if the place lies completely inside the shadow image.
    EXPECT_TRUE(CiRect::Intersection(place, shadowed->TotalArea()) == place) << "inside the shadow image";
    delete shadowed;

    (void)CWindowsEnv::RemoveResReference(module);
    // Undone in the reverse order of the set-up: the environment lets go of the module before its
    // resource table disappears.
    platform::UnregisterModuleResources(module);
}

TEST_F(ImageBitmapsTest, BlitsDrawTheActiveAreaWhereAsked)
{
    auto image = MakeImage(scratch_.get(), 3, 2);
    {
        // The hold for writing ends with this block, before the image is drawn.
        CHolder hold(image.get(), true);
        uint32_t* p = reinterpret_cast<uint32_t*>(image->Get());
        for (uint32_t i = 0; i < 6; ++i)
            p[i] = 0xFF000000u | (i + 1) * 0x10;
    }
    BITMAPINFOHEADER h;
    h.biWidth = 8;
    // Top-down rows, so the pixel at (x, y) is px[y * 8 + x].
    h.biHeight = -8;
    h.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = platform::CreateDIBSection(h, &bits);
    HDC dc = platform::CreateCompatibleDC(nullptr);
    ASSERT_NE(target, nullptr);
    HBITMAP old = platform::SelectObject(dc, target);
    const uint32_t* px = static_cast<const uint32_t*>(bits);

    ASSERT_TRUE(image->Blit(dc, C2iVector(4, 5)));
    // The vector is x, then y: the image's corner lands in column 4, row 5, and its last pixel,
    // 0x60, in column 6, row 6.
    EXPECT_EQ(px[5 * 8 + 4] & 0xFFFFFF, 0x10u);
    EXPECT_EQ(px[6 * 8 + 6] & 0xFFFFFF, 0x60u);
    EXPECT_EQ(px[5 * 8 + 3], 0u);

    // The plain form draws the active area at its logical place.
    ASSERT_TRUE(image->SetActiveArea(CiRect(1, 1, 2, 3)));
    image->SetLogicalOrigin(C2iVector(2, 0));
    ASSERT_TRUE(image->Blit(dc));
    // The area is row 1, columns 1 to 2. With the origin at x = 2, column 1 goes to x = 3 and
    // column 2 to x = 4, carrying 0x50 and 0x60.
    EXPECT_EQ(px[1 * 8 + 3] & 0xFFFFFF, 0x50u);
    EXPECT_EQ(px[1 * 8 + 4] & 0xFFFFFF, 0x60u);

    // The picture is as large as the active area and taken from the grid's top-left corner.
    HBITMAP raster = image->RasterizePicture();
    ASSERT_NE(raster, nullptr);
    HDC probe = platform::CreateCompatibleDC(nullptr);
    HBITMAP before = platform::SelectObject(probe, raster);
    EXPECT_EQ(platform::GetPixel(probe, 0, 0), MakeColorRef(0, 0, 0x10));
    EXPECT_EQ(platform::GetPixel(probe, 1, 0), MakeColorRef(0, 0, 0x20));
    // The area is 2 wide, so x = 2 is outside the bitmap and GetPixel gives the invalid colour.
    EXPECT_EQ(platform::GetPixel(probe, 2, 0), kInvalidColor);
    (void)platform::SelectObject(probe, before);
    EXPECT_TRUE(platform::DeleteDC(probe));
    EXPECT_TRUE(platform::DeleteObject(raster));

    // Padded rows: the row length, not the width, steps from row to row.
    auto padded = MakeImage(scratch_.get(), 2, 2, 12);
    {
        CHolder hold(padded.get(), true);
        uint32_t* p = reinterpret_cast<uint32_t*>(padded->Get());
        p[0] = 0xA1, p[1] = 0xA2, p[3] = 0xB1, p[4] = 0xB2;
    }
    ASSERT_TRUE(padded->Blit(dc, C2iVector(0, 6)));
    EXPECT_EQ(px[6 * 8 + 1] & 0xFFFFFF, 0xA2u);
    EXPECT_EQ(px[7 * 8 + 0] & 0xFFFFFF, 0xB1u);
    EXPECT_EQ(px[7 * 8 + 1] & 0xFFFFFF, 0xB2u);

    (void)platform::SelectObject(dc, old);
    EXPECT_TRUE(platform::DeleteDC(dc));
    EXPECT_TRUE(platform::DeleteObject(target));
}

} // namespace
