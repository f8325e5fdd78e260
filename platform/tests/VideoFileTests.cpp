/*
 * Tests reading video from AVI files, from opening the file to single decoded frames. A test
 * builds the file's bytes in memory, writes them to a temporary path, opens the video stream there
 * and asks a frame decoder for samples. A decoded frame is one block: a 40-byte header, a colour
 * table if there is one, then the pixels. Opening and decoding fail separately, since a sound file
 * whose codec or depth is not supported still opens but yields no decoder. Decoders are closed
 * before their stream is released.
 */
#include "platform/VideoFile.h"

#include "platform/tests/AviBuilder.h"
#include "platform/tests/JpegFrames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class VideoFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkstemp replaces the six X characters in place, so the string must be writable and holds
        // the real name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "avitestXXXXXX").string();
        const int fd = mkstemp(pattern.data());
        ASSERT_GE(fd, 0);
        // Just the name is needed; the file is written and read again by path.
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // Replaces the whole content. The temporary stream closes at the end of the statement, so the
    // bytes are in the file before a following Open reads it.
    void Write(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }

    int32_t Open(PAVISTREAM& stream) const
    {
        return platform::AVIStreamOpenFromFile(stream, path_.c_str(), platform::kStreamTypeVideo, 0,
                                               platform::kOfShareDenyWrite);
    }

    std::string path_;
};

// Three 2 x 2 frames of 24 bits: rows of 8 bytes (6 and 2 of padding), each frame's bytes
// filled with its number.
SAviSpec ThreeFrames()
{
    SAviSpec s;
    for (char f = 1; f <= 3; ++f)
        s.frames.push_back(std::string(16, f));
    return s;
}

TEST_F(VideoFileTest, FramesComeBackAsPackedBitmapsAtTheirTimes)
{
    Write(BuildAvi(ThreeFrames()));
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(Open(stream), platform::kAviOk);
    EXPECT_EQ(platform::AVIStreamStart(stream), 0);
    EXPECT_EQ(platform::AVIStreamLength(stream), 3);
    // 10 frames a second: frame n shows from 100 n ms.
    EXPECT_EQ(platform::AVIStreamSampleToTime(stream, 3), 300);
    // Times round down to the frame being shown: 199 / 100 gives 1, and 200 is the first
    // millisecond of frame 2.
    EXPECT_EQ(platform::AVIStreamTimeToSample(stream, 199), 1);
    EXPECT_EQ(platform::AVIStreamTimeToSample(stream, 200), 2);
    platform::AVIStreamRelease(stream);

    // The largest scale over a rate of 1: a time far past 32 bits saturates, never wraps.
    SAviSpec slow = ThreeFrames();
    slow.scale = 0xFFFFFFFFu;
    slow.rate = 1;
    Write(BuildAvi(slow));
    ASSERT_EQ(Open(stream), platform::kAviOk);
    // One frame lasts 4294967295 seconds, or 4294967295000 ms, far above the 2147483647 that fits.
    EXPECT_EQ(platform::AVIStreamSampleToTime(stream, 1), INT32_MAX);
    // Here the product of sample, scale and 1000 exceeds even 64 bits, so limiting the result
    // after a plain 64-bit multiplication would not do.
    EXPECT_EQ(platform::AVIStreamSampleToTime(stream, INT32_MAX), INT32_MAX);
    EXPECT_EQ(platform::AVIStreamSampleToTime(stream, INT32_MIN), INT32_MIN);
    EXPECT_EQ(platform::AVIStreamSampleToTime(stream, 0), 0);
    platform::AVIStreamRelease(stream);
    Write(BuildAvi(ThreeFrames()));
    ASSERT_EQ(Open(stream), platform::kAviOk);

    int32_t size = 0;
    // A null buffer asks for the size of the format alone. The buffer of 39 bytes below is one
    // short and is refused.
    ASSERT_EQ(platform::AVIStreamReadFormat(stream, 0, nullptr, size), platform::kAviOk);
    EXPECT_EQ(size, 40);
    uint8_t format[40];
    int32_t small = 39;
    EXPECT_EQ(platform::AVIStreamReadFormat(stream, 0, format, small), platform::kAviBufferSmall);

    PGETFRAME decoder = platform::AVIStreamGetFrameOpen(stream, 1);
    ASSERT_NE(decoder, nullptr);
    struct Case {
        int32_t sample;
        char frame;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {50, 3}, {-4, 1}};
    for (const Case& c : cases) {
        const BITMAPINFOHEADER* h = platform::AVIStreamGetFrame(decoder, c.sample);
        ASSERT_NE(h, nullptr) << c.sample;
        EXPECT_EQ(h->biWidth, 2);
        EXPECT_EQ(h->biHeight, 2);
        EXPECT_EQ(h->biBitCount, 24);
        EXPECT_EQ(h->biSizeImage, 16u);
        // 40 bytes of header and 16 of pixels. At 24 bits there is no colour table between them,
        // so the pixels start at offset 40.
        ASSERT_EQ(platform::AVIStreamFrameBytes(decoder), 56u);
        const char* pixels = reinterpret_cast<const char*>(h) + 40;
        EXPECT_EQ(std::string(pixels, 16), std::string(16, c.frame)) << c.sample;
    }
    platform::AVIStreamGetFrameClose(decoder);
    platform::AVIStreamRelease(stream);
}

