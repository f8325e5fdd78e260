#include "plugins/terrainsaver/mesh/ArithCoder.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace yqk;

std::string ArithBitText(const BitStream& s, int32_t from, int32_t to)
{
    std::string text;
    for (int32_t i = from; i < to; ++i)
        text += (s.Data()[i >> 3] >> (i & 7)) & 1 ? '1' : '0';
    return text;
}

// A list of symbols, each with the limit it is coded below (0: the plain form).
struct ArithSymbolList {
    int32_t alphabet;
    std::vector<int32_t> symbols;
    std::vector<int32_t> limits;
};

// Codes the list with an adapting model into a fresh stream; answers the code length.
int32_t ArithEncodeList(const ArithSymbolList& list, MemBitStream& s)
{
    ArithModel model;
    model.Init(list.alphabet);
    ArithEncoder encoder;
    s.Reset(BitStream::kWrite);
    for (size_t i = 0; i < list.symbols.size(); ++i) {
        if (list.limits.empty() || list.limits[i] == 0)
            encoder.Encode(s, model, list.symbols[i]);
        else
            encoder.EncodeBelow(s, model, list.symbols[i], list.limits[i]);
        model.Update(list.symbols[i]);
    }
    encoder.Finish(s);
    const int32_t bits = s.Position();
    s.Reset(BitStream::kRead);
    return bits;
}

std::vector<int32_t> ArithDecodeList(const ArithSymbolList& list, MemBitStream& s, int32_t bits)
{
    ArithModel model;
    model.Init(list.alphabet);
    ArithDecoder decoder;
    decoder.Start(s, bits);
    std::vector<int32_t> out;
    for (size_t i = 0; i < list.symbols.size(); ++i) {
        const int32_t limit = list.limits.empty() ? 0 : list.limits[i];
        const int32_t symbol = limit == 0 ? decoder.DecodeSymbol(s, model) : decoder.DecodeSymbolBelow(s, model, limit);
        out.push_back(symbol);
        model.Update(symbol);
    }
    return out;
}

TEST(MeshArithModel, FreshModelCountsOneEachAndAnUpdateAddsTotalShiftedPlusOne)
{
    ArithModel model;
    model.Init(10);
    EXPECT_EQ(model.Total(), 10u);
    for (int32_t i = 0; i <= 10; ++i)
        EXPECT_EQ(model.Cumulative(i), uint32_t(10 - i));
    model.Update(3);
    EXPECT_EQ(model.Frequency(3), 2u);
    EXPECT_EQ(model.Total(), 11u);
    EXPECT_EQ(model.Cumulative(3), 8u);
    EXPECT_EQ(model.Cumulative(4), 6u);
}

TEST(MeshArithModel, RescalingPastTheLimitRoundsAndKeepsEverySeenSymbolAlive)
{
    ArithModel model;
    model.Init(3);
    while (model.Total() <= 16383) {
        const uint32_t before = model.Frequency(0);
        model.Update(0);
        if (model.Frequency(0) < before)
            break;  // rescaled
    }
    // Symbols 1 and 2 kept frequency 1: (1 + 64) >> 7 is 0, raised back to 1.
    EXPECT_EQ(model.Frequency(1), 1u);
    EXPECT_EQ(model.Frequency(2), 1u);
    EXPECT_LE(model.Total(), 16383u);
    EXPECT_EQ(model.Cumulative(0), model.Frequency(0) + 2);
    EXPECT_EQ(model.Cumulative(2), 1u);
}

TEST(MeshArithModel, FindAnswersTheSymbolWhoseIntervalHoldsTheTarget)
{
    ArithModel model;
    model.Init(4);
    model.Update(1);  // frequencies 1, 2, 1, 1: cumulative 5, 4, 2, 1, 0
    const int32_t expected[] = {3, 2, 1, 1, 0};
    for (uint32_t target = 0; target < 5; ++target)
        EXPECT_EQ(model.Find(target), expected[target]) << target;
    ArithModel single;
    single.Init(1);
    EXPECT_EQ(single.Find(0), 0);
}

TEST(MeshArithModel, AlphabetsOutsideThePrecisionAreRefused)
{
    testing::internal::CaptureStderr();
    ArithModel model;
    EXPECT_THROW(model.Init(0), ErrorX);
    EXPECT_THROW(model.Init(ArithModel::kMaxSymbols + 1), ErrorX);
    testing::internal::GetCapturedStderr();
    EXPECT_NO_THROW(model.Init(ArithModel::kMaxSymbols));
}

