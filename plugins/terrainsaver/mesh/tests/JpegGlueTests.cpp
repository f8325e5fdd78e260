/*
 * Checks the layer between pictures, bit streams and libjpeg. For writing, a Picture is wrapped in
 * a SnapPixelSource, compressed, and handed in buffers to a sink derived from virt_dest_mgr; for
 * reading, a stdio file is turned back into a Picture, or into null on failure. The helpers encode
 * into a memory stream and decode through an in-memory file. A compress object has to be created,
 * given its destination and then its image settings before compression starts, and several tests
 * walk through those steps by hand.
 */
#include "plugins/terrainsaver/mesh/JpegGlue.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// A picture whose rows get brighter from row 0 up, with a hue that changes along x.
std::unique_ptr<Picture> JpegTestPicture(int32_t width, int32_t height, int32_t components)
{
    auto picture = std::make_unique<Picture>(width, height, 0, components);
    // Component 0 also grows with x, which gives the hue change. In a 40 by 30 picture the largest
    // value is 29 * 200 / 30 + 39 = 193 + 39 = 232, so nothing wraps; the 300 by 200 picture used
    // for the sink test does wrap at 256, which adds hard edges and so more output.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < components; ++c)
                picture->Row(y)[x * components + c] = uint8_t(y * 200 / height + (c == 0 ? x : 0));
    return picture;
}

// Appends the picture's JPEG bytes to a stream in write mode.
bool JpegWriteInto(BitStream& s, const Picture& picture, int32_t quality, bool progressive)
{
    // The sink holds on to the stream it is built with, so the bytes land at the stream's current
    // position, even inside a byte.
    jpeg_custom::bitstr_dest_mgr sink(s);
    return jpeg_custom::CompressJpeg(sink, jpeg_custom::SnapPixelSource(picture), quality, progressive);
}

std::vector<uint8_t> JpegEncode(const Picture& picture, int32_t quality, bool progressive, bool* written = nullptr)
{
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    const bool ok = JpegWriteInto(s, picture, quality, progressive);
    if (written)
        *written = ok;
    // The stream starts at bit 0 and receives whole bytes, so dividing the position by 8 loses
    // nothing. A refused picture gives an empty vector.
    return std::vector<uint8_t>(s.Data(), s.Data() + s.Position() / 8);
}

std::unique_ptr<Picture> JpegDecode(std::vector<uint8_t> bytes)
{
    // An empty buffer is answered here because opening a zero-sized memory file is not portable.
    // The vector is taken by value since fmemopen wants a pointer it may write to.
    if (bytes.empty())
        return nullptr;
    // The file reads straight from the vector's storage, so the vector has to live until fclose.
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    std::unique_ptr<Picture> picture(jpeg_custom::ReadJpegStdio(file));
    fclose(file);
    return picture;
}

double JpegRowMean(const Picture& p, int32_t y, int32_t channel)
{
    double sum = 0;
    for (int32_t x = 0; x < p.Width(); ++x)
        sum += p.Row(y)[x * p.BytesPerPixel() + channel];
    return sum / p.Width();
}

TEST(MeshJpegGlue, PicturesComeBackWithTheirRowOrder)
{
    for (int32_t components : {1, 3}) {
        for (bool progressive : {false, true}) {
            const auto picture = JpegTestPicture(40, 30, components);
            bool written = false;
            const std::vector<uint8_t> bytes = JpegEncode(*picture, 90, progressive, &written);
            ASSERT_TRUE(written);
            ASSERT_GE(bytes.size(), 4u);
            // 0xFF 0xD8 is the marker that starts a JPEG stream.
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1], 0xD8);
            const auto back = JpegDecode(bytes);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->Width(), 40);
            EXPECT_EQ(back->Height(), 30);
            EXPECT_EQ(back->BytesPerPixel(), components);
            // The last channel is compared: in colour it is free of the x term and so flat along a
            // row. A flipped picture would put a mean of about 193 where row 0 expects about 0,
            // far beyond the tolerance of 4 that lossy coding needs.
            for (int32_t y = 0; y < 30; y += 7)
                EXPECT_NEAR(JpegRowMean(*back, y, components - 1), JpegRowMean(*picture, y, components - 1), 4.0)
                    << "row " << y << " of " << components << " components";
        }
    }
}

