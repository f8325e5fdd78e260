/*
 * Prepares lowest and highest elevations over square blocks of a height grid, in two structures:
 * up to two fixed levels in SRayGrid, and a pyramid that narrows to a single block.
 * SRayGrid::Build first makes the displacement, since the ranges include it, then fills the levels
 * from fine to coarse, and last the pyramid. CopyLevels takes finished levels from another grid
 * and builds just the pyramid. The large passes split block rows among build threads, where each
 * part writes its own rows and needs no lock.
 */
#include "quarn/terrain/RayGrid.h"

#include <algorithm>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "platform/LargeBlocks.h"
#include "quarn/geometry/MeshBuildParts.h"

// Shared by all grids; while it is null, BuildDisplacement returns false at once.
CDisplacementSource* SRayGrid::sDisplacementSource = nullptr;

namespace {
// The least rows of level-0 blocks (four grid rows each) a build thread takes: a smaller grid
// is built on the caller's thread alone.
constexpr size_t kPyramidRowsAPart = 32;
// The same for the rows of the first level's 16-cell blocks.
constexpr size_t kBlockRowsAPart = 8;
} // namespace

// The old contents go first, so a failed call leaves the array empty rather than at its former
// size. The callers write the elements afterwards.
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

// The member bodies are in this source file, so another element type used elsewhere needs its own
// instantiation here to link.
template class C2dArray<SCellRange>;

// levels_ and nodeLevels_ point into data_ and nodes_, so they are reset and not freed themselves.
void CHeightPyramid::Clear()
{
    delete[] data_;
    data_ = nullptr;
    delete[] inverseLengths_;
    inverseLengths_ = nullptr;
    delete[] cellNodes_;
    cellNodes_ = nullptr;
    delete[] nodes_;
    nodes_ = nullptr;
    for (int32_t k = 0; k < kMaxLevels; ++k) {
        levels_[k] = nullptr;
        nodeLevels_[k] = nullptr;
        widths_[k] = 0;
    }
    levelCount_ = 0;
    side_ = 0;
}

// Returns false with the pyramid empty for a side under 2, no elevations, too many levels or
// failed memory. The order matters: the nodes are made from the finished ranges.
bool CHeightPyramid::Build(const SRayGrid& grid)
{
    Clear();
    const int32_t n = grid.side;
    if (n < 2 || !grid.base)
        return false;
    const int32_t cells = n - 1;
    const int32_t factor = 1 << kShift;
    int32_t widths[kMaxLevels] = {};
    size_t total = 0;
    int32_t count = 0;
    // Widths are divided by the factor, rounding up, until one block is left. With a factor of 4,
    // a side of 1024 has 1023 cells and gives 256, 64, 16, 4 and 1.
    for (int32_t w = (cells + factor - 1) / factor;; w = (w + factor - 1) / factor) {
        if (count == kMaxLevels)
            return false;
        widths[count++] = w;
        total += size_t(w) * size_t(w);
        if (w == 1)
            break;
    }
    data_ = new (std::nothrow) SCellRange[total];
    if (!data_)
        return false;
    // All levels lie in one allocation, finest first, so each is just a pointer to where the
    // previous one ends.
    SCellRange* at = data_;
    for (int32_t k = 0; k < count; ++k) {
        levels_[k] = at;
        widths_[k] = widths[k];
        at += size_t(widths[k]) * size_t(widths[k]);
    }
    levelCount_ = count;
    side_ = n;

    // Level 0: the corners of cells f a .. f a + f - 1 are vertices f a .. f a + f, clamped to
    // the grid. Rows of blocks are filled side by side on the build threads.
    const int32_t w0 = widths[0];
    RunMeshBuildParts(size_t(w0), MeshBuildParts(size_t(w0), kPyramidRowsAPart), [&](uint32_t, size_t from, size_t to) {
        for (int32_t b = int32_t(from); b < int32_t(to); ++b) {
            for (int32_t a = 0; a < w0; ++a) {
                // An inverted start that the first vertex replaces. A block begins before the last
                // cell, so it has vertices to read.
                uint32_t lo = 65535;
                uint32_t hi = 0;
                // The end vertex is included, so neighbouring blocks share their border: with a
                // factor of 4 they cover 0 to 4 and 4 to 8. Leaving it out would miss a corner of
                // the block's last cells.
                const int32_t lastColumn = std::min(factor * a + factor, n - 1);
                for (int32_t j = factor * b; j <= std::min(factor * b + factor, n - 1); ++j) {
                    if (grid.displacement) {
                        for (int32_t i = factor * a; i <= lastColumn; ++i) {
                            const uint32_t h = grid.Height(j, i);
                            lo = std::min(lo, h);
                            hi = std::max(hi, h);
                        }
                        continue;
                    }
                    // The indices lie inside the grid: the elevations are read directly.
                    const uint16_t* row = grid.base + size_t(j) * size_t(n);
                    for (int32_t i = factor * a; i <= lastColumn; ++i) {
                        lo = std::min(lo, uint32_t(row[i]));
                        hi = std::max(hi, uint32_t(row[i]));
                    }
                }
                levels_[0][a + b * w0] = {uint16_t(lo), uint16_t(hi)};
            }
        }
    });
    for (int32_t k = 1; k < count; ++k) {
        const int32_t w = widths[k];
        const int32_t fw = widths[k - 1];
        for (int32_t b = 0; b < w; ++b) {
            for (int32_t a = 0; a < w; ++a) {
                SCellRange range{65535, 0};
                // A width that does not divide evenly leaves the last block short: 5 blocks below
                // make 2 here, the second with one column of children.
                for (int32_t y = factor * b; y < std::min(factor * b + factor, fw); ++y) {
                    for (int32_t x = factor * a; x < std::min(factor * a + factor, fw); ++x) {
                        const SCellRange& s = levels_[k - 1][x + y * fw];
                        range.minimum = std::min(range.minimum, s.minimum);
                        range.maximum = std::max(range.maximum, s.maximum);
                    }
                }
                levels_[k][a + b * w] = range;
            }
        }
    }
    // Failing to make the nodes fails the whole build, and the ranges are dropped with them.
    if (SRayGrid::BoxWalkAvailable() && !BuildNodes_(grid)) {
        Clear();
        return false;
    }
    // Without them (no memory) the hits form their normals' lengths as they go.
    BuildInverseLengths_(grid);
    return true;
}

