// Thumbnails kept on disk: made from the image file on a miss, answered from the cache while
// still good, one index and pixel file per folder of images, and damaged caches refused.

#include "imagegate/api/ThumbnailCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/ImGt.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/util/FileOps.h"

namespace {

// A 24-bit BMP whose pixel (x, y) is red x, green y, blue 9.
std::string ThumbnailTestBmp(int32_t width, int32_t height)
{
    const int32_t rowBytes = (width * 3 + 3) & ~3;
    std::string bmp("BM");
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp += char(v >> (8 * i));
    };
    le(54 + rowBytes * height, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(uint32_t(width), 4);
    le(uint32_t(height), 4);
    le(1, 2);
    le(24, 2);
    le(0, 4);
    le(uint32_t(rowBytes * height), 4);
    le(2835, 4);
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    for (int32_t y = height - 1; y >= 0; --y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
            row += {char(9), char(y), char(x)};
        row.resize(size_t(rowBytes), '\0');
        bmp += row;
    }
    return bmp;
}

class ThumbnailCacheTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        ::mkdir(Path("a").c_str(), 0755);
        ::mkdir(Path("a/pics").c_str(), 0755);
        ::mkdir(Path("b").c_str(), 0755);
        ::mkdir(Path("b/pics").c_str(), 0755);
        WriteFile("a/pics/wide.bmp", ThumbnailTestBmp(200, 100));
        WriteFile("b/pics/wide.bmp", ThumbnailTestBmp(100, 200));
        SetThumbnailCacheFolder(CFileSp(Path("cache/").c_str()));
    }
    void TearDown() override
    {
        ForgetRememberedThumbnailCache();
        ApplSpoolTest::TearDown();
    }
    // The thumbnail of the file: the call's answer, and the image's size (0 x 0 for none).
    int32_t Thumb(const std::string& name, int32_t size, uint8_t needUnchanged, uint8_t make, int32_t& w, int32_t& h,
                  uint8_t* fits = nullptr)
    {
        const CFileSp file(Path(name).c_str());
        void* image = nullptr;
        uint8_t unchanged = 0, sizeFits = 0;
        const int32_t err = CImLink2::LoadThumbnailImage_IntoType_FromCFileSp(&file, eImageIs_CImage, image, size, 0,
                                                                               needUnchanged, 0, &unchanged,
                                                                               &sizeFits, make);
        w = h = 0;
        if (fits)
            *fits = sizeFits;
        if (image) {
            CImageQ queue(image, eImageIs_CImage, nullptr, nullptr);
            (void)queue.Main().GetSize(w, h);
            CImNavigator nav(queue.Main().AsImage(), nullptr);
            corner_ = nav.IsValid() ? nav.AtAbs(w - 1, 0)->Get() & 0xFFFFFFu : 0;
        }
        return err;
    }
    uint32_t corner_ = 0;
};

} // namespace

TEST_F(ThumbnailCacheTest, AMissIsReadStoredAndThenAnsweredFromTheCache)
{
    int32_t w = 0, h = 0;
    EXPECT_EQ(Thumb("a/pics/wide.bmp", 100, 0, 0, w, h), kErrGeneric) << "no cache yet, nothing made";
    ASSERT_EQ(Thumb("a/pics/wide.bmp", 100, 0, 1, w, h), kNoErr);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    const uint32_t made = corner_;
    EXPECT_NE(made, 0u);
    int64_t size = 0;
    EXPECT_EQ(FileSize(CFileSp(Path("cache/pics.rcs").c_str()), size), kNoErr);
    EXPECT_EQ(size, 1000) << "the header and one record";
    EXPECT_EQ(FileSize(CFileSp(Path("cache/pics.pxl").c_str()), size), kNoErr);
    EXPECT_EQ(size, 100 * 50 * 4);

    // From the cache now, without making anything; a size within 5 pixels fits.
    struct {
        int32_t size;
        uint8_t fits;
    } const asks[] = {{100, 1}, {96, 1}, {104, 1}, {95, 0}, {54, 1} /* within 5 of the height */};
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.size);
        uint8_t fits = 9;
        ForgetRememberedThumbnailCache();
        ASSERT_EQ(Thumb("a/pics/wide.bmp", ask.size, 0, 0, w, h, &fits), kNoErr);
        EXPECT_EQ(fits, ask.fits);
        EXPECT_EQ(w, 100);
        EXPECT_EQ(corner_, made) << "the stored pixels";
    }

    // A touched file is refused where an unchanged one is needed, and made again with make.
    struct utimbuf later {};
    later.actime = later.modtime = time(nullptr) + 7200;
    ASSERT_EQ(::utime(Path("a/pics/wide.bmp").c_str(), &later), 0);
    EXPECT_EQ(Thumb("a/pics/wide.bmp", 100, 1, 0, w, h), kErrGeneric);
    EXPECT_EQ(Thumb("a/pics/wide.bmp", 100, 0, 0, w, h), kNoErr) << "not needed unchanged: still answered";
    ASSERT_EQ(Thumb("a/pics/wide.bmp", 100, 1, 1, w, h), kNoErr);
    EXPECT_EQ(FileSize(CFileSp(Path("cache/pics.rcs").c_str()), size), kNoErr);
    EXPECT_EQ(size, 1000) << "the second store of the name reuses its slot";
    EXPECT_EQ(FileSize(CFileSp(Path("cache/pics.pxl").c_str()), size), kNoErr);
    EXPECT_EQ(size, 2 * 100 * 50 * 4) << "the old block stays until compaction";
    EXPECT_EQ(Thumb("a/pics/wide.bmp", 100, 1, 0, w, h), kNoErr) << "unchanged since the new store";
}