TEST(MeshJpegGlue, OnlyGreyAndColourPicturesAreWritten)
{
    testing::internal::CaptureStderr();
    for (int32_t components : {2, 4}) {
        // Starts as true so that the check below proves the encoder reported the refusal. The
        // empty result shows that no header bytes were written before the component count was
        // rejected.
        bool written = true;
        const std::vector<uint8_t> bytes = JpegEncode(*JpegTestPicture(8, 8, components), 85, true, &written);
        EXPECT_FALSE(written);
        EXPECT_TRUE(bytes.empty());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Unknown: write jpeg: snap must have 1 or 3 comps"), std::string::npos);
}

TEST(MeshJpegGlue, TheScanScriptFollowsTheQuality)
{
    // The rows sit on both sides of the steps: quality 71 gives 13 scans and 70 gives 11, 41 still
    // gives 11 and 40 gives 9. The first scan leaves out more low bits as quality rises, from 2 to
    // 3 to 4. Grey needs fewer scans, having one component.
    const struct {
        int32_t quality, components, scans;
        int firstAl;  // the first (DC) scan's point transform
    } cases[] = {{71, 3, 13, 4}, {70, 3, 11, 3}, {41, 3, 11, 3}, {40, 3, 9, 2}, {90, 1, 6, 1}};
    for (const auto& c : cases) {
        jpeg_custom::CompressObject object;
        jpeg_custom::CreateCompress(object);
        object.cinfo.image_width = 16;
        object.cinfo.image_height = 16;
        object.cinfo.input_components = c.components;
        object.cinfo.in_color_space = c.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
        // The defaults must come before the script, because they set up the components and clear
        // any scan script.
        jpeg_set_defaults(&object.cinfo);
        object.quality = c.quality;
        jpeg_custom::SetProgressionScript(object);
        EXPECT_EQ(object.cinfo.num_scans, c.scans) << c.quality;
        EXPECT_EQ(object.cinfo.scan_info[0].Al, c.firstAl) << c.quality;
        EXPECT_EQ(object.cinfo.scan_info[0].Se, 0) << c.quality;
        if (c.components == 3) {
            const jpeg_scan_info& last = object.cinfo.scan_info[c.scans - 1];
            EXPECT_EQ(last.component_index[0], 0);  // Y's last refinement
            // Ah 1 with Al 0 means the scan adds the last missing bit, after which the
            // coefficients are complete.
            EXPECT_EQ(last.Ah, 1);
            EXPECT_EQ(last.Al, 0);
        }
        jpeg_destroy_compress(&object.cinfo);
    }
    // Every script is one libjpeg accepts.
    for (int32_t quality : {20, 60, 95}) {
        bool written = false;
        JpegEncode(*JpegTestPicture(24, 24, 3), quality, true, &written);
        EXPECT_TRUE(written) << quality;
    }
}

TEST(MeshJpegGlue, AScriptAfterTheStartIsALibraryError)
{
    testing::internal::CaptureStderr();
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    jpeg_custom::bitstr_dest_mgr sink(s);
    jpeg_custom::CompressObject object;
    jpeg_custom::CreateCompress(object);
    jpeg_custom::SetBitStreamDestination(object, sink);
    object.cinfo.image_width = 8;
    object.cinfo.image_height = 8;
    object.cinfo.input_components = 3;
    object.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&object.cinfo);
    // Starting moves the library past the state in which parameters may change, so the script call
    // below has to raise an error. That error arrives as an ErrorX instead of libjpeg's usual
    // exit.
    jpeg_start_compress(&object.cinfo, TRUE);
    try {
        jpeg_custom::SetProgressionScript(object);
        // Reached just when nothing was thrown; without it a silent success would pass the test.
        ADD_FAILURE() << "no error";
    } catch (const ErrorX& e) {
        EXPECT_STREQ(e.Where(), "JPEG lib");
    }
    testing::internal::GetCapturedStderr();
}

// Refuses the first write, to show that a sink's failure travels back out of the library as a
// false result.
class JpegRefusingSink : public jpeg_custom::virt_dest_mgr {
public:
    bool Write(const uint8_t*, int32_t) override { return false; }
    bool Flush() override { return true; }
};

