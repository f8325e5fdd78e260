/*
 * Turns a list of integers into prefix codes in three ordered steps: Build counts symbols and
 * makes the tree, WriteHeader stores it, and Encode then writes one number per call. SymbolOf
 * serves both Build and Encode, so directBits and unsignedInput must not change between them. The
 * tree under root_ owns its nodes; leaves_ only points into it, indexed by symbol, so Encode finds
 * a code without a search. PrintStats measures from positions noted by WriteHeader, so it belongs
 * after the last Encode.
 */
#include "plugins/terrainsaver/mesh/HuffmanCoder.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <string>

namespace yqk {

namespace {

constexpr int32_t kHuffmanMinSymbols = 15;

// The build-time min-heap of nodes by frequency.
class HuffmanHeap_ {
public:
    ~HuffmanHeap_()
    {
        for (HuffmanNode* node : nodes_)
            delete node;  // only left over when a build failed part way
    }

    int32_t Count() const { return nodes_.count; }

    void Push(HuffmanNode* node)
    {
        nodes_.Append(node);
        int32_t i = nodes_.count - 1;
        while (i > 0) {
            const int32_t parent = (i - 1) / 2;
            if (!(nodes_[i]->frequency < nodes_[parent]->frequency))
                break;
            Swap_(i, parent);
            i = parent;
        }
    }

    // Needs at least one node in the heap. The last node fills the gap at the top, then sinks
    // below its rarer child until neither child is rarer than it.
    HuffmanNode* Pop()
    {
        HuffmanNode* top = nodes_[0];
        nodes_[0] = nodes_[nodes_.count - 1];
        --nodes_.count;
        int32_t i = 0;
        for (;;) {
            const int32_t left = 2 * i + 1;
            if (left >= nodes_.count)
                break;
            int32_t child = left;
            if (left + 1 < nodes_.count && nodes_[left + 1]->frequency < nodes_[left]->frequency)
                child = left + 1;
            if (!(nodes_[child]->frequency < nodes_[i]->frequency))
                break;
            Swap_(i, child);
            i = child;
        }
        return top;
    }

private:
    void Swap_(int32_t a, int32_t b)
    {
        HuffmanNode* t = nodes_[a];
        nodes_[a] = nodes_[b];
        nodes_[b] = t;
    }

    DynArray<HuffmanNode*> nodes_;
};

}  // namespace

// Zero is refused as well, because SymbolOf shifts by directBits - 1.
HuffmanCoder::HuffmanCoder(int32_t directBitsIn, bool verboseIn) : directBits(directBitsIn), verbose(verboseIn)
{
    // The header holds k in 4 bits.
    if (directBits < 1 || directBits > 15)
        throw ErrorX("HuffmanCoder", "direct bits out of range");
}

HuffmanCoder::~HuffmanCoder()
{
    FreeTree_(root_);
}

void HuffmanCoder::FreeTree_(HuffmanNode* node)
{
    if (!node)
        return;
    if (!node->leaf) {
        FreeTree_(node->left);
        FreeTree_(node->right);
    }
    delete node;
}

uint32_t HuffmanCoder::SymbolOf(int32_t v, uint32_t& extra, int& extraBits) const
{
    uint32_t u;
    // Signed input is interleaved so that small magnitudes stay small: 0, -1, 1, -2 become 0, 1,
    // 2, 3. Negating v + 1 instead of v keeps INT32_MIN from overflowing.
    if (unsignedInput)
        u = uint32_t(v);
    else
        u = v >= 0 ? uint32_t(v) * 2 : uint32_t(-(v + 1)) * 2 + 1;
    extra = 0;
    extraBits = 0;
    if (u < (uint32_t(1) << directBits))
        return u;
    // The top directBits bits of u pick the symbol and the d bits below them travel raw. With
    // directBits 4, v = 21 gives u = 42 (101010), d = 2, extra = 2 and symbol 2 * 8 + 10 = 26.
    const int d = BitLength(u) - directBits;
    extra = u & ((uint32_t(1) << d) - 1);
    extraBits = d;
    return (uint32_t(d) << (directBits - 1)) + (u >> d);
}

void HuffmanCoder::Build(const int32_t* values, int32_t count)
{
    // An empty list leaves expected at 0, which makes WriteHeader write a lone 0 bit.
    expected = count;
    if (count <= 0)
        return;

    DynArray<int32_t> histogram;
    histogram.Resize(kHuffmanMinSymbols);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t extra;
        int extraBits;
        const int32_t symbol = int32_t(SymbolOf(values[i], extra, extraBits));
        if (symbol >= histogram.count)
            histogram.Resize(symbol + 1);
        ++histogram[symbol];
    }
    symbolCount_ = histogram.count;

