/*
 * Tests CAviMovie and its helper functions from outside: movies are opened on scratch files, given
 * a stream, and judged by result codes, state and the bytes left on disk. The steps depend on each
 * other: Open, then CreateStream, then SetCompression, and the header checks read the file back
 * after Release. AviFindChunk locates a chunk and AviRead32 reads its fields, so those checks need
 * no AVI parser. The limits test sets the movie's counters directly, and the helper tests work on
 * small buffers in memory.
 */
#include "quarn/images/AviMovie.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"

namespace {

class AviMovieTest : public ScratchApplTest {
protected:
    // A file that cannot be opened gives an empty vector, which the caller's size assertion
    // catches.
    std::vector<uint8_t> ReadBytes(const std::string& name)
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

// Little-endian, as RIFF stores its numbers. A read that would pass the end gives 0xDEADBEEF, so a
// short file fails an expectation and nothing is read outside the vector.
uint32_t AviRead32(const std::vector<uint8_t>& b, size_t at)
{
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24
                              : 0xDEADBEEFu;
}

// The offset of the data of the first chunk with that id (after its id and size), 0 when none.
size_t AviFindChunk(const std::vector<uint8_t>& b, const char (&id)[5])
{
    // Moves one byte at a time and ignores chunk sizes, so ids nested in lists, and list types
    // such as movi, are found without walking the tree. A hit returns at least 8, which keeps 0
    // free to mean none.
    for (size_t at = 0; at + 8 <= b.size(); ++at)
        if (AviRead32(b, at) == AviFourCC(id))
            return at + 8;
    return 0;
}

TEST_F(AviMovieTest, AMovieReleasedWritesItsStreamAndFormatHeaders)
{
    CAviMovie movie;
    const CFileSp spec(Path("m.avi").c_str());
    ASSERT_EQ(movie.Open(&spec), kNoErr);
    ASSERT_EQ(movie.CreateStream(64, 48, 50), kNoErr);
    // A new stream has 32 bits a pixel: 12288 bytes a frame, against 9216 once the depth is 24.
    EXPECT_EQ(movie.FrameBytes(), 64 * 48 * 4);
    movie.SetBitDepth(24);
    EXPECT_EQ(movie.FrameBytes(), 64 * 48 * 3);
    movie.SetBitDepth(12);  // not a depth: ignored
    EXPECT_EQ(movie.BitsPerPixel(), 24);
    ASSERT_EQ(movie.SetCompression(75, AviFourCC("DIB "), 10, 100), kNoErr);
    // The 50 given to CreateStream is a rate over a scale of 25, hence 2 frames a second and the
    // 500000 microseconds checked below.
    EXPECT_FLOAT_EQ(movie.FramesPerSecond(), 2.0f);
    movie.Release();
    EXPECT_EQ(movie.FileSize(), 0) << "no file is open any more";

    const std::vector<uint8_t> b = ReadBytes("m.avi");
    ASSERT_GE(b.size(), 200u);
    EXPECT_EQ(AviRead32(b, 0), AviFourCC("RIFF"));
    // The RIFF size leaves out the id and the size field itself, 8 bytes together.
    EXPECT_EQ(AviRead32(b, 4), b.size() - 8);
    EXPECT_EQ(AviRead32(b, 8), AviFourCC("AVI "));
    // Without an avih chunk the offset is 0, where the word is RIFF, so the next check fails
    // anyway.
    const size_t avih = AviFindChunk(b, "avih");
    EXPECT_EQ(AviRead32(b, avih), 500000u) << "microseconds a frame at 50 / 25";
    EXPECT_EQ(AviRead32(b, avih + 4), 100u * 1024u) << "the data rate";
    const size_t strh = AviFindChunk(b, "strh");
    ASSERT_NE(strh, 0u);
    EXPECT_EQ(AviRead32(b, strh), AviFourCC("vids"));
    EXPECT_EQ(AviRead32(b, strh + 4), AviFourCC("DIB "));
    EXPECT_EQ(AviRead32(b, strh + 20), 25u) << "scale";
    EXPECT_EQ(AviRead32(b, strh + 24), 50u) << "rate";
    // Still the size of a 32-bit frame, 12288, although the depth was lowered after CreateStream;
    // biSizeImage below follows the new depth with 9216.
    EXPECT_EQ(AviRead32(b, strh + 36), 64u * 48u * 4u) << "suggested buffer";
    EXPECT_EQ(AviRead32(b, strh + 40), 7500u) << "quality x 100";
    EXPECT_EQ(AviRead32(b, strh + 48), 0u) << "left and top";
    // The frame rectangle is four 16-bit words, so one 32-bit read holds two of them: 0x00300040
    // is right 64 and bottom 48.
    EXPECT_EQ(AviRead32(b, strh + 52), 64u | 48u << 16) << "right and bottom";
    const size_t strf = AviFindChunk(b, "strf");
    EXPECT_EQ(AviRead32(b, strf - 4), 40u);
    BITMAPINFOHEADER header;
    ASSERT_LE(strf + sizeof header, b.size());
    std::memcpy(&header, &b[strf], sizeof header);
    EXPECT_EQ(header.biWidth, 64);
    EXPECT_EQ(header.biHeight, 48);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, 0u);
    EXPECT_EQ(header.biSizeImage, uint32_t(64 * 48 * 3));
    // No frame was added, yet the frame list and the index are expected in the file.
    EXPECT_NE(AviFindChunk(b, "movi"), 0u);
    EXPECT_NE(AviFindChunk(b, "idx1"), 0u);
}

TEST_F(AviMovieTest, StepsOutOfOrderAndCompressorsNotPresentAreRefused)
{
    CAviMovie movie;
    EXPECT_EQ(movie.CreateStream(8, 8, 25), CAviMovie::kAviNotReady);
    EXPECT_EQ(movie.SetCompression(50, 0, 0, 0), CAviMovie::kAviNotReady);
    EXPECT_EQ(movie.ChooseCompression(nullptr), CAviMovie::kAviNotReady);
    const CFileSp spec(Path("r.avi").c_str());
    ASSERT_EQ(movie.Open(&spec), kNoErr);
    EXPECT_EQ(movie.SetCompression(50, 0, 0, 0), CAviMovie::kAviNotReady) << "no stream yet";
    // 70000 does not fit a 16-bit word of the frame rectangle, and 40000 x 40000 x 4 bytes is 6.4
    // billion, more than 32 bits hold. A refused size leaves the movie open, so the good
    // CreateStream below still succeeds.
    for (const auto& size : {std::pair{0, 8}, std::pair{8, -1}, std::pair{70000, 2}, std::pair{40000, 40000}})
        EXPECT_EQ(movie.CreateStream(size.first, size.second, 25), CAviMovie::kAviNoFormat)
            << size.first << " x " << size.second;
    ASSERT_EQ(movie.CreateStream(8, 8, 25), kNoErr);
    EXPECT_EQ(movie.SetCompression(50, AviFourCC("MJPG"), 0, 0), CAviMovie::kAviNoCompressedStream);
    // Without an options dialog the default compressor stays, and it is not present.
    EXPECT_EQ(movie.ChooseCompression(nullptr), CAviMovie::kAviNoCompressedStream);
    EXPECT_EQ(movie.Handler(), AviFourCC("cvid"));
    EXPECT_EQ(movie.BitsPerPixel(), 32);
    CImParms parms;
    CImage sample(CImCreation(appl_->SpoolEnv(), 8, 8), parms);
    ASSERT_TRUE(sample.IsValid());
    EXPECT_EQ(movie.ChooseCompression(&sample), CAviMovie::kAviNoCompressedStream) << "the sample's form is read";
    EXPECT_EQ(movie.SetCompression(50, 0, 0, 0), kNoErr) << "no handler: uncompressed";
}

TEST_F(AviMovieTest, LimitsStopTheMovieInTheirOrderAndMinusOneIsNone)
{
    // A limit counts as reached when the value equals it: 100 frames at 25 a second are exactly 4
    // seconds. The last two rows fix the precedence, time before size and size before frames.
    const struct {
        int32_t timeLimit, framesLimit;
        int64_t sizeLimit;
        int32_t frames;
        int32_t expected;
    } cases[] = {
        {-1, -1, -1, 1000, 0},
        {4, -1, -1, 99, 0},                          // 25 frames a second: 3.96 s
        {4, -1, -1, 100, CAviMovie::kAviTimeLimit},
        {-1, 100, -1, 99, 0},
        {-1, 100, -1, 100, CAviMovie::kAviFrameLimit},
        {-1, -1, 0, 0, CAviMovie::kAviSizeLimit},     // an open file of 0 bytes reaches 0
        {-1, -1, 1, 0, 0},
        {4, 100, 0, 100, CAviMovie::kAviTimeLimit},
        {-1, 100, 0, 100, CAviMovie::kAviSizeLimit},
    };
    for (const auto& c : cases) {
        CAviMovie movie;
        const CFileSp spec(Path("l.avi").c_str());
        ASSERT_EQ(movie.Open(&spec), kNoErr);
        // 625 over the scale of 25 gives the 25 frames a second that the time rows rely on.
        ASSERT_EQ(movie.CreateStream(4, 4, 625), kNoErr);
        // The limits and the frame count are set by hand, so no frames need to be written and the
        // file stays at 0 bytes for the size rows.
        movie.timeLimit = c.timeLimit;
        movie.framesLimit = c.framesLimit;
        movie.sizeLimit = c.sizeLimit;
        movie.framesWritten = c.frames;
        EXPECT_EQ(movie.CheckLimits(), c.expected) << c.timeLimit << " " << c.framesLimit << " " << c.sizeLimit;
    }
}

TEST(AviMovieHelpers, RowsFlipAndCopyAndTheFiltersAnswerAsTold)
{
    // Odd heights have a middle row that must stay where it is; height 1 has nothing to swap.
    for (int32_t height : {1, 2, 3, 4, 5}) {
        std::vector<uint8_t> rows;
        for (int32_t y = 0; y < height; ++y)
            rows.insert(rows.end(), {uint8_t(y), uint8_t(y), 0xEE});  // two pixels of a byte, padding
        SAviPixelRect picture{rows.data(), 3, 2, height, 1};
        FlipRows(picture);
        for (int32_t y = 0; y < height; ++y) {
            EXPECT_EQ(rows[size_t(3 * y)], uint8_t(height - 1 - y)) << height;
            EXPECT_EQ(rows[size_t(3 * y + 2)], 0xEE) << "the padding stays";
        }
    }
    std::vector<uint8_t> from{1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<uint8_t> to(4, 0);
    SAviPixelRect source{from.data(), 3, 3, 3, 1};
    SAviPixelRect target{to.data(), 2, 2, 2, 1};
    // The target is smaller, so its 2 x 2 size bounds the copy. Source rows advance by 3 bytes and
    // target rows by 2, which skips 3 and 6.
    CopyPixelRows(source, target);
    EXPECT_EQ(to, (std::vector<uint8_t>{1, 2, 4, 5}));

    BITMAPINFOHEADER plain;
    BITMAPINFOHEADER packed;
    packed.biCompression = AviFourCC("MJPG");
    EXPECT_EQ(BestCompressorBitDepth(AviFourCC("cvid"), plain), 32) << "cannot be opened";
    EXPECT_EQ(BestCompressorBitDepth(AviFourCC("DIB "), plain), 32);
    EXPECT_EQ(BestCompressorBitDepth(AviFourCC("DIB "), packed), 1) << "no output for any depth";

    for (const auto& c : {std::pair{FPE_FLTINV, -1}, std::pair{FPE_FLTDIV, -1}, std::pair{FPE_FLTOVF, -1},
                          std::pair{FPE_FLTUND, 0}, std::pair{FPE_FLTRES, 0}, std::pair{FPE_INTDIV, 0}})
        EXPECT_EQ(AviFloatFilter(c.first), c.second) << c.first;
}

}  // namespace
