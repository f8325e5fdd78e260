#include "quarn/tree/3dBlobGroup.h"

#include <algorithm>
#include <cmath>

#include "quarn/tree/3dBlob.h"

namespace {

// Spreads the low 10 bits of v to every third bit.
uint32_t SpreadBits(uint32_t v)
{
    v &= 0x3FFu;
    v = (v | (v << 16)) & 0x030000FFu;
    v = (v | (v << 8)) & 0x0300F00Fu;
    v = (v | (v << 4)) & 0x030C30C3u;
    v = (v | (v << 2)) & 0x09249249u;
    return v;
}

} // namespace

bool SBlobGroupIndex::Build(const std::vector<C3dBlob*>& blobs)
{
    members.clear();
    boxes.clear();
    magnitudes.clear();
    rows.clear();
    nodes.clear();
    leafCount = 0;
    words = 0;
    if (blobs.empty() || blobs.size() > kMaxMembers)
        return false;
    try {
        members = blobs;
        std::sort(members.begin(), members.end(),
                  [](const C3dBlob* a, const C3dBlob* b) { return a->SumOrder() < b->SumOrder(); });
        const uint32_t n = uint32_t(members.size());
        boxes.resize(n);
        magnitudes.resize(n);
        SBoundingBox whole = members[0]->WorldBounds();
        for (uint32_t i = 0; i < n; ++i) {
            boxes[i] = members[i]->WorldBounds();
            ExtendBoundsByBox(boxes[i], whole);
            magnitudes[i] = BlobMatrixMagnitudes(members[i]->GetInverseWorldMatrix());
        }

        // The rows, from the touching lists: a member's number leads to its place.
        uint32_t largest = 0;
        for (C3dBlob* b : members)
            largest = std::max(largest, b->Number());
        std::vector<uint32_t> place(size_t(largest) + 1, kNone);
        for (uint32_t i = 0; i < n; ++i)
            place[members[i]->Number()] = i;
        words = (n + 63) / 64;
        rows.assign(size_t(n) * words, 0);
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t* row = rows.data() + size_t(i) * words;
            row[i / 64] |= 1ull << (i % 64);
            for (uint32_t k = 0; k < members[i]->TouchingCount(); ++k) {
                const C3dBlob* other = members[i]->TouchingBlob(k);
                const uint32_t number = other->Number();
                if (number <= largest && place[number] != kNone && members[place[number]] == other) {
                    const uint32_t j = place[number];
                    row[j / 64] |= 1ull << (j % 64);
                    rows[size_t(j) * words + i / 64] |= 1ull << (i % 64);
                }
            }
        }

        // The leaves hold the members four by four in the order of their centres along a
        // space-filling curve; each level above holds the one below four by four.
        const double extent[3] = {whole.max.x - whole.min.x, whole.max.y - whole.min.y, whole.max.z - whole.min.z};
        const double lows[3] = {whole.min.x, whole.min.y, whole.min.z};
        std::vector<std::pair<uint32_t, uint32_t>> order(n);
        for (uint32_t i = 0; i < n; ++i) {
            const double centre[3] = {(boxes[i].min.x + boxes[i].max.x) / 2, (boxes[i].min.y + boxes[i].max.y) / 2,
                                      (boxes[i].min.z + boxes[i].max.z) / 2};
            uint32_t code = 0;
            for (int a = 0; a < 3; ++a) {
                const double u = extent[a] > 0.0 ? (centre[a] - lows[a]) / extent[a] : 0.0;
                const uint32_t q = uint32_t(std::clamp(u, 0.0, 1.0) * 1023.0);
                code |= SpreadBits(q) << a;
            }
            order[i] = {code, i};
        }
        std::sort(order.begin(), order.end());
        // The nodes above the leaves are widened beyond the rounding of their floats.
        double magnitude = 0.0;
        for (double v : {whole.min.x, whole.min.y, whole.min.z, whole.max.x, whole.max.y, whole.max.z})
            magnitude = std::max(magnitude, std::fabs(v));
        const double margin = 1e-5 * magnitude + 1e-6 * std::max(extent[0], std::max(extent[1], extent[2])) + 1e-9;
        const auto emptyNode = [] {
            SNode node;
            for (int a = 0; a < 3; ++a)
                for (int k = 0; k < 4; ++k) {
                    node.lo[a][k] = 1.0f;
                    node.hi[a][k] = -1.0f;
                }
            for (uint32_t& c : node.child)
                c = kNone;
            return node;
        };
        for (uint32_t first = 0; first < n; first += 4) {
            SNode node = emptyNode();
            for (uint32_t k = 0; k < 4 && first + k < n; ++k) {
                const uint32_t m = order[first + k].second;
                const SBoundingBox& b = boxes[m];
                const double lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
                // As the slab test takes a box: each side rounded to a float.
                for (int a = 0; a < 3; ++a) {
                    node.lo[a][k] = float(lo[a]);
                    node.hi[a][k] = float(hi[a]);
                }
                node.child[k] = m;
            }
            nodes.push_back(node);
        }
        leafCount = uint32_t(nodes.size());
        uint32_t levelStart = 0, levelEnd = leafCount;
        while (levelEnd - levelStart > 1) {
            for (uint32_t first = levelStart; first < levelEnd; first += 4) {
                SNode node = emptyNode();
                for (uint32_t k = 0; k < 4 && first + k < levelEnd; ++k) {
                    const SNode& child = nodes[first + k];
                    float lo[3] = {3e38f, 3e38f, 3e38f}, hi[3] = {-3e38f, -3e38f, -3e38f};
                    for (uint32_t s = 0; s < 4; ++s) {
                        if (child.child[s] == kNone)
                            continue;
                        for (int a = 0; a < 3; ++a) {
                            lo[a] = std::min(lo[a], child.lo[a][s]);
                            hi[a] = std::max(hi[a], child.hi[a][s]);
                        }
                    }
                    for (int a = 0; a < 3; ++a) {
                        node.lo[a][k] = float(double(lo[a]) - margin);
                        node.hi[a][k] = float(double(hi[a]) + margin);
                    }
                    node.child[k] = first + k;
                }
                nodes.push_back(node);
            }
            levelStart = levelEnd;
            levelEnd = uint32_t(nodes.size());
        }
    } catch (...) {
        members.clear();
        return false;
    }
    return true;
}
