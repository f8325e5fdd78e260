/*
 * Runs the typed reads and writes of CStream over a byte vector, so the tests can compare exact
 * bytes, the read position and the recorded error. The typed calls go through the overrides of
 * ReadBytes, WriteBytes and SkipBytes in CVectorStream. Writing appends at the end while reading
 * moves at_ from the start, so one stream can be filled and then read back without a rewind.
 */
#include "fulcrum/core/Stream.h"

#include "fulcrum/core/ResultCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A stream over a byte vector; reads past the end answer -39.
class CVectorStream : public CStream {
public:
    explicit CVectorStream(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}

    int32_t ReadBytes(uint32_t count, void* buffer) override
    {
        // at_ never passes the size, so this subtraction cannot wrap. The check comes before the
        // copy, so a refused read moves nothing: after a failed 4-byte read of three bytes, a
        // 2-byte read still gets the first two.
        if (bytes_.size() - at_ < count)
            return kErrEndOfFile;
        std::memcpy(buffer, bytes_.data() + at_, count);
        at_ += count;
        return 0;
    }
    int32_t WriteBytes(uint32_t count, const void* buffer) override
    {
        if (failWrites_)
            return kErrDiskFull;
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes_.insert(bytes_.end(), p, p + count);
        return 0;
    }
    int32_t SkipBytes(uint32_t count) override
    {
        if (bytes_.size() - at_ < count)
            return kErrEndOfFile;
        at_ += count;
        return 0;
    }
    // Lets a test set the construction error from outside the class.
    void Fail(int32_t code) { SetConstructErr(code); }

    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    bool failWrites_ = false;
};

TEST(Stream, NumbersAreWrittenBigEndianAndReadBack)
{
    CVectorStream s;
    ASSERT_EQ(s.Write8(char(0x81)), 0);
    ASSERT_EQ(s.Write16(int16_t(-2)), 0);
    ASSERT_EQ(s.Write32(0x01020304), 0);
    ASSERT_EQ(s.WriteReal(1.5f), 0);
    ASSERT_EQ(s.WriteString("abc"), 0);
    ASSERT_EQ(s.WriteString(""), 0);
    // -2 is stored as FF FE and 1.5f as its IEEE bits 3F C0 00 00. A string is a 16-bit count and
    // then its characters without a closing zero, so "abc" takes five bytes and "" takes two.
    EXPECT_EQ(s.bytes_, (std::vector<uint8_t>{0x81, 0xFF, 0xFE, 1, 2, 3, 4, 0x3F, 0xC0, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0}));

    unsigned char u8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    float real = 0;
    char text[8] = "zzz";
    ASSERT_EQ(s.Read8(u8), 0);
    ASSERT_EQ(s.Read16(i16), 0);
    ASSERT_EQ(s.Read32(i32), 0);
    ASSERT_EQ(s.ReadReal(real), 0);
    EXPECT_EQ(u8, 0x81);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(i32, 0x01020304);
    EXPECT_EQ(real, 1.5f);
    ASSERT_EQ(s.ReadString(text, sizeof text, false), 0);
    EXPECT_STREQ(text, "abc");
    ASSERT_EQ(s.ReadString(text, sizeof text, false), 0);
    EXPECT_STREQ(text, "");

    CVectorStream v({0, 0, 1, 2});
    uint32_t u32 = 0;
    ASSERT_EQ(v.Read32(u32), 0);
    EXPECT_EQ(u32, 258u);
}

TEST(Stream, ShortReadsKeepTheValueAndRecordTheError)
{
    CVectorStream s({1, 2, 3});
    int32_t v = 77;
    // Four bytes are wanted and three are there, so v must keep its 77.
    EXPECT_EQ(s.Read32(v), kErrEndOfFile);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(s.Err(), kErrEndOfFile);
    uint16_t w = 0;
    // The failed read consumed nothing, and a call that succeeds sets the last error back to 0.
    EXPECT_EQ(s.Read16(w), 0);
    EXPECT_EQ(w, 0x0102);
    EXPECT_EQ(s.Err(), 0);

    // Each stream keeps its own last error.
    CVectorStream other({9});
    EXPECT_EQ(other.Read16(w), kErrEndOfFile);
    EXPECT_EQ(s.Err(), 0);
    EXPECT_EQ(other.Err(), kErrEndOfFile);
}

