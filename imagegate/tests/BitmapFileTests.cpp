/*
 * Checks bitmap reading and writing, the format registry, and the open and save front end.
 * Read-side tests build a file in memory with BitmapTestFile and pass it to the fixture's Read,
 * which stores it, picks a reader from the registry, parses, fills an image queue and hands back
 * 32-bit pixels, top row first. Write-side tests fill a queue row by row, send it through a
 * writer, then examine the bytes, read the file back with Read, or let SDL load it. The registry
 * and the library strings outlive a single test, so the fixture points the strings at a missing
 * data file and rebuilds the registry before a test runs, and puts the strings back afterwards.
 */
#include "imagegate/formats/BitmapFile.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/ImGt.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/WriteRows.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/formats/JpegFile.h"
#include "imagegate/formats/TiffFile.h"
#include "imagegate/formats/PhotoShopFile.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/util/TextRoutines.h"

namespace {

using BitmapTestBytes = std::string;

// Appends the value low byte first, whatever the machine's own byte order: 54 becomes 36 00 00 00
// in hexadecimal.
void BitmapTestLe32(BitmapTestBytes& b, uint32_t v)
{
    // The conversion to char keeps just the low eight bits of the shifted value, so no mask is
    // needed.
    for (int i = 0; i < 4; ++i)
        b += char(v >> (8 * i));
}

// Drops everything above the low 16 bits; a bit count of 24 becomes the bytes 18 00.
void BitmapTestLe16(BitmapTestBytes& b, uint32_t v)
{
    b += char(v), b += char(v >> 8);
}

// A Windows bitmap: the header's fields as given, then the colour table and the rows.
BitmapTestBytes BitmapTestFile(int32_t width, int32_t height, uint16_t bits, const BitmapTestBytes& table, const BitmapTestBytes& rows,
                     uint32_t compression = 0, uint32_t headerLength = 40, uint32_t coloursUsed = 0)
{
    BitmapTestBytes b = "BM";
    // The sizes count a 40-byte information header whatever headerLength says, since 40 bytes are
    // what gets written. A case that passes 108 therefore changes the declared length and nothing
    // else.
    BitmapTestLe32(b, uint32_t(14 + 40 + table.size() + rows.size()));
    BitmapTestLe32(b, 0);
    // The offset of the rows from the start of the bitmap: 54 without a colour table, 62 with two
    // colours, 118 with sixteen.
    BitmapTestLe32(b, uint32_t(14 + 40 + table.size()));
    BitmapTestLe32(b, headerLength);
    BitmapTestLe32(b, uint32_t(width));
    // A negative height goes out in two's complement, so -1 is stored as FF FF FF FF, which is how
    // a bitmap declares its rows top-down.
    BitmapTestLe32(b, uint32_t(height));
    BitmapTestLe16(b, 1);
    BitmapTestLe16(b, bits);
    BitmapTestLe32(b, compression);
    BitmapTestLe32(b, 0);
    // Pixels per metre: 72 dots per inch divided by 0.0254 metres is 2834.6, rounded to 2835.
    BitmapTestLe32(b, 2835);
    BitmapTestLe32(b, 2835);
    BitmapTestLe32(b, coloursUsed);
    BitmapTestLe32(b, 0);
    // Nothing is padded or checked here. The caller supplies rows already filled up to a multiple
    // of four bytes, and may leave table or rows short on purpose to make a damaged file.
    return b + table + rows;
}

// Gives a test a freshly built registry without description texts, and a one-call way to read a
// bitmap held in memory.
class BitmapFileTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // The base comes first: it makes the test's folder and the application with its spool
        // environment, which the queues and paths used later depend on.
        ApplSpoolTest::SetUp();
        // No data file, whatever an earlier test left set: the registry's texts stay empty.
        saved_ = LibraryStrings();
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String("/nowhere/imagegate.dat");
        // Has to follow the change of path, because the rebuild is what takes up the texts. It
        // also clears custom entries that an earlier test added to the table.
        InitializeFormatRegistry();
    }
    void TearDown() override
    {
        // Restores the strings for the whole process, so a later test does not inherit the missing
        // data file.
        LibraryStrings() = saved_;
        ApplSpoolTest::TearDown();
    }
    // A copy of the strings taken in SetUp, not a reference, so it still holds the old path after
    // the change.
    SLibraryStrings saved_;
    // Reads the file through the registry's reader into a queue: the error, and the pixels.
    int32_t Read(const BitmapTestBytes& file, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
    {
        // The same name is overwritten on every call, so a test can read many variants in turn.
        // The .bmp ending matters, as the reader type is looked up from the file's name.
        WriteFile("t.bmp", file);
        CImFile* reader = nullptr;
        const CFileSp spec(Path("t.bmp").c_str());
        if (const int32_t err = CreateReaderForType(spec, ReaderTypeForFile(spec), nullptr, 32, 0, reader))
            return err;
        CImImageFile front;
        front.SetReader(reader);
        // Creation, parsing and reading can each refuse the file, and the first error is returned
        // as it is. The outputs are then left as the caller had them.
        if (const int32_t err = reader->Parse(0))
            return err;
        CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
        if (const int32_t err = front.ReadImage(&queue))
            return err;
        EXPECT_EQ(queue.Main().GetSize(width, height), kNoErr);
        // Callers reuse one vector for several reads; without this the second picture would be
        // added behind the first.
        pixels.clear();
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = nullptr;
            int32_t rowBytes = 0;
            // The address is asked for anew for every row, so nothing here assumes that rows lie
            // one after another in memory. EXPECT is used because ASSERT works only in functions
            // that return void.
            EXPECT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
            for (int32_t x = 0; x < width; ++x)
                pixels.push_back(reinterpret_cast<uint32_t*>(row)[x]);
        }
        (void)queue.EndRowAccess();
        return kNoErr;
    }
};

} // namespace

