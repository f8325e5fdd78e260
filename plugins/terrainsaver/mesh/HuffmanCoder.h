// A two-pass Huffman coder of signed 32-bit integers: the whole list is given first, a code is
// built over small symbols (values below 2^k are their own symbols, larger ones are binned by bit
// length with their low bits sent raw), the code tree goes into the stream as a header, and the
// numbers follow one by one. Writing only.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>

namespace yqk {

class BitStream;

struct HuffmanNode {
    int32_t frequency = 0;
    uint32_t symbol = 0;
    HuffmanNode* left = nullptr;  // internal nodes own their children
    HuffmanNode* right = nullptr;
    bool leaf = false;
    // Leaves after code assignment. A path longer than 64 bits would need more than 2^31 numbers.
    int32_t codeLength = 0;
    uint64_t code = 0;  // the path from the root, left = 0, in the low codeLength bits
};

class HuffmanCoder {
public:
    explicit HuffmanCoder(int32_t directBits = 4, bool verbose = false);
    HuffmanCoder(const HuffmanCoder&) = delete;
    HuffmanCoder& operator=(const HuffmanCoder&) = delete;
    ~HuffmanCoder();

    // The symbol of v and the extra bits that follow its code (their count in extraBits).
    uint32_t SymbolOf(int32_t v, uint32_t& extra, int& extraBits) const;

    void Build(const int32_t* values, int32_t count);
    void WriteHeader(BitStream& stream);
    // Writes v, which must be a number of the built list (else ErrorX).
    void Encode(BitStream& stream, int32_t v);
    void PrintStats(BitStream& stream) const;

    const HuffmanNode* Root() const { return root_; }
    const HuffmanNode* Leaf(uint32_t symbol) const { return symbol < uint32_t(leaves_.count) ? leaves_[int32_t(symbol)] : nullptr; }
    int32_t SymbolCount() const { return symbolCount_; }

    int32_t directBits;
    int32_t written = 0;
    int32_t expected = 0;
    int64_t headerStart = -1;
    int64_t dataStart = -1;
    bool verbose;
    bool unsignedInput = false;

private:
    static void FreeTree_(HuffmanNode* node);
    void AssignCodes_();
    void WriteTree_(BitStream& stream, const HuffmanNode* node, int width) const;
    void PrintLeaves_(const HuffmanNode* node) const;

    HuffmanNode* root_ = nullptr;
    DynArray<HuffmanNode*> leaves_;
    int32_t symbolCount_ = 0;
};

}  // namespace yqk
