#include "plugins/terrainsaver/mesh/ArithChannel.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace yqk;

std::string ChannelBitText(const BitStream& s, int32_t from, int32_t to)
{
    std::string text;
    for (int32_t i = from; i < to; ++i)
        text += (s.Data()[i >> 3] >> (i & 7)) & 1 ? '1' : '0';
    return text;
}

size_t ChannelCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(MeshArithChannel, AnEmptyChannelWritesItsDefaultRangeAndTheTwoFinishingBits)
{
    ArithSymbolChannel channel;
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    channel.EncodeTable(s, nullptr);
    EXPECT_EQ(ChannelBitText(s, 0, s.Position()), "000000" "010000" "010000" "01");
}

TEST(MeshArithChannel, EqualValuesNeedOneSymbolAndCostNothingEach)
{
    ArithSymbolChannel channel;
    for (int i = 0; i < 100; ++i)
        channel.AddValue(5);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    channel.EncodeTable(s, nullptr);
    const int32_t afterHeader = s.Position();
    for (int i = 0; i < 100; ++i)
        channel.EmitNext(s);
    EXPECT_EQ(s.Position(), afterHeader);
    s.Reset(BitStream::kRead);
    EXPECT_EQ(s.ReadSignedInt(), 5);
    EXPECT_EQ(s.ReadInt(), 1);
    EXPECT_EQ(s.ReadInt(), 2);
}

struct ChannelCase {
    const char* name;
    std::vector<int32_t> symbols;      // the plain channel's values
    std::vector<int32_t> ranged;       // the bounded channel's values (min 0)
    std::vector<int32_t> bounds;
    bool adapt;
};

std::vector<ChannelCase> ChannelCases()
{
    std::mt19937 random(12);
    std::vector<ChannelCase> cases;
    cases.push_back({"short", {3, -1, 3, 3, 7}, {0, 1, 0, 2}, {1, 2, 3, 3}, true});
    ChannelCase rescaled{"rescaled", {}, {}, {}, true};  // the totals pass 16383 many times
    for (int i = 0; i < 6000; ++i) {
        rescaled.symbols.push_back(random() % 10 == 0 ? int32_t(random() % 300) : 42);
        const int32_t bound = 1 + int32_t(random() % 12);
        rescaled.bounds.push_back(bound);
        rescaled.ranged.push_back(int32_t(random() % uint32_t(bound)));
    }
    cases.push_back(rescaled);
    ChannelCase fixedModel{"still", {1, 2}, {}, {}, false};
    for (int i = 0; i < 500; ++i) {
        fixedModel.bounds.push_back(1 + i % 9);
        fixedModel.ranged.push_back(i % (1 + i % 9));
    }
    cases.push_back(fixedModel);
    return cases;
}

TEST(MeshArithChannel, ReadersInterleavedWithOtherReadsGetEveryValueBack)
{
    for (const ChannelCase& c : ChannelCases()) {
        ArithSymbolChannel plain;
        for (int32_t v : c.symbols)
            plain.AddValue(v);
        ArithRangeChannel ranged;
        ranged.adapt = c.adapt;
        ranged.minFixed = true;  // min 0, the alphabet from the values
        for (size_t i = 0; i < c.ranged.size(); ++i)
            ranged.AddValue(c.ranged[i], c.bounds[i]);

        MemBitStream s;
        s.Reset(BitStream::kWrite);
        plain.EncodeTable(s, nullptr);
        ranged.EncodeTable(s, nullptr);
        const size_t n = std::max(c.symbols.size(), c.ranged.size());
        for (size_t i = 0; i < n; ++i) {
            s.WriteBits(uint32_t(i & 7), 3);
            if (i < c.symbols.size())
                plain.EmitNext(s);
            if (i < c.ranged.size())
                ranged.EmitNext(s);
        }
        s.Reset(BitStream::kRead);

        ArithChannelReader plainReader;
        ArithChannelReader rangedReader;
        rangedReader.minFixed = true;
        rangedReader.adapt = c.adapt;
        plainReader.ReadHeader(s);
        rangedReader.ReadHeader(s);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(s.ReadBits(3), uint32_t(i & 7)) << c.name << " " << i;
            if (i < c.symbols.size())
                ASSERT_EQ(plainReader.ReadNext(s), c.symbols[i]) << c.name << " " << i;
            if (i < c.ranged.size())
                ASSERT_EQ(rangedReader.ReadNext(s, c.bounds[i]), c.ranged[i]) << c.name << " " << i;
        }
        EXPECT_EQ(s.Position(), s.End()) << c.name;
    }
}

