#include "quarn/terrain/RayGrid.h"

#include <algorithm>
#include <new>

#include "fulcrum/core/ResultCodes.h"

CDisplacementSource* SRayGrid::sDisplacementSource = nullptr;

template <class T>
bool C2dArray<T>::Resize(int32_t width, int32_t height)
{
    Clear();
    if (width <= 0 || height <= 0)
        return false;
    data_ = new (std::nothrow) T[size_t(width) * size_t(height)];
    if (!data_)
        return false;
    width_ = width;
    height_ = height;
    return true;
}

template <class T>
void C2dArray<T>::Clear()
{
    delete[] data_;
    data_ = nullptr;
    width_ = 0;
    height_ = 0;
}

template class C2dArray<SCellRange>;

// Sides from 32 to 4096 that are powers of two get a level of 16-cell blocks; those whose
// 16-cell level has at least four blocks per row get a coarser level above it, except 512.
SRayGridPlan RayGridLevelPlan(int32_t side)
{
    switch (side) {
    case 32:
    case 512:
        return {1, 0};
    case 64:
        return {2, 4};
    case 128:
    case 256:
    case 1024:
    case 2048:
    case 4096:
        return {2, 8};
    default:
        return {0, 0};
    }
}

void SRayGrid::ClearLevels()
{
    for (CGrid& g : levels) {
        g.cellRanges.Clear();
        g.level = 0;
        g.blockSize = 0;
        g.inverseBlockSize = 0.0;
        g.blocksPerRow = 0;
    }
    levelCount = 0;
}

int32_t SRayGrid::Build(int32_t n, C3dHeightField* terrain, int32_t keepDisplacement)
{
    side = n;
    clipFloor = -0.01;
    clipCeiling = 65535.01;
    ClearLevels();
    const SRayGridPlan plan = RayGridLevelPlan(n);
    if (keepDisplacement == 0 && terrain)
        (void)BuildDisplacement(*terrain);
    if (plan.levels == 0)
        return kNoErr;
    for (int32_t r = 0; r < plan.levels; ++r) {
        CGrid& g = levels[r];
        g.level = r;
        g.blockSize = r == 0 ? kBaseBlockSize : levels[r - 1].blockSize * plan.factor;
        g.inverseBlockSize = 1.0 / g.blockSize;
        g.blocksPerRow = r == 0 ? n / kBaseBlockSize : levels[r - 1].blocksPerRow / plan.factor;
        if (!g.cellRanges.Resize(g.blocksPerRow, g.blocksPerRow) || !FillLevel(r))
            return kErrOutOfMemory;
        levelCount = uint32_t(r + 1);
    }
    return kNoErr;
}

bool SRayGrid::FillLevel(int32_t level)
{
    CGrid& g = levels[level];
    const int32_t w = g.blocksPerRow;
    if (!g.cellRanges.IsValid())
        return false;
    if (level == 0) {
        if (!base)
            return false;
        const int32_t c = side / w;
        for (int32_t b = 0; b < w; ++b) {
            for (int32_t a = 0; a < w; ++a) {
                uint32_t lo = 65535;
                uint32_t hi = 0;
                for (int32_t j = b * c; j < b * c + c; ++j) {
                    for (int32_t i = a * c; i < a * c + c; ++i) {
                        const uint32_t corners[4] = {Height(j, i), Height(j, i + 1), Height(j + 1, i + 1),
                                                     Height(j + 1, i)};
                        for (uint32_t h : corners) {
                            lo = std::min(lo, h);
                            hi = std::max(hi, h);
                        }
                    }
                }
                g.cellRanges.At(a, b) = {uint16_t(lo), uint16_t(hi)};
            }
        }
        return true;
    }
    const CGrid& finer = levels[level - 1];
    if (!finer.cellRanges.IsValid())
        return false;
    const int32_t f = finer.blocksPerRow / w;
    for (int32_t b = 0; b < w; ++b) {
        for (int32_t a = 0; a < w; ++a) {
            SCellRange range{65535, 0};
            for (int32_t y = b * f; y < b * f + f; ++y) {
                for (int32_t x = a * f; x < a * f + f; ++x) {
                    const SCellRange& s = finer.cellRanges.At(x, y);
                    range.minimum = std::min(range.minimum, s.minimum);
                    range.maximum = std::max(range.maximum, s.maximum);
                }
            }
            g.cellRanges.At(a, b) = range;
        }
    }
    return true;
}

bool SRayGrid::BuildDisplacement(C3dHeightField& terrain)
{
    float level = 0.0f;
    bool procedural = false;
    if (!sDisplacementSource || !sDisplacementSource->HasDisplacement(terrain, level, procedural))
        return false;
    delete[] displacement;
    displacement = nullptr;
    if (side <= 0)
        return false;
    const size_t n = size_t(side);
    uint16_t* out = new (std::nothrow) uint16_t[n * n];
    if (!out)
        return false;
    for (int32_t j = 0; j < side; ++j) {
        for (int32_t i = 0; i < side; ++i) {
            float rgb[3] = {0, 0, 0};
            float value = 0.0f;
            sDisplacementSource->Sample(terrain, double(i) / side, double(j) / side, rgb, value);
            uint32_t bytes[3];
            for (int k = 0; k < 3; ++k)
                bytes[k] = uint32_t(255.0f * std::clamp(rgb[k], 0.0f, 1.0f));
            const uint32_t valueByte = uint32_t(255.0f * std::clamp(value, 0.0f, 1.0f));
            const uint32_t byte = procedural ? (77 * bytes[0] + 151 * bytes[1] + 28 * bytes[2]) >> 8 : valueByte;
            // A level above 1 would wrap the 16 bits; such values stop at the top.
            const double d = (double(byte) / 255.0 * level) * 65535.0 + 0.5;
            out[i + j * n] = uint16_t(std::clamp(d, 0.0, 65535.0));
        }
    }
    displacement = out;
    return true;
}
