#pragma once
// CTerrainBrush: the terrain editor's paint brush. It keeps its settings (size, hardness,
// flow, target level, mode), a precomputed weight mask of 2R x 2R weights for radius R, and
// two snapshots of the grid that its result and base modes paint toward. A stroke segment
// stamps the mask along a line of grid cells and moves each covered elevation toward its
// target by the cell's weight.

#include <cstdint>
#include <vector>

class CElement;
class CImage;
class CImElement;

class CTerrainBrush {
public:
    enum EMode : int32_t {
        kToLevel = 0,      // toward `level`
        kToResult = 1,     // toward the result snapshot
        kToBase = 2,       // toward the base snapshot
        kErode = 3,        // points go to the erosion; no stamp
        kLowerToLevel = 4, // toward `level` only where it is lower
        kRaiseToLevel = 5  // toward `level` only where it is higher
    };

    CTerrainBrush() = default;
    virtual ~CTerrainBrush() = default;
    CTerrainBrush(const CTerrainBrush&) = delete;
    CTerrainBrush& operator=(const CTerrainBrush&) = delete;

    // hardness x 0.25 x flow, clamped to [0.01, 1].
    double Strength() const;
    // The radius in cells for a grid of side n: trunc(n x size / 2), at least 1; size is first
    // limited to 1.
    int32_t RadiusFor(int32_t n);
    // Builds the mask for grid side n: circular for 'circ', else square and shaped by the
    // picture, which must be 2R x 2R. False when memory fails or the picture does not fit.
    bool BuildMask(int32_t n, CImage* picture, uint32_t shapeCode);
    // Stamps from the previous grid point (x0, y0) toward (x, y), the far end excluded unless
    // both are the same point. invert is the Option key; wrap treats the grid as a torus.
    void ApplySegment(uint16_t* grid, int32_t n, bool invert, bool wrap, int32_t x, int32_t y, int32_t x0,
                      int32_t y0);
    // Fresh copies of an n x n grid; 9 when memory fails.
    int32_t TakeBaseSnapshot(const uint16_t* grid, int32_t n);
    int32_t TakeResultSnapshot(const uint16_t* grid, int32_t n);
    // Resamples each snapshot whose side differs to n; 9 when memory fails.
    int32_t MatchSnapshotsToSide(int32_t n);
    // Shows the effective mode on modeImage and the level on the level control; true when
    // either changed.
    bool RefreshIndicator(bool optionHeld);
    // The mode a stamp uses with or without Option.
    int32_t EffectiveMode(bool optionHeld) const;
    void MarkMaskStale() { maskRadius = 0; }

    const uint16_t* Mask() const { return mask_.empty() ? nullptr : mask_.data(); }
    bool HasBaseSnapshot() const { return !baseSnapshot_.empty(); }
    bool HasResultSnapshot() const { return !resultSnapshot_.empty(); }
    const std::vector<uint16_t>& BaseSnapshot() const { return baseSnapshot_; }
    const std::vector<uint16_t>& ResultSnapshot() const { return resultSnapshot_; }

    // ---- Settings ---------------------------------------------------------------------------
    int32_t resultSide = 0;
    int32_t baseSide = 0;
    CImElement* modeImage = nullptr;  // not owned
    CElement* levelElement = nullptr; // not owned
    int32_t maskRadius = 0;           // 0: rebuild before the next stroke
    double flow = 0.5;                // 0.1 .. 1
    double hardness = 0.5;            // falloff exponent, 1 .. 10 from its control
    int32_t level = 65535;            // target of the level modes
    float size = 0.5f;                // diameter as a fraction of the grid side, 0.01 .. 1
    double levelFraction = 0.0;       // 0 top (highest) .. 1 bottom (lowest)
    double shownLevel = 0.0;
    int32_t mode = kToLevel;

private:
    void Stamp_(uint16_t* grid, int32_t n, bool wrap, int32_t cx, int32_t cy, int32_t effectiveMode,
                const uint16_t* snapshot, bool& outside);

    std::vector<uint16_t> mask_;
    std::vector<uint16_t> baseSnapshot_;
    std::vector<uint16_t> resultSnapshot_;
    int32_t lastShownIndex_ = -1;
    double lastShownLevel_ = -1.0;
};

// E moved toward T by the weight w in 65536ths: E + floor(w (T - E) / 65536).
inline uint16_t BrushTowards(uint16_t e, int32_t t, uint32_t w)
{
    const int64_t step = (int64_t(w) * (int64_t(t) - int64_t(e))) >> 16;
    return uint16_t(int64_t(e) + step);
}
