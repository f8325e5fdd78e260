// The star field: catalogue and random stars, and the grid that files them by direction.

#include "quarn/sky/StarField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyConvert.h"

namespace {

constexpr double kStarPi = 3.14159265358979323846;
constexpr double kStarDeg = 0.01745329251994;
constexpr uint32_t kStarLocationSize = 512;

char gStarfieldLocation[kStarLocationSize] = "starcat.dat";

// Spectral colours by class row and subclass group (early, 2-3, 4-5, 6-7, 8 and above).
constexpr uint8_t kStarSpectral[8][5][3] = {
    {{248, 251, 248}, {251, 252, 242}, {251, 252, 238}, {251, 250, 216}, {251, 251, 223}},  // A
    {{220, 252, 252}, {226, 249, 251}, {230, 250, 251}, {236, 251, 251}, {241, 251, 250}},  // B
    {{251, 251, 221}, {251, 251, 219}, {251, 251, 218}, {251, 251, 217}, {251, 249, 210}},  // F
    {{251, 242, 189}, {251, 233, 180}, {251, 221, 173}, {251, 209, 166}, {251, 194, 157}},  // G
    {{251, 184, 152}, {251, 173, 146}, {251, 160, 141}, {251, 148, 135}, {250, 136, 129}},  // K
    {{246, 127, 125}, {236, 124, 124}, {236, 124, 124}, {236, 124, 124}, {236, 124, 124}},  // M N R S
    {{158, 162, 251}, {167, 175, 251}, {178, 191, 251}, {192, 210, 251}, {204, 226, 251}},  // O
    {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},  // other
};

// Builds the value from its bytes, lowest first, so a catalogue reads alike on hosts of either
// byte order.
float StarFloatLE(const uint8_t* p)
{
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The rows follow kStarSpectral. Only capital letters match; any other byte takes the white row 7,
// so the index stays within the table.
int32_t StarClassRow(uint8_t letter)
{
    switch (letter) {
    case 'A': return 0;
    case 'B': return 1;
    case 'F': return 2;
    case 'G': return 3;
    case 'K': return 4;
    case 'M': case 'N': case 'R': case 'S': return 5;
    case 'O': return 6;
    default: return 7;
    }
}

// The subclass group of the text at offset 2: blanks skipped, digits read up to the first
// other byte or the record's end.
int32_t StarSubclassGroup(const uint8_t record[kStarRecordSize])
{
    uint32_t i = 2;
    if (record[i] == ' ')
        return 0;
    while (i < kStarRecordSize && record[i] == ' ')
        ++i;
    int32_t n = 0;
    // The cap keeps a long run of digits from overflowing; it changes no result, as any number
    // above 7 gives group 4.
    for (; i < kStarRecordSize && record[i] >= '0' && record[i] <= '9'; ++i)
        n = std::min(n * 10 + (record[i] - '0'), 1000);
    if (n <= 1)
        return 0;
    if (n <= 3)
        return 1;
    if (n <= 5)
        return 2;
    if (n <= 7)
        return 3;
    return 4;
}

// Draws from the generator that MakeRandomStars seeds, so each call moves that sequence on.
double StarRand()
{
    return double(CrtRand()) / double(kCrtRandMax);
}

// Wraps once only, which covers -n to 2n - 1: with n = 90, -1 becomes 89 and 90 becomes 0.
int32_t StarWrap(int32_t i, int32_t n)
{
    if (i < 0)
        return i + n;
    if (i >= n)
        return i - n;
    return i;
}

} // namespace

// ---- Catalogue records ----

void SpectralColour(const uint8_t record[kStarRecordSize], float& r, float& g, float& b)
{
    // Byte 1 picks the row and the digits from offset 2 the group: 'K' followed by 5 gives row 4,
    // group 2, so 251, 160, 141.
    const uint8_t* c = kStarSpectral[StarClassRow(record[1])][StarSubclassGroup(record)];
    r = float(c[0] / 255.0);
    g = float(c[1] / 255.0);
    b = float(c[2] / 255.0);
}

// Here a is the angle around y and b the angle down from +y. 6 hours and 0 degrees make both a
// quarter turn, so about (0, 0, 1).
void CatalogueDirection(const uint8_t record[kStarRecordSize], float& x, float& y, float& z)
{
    const float a = StarFloatLE(record + 32) / 24.0f * 2.0f * 3.1415927f;
    const float b = 1.5707964f - StarFloatLE(record + 36) * 0.017453292f;
    x = std::cos(a) * std::sin(b);
    y = std::cos(b);
    z = std::sin(a) * std::sin(b);
}

// The sign comes from the degrees alone, with minutes and seconds added as magnitudes: -10, 30, 0
// gives -10.5.
double DmsToDegrees(double degrees, double minutes, double seconds)
{
    const double d = std::fabs(degrees) + minutes / 60.0 + seconds / 3600.0;
    return degrees < 0.0 ? -d : d;
}

const char* SetStarfieldResourceLocation(const char* text)
{
    if (!text)
        throw std::invalid_argument("Invalid string for the Starfield resource location.");
    const size_t length = std::strlen(text);
    const size_t kept = std::min<size_t>(length, kStarLocationSize - 1);
    std::memcpy(gStarfieldLocation, text, kept);
    gStarfieldLocation[kept] = '\0';
    // Steps over the whole text even when it was cut, so a caller can go on with whatever follows
    // it.
    return text + length + 1;
}

const char* StarfieldResourceLocation()
{
    return gStarfieldLocation;
}

// ---- The field ----

C3dStarField::C3dStarField() : CDynTable<C3dStar>(CDynParms(0, 32)), Cells(CDynParms(0, 32)) {}

C3dStarField::~C3dStarField()
{
    FreeCells();
}

// Entries can be null after a BuildGrid that failed part way, which delete accepts. Emptying the
// table afterwards lets BuildGrid and the destructor both call this without deleting a list twice.
void C3dStarField::FreeCells()
{
    for (uint32_t i = 0; i < Cells.Used(); ++i)
        delete *Cells[i];
    Cells.RemoveAll();
}

bool C3dStarField::IsReady() const
{
    return IsValid() && Cells.IsValid();
}

const C3dStarField::CellList* C3dStarField::Cell(uint32_t index) const
{
    return index < Cells.Used() ? *Cells[index] : nullptr;
}

void C3dStarField::GridPosition(const C3dVector& d, double& u, double& v)
{
    const double y = std::clamp(d.y, -1.0, 1.0);
    const double polar = std::acos(-y);
    v = polar / kStarPi;
    // At a pole there is no longitude and the division by sin(polar) below would break down, so u
    // is fixed at 0.
    if (v == 0.0 || v == 1.0) {
        u = 0.0;
        return;
    }
    const double c = std::clamp(d.x / std::sin(polar), -1.0, 1.0);
    const double around = std::acos(c) / (2.0 * kStarPi);
    // acos covers only half a turn, and the sign of z picks the half: (0, 0, 1) gives 0.25 and (0,
    // 0, -1) gives 0.75. (1, 0, 0) gives exactly 1, so column 90, which BuildGrid wraps to 0.
    u = d.z > 0.0 ? around : 1.0 - around;
}

SStarCellRange C3dStarField::CellRange(const C3dVector& d, double r)
{
    double u, v;
    GridPosition(d, u, v);
    SStarCellRange range;
    // Zero is a marker here, not a disc of 90 degrees. An all-zero star also comes this way: u
    // 0.75 and v 0.5 put it in column 67, row 22.
    if (r == 0.0) {
        range.firstColumn = range.lastColumn = SkyTruncate(u * kGridWidth);
        range.firstRow = range.lastRow = SkyTruncate(v * kGridHeight);
        return range;
    }
    // A is the disc's angular radius, and a is the same as a fraction of the half turn the rows
    // span.
    const double A = std::acos(std::clamp(r, -1.0, 1.0));
    const double a = A / kStarPi;
    range.lastRow = SkyTruncate(std::min(1.0, v + a) * kGridHeight);
    range.firstRow = SkyTruncate(std::max(0.0, v - a) * kGridHeight);
    // D is the direction's distance from the y axis less the disc's radius. It shrinks towards a
    // pole, where the disc spans more columns; once it is about zero or below, w stays at its cap
    // of a quarter turn to each side.
    const double D = std::cos(std::asin(std::clamp(d.y, -1.0, 1.0))) - A;
    double w = 0.25;
    if (D > 1e-7)
        w = std::min(std::atan(std::tan(A) / D) / (2.0 * kStarPi), 0.25);
    double p = u + w;
    if (p > 1.0)
        p -= 1.0;
    double q = u - w;
    if (q < 0.0)
        q += 1.0;
    range.lastColumn = SkyTruncate(p * kGridWidth);
    range.firstColumn = SkyTruncate(q * kGridWidth);
    // Ends in this order mean that the range crosses longitude 0. With u 0.999 and w 0.004, p is
    // 0.003 and q 0.995, so columns 0 and 89; lowering the first to -1 lets a plain ascending loop
    // visit both.
    if (range.lastColumn < range.firstColumn)
        range.firstColumn -= int32_t(kGridWidth);
    return range;
}

int32_t C3dStarField::BuildGrid()
{
    GridWidth = kGridWidth;
    GridHeight = kGridHeight;
    FreeCells();
    // The table is filled with nulls first, so FreeCells can clear up after an allocation that
    // fails part way.
    CellList* none = nullptr;
    if (!Cells.Grow(none, kGridWidth * kGridHeight))
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < Cells.Used(); ++i) {
        CellList* list = new (std::nothrow) CellList(CDynParms(0, 4));
        if (!list || !list->IsValid()) {
            delete list;
            return kErrOutOfMemory;
        }
        *Cells[i] = list;
    }
    for (uint32_t s = 0; s < Used(); ++s) {
        const C3dStar& star = *GetEntry(s);
        // Filing by the halo covers the core too, as the core is no wider. Direction and outer
        // must be final by now: a star changed later needs a new grid.
        SStarCellRange range = CellRange(star.direction, star.outer);
        // Each cell once at most, whatever a damaged star holds.
        range.lastColumn = std::min(range.lastColumn, range.firstColumn + int32_t(kGridWidth) - 1);
        range.lastRow = std::min(range.lastRow, range.firstRow + int32_t(kGridHeight) - 1);
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            const int32_t cx = StarWrap(column, int32_t(kGridWidth));
            for (int32_t row = range.firstRow; row <= range.lastRow; ++row) {
                const int32_t cy = StarWrap(row, int32_t(kGridHeight));
                if (cx < 0 || cx >= int32_t(kGridWidth) || cy < 0 || cy >= int32_t(kGridHeight))
                    continue;
                // A star goes by its index into each cell its range touches, and each cell's list
                // ends up in ascending order.
                if (!(*Cells[uint32_t(cy) * kGridWidth + uint32_t(cx)])->Grow(int32_t(s), 1))
                    return kErrOutOfMemory;
            }
        }
    }
    return kNoErr;
}