    leaves_.Resize(0);
    leaves_.Resize(symbolCount_);
    HuffmanHeap_ heap;
    for (int32_t s = 0; s < symbolCount_; ++s) {
        if (histogram[s] == 0)
            continue;
        HuffmanNode* leaf = new HuffmanNode;
        leaf->frequency = histogram[s];
        leaf->symbol = uint32_t(s);
        leaf->leaf = true;
        leaves_[s] = leaf;
        heap.Push(leaf);
    }
    // Joining the two rarest nodes puts rare symbols deepest. Frequencies 1, 2 and 5 join as 1 + 2
    // = 3, then 3 + 5 = 8, giving the codes 00, 01 and 1. The sums cannot overflow, as the root's
    // frequency is just count. A single distinct symbol skips the loop, so its leaf is the root
    // and has a code of length 0.
    while (heap.Count() > 1) {
        HuffmanNode* a = heap.Pop();
        HuffmanNode* b = heap.Pop();
        HuffmanNode* node = new HuffmanNode;
        node->left = a;
        node->right = b;
        node->frequency = a->frequency + b->frequency;
        heap.Push(node);
    }
    HuffmanNode* root = heap.Pop();
    if (root != root_)
        FreeTree_(root_);
    root_ = root;
    written = 0;
    AssignCodes_();
}

void HuffmanCoder::AssignCodes_()
{
    struct Visit {
        HuffmanNode* node;
        int32_t length;
        uint64_t code;
    };
    // A stack of its own replaces recursion, so a lopsided tree does not deepen the call stack.
    DynArray<Visit> stack;
    stack.Append({root_, 0, 0});
    while (stack.count > 0) {
        const Visit v = stack[--stack.count];
        if (v.node->leaf) {
            v.node->codeLength = v.length;
            v.node->code = v.code;
            continue;
        }
        stack.Append({v.node->right, v.length + 1, v.code * 2 + 1});
        stack.Append({v.node->left, v.length + 1, v.code * 2});
    }
}

void HuffmanCoder::WriteTree_(BitStream& stream, const HuffmanNode* node, int width) const
{
    // The right spine is walked in place; only left subtrees recurse.
    while (!node->leaf) {
        // Nodes go out parent first, then left, then right. Two leaves 3 and 5 under one root are
        // written as 1, 0, 3, 0, 5, which needs no node count to delimit it.
        stream.WriteBit(1);
        WriteTree_(stream, node->left, width);
        node = node->right;
    }
    stream.WriteBit(0);
    stream.WriteBits(node->symbol, width);
}

void HuffmanCoder::PrintLeaves_(const HuffmanNode* node) const
{
    if (!node->leaf) {
        PrintLeaves_(node->left);
        PrintLeaves_(node->right);
        return;
    }
    std::string code;
    for (int32_t i = node->codeLength - 1; i >= 0; --i)
        code += (node->code >> i) & 1 ? '1' : '0';
    STR() << "value: " << node->symbol << "; freq: " << node->frequency << "; code: " << code << endl;
}

void HuffmanCoder::WriteHeader(BitStream& stream)
{
    headerStart = stream.AbsolutePosition();
    if (expected == 0) {
        if (verbose)
            STR() << "huffman coder: empty stream" << endl;
        stream.WriteBit(0);
        return;
    }
    // Symbols run up to symbolCount_ - 1, so this width holds them all; with the minimum of 15
    // symbols it is 4 bits.
    const int width = BitLength(uint32_t(symbolCount_));
    stream.WriteBit(1);
    stream.WriteBits(uint32_t(directBits), 4);
    stream.WriteBits(uint32_t(width), 5);
    WriteTree_(stream, root_, width);
    dataStart = stream.AbsolutePosition();
    if (verbose) {
        STR() << "huffman coder: " << (dataStart - headerStart) << " bits for the header" << endl;
        PrintLeaves_(root_);
    }
}

void HuffmanCoder::Encode(BitStream& stream, int32_t v)
{
    uint32_t extra;
    int extraBits;
    const uint32_t symbol = SymbolOf(v, extra, extraBits);
    const HuffmanNode* leaf = Leaf(symbol);
    // The check is by symbol, not by value: with directBits 4, a list holding 21 also admits 20,
    // -21 and -22, which share symbol 26 and differ only in their extra bits.
    if (!leaf)
        throw ErrorX("HuffmanCoder", "number outside the built list");
    // The highest bit is the first step from the root, so the code goes out in the order a reader
    // descends the tree.
    for (int32_t i = leaf->codeLength - 1; i >= 0; --i)
        stream.WriteBit(uint32_t(leaf->code >> i) & 1);
    stream.WriteBits(extra, extraBits);
    if (++written > expected)
        STR() << "huffman coder: warning: wrote more numbers than originally intended" << endl;
}

void HuffmanCoder::PrintStats(BitStream& stream) const
{
    if (!verbose)
        return;
    const int64_t position = stream.AbsolutePosition();
    STR() << "huffman coder: input: " << int64_t(expected) * 32 << " bits; output: " << (position - headerStart)
          << " bits." << endl;
    // The guard avoids a division by zero, and WriteHeader does not set dataStart for an empty
    // list.
    if (expected != 0)
        STR() << "huffman coder: " << float(position - dataStart) / float(expected) << " bits per number." << endl;
}

}  // namespace yqk
