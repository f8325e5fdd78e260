/*
 * Checks the coder by comparing symbols and header bits with hand-worked ones, and by decoding its
 * output with a small independent reader. The write path is the same throughout: Build takes the
 * whole list to get code lengths, WriteHeader stores the tree, then Encode appends numbers to the
 * same stream. For round trips the stream is reset to read mode and the reader parses the header
 * before any number. The last tests cover the limits: very long codes, too many numbers and
 * numbers without a code.
 */
#include "plugins/terrainsaver/mesh/HuffmanCoder.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// Covers bits from up to but not including to, lowest bit of each byte first. A field therefore
// reads backwards: 3 in four bits shows as "1100".
std::string HuffmanBitText(const BitStream& s, int32_t from, int32_t to)
{
    std::string text;
    for (int32_t i = from; i < to; ++i)
        text += (s.Data()[i >> 3] >> (i & 7)) & 1 ? '1' : '0';
    return text;
}

// A reader of what the coder writes, to prove the header and the codes decode.
class HuffmanTestReader {
public:
    // The read order is the format: presence bit, 4 bits of k, 5 bits of leaf width, then the
    // tree. For an empty list root_ stays null, so Read must not be called.
    explicit HuffmanTestReader(BitStream& s) : s_(s)
    {
        present_ = s_.ReadBit() != 0;
        if (!present_)
            return;
        k_ = int(s_.ReadBits(4));
        width_ = int(s_.ReadBits(5));
        root_ = ReadTree_();
    }

    bool Present() const { return present_; }

    // Walks from the root, 1 going right and 0 left. A one-leaf tree consumes no code bits here.
    int32_t Read(bool unsignedInput = false)
    {
        const Node* node = root_.get();
        while (!node->leaf)
            node = s_.ReadBit() ? node->right.get() : node->left.get();
        uint32_t u = node->symbol;
        // Undoes the binning. With k = 3, symbol 9 gives d = 1 and top = 9 - 4 = 5; an extra bit
        // of 0 then yields 5 << 1 = 10, which unfolds to 5.
        if (u >= (1u << k_)) {
            const int d = int(u >> (k_ - 1)) - 1;
            const uint32_t top = u - (uint32_t(d) << (k_ - 1));
            u = (top << d) | s_.ReadBits(d);
        }
        if (unsignedInput)
            return int32_t(u);
        // Odd values are negatives: 5 becomes -3. Widening before the negation avoids unsigned
        // wraparound, so 0xffffffff gives INT32_MIN.
        return (u & 1) ? int32_t(-int64_t(u >> 1) - 1) : int32_t(u >> 1);
    }

private:
    struct Node {
        bool leaf = false;
        uint32_t symbol = 0;
        std::unique_ptr<Node> left, right;
    };

    // Preorder: a 1 bit is an inner node followed by its left and right subtrees, a 0 bit a leaf
    // followed by its symbol.
    std::unique_ptr<Node> ReadTree_()
    {
        auto node = std::make_unique<Node>();
        if (s_.ReadBit()) {
            node->left = ReadTree_();
            node->right = ReadTree_();
        } else {
            node->leaf = true;
            node->symbol = s_.ReadBits(width_);
        }
        return node;
    }

    BitStream& s_;
    bool present_ = false;
    int k_ = 0;
    int width_ = 0;
    std::unique_ptr<Node> root_;
};

TEST(MeshHuffmanCoder, NumbersFoldIntoDirectAndBinnedSymbols)
{
    struct Case {
        int32_t k, v;
        uint32_t symbol, extra;
        int extraBits;
    } cases[] = {
        {3, 5, 9, 0, 1},        // folds to 10: one extra bit
        {3, -3, 5, 0, 0},       // folds to 5: direct
        {3, 4, 8, 0, 1},        // 8 is the first binned value
        {3, 8, 12, 0, 2},       // 16: two extra bits
        {3, 14, 15, 0, 2},      // 28
        {4, 100, 44, 8, 4},     // 200 = 1100 1000
        {4, INT32_MIN, (28u << 3) + 15, 0x0fffffff, 28},
    };
    for (const Case& c : cases) {
        HuffmanCoder coder(c.k);
        uint32_t extra;
        int extraBits;
        EXPECT_EQ(coder.SymbolOf(c.v, extra, extraBits), c.symbol) << c.v;
        EXPECT_EQ(extra, c.extra) << c.v;
        EXPECT_EQ(extraBits, c.extraBits) << c.v;
    }
}

