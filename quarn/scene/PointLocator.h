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

// The elements registered under each cell key, in the order they were added: an open table of
// (key, element) slots probed one after the other, twice as large when it is three quarters
// full. A key's elements lie along its probe run in the order they came, so the first one the
// test accepts is the first added; a look-up mostly reads one cache line.
class CPointLocatorCells {
public:
    // false when memory runs out (or for a negative index).
    bool Add(uint64_t key, int32_t index);
    // The first index under the key (in the order added) the test accepts; -1 when none does.
    template <class Test>
    int32_t First(uint64_t key, const Test& accepts) const
    {
        if (slots_.empty())
            return -1;
        const size_t mask = slots_.size() - 1;
        for (size_t s = size_t(key) & mask;; s = (s + 1) & mask) {
            const SSlot& e = slots_[s];
            if (e.index < 0)
                return -1;
            if (e.key == key && accepts(e.index))
                return e.index;
        }
    }
    static uint64_t Key(int64_t a, int64_t b, int64_t c);

private:
    struct SSlot {
        uint64_t key = 0;
        int32_t index = -1; // -1: empty
    };
    static void Place(std::vector<SSlot>& slots, const SSlot& entry);

    std::vector<SSlot> slots_;
    size_t count_ = 0;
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