// Stores one over the normal's length for each vertex. Refuses displaced grids, since it reads the
// raw elevations, and sides under 3, which have no interior vertex. The caller ignores a false
// result.
bool CHeightPyramid::BuildInverseLengths_(const SRayGrid& grid)
{
    const int32_t n = grid.side;
    if (grid.displacement || n < 3)
        return false;
    inverseLengths_ = new (std::nothrow) double[size_t(n) * size_t(n)];
    if (!inverseLengths_)
        return false;
    platform::AdviseHugePages(inverseLengths_, size_t(n) * size_t(n) * sizeof(double));
    // The operations of the hit's own normal, in its order (SRayGrid::FinishHit): the same bits.
    RunMeshBuildParts(size_t(n), MeshBuildParts(size_t(n), kPyramidRowsAPart), [&](uint32_t, size_t from, size_t to) {
        for (int32_t row = int32_t(from); row < int32_t(to); ++row) {
            double* out = inverseLengths_ + size_t(row) * size_t(n);
            // Border vertices lack a neighbour on one side and get 0.0. Interior values lie above
            // 0 and at most 0.25, so the two cannot be confused.
            if (row == 0 || row == n - 1) {
                std::fill(out, out + n, 0.0);
                continue;
            }
            const uint16_t* w = grid.base + size_t(row) * size_t(n);
            out[0] = out[n - 1] = 0.0;
            for (int32_t column = 1; column < n - 1; ++column) {
                const double x = -2.0 * (double(w[column + 1]) - double(w[column - 1]));
                const double z = -2.0 * (double(w[column + n]) - double(w[column - n]));
                // On flat ground x and z are 0 and the result is 1 / 4 = 0.25. Regrouping the sum
                // could change its rounding and so the stored bits.
                out[column] = 1.0 / std::sqrt(x * x + 16.0 + z * z);
            }
        }
    });
    return true;
}

