/*
 * Turns one constant list of slot descriptions into two tables of heap records and hands out the
 * routine stored in a 2D slot. A routine is either a noise kernel used as it is or an instance of
 * CellularBasisValue, which reshapes the result of a cellular search to -1..1. The constructor and
 * destructor of CBasisTable drive building and emptying through a shared flag and an object count.
 * The records belong to the tables, not to the object that caused the build.
 */
#include "quarn/terrain/BasisTable.h"

#include "quarn/material/CellularKernels.h"
#include "quarn/material/GradientKernels.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

CBasisFunction* BasisTable2D[kBasisSlots];
CBasisFunction* BasisTable3D[kBasisSlots];

// Takes its own copy of text, so the caller may pass a temporary buffer, as BuildBasisTableOf
// does. The text must be non-null and terminated; the copy includes the terminator.
CBasisFunction::CBasisFunction(const char* text, int32_t slot, float value, BasisEvaluator routine)
    : index(slot), number(value), evaluator(routine)
{
    const size_t length = std::strlen(text);
    name.reset(new char[length + 1]);
    std::memcpy(name.get(), text, length + 1);
}

CBasisFunction::~CBasisFunction() = default;

namespace {

bool gBasisTablesBuilt = false;
int32_t gBasisTableObjects = 0;

enum class ECellularValue { Distance, Squared, DistanceStep, SquaredStep, Id };

// c(v): the cellular distances are never negative, so only the top is clamped.
inline float BasisClampTop(float v)
{
    return v <= 1.0f ? v : 1.0f;
}

// A cellular basis of the given dimension, value kind and order (1..4). Inverted bases give
// the negative value. The difference bases of the 3D table are scaled by 2.
template <int Dim, ECellularValue Kind, int Order, bool Inverted>
float CellularBasisValue(const float* p)
{
    // The search is asked for no more points than the order needs, so entries of d from Order on
    // stay unset and must not be read.
    constexpr uint8_t k = Order;
    float d[4];
    if constexpr (Kind == ECellularValue::Id) {
        uint8_t ids[4];
        float ox[4], oy[4], oz[4];
        if constexpr (Dim == 3)
            CellularSearch3D(p, k, d, ids, ox, oy, oz);
        else
            CellularSearch2D(p, k, d, ids, ox, oy);
        // Maps the id byte 0..255 linearly to -1..1: id 0 gives -1, id 51 gives -0.6 and id 255
        // gives 1.
        return 2.0f * (float(ids[Order - 1]) / 255.0f) - 1.0f;
    } else {
        if constexpr (Dim == 3)
            CellularDistances3D(p, k, d);
        else
            CellularDistances2D(p, k, d);
        // Scales only the step kinds: a step of 0.3 stays 0.3 in 2D and becomes 0.6 in 3D, which
        // is -0.4 and 0.2 after the mapping below.
        constexpr float s = Dim == 3 ? 2.0f : 1.0f;
        float v;
        // The search returns squared distances, so only the distance kinds take roots. The step
        // kinds read d[Order - 2] and therefore need an order of at least 2.
        if constexpr (Kind == ECellularValue::Distance)
            v = std::sqrt(d[Order - 1]);
        else if constexpr (Kind == ECellularValue::Squared)
            v = d[Order - 1];
        else if constexpr (Kind == ECellularValue::DistanceStep)
            v = s * (std::sqrt(d[Order - 1]) - std::sqrt(d[Order - 2]));
        else
            v = s * (d[Order - 1] - d[Order - 2]);
        const float c = BasisClampTop(v);
        // With c in 0..1 both forms stay in -1..1: c = 0.25 gives -0.5, or 0.5 when inverted.
        return Inverted ? 1.0f - 2.0f * c : 2.0f * c - 1.0f;
    }
}

// Fills the 3D side of slot 2 and is the fallback of BasisEvaluator2D, so callers can evaluate
// without a null check.
float ZeroBasis(const float*)
{
    return 0.0f;
}

struct SBasisSlot {
    const char* suffix;  // appended to "Voronoise2_" / "Voronoise3_"; the first five are whole names
    float number;
    BasisEvaluator evaluator2D;
    BasisEvaluator evaluator3D;
};

// Pairs the 2D and 3D instances of one basis, so both tables hold the same kind and order in a
// given slot.
template <ECellularValue Kind, int Order, bool Inverted>
constexpr SBasisSlot CellularSlot(const char* suffix)
{
    return {suffix, 2.0f, CellularBasisValue<2, Kind, Order, Inverted>,
            CellularBasisValue<3, Kind, Order, Inverted>};
}

// The position in this list is the slot number callers pass, so reordering entries changes which
// noise they get. The first five must stay the non-cellular ones, since the name format switches
// at slot 5.
const SBasisSlot kBasisSlotTable[kBasisSlots] = {
    {"GNoise", 2.0f, SignedNoise2D, SignedNoise3D},
    {"GNoise", 2.0f, GradientNoise2D, GradientNoise3D},
    {"VGNoise", 2.0f, GradientSlice2D, ZeroBasis},
    {"WGNoise", 3.0f, WarpedGradientNoise2D, WarpedGradientNoise3D},
    {"WVNoise", 3.0f, WarpedSignedNoise2D, WarpedSignedNoise3D},
    CellularSlot<ECellularValue::Distance, 1, false>("d1"),
    CellularSlot<ECellularValue::Distance, 1, true>("invd1"),
    CellularSlot<ECellularValue::Distance, 2, false>("d2"),
    CellularSlot<ECellularValue::Distance, 2, true>("invd2"),
    CellularSlot<ECellularValue::Distance, 3, false>("d3"),
    CellularSlot<ECellularValue::Distance, 3, true>("invd3"),
    CellularSlot<ECellularValue::Distance, 4, false>("d4"),
    CellularSlot<ECellularValue::Distance, 4, true>("invd4"),
    CellularSlot<ECellularValue::Squared, 1, false>("dsq1"),
    CellularSlot<ECellularValue::Squared, 1, true>("invdsq1"),
    CellularSlot<ECellularValue::Squared, 2, false>("dsq2"),
    CellularSlot<ECellularValue::Squared, 2, true>("invdsq2"),
    CellularSlot<ECellularValue::Squared, 3, false>("dsq3"),
    CellularSlot<ECellularValue::Squared, 3, true>("invdsq3"),
    CellularSlot<ECellularValue::Squared, 4, false>("dsq4"),
    CellularSlot<ECellularValue::Squared, 4, true>("invdsq4"),
    CellularSlot<ECellularValue::DistanceStep, 2, false>("d2_d1"),
    CellularSlot<ECellularValue::SquaredStep, 2, false>("dsq2_dsq1"),
    CellularSlot<ECellularValue::DistanceStep, 3, false>("d3_d2"),
    CellularSlot<ECellularValue::SquaredStep, 3, false>("dsq3_dsq2"),
    CellularSlot<ECellularValue::DistanceStep, 4, false>("d4_d3"),
    CellularSlot<ECellularValue::SquaredStep, 4, false>("dsq4_dsq3"),
    CellularSlot<ECellularValue::Id, 1, false>("id1"),
    CellularSlot<ECellularValue::Id, 2, false>("id2"),
    CellularSlot<ECellularValue::Id, 3, false>("id3"),
    CellularSlot<ECellularValue::Id, 4, false>("id4"),
};

// Overwrites the pointers without freeing them, so the table has to be empty beforehand. In 2D,
// slot 0 is named GNoise2 and slot 21 Voronoise2_d2_d1; slots 0 and 1 share a name, so only the
// index tells them apart.
void BuildBasisTableOf(CBasisFunction** table, int dimension)
{
    for (int32_t slot = 0; slot < kBasisSlots; ++slot) {
        const SBasisSlot& entry = kBasisSlotTable[slot];
        char name[32];
        if (slot < 5)
            std::snprintf(name, sizeof name, "%s%d", entry.suffix, dimension);
        else
            std::snprintf(name, sizeof name, "Voronoise%d_%s", dimension, entry.suffix);
        const BasisEvaluator evaluator = dimension == 2 ? entry.evaluator2D : entry.evaluator3D;
        // Either the record or its name copy can fail to allocate. The failure costs only this
        // slot, and the loop goes on with the next.
        try {
            table[slot] = new CBasisFunction(name, slot, entry.number, evaluator);
        } catch (const std::bad_alloc&) {
            table[slot] = nullptr;
        }
    }
}

// Deleting a null slot does nothing, so this also works on a table that was never filled or only
// partly filled.
void EmptyBasisTable(CBasisFunction** table)
{
    for (int32_t slot = 0; slot < kBasisSlots; ++slot) {
        delete table[slot];
        table[slot] = nullptr;
    }
}

void BuildBothBasisTables()
{
    // A slot left from an earlier, interrupted build is freed before it is filled again.
    EmptyBasisTable(BasisTable2D);
    EmptyBasisTable(BasisTable3D);
    BuildBasisTable2D();
    BuildBasisTable3D();
    // Set even if some records could not be allocated, so a raised flag does not promise that
    // every slot is filled.
    gBasisTablesBuilt = true;
}

} // namespace

