/*
 * Goes through the type table of a resource file and hands over or loads each entry found there.
 * WalkResourcesOfType binds one reused block to each resource in turn and lets the walker's Visit
 * decide whether to go on, while LoadResourceEntries has entities made by a creator and loads them
 * through a store over the same environment. Both hold the type table while they index it, and
 * both take a missing type for success. The material functions and the named image list share no
 * state with these walks.
 */
#include "quarn/scene/ResourceWalk.h"

#include <cstring>
#include <new>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Subscriber.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/3dBase.h"
#include "quarn/scene/ResourceEntityStore.h"

// The position in this table is the typeIndex that Visit receives, so reordering the names changes
// what walkers are told.
const char* const kEntityResourceTypes[kEntityResourceTypeCount] = {
    "C3dCube",         "C3dSphere",   "C3dPlane",    "C3dSlab",      "C3dHeightField", "C3dCone",
    "C3dTorusType",    "C3dTriMeshType2", "C3dPyramid", "C3dCylinder", "C3dCircle",      "C3dSquare",
    "C3dBaseMaterial", "C3dTexture",  "CPictTexture", "C3dCImage",   "C3dBaseSky",     "C3dSunLight",
    "C3dSphereLight",  "C3dConeLight", "C3dCylLight", "C3dCubeLight", "C3dPyrLightType", "C3dBaseCamera",
    "C3dGroupType",    "txtprevcimage"};

namespace {

// Used where a step has already failed: a source that reports 0 must not turn that failure into
// success.
int32_t ResourceWalkOrGeneric(int32_t code)
{
    return code ? code : kErrGeneric;
}

} // namespace

int32_t WalkResourcesOfType(CResourceWalker& walker, int32_t typeIndex)
{
    if (typeIndex < 0 || typeIndex >= kEntityResourceTypeCount)
        return kErrInvalidParameter;
    CResourceEnv* file = walker.File();
    if (!file)
        return kErrInvalidParameter;
    const char* type = kEntityResourceTypes[typeIndex];

    CSubscriber block{CSuCreation(file, 0)};
    if (!block.IsValid())
        return ResourceWalkOrGeneric(block.lastError());

    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!file->GetResTypeTable(type, table, linkIds) || !table)
        return kNoErr; // the file has no resource of this type
    CHolder tableHold(table);
    if (!tableHold.IsValid())
        return ResourceWalkOrGeneric(table->lastError());

    // The block is bound to one resource at a time and freed again before the next, so Visit must
    // not keep the block's contents beyond its call.
    for (uint32_t i = 0; i < table->Used(); ++i) {
        const int32_t id = table->GetEntry(i)->Identity();
        CResRef ref(type, id);
        ref.SetEntryIndex(-1);
        CSuParms parms(true, ref);
        if (!block.Subscribe(parms))
            return ResourceWalkOrGeneric(file->ResResult());
        int32_t answer = kNoErr;
        {
            // The inner scope ends the hold before the block is unsubscribed. The answer is kept
            // in a variable so that the block is released on a failed visit too, before the walk
            // stops.
            CHolder blockHold(&block);
            if (!blockHold.IsValid())
                answer = ResourceWalkOrGeneric(block.lastError());
            else
                answer = walker.Visit(block, typeIndex, id, nullptr);
        }
        block.Unsubscribe();
        if (answer)
            return answer;
    }
    if (block.DoesSubscribe())
        block.Unsubscribe();
    return kNoErr;
}

// The fields cover the 224 bytes without a gap, and each must be swapped at its own width.
// Swapping twice restores the record, so it must be called exactly once on a record in the other
// byte order.
void SwapOldMaterialRecord(uint8_t* record)
{
    // Fields are read and written through copies: the double at 4 is not aligned.
    auto word = [record](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, record + at, 4);
        v = ByteFlip_(v);
        std::memcpy(record + at, &v, 4);
    };
    auto dbl = [record](uint32_t at) {
        uint64_t v;
        std::memcpy(&v, record + at, 8);
        v = __builtin_bswap64(v);
        std::memcpy(record + at, &v, 8);
    };
    word(0);
    dbl(4);
    // Six words fill 12 to 35, eight doubles 36 to 99 and twelve words 100 to 147.
    for (uint32_t at = 12; at <= 32; at += 4)
        word(at);
    for (uint32_t at = 36; at <= 92; at += 8)
        dbl(at);
    for (uint32_t at = 100; at <= 144; at += 4)
        word(at);
    // Three groups of 20 bytes, at 148, 168 and 188, each a double followed by three words; the
    // last ends at 208, where the two closing doubles begin.
    for (uint32_t group = 148; group < 208; group += 20) {
        dbl(group);
        word(group + 8);
        word(group + 12);
        word(group + 16);
    }
    dbl(208);
    dbl(216);
}

// A value of 0.25 becomes 0.4. The formula gives exactly 0.5 at 0.5, so there is no jump where the
// unchanged values begin.
double UpgradeOldMaterialValue(double value)
{
    if (value != 0.0 && value < 0.5)
        return value * 0.4 + 0.3;
    return value;
}

// Defaulted here and not in the header, where CImNavigator is only declared: destroying the
// unique_ptr needs the complete type.
SNamedImage::SNamedImage() = default;
SNamedImage::~SNamedImage() = default;
SNamedImage::SNamedImage(SNamedImage&&) noexcept = default;
SNamedImage& SNamedImage::operator=(SNamedImage&&) noexcept = default;

bool AddNamedImage(CNamedImageList& list, CImage* image, const char* name)
{
    if (!image)
        return false;
    try {
        // Until it is moved into the list, the local entry owns the navigator, so a failed check
        // or a failed growth releases it and leaves the list as it was.
        SNamedImage entry;
        entry.navigator.reset(new CImNavigator(image));
        if (!entry.navigator->IsValid())
            return false;
        if (name) {
            // strncpy writes no terminator when the name fills the space, so the last byte is set
            // by hand. A null name leaves the entry's name empty.
            std::strncpy(entry.name, name, SNamedImage::kNameSize - 1);
            entry.name[SNamedImage::kNameSize - 1] = 0;
        }
        list.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t LoadResourceEntries(C3dBaseSys::CCreator creator, C3dBaseSys* database, CResourceEnv* environment,
                            const char* typeName)
{
    if (!environment || !typeName || !creator)
        return kErrInvalidParameter;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!environment->GetResTypeTable(typeName, table, linkIds) || !table)
        return kNoErr;
    CProgress progress(table->Used(), "", 0);
    CHolder tableHold(table);
    if (!tableHold.IsValid())
        return FulcrumError_(ResourceWalkOrGeneric(table->lastError()));
    // Never bound to a resource; it only shows, before any entity is made, that blocks of this
    // file can be created.
    CSubscriber probe{CSuCreation(environment, 0)};
    if (!probe.IsValid())
        return kErrFailedCreation;
    // The environment serves as the scratch spool system as well.
    CResourceEntityStore store(environment, environment);
    for (uint32_t i = 0; i < table->Used(); ++i) {
        const int32_t id = table->GetEntry(i)->Identity();
        C3dBase* entity = creator();
        if (!entity || !entity->IsValid()) {
            if (entity)
                DisposeObject(entity);
            return kErrOutOfMemory;
        }
        // The entity joins the database only after it has loaded completely. Until then this
        // function has to dispose of it on an error.
        int32_t err = entity->Load(store, id);
        if (!err)
            err = AddToBaseSystem(database, entity);
        if (err) {
            DisposeObject(entity);
            return err;
        }
        progress.Advance(nullptr, 1);
    }
    return kNoErr;
}
