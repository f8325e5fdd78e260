#include "plugins/terrainsaver/mesh/BitStream.h"

#include "plugins/terrainsaver/mesh/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// Quiets the diagnostic lines that every thrown error writes.
class BitStreamTest : public testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { logged_ = testing::internal::GetCapturedStderr(); }
    std::string logged_;
};

// The bits a stream holds, as a text of 0 and 1 in stream order.
std::string BitText(const BitStream& s, int32_t bits)
{
    std::string text;
    for (int32_t i = 0; i < bits; ++i)
        text += (s.Data()[i >> 3] >> (i & 7)) & 1 ? '1' : '0';
    return text;
}

std::string WrittenBits(void (*write)(BitStream&))
{
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    write(s);
    return BitText(s, s.Position());
}

template <class E>
std::string ThrownWhat(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& error) {
        return error.What();
    }
    return "(nothing thrown)";
}

TEST_F(BitStreamTest, IntegerCodesHaveTheirDocumentedBits)
{
    struct Case {
        int32_t value;
        const char* bits;  // stream order, least significant bit first
    } cases[] = {
        {0, "00000"},
        {1, "10000"},
        {2, "01000" "0"},
        {5, "11000" "10"},
        {2147483647, "11111" "111111111111111111111111111111"},
    };
    for (const Case& c : cases) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        s.WriteInt(c.value);
        EXPECT_EQ(BitText(s, s.Position()), c.bits) << c.value;
        s.Reset(BitStream::kRead);
        EXPECT_EQ(s.ReadInt(), c.value);
    }
    EXPECT_EQ(WrittenBits([](BitStream& s) { s.WriteShortInt(5); }), "1100" "10");
    EXPECT_EQ(WrittenBits([](BitStream& s) { s.WriteSignedInt(-2); }), "1" "01000" "0");
    EXPECT_EQ(WrittenBits([](BitStream& s) { s.WriteBits(0x12345678, 32); }).size(), 32u);
}

TEST_F(BitStreamTest, EveryEncodingRoundTripsAtEveryBitOffset)
{
    const int32_t ints[] = {0, 1, 2, 3, 1000, 65535, 1 << 30, 2147483647};
    const int32_t signedInts[] = {0, -1, 1, -2147483647, 2147483647, -300};
    for (int lead = 0; lead < 8; ++lead) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        s.WriteBits(0x5A, lead);
        for (int32_t v : ints)
            s.WriteInt(v);
        for (int32_t v : signedInts)
            s.WriteSignedInt(v);
        s.WriteShortInt(32767);
        s.WriteFloat(-1.5f);
        s.Write32(0xDEADBEEF);
        s.WriteString("terrain", true);
        s.WriteString("", false);
        s.Reset(BitStream::kRead);
        EXPECT_EQ(s.ReadBits(lead), 0x5Au & ((1u << lead) - 1));
        for (int32_t v : ints)
            EXPECT_EQ(s.ReadInt(), v) << "lead " << lead;
        for (int32_t v : signedInts)
            EXPECT_EQ(s.ReadSignedInt(), v) << "lead " << lead;
        EXPECT_EQ(s.ReadShortInt(), 32767);
        EXPECT_EQ(s.ReadFloat(), -1.5f);
        EXPECT_EQ(s.Read32(), 0xDEADBEEFu);
        CharArray text;
        s.ReadString(text, true);
        EXPECT_STREQ(text.Text(), "terrain");
        s.ReadString(text, false);
        EXPECT_STREQ(text.Text(), "");
        EXPECT_EQ(s.Position(), s.End());
    }
}

