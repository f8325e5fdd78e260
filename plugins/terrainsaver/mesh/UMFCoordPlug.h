// The coordinate plug "c" of the compressed mesh body: vertex positions quantized to a grid over
// the object's bounding box, absolute for a vertex without parent and as the difference to its
// parent (the split vertex) for the vertices a level adds.
#pragma once

#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"
#include "plugins/terrainsaver/mesh/UMFPlugs.h"

#include <cstdint>
#include <vector>

namespace yqk {

// Grid coordinates over a box: bits per axis, the largest grid value 2^b - 1 and the scales.
struct UMFQuantizer {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    int32_t bits[3] = {1, 1, 1};
    uint32_t top[3] = {1, 1, 1};  // 2^b - 1
    float scale[3] = {0, 0, 0};   // (2^b - 1) / (max - min + the smallest normal float)
    float inverse[3] = {0, 0, 0}; // (max - min) / (2^b - 1)

    void Set(const float lo[3], const float hi[3], const int32_t axisBits[3]);
    uint32_t Quantize(int axis, float value) const;
    float Position(int axis, uint32_t grid) const { return min[axis] + inverse[axis] * float(grid); }
};

// The grid step of a box for coord_bits P: its largest extent / 2^P.
float UMFCoordStep(const float lo[3], const float hi[3], int32_t coordBits);

class UMFOCoordPlug : public UMFOCommonPlug {
public:
    // Quantizes the object's coordinates on a grid of that step; throws without an object or
    // without coordinates.
    void Setup(DuTrans* object, float step);

    bool HasDirectoryWords() const override { return false; }
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void WriteVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex) override;

    const UMFQuantizer& Quantizer() const { return quantizer_; }
    // The grid coordinates of a vertex, by its index in the object.
    const uint32_t* Grid(int32_t vertex) const { return &grid_[vertex * 3]; }
    // 0..2: the differences x, y, z; 3..5: the absolute values.
    const IntervalTreeChannel& Channel(int i) const { return channels_[i]; }

private:
    const uint32_t* GridOf_(UMFTriang& triang, const DuVertex* v) const;

    UMFQuantizer quantizer_;
    DynArray<uint32_t> grid_;
    // The collect pass's copy of each written vertex's grid coordinates by the writer's index
    // (x, y, z, 1 once written): a parent is looked up in one place instead of three.
    std::vector<uint32_t> written_;
    IntervalTreeChannel channels_[6];
    int32_t read_[6] = {};
};

// "c", when the settings write coordinates and the object has some: a grid of coord_bits over the
// object's box.
class UMFCoordFactory : public UMFPlugFactory {
public:
    void CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object) override;
    void CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object) override;
};

}  // namespace yqk