// Repacks the ranges so that one node holds the limits of all its factor x factor children. Cell
// nodes come from the elevations, higher nodes from levels_, which must be complete. On failure
// the arrays made so far are left for Build to clear.
bool CHeightPyramid::BuildNodes_(const SRayGrid& grid)
{
    const int32_t n = grid.side;
    const int32_t factor = 1 << kShift;
    size_t count = 0;
    for (int32_t k = 1; k < levelCount_; ++k)
        count += size_t(widths_[k]) * size_t(widths_[k]);
    cellNodes_ = new (std::nothrow) SHeightCellNode[size_t(widths_[0]) * size_t(widths_[0])];
    if (!cellNodes_)
        return false;
    platform::AdviseHugePages(cellNodes_, size_t(widths_[0]) * size_t(widths_[0]) * sizeof(SHeightCellNode));
    // A pyramid of one level has no higher nodes, so nodes_ stays null and the loop at the end
    // does nothing.
    if (count > 0) {
        nodes_ = new (std::nothrow) SHeightNode[count];
        if (!nodes_)
            return false;
        platform::AdviseHugePages(nodes_, count * sizeof(SHeightNode));
    }
    // Level 0: the cells (n - 1 a row), from their corners, a row of cells at a time (the
    // elevations read straight from the grid where nothing displaces them); rows of blocks side
    // by side on the build threads.
    const int32_t w0 = widths_[0];
    const int32_t cells = n - 1;
    RunMeshBuildParts(size_t(w0), MeshBuildParts(size_t(w0), kPyramidRowsAPart), [&](uint32_t, size_t from, size_t to) {
        for (int32_t row = factor * int32_t(from); row < factor * int32_t(to); ++row) {
            SHeightCellNode* line = cellNodes_ + size_t(row >> kShift) * size_t(w0);
            // Offset of this row of cells inside its node. With a factor of 4, the cell at row 6,
            // column 9 belongs to node row 1, column 2, at place 2 * 4 + 1 = 9.
            const int32_t y = (row & (factor - 1)) * factor;
            // Rows past the last cell have nothing to read and are all padding. For the others row
            // + 1 is still a grid row, which makes r1 valid.
            const int32_t filled = row < cells ? cells : 0;
            if (filled && !grid.displacement) {
                const uint16_t* r0 = grid.base + size_t(row) * size_t(n);
                const uint16_t* r1 = r0 + n;
                for (int32_t column = 0; column < filled; ++column) {
                    SHeightCellNode& node = line[column >> kShift];
                    const int32_t at = (column & (factor - 1)) + y;
                    node.minimum[at] =
                        std::min(std::min(r0[column], r0[column + 1]), std::min(r1[column], r1[column + 1]));
                    node.maximum[at] =
                        std::max(std::max(r0[column], r0[column + 1]), std::max(r1[column], r1[column + 1]));
                }
            } else {
                for (int32_t column = 0; column < filled; ++column) {
                    const uint32_t h00 = grid.Height(row, column), h10 = grid.Height(row, column + 1),
                                   h01 = grid.Height(row + 1, column), h11 = grid.Height(row + 1, column + 1);
                    SHeightCellNode& node = line[column >> kShift];
                    const int32_t at = (column & (factor - 1)) + y;
                    node.minimum[at] = uint16_t(std::min(std::min(h00, h10), std::min(h01, h11)));
                    node.maximum[at] = uint16_t(std::max(std::max(h00, h10), std::max(h01, h11)));
                }
            }
            // Places beyond the grid get a minimum above their maximum, a range no elevation fits.
            // A side of 6 has 5 cells in two nodes of 4, so columns 5 to 7 are padded.
            for (int32_t column = filled; column < factor * w0; ++column) {
                SHeightCellNode& node = line[column >> kShift];
                const int32_t at = (column & (factor - 1)) + y;
                node.minimum[at] = 65535;
                node.maximum[at] = 0;
            }
        }
    });
    // Above: the blocks of the level below.
    SHeightNode* node = nodes_;
    for (int32_t k = 1; k < levelCount_; ++k) {
        // nodeLevels_[0] stays null, as level 0 has its own type in cellNodes_.
        nodeLevels_[k] = node;
        const int32_t w = widths_[k];
        const int32_t fw = widths_[k - 1];
        for (int32_t b = 0; b < w; ++b) {
            for (int32_t a = 0; a < w; ++a, ++node) {
                for (int32_t y = 0; y < factor; ++y) {
                    for (int32_t x = 0; x < factor; ++x) {
                        const int32_t column = factor * a + x, row = factor * b + y;
                        const bool inside = column < fw && row < fw;
                        const SCellRange* r = inside ? &levels_[k - 1][column + row * fw] : nullptr;
                        // Children outside the level below get an inverted range like the padding
                        // cells. Converting 16-bit limits to float is exact.
                        node->minimum[x + y * factor] = r ? float(r->minimum) : kHeightNodeNone;
                        node->maximum[x + y * factor] = r ? float(r->maximum) : -kHeightNodeNone;
                    }
                }
            }
        }
    }
    return true;
}

