#pragma once
// SMeshBuilder: one piece of tessellation output. A tessellator fills the index lists and
// leaves the shared points and second values (normals or texture coordinates) to its caller;
// gathering replaces the indexes by the values they name.

#include <cstdint>
#include <vector>

#include "quarn/math/3dVector.h"

struct SMeshBuilder {
    std::vector<C3dVector> points;        // vertex positions
    uint32_t pointCount = 0;
    std::vector<C3dVector> values;        // normals or texture coordinates, one per point
    uint32_t valueCount = 0;
    std::vector<int32_t> pointIndexes;    // into the tessellation's shared points
    std::vector<int32_t> valueIndexes;    // into its shared second values
};