// Records the size of each write and the number of flushes, and drops the bytes themselves.
class JpegCountingSink : public jpeg_custom::virt_dest_mgr {
public:
    bool Write(const uint8_t*, int32_t count) override
    {
        writes.push_back(count);
        return true;
    }
    bool Flush() override
    {
        ++flushes;
        return true;
    }
    std::vector<int32_t> writes;
    int flushes = 0;
};

TEST(MeshJpegGlue, SinksGetFullBuffersThenTheRestAndOneFlush)
{
    testing::internal::CaptureStderr();
    const auto picture = JpegTestPicture(300, 200, 3);
    {
        JpegRefusingSink sink;
        jpeg_custom::CompressObject object;
        jpeg_custom::CreateCompress(object);
        jpeg_custom::SetBitStreamDestination(object, sink);
        EXPECT_FALSE(jpeg_custom::WriteJpeg(object, jpeg_custom::SnapPixelSource(*picture), 85, false));
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Write to stream failed"), std::string::npos);

    JpegCountingSink sink;
    jpeg_custom::CompressObject object;
    jpeg_custom::CreateCompress(object);
    jpeg_custom::SetBitStreamDestination(object, sink);
    // Quality 100 makes the output longer than one buffer, so that at least one full write comes
    // before the remainder.
    ASSERT_TRUE(jpeg_custom::WriteJpeg(object, jpeg_custom::SnapPixelSource(*picture), 100, false));
    ASSERT_GE(sink.writes.size(), 2u);
    // Stops one short of the end, since the last write holds whatever is left and may be smaller
    // than 8192.
    for (size_t i = 0; i + 1 < sink.writes.size(); ++i)
        EXPECT_EQ(sink.writes[i], 8192);
    EXPECT_GT(sink.writes.back(), 0);
    EXPECT_EQ(sink.flushes, 1);
}

TEST(MeshJpegGlue, BytesAppendedAtAnOddBitPositionKeepTheirValues)
{
    const auto picture = JpegTestPicture(16, 16, 3);
    const std::vector<uint8_t> aligned = JpegEncode(*picture, 80, false);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    // Three bits in front put each following JPEG byte across a byte boundary of the stream. The
    // total must then be 3 + 8 times the aligned size, with no padding added.
    s.WriteBits(5, 3);
    ASSERT_TRUE(JpegWriteInto(s, *picture, 80, false));
    ASSERT_EQ(s.Position(), 3 + int32_t(aligned.size()) * 8);
    s.Reset(BitStream::kRead);
    EXPECT_EQ(s.ReadBits(3), 5u);
    for (size_t i = 0; i < aligned.size(); ++i)
        ASSERT_EQ(s.ReadBits(8), aligned[i]) << i;
}

TEST(MeshJpegGlue, UnreadableFilesGiveNoPicture)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(jpeg_custom::ReadJpegFile("/nonexistent/texture.jpg"), nullptr);
    EXPECT_EQ(jpeg_custom::ReadJpegStdio(nullptr), nullptr);
    // These bytes lack the JPEG start marker, so the library's error has to become a null picture.
    EXPECT_EQ(JpegDecode({'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}), nullptr);

    // A four-component file, written by the library itself.
    std::vector<uint8_t> cmyk;
    {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // The library allocates this buffer and leaves it to the caller, which is why the bytes
        // are copied out before free is called.
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = 8;
        cinfo.image_height = 8;
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        // One row is 8 pixels of 4 components, or 32 bytes; the same row is sent 8 times.
        std::vector<uint8_t> row(32, 100);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_compress(&cinfo);
        cmyk.assign(buffer, buffer + size);
        jpeg_destroy_compress(&cinfo);
        free(buffer);
    }
    EXPECT_EQ(JpegDecode(cmyk), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Can read only 1 or 3 component images"), std::string::npos);

    // Cut files: a picture or none, never a failure.
    testing::internal::CaptureStderr();
    const std::vector<uint8_t> bytes = JpegEncode(*JpegTestPicture(32, 32, 3), 85, true);
    // Steps of 37 bytes put cuts in the headers and in the scan data. The results are ignored: a
    // truncated file may decode partly, and the test fails just on an escaping exception or a
    // crash.
    for (size_t cut = 1; cut < bytes.size(); cut += 37)
        JpegDecode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
    testing::internal::GetCapturedStderr();
}

}  // namespace
