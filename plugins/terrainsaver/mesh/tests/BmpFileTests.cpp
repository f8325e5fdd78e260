#include "plugins/terrainsaver/mesh/BmpFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace yqk;

void BmpPut32_(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// An uncompressed file of width x height whose pixel (x, y) has bytes (x, y, 0x80 + i) for its
// first three channels; rows padded to four bytes, pixels at `offset`.
std::vector<uint8_t> BmpFixture_(int32_t width, int32_t height, uint16_t bits, uint32_t offset = 54)
{
    const size_t bpp = bits / 8, row = (size_t(width) * bpp + 3) & ~size_t(3);
    std::vector<uint8_t> b(offset + row * size_t(height), 0);
    b[0] = 'B';
    b[1] = 'M';
    BmpPut32_(b, 2, uint32_t(b.size()));
    BmpPut32_(b, 10, offset);
    BmpPut32_(b, 14, 40);
    BmpPut32_(b, 18, uint32_t(width));
    BmpPut32_(b, 22, uint32_t(height));
    b[26] = 1;
    b[28] = uint8_t(bits);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (size_t i = 0; i < bpp && i < 3; ++i)
                b[offset + size_t(y) * row + size_t(x) * bpp + i] = i == 0 ? uint8_t(x) : i == 1 ? uint8_t(y) : uint8_t(0x80 + x);
    return b;
}

struct BmpTempFile_ {
    explicit BmpTempFile_(const std::vector<uint8_t>& bytes)
    {
        char name[] = "/tmp/quarn_bmp_XXXXXX";
        const int fd = mkstemp(name);
        path = name;
        if (fd >= 0) {
            const ssize_t written = write(fd, bytes.data(), bytes.size());
            (void)written;
            close(fd);
        }
    }
    ~BmpTempFile_() { unlink(path.c_str()); }
    std::string path;
};

TEST(BmpFileTests, PixelsComeInFileOrderWithRedFirstAndPaddingSkipped)
{
    for (const int32_t width : {4, 3, 1}) {
        SCOPED_TRACE(width);
        const BmpTempFile_ file(BmpFixture_(width, 2, 24, 60));
        const auto p = ReadBmpFile(file.path.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Width(), width);
        EXPECT_EQ(p->Height(), 2);
        EXPECT_EQ(p->Stride(), width * 3);
        EXPECT_EQ(p->BytesPerPixel(), 3);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* px = p->Row(y) + x * 3;
                EXPECT_EQ(px[0], 0x80 + x);
                EXPECT_EQ(px[1], y);
                EXPECT_EQ(px[2], x);
            }
    }
    const BmpTempFile_ wide(BmpFixture_(2, 1, 32));
    const auto p32 = ReadBmpFile(wide.path.c_str());
    ASSERT_NE(p32, nullptr);
    EXPECT_EQ(p32->Row(0)[4], 1);  // 32-bit pixels stay as read
}

TEST(BmpFileTests, UnusableFilesGiveNone)
{
    EXPECT_EQ(ReadBmpFile(nullptr), nullptr);
    EXPECT_EQ(ReadBmpFile("/nonexistent/texture.bmp"), nullptr);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    for (const Case c : {Case{"8 bits", 28, 8}, Case{"12 bits", 28, 12}, Case{"rle", 30, 1},
             Case{"top-down", 22, uint32_t(-2)}, Case{"zero width", 18, 0}, Case{"huge width", 18, 0x7FFFFFFF},
             Case{"offset inside headers", 10, 20}, Case{"offset past the end", 10, 0xFFFFFFF0u}}) {
        std::vector<uint8_t> bytes = BmpFixture_(4, 2, 24);
        BmpPut32_(bytes, c.at, c.value);
        if (c.at == 28)
            bytes[29] = 0;
        const BmpTempFile_ file(bytes);
        EXPECT_EQ(ReadBmpFile(file.path.c_str()), nullptr) << c.what;
    }
    const std::vector<uint8_t> whole = BmpFixture_(3, 2, 24);
    for (size_t length = 0; length < whole.size(); ++length) {
        const BmpTempFile_ file(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(length)));
        EXPECT_EQ(ReadBmpFile(file.path.c_str()), nullptr) << length;
    }
}

}  // namespace