TEST_F(VideoFileTest, TheVideoStreamIsFoundBehindOthersAndInsideGroups)
{
    SAviSpec s = ThreeFrames();
    s.audioFirst = true;
    s.grouped = true;
    // At 8 bits a row of 2 pixels is padded to 4 bytes, so a frame of two rows takes 8.
    s.bits = 8;
    s.palette = {0x00112233u, 0x00445566u};
    s.frames = {std::string(8, '\1'), std::string(), std::string(8, '\0')}; // the second is dropped
    Write(BuildAvi(s));
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(Open(stream), platform::kAviOk);
    PGETFRAME decoder = platform::AVIStreamGetFrameOpen(stream, 1);
    ASSERT_NE(decoder, nullptr);
    const BITMAPINFOHEADER* h = platform::AVIStreamGetFrame(decoder, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biClrUsed, 2u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(h);
    // 0x00112233 is stored low byte first, so 0x33 leads. Two entries of 4 bytes fill offsets 40
    // to 47, and the pixels begin at 48.
    EXPECT_EQ(bytes[40], 0x33) << "the colour table follows the header";
    EXPECT_EQ(bytes[48], 1) << "a dropped frame shows the one before it";
    platform::AVIStreamGetFrameClose(decoder);
    platform::AVIStreamRelease(stream);

    PAVISTREAM none = nullptr;
    // Stream numbers count within the asked type: the file has a sound stream too, but no second
    // video stream.
    EXPECT_EQ(platform::AVIStreamOpenFromFile(none, path_.c_str(), platform::kStreamTypeVideo, 1, 0),
              platform::kAviNoStream);
}

// Motion-JPEG frames come back as 24-bit bitmaps of their colours; a damaged frame or one of
// another size gives no frame (the others still decode); a stream of another codec opens
// without a decoder.
TEST_F(VideoFileTest, MotionJpegFramesAreDecodedAndOtherCodecsHaveNoDecoder)
{
    SAviSpec s;
    s.width = 16;
    s.height = 8;
    s.compression = 0x47504A4Du; // 'MJPG'
    const uint32_t colours[] = {0xC02010u, 0x10C020u, 0x2010C0u};
    for (uint32_t c : colours)
        s.frames.push_back(SolidJpeg(16, 8, c));
    // The first 40 bytes of a picture, then one 8 wide in a stream 16 wide, then plain text: three
    // different ways for a frame to fail.
    s.frames.push_back(SolidJpeg(16, 8, 0x808080u).substr(0, 40));
    s.frames.push_back(SolidJpeg(8, 8, 0xFFFFFFu));
    s.frames.push_back("not a picture");
    s.frames.push_back(SolidJpeg(16, 8, 0x404040u));
    Write(BuildAvi(s));
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(Open(stream), platform::kAviOk);
    PGETFRAME decoder = platform::AVIStreamGetFrameOpen(stream, 1);
    ASSERT_NE(decoder, nullptr);
    // JPEG is lossy, so a solid colour may come back a few steps off.
    auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
    for (int32_t f = 0; f < 3; ++f) {
        const BITMAPINFOHEADER* h = platform::AVIStreamGetFrame(decoder, f);
        ASSERT_NE(h, nullptr) << f;
        EXPECT_EQ(h->biWidth, 16);
        EXPECT_EQ(h->biHeight, 8);
        EXPECT_EQ(h->biBitCount, 24);
        EXPECT_EQ(h->biCompression, 0u);
        // A row is 16 * 3 = 48 bytes, already a multiple of 4, so there is no padding and the
        // block is 40 + 384 bytes.
        ASSERT_EQ(platform::AVIStreamFrameBytes(decoder), 40u + 16 * 3 * 8);
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(h) + 40;
        // The first and the last pixel, at offsets 0 and 381, so a picture filled just in part
        // would show.
        for (int i : {0, 16 * 3 * 8 - 3}) {
            // Pixels are stored blue, green, red. For 0xC02010 that is 0x10, 0x20, 0xC0.
            EXPECT_TRUE(near(pixels[i], int(colours[f] & 0xFF))) << f << " blue " << int(pixels[i]);
            EXPECT_TRUE(near(pixels[i + 1], int((colours[f] >> 8) & 0xFF))) << f << " green";
            EXPECT_TRUE(near(pixels[i + 2], int(colours[f] >> 16))) << f << " red";
        }
    }
    EXPECT_EQ(platform::AVIStreamGetFrame(decoder, 3), nullptr) << "cut short";
    EXPECT_EQ(platform::AVIStreamGetFrame(decoder, 4), nullptr) << "another size";
    EXPECT_EQ(platform::AVIStreamGetFrame(decoder, 5), nullptr) << "not a picture";
    EXPECT_NE(platform::AVIStreamGetFrame(decoder, 6), nullptr) << "a good frame after bad ones";
    // Going back to the start must work too, after failures and after later frames.
    EXPECT_NE(platform::AVIStreamGetFrame(decoder, 0), nullptr);
    platform::AVIStreamGetFrameClose(decoder);
    platform::AVIStreamRelease(stream);

    SAviSpec other = ThreeFrames();
    other.compression = 0x44495658u; // 'XVID'
    Write(BuildAvi(other));
    ASSERT_EQ(Open(stream), platform::kAviOk);
    EXPECT_EQ(platform::AVIStreamGetFrameOpen(stream, 1), nullptr);
    platform::AVIStreamRelease(stream);
}

TEST_F(VideoFileTest, ShortFramesAreNotDecoded)
{
    SAviSpec s = ThreeFrames();
    // One byte short of the 16 a frame needs. Unlike an empty frame, which repeats the one before,
    // this gives no frame, and its neighbours still decode.
    s.frames[1].resize(15);
    Write(BuildAvi(s));
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(Open(stream), platform::kAviOk);
    PGETFRAME decoder = platform::AVIStreamGetFrameOpen(stream, 1);
    ASSERT_NE(decoder, nullptr);
    EXPECT_NE(platform::AVIStreamGetFrame(decoder, 0), nullptr);
    EXPECT_EQ(platform::AVIStreamGetFrame(decoder, 1), nullptr);
    EXPECT_NE(platform::AVIStreamGetFrame(decoder, 2), nullptr);
    platform::AVIStreamGetFrameClose(decoder);
    platform::AVIStreamRelease(stream);
}

TEST_F(VideoFileTest, DamagedFilesDoNotOpen)
{
    const std::string good = BuildAvi(ThreeFrames());
    // Returns a copy of the good file with the 32-bit number at the given offset replaced, low
    // byte first: 20 becomes the bytes 20, 0, 0, 0.
    auto withSize = [&](size_t at, uint32_t size) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(size >> (8 * i));
        return bytes;
    };
    // A chunk is a four-letter name, a 4-byte size and its data, so a size lies 4 after the name.
    // A list's type follows its size, hence 8 back from "movi" to the start of that list.
    const size_t hdrlSize = good.find("LIST") + 4, strhSize = good.find("strh") + 4, moviList = good.find("movi") - 8;
    // The stream header's data starts 8 bytes after its name, and the rate lies 24 bytes into it.
    // Times are divided by the rate, so 0 cannot be accepted.
    const size_t rate = good.find("strh") + 8 + 24;
    SAviSpec bad = ThreeFrames();
    // A depth of 12 bits leaves the file's structure intact, so it opens and fails first at the
    // decoder.
    bad.bits = 12;
    struct Case {
        const char* what;
        std::string bytes;
        int32_t open;       // what opening answers
        bool decoder;       // whether a decoder can be had
    } cases[] = {
        {"empty", "", platform::kAviBadFormat, false},
        {"not RIFF", "RIFX" + good.substr(4), platform::kAviBadFormat, false},
        {"header list past its parent", withSize(hdrlSize, 0x7FFFFFF0u), platform::kAviBadFormat, false},
        {"short stream header", withSize(strhSize, 20), platform::kAviBadFormat, false},
        {"frame list past the end", withSize(moviList + 4, 0xFFFFFFFFu), platform::kAviBadFormat, false},
        {"rate 0", withSize(rate, 0), platform::kAviBadFormat, false},
        {"no frame list", good.substr(0, moviList), platform::kAviBadFormat, false},
        {"cut in a frame", good.substr(0, good.size() - 5), platform::kAviBadFormat, false},
        {"unknown depth", BuildAvi(bad), platform::kAviOk, false},
    };
    for (const Case& c : cases) {
        Write(c.bytes);
        PAVISTREAM stream = nullptr;
        EXPECT_EQ(Open(stream), c.open) << c.what;
        if (stream) {
            PGETFRAME decoder = platform::AVIStreamGetFrameOpen(stream, 1);
            EXPECT_EQ(decoder != nullptr, c.decoder) << c.what;
            // Also reached with a null decoder, as in the case of unknown depth, so closing has to
            // accept null.
            platform::AVIStreamGetFrameClose(decoder);
            platform::AVIStreamRelease(stream);
        } else {
            // A refused file must leave the stream null, so a case that expects success fails
            // here.
            EXPECT_EQ(c.open == platform::kAviOk, false) << c.what;
        }
    }
    // Every cut of a good file either opens or is refused; none reads out of bounds.
    for (size_t cut = 0; cut < good.size(); cut += 3) {
        Write(good.substr(0, cut));
        PAVISTREAM stream = nullptr;
        if (Open(stream) == platform::kAviOk) {
            PGETFRAME decoder = platform::AVIStreamGetFrameOpen(stream, 1);
            // Sample 2 is the last frame and lies furthest into the file. Its result is not
            // compared, since a cut file may rightly have no such frame.
            if (decoder)
                (void)platform::AVIStreamGetFrame(decoder, 2);
            platform::AVIStreamGetFrameClose(decoder);
            platform::AVIStreamRelease(stream);
        }
    }
    PAVISTREAM missing = nullptr;
    // A path that does not exist has its own answer, apart from the one for a file with bad
    // content.
    EXPECT_EQ(platform::AVIStreamOpenFromFile(missing, (path_ + ".none").c_str(), platform::kStreamTypeVideo, 0, 0),
              platform::kAviFileOpen);
}

} // namespace
