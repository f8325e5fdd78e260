#pragma once
// C3dStarField: the stars and comets the sky builds from its star settings. What is here is the
// least the sky's lifetime needs: an owned object with the number of stars it holds. The star
// records and their building grow this class.

#include <cstdint>

class C3dStarField {
public:
    virtual ~C3dStarField() = default;
    int32_t starCount = 0;
};