TEST(MeshArithEngine, AMiddleIntervalOwesAFollowBitThatTheNextBitCarries)
{
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    ArithEncoder encoder;
    encoder.low = 0x4000;
    encoder.width = 0x7fff;  // 0x4000 .. 0xbfff
    encoder.Normalize(s);
    EXPECT_EQ(encoder.pending, 1);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(encoder.low, 0u);
    EXPECT_EQ(encoder.width, 0xffffu);
    encoder.EmitBit(s, 0);
    EXPECT_EQ(ArithBitText(s, 0, s.Position()), "01");
    EXPECT_EQ(encoder.pending, 0);
}

TEST(MeshArithEngine, FinishingAnUntouchedEncoderWritesTwoBits)
{
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    ArithEncoder encoder;
    encoder.Finish(s);
    EXPECT_EQ(ArithBitText(s, 0, s.Position()), "01");
}

TEST(MeshArithEngine, ASingleSymbolAlphabetCostsNothingPerSymbol)
{
    ArithSymbolList list{1, std::vector<int32_t>(500, 0), {}};
    MemBitStream s;
    EXPECT_EQ(ArithEncodeList(list, s), 2);
    EXPECT_EQ(ArithDecodeList(list, s, 2), list.symbols);
}

TEST(MeshArithEngine, ListsComeBackExactlyAndTheDecoderReadsOnlyTheCode)
{
    std::mt19937 random(7);
    std::vector<ArithSymbolList> lists;
    lists.push_back({2, {0, 1, 1, 0, 1, 0, 0, 0}, {}});
    ArithSymbolList skewed{40, {}, {}};  // long enough to rescale several times
    for (int i = 0; i < 20000; ++i)
        skewed.symbols.push_back(random() % 8 == 0 ? int32_t(random() % 40) : 3);
    lists.push_back(skewed);
    ArithSymbolList wide{ArithModel::kMaxSymbols, {}, {}};
    for (int i = 0; i < 3000; ++i)
        wide.symbols.push_back(int32_t(random() % ArithModel::kMaxSymbols));
    lists.push_back(wide);
    ArithSymbolList bounded{20, {}, {}};  // each symbol below a limit of its own, some above n
    for (int i = 0; i < 5000; ++i) {
        const int32_t limit = 1 + int32_t(random() % 25);
        bounded.limits.push_back(limit);
        bounded.symbols.push_back(int32_t(random() % uint32_t(limit < 20 ? limit : 20)));
    }
    lists.push_back(bounded);

    for (const ArithSymbolList& list : lists) {
        MemBitStream s;
        const int32_t bits = ArithEncodeList(list, s);
        EXPECT_EQ(ArithDecodeList(list, s, bits), list.symbols) << "alphabet " << list.alphabet;
        EXPECT_LE(s.Position(), bits);
    }
}

TEST(MeshArithEngine, DamagedCodeDecodesSymbolsOfTheModelWithoutFailing)
{
    std::mt19937 random(11);
    MemBitStream s(4096);
    s.Reset(BitStream::kWrite);
    for (int i = 0; i < 4096 * 8 / 32; ++i)
        s.Write32(uint32_t(random()));
    const int32_t bits = s.Position();
    s.Reset(BitStream::kRead);
    ArithModel model;
    model.Init(37);
    ArithDecoder decoder;
    decoder.Start(s, bits);
    for (int i = 0; i < 20000; ++i) {  // runs past the code: zeros come in
        const int32_t limit = i % 3 == 0 ? 1 + i % 50 : 0;
        const int32_t symbol = limit ? decoder.DecodeSymbolBelow(s, model, limit) : decoder.DecodeSymbol(s, model);
        ASSERT_GE(symbol, 0);
        ASSERT_LT(symbol, limit ? std::min(limit, 37) : 37);
        ASSERT_LE(decoder.low + decoder.width, 0xffffu);
        model.Update(symbol);
    }
    testing::internal::CaptureStderr();
    EXPECT_THROW(decoder.DecodeSymbolBelow(s, model, 0), ErrorX);
    testing::internal::GetCapturedStderr();
}

}  // namespace
