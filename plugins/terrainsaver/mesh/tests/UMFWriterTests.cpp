#include "plugins/terrainsaver/mesh/UMFWriter.h"

#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/tests/MeshLogTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace yqk;

class MeshUMFWriter : public MeshLogTest {};

// One level's worth of writes, as the level encoding makes them.
void UMFWriterLevel(UMFComprWriter& w, int32_t flips, int32_t spot)
{
    w.WriteManifoldFlag(0x100 | (flips & 1));  // only the low byte counts
    w.WriteFlipCount(flips);
    w.WriteVertexIndex(6, 10);
    w.WriteSpotIndex(spot, 5);
    w.WriteInt(77);
    w.WriteFlipIndex(flips, flips + 1);
}

// The collect pass writes nothing; the emit pass writes the header and the eleven tables and
// then, at each place, the bits a reader decodes there, interleaved with the plain integers.
TEST_F(MeshUMFWriter, TheEmitPassGivesAReaderEachSymbolWhereItOccurs)
{
    UMFPlugList plugs;
    UMFTriang triang;
    MemBitStream block;
    block.Reset(BitStream::kWrite);
    UMFComprWriter w;
    w.Bind(&plugs, &triang, &block);
    UMFHeader header;
    header.maxVertices = 9;
    header.levelCount = 3;
    const int32_t levels[3][2] = {{2, 4}, {0, 0}, {3, 1}};
    w.SetCollectPass(true);
    w.WriteHeader(header);
    for (const auto& l : levels)
        UMFWriterLevel(w, l[0], l[1]);
    w.Finish();
    EXPECT_EQ(block.Position(), 0);
    w.SetCollectPass(false);
    w.SetVerbose(true);
    w.WriteHeader(header);
    for (const auto& l : levels)
        UMFWriterLevel(w, l[0], l[1]);
    w.Finish();
    const std::string log = TakeLog();
    EXPECT_NE(log.find("compression field: spot index"), std::string::npos);
    // After "flip indices", the cost of the three split indices written plain.
    const std::string splitCost = "number of bits using WriteIndex: " + std::to_string(3 * BoundedCost(6, 10)) +
                                  "\nbits per symbol: " + std::to_string(BoundedCost(6, 10)) + "\n\n\n";
    const size_t flipTable = log.find("compression field: flip indices"), at = log.rfind(splitCost);
    ASSERT_NE(flipTable, std::string::npos);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GT(at, flipTable);

    block.Reset(BitStream::kRead);
    for (int32_t v : {9, 0, 0, 0, 3, 0, 70})
        EXPECT_EQ(block.ReadInt(), v);
    ArithChannelReader symbols[6], ranges[5];
    for (int i = 0; i < 6; ++i) {
        symbols[i].minFixed = true;
        symbols[i].maxFixed = i < 2;
        symbols[i].ReadHeader(block);
    }
    for (int i = 0; i < 5; ++i) {
        ranges[i].minFixed = true;
        ranges[i].adapt = i != UMFComprWriter::kSpotIndex;
        ranges[i].ReadHeader(block);
    }
    for (const auto& l : levels) {
        EXPECT_EQ(symbols[UMFComprWriter::kManifoldFlag].ReadNext(block), l[0] & 1);
        EXPECT_EQ(symbols[UMFComprWriter::kNumFlips].ReadNext(block), l[0]);
        EXPECT_EQ(block.ReadBounded(10), 6);
        EXPECT_EQ(ranges[UMFComprWriter::kSpotIndex].ReadNext(block, 5), l[1]);
        EXPECT_EQ(block.ReadInt(), 77);
        EXPECT_EQ(ranges[UMFComprWriter::kFlipIndices].ReadNext(block, l[0] + 1), l[0]);
    }
    EXPECT_EQ(block.Position(), block.End());
}

}  // namespace
