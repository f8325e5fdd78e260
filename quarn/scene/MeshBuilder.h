#pragma once
// SMeshBuilder: one polygon of tessellation output. A tessellator fills the index lists and
// leaves the shared points and second values (normals or texture coordinates) to its caller;
// gathering replaces the indexes by the values they name. Free-standing polygons (the pieces of
// the boolean conversion) carry their own points, normals and texture coordinates, the object
// they came from, whether that object's surface is filled, and whether it is an open surface.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "quarn/math/3dVector.h"

class C3dObject;

struct SMeshBuilder {
    std::vector<C3dVector> points;        // vertex positions
    uint32_t pointCount = 0;
    std::vector<C3dVector> values;        // texture coordinates (u, v, 0), one per point
    uint32_t valueCount = 0;
    std::vector<int32_t> pointIndexes;    // into the tessellation's shared points
    std::vector<int32_t> valueIndexes;    // into its shared second values
    std::vector<int32_t> normalIndexes;   // into a shared normal list
    std::vector<C3dVector> normals;       // own corner normals
    C3dObject* owner = nullptr;           // not owned
    uint8_t filled = 1;
    uint8_t open = 0;

    // Empties the lists and counts, drops the owner and sets the filled byte back to 1; the open
    // byte stays.
    void Clear()
    {
        points.clear();
        values.clear();
        pointIndexes.clear();
        valueIndexes.clear();
        normalIndexes.clear();
        normals.clear();
        pointCount = 0;
        valueCount = 0;
        owner = nullptr;
        filled = 1;
    }
};

// The per-thread scratch of a mesh builder that gathers polygons from two lists of index tables:
// three tables of records and two of 32-bit integers, each with room for the capacity. A table
// that could not be allocated is null.
template <class Record>
struct SMeshScratchTables {
    static constexpr uint32_t kMinCapacity = 100;
    static constexpr uint32_t kCapacityFactor = 6;

    uint32_t capacity = 0;
    std::unique_ptr<Record[]> records[3];
    std::unique_ptr<int32_t[]> integers[2];
};

// The capacity the scratch needs for lists whose largest index tables hold a and b entries: six
// times the larger, and at least 100 (saturating instead of wrapping).
inline uint32_t ScratchCapacityFor(uint32_t a, uint32_t b)
{
    const uint64_t wanted = uint64_t(std::max(a, b)) * SMeshScratchTables<int>::kCapacityFactor;
    return uint32_t(std::clamp<uint64_t>(wanted, SMeshScratchTables<int>::kMinCapacity, UINT32_MAX));
}

// Deletes and re-creates the five tables for the builder's capacity, every record initialised
// and every integer zero; a table that cannot be allocated is left null.
template <class Record>
void ResizeScratchTables(SMeshScratchTables<Record>& builder)
{
    for (auto& table : builder.records) {
        table.reset();
        table.reset(new (std::nothrow) Record[builder.capacity]());
    }
    for (auto& table : builder.integers) {
        table.reset();
        table.reset(new (std::nothrow) int32_t[builder.capacity]());
    }
}

// Raises the builder's capacity for index tables of a and b entries and re-creates its tables
// when, and only when, the capacity grows; answers whether it grew.
template <class Record>
bool GrowScratchTables(SMeshScratchTables<Record>& builder, uint32_t a, uint32_t b)
{
    const uint32_t wanted = ScratchCapacityFor(a, b);
    if (wanted <= builder.capacity)
        return false;
    builder.capacity = wanted;
    ResizeScratchTables(builder);
    return true;
}