TEST_F(BitmapFileTest, EachBitCountReadsIntoPixelsTopRowFirst)
{
    // Colour table entries are blue, green, red and an unused byte, so 10 20 30 00 becomes the
    // pixel 0x00302010. The explicit length is needed: the bytes contain zeros, where a plain C
    // string would end.
    const BitmapTestBytes table2 = BitmapTestBytes("\x10\x20\x30\x00\xA0\xB0\xC0\x00", 8);
    BitmapTestBytes table16(64, '\0');
    // Entry 5 starts at byte 20. The row byte 0x50 holds index 5 in its high half, which is the
    // leftmost pixel, and so gives 0x00030201.
    table16.replace(4 * 5, 4, BitmapTestBytes("\x01\x02\x03\x00", 4));
    // In the 16-bit case, 0xFFFF has its top bit set and becomes opaque white, while 0x7FFF is the
    // same white with a fourth byte of 0; five set bits widen to 0xFF. In the 1-bit case, the
    // file's first row 0x80 is the indexes 1, 0 and lands at the bottom, and 0x40 is 0, 1 and
    // lands on top.
    const struct {
        const char* name;
        BitmapTestBytes file;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"24-bit 1x1", BitmapTestFile(1, 1, 24, "", BitmapTestBytes("\x11\x22\x33\x00", 4)), {0x00332211}},
        {"16-bit white and alpha", BitmapTestFile(2, 1, 16, "", BitmapTestBytes("\xFF\xFF\xFF\x7F", 4)), {0xFFFFFFFF, 0x00FFFFFF}},
        {"32-bit copied", BitmapTestFile(1, 1, 32, "", BitmapTestBytes("\x01\x02\x03\x04", 4)), {0x04030201}},
        // Rows bottom-up: the file's first row is the picture's last.
        {"1-bit two rows", BitmapTestFile(2, 2, 1, table2, BitmapTestBytes("\x80\x00\x00\x00\x40\x00\x00\x00", 8)),
         {0x00302010, 0x00C0B0A0, 0x00C0B0A0, 0x00302010}},
        {"4-bit, colours used 0: a 64-byte table", BitmapTestFile(1, 1, 4, table16, BitmapTestBytes("\x50\x00\x00\x00", 4)),
         {0x00030201}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        // A failed read ends the test here, since comparing the pixels would then say nothing.
        ASSERT_EQ(Read(c.file, pixels, w, h), kNoErr) << c.name;
        EXPECT_EQ(pixels, c.pixels) << c.name;
    }
}