TEST(MeshArithChannel, EmittingEveryValueCopiesExactlyTheCodeBits)
{
    for (const ChannelCase& c : ChannelCases()) {
        ArithSymbolChannel channel;
        for (int32_t v : c.symbols)
            channel.AddValue(v);
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        channel.EncodeTable(s, nullptr);
        for (size_t i = 0; i < c.symbols.size(); ++i)
            channel.EmitNext(s);
        const int32_t end = s.Position();
        s.Reset(BitStream::kRead);
        s.ReadSignedInt();
        s.ReadInt();
        const int32_t bits = s.ReadInt();
        EXPECT_EQ(end - s.Position(), bits) << c.name;
    }
}

TEST(MeshArithChannel, TheReportListsTheTwentyMostFrequentSymbols)
{
    ArithSymbolChannel channel;
    channel.statistics = true;
    for (int v = 0; v < 25; ++v)
        for (int k = 0; k <= v; ++k)
            channel.AddValue(v);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    testing::internal::CaptureStderr();
    channel.EncodeTable(s, "flags");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("compression field: flags\n"), std::string::npos);
    EXPECT_NE(report.find("alphabet size: 25; number of symbols: 325\n"), std::string::npos);
    EXPECT_NE(report.find("printing biggest 20 symbols\n"), std::string::npos);
    EXPECT_EQ(ChannelCount(report, "\nsymbol: "), 20u);
    EXPECT_EQ(report.find("symbol: 4;"), std::string::npos);   // among the five rarest
    EXPECT_NE(report.find("symbol: 24; prob: "), std::string::npos);
    EXPECT_NE(report.find("end\n"), std::string::npos);

    testing::internal::CaptureStderr();
    ArithSymbolChannel quiet;
    quiet.AddValue(1);
    quiet.EncodeTable(s, "flags");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MeshArithChannel, TreeChannelsWriteTheirTableAndReport)
{
    IntervalTreeChannel channel;
    channel.statistics = true;
    const int32_t values[] = {0, 1000, 1000, 0, 1000};
    for (int32_t v : values)
        channel.Append(v);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    testing::internal::CaptureStderr();
    WriteTreeChannel(channel, s, "coords");
    for (int32_t v : values)
        channel.Code(s, v);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("compression field: coords\n"), std::string::npos);
    s.Reset(BitStream::kRead);
    IntervalSetCoder reader;
    reader.ReadHeader(s);
    for (int32_t v : values)
        EXPECT_EQ(reader.DecodeValue(s), v);
}

TEST(MeshArithChannel, AlphabetsTheCoderCannotHoldAreRefusedOnBothSides)
{
    testing::internal::CaptureStderr();
    ArithSymbolChannel wide;
    wide.AddValue(0);
    wide.AddValue(ArithModel::kMaxSymbols);
    MemBitStream out;
    out.Reset(BitStream::kWrite);
    EXPECT_THROW(wide.EncodeTable(out, nullptr), ErrorX);

    const struct {
        int32_t min, width;
    } headers[] = {{0, 0}, {0, ArithModel::kMaxSymbols + 1}, {5, 1 << 30}, {INT32_MAX - 1, 10}};
    for (const auto& h : headers) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        s.WriteSignedInt(h.min);
        s.WriteInt(h.width);
        s.WriteInt(16);
        s.Write32(0);
        s.Reset(BitStream::kRead);
        ArithChannelReader reader;
        try {
            reader.ReadHeader(s);
            ADD_FAILURE() << "width " << h.width << " was read";
        } catch (const ErrorX& e) {
            EXPECT_STREQ(e.What(), "File is corrupt");
        }
    }

    MemBitStream s;
    s.Reset(BitStream::kWrite);
    s.WriteSignedInt(0);
    s.WriteInt(4);
    s.WriteInt(0);
    s.Reset(BitStream::kRead);
    ArithChannelReader reader;
    reader.ReadHeader(s);
    EXPECT_THROW(reader.ReadNext(s, 0), ErrorX);
    testing::internal::GetCapturedStderr();
}

TEST(MeshArithChannel, AChannelCutShortEndsInAStreamError)
{
    ArithSymbolChannel channel;
    for (int i = 0; i < 300; ++i)
        channel.AddValue(i % 17);
    MemBitStream full;
    full.Reset(BitStream::kWrite);
    channel.EncodeTable(full, nullptr);
    for (int i = 0; i < 300; ++i)
        channel.EmitNext(full);
    const int32_t bits = full.Position();
    testing::internal::CaptureStderr();
    for (int32_t cut = 0; cut < bits; cut += 7) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        s.Put(full.Data(), 0, cut);
        s.Reset(BitStream::kRead);
        ArithChannelReader reader;
        try {
            reader.ReadHeader(s);
            for (int i = 0; i < 300; ++i)
                reader.ReadNext(s);
            ADD_FAILURE() << "cut at " << cut << " read whole";
        } catch (const BitStreamX&) {
        }
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
