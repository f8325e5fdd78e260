#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"

#include "plugins/terrainsaver/mesh/ArithChannel.h"
#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <algorithm>

namespace yqk {

namespace {

constexpr int32_t kIntervalNodesPerBlock = 256;

// A subtree still to be read: its node slot and interval.
struct IntervalPendingTree_ {
    IntervalSetCoder::Node** slot;
    int64_t a;
    int64_t b;
};

constexpr int64_t kIntervalTableRange = 1 << 16;

// Gathers single bits and writes them 32 at a time: a value's path and subdivision are written
// in a few words instead of bit by bit.
class IntervalBitWriter_ {
public:
    explicit IntervalBitWriter_(BitStream& stream) : stream_(stream) {}
    void Put(bool bit)
    {
        bits_ |= uint32_t(bit) << count_;
        if (++count_ == 32) {
            stream_.WriteBits(bits_, 32);
            bits_ = 0;
            count_ = 0;
        }
    }
    void Flush()
    {
        stream_.WriteBits(bits_, count_);
        bits_ = 0;
        count_ = 0;
    }
private:
    BitStream& stream_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

// The sum of BitsIn(v, a, b) over the sorted values in [first, last), all inside [a, b): every
// value pays one bit for each halving of [a, b) that holds it, so the halvings are walked once
// with the values split among them instead of walking the halvings once per value.
int64_t IntervalSumBitsIn_(const int32_t* first, const int32_t* last, int64_t a, int64_t b)
{
    if (first == last || a + 1 >= b)
        return 0;
    const int64_t mid = (a + b) >> 1;
    const int32_t* split = std::lower_bound(first, last, mid, [](int32_t v, int64_t m) { return v < m; });
    return (last - first) + IntervalSumBitsIn_(first, split, a, mid) + IntervalSumBitsIn_(split, last, mid, b);
}

// Sorts the values ascending: by counting when their range is narrow beside their number (the
// coordinate differences of a mesh), else by comparison.
void IntervalSort_(int32_t* values, int32_t count)
{
    if (count <= 0)
        return;
    const auto [low, high] = std::minmax_element(values, values + count);
    const int64_t range = int64_t(*high) - *low + 1;
    if (range > kIntervalTableRange || range > 4 * int64_t(count)) {
        std::sort(values, values + count);
        return;
    }
    const int32_t base = *low;
    std::vector<int32_t> counts(size_t(range), 0);
    for (int32_t i = 0; i < count; ++i)
        ++counts[size_t(int64_t(values[i]) - base)];
    int32_t* out = values;
    for (int64_t k = 0; k < range; ++k)
        out = std::fill_n(out, counts[size_t(k)], int32_t(base + k));
}

// Hands put the bits of v's code in order: its path down the tree, then the subdivision of its
// leaf interval.
template <class Put>
void IntervalWalkCode_(const IntervalSetCoder::Node* root, int64_t a, int64_t b, int64_t v, Put&& put)
{
    for (const IntervalSetCoder::Node* node = root; node && a < b - 1;) {
        const bool right = v >= node->rightStart;
        put(right);
        if (right) {
            a = node->rightStart;
            node = node->right;
        } else {
            b = node->leftEnd;
            node = node->left;
        }
    }
    while (a + 1 < b) {
        const int64_t mid = (a + b) >> 1;
        put(v >= mid);
        if (v >= mid)
            a = mid;
        else
            b = mid;
    }
}

}  // namespace

IntervalSetCoder::IntervalSetCoder() : pool_(int32_t(sizeof(Node)), kIntervalNodesPerBlock) {}

void IntervalSetCoder::Clear_()
{
    codeBits_.clear();
    codeLengths_.clear();
    pool_.FreePool();
    pool_.InitPool(int32_t(sizeof(Node)), kIntervalNodesPerBlock);
    root_ = nullptr;
    lo_ = 0;
    hi_ = 1;
}

IntervalSetCoder::Node* IntervalSetCoder::NewNode_()
{
    Node* node = static_cast<Node*>(pool_.PoolAlloc());
    *node = Node{0, 0, nullptr, nullptr};
    return node;
}

// ===================================================================== subdivision code

int IntervalSetCoder::BitsIn(int64_t v, int64_t a, int64_t b)
{
    int bits = 0;
    while (a + 1 < b) {
        const int64_t mid = (a + b) >> 1;
        if (v >= mid)
            a = mid;
        else
            b = mid;
        ++bits;
    }
    return bits;
}

void IntervalSetCoder::EncodeIn(BitStream& stream, int64_t v, int64_t a, int64_t b)
{
    IntervalBitWriter_ out(stream);
    IntervalWalkCode_(nullptr, a, b, v, [&](bool bit) { out.Put(bit); });
    out.Flush();
}

int64_t IntervalSetCoder::DecodeIn(BitStream& stream, int64_t a, int64_t b)
{
    while (a + 1 < b) {
        const int64_t mid = (a + b) >> 1;
        if (stream.ReadBit())
            a = mid;
        else
            b = mid;
    }
    return a;
}

// ===================================================================== building

int64_t IntervalSetCoder::BuildTree_(const int32_t* values, int32_t m, int64_t hi, Node** out)
{
    *out = nullptr;
    const int64_t lo = values[0];
    if (hi - lo == 1)
        return 0;
    if (hi - lo == 2)
        return int64_t(m) + 1;

    int32_t s = (m + 2) / 2;
    if (values[s - 1] == values[s]) {
        // Move the split outward from the middle to the nearest change of value, left side first.
        const int32_t tied = values[s];
        int32_t left = (m + 1) / 2;
        int32_t right = s;
        for (;;) {
            if (right < m)
                ++right;
            if (values[left - 1] != tied) {
                s = left;
                break;
            }
            if (left > 1)
                --left;
            if (values[right] != tied) {
                s = right;
                break;
            }
        }
    }

    const int64_t direct = 1 + IntervalSumBitsIn_(values, values + m + 1, lo, hi);

    Node* node = NewNode_();
    node->leftEnd = int64_t(values[s - 1]) + 1;
    node->rightStart = values[s];
    const int64_t rightCost = BuildTree_(values + s, m - s, hi, &node->right);
    const int64_t leftCost = BuildTree_(values, s - 1, node->leftEnd, &node->left);
    const int64_t nodeCost = BitsIn(node->leftEnd, lo, hi) + m + BitsIn(node->rightStart, node->leftEnd, hi) +
                             rightCost + leftCost + 2;
    if (direct > nodeCost) {
        *out = node;
        return nodeCost;
    }
    pool_.PoolFree(node);
    return direct;
}

int64_t IntervalSetCoder::Build(const int32_t* values, int32_t count)
{
    Clear_();
    totalBits_ = 0;
    if (count <= 0)
        return 0;
    work_.Resize(0);
    work_.Append(values, count);
    IntervalSort_(work_.items, count);
    const int64_t lo = work_[0];
    const int64_t hi = int64_t(work_[count - 1]) + 1;
    if (lo == INT32_MIN || hi - lo > INT32_MAX) {
        work_.Release();
        throw ErrorX("IntervalSetCoder", "value range too wide");
    }
    lo_ = lo;
    hi_ = hi;
    int64_t cost = 0;
    try {
        cost = BuildTree_(work_.items, count - 1, hi_, &root_);
    } catch (...) {
        work_.Release();
        throw;
    }
    work_.Release();
    totalBits_ = cost;
    BuildCodeTable_(count);
    return cost;
}

void IntervalSetCoder::BuildCodeTable_(int32_t count)
{
    // Only where the range is narrow beside the number of values: each value is then coded by
    // one table look-up instead of a walk down the tree.
    const int64_t range = hi_ - lo_;
    if (range > kIntervalTableRange || range > 4 * int64_t(count))
        return;
    codeBits_.assign(size_t(range), 0);
    codeLengths_.assign(size_t(range), kNoCode);
    for (int64_t v = lo_; v < hi_; ++v) {
        uint64_t bits = 0;
        int length = 0;
        const auto put = [&](bool bit) {
            if (length < 64)
                bits |= uint64_t(bit) << length;
            ++length;
        };
        IntervalWalkCode_(root_, lo_, hi_, v, put);
        if (length <= 64) {
            codeBits_[size_t(v - lo_)] = bits;
            codeLengths_[size_t(v - lo_)] = uint8_t(length);
        }
    }
}

// ===================================================================== writing

void IntervalSetCoder::EncodeTree_(BitStream& stream, const Node* node, int64_t a, int64_t b) const
{
    while (b - a > 2) {
        if (!node) {
            stream.WriteBit(0);
            return;
        }
        stream.WriteBit(1);
        EncodeIn(stream, node->leftEnd, a, b);
        EncodeIn(stream, node->rightStart, node->leftEnd, b);
        EncodeTree_(stream, node->left, a, node->leftEnd);
        a = node->rightStart;
        node = node->right;
    }
}

void IntervalSetCoder::WriteHeader(BitStream& stream)
{
    const int64_t start = stream.AbsolutePosition();
    stream.WriteSignedInt(int32_t(lo_));
    stream.WriteInt(int32_t(hi_ - lo_));
    EncodeTree_(stream, root_, lo_, hi_);
    totalBits_ += stream.AbsolutePosition() - start;
    if (verbose)
        STR() << "interval coder: range [" << lo_ << ", " << hi_ << "), " << totalBits_ << " bits" << endl;
}

void IntervalSetCoder::EncodeValue(BitStream& stream, int32_t v) const
{
    if (!codeLengths_.empty() && v >= lo_ && v < hi_) {
        const size_t at = size_t(v - lo_);
        const int length = codeLengths_[at];
        if (length != kNoCode) {
            const uint64_t bits = codeBits_[at];
            if (length > 32) {
                stream.WriteBits(uint32_t(bits), 32);
                stream.WriteBits(uint32_t(bits >> 32), length - 32);
            } else {
                stream.WriteBits(uint32_t(bits), length);
            }
            return;
        }
    }
    IntervalBitWriter_ out(stream);
    IntervalWalkCode_(root_, lo_, hi_, v, [&](bool bit) { out.Put(bit); });
    out.Flush();
}

// ===================================================================== reading

void IntervalSetCoder::ReadHeader(BitStream& stream)
{
    Clear_();
    lo_ = stream.ReadSignedInt();
    hi_ = lo_ + stream.ReadInt();
    root_ = DecodeTree_(stream, lo_, hi_);
}

IntervalSetCoder::Node* IntervalSetCoder::DecodeTree_(BitStream& stream, int64_t a, int64_t b)
{
    // The tree is read with a stack of its own: damaged data could nest left subtrees as deep as
    // the bits allow.
    Node* root = nullptr;
    DynArray<IntervalPendingTree_> pending;
    pending.Append({&root, a, b});
    while (pending.count > 0) {
        IntervalPendingTree_ tree = pending[--pending.count];
        while (tree.b - tree.a > 2) {
            if (!stream.ReadBit())
                break;
            Node* node = NewNode_();
            node->leftEnd = DecodeIn(stream, tree.a, tree.b);
            node->rightStart = DecodeIn(stream, node->leftEnd, tree.b);
            *tree.slot = node;
            // The right subtree is read after the whole left one.
            pending.Append({&node->right, node->rightStart, tree.b});
            tree = {&node->left, tree.a, node->leftEnd};
        }
    }
    return root;
}

int32_t IntervalSetCoder::DecodeValue(BitStream& stream) const
{
    int64_t a = lo_;
    int64_t b = hi_;
    for (const Node* node = root_; node && a < b - 1;) {
        if (stream.ReadBit()) {
            a = node->rightStart;
            node = node->right;
        } else {
            b = node->leftEnd;
            node = node->left;
        }
    }
    return int32_t(DecodeIn(stream, a, b));
}

}  // namespace yqk

namespace yqk {

// ===================================================================== IntervalTreeChannel

void IntervalTreeChannel::WriteTable(BitStream& stream, const char* label)
{
    coder_.Build(values.items, values.count);
    coder_.WriteHeader(stream);
    if (label && statistics)
        PrintChannelStats(label, values, coder_.TotalBits());
}

}  // namespace yqk