int32_t C3dStarField::MakeRandomStars(int32_t seed, int32_t starCount, int32_t cometCount, double starIntensity,
                                      double cometIntensity)
{
    // Both counts are cut before the sum, since a negative one would turn into a huge unsigned
    // total.
    starCount = std::clamp(starCount, 0, kMostStars);
    cometCount = std::clamp(cometCount, 0, kMostComets);
    RemoveAll();
    const uint32_t total = uint32_t(starCount) + uint32_t(cometCount);
    if (!Grow(C3dStar{}, total))
        return kErrOutOfMemory;
    // Equal arguments give an equal field because of this seeding. Adding, dropping or reordering
    // a StarRand call below changes the field a given seed makes.
    CrtSRand(uint32_t(seed));
    // f is the smallest core cosine and g the spread from there up to 0.9999995. Intensities up to
    // 1 give f 0.9999985; intensity 2 gives f 0.999997 and g 0.0000025, so brighter fields can
    // have larger cores.
    const double f = starIntensity > 1.0 ? 0.9999985 - 7.5e-7 * starIntensity : 0.9999985;
    const double g = 0.9999995 - f;
    int32_t comets = cometCount;
    uint32_t accepted = 0;
    while (accepted < total) {
        C3dStar star;
        star.flags = C3dStar::kHalo;
        do {
            star.direction.x = 1.0 - 2.0 * StarRand();
            star.direction.y = 1.0 - 2.0 * StarRand();
            star.direction.z = 1.0 - 2.0 * StarRand();
        } while (star.direction.Length() < 1.0);
        star.direction.Normalize();
        star.colour.r = float(1.0 - 0.2 * StarRand());
        star.colour.g = float(1.0 - 0.2 * StarRand());
        star.colour.b = float(1.0 - 0.2 * StarRand());
        const double l = 1.2 - 0.7 * StarRand();
        star.brightness = l * starIntensity;
        star.core = 0.9999995 - g * StarRand();
        // Adding to the angle, not to the cosine, makes the halo reach 1.5 degrees beyond the core
        // whatever the core's size.
        star.outer = std::cos(std::acos(star.core) + 0.02617993877991);
        // A comet overrides values already drawn as for a star, so both use up the same random
        // numbers here. Its halo is 7 degrees and its core 1 degree in radius, and lowering red
        // and green tints it blue.
        if (comets > 0) {
            star.flags = C3dStar::kComet;
            star.colour.r *= 0.8f;
            star.colour.g *= 0.9f;
            star.brightness = l * 0.32 * cometIntensity;
            star.outer = std::cos(0.12217304763958);
            star.core = std::cos(kStarDeg);
            --comets;
        }
        // Keeps only discs that hold neither pole: a disc around a pole crosses every column, more
        // than the quarter turn to each side that CellRange allows. A rejected star leaves
        // accepted as it is, so the loop draws again until all entries are filled.
        if (star.outer > std::fabs(star.direction.y))
            *GetEntry(accepted++) = star;
    }
    FieldScale = 1.0;
    return BuildGrid();
}