// A thumbnail's source is read scaled on the way in, into a box four times the thumbnail's size:
// a picture larger than the box is never held whole, and the link learns its native size.
TEST_F(ThumbnailCacheTest, TheSourceIsReadScaledIntoFourTimesTheBoxAndTheLinkKeepsItsSize)
{
    WriteFile("a/pics/large.bmp", ThumbnailTestBmp(1000, 500));
    CImLink* link = nullptr;
    ASSERT_EQ(CreateFileLink(CFileSp(Path("a/pics/large.bmp").c_str()), link), kNoErr);
    EXPECT_EQ(CreateFileLink(CFileSp(Path("a/pics/large.bmp").c_str()), link), 1) << "a link is given already";
    CImageQ scaled(nullptr, eImageIs_CImage, nullptr, nullptr);
    bool tryPlugIn = false;
    ASSERT_EQ(ReadScaledLinkedFile(link, &scaled, 25, tryPlugIn), kNoErr);
    EXPECT_TRUE(tryPlugIn);
    int32_t w = 0, h = 0;
    ASSERT_EQ(scaled.Main().GetSize(w, h), kNoErr);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    int32_t nw = 0, nh = 0;
    link->ImageSize(nw, nh);
    EXPECT_EQ(nw, 1000);
    EXPECT_EQ(nh, 500);
    EXPECT_STREQ(link->ImageName(), "large.bmp");
    scaled.Main().FreeImage();
    delete link;

    ASSERT_EQ(Thumb("a/pics/large.bmp", 25, 0, 1, w, h), kNoErr);
    EXPECT_EQ(w, 25);
    EXPECT_EQ(h, 13);
    // Not a picture any reader takes, nor a plug-in: nothing is made.
    WriteFile("a/pics/broken.bmp", "BM not a bitmap");
    EXPECT_NE(Thumb("a/pics/broken.bmp", 25, 0, 1, w, h), kNoErr);
    EXPECT_EQ(w, 0);
}

// The library's own thumbnail calls make what is missing and give the caller a new image; a
// failure leaves the caller's pointer alone.
TEST_F(ThumbnailCacheTest, TheLibraryCallsMakeTheThumbnailOfAFileOrALink)
{
    auto size = [](CImage* image, int32_t& w, int32_t& h) {
        CImageQ queue(image, eImageIs_CImage, nullptr, nullptr);  // frees the image
        (void)queue.Main().GetSize(w, h);
    };
    const CFileSp file(Path("a/pics/wide.bmp").c_str());
    CImage* image = nullptr;
    ASSERT_EQ(imGt::LoadThumbNail(&file, image, 50), kNoErr) << "nothing cached: made";
    ASSERT_NE(image, nullptr);
    int32_t w = 0, h = 0;
    size(image, w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 25);

    CImLink* link = nullptr;
    ASSERT_EQ(CreateFileLink(CFileSp(Path("b/pics/wide.bmp").c_str()), link), kNoErr);
    image = nullptr;
    ASSERT_EQ(imGt::LoadThumbNailLink(link, image, 40), kNoErr);
    ASSERT_NE(image, nullptr);
    size(image, w, h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 40);
    delete link;

    image = nullptr;
    EXPECT_EQ(imGt::LoadThumbNailLink(nullptr, image, 40), kErrGeneric);
    const CFileSp missing(Path("a/pics/gone.bmp").c_str());
    EXPECT_NE(imGt::LoadThumbNail(&missing, image, 40), kNoErr);
    EXPECT_EQ(image, nullptr);
}

