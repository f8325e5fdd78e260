#pragma once
// CImVector8: the 8-bit pixel of 8-bit pictures and spool grids (a grey level or a palette
// index), and the navigator that walks such a grid's rows.

#include "fulcrum/core/SpoolGrid.h"

#include <cstdint>

class CImVector8 {
public:
    constexpr CImVector8() = default;
    constexpr explicit CImVector8(uint8_t value) : value_(value) {}

    constexpr uint8_t Get() const { return value_; }
    constexpr void Set(uint8_t value) { value_ = value; }
    constexpr operator uint8_t() const { return value_; }

private:
    uint8_t value_ = 0;
};
static_assert(sizeof(CImVector8) == 1, "an 8-bit pixel is one byte");

using CIm8Creation = CSgCreationT<CImVector8>;
using CIm8Grid = CSpoolGridT<CImVector8>;

class CIm8Navigator : public CSgNavigatorT<CImVector8> {
public:
    // Over the area (grid coordinates), or the active area when it is null; the grid is held
    // for the navigator's life.
    CIm8Navigator(CIm8Grid* grid, const CiRect* area = nullptr, bool changed = false, bool write = false,
                  CHolder::ErrorProcT errorProc = nullptr)
        : CSgNavigatorT<CImVector8>(grid, area, changed, write, errorProc)
    {
    }
};
