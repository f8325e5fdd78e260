#pragma once
// NearPairGrid: pairs the vertices of a contractor that lie within a distance of each other, so
// that separate pieces of a mesh can merge while it is simplified. A hashed uniform grid of cells
// as wide as the distance holds the vertices; each cell is searched against its 26 neighbours.
// Unless every near pair is wanted, only vertices of different connected pieces are paired.

#include <cstdint>
#include <vector>

namespace yqk {

class VertexPairContractor;

class NearPairGrid {
public:
    // Builds the grid over the contractor's vertices (a distance below float epsilon is raised to
    // it); the pieces are labelled from the pairs the contractor holds now.
    NearPairGrid(VertexPairContractor& contractor, float distance, bool allNearPairs);
    // Makes every near pair through the contractor (a pair it holds already is found again);
    // answers the number of pairs asked for.
    int32_t MakePairs();

    int32_t CellCount(int axis) const { return counts_[axis]; }
    int32_t PieceLabel(uint32_t vertex) const { return labels_.empty() ? 0 : labels_[vertex]; }

private:
    struct Node {
        uint32_t vertex;
        int32_t next;
    };
    int32_t CellOf_(const float* position) const;
    void LabelPieces_();

    VertexPairContractor& contractor_;
    std::vector<int32_t> heads_;
    std::vector<Node> nodes_;
    std::vector<int32_t> labels_;
    std::vector<uint32_t> stack_;
    float distance_ = 0.0f;
    bool allNearPairs_ = false;
    float squared_ = 0.0f;
    float min_[3] = {0, 0, 0};
    float max_[3] = {0, 0, 0};
    float cellSize_ = 0.0f;
    int32_t counts_[3] = {0, 0, 0};
    int32_t pairsMade_ = 0;
};

} // namespace yqk