TEST_F(ThumbnailCacheTest, FoldersOfOneNameKeepCachesOfTheirOwn)
{
    int32_t w = 0, h = 0;
    ASSERT_EQ(Thumb("a/pics/wide.bmp", 64, 0, 1, w, h), kNoErr);
    ASSERT_EQ(Thumb("b/pics/wide.bmp", 64, 0, 1, w, h), kNoErr);
    EXPECT_EQ(w, 32) << "the other folder's picture is tall";
    EXPECT_TRUE(FileCanOpen(CFileSp(Path("cache/pics.rcs").c_str())));
    int indexes = 0, pixelFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("cache"))) {
        indexes += entry.path().extension() == ".rcs" ? 1 : 0;
        pixelFiles += entry.path().extension() == ".pxl" ? 1 : 0;
    }
    EXPECT_EQ(indexes, 2) << "pics.rcs and a free variant of it";
    EXPECT_EQ(pixelFiles, 2);
    for (const auto& [name, width] : {std::pair<const char*, int32_t>{"a/pics/wide.bmp", 64}, {"b/pics/wide.bmp", 32}}) {
        SCOPED_TRACE(name);
        ForgetRememberedThumbnailCache();
        ASSERT_EQ(Thumb(name, 64, 0, 0, w, h), kNoErr);
        EXPECT_EQ(w, width);
    }
}

TEST_F(ThumbnailCacheTest, TheBoundRemovesTheOldestCacheAndThenTrimsTheNext)
{
    int32_t w = 0, h = 0;
    WriteFile("a/pics/tall.bmp", ThumbnailTestBmp(100, 200));
    ASSERT_EQ(Thumb("a/pics/wide.bmp", 64, 0, 1, w, h), kNoErr);
    ASSERT_EQ(Thumb("b/pics/wide.bmp", 64, 0, 1, w, h), kNoErr);
    ASSERT_EQ(Thumb("a/pics/tall.bmp", 64, 0, 1, w, h), kNoErr);
    // The cache of a/pics is made the older one: its header's time stamp set back.
    const std::string aIndex = Path("cache/pics.rcs");
    std::string bytes = ReadFile("cache/pics.rcs");
    ASSERT_GT(bytes.size(), 784u);
    bytes.replace(780, 4, std::string(4, '\0'));
    WriteFile("cache/pics.rcs", bytes);
    std::string bIndex;
    int64_t total = 0, bBytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("cache"))) {
        total += int64_t(entry.file_size());
        if (entry.path().extension() == ".rcs" && entry.path().string() != aIndex)
            bIndex = entry.path().string();
    }
    ASSERT_FALSE(bIndex.empty());
    bBytes = int64_t(std::filesystem::file_size(bIndex)) +
             int64_t(std::filesystem::file_size(bIndex.substr(0, bIndex.size() - 4) + ".pxl"));
    ForgetRememberedThumbnailCache();
    EXPECT_EQ(TrimThumbnailCache(1, total, 0), 0) << "at the bound: nothing goes";
    EXPECT_TRUE(FileCanOpen(CFileSp(aIndex.c_str())));
    // Over the bound: the older cache goes whole, the other stays.
    EXPECT_EQ(TrimThumbnailCache(1, total - 1, bBytes), 0);
    EXPECT_FALSE(FileCanOpen(CFileSp(aIndex.c_str())));
    EXPECT_TRUE(FileCanOpen(CFileSp(bIndex.c_str())));
    int64_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("cache")))
        left += int64_t(entry.file_size());
    EXPECT_EQ(left, bBytes);
    // A file of the folder that is no regular file of this user is never removed.
    std::filesystem::create_symlink(Path("a/pics/wide.bmp"), Path("cache/linked.rcs"));
    EXPECT_EQ(DeleteAllThumbnailCaches(), kNoErr);
    EXPECT_FALSE(FileCanOpen(CFileSp(bIndex.c_str())));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("cache/linked.rcs")));
    EXPECT_TRUE(FileCanOpen(CFileSp(Path("a/pics/wide.bmp").c_str())));
}

