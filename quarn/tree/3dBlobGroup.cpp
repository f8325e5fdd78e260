#include "quarn/tree/3dBlobGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn/tree/3dBlob.h"

bool SBlobGroupIndex::Build(const std::vector<C3dBlob*>& blobs)
{
    members.clear();
    boxes.clear();
    magnitudes.clear();
    slotOf.clear();
    memberAt.clear();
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

        // The tree is built from the top: a node's members are halved twice (halve), down to
        // leaves of at most four. The leaves are numbered first (in the order they are made),
        // the nodes above after them (each after its children, so the root last).
        slotOf.assign(n, kNone);
        memberAt.reserve(n);
        std::vector<uint32_t> order(n);
        std::vector<double> centres(size_t(n) * 3);
        for (uint32_t i = 0; i < n; ++i) {
            order[i] = i;
            centres[size_t(i) * 3 + 0] = (boxes[i].min.x + boxes[i].max.x) / 2;
            centres[size_t(i) * 3 + 1] = (boxes[i].min.y + boxes[i].max.y) / 2;
            centres[size_t(i) * 3 + 2] = (boxes[i].min.z + boxes[i].max.z) / 2;
        }
        // The nodes above the leaves are widened beyond the rounding of their floats.
        const double extent[3] = {whole.max.x - whole.min.x, whole.max.y - whole.min.y, whole.max.z - whole.min.z};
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
        // Halves [begin, end) where the two parts' boxes, their areas weighted by their leaves,
        // cost the least: the members by their centres along each axis, cut after a whole
        // number of leaves (anywhere when the parts are single leaves).
        std::vector<double> areas(n + 1);
        const auto area = [](const SBoundingBox& b) {
            const double x = b.max.x - b.min.x, y = b.max.y - b.min.y, z = b.max.z - b.min.z;
            return x * y + y * z + z * x;
        };
        const auto sortOn = [&](uint32_t begin, uint32_t end, int axis) {
            std::sort(order.begin() + begin, order.begin() + end, [&](uint32_t x, uint32_t y) {
                const double cx = centres[size_t(x) * 3 + axis], cy = centres[size_t(y) * 3 + axis];
                return cx < cy || (cx == cy && x < y);
            });
        };
        const auto halve = [&](uint32_t begin, uint32_t end) {
            const uint32_t count = end - begin;
            const uint32_t unit = count > 8 ? 4 : 1;
            double bestCost = 0.0;
            uint32_t bestCut = 0;
            int bestAxis = -1;
            for (int axis = 0; axis < 3; ++axis) {
                sortOn(begin, end, axis);
                // areas[i - begin]: the area of the box of the members from i on.
                SBoundingBox box = boxes[order[end - 1]];
                areas[end - 1 - begin] = area(box);
                for (uint32_t i = end - 1; i-- > begin;) {
                    ExtendBoundsByBox(boxes[order[i]], box);
                    areas[i - begin] = area(box);
                }
                box = boxes[order[begin]];
                for (uint32_t i = begin + 1; i < end; ++i) {
                    if ((i - begin) % unit == 0) {
                        const double cost = area(box) * double((i - begin + 3) / 4) +
                                            areas[i - begin] * double((end - i + 3) / 4);
                        if (bestAxis < 0 || cost < bestCost) {
                            bestCost = cost;
                            bestCut = i;
                            bestAxis = axis;
                        }
                    }
                    ExtendBoundsByBox(boxes[order[i]], box);
                }
            }
            if (bestAxis < 0)
                return begin + count / 2;
            if (bestAxis != 2)
                sortOn(begin, end, bestAxis);
            return bestCut;
        };
        std::vector<SNode> inner;
        constexpr uint32_t kInner = 0x80000000u;
        const auto slotBounds = [](const SNode& node, float lo[3], float hi[3]) {
            for (int a = 0; a < 3; ++a) {
                lo[a] = 3e38f;
                hi[a] = -3e38f;
            }
            for (uint32_t s = 0; s < 4; ++s) {
                if (node.child[s] == kNone)
                    continue;
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], node.lo[a][s]);
                    hi[a] = std::max(hi[a], node.hi[a][s]);
                }
            }
        };
        // Builds the subtree of [begin, end) and gives its node: a leaf's index, or an inner
        // node's (in inner) with kInner set.
        uint32_t depth = 0;  // inner levels above the deepest leaf
        const auto build = [&](auto&& self, uint32_t begin, uint32_t end, uint32_t level) -> uint32_t {
            depth = std::max(depth, level);
            if (end - begin <= 4) {
                SNode node = emptyNode();
                for (uint32_t k = 0; begin + k < end; ++k) {
                    const uint32_t m = order[begin + k];
                    const SBoundingBox& b = boxes[m];
                    const double lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
                    // As the slab test takes a box: each side rounded to a float.
                    for (int a = 0; a < 3; ++a) {
                        node.lo[a][k] = float(lo[a]);
                        node.hi[a][k] = float(hi[a]);
                    }
                    node.child[k] = slotOf[m] = uint32_t(memberAt.size());
                    memberAt.push_back(m);
                }
                nodes.push_back(node);
                return uint32_t(nodes.size() - 1);
            }
            uint32_t cuts[5] = {begin, 0, 0, 0, end};
            cuts[2] = halve(begin, end);
            cuts[1] = cuts[2] - begin > 4 ? halve(begin, cuts[2]) : cuts[2];
            cuts[3] = end - cuts[2] > 4 ? halve(cuts[2], end) : end;
            SNode node = emptyNode();
            uint32_t slot = 0;
            for (int part = 0; part < 4; ++part) {
                if (cuts[part + 1] <= cuts[part])
                    continue;
                const uint32_t child = self(self, cuts[part], cuts[part + 1], level + 1);
                float lo[3], hi[3];
                slotBounds(child & kInner ? inner[child & ~kInner] : nodes[child], lo, hi);
                for (int a = 0; a < 3; ++a) {
                    node.lo[a][slot] = float(double(lo[a]) - margin);
                    node.hi[a][slot] = float(double(hi[a]) + margin);
                }
                node.child[slot++] = child;
            }
            // An empty place's box is not a number, which the walk's test of a node turns away.
            for (; slot < 4; ++slot)
                for (int a = 0; a < 3; ++a)
                    node.lo[a][slot] = node.hi[a][slot] = std::numeric_limits<float>::quiet_NaN();
            inner.push_back(node);
            return uint32_t(inner.size() - 1) | kInner;
        };
        const uint32_t root = build(build, 0, n, 0);
        // The walk keeps at most three siblings a level waiting, and the root.
        if (3 * depth + 1 > kStackNodes) {
            members.clear();
            return false;
        }
        if (memberAt.size() != n) {
            members.clear();
            return false;
        }
        // The rows by slot, from the touching lists: a member's number leads to its place.
        uint32_t largest = 0;
        for (C3dBlob* b : members)
            largest = std::max(largest, b->Number());
        std::vector<uint32_t> place(size_t(largest) + 1, kNone);
        for (uint32_t i = 0; i < n; ++i)
            place[members[i]->Number()] = i;
        words = (n + 63) / 64;
        rows.assign(size_t(n) * words, 0);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t si = slotOf[i];
            uint64_t* row = rows.data() + size_t(si) * words;
            row[si / 64] |= 1ull << (si % 64);
            for (uint32_t k = 0; k < members[i]->TouchingCount(); ++k) {
                const C3dBlob* other = members[i]->TouchingBlob(k);
                const uint32_t number = other->Number();
                if (number <= largest && place[number] != kNone && members[place[number]] == other) {
                    const uint32_t sj = slotOf[place[number]];
                    row[sj / 64] |= 1ull << (sj % 64);
                    rows[size_t(sj) * words + si / 64] |= 1ull << (si % 64);
                }
            }
        }
        leafCount = uint32_t(nodes.size());
        if (root & kInner) {
            // The inner nodes after the leaves, their children's indices moved with them.
            for (SNode& node : inner) {
                for (uint32_t& c : node.child)
                    if (c != kNone && (c & kInner))
                        c = leafCount + (c & ~kInner);
                nodes.push_back(node);
            }
        }
    } catch (...) {
        members.clear();
        return false;
    }
    return true;
}
