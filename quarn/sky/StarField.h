#pragma once
// C3dStarField: the stars and comets the sky draws behind everything else, each a point on the
// celestial sphere with a colour, a brightness, a core and a halo. A field is built before a
// render, from the star catalogue or at random from a seed, and its stars are filed into a
// 90 x 45 grid of directions so that a ray tests only the stars of its own cell. While a field
// exists it is only read.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

// One star; a plain record copied by value. An all-zero star is empty and draws nothing.
struct C3dStar {
    enum : int32_t { kComet = 0x2, kHalo = 0x4 };
    int32_t flags = 0;
    C3dVector direction;  // unit vector in the star frame (y toward the celestial pole)
    C3dColor colour;
    double brightness = 0.0;
    double outer = 0.0;  // cosine of the halo's angular radius
    double core = 0.0;   // cosine of the core's angular radius (>= outer)
};

// The cells a disc around a direction can touch. firstColumn may be negative when the range
// crosses the seam at longitude 0.
struct SStarCellRange {
    int32_t firstColumn = 0, lastColumn = 0;
    int32_t firstRow = 0, lastRow = 0;
};

// The most stars and comets a field holds: the sky lab's sliders end there. Counts from stored
// skies and memories are cut to them before anything is allocated.
constexpr int32_t kMostStars = 15000;
constexpr int32_t kMostComets = 500;

class C3dStarField : public CDynTable<C3dStar> {
public:
    using CellList = CDynTable<int32_t>;
    static constexpr uint32_t kGridWidth = 90;
    static constexpr uint32_t kGridHeight = 45;

    C3dStarField();
    ~C3dStarField() override;
    C3dStarField(const C3dStarField&) = delete;
    C3dStarField& operator=(const C3dStarField&) = delete;

    // Both the star table and the cell table hold their memory.
    bool IsReady() const;
    // Files every star into the cells its halo can touch; 0 or 9.
    int32_t BuildGrid();
    // Fills the field with seeded random stars, comets first, then builds the grid; 0 or 9.
    // The counts are taken within 0 .. kMostStars and 0 .. kMostComets.
    int32_t MakeRandomStars(int32_t seed, int32_t starCount, int32_t cometCount, double starIntensity,
                            double cometIntensity);
    // The grid fractions of a direction: v from 0 (toward -y) to 1 (toward +y), u around y.
    static void GridPosition(const C3dVector& direction, double& u, double& v);
    // The cells a disc of the given radius cosine around the direction can touch; radius
    // cosine 0: the direction's own cell.
    static SStarCellRange CellRange(const C3dVector& direction, double radiusCosine);
    // The star indices filed in a cell (row x width + column); null outside the grid.
    const CellList* Cell(uint32_t index) const;

    uint32_t GridWidth = 0;
    uint32_t GridHeight = 0;
    CDynTable<CellList*> Cells;
    double FieldScale = 0.0;

private:
    void FreeCells();
};

// The catalogue's process-wide location (511 characters at most; longer texts are cut).
// Answers the position just past the given text's terminator. A null text throws
// std::invalid_argument and leaves the location unchanged.
const char* SetStarfieldResourceLocation(const char* text);
const char* StarfieldResourceLocation();

// Catalogue records: 52 bytes, little-endian floats.
constexpr uint32_t kStarRecordSize = 52;
// A record's colour by its spectral class and subclass, each channel byte / 255.
void SpectralColour(const uint8_t record[kStarRecordSize], float& r, float& g, float& b);
// A record's direction from its right ascension (hours) and declination (degrees).
void CatalogueDirection(const uint8_t record[kStarRecordSize], float& x, float& y, float& z);
double DmsToDegrees(double degrees, double minutes, double seconds);
