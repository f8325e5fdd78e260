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

}  // namespace

IntervalSetCoder::IntervalSetCoder() : pool_(int32_t(sizeof(Node)), kIntervalNodesPerBlock) {}

void IntervalSetCoder::Clear_()
{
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
    while (a + 1 < b) {
        const int64_t mid = (a + b) >> 1;
        const bool upper = v >= mid;
        stream.WriteBit(upper ? 1 : 0);
        if (upper)
            a = mid;
        else
            b = mid;
    }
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

    int64_t direct = 1;
    for (int32_t i = 0; i <= m; ++i)
        direct += BitsIn(values[i], lo, hi);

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
    std::sort(work_.begin(), work_.end());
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
    return cost;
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
    int64_t a = lo_;
    int64_t b = hi_;
    for (const Node* node = root_; node && a < b - 1;) {
        if (v < node->rightStart) {
            stream.WriteBit(0);
            b = node->leftEnd;
            node = node->left;
        } else {
            stream.WriteBit(1);
            a = node->rightStart;
            node = node->right;
        }
    }
    EncodeIn(stream, v, a, b);
}

// ===================================================================== reading

void IntervalSetCoder::ReadHeader(BitStream& stream)
{
    Clear_();
    lo_ = stream.ReadSignedInt();
    hi_ = lo_ + stream.ReadInt();
    // The tree is read with a stack of its own: damaged data could nest left subtrees as deep as
    // the bits allow.
    DynArray<IntervalPendingTree_> pending;
    pending.Append({&root_, lo_, hi_});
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
