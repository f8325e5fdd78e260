// Host services: the elevation grid of a terrain, read and written by plug-ins.

#include <algorithm>
#include <cstring>
#include <map>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/PlugInServiceTables.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/terrain/HeightField.h"

namespace {

// Lets plug-ins size, read, write and pin the square grid of 16-bit elevations behind a terrain
// handle. Each host call first resolves the document and handle through TerrainServicesTerrain and
// returns its code on failure, so a bad handle is reported before a bad argument. The copying
// calls hold the grid memory only while they run, whereas HostLockElevations leaves it held until
// HostUnlockElevations, with gTerrainServicesLocks counting those holds per terrain.
// FillTerrainServices enters the calls in the host table.
constexpr double kTerrainServicesFloor = -0.00001;
constexpr double kTerrainServicesCeiling = 1.00001;

// The holds plug-ins took with HostLockElevations: an unlock gives back only one of these, never
// a hold of the program's own.
std::map<const C3dHeightField*, int32_t> gTerrainServicesLocks;

// The terrain behind the handle: 10007, 10008, 10023 not of the document, 10021 not a terrain.
C3dHeightField* TerrainServicesTerrain(PluginDoc doc, PluginObject handle, int32_t& code)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document) {
        code = kPlugErrNoDocument;
        return nullptr;
    }
    C3dObject* object = PlugInTarget(*document, handle, FourCC("3dob"), 0, code);
    if (!object)
        return nullptr;
    auto* terrain = dynamic_cast<C3dHeightField*>(object);
    // The class alone is not enough: an object that casts but carries neither type code is refused
    // as well.
    if (!terrain || (object->TypeCode() != FourCC("hfld") && object->TypeCode() != FourCC("symh"))) {
        code = kPlugErrWrongType;
        return nullptr;
    }
    return terrain;
}

// Widened before multiplying: a side of 4096 gives 16,777,216 samples, or 33,554,432 bytes. A
// negative side would turn into a huge size, so callers refuse sides of 0 or less first.
size_t TerrainServicesSamples(const C3dHeightField* terrain)
{
    const size_t side = size_t(terrain->GridSide());
    return side * side;
}

// A terrain with no grid is no error here: its side is reported as it stands.
int32_t HostGetHeightFieldSize(PluginDoc doc, PluginObject handle, int32_t* side)
{
    int32_t code = kPlugOk;
    C3dHeightField* terrain = TerrainServicesTerrain(doc, handle, code);
    if (!terrain)
        return code;
    if (!side)
        return kPlugErrNullArg;
    *side = terrain->GridSide();
    return kPlugOk;
}

int32_t HostSetHeightFieldSize(PluginDoc doc, PluginObject handle, int32_t side, uint8_t resample)
{
    int32_t code = kPlugOk;
    C3dHeightField* terrain = TerrainServicesTerrain(doc, handle, code);
    if (!terrain)
        return code;
    // A power of two shares no bit with the number below it: 512 & 511 is 0 and passes, 513 & 512
    // is 512 and is refused.
    if (side < 16 || side > 4096 || (side & (side - 1)) != 0)
        return kPlugErrBadSize;
    // Only the value 1 resamples. Any other value, or a terrain with no grid to resample, takes
    // the plain resize below.
    if (resample == 1 && terrain->GridSide() > 0) {
        if (terrain->ResampleToSide(side) != kNoErr)
            return kPlugErrMemory;
        return kPlugOk;
    }
    // Read before SetGridSide changes it, because RescaleForGridSide needs the former side
    // afterwards.
    const int32_t oldSide = terrain->GridSide();
    if (terrain->SetGridSide(side) != kNoErr)
        return kPlugErrMemory;
    terrain->UpdateBounds();
    terrain->RescaleForGridSide(oldSide);
    return kPlugOk;
}

int32_t HostGetElevations(PluginDoc doc, PluginObject handle, uint16_t** buffer)
{
    int32_t code = kPlugOk;
    C3dHeightField* terrain = TerrainServicesTerrain(doc, handle, code);
    if (!terrain)
        return code;
    // The plug-in supplies the memory: *buffer must already have room for side * side samples, and
    // the pointer itself is not changed.
    if (!buffer || !*buffer)
        return kPlugErrNullArg;
    if (terrain->GridSide() <= 0)
        return kPlugErrWrongType;
    C3dHeightField::CMemHolder holder(false, terrain);
    if (!holder.IsHeld() || !terrain->Grid())
        return kPlugErrMemory;
    std::memcpy(*buffer, terrain->Grid(), TerrainServicesSamples(terrain) * sizeof(uint16_t));
    return kPlugOk;
}