TEST(Stream, StringsThatDoNotFitAreRefusedOrCut)
{
    // A count of 10, ten digits, then one byte that is not part of the string. The string ends at
    // 2 + 10 = 12, so a position of 13 would show that one byte too many was taken.
    auto tenChars = [] {
        std::vector<uint8_t> b{0, 10};
        for (char c : std::string("0123456789"))
            b.push_back(uint8_t(c));
        b.push_back(0x42);
        return CVectorStream(b);
    };
    struct Case {
        uint16_t size;
        bool truncate;
        int32_t result;
        const char* text;
        size_t endsAt;
    } cases[] = {
        {6, true, 0, "01234", 12},             // cut, and the stream is after the string
        {6, false, kErrEndOfFile, "", 2},       // refused: only the count was read
        {10, true, 0, "012345678", 12},        // no room for the zero: one character less
        {11, false, 0, "0123456789", 12},      // fits exactly
        {1, true, 0, "", 12},                  // room for the zero only
        {0, true, 0, nullptr, 12},             // no room at all: skipped, the buffer untouched
    };
    for (const Case& c : cases) {
        CVectorStream s = tenChars();
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(s.ReadString(buffer, c.size, c.truncate), c.result) << c.size;
        EXPECT_EQ(s.at_, c.endsAt) << c.size;
        if (c.text)
            EXPECT_STREQ(buffer, c.text) << c.size;
        else
            EXPECT_EQ(buffer[0], '#');
        // This holds for the refused case too: its count was read without trouble, so the code is
        // only in the return value and not in Err().
        EXPECT_EQ(s.Err(), 0) << c.size;
    }

    // A string cut short by the end of the data.
    CVectorStream shortData({0, 5, 'a', 'b'});
    char buffer[8];
    EXPECT_EQ(shortData.ReadString(buffer, sizeof buffer, true), kErrEndOfFile);
    EXPECT_EQ(shortData.Err(), kErrEndOfFile);
    // The count says 9. Two characters and the zero fill the buffer of 3, which leaves 7 to skip
    // with only 2 in the stream, so the skip fails after the text was already stored.
    CVectorStream cutShort({0, 9, 'a', 'b', 'c', 'd'});
    EXPECT_EQ(cutShort.ReadString(buffer, 3, true), kErrEndOfFile) << "the rest cannot be skipped";
    EXPECT_STREQ(buffer, "ab");
}

TEST(Stream, WriteFailuresAndOverlongStringsAreReported)
{
    CVectorStream s;
    s.failWrites_ = true;
    EXPECT_EQ(s.WriteString("abc"), kErrDiskFull);
    EXPECT_EQ(s.Err(), kErrDiskFull);
    EXPECT_EQ(s.Write32(1), kErrDiskFull);

    CVectorStream t;
    const std::string longText(65536, 'x');
    EXPECT_EQ(t.WriteString(longText.c_str()), kErrInvalidSize);
    EXPECT_TRUE(t.bytes_.empty()) << "a count modulo 65536 would leave stray characters";
    // 65535 characters is the longest string a 16-bit count can describe.
    ASSERT_EQ(t.WriteString(longText.substr(1).c_str()), 0);
    EXPECT_EQ(t.bytes_.size(), 2u + 65535u);
    ASSERT_EQ(t.WriteString(nullptr), 0);
}

TEST(Stream, ConstructionErrorsAreReported)
{
    CVectorStream s;
    EXPECT_TRUE(s.IsValid());
    EXPECT_EQ(s.ConstructErr(), 0);
    EXPECT_EQ(s.Get(), nullptr);
    s.Fail(kErrFileNotFound);
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.ConstructErr(), kErrFileNotFound);
    // A copy takes the construction error along, so it is as invalid as its source.
    CVectorStream copy(s);
    EXPECT_EQ(copy.ConstructErr(), kErrFileNotFound);
    s.Fail(0);
    EXPECT_TRUE(s.IsValid());
}

} // namespace
