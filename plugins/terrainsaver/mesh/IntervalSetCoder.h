// A coder of integer lists without probabilities: the range of the values is covered by a binary
// tree that cuts out gaps holding no value, chosen to need the fewest bits; the range and the tree
// go into a header, and each value is then its path through the tree followed by a binary
// subdivision of its leaf interval. Intervals are 64-bit so that ranges near the ends of int32
// cannot overflow their midpoints.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/RecordPool.h"

#include <cstdint>
#include <vector>

namespace yqk {

class BitStream;

class IntervalSetCoder {
public:
    // A node over [a, b) splits it into [a, leftEnd) and [rightStart, b); the values between
    // occur nowhere.
    struct Node {
        int64_t rightStart;
        int64_t leftEnd;
        Node* left;
        Node* right;
    };

    IntervalSetCoder();
    IntervalSetCoder(const IntervalSetCoder&) = delete;
    IntervalSetCoder& operator=(const IntervalSetCoder&) = delete;

    // Builds the range and tree for the list; answers the estimated bits of the tree and values.
    // Throws ErrorX for a range a header cannot hold (wider than 2^31 - 1 or starting at INT32_MIN).
    int64_t Build(const int32_t* values, int32_t count);
    // Writes the header of the list last built (or of an empty list).
    void WriteHeader(BitStream& stream);
    // Writes v, a value of the built list.
    void EncodeValue(BitStream& stream, int32_t v) const;

    void ReadHeader(BitStream& stream);
    int32_t DecodeValue(BitStream& stream) const;

    // The bits the subdivision code of v in [a, b) takes, and the code itself.
    static int BitsIn(int64_t v, int64_t a, int64_t b);
    static void EncodeIn(BitStream& stream, int64_t v, int64_t a, int64_t b);
    static int64_t DecodeIn(BitStream& stream, int64_t a, int64_t b);

    int64_t Lo() const { return lo_; }
    int64_t Hi() const { return hi_; }
    const Node* Root() const { return root_; }
    int64_t TotalBits() const { return totalBits_; }

    bool verbose = false;

private:
    void Clear_();
    int64_t BuildTree_(const int32_t* values, int32_t m, int64_t hi, Node** out);
    void EncodeTree_(BitStream& stream, const Node* node, int64_t a, int64_t b) const;
    // The subtree over [a, b) as EncodeTree_ wrote it.
    Node* DecodeTree_(BitStream& stream, int64_t a, int64_t b);
    Node* NewNode_();

    // The codes of every value of a narrow range, filled by Build: the bits (least significant
    // first) and their number, kNoCode for a code longer than a word.
    static constexpr uint8_t kNoCode = 0xFF;
    void BuildCodeTable_(int32_t count);
    std::vector<uint64_t> codeBits_;
    std::vector<uint8_t> codeLengths_;

    RecordPool pool_;
    int64_t lo_ = 0;
    int64_t hi_ = 1;
    Node* root_ = nullptr;
    DynArray<int32_t> work_;
    int64_t totalBits_ = 0;
};

// A value channel over the coder: values are appended in a first pass, then the table is written
// and each value coded in the same order.
class IntervalTreeChannel {
public:
    void Append(int32_t v) { values.Append(v); }
    // Builds and writes the table; with statistics and a label, prints the channel report.
    void WriteTable(BitStream& stream, const char* label);
    void Code(BitStream& stream, int32_t v) const { coder_.EncodeValue(stream, v); }
    int64_t TotalBits() const { return coder_.TotalBits(); }

    DynArray<int32_t> values;
    bool statistics = false;

private:
    IntervalSetCoder coder_;
};

}  // namespace yqk
