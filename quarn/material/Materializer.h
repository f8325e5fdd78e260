#pragma once
// C3dMaterializer: the base of the polygonisers that turn a metaball field into triangles.
// It owns the output tables (vertices, normals, texture coordinates) and a regular grid of
// sample cells over a box; derived classes evaluate the field at the cells and emit triangles.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Vector.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/ScalarMath.h"  // RoundToStep, used by the grid set-up

// One sample cell: its corner position and five words the polygonisers fill (zero after
// set-up).
struct SMaterializerCell {
    float position[3] = {};
    uint32_t words[5] = {};
};

class C3dMaterializer {
public:
    // Cell arrays of this many cells or more are not allocated.
    static constexpr uint64_t kMaxCells = 0x8000000;
    static constexpr uint32_t kTableStep = 32;
    static constexpr uint32_t kOutputStep = 15000;

    C3dMaterializer();
    C3dMaterializer(const C3dVector& minimum, const C3dVector& maximum, int32_t resolution);
    virtual ~C3dMaterializer();
    C3dMaterializer(const C3dMaterializer&) = delete;
    C3dMaterializer& operator=(const C3dMaterializer&) = delete;

    // The polygonisers' own work: evaluate the field and emit triangles.
    virtual int32_t Materialize() = 0;
    // The summed field at a grid point's position; the base has none.
    virtual double FieldAt(const SMaterializerCell&) { return 0.0; }

    // Lays a grid of n cells per unit of the box's extent over the box (see the source). The
    // cell array is null when it cannot be had (too many cells, no memory, or an axis without
    // extent); derived classes test it.
    void SetupGrid(const C3dVector& maximum, const C3dVector& minimum, int32_t resolution);

    SMaterializerCell* Cell(int32_t i, int32_t j, int32_t k) const
    {
        return cells_ + (i + (j + int64_t(k) * counts_[1]) * int64_t(counts_[0]));
    }
    SMaterializerCell* Cells() const { return cells_; }
    const int32_t* Counts() const { return counts_; }
    const float* CellSize() const { return cellSize_; }
    const C3dVector& BoxMin() const { return boxMin_; }
    const C3dVector& BoxMax() const { return boxMax_; }

    CDynTable<C3dVector> vertices{CDynParms(0, kTableStep)};
    CDynTable<C3dVector> normals{CDynParms(0, kTableStep)};
    CDynTable<C2Vector> textureCoordinates{CDynParms(0, kTableStep)};

protected:
    C3dVector boxMin_{0, 0, 0};
    C3dVector boxMax_{0, 0, 0};
    float cellSize_[3] = {};
    int32_t counts_[3] = {};
    SMaterializerCell* cells_ = nullptr;
    uint8_t work_[12][32] = {};  // the polygonisers' work records
};

