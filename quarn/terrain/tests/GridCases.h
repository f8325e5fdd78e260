#pragma once
// Small grids for the grid-routine tests: flat fills and cell access by row and column.

#include <cstdint>
#include <vector>

using Grid16 = std::vector<uint16_t>;

inline Grid16 FlatGrid(int32_t n, uint16_t v)
{
    return Grid16(size_t(n) * size_t(n), v);
}

inline uint16_t GridAt(const Grid16& g, int32_t n, int32_t r, int32_t c)
{
    return g[size_t(r) * size_t(n) + size_t(c)];
}
