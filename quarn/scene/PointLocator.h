#pragma once
// Point locators: fixed-size hash tables over a table of positions (C3dPointLocator) or of
// texture-coordinate pairs (C2dPointLocator), so that a mesh filled one triangle at a time finds
// an element it already holds without scanning. The locator does not own the table: its data
// pointer names the first element and the owner refreshes it whenever the table moves.
//
// Along each axis the bucket coordinate changes every 1/999 of a unit and repeats every 16/999;
// a lookup examines the query's own bucket only, so two values within tolerance on opposite sides
// of a bucket edge are not matched.

#include <cstdint>
#include <memory>
#include <vector>

#include "fulcrum/core/BaseRecord.h"

// One bucket: the indices of the elements whose value falls in it.
struct SPointLocatorBucket {
    std::vector<int32_t> indices;
    uint32_t capacity = 0;  // grows by 10 indices at a time
    uint32_t count = 0;
};

// The bucket coordinate of one value, 0..15.
int32_t LocatorBucketCoordinate(double c);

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

    std::unique_ptr<SPointLocatorBucket[]> buckets_;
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
    std::unique_ptr<SPointLocatorBucket[]> buckets_;
};