TEST_F(BitmapFileTest, DamagedAndOutlandishFilesAreRefused)
{
    // Three pixels of three bytes make 9, padded to 12 a row, so two rows fill the 24 bytes and
    // the whole file is 78 long.
    const BitmapTestBytes good = BitmapTestFile(3, 2, 24, "", BitmapTestBytes(24, '\x7F'));
    // Two errors are told apart. Header fields that cannot be accepted give the invalid format
    // error; an acceptable header whose rows are absent gives the damaged media error. The size
    // limit shows between two cases: 16384 passes the header check and fails for its missing rows,
    // while 16385 high is refused although all its 65540 bytes of rows are there.
    const struct {
        const char* name;
        BitmapTestBytes file;
        int32_t expected;
    } cases[] = {
        {"65000 wide", BitmapTestFile(65000, 1, 24, "", ""), kErrInvalidFormat},
        {"bit fields", BitmapTestFile(1, 1, 32, "", BitmapTestBytes(4, 'x'), 3), kErrInvalidFormat},
        {"108-byte header", BitmapTestFile(1, 1, 32, "", BitmapTestBytes(4, 'x'), 0, 108), kErrInvalidFormat},
        {"top-down", BitmapTestFile(1, -1, 32, "", BitmapTestBytes(4, 'x')), kErrInvalidFormat},
        {"not BM", "XM" + good.substr(2), kErrInvalidFormat},
        {"64000 square: past the library's limit", BitmapTestFile(64000, 64000, 32, "", ""), kErrInvalidFormat},
        {"16385 high", BitmapTestFile(1, 16385, 24, "", BitmapTestBytes(4 * 16385, '\0')), kErrInvalidFormat},
        {"16384 square, no rows", BitmapTestFile(16384, 16384, 32, "", ""), kErrDamagedMedia},
        // Rows of no bytes are all in any file: a 54-byte header once read as 52008 x 16384.
        {"bit count 0", BitmapTestFile(52008, 16384, 0, "", ""), kErrInvalidFormat},
        {"bit count 2", BitmapTestFile(4, 1, 2, BitmapTestBytes(16, '\0'), BitmapTestBytes(4, '\0')), kErrInvalidFormat},
        {"bit count 64", BitmapTestFile(1, 1, 64, "", BitmapTestBytes(8, '\0')), kErrInvalidFormat},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        // EXPECT lets the remaining cases run after a mismatch, so one run lists every file that
        // is judged wrongly.
        EXPECT_EQ(Read(c.file, pixels, w, h), c.expected) << c.name;
    }
    // Cut at every length: an error, never a read outside the file.
    for (size_t length = 0; length < good.size(); ++length) {
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        // Lengths 0 to 77 are tried, from an empty file to one byte short. Any error will do,
        // because the cut may fall in the headers or in the rows.
        EXPECT_NE(Read(good.substr(0, length), pixels, w, h), kNoErr) << length;
    }
}

// An array header is 14 bytes: the letters BA, a size, the offset of the next header, and four
// more bytes. The expected pixel is the same with a proper end and with a loop.
TEST_F(BitmapFileTest, ArrayHeadersAreFollowedAndACycleEnds)
{
    const BitmapTestBytes bitmap = BitmapTestFile(1, 1, 24, "", BitmapTestBytes("\x11\x22\x33\x00", 4));
    // Two array headers, then the bitmap at 28; its offsets count from there.
    BitmapTestBytes chain = "BA";
    BitmapTestLe32(chain, 0);
    // The next header lies at 14, directly behind this one.
    BitmapTestLe32(chain, 14);
    BitmapTestLe32(chain, 0);
    chain += "BA";
    BitmapTestLe32(chain, 0);
    // A next offset of 0 ends the chain, and the bitmap that follows this header is taken. Its row
    // offset of 54 is counted from 28, so the rows are found at 82.
    BitmapTestLe32(chain, 0);
    BitmapTestLe32(chain, 0);
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_EQ(Read(chain + bitmap, pixels, w, h), kNoErr);
    EXPECT_EQ(pixels, std::vector<uint32_t>{0x00332211});

    // The second header points at itself: the walk stops there instead of going round.
    BitmapTestBytes cycle = chain;
    // Byte 20 is the low byte of the second header's next offset. The other three are zero, so the
    // field now reads 14, the header's own position.
    cycle[14 + 6] = 14;
    ASSERT_EQ(Read(cycle + bitmap, pixels, w, h), kNoErr);
    EXPECT_EQ(pixels, std::vector<uint32_t>{0x00332211});
}

