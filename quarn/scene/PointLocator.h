#pragma once
// Point locators: hash tables over a table of positions (C3dPointLocator) or of
// texture-coordinate pairs (C2dPointLocator), so that a mesh filled one triangle at a time finds
// an element it already holds without scanning. The locator does not own the table: its data
// pointer names the first element and the owner refreshes it whenever the table moves.
//
// Along each axis the cell changes every 1/999 of a unit (the bucket coordinate, 0..15, is the
// cell's place in a period of 16/999). A lookup examines the query's own cell only, so two values
// within tolerance on opposite sides of a cell edge are not matched. The cells are hashed whole,
// in a table that grows with the count, so that a look-up meets only the elements of its cell
// (and the few of other cells that share its slot) however large the table is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fulcrum/core/BaseRecord.h"

// The bucket coordinate of one value, 0..15.
int32_t LocatorBucketCoordinate(double c);
// The whole cell of one value: the bucket coordinate plus 16 for every period.
int64_t LocatorCellCoordinate(double c);

// The elements registered under each cell key, in the order they were added: chains of entries
// in a table of slots that doubles when it is three quarters full.
class CPointLocatorCells {
public:
    // false when memory runs out.
    bool Add(uint64_t key, int32_t index);
    // The first index under the key (in the order added) the test accepts; -1 when none does.
    template <class Test>
    int32_t First(uint64_t key, const Test& accepts) const
    {
        if (heads_.empty())
            return -1;
        for (int32_t e = heads_[Slot(key)]; e >= 0; e = next_[size_t(e)])
            if (keys_[size_t(e)] == key && accepts(indices_[size_t(e)]))
                return indices_[size_t(e)];
        return -1;
    }
    static uint64_t Key(int64_t a, int64_t b, int64_t c);

private:
    size_t Slot(uint64_t key) const { return size_t(key) & (heads_.size() - 1); }
    void Link(int32_t entry);

    std::vector<int32_t> heads_, tails_; // by slot: the first and last entry, -1 for none
    std::vector<int32_t> next_, indices_; // by entry: the next entry of the slot, the element
    std::vector<uint64_t> keys_;         // by entry: its cell key
};

class C3dPointLocator : public CBaseObject {
public:
    static constexpr uint32_t kBuckets = 4096;

    // data: the first of the table's elements (null for an empty table); stride: how many
    // three-double vectors make one element.
    explicit C3dPointLocator(const double* data, uint32_t stride = 1);
    ~C3dPointLocator() override = default;

    static int32_t BucketOf(double x, double y, double z);
    // Registers element index; its bucket, or -1 when the bucket's list cannot grow.
    int32_t Add(int32_t index);
    // The first index in the query's bucket whose element differs from (x, y, z) by less than
    // tolerance in each coordinate; -1 when there is none.
    int32_t Find(double x, double y, double z, double tolerance) const;

    uint8_t valid = 0;
    const double* data = nullptr;
    uint32_t stride = 1;

private:
    const double* Element_(int32_t index) const { return data + 3 * size_t(stride) * size_t(index); }

    CPointLocatorCells cells_;
};

class C2dPointLocator : public CBaseObject {
public:
    static constexpr uint32_t kBuckets = 256;

    // data: the first float pair of the table (null for an empty table).
    explicit C2dPointLocator(const float* data);
    ~C2dPointLocator() override = default;

    static int32_t BucketOf(double u, double v);
    int32_t Add(int32_t index);
    int32_t Find(double u, double v, double tolerance) const;

    uint8_t valid = 0;
    const float* data = nullptr;

private:
    CPointLocatorCells cells_;
};
