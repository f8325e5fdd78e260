// Plain value types of the mesh arrays.
#pragma once

#include <cstdint>

namespace yqk {

struct Float3 {
    float x, y, z;
};

struct Float2 {
    float u, v;
};

}  // namespace yqk