TEST_F(BitStreamTest, BoundedCodesTakeTheBisectionLengths)
{
    struct Case {
        int n;
        std::vector<int> bitsPerValue;
    } cases[] = {
        {0, {0}}, {1, {0}}, {2, {1, 1}}, {5, {2, 2, 2, 3, 3}}, {8, {3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        for (int v = 0; v < int(c.bitsPerValue.size()); ++v) {
            MemBitStream s;
            s.Reset(BitStream::kWrite);
            s.WriteBounded(v, c.n);
            EXPECT_EQ(s.Position(), c.bitsPerValue[size_t(v)]) << v << " of " << c.n;
            EXPECT_EQ(BoundedCost(v, c.n), c.bitsPerValue[size_t(v)]);
            s.Reset(BitStream::kRead);
            EXPECT_EQ(s.ReadBounded(c.n), c.n <= 1 ? 0 : v);
        }
    }
    for (int n : {3, 7, 100, 1000, 65537}) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        for (int v = 0; v < n; v += 1 + n / 50)
            s.WriteBounded(v, n);
        s.Reset(BitStream::kRead);
        for (int v = 0; v < n; v += 1 + n / 50)
            ASSERT_EQ(s.ReadBounded(n), v) << n;
    }
}

TEST_F(BitStreamTest, AMemoryStreamReadsBackExactlyWhatWasWritten)
{
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    s.WriteBits(0x1ABC, 13);
    s.Reset(BitStream::kRead);
    EXPECT_EQ(s.Limit(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(s.ReadBit(), (0x1ABCu >> i) & 1);
    EXPECT_EQ(ThrownWhat<BitStreamX>([&] { s.ReadBit(); }), "unexpected eof");
    EXPECT_EQ(ThrownWhat<BitStreamX>([&] { s.Reset(13); }), "Reset: Invalid mode");
    EXPECT_EQ(ThrownWhat<BitStreamX>([&] { s.Get(nullptr, 0, -1); }), "Get: Invalid parameter");
}

TEST_F(BitStreamTest, ResetFollowsTheModeTable)
{
    MemBitStream s;
    EXPECT_EQ(s.Mode(), BitStream::kIdle);
    s.Skip(20);  // idle: bits left for later
    s.Reset(BitStream::kRead);
    EXPECT_EQ(s.End(), 20);
    EXPECT_EQ(s.Limit(), BitStream::kUnlimited);
    s.Reset(BitStream::kIdle);  // from read: kept
    EXPECT_EQ(s.End(), 20);
    s.Reset(BitStream::kWrite);
    EXPECT_EQ(s.End(), 0);
    EXPECT_EQ(s.Limit(), 0);
    s.WriteBits(3, 9);
    s.Reset(BitStream::kIdle);
    EXPECT_EQ(s.End(), 9);
    EXPECT_EQ(s.Limit(), 9);
    EXPECT_EQ(s.Position(), 0);
}

TEST_F(BitStreamTest, StringsAreCheckedBeforeTheirBytesAreRead)
{
    {
        // Length 5, then only two bytes.
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        s.WriteInt(5);
        s.WriteBits('a', 8);
        s.WriteBits('b', 8);
        s.Reset(BitStream::kRead);
        CharArray text;
        EXPECT_EQ(ThrownWhat<ErrorX>([&] { s.ReadString(text, false); }), "invalid string length");
        EXPECT_EQ(s.Position(), 7) << "no byte of the text may be read";
    }
    {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        s.WriteInt(3);
        s.WriteBits('a', 8);
        s.WriteBits(0, 8);
        s.WriteBits('c', 8);
        s.Reset(BitStream::kRead);
        CharArray text;
        EXPECT_EQ(ThrownWhat<ErrorX>([&] { s.ReadString(text, false); }), "NULL in the middle of string");
    }
    {
        // An absurd length on a stream of unlimited length fails at the data's end.
        MemBitStream s;
        s.WriteInt(100000000);
        s.WriteBits('x', 8);
        s.Reset(BitStream::kRead);
        EXPECT_EQ(s.Limit(), BitStream::kUnlimited);
        CharArray text;
        EXPECT_EQ(ThrownWhat<BitStreamX>([&] { s.ReadString(text, false); }), "unexpected eof");
    }
    EXPECT_EQ(WrittenBits([](BitStream& s) { s.WriteString("", true); }), "00000" "000");
    EXPECT_EQ(WrittenBits([](BitStream& s) { s.WriteString(nullptr, false); }), "00000");
}

// A record of every encoding, cut at every length: each cut fails with an error, never a crash.
TEST_F(BitStreamTest, ACutRecordFailsWithAnErrorAtEveryLength)
{
    MemBitStream full;
    full.Reset(BitStream::kWrite);
    full.WriteInt(123456);
    full.WriteSignedInt(-77);
    full.WriteBounded(4, 5);
    full.WriteString("heightfield", true);
    full.WriteShortInt(900);
    full.Write32(0xCAFEF00D);
    const int32_t bits = full.Position();
    full.Reset(BitStream::kRead);
    for (int32_t cut = 0; cut <= bits; ++cut) {
        MemBitStream s;
        s.AttachForReading(full, cut);
        CharArray text;
        bool failed = false;
        try {
            s.ReadInt();
            s.ReadSignedInt();
            s.ReadBounded(5);
            s.ReadString(text, true);
            s.ReadShortInt();
            s.Read32();
        } catch (const ErrorX&) {
            failed = true;
        }
        EXPECT_EQ(failed, cut < bits) << "cut at " << cut;
    }
}

// The bit copies against a bit-by-bit reference, for every pair of alignments and lengths around
// the word steps, into and out of buffers of exactly the bytes needed.
TEST_F(BitStreamTest, BulkCopiesMatchBitByBitCopiesAtEveryAlignment)
{
    std::mt19937 random(7);
    for (int srcBit = 0; srcBit < 8; ++srcBit) {
        for (int dstBit = 0; dstBit < 8; ++dstBit) {
            for (int n : {0, 1, 7, 8, 9, 63, 64, 65, 71, 72, 73, 200}) {
                const size_t srcBytes = size_t(srcBit + n + 7) / 8;
                const size_t dstBytes = size_t(dstBit + n + 7) / 8;
                std::unique_ptr<uint8_t[]> src(new uint8_t[srcBytes ? srcBytes : 1]);
                std::unique_ptr<uint8_t[]> dst(new uint8_t[dstBytes ? dstBytes : 1]);
                std::unique_ptr<uint8_t[]> expected(new uint8_t[dstBytes ? dstBytes : 1]);
                for (size_t i = 0; i < srcBytes; ++i)
                    src[i] = uint8_t(random());
                for (size_t i = 0; i < dstBytes; ++i)
                    dst[i] = expected[i] = uint8_t(random());
                for (int i = 0; i < n; ++i)
                    StoreBits(expected.get(), dstBit + i, LoadBits(src.get(), srcBit + i, 1), 1);
                CopyBits(dst.get(), dstBit, src.get(), srcBit, n);
                ASSERT_EQ(memcmp(dst.get(), expected.get(), dstBytes), 0)
                    << "src bit " << srcBit << ", dst bit " << dstBit << ", " << n << " bits";
            }
        }
    }
}

TEST_F(BitStreamTest, PutAndGetMoveBlocksLargerThanTheBuffer)
{
    std::vector<uint8_t> payload(5000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 37 + 11);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    s.WriteBits(5, 3);
    s.Put(payload.data(), 4, 39000);
    s.Reset(BitStream::kRead);
    EXPECT_EQ(s.ReadBits(3), 5u);
    std::vector<uint8_t> back(payload.size(), 0);
    s.Get(back.data(), 4, 39000);
    for (int i = 4; i < 39004; ++i)
        ASSERT_EQ(LoadBits(back.data(), i, 1), LoadBits(payload.data(), i, 1)) << "bit " << i;
}

TEST_F(BitStreamTest, NullStreamAcceptsAnyWritingWithoutGrowing)
{
    NullBitStream s;
    s.Reset(BitStream::kWrite);
    const int32_t capacity = s.Capacity();
    std::vector<uint8_t> block(4096, 0xAB);
    for (int i = 0; i < 100; ++i) {
        s.WriteInt(i * 1000);
        s.Put(block.data(), 0, 32768);
    }
    EXPECT_EQ(s.Capacity(), capacity);
    s.Reset(BitStream::kRead);
    for (int i = 0; i < 1000; ++i)
        s.Read32();
}

TEST_F(BitStreamTest, ViewsRefuseToGrowAndPatchesLandInTheBuffer)
{
    MemBitStream source;
    source.Reset(BitStream::kWrite);
    source.Write32(0);
    source.Write32(0x11223344);
    source.PatchBits(4, 0xF, 4);
    source.Reset(BitStream::kRead);
    EXPECT_EQ(source.Read32(), 0xF0u);

    MemBitStream view;
    view.AttachForReading(source, 16);
    EXPECT_FALSE(view.Owns());
    EXPECT_EQ(view.ReadBits(16), 0x3344u);
    EXPECT_EQ(ThrownWhat<BitStreamX>([&] { view.ReadBit(); }), "unexpected eof");
    EXPECT_EQ(ThrownWhat<BitStreamX>([&] { view.Provide(100); }), "Provide: buffer too small");
    EXPECT_EQ(ThrownWhat<ErrorX>([&] { view.SetBufferBytes(1000); }), "reallocation of read-only memory");
    EXPECT_EQ(ThrownWhat<BitStreamX>([&] { view.AttachForReading(source, 64); }), "unexpected eof");

    MemBitStream owned;
    owned.Reset(BitStream::kWrite);
    uint8_t* bytes = owned.Provide(300);
    memset(bytes, 0x5C, 300);
    EXPECT_EQ(owned.Position(), 2400);
    EXPECT_EQ(ThrownWhat<BitStreamX>([&] { owned.PatchBits(owned.Capacity(), 1, 1); }),
              "PatchBits: Invalid parameter");
}

TEST_F(BitStreamTest, RawBitBufferErasesAndMovesItsPositions)
{
    BitBuffer buffer;
    buffer.InitBits(64);
    for (int i = 0; i < 40; ++i)
        StoreBits(buffer.data, i, uint32_t(i % 3 == 0), 1);
    buffer.end = 40;
    buffer.position = 12;
    buffer.EraseBits(10, 5);
    EXPECT_EQ(buffer.end, 35);
    EXPECT_EQ(buffer.position, 10) << "a position inside the erased range becomes the erase position";
    for (int i = 0; i < 35; ++i) {
        const int old = i < 10 ? i : i + 5;
        ASSERT_EQ(LoadBits(buffer.data, i, 1), uint32_t(old % 3 == 0)) << i;
    }
    BitBuffer copy;
    copy.CopyBitsFrom(buffer);
    EXPECT_EQ(copy.capacity, 40);
    EXPECT_EQ(copy.end, 35);
    uint8_t memory[4] = {};
    BitBuffer view;
    view.AdoptBits(memory, 32);
    EXPECT_EQ(ThrownWhat<ErrorX>([&] { view.ResizeBits(64); }), "reallocation of read-only memory");
}

TEST_F(BitStreamTest, FileStreamsWriteAndReadThroughSmallBuffers)
{
    std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
    {
        StdIOBitStream out(nullptr, &file);
        EXPECT_EQ(out.Mode(), BitStream::kWrite);
        for (int i = 0; i < 3000; ++i)
            out.WriteInt(i);
        out.WriteString("end", true);
        out.WriteBits(1, 3);  // a partial last byte, padded at destruction
    }
    const std::string bytes = file.str();
    EXPECT_GT(bytes.size(), 1024u);
    std::istringstream in(bytes, std::ios::binary);
    StdIOBitStream s(&in, nullptr);
    EXPECT_EQ(s.Mode(), BitStream::kRead);
    EXPECT_EQ(s.Limit(), int32_t(bytes.size() * 8)) << "the limit is the file size in bits";
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(s.ReadInt(), i);
    CharArray text;
    s.ReadString(text, true);
    EXPECT_STREQ(text.Text(), "end");
    EXPECT_EQ(s.ReadBits(3), 1u);
    EXPECT_EQ(s.ReadBits(5), 0u);
    EXPECT_EQ(ThrownWhat<BitStreamX>([&] { s.ReadBit(); }), "unexpected eof");

    std::istringstream again(bytes, std::ios::binary);
    StdIOBitStream nonBlocking(&again, nullptr);
    nonBlocking.SetBlocking(false);
    EXPECT_EQ(ThrownWhat<BitStreamX>([&] { nonBlocking.ReadBit(); }), "underflow in non-blocking code");
}

TEST_F(BitStreamTest, HeldFileStreamsKeepEverythingForPatching)
{
    std::ostringstream file(std::ios::binary);
    {
        StdIOBitStream out(nullptr, &file);
        out.SetHold(true);
        out.Write32(0);
        for (int i = 0; i < 5000; ++i)
            out.WriteBits(uint32_t(i), 8);
        out.PatchBits(0, 0xA1B2C3D4, 32);
        EXPECT_EQ(file.str().size(), 0u) << "nothing leaves a held buffer";
        out.SetHold(false);
        out.Flush();
    }
    const std::string bytes = file.str();
    ASSERT_EQ(bytes.size(), 5004u);
    EXPECT_EQ(uint8_t(bytes[0]), 0xD4);
    EXPECT_EQ(uint8_t(bytes[3]), 0xA1);
    EXPECT_EQ(uint8_t(bytes[5003]), uint8_t(4999));
}

}  // namespace
