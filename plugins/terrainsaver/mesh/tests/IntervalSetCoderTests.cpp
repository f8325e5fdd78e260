/*
 * Checks the coder that stores a list of integers as a header followed by one code per value.
 * Build studies the values and may set up a tree of nodes that cut unused gaps out of the range;
 * WriteHeader stores that layout and EncodeValue uses it. A reader calls ReadHeader first and then
 * DecodeValue once per value, in the order of writing. The tests measure costs in bits, look at
 * the tree directly and feed in damaged headers.
 */
#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// The header size is also the bit position at which the first value starts, so the damage test can
// cut the stream anywhere inside the header.
struct IntervalWritten {
    int32_t headerBits;
    std::vector<int32_t> valueBits;  // the bits each value took
};

// Build must see the whole list before the header is written, since header and codes both depend
// on it. The stream is left rewound in read mode, ready for IntervalReadList.
IntervalWritten IntervalWriteList(const std::vector<int32_t>& values, MemBitStream& s)
{
    IntervalSetCoder coder;
    coder.Build(values.data(), int32_t(values.size()));
    s.Reset(BitStream::kWrite);
    coder.WriteHeader(s);
    IntervalWritten written{s.Position(), {}};
    for (int32_t v : values) {
        const int32_t before = s.Position();
        coder.EncodeValue(s, v);
        written.valueBits.push_back(s.Position() - before);
    }
    s.Reset(BitStream::kRead);
    return written;
}

// The number of values is not taken from the stream, so n must be the number written. A new coder
// is used so that decoding rests on the header alone.
std::vector<int32_t> IntervalReadList(MemBitStream& s, size_t n)
{
    IntervalSetCoder coder;
    coder.ReadHeader(s);
    std::vector<int32_t> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(coder.DecodeValue(s));
    return out;
}

TEST(MeshIntervalCoder, SmallRangesCostWhatTheirWidthNeeds)
{
    // The cost follows the distinct values left after cutting: in the third case 0 and 1000 span
    // 1001 integers, but without the gap just two remain, which one bit tells apart.
    struct Case {
        std::vector<int32_t> values;
        int32_t bitsPerValue;
    } cases[] = {
        {{7, 7, 7, 7}, 0},                 // one distinct value: width 1, no tree
        {{0, 1, 1, 0, 1}, 1},              // two values: no tree, one bit
        {{0, 1000, 1000, 0, 0, 1000}, 1},  // a node cuts out 1 .. 999
    };
    for (const Case& c : cases) {
        MemBitStream s;
        const IntervalWritten w = IntervalWriteList(c.values, s);
        for (int32_t bits : w.valueBits)
            EXPECT_EQ(bits, c.bitsPerValue) << c.values[1];
        EXPECT_EQ(IntervalReadList(s, c.values.size()), c.values);
    }

    IntervalSetCoder cut;
    const std::vector<int32_t> gap = {0, 1000, 1000, 0, 0, 1000};
    cut.Build(gap.data(), int32_t(gap.size()));
    ASSERT_NE(cut.Root(), nullptr);
    // The left part ends before leftEnd and the right part begins at rightStart, so 1 and 1000
    // leave out exactly 1 to 999.
    EXPECT_EQ(cut.Root()->leftEnd, 1);
    EXPECT_EQ(cut.Root()->rightStart, 1000);
}

TEST(MeshIntervalCoder, AnEmptyListWritesLoZeroAndWidthOne)
{
    IntervalSetCoder coder;
    coder.Build(nullptr, 0);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    coder.WriteHeader(s);
    std::string bits;
    // Bits are picked from the lowest bit of each byte upwards, so the string shows them in stream
    // order.
    for (int32_t i = 0; i < s.Position(); ++i)
        bits += (s.Data()[i >> 3] >> (i & 7)) & 1 ? '1' : '0';
    EXPECT_EQ(bits, "000000" "10000");  // sign, length 0; length 1
}

TEST(MeshIntervalCoder, ATiedMiddleMovesTheSplitToTheNearestChangeLeftFirst)
{
    // The middle falls inside the run of 5s; in the second round both sides reach a change and
    // the left one (between 3 and 5) wins.
    const std::vector<int32_t> values = {5, 9000, 1, 5, 3, 5};
    // Sorted, the list is 1, 3, 5, 5, 5, 9000. Splitting between 3 and 5 puts leftEnd one past 3,
    // at 4, and rightStart at 5; splitting after the 5s would have given 6 and 9000.
    IntervalSetCoder coder;
    coder.Build(values.data(), int32_t(values.size()));
    ASSERT_NE(coder.Root(), nullptr);
    EXPECT_EQ(coder.Root()->leftEnd, 4);
    EXPECT_EQ(coder.Root()->rightStart, 5);
    MemBitStream s;
    IntervalWriteList(values, s);
    EXPECT_EQ(IntervalReadList(s, values.size()), values);
}