// The file is checked at fixed offsets before it is read back; a round trip alone would also pass
// if reader and writer shared the same wrong row order.
TEST_F(BitmapFileTest, WritingPutsTheRowsBottomUpBehindA54ByteHeader)
{
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(queue.AllocateImage(3, 2, 0), kNoErr);
    // The top byte marks the row and the low byte the column: the first row holds 0x11000000 to
    // 0x11000002, the second 0x22000000 to 0x22000002.
    for (int32_t y = 0; y < 2; ++y) {
        uint8_t* row = nullptr;
        int32_t rowBytes = 0;
        ASSERT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
        for (int32_t x = 0; x < 3; ++x)
            reinterpret_cast<uint32_t*>(row)[x] = uint32_t(0x11000000 * (y + 1) + x);
    }
    (void)queue.EndRowAccess();
    sSaveImageParams params;
    (void)CImageGate_SaveImage::Construct_SaveImageParams(params, 0);
    params.target = &queue;
    params.bitDepth = 32;
    params.horizontalRes = params.verticalRes = 72.0f;
    const CFileSp out(Path("out.bmp").c_str());
    ASSERT_EQ(TransferRowsToWriter(&params, CreateWriterForType(out, kBitmapFileType, 0), nullptr), kNoErr);
    const BitmapTestBytes file = ReadFile("out.bmp");
    // 54 bytes of headers and two rows of three 4-byte pixels: 54 + 24 = 78. Rows of 32-bit pixels
    // need no padding.
    ASSERT_EQ(file.size(), 78u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    // The bytes go through uint8_t first, as a signed char above 0x7F would spread its sign over
    // the higher bits. The top byte is widened to uint32_t before its shift, so it does not reach
    // the sign bit of an int.
    auto le32 = [&](size_t at) { return uint32_t(uint8_t(file[at])) | uint8_t(file[at + 1]) << 8 | uint8_t(file[at + 2]) << 16 | uint32_t(uint8_t(file[at + 3])) << 24; };
    EXPECT_EQ(le32(2), 78u);
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(38), 2835u) << "72 dots per inch";
    EXPECT_EQ(le32(54), 0x22000000u) << "the second row given comes first";
    // 66 is 54 plus one row of 12 bytes.
    EXPECT_EQ(le32(66), 0x11000000u);

    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_EQ(Read(file, pixels, w, h), kNoErr);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x11000000, 0x11000001, 0x11000002, 0x22000000, 0x22000001, 0x22000002}));
}

TEST_F(BitmapFileTest, APictureWithoutAlphaIsWrittenOpaqueForOtherReaders)
{
    // A rendered picture: marks in every pixel's fourth byte.
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(queue.AllocateImage(4, 3, 0), kNoErr);
    for (int32_t y = 0; y < 3; ++y) {
        uint8_t* row = nullptr;
        int32_t rowBytes = 0;
        ASSERT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
        // The factors keep each channel within its byte: red reaches 3 * 0x40 = 0xC0 and green 2 *
        // 0x50 = 0xA0. The last pixel is 0xC0C0A033, and no two pixels are alike, so a shifted row
        // or column would show.
        for (int32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(row)[x] = 0xC0000000u | uint32_t(x * 0x40) << 16 | uint32_t(y * 0x50) << 8 | 0x33;
    }
    (void)queue.EndRowAccess();
    for (const int32_t depth : {24, 32}) {
        sSaveImageParams params;
        (void)CImageGate_SaveImage::Construct_SaveImageParams(params, 0);
        params.target = &queue;
        params.bitDepth = depth;
        const std::string name = "opaque" + std::to_string(depth) + ".bmp";
        const CFileSp out(Path(name).c_str());
        ASSERT_EQ(TransferRowsToWriter(&params, CreateWriterForType(out, kBitmapFileType, 0), nullptr), kNoErr);
        // Another library reads the file: the fourth byte of a 32-bit bitmap is its alpha.
        SDL_Surface* read = SDL_LoadBMP(Path(name).c_str());
        ASSERT_NE(read, nullptr) << SDL_GetError();
        ASSERT_EQ(read->w, 4);
        ASSERT_EQ(read->h, 3);
        // SDL asks for the lock before a surface's pixels are touched directly, as some surfaces
        // have no valid address until then.
        ASSERT_EQ(SDL_LockSurface(read), 0);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const uint32_t value = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(read->pixels) +
                                                                         y * read->pitch)[x];
                uint8_t r = 0, g = 0, b = 0, a = 0;
                // The surface's own format splits the value, so the test does not depend on the
                // channel order SDL chose.
                SDL_GetRGBA(value, read->format, &r, &g, &b, &a);
                EXPECT_EQ(r, x * 0x40) << depth;
                EXPECT_EQ(g, y * 0x50) << depth;
                EXPECT_EQ(b, 0x33) << depth;
                EXPECT_EQ(a, depth == 24 ? 0xFF : 0xC0) << "bits " << depth << " at " << x << ", " << y;
            }
        SDL_UnlockSurface(read);
        SDL_FreeSurface(read);
    }
}