void BuildBasisTable2D()
{
    BuildBasisTableOf(BasisTable2D, 2);
}

void BuildBasisTable3D()
{
    BuildBasisTableOf(BasisTable3D, 3);
}

// The result points to a routine, not into a record, so it stays valid after the tables are
// emptied or rebuilt.
BasisEvaluator BasisEvaluator2D(int32_t slot)
{
    if (slot < 0 || slot >= kBasisSlots || !BasisTable2D[slot] || !BasisTable2D[slot]->evaluator)
        return ZeroBasis;
    return BasisTable2D[slot]->evaluator;
}

CBasisTable::CBasisTable()
{
    if (!gBasisTablesBuilt)
        BuildBothBasisTables();
    ++gBasisTableObjects;
}

// Pointers to table records must not be kept across the destruction of any CBasisTable: with two
// objects alive, destroying one drops the count to 1 and replaces every record. The count is
// lowered before the test, so the object being destroyed does not count as alive.
CBasisTable::~CBasisTable()
{
    gBasisTablesBuilt = false;
    EmptyBasisTable(BasisTable2D);
    EmptyBasisTable(BasisTable3D);
    if (--gBasisTableObjects > 0)
        BuildBothBasisTables();
}

bool CBasisTable::Built()
{
    return gBasisTablesBuilt;
}

int32_t CBasisTable::LiveCount()
{
    return gBasisTableObjects;
}