TEST(MeshIntervalCoder, ANodeNoCheaperThanDirectCodingIsDropped)
{
    // Over [3, 6): direct 1 + 1 + 3 x 2 = 8 bits; the node cutting 4 .. 4 also costs 8.
    const std::vector<int32_t> values = {3, 5, 5, 5};
    IntervalSetCoder coder;
    // Build returns the cost in bits. On a tie direct coding wins, so no root remains.
    EXPECT_EQ(coder.Build(values.data(), int32_t(values.size())), 8);
    EXPECT_EQ(coder.Root(), nullptr);
}

TEST(MeshIntervalCoder, ListsRoundTripIncludingTheEndsOfTheIntegerRange)
{
    // A fixed seed gives the same lists on each run, so a failure can be repeated.
    std::mt19937 random(3);
    std::vector<std::vector<int32_t>> lists = {
        {INT32_MAX - 3, INT32_MAX, INT32_MAX - 1},
        {INT32_MIN + 1, INT32_MIN + 1, -1},
        {-5, -5, 12, 400000, 12},
    };
    std::vector<int32_t> clustered;
    // Four clusters 100000 apart, each from -3 to 3 around its centre, leave wide gaps for nodes
    // to cut at several depths.
    for (int i = 0; i < 5000; ++i)
        clustered.push_back(int32_t(random() % 4) * 100000 + int32_t(random() % 7) - 3);
    lists.push_back(clustered);
    std::vector<int32_t> spread;
    for (int i = 0; i < 3000; ++i)
        spread.push_back(int32_t(random() % 2000001) - 1000000);
    lists.push_back(spread);
    // Differences of two random grid values: a narrow, dense range whose values are coded from
    // a table of every value's code.
    std::vector<int32_t> dense;
    for (int i = 0; i < 4000; ++i)
        dense.push_back(int32_t(random() % 1024) - int32_t(random() % 1024));
    lists.push_back(dense);

    for (const std::vector<int32_t>& values : lists) {
        MemBitStream s;
        IntervalWriteList(values, s);
        EXPECT_EQ(IntervalReadList(s, values.size()), values) << values[0];
    }
}

TEST(MeshIntervalCoder, ARangeAHeaderCannotHoldIsRefused)
{
    testing::internal::CaptureStderr();
    // The range is half-open, so its width is the highest value minus the lowest plus 1. Here that
    // is 2^32 - 1, and for the second list 2^31 + 1; neither fits a signed 32-bit integer. The
    // list from INT32_MIN + 1 to -1 in the round-trip test has width 2^31 - 1, which just fits.
    const std::vector<int32_t> wide = {INT32_MIN + 1, INT32_MAX};
    const std::vector<int32_t> lowest = {INT32_MIN, 0};
    IntervalSetCoder coder;
    EXPECT_THROW(coder.Build(wide.data(), 2), ErrorX);
    EXPECT_THROW(coder.Build(lowest.data(), 2), ErrorX);
    testing::internal::GetCapturedStderr();
}

TEST(MeshIntervalCoder, DamagedHeadersEndInAStreamErrorOrDecodeWithinTheRange)
{
    testing::internal::CaptureStderr();
    // A header cut at every length.
    std::vector<int32_t> values;
    for (int i = 0; i < 200; ++i)
        values.push_back((i * 7919) % 3 * 50000 + i % 5);
    MemBitStream full;
    const IntervalWritten w = IntervalWriteList(values, full);
    for (int32_t cut = 0; cut < w.headerBits; ++cut) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        // Copies the first cut bits of the complete header. Even with one bit missing, reading
        // must throw instead of accepting a partial layout.
        s.Put(full.Data(), 0, cut);
        s.Reset(BitStream::kRead);
        IntervalSetCoder coder;
        EXPECT_THROW(coder.ReadHeader(s), BitStreamX) << cut;
    }
    // All ones: the widest range and a chain of left subtrees as deep as the bits allow.
    MemBitStream ones(1 << 20);
    ones.Reset(BitStream::kWrite);
    // Each call writes four bytes, so the loop fills 2^20 bytes with ones.
    for (int i = 0; i < (1 << 20) / 4; ++i)
        ones.Write32(0xffffffffu);
    ones.Reset(BitStream::kRead);
    IntervalSetCoder deep;
    EXPECT_THROW(deep.ReadHeader(ones), BitStreamX);
    // Random bits: whatever header comes out, values decode inside it or the stream runs out.
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        for (int i = 0; i < 64; ++i)
            s.Write32(uint32_t(random()));
        s.Reset(BitStream::kRead);
        IntervalSetCoder coder;
        // Random headers have two accepted outcomes: 50 values decode, or the stream ends with
        // BitStreamX. An exception of another type still fails the test.
        try {
            coder.ReadHeader(s);
            for (int i = 0; i < 50; ++i) {
                const int64_t v = coder.DecodeValue(s);
                // The check is made just for ranges whose width and upper end fit 32 bits. If Hi
                // is not above Lo there is no upper limit to test, so the lower one alone counts.
                if (coder.Hi() - coder.Lo() <= INT32_MAX && coder.Hi() <= INT32_MAX)
                    ASSERT_TRUE(v >= coder.Lo() && (v < coder.Hi() || coder.Hi() <= coder.Lo())) << v;
            }
        } catch (const BitStreamX&) {
        }
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