TEST(MeshHuffmanCoder, HeadersHaveTheirDocumentedBits)
{
    // The pieces of each string are presence, k, leaf width, tree, then the encoded numbers. In
    // the second row 5 folds to 10, which is symbol 9, written "1001".
    struct Case {
        std::vector<int32_t> values;
        const char* bits;  // header, then the numbers
    } cases[] = {
        {{}, "0"},
        // One value: a one-leaf tree; every number then costs only its extra bit.
        {{5, 5}, "1" "1100" "00100" "0" "1001" "0" "0"},
        // Equal frequencies: the node popped first (symbol 0) becomes the left child, code 0.
        {{0, 1}, "1" "1100" "00100" "1" "0" "0000" "0" "0100" "0" "1"},
        // Symbol 15 widens the leaves to 5 bits.
        {{14}, "1" "1100" "10100" "0" "11110" "00"},
    };
    for (const Case& c : cases) {
        HuffmanCoder coder(3);
        coder.Build(c.values.data(), int32_t(c.values.size()));
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        coder.WriteHeader(s);
        for (int32_t v : c.values)
            coder.Encode(s, v);
        EXPECT_EQ(HuffmanBitText(s, 0, s.Position()), c.bits) << c.values.size();
    }
}

TEST(MeshHuffmanCoder, ListsDecodeBackThroughTheWrittenTree)
{
    std::mt19937 random(9);
    std::vector<std::vector<int32_t>> lists;
    std::vector<int32_t> small;
    for (int i = 0; i < 4000; ++i)
        small.push_back(int32_t(random() % 9) - 4);
    lists.push_back(small);
    // The extremes fold to the two largest 32-bit values and so need the most extra bits; the
    // varying shift below spreads the rest over many magnitudes.
    std::vector<int32_t> wide = {INT32_MIN, INT32_MAX, 0, -1};
    for (int i = 0; i < 2000; ++i)
        wide.push_back(int32_t(random()) >> int(random() % 31));
    lists.push_back(wide);

    // The small list folds to 0..8, so k = 3 bins only the value 4, while k = 4 keeps them all
    // direct.
    for (int k : {3, 4}) {
        for (const std::vector<int32_t>& values : lists) {
            HuffmanCoder coder(k);
            coder.Build(values.data(), int32_t(values.size()));
            MemBitStream s;
            s.Reset(BitStream::kWrite);
            coder.WriteHeader(s);
            for (int32_t v : values)
                coder.Encode(s, v);
            s.Reset(BitStream::kRead);
            HuffmanTestReader reader(s);
            for (int32_t v : values)
                ASSERT_EQ(reader.Read(), v) << k;
        }
    }
}

TEST(MeshHuffmanCoder, CodesLongerThan32BitsStayDecodable)
{
    // Fibonacci frequencies over 34 symbols give a chain 33 levels deep.
    std::vector<int32_t> values;
    uint64_t a = 1, b = 1;
    for (int32_t symbol = 0; symbol < 34; ++symbol) {
        values.insert(values.end(), size_t(a), symbol);
        const uint64_t next = a + b;
        a = b;
        b = next;
    }
    // With k = 15 and no sign folding, values 0 to 33 are their own symbols, so the frequencies
    // reach the tree unchanged.
    HuffmanCoder coder(15);
    coder.unsignedInput = true;
    coder.Build(values.data(), int32_t(values.size()));
    // Symbols 0 and 1 both occur once and merge first, which puts them at the bottom of the chain.
    EXPECT_EQ(coder.Leaf(0)->codeLength, 33);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    coder.WriteHeader(s);
    const int32_t probes[] = {0, 1, 33, 2, 0};
    for (int32_t v : probes)
        coder.Encode(s, v);
    s.Reset(BitStream::kRead);
    HuffmanTestReader reader(s);
    for (int32_t v : probes)
        EXPECT_EQ(reader.Read(true), v);
}

// Build was given two numbers, so the first two Encode calls stay silent and the next two print
// one line each. Separate captures tell the pairs apart.
TEST(MeshHuffmanCoder, EachNumberBeyondTheBuiltListPrintsTheWarning)
{
    const std::vector<int32_t> values = {1, 2};
    HuffmanCoder coder(4);
    coder.Build(values.data(), 2);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    coder.WriteHeader(s);
    testing::internal::CaptureStderr();
    coder.Encode(s, 1);
    coder.Encode(s, 2);
    const std::string quiet = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    coder.Encode(s, 1);
    coder.Encode(s, 2);
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet, "");
    const std::string line = "huffman coder: warning: wrote more numbers than originally intended\n";
    EXPECT_EQ(warned, line + line);
}

TEST(MeshHuffmanCoder, ANumberWithoutACodeIsRefused)
{
    const std::vector<int32_t> values = {1, 2};
    HuffmanCoder coder(4);
    coder.Build(values.data(), 2);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    testing::internal::CaptureStderr();
    // 7 folds to 14, a direct symbol for k = 4, but the tree holds only symbols 2 and 4.
    EXPECT_THROW(coder.Encode(s, 7), ErrorX);
    EXPECT_THROW(HuffmanCoder(0), ErrorX);
    testing::internal::GetCapturedStderr();
}

}  // namespace
