#pragma once
// The system's point and rectangle records: 32-bit coordinates, x growing to the right and
// y downward. Framework vectors and rectangles convert to and from them.

#include <cstdint>

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