// Sides from 32 to 4096 that are powers of two get a level of 16-cell blocks; those whose
// 16-cell level has at least four blocks per row get a coarser level above it, except 512.
SRayGridPlan RayGridLevelPlan(int32_t side)
{
    // The pair is the number of levels and the factor between them. With 16-cell blocks, side 64
    // has 4 blocks per row, then 1; side 1024 has 64, then 8. Any other side gets no levels and
    // relies on the pyramid.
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

// Goes through all levels and not just levelCount of them, because a build that failed midway can
// leave memory in a level not yet counted.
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

// Rebuilds everything derived from the elevations. A non-zero keepDisplacement or a null terrain
// leaves the present displacement in use. Even a side without levels goes on to the pyramid.
int32_t SRayGrid::Build(int32_t n, C3dHeightField* terrain, int32_t keepDisplacement)
{
    side = n;
    // Just outside the 16-bit range, so elevations of exactly 0 and 65535 lie within the limits.
    clipFloor = -0.01;
    clipCeiling = 65535.01;
    ClearLevels();
    // A pyramid of the old elevations must not outlive a failed rebuild.
    if (pyramid == &ownPyramid)
        pyramid = nullptr;
    ownPyramid.Clear();
    const SRayGridPlan plan = RayGridLevelPlan(n);
    // Comes before the levels, which add the displacement to their ranges. The result is ignored,
    // so the build goes on without a new displacement.
    if (keepDisplacement == 0 && terrain)
        BuildDisplacement(*terrain);
    for (int32_t r = 0; r < plan.levels; ++r) {
        CGrid& g = levels[r];
        g.level = r;
        // For side 1024 the two levels have blocks of 16 and 128 cells, 64 and 8 to a row.
        g.blockSize = r == 0 ? kBaseBlockSize : levels[r - 1].blockSize * plan.factor;
        g.inverseBlockSize = 1.0 / g.blockSize;
        g.blocksPerRow = r == 0 ? n / kBaseBlockSize : levels[r - 1].blocksPerRow / plan.factor;
        if (!g.cellRanges.Resize(g.blocksPerRow, g.blocksPerRow) || !FillLevel(r))
            return kErrOutOfMemory;
        // Raised once the level is filled, so after a failure the count covers finished levels.
        levelCount = uint32_t(r + 1);
    }
    return BuildPyramid_();
}

// Copies the ranges but neither the elevations nor the displacement: the pyramid is built from
// this grid's own base, which has to describe the same terrain for the two to agree.
int32_t SRayGrid::CopyLevels(const SRayGrid& from)
{
    side = from.side;
    clipFloor = -0.01;
    clipCeiling = 65535.01;
    ClearLevels();
    if (pyramid == &ownPyramid)
        pyramid = nullptr;
    ownPyramid.Clear();
    for (uint32_t r = 0; r < from.levelCount; ++r) {
        const CGrid& source = from.levels[r];
        CGrid& g = levels[r];
        g.level = source.level;
        g.blockSize = source.blockSize;
        g.inverseBlockSize = source.inverseBlockSize;
        g.blocksPerRow = source.blocksPerRow;
        const int32_t w = source.cellRanges.Width();
        const int32_t h = source.cellRanges.Height();
        if (!g.cellRanges.Resize(w, h))
            return kErrOutOfMemory;
        // The elements lie in one block of w * h, so a single copy from the first one takes them
        // all.
        std::copy(&source.cellRanges.At(0, 0), &source.cellRanges.At(0, 0) + size_t(w) * size_t(h),
                  &g.cellRanges.At(0, 0));
        levelCount = r + 1;
    }
    return BuildPyramid_();
}

int32_t SRayGrid::BuildPyramid_()
{
    // After Build or CopyLevels has reset its own pointer, a non-null one refers to a pyramid held
    // elsewhere, which is used as it is. A grid without elevations is not an error here.
    if (pyramid || side < 2 || !base)
        return kNoErr;
    if (!ownPyramid.Build(*this))
        return kErrOutOfMemory;
    pyramid = &ownPyramid;
    return kNoErr;
}

// Level 0 is read from the elevations and a higher level from the one below it, so the levels must
// be filled in ascending order.
bool SRayGrid::FillLevel(int32_t level)
{
    CGrid& g = levels[level];
    const int32_t w = g.blocksPerRow;
    if (!g.cellRanges.IsValid())
        return false;
    if (level == 0) {
        if (!base)
            return false;
        // The corners of a block's c x c cells are its (c + 1) x (c + 1) vertices, the last row
        // and column held to the grid's edge as the cells' corner reads are: each read once.
        // Rows of blocks side by side on the build threads.
        const int32_t c = side / w;
        RunMeshBuildParts(size_t(w), MeshBuildParts(size_t(w), kBlockRowsAPart), [&](uint32_t, size_t from, size_t to) {
            for (int32_t b = int32_t(from); b < int32_t(to); ++b) {
                // For side 1024 with 64 blocks, the last block would end at vertex 1024 and is
                // held to 1023.
                const int32_t lastRow = std::min(b * c + c, side - 1);
                for (int32_t a = 0; a < w; ++a) {
                    const int32_t lastColumn = std::min(a * c + c, side - 1);
                    uint32_t lo = 65535;
                    uint32_t hi = 0;
                    for (int32_t j = b * c; j <= lastRow; ++j) {
                        const size_t row = size_t(j) * size_t(side);
                        if (displacement) {
                            for (int32_t i = a * c; i <= lastColumn; ++i) {
                                // The sum is formed in more than 16 bits and then capped: 60000 +
                                // 10000 gives 65535 instead of wrapping.
                                const uint32_t h = std::min<uint32_t>(base[row + i] + displacement[row + i], 65535);
                                lo = std::min(lo, h);
                                hi = std::max(hi, h);
                            }
                            continue;
                        }
                        uint16_t rowLow = 65535, rowHigh = 0;
                        for (int32_t i = a * c; i <= lastColumn; ++i) {
                            rowLow = std::min(rowLow, base[row + i]);
                            rowHigh = std::max(rowHigh, base[row + i]);
                        }
                        lo = std::min<uint32_t>(lo, rowLow);
                        hi = std::max<uint32_t>(hi, rowHigh);
                    }
                    g.cellRanges.At(a, b) = {uint16_t(lo), uint16_t(hi)};
                }
            }
        });
        return true;
    }
    const CGrid& finer = levels[level - 1];
    if (!finer.cellRanges.IsValid())
        return false;
    // Finer blocks per coarse block along one side, 64 / 8 = 8 for side 1024. The plan's sides
    // divide evenly, so no clamp is needed below.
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

// Samples the displacement source once per vertex into 16-bit offsets of the grid's size. Needs
// side to be set. Returns false when there is no source, no displacement or no memory.
bool SRayGrid::BuildDisplacement(C3dHeightField& terrain)
{
    float level = 0.0f;
    bool procedural = false;
    if (!sDisplacementSource || !sDisplacementSource->HasDisplacement(terrain, level, procedural))
        return false;
    delete[] displacement;
    // Nulled along with the delete, so a failed allocation leaves no dangling pointer and the grid
    // counts as undisplaced.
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
            // Dividing by side keeps both coordinates below 1: the last vertex of a side of 4
            // samples at 0.75.
            sDisplacementSource->Sample(terrain, double(i) / side, double(j) / side, rgb, value);
            uint32_t bytes[3];
            for (int k = 0; k < 3; ++k)
                bytes[k] = uint32_t(255.0f * std::clamp(rgb[k], 0.0f, 1.0f));
            const uint32_t valueByte = uint32_t(255.0f * std::clamp(value, 0.0f, 1.0f));
            // The three weights add up to 256, so white stays at 255 after the shift. Procedural
            // sources are weighed from their colour, others give the value directly.
            const uint32_t byte = procedural ? (77 * bytes[0] + 151 * bytes[1] + 28 * bytes[2]) >> 8 : valueByte;
            // A level above 1 would wrap the 16 bits; such values stop at the top.
            const double d = (double(byte) / 255.0 * level) * 65535.0 + 0.5;
            out[i + j * n] = uint16_t(std::clamp(d, 0.0, 65535.0));
        }
    }
    // Set once all samples are written, so the member does not point to a half-filled array.
    displacement = out;
    return true;
}