int32_t HostSetElevations(PluginDoc doc, PluginObject handle, const uint16_t* values)
{
    int32_t code = kPlugOk;
    C3dHeightField* terrain = TerrainServicesTerrain(doc, handle, code);
    if (!terrain)
        return code;
    if (!values)
        return kPlugErrNullArg;
    if (terrain->GridSide() <= 0)
        return kPlugErrWrongType;
    C3dHeightField::CMemHolder holder(true, terrain);
    if (!holder.IsHeld() || !terrain->Grid())
        return kPlugErrMemory;
    std::memcpy(terrain->Grid(), values, TerrainServicesSamples(terrain) * sizeof(uint16_t));
    // The accelerators are built from the elevations, so new samples need new ones. The range is 0
    // to 1, widened by 0.00001 at both ends. If the build fails, the new samples are already in
    // the grid.
    if (terrain->BuildRayAccelerators(1, kTerrainServicesFloor, kTerrainServicesCeiling) != kNoErr)
        return kPlugErrFailed;
    return kPlugOk;
}

int32_t HostGetElevation(PluginDoc doc, PluginObject handle, int32_t x, int32_t y, uint16_t* value)
{
    int32_t code = kPlugOk;
    C3dHeightField* terrain = TerrainServicesTerrain(doc, handle, code);
    if (!terrain)
        return code;
    if (!value)
        return kPlugErrNullArg;
    const int32_t side = terrain->GridSide();
    if (side <= 0)
        return kPlugErrWrongType;
    C3dHeightField::CMemHolder holder(false, terrain);
    if (!holder.IsHeld() || !terrain->Grid())
        return kPlugErrMemory;
    // Taken as unsigned 16-bit numbers: -1 is 65535, the last column.
    const int32_t column = std::min<int32_t>(uint16_t(x), side - 1);
    // Rows lie one after another: with a side of 512, x 3 and y 2 read sample 2 * 512 + 3 = 1027.
    // An x of 600 is clamped to 511, while 65536 wraps to 0.
    const int32_t row = std::min<int32_t>(uint16_t(y), side - 1);
    *value = terrain->Grid()[size_t(row) * size_t(side) + size_t(column)];
    return kPlugOk;
}

int32_t HostIsHeightField(PluginDoc doc, PluginObject handle)
{
    int32_t code = kPlugOk;
    // The answer is a result code, not a truth value: kPlugOk means yes.
    return TerrainServicesTerrain(doc, handle, code) ? kPlugOk : code;
}

int32_t HostLockElevations(PluginDoc doc, PluginObject handle, uint16_t** out)
{
    int32_t code = kPlugOk;
    C3dHeightField* terrain = TerrainServicesTerrain(doc, handle, code);
    if (!terrain)
        return code;
    if (!out)
        return kPlugErrNullArg;
    *out = nullptr;
    CSpoolMem* block = terrain->gridMemory.Block();
    if (!block || !block->Hold())
        return kPlugErrMemory;
    // Done once the hold stands and before Grid() is read, so the pointer handed out belongs to
    // the held block.
    terrain->RefreshGridPointers();
    // The first lock creates the entry at 0 and raises it to 1; locks nest, and each needs its own
    // unlock.
    ++gTerrainServicesLocks[terrain];
    *out = terrain->Grid();
    return kPlugOk;
}

int32_t HostUnlockElevations(PluginDoc doc, PluginObject handle)
{
    int32_t code = kPlugOk;
    C3dHeightField* terrain = TerrainServicesTerrain(doc, handle, code);
    if (!terrain)
        return code;
    CSpoolMem* block = terrain->gridMemory.Block();
    const auto lock = gTerrainServicesLocks.find(terrain);
    // Tested before any count changes, so a refused unlock leaves every hold as it was.
    if (!block || block->HoldCount() == 0 || lock == gTerrainServicesLocks.end())
        return kPlugErrWrongType;
    // After two locks, the second unlock erases the entry and a third is refused.
    if (--lock->second == 0)
        gTerrainServicesLocks.erase(lock);
    block->Release(true, false);
    // Other holds may still rely on the grid pointers, so they go only with the last one.
    if (block->HoldCount() == 0)
        terrain->DropGridPointers();
    return kPlugOk;
}

// For elevations written through the pointer from HostLockElevations, which pass by
// HostSetElevations: bounds and ray accelerators are brought up to date here.
int32_t HostUpdateHeightField(PluginDoc doc, PluginObject handle)
{
    int32_t code = kPlugOk;
    C3dHeightField* terrain = TerrainServicesTerrain(doc, handle, code);
    if (!terrain)
        return code;
    terrain->UpdateBounds();
    C3dHeightField::CMemHolder holder(false, terrain);
    if (!holder.IsHeld())
        return kPlugErrMemory;
    if (terrain->BuildRayAccelerators(1, kTerrainServicesFloor, kTerrainServicesCeiling) != kNoErr)
        return kPlugErrFailed;
    return kPlugOk;
}

} // namespace

// Sets only the terrain entries and leaves the rest of the table alone.
void FillTerrainServices(PluginHostTable& t)
{
    t.HostGetHeightFieldSize = HostGetHeightFieldSize;
    t.HostSetHeightFieldSize = HostSetHeightFieldSize;
    t.HostGetElevations = HostGetElevations;
    t.HostSetElevations = HostSetElevations;
    t.HostGetElevation = HostGetElevation;
    t.HostIsHeightField = HostIsHeightField;
    t.HostLockElevations = HostLockElevations;
    t.HostUnlockElevations = HostUnlockElevations;
    t.HostUpdateHeightField = HostUpdateHeightField;
}