TEST_F(ThumbnailCacheTest, ADamagedCacheIsAMissAndNeverReadsOutsideItsFiles)
{
    int32_t w = 0, h = 0;
    ASSERT_EQ(Thumb("a/pics/wide.bmp", 100, 0, 1, w, h), kNoErr);
    const std::string index = ReadFile("cache/pics.rcs");
    const std::string pixels = ReadFile("cache/pics.pxl");
    ASSERT_EQ(index.size(), 1000u);
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + size_t(i)] = char(v >> (8 * i));
    };
    struct Damage {
        const char* what;
        std::string bytes;
        bool answered;
    };
    std::vector<Damage> damages;
    for (size_t cut : {size_t(0), size_t(799), size_t(800), size_t(900), size_t(999)})
        damages.push_back({"cut", index.substr(0, cut), false});
    std::string huge = index;
    put32(huge, 784, 0x7FFFFFFF); // slots far past the file
    damages.push_back({"slot count", huge, true});
    std::string wide = index;
    put32(wide, 800 + 176, 0x40000000); // block width
    damages.push_back({"block width", wide, false});
    std::string past = index;
    put32(past, 800 + 192, 0x7FFFFFF0); // offset past the pixel file
    damages.push_back({"offset", past, true});
    for (const Damage& d : damages) {
        SCOPED_TRACE(testing::Message() << d.what << " " << d.bytes.size());
        WriteFile("cache/pics.rcs", d.bytes);
        WriteFile("cache/pics.pxl", pixels);
        ForgetRememberedThumbnailCache();
        const int32_t answer = Thumb("a/pics/wide.bmp", 100, 0, 0, w, h);
        EXPECT_EQ(answer == kNoErr, d.answered) << answer;
    }
}

// Pruning a cache: the record of an image that is gone is freed, the records close up, the pixel
// file loses the blocks nobody uses (a re-stored image's old block too) and the index file is
// written again; the thumbnails left still read back as stored. On this platform the trim itself
// never removes anything.
TEST_F(ThumbnailCacheTest, PruningDropsMissingImagesAndCompactsBothFiles)
{
    WriteFile("a/pics/tall.bmp", ThumbnailTestBmp(100, 200));
    WriteFile("a/pics/square.bmp", ThumbnailTestBmp(120, 120));
    int32_t w = 0, h = 0;
    ASSERT_EQ(Thumb("a/pics/wide.bmp", 100, 0, 1, w, h), kNoErr);
    ASSERT_EQ(Thumb("a/pics/tall.bmp", 100, 0, 1, w, h), kNoErr);
    ASSERT_EQ(Thumb("a/pics/square.bmp", 100, 0, 1, w, h), kNoErr);
    const uint32_t square = corner_;
    struct utimbuf later {};
    later.actime = later.modtime = time(nullptr) + 7200;
    ASSERT_EQ(::utime(Path("a/pics/wide.bmp").c_str(), &later), 0);
    ASSERT_EQ(Thumb("a/pics/wide.bmp", 100, 1, 1, w, h), kNoErr) << "stored again, its block at the end";
    const uint32_t wide = corner_;
    ASSERT_EQ(::unlink(Path("a/pics/tall.bmp").c_str()), 0);
    ForgetRememberedThumbnailCache();

    const CFileSp index(Path("cache/pics.rcs").c_str()), pixels(Path("cache/pics.pxl").c_str());
    int32_t slots = 0;
    ASSERT_EQ(ReadCacheSlotCount(index, slots), kNoErr);
    EXPECT_EQ(slots, 3);
    EXPECT_TRUE(CacheBelongsToFolder(index, CFileSp(Path("a/pics/other.bmp").c_str())));
    EXPECT_FALSE(CacheBelongsToFolder(index, CFileSp(Path("b/pics/wide.bmp").c_str())));
    sThumbnailCacheHeader header;
    ASSERT_TRUE(LoadCacheRecords(header, index));
    DecodeThumbnailHeader(header.records.data(), header);
    int64_t total = 1000000;
    ASSERT_EQ(PruneCacheRecords(header, index, total), kNoErr);
    int64_t size = 0;
    ASSERT_EQ(FileSize(pixels, size), kNoErr);
    EXPECT_EQ(size, 100 * 50 * 4 + 100 * 100 * 4) << "only the two live blocks";
    ASSERT_EQ(FileSize(index, size), kNoErr);
    EXPECT_EQ(size, 800 + 2 * 200);
    EXPECT_EQ(total, 1000000 - (100 * 50 * 4 + 50 * 100 * 4) - 200);
    ASSERT_EQ(ReadCacheSlotCount(index, slots), kNoErr);
    EXPECT_EQ(slots, 2);
    for (const auto& [name, corner] : {std::pair<const char*, uint32_t>{"a/pics/wide.bmp", wide}, {"a/pics/square.bmp", square}}) {
        SCOPED_TRACE(name);
        ForgetRememberedThumbnailCache();
        ASSERT_EQ(Thumb(name, 100, 0, 0, w, h), kNoErr);
        EXPECT_EQ(corner_, corner);
    }

    EXPECT_EQ(DeleteAllThumbnailCaches(), kNoErr);
    EXPECT_FALSE(FileCanOpen(index));
    EXPECT_FALSE(FileCanOpen(pixels));
    EXPECT_TRUE(CheckCacheTypeAndCreator(0x5A4F4252, 0x5A4F4C4B, 0));
    EXPECT_FALSE(CheckCacheTypeAndCreator(0x5A4F4252, 0x41424344, 0x31323334));
}