// A save replaces the file it is given only once the new picture is whole: one that fails midway
// (a file-size limit cuts its writes short) leaves the previous file byte for byte and nothing
// beside it; a good save replaces it, and another library reads the new picture.
TEST_F(BitmapFileTest, AFailedSaveLeavesThePreviousFileWholeAndAGoodOneReplacesIt)
{
    // 128 * 128 pixels of four bytes are 65536 bytes, far beyond the 4096 the child process may
    // write.
    constexpr int32_t kSide = 128;
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(queue.AllocateImage(kSide, kSide, 0), kNoErr);
    // A fixed start gives the same picture on every run. Noise barely compresses, so the JPEG file
    // also passes the limit; a flat picture could fit below it and the save meant to fail would
    // succeed.
    uint32_t noise = 12345;
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < kSide; ++y) {
        uint8_t* row = nullptr;
        int32_t rowBytes = 0;
        ASSERT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
        for (int32_t x = 0; x < kSide; ++x) {
            noise = noise * 1103515245u + 12345u;
            // The shift leaves 24 bits for the colour, and the fourth byte is set to 0xFF. The
            // vector keeps the expected values for the comparison at the end.
            pixels.push_back(0xFF000000u | (noise >> 8));
            reinterpret_cast<uint32_t*>(row)[x] = pixels.back();
        }
    }
    (void)queue.EndRowAccess();
    // One of two routes to a file: this one hands the queue to a format's writer directly, the
    // next goes through the library's public save call with an extension. Both must keep the
    // previous file on failure.
    auto transfer = [&](const std::string& path, uint32_t type) {
        sSaveImageParams params;
        (void)CImageGate_SaveImage::Construct_SaveImageParams(params, 0);
        params.target = &queue;
        params.bitDepth = 32;
        return TransferRowsToWriter(&params, CreateWriterForType(CFileSp(path.c_str()), type, 0), nullptr);
    };
    auto library = [&](const std::string& path, const char* extension) {
        const CFileSp spec(path.c_str());
        return imGt::SaveImage(&spec, queue.Main().AsImage(), extension, 0, nullptr);
    };
    struct SCase {
        const char* name;
        uint32_t type;
        const char* extension;
        bool throughLibrary;
    };
    const SCase cases[] = {
        {"transfer.bmp", kBitmapFileType, ".bmp", false}, {"transfer.tif", kTiffFileType, ".tif", false},
        {"transfer.jpg", kJpegFileType, ".jpg", false},   {"library.bmp", kBitmapFileType, ".bmp", true},
        {"library.tif", kTiffFileType, ".tif", true},
    };
    // These bytes are no picture and are longer than the 4096-byte limit, so a file that was cut,
    // emptied or partly overwritten differs from them.
    const std::string previous(6000, 'p');
    for (const SCase& c : cases) {
        // Each case in a folder of its own, which holds the file and nothing else.
        const std::string folder = std::string(c.name) + ".d/";
        ASSERT_TRUE(std::filesystem::create_directory(Path(folder)));
        const std::string name = folder + "picture" + c.extension;
        const std::string path = Path(name);
        auto save = [&] { return c.throughLibrary ? library(path, c.extension) : transfer(path, c.type); };
        WriteFile(name, previous);
        // The limit and the signal setting belong to a process, so the failing save runs in a
        // child. The parent keeps its normal limits for the good save further down.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // By default the signal for passing the file-size limit ends the process. Ignored, it lets
        // the write return an error instead, which the save code must then handle.
        if (child == 0) {
            // Writes past 4096 bytes fail as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lowered{};
            getrlimit(RLIMIT_FSIZE, &lowered);
            // Just the soft limit is lowered. The hard one goes back as getrlimit returned it, so
            // the call needs no special rights.
            lowered.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &lowered);
            // _exit leaves without running the destructors and exit handlers copied from the
            // parent, which would otherwise tidy up the test's state a second time. Status 3 means
            // that the save reported an error.
            _exit(save() == kNoErr ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal, or one whose save claimed success, fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.name << ": " << status;
        EXPECT_EQ(ReadFile(name), previous) << c.name;
        std::vector<std::string> held;
        for (const auto& entry : std::filesystem::directory_iterator(Path(folder)))
            held.push_back(entry.path().filename().string());
        // Exactly one name is expected, so the unspecified order of a directory listing does not
        // matter.
        EXPECT_EQ(held, std::vector<std::string>{"picture" + std::string(c.extension)})
            << c.name << ": nothing is left beside the file";

        // The same save over the same file, now in the parent and without the limit.
        ASSERT_EQ(save(), kNoErr) << c.name;
        const std::string saved = ReadFile(name);
        EXPECT_NE(saved, previous) << c.name;
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_read,
                  std::filesystem::perms::owner_read);
        if (c.type == kJpegFileType) {
            ASSERT_GE(saved.size(), 4u);
            // FF D9 is the marker that closes a JPEG stream.
            EXPECT_EQ(saved.substr(saved.size() - 2), "\xFF\xD9") << "the compressed data are ended";
        }
        if (c.type != kBitmapFileType)
            continue;
        SDL_Surface* read = SDL_LoadBMP(path.c_str());
        ASSERT_NE(read, nullptr) << SDL_GetError();
        ASSERT_EQ(read->w, kSide);
        ASSERT_EQ(read->h, kSide);
        ASSERT_EQ(SDL_LockSurface(read), 0);
        int wrong = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                uint32_t value = 0;
                // Every bitmap in this test is written with 32 bits, hence four bytes a pixel; the
                // pitch gives the distance between rows.
                std::memcpy(&value, static_cast<const uint8_t*>(read->pixels) + y * read->pitch + x * 4, 4);
                uint8_t r = 0, g = 0, b = 0, a = 0;
                SDL_GetRGBA(value, read->format, &r, &g, &b, &a);
                const uint32_t want = pixels[size_t(y) * kSide + size_t(x)];
                // Differences are counted and checked once, as a message for each of 16384 pixels
                // would bury the result.
                wrong += (uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b) != want;
            }
        SDL_UnlockSurface(read);
        SDL_FreeSurface(read);
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// Takes the registry through lookups, the list of switched-off features, custom entries and a full
// table. The order matters: the later steps change the table that the first ones examine.
TEST_F(BitmapFileTest, TheRegistryFindsFormatsByTypeAndExtension)
{
    ASSERT_GE(FormatCount(), 2);
    EXPECT_EQ(FormatEntry(0)->types[0], kBitmapFileType);
    EXPECT_STREQ(FormatEntry(0)->description, "") << "no data file in this test";
    EXPECT_FALSE(HasReaderForType(FourCharCode('P', 'C', 'D', 'I'))) << "Photo CD is never found";
    EXPECT_EQ(FindReaderByExtension(0, FourCharCode('.', 'p', 'c', 'd')), -1);

    uint32_t a = 0, b = 0;
    // The code is filled in and lowered in case either way, and the missing dot is supplied. The
    // result tells the two apart: true with the dot, false without.
    EXPECT_TRUE(ExtensionToCode(".JPG", a));
    EXPECT_FALSE(ExtensionToCode("jpg", b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, FourCharCode('.', 'j', 'p', 'g'));
    // Three spellings are tried: the four characters in reverse byte order, upper case with a
    // trailing space in place of the dot, and one that fits neither and yields 0.
    EXPECT_EQ(NormalizeExtensionCode(FourCharCode('g', 'p', 'j', '.')), a);
    EXPECT_EQ(NormalizeExtensionCode(FourCharCode('J', 'P', 'G', ' ')), a);
    EXPECT_EQ(NormalizeExtensionCode(FourCharCode('a', 'b', 'c', 'd')), 0u);
    EXPECT_EQ(ReaderTypeForFile(CFileSp("/p/pic.BMP")), kBitmapFileType);
    EXPECT_EQ(ReaderTypeForFile(CFileSp("/p/picture.jpeg")), 0u) << ".jpe reads as nothing";
    uint32_t type = 0;
    EXPECT_TRUE(WriterTypeForExtension(".bmp", type));
    EXPECT_EQ(type, kBitmapFileType);
    EXPECT_FALSE(CanWriteType(0x3F3F3F3F));

    // A listed word turns a feature off when the key begins with it: BM covers BMP and P covers
    // both PSD and PNG, but BMPX does not cover BMP. Letter case counts, commas and spaces
    // separate words, and an empty list turns nothing off.
    const struct {
        const char* list;
        const char* key;
        bool off;
    } words[] = {{"BM", "BMP", true}, {"P", "PSD", true},  {"P", "PNG", true},     {"PSD,PNG", "PNG", true},
                 {"PSD,PNG", "TIF", false}, {"BMPX", "BMP", false}, {"", "BMP", false}, {"bmp", "BMP", false},
                 {"12 JPG", "JPG", true}};
    for (const auto& w : words)
        EXPECT_EQ(IsFeatureTurnedOff(w.list, w.key), w.off) << w.list << " / " << w.key;

    // A custom writer joins the entry that reads its type.
    const int32_t before = FormatCount();
    ASSERT_EQ(CImageGate_InternalRW::InitializeWriter_Custom(kBitmapFileType, ".bmp", "Mine", &CExBitmapFile::New,
                                                            nullptr),
              kNoErr);
    EXPECT_EQ(FormatCount(), before);
    EXPECT_STREQ(FormatEntry(0)->description, "Mine");
    // No entry has this type yet, so a new one is added at the end. The extension is given without
    // its dot and is still found as .XYZ.
    ASSERT_EQ(CImageGate_InternalRW::InitializeReader_Custom(FourCharCode('X', 'Y', 'Z', ' '), "xyz", "Custom",
                                                            &CImBitmapFile::New),
              kNoErr);
    EXPECT_TRUE(CanReadExtension(".XYZ"));
    EXPECT_EQ(CImageGate_InternalRW::ActivateReaderMenuitem(0, nullptr, "custom", 0), kNoErr);
    EXPECT_EQ(FormatEntry(FormatCount() - 1)->readerEnabled, 0);
    // Each registration takes a new entry even though the type repeats; the loop relies on that to
    // reach the limit.
    while (FormatCount() < kMaxImageFormats)
        ASSERT_EQ(CImageGate_InternalRW::InitializeReader_Custom(1, "abc", "x", &CImBitmapFile::New), kNoErr);
    EXPECT_EQ(CImageGate_InternalRW::InitializeReader_Custom(1, "abc", "x", &CImBitmapFile::New), 1) << "full";
    InitializeFormatRegistry();
    EXPECT_EQ(FormatCount(), before) << "a rebuild forgets custom entries";
}

TEST_F(BitmapFileTest, DescriptionsFindEntriesInAnyCaseAndTheSwitchesReachEveryEntry)
{
    InitializeFormatRegistry();
    const uint32_t readOnly = FourCharCode('R', 'D', 'O', 'N'), writeOnly = FourCharCode('W', 'R', 'O', 'N');
    ASSERT_EQ(CImageGate_InternalRW::InitializeReader_Custom(readOnly, ".rdo", "Reader Only", &CImBitmapFile::New),
              kNoErr);
    ASSERT_EQ(CImageGate_InternalRW::InitializeWriter_Custom(writeOnly, ".wro", "Writer Only", &CExBitmapFile::New,
                                                            nullptr),
              kNoErr);
    // New types are added at the end in the order of registration, so the reader is last but one
    // and the writer last.
    const int32_t reader = FormatCount() - 2, writer = FormatCount() - 1;
    // The text searched for may be longer than the description, as a menu line with its pattern
    // is, but not shorter.
    EXPECT_EQ(FindReaderByDescription(0, "READER ONLY (*.RDO)"), reader) << "the description begins the text";
    EXPECT_EQ(FindReaderByDescription(reader + 1, "Reader Only"), -1) << "from the start given";
    EXPECT_EQ(FindReaderByDescription(0, "Writer Only"), -1);
    EXPECT_EQ(FindWriterByDescription("writer only"), writer);
    EXPECT_EQ(FindWriterByDescription("Writer"), -1) << "a text shorter than the description";
    int32_t index = -1;
    EXPECT_TRUE(FindWriterEntry(kBitmapFileType, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(FindWriterEntry(kPhotoShopAlternate, index)) << "alternate types are not written";

    char text[64];
    EXPECT_EQ(GetReaderDescription(readOnly, text, sizeof text), kNoErr);
    EXPECT_STREQ(text, "Reader Only");
    EXPECT_EQ(GetReaderDescription(FourCharCode('.', 'r', 'd', 'o'), text, sizeof text), kNoErr) << "as extension";
    EXPECT_STREQ(text, "Reader Only");
    // The length includes the closing zero: 5 leaves room for four characters.
    EXPECT_EQ(GetReaderDescription(readOnly, text, 5), kNoErr);
    EXPECT_STREQ(text, "Read") << "cut to the length";
    EXPECT_EQ(GetReaderDescription(writeOnly, text, sizeof text), 1) << "no reader and no plug-in";
    EXPECT_EQ(GetReaderDescription(kPhotoShopAlternate, text, sizeof text), 1) << "an empty description, no plug-in";

    // Compares each entry's switch with what it should be: 0 after switching off, and after
    // switching on the entry's own present flag, so an entry without a reader or writer must stay
    // off.
    const auto all = [](bool readers, bool present) {
        for (int32_t i = 0; i < FormatCount(); ++i) {
            const sImageFormatEntry* e = FormatEntry(i);
            const uint8_t expected = present ? (readers ? e->readerPresent : e->writerPresent) : 0;
            if ((readers ? e->readerEnabled : e->writerEnabled) != expected)
                return false;
        }
        return true;
    };
    (void)CImageGate_InternalRW::ActivateAllWriterMenuitems(0);
    EXPECT_TRUE(all(false, false));
    EXPECT_EQ(FormatEntry(reader)->readerEnabled, 1) << "the readers stay";
    (void)CImageGate_InternalRW::ActivateAllWriterMenuitems(1);
    EXPECT_TRUE(all(false, true)) << "every writer on, the entries without one off";
    (void)CImageGate_InternalRW::ActivateAllReaderMenuitems(0);
    EXPECT_TRUE(all(true, false));
    (void)CImageGate_InternalRW::ActivateAllReaderMenuitems(1);
    EXPECT_TRUE(all(true, true));
    // Takes the two custom entries out of the shared table again.
    InitializeFormatRegistry();
}

TEST_F(BitmapFileTest, ATallPictureIsWrittenInBlocksAndReadsBackWhole)
{
    // 2048 wide: 128 rows a block, so 300 rows make two full blocks and a short one.
    constexpr int32_t kWide = 2048, kTall = 300;
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(queue.AllocateImage(kWide, kTall, 0), kNoErr);
    // Each pixel holds its own position, row above bit 16 and column below. Rows from 256 on reach
    // into the fourth byte: row 299 starts with 0x012B0000. The file therefore has to be written
    // with 32 bits, as 24 would lose that part.
    for (int32_t y = 0; y < kTall; ++y) {
        uint8_t* row = nullptr;
        int32_t rowBytes = 0;
        ASSERT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
        for (int32_t x = 0; x < kWide; ++x)
            reinterpret_cast<uint32_t*>(row)[x] = uint32_t(y << 16 | x);
    }
    (void)queue.EndRowAccess();
    sSaveImageParams params;
    (void)CImageGate_SaveImage::Construct_SaveImageParams(params, 0);
    params.target = &queue;
    params.bitDepth = 32;
    const CFileSp out(Path("tall.bmp").c_str());
    ASSERT_EQ(TransferRowsToWriter(&params, CreateWriterForType(out, kBitmapFileType, 0), nullptr), kNoErr);
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_EQ(Read(ReadFile("tall.bmp"), pixels, w, h), kNoErr);
    ASSERT_EQ(pixels.size(), size_t(kWide) * kTall);
    // Tests the first and last row and both sides of each multiple of 128, where a block written
    // twice, left out or misplaced would show.
    for (int32_t y : {0, 127, 128, 255, 256, 299})
        for (int32_t x : {0, 2047})
            EXPECT_EQ(pixels[size_t(y) * kWide + x], uint32_t(y << 16 | x)) << y << "," << x;
}

TEST_F(BitmapFileTest, TheFrontEndOpensByExtensionAndSavesThroughTheRequestsType)
{
    WriteFile("in.bmp", BitmapTestFile(1, 1, 24, "", BitmapTestBytes("\x11\x22\x33\x00", 4)));
    WriteFile("in.xyz", "whatever");
    const struct {
        const char* name;
        int32_t expected;
        bool missing;
    } opens[] = {{"in.bmp", kNoErr, false}, {"gone.bmp", kErrFileNotFound, true}, {"in.xyz", kErrInvalidFormat, false}};
    // An absent file and an unsupported one both fail to open, but only the absent one is reported
    // as missing.
    for (const auto& o : opens) {
        CImImageFile front;
        const CFileSp spec(Path(o.name).c_str());
        EXPECT_EQ(front.Open(&spec, 0, 1), o.expected) << o.name;
        EXPECT_EQ(front.IsMissing(), o.missing) << o.name;
    }
    CImImageFile front;
    const CFileSp in(Path("in.bmp").c_str());
    EXPECT_EQ(front.Open(&in, 5, 1), 1) << "memory blocks come with image links";
    // The same object opens the file after the refused call, so a refusal must leave it usable.
    ASSERT_EQ(front.Open(&in, 0, 0), kNoErr);
    EXPECT_EQ(front.Reader()->Width(), 1);

    // A queue holding the file's spec is read for the save and holds the spec again after it.
    CFileSp source(Path("in.bmp").c_str());
    // The queue refers to the spec itself, as the pointer comparison below shows, so source has to
    // outlive the queue.
    CImageQ queue(&source, eImageIs_CFileSp, nullptr, nullptr);
    CFileSp dest(Path("copy.bmp").c_str());
    sSaveImageParams params;
    (void)CImageGate_SaveImage::Construct_SaveImageParams(params, 0);
    params.target = &queue;
    params.destination = &dest;
    params.fileType = kBitmapFileType;
    params.bitDepth = 24;
    // A start value that is neither 0 nor 1 proves that the call sets the flag itself.
    uint8_t noWriter = 9;
    ASSERT_EQ(WriteSaveRequest(&params, &noWriter), kNoErr);
    EXPECT_EQ(noWriter, 0);
    EXPECT_EQ(queue.Main().Image(), &source);
    // 54 bytes of headers and one 3-byte pixel padded to four.
    EXPECT_EQ(ReadFile("copy.bmp").size(), 58u);

    // No writer is registered for this type. The request fails, the flag tells the caller why, and
    // the queue must hold its spec again even so.
    params.fileType = FourCharCode('P', 'N', 'G', 'f');
    CFileSp other(Path("copy.png").c_str());
    params.destination = &other;
    EXPECT_EQ(WriteSaveRequest(&params, &noWriter), kErrUnexpectedStatus);
    EXPECT_EQ(noWriter, 1);
    EXPECT_EQ(queue.Main().Image(), &source);
}
