#pragma once
// SMeshBuilder: one polygon of tessellation output. A tessellator fills the index lists and
// leaves the shared points and second values (normals or texture coordinates) to its caller;
// gathering replaces the indexes by the values they name. Free-standing polygons (the pieces of
// the boolean conversion) carry their own points, normals and texture coordinates, the object
// they came from, whether that object's surface is filled, and whether it is an open surface.

#include <cstdint>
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
