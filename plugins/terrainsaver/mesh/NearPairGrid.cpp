/*
 * Builds a wrapped uniform grid over a contractor's vertices, then asks the contractor for a pair
 * wherever two of them lie close enough. The constructor does the preparation: bounds, optional
 * piece labels, cell counts and one linked list of vertices per cell. MakePairs then walks those
 * lists and measures distances. Lists and labels are a snapshot addressed by vertex index, while
 * the distances use the contractor's current positions, so its vertices must not move or be
 * renumbered between the two steps.
 */
#include "plugins/terrainsaver/mesh/NearPairGrid.h"

#include <cmath>
#include <limits>

#include "plugins/terrainsaver/mesh/ContractionRecorder.h"
#include "plugins/terrainsaver/mesh/VertexPairContractor.h"

namespace yqk {

NearPairGrid::NearPairGrid(VertexPairContractor& contractor, float distance, bool allNearPairs)
    : contractor_(contractor), allNearPairs_(allNearPairs)
{
    constexpr float kSmallest = 1.1920929e-7f;
    // The lower limit also keeps cellSize_ above zero, since cell counts and cell numbers are
    // found by dividing by it.
    distance_ = distance < kSmallest ? kSmallest : distance;
    cellSize_ = distance_;
    squared_ = distance_ * distance_;
    const auto& vertices = contractor_.Vertices();
    // An empty mesh leaves heads_ empty, which MakePairs takes as nothing to do.
    if (vertices.empty())
        return;
    for (int a = 0; a < 3; ++a) {
        min_[a] = std::numeric_limits<float>::max();
        max_[a] = -std::numeric_limits<float>::max();
    }
    for (const auto& v : vertices)
        for (int a = 0; a < 3; ++a) {
            min_[a] = std::fmin(min_[a], v->position[a]);
            max_[a] = std::fmax(max_[a], v->position[a]);
        }
    if (!allNearPairs_)
        LabelPieces_();
    // One cell at least along a flat axis; the counts are cut when there would be more cells than
    // vertices, the positions then wrapping around the smaller grid.
    double cells = 1.0;
    for (int a = 0; a < 3; ++a) {
        const double n = std::ceil(double(max_[a] - min_[a]) / double(cellSize_));
        counts_[a] = int32_t(std::fmin(std::fmax(n, 1.0), 1 << 20));
        cells *= counts_[a];
    }
    if (double(vertices.size()) < cells) {
        // The excess is spread over three axes by its cube root: 40 x 20 x 10 cells for 1000
        // vertices give a ratio of 8 and f = 2, so 20 x 10 x 5 remain. Rounding up keeps every
        // axis at one cell or more.
        const double f = std::floor(std::pow(cells / double(vertices.size()), 0.3333333432674408));
        if (f > 1.0)
            for (int32_t& n : counts_)
                n = int32_t(std::ceil(double(n) / f));
    }
    heads_.assign(size_t(counts_[0]) * size_t(counts_[1]) * size_t(counts_[2]), -1);
    nodes_.reserve(vertices.size());
    for (uint32_t i = 0; i < vertices.size(); ++i) {
        const int32_t cell = CellOf_(vertices[i]->position.data());
        // Node i belongs to vertex i, so list links double as vertex indices; MakePairs depends on
        // this.
        nodes_.push_back({i, heads_[size_t(cell)]});
        heads_[size_t(cell)] = int32_t(i);
    }
}

int32_t NearPairGrid::CellOf_(const float* p) const
{
    int32_t c[3];
    for (int a = 0; a < 3; ++a) {
        const double t = std::floor(double(p[a] - min_[a]) / double(cellSize_));
        // A vertex on the upper bound can wrap: with extent 3, cell size 1 and 3 cells, it gets 3
        // % 3 = 0. MakePairs wraps its neighbours likewise, so cell 2 still meets it.
        const int64_t i = int64_t(t) % counts_[a];
        c[a] = int32_t(i < 0 ? i + counts_[a] : i);
    }
    return c[0] * (counts_[1] * counts_[2]) + c[1] * counts_[2] + c[2];
}

// Flood fill along the existing pairs; label 0 means not reached yet, so labels start at 1.
void NearPairGrid::LabelPieces_()
{
    const auto& vertices = contractor_.Vertices();
    labels_.assign(vertices.size(), 0);
    int32_t label = 0;
    for (uint32_t start = 0; start < vertices.size(); ++start) {
        if (labels_[start] != 0)
            continue;
        ++label;
        labels_[start] = label;
        stack_.assign(1, start);
        while (!stack_.empty()) {
            Vertex& v = *vertices[stack_.back()];
            stack_.pop_back();
            for (Pair* p : v.pairs) {
                const uint32_t other = p->Other(v).index;
                if (other < labels_.size() && labels_[other] == 0) {
                    // Labelling before the push keeps a vertex from being stacked twice.
                    labels_[other] = label;
                    stack_.push_back(other);
                }
            }
        }
    }
}

int32_t NearPairGrid::MakePairs()
{
    const auto& vertices = contractor_.Vertices();
    const int32_t nx = counts_[0], ny = counts_[1], nz = counts_[2];
    if (heads_.empty())
        return 0;
    const auto wrap = [](int32_t i, int32_t n) { return (i % n + n) % n; };
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t k = 0; k < nz; ++k) {
                const int32_t centre = heads_[size_t(i * (ny * nz) + j * nz + k)];
                if (centre < 0)
                    continue;
                for (int32_t di = -1; di <= 1; ++di)
                    for (int32_t dj = -1; dj <= 1; ++dj)
                        for (int32_t dk = -1; dk <= 1; ++dk) {
                            const int32_t cell =
                                wrap(i + di, nx) * (ny * nz) + wrap(j + dj, ny) * nz + wrap(k + dk, nz);
                            for (int32_t q = heads_[size_t(cell)]; q >= 0; q = nodes_[size_t(q)].next)
                                for (int32_t r = centre; r >= 0; r = nodes_[size_t(r)].next) {
                                    // Labels stay fixed while pairs are added, so two pieces can
                                    // be joined at many places.
                                    if (q == r || (!allNearPairs_ && labels_[size_t(q)] == labels_[size_t(r)]))
                                        continue;
                                    Vertex& vq = *vertices[size_t(q)];
                                    Vertex& vr = *vertices[size_t(r)];
                                    float d2 = 0.0f;
                                    for (int a = 0; a < 3; ++a) {
                                        const float d = vq.position[a] - vr.position[a];
                                        d2 += d * d;
                                    }
                                    // Wrapping puts distant vertices into the same or adjacent
                                    // cells, so only this test decides nearness.
                                    if (d2 <= squared_) {
                                        contractor_.MakePair(vr, vq);
                                        // Counts requests, not distinct pairs: two vertices meet
                                        // once from either side, and more often when an axis has
                                        // under three cells and offsets coincide.
                                        ++pairsMade_;
                                    }
                                }
                        }
            }
    return pairsMade_;
}

} // namespace yqk