// ---- The sky's field ----

void C3dSky::ReleaseStarField()
{
    // The sky owns the field. Clearing the pointer makes a second release harmless.
    delete StarField;
    StarField = nullptr;
}

// Leaves either an empty field that is ready to fill or, on an error, a null pointer.
int32_t C3dSky::CreateStarField_()
{
    ReleaseStarField();
    StarField = new (std::nothrow) C3dStarField;
    if (!StarField)
        return kErrOutOfMemory;
    if (!StarField->IsReady()) {
        ReleaseStarField();
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t C3dSky::LoadStarCatalogue()
{
    ReleaseStarField();
    if (StarCount == 0 && CometCount == 0)
        return kNoErr;
    if (const int32_t err = CreateStarField_())
        return err;
    const uint32_t count = uint32_t(std::clamp(StarCount, 0, kMostStars));
    StarField->RemoveAll();
    if (!StarField->Grow(C3dStar{}, count))
        return kErrOutOfMemory;
    std::FILE* file = std::fopen(StarfieldResourceLocation(), "rb");
    if (!file)
        return kErrFileNotFound;
    uint8_t record[kStarRecordSize];
    for (uint32_t filled = 0; filled < count; filled += 2) {
        // A catalogue that ends early is no error: the entries not reached stay all-zero and draw
        // nothing.
        if (std::fread(record, 1, kStarRecordSize, file) != kStarRecordSize)
            break;
        C3dStar& star = *StarField->GetEntry(filled);
        star.flags = C3dStar::kHalo;
        // The smaller the float at 48, the brighter the star: 0 gives the full StarInt, 3.5 half
        // of it and 7 none, and larger values go below zero.
        star.brightness = (7.0 - StarFloatLE(record + 48)) / 7.0 * StarInt;
        float r, g, b;
        SpectralColour(record, r, g, b);
        // Moves each channel halfway to white: 0.5 becomes 0.75.
        star.colour.r = r + (1.0f - r) * 0.5f;
        star.colour.g = g + (1.0f - g) * 0.5f;
        star.colour.b = b + (1.0f - b) * 0.5f;
        float x, y, z;
        CatalogueDirection(record, x, y, z);
        star.direction = C3dVector(x, y, z);
        star.core = 0.9999995 - star.brightness * 1e-6;
        // A negative brightness can lift core above 1, where acos has no result: -1 gives
        // 1.0000005, which the clamp brings back to 1. At brightness 1 the halo reaches 1.5
        // degrees beyond the core.
        star.outer = std::cos(std::acos(std::clamp(star.core, -1.0, 1.0)) + star.brightness * 1.5 * kStarDeg);
    }
    std::fclose(file);
    StarField->FieldScale = 1.0;
    const int32_t err = StarField->BuildGrid();
    if (err)
        ReleaseStarField();
    return err;
}

int32_t C3dSky::MakeRandomStarField()
{
    ReleaseStarField();
    if (StarCount == 0 && CometCount == 0)
        return kNoErr;
    if (const int32_t err = CreateStarField_())
        return err;
    // The counts go in as stored, because MakeRandomStars cuts them itself. After an error the
    // field is released, so StarField is then null.
    const int32_t err = StarField->MakeRandomStars(StarSeed, StarCount, CometCount, StarInt, CometInt);
    if (err)
        ReleaseStarField();
    return err;
}
