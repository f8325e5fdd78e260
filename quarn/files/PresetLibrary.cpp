/*
 * Reads and names the presets in a library, which is a resource file where a preset and its
 * description share an id under different resource types. OpenMaterialPresetFile opens a library
 * and lists its ids through ResourceIdsOfType. The searches by name build the same list, then
 * fetch each description with ReadPresetDescription, which decodes a fixed-size record. Indices
 * given and taken here are positions in that id list, not ids, so they hold just as long as the
 * library's table is unchanged.
 */
#include "quarn/files/PresetLibrary.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

struct SKindTypes {
    const char* preset;
    const char* preview;
    const char* description;
};

// The row number is the kind that callers pass. Kind checks against 3, so a new row needs that
// bound raised too.
constexpr SKindTypes kPresetLibraryKinds[] = {
    {"C3dBaseMaterial", "matprevcimage", "CPresetDescr"},
    {"C3dRootObjList", "objprevcimage", "objpresetdesc"},
    {"C3dTexture", "txtprevcimage", "txtpresetdesc"},
};

const SKindTypes* Kind(int32_t kind)
{
    return kind >= 0 && kind < 3 ? &kPresetLibraryKinds[kind] : nullptr;
}

// A bound on the draws: ids are 32 bits wide and a library holds few presets, so only an
// environment that answers every lookup with a failure comes near it.
constexpr int kMaxIdDraws = 1000;

// Null gives an empty string. strnlen reads no further than the limit, so the text needs no
// terminator within it.
std::string Cut(const char* text, uint32_t chars)
{
    return text ? std::string(text, strnlen(text, chars)) : std::string();
}

} // namespace

const char* PresetResourceType(int32_t kind)
{
    const SKindTypes* k = Kind(kind);
    return k ? k->preset : nullptr;
}

const char* PresetPreviewType(int32_t kind)
{
    const SKindTypes* k = Kind(kind);
    return k ? k->preview : nullptr;
}

const char* PresetDescriptionType(int32_t kind)
{
    const SKindTypes* k = Kind(kind);
    return k ? k->description : nullptr;
}

// The cut keeps the name within the field that Encode copies it to.
void CPresetDescription::SetName(const char* name)
{
    name_ = Cut(name, kPresetNameChars);
}

void CPresetDescription::SetText(const char* text)
{
    text_ = Cut(text, kPresetTextChars);
}

// Compares with the one name handed in, for instance from ReservedMaterialPresetName: "Terranean"
// becomes "Terranean 01". Null leaves the name alone.
void CPresetDescription::MakeUniqueName(const char* reserved)
{
    if (reserved && name_ == reserved)
        SetName((name_ + " 01").c_str());
}

// The name starts at byte 0 and the text at kPresetNameChars + 1. Both copies rely on the setters
// and Decode having limited the lengths.
void CPresetDescription::Encode(uint8_t (&out)[kPresetDescriptionSize]) const
{
    // Zeroing first supplies the name's terminator and leaves no stray memory in the unused bytes.
    std::memset(out, 0, sizeof out);
    std::memcpy(out, name_.data(), name_.size());
    std::memcpy(out + kPresetNameChars + 1, text_.data(), text_.size());
}

bool CPresetDescription::Decode(const uint8_t* data, uint32_t size)
{
    // Only the exact record size is accepted, and a refused record leaves the present name and
    // text unchanged.
    if (!data || size != kPresetDescriptionSize)
        return false;
    const char* bytes = reinterpret_cast<const char*>(data);
    name_.assign(bytes, strnlen(bytes, kPresetNameChars));
    text_.assign(bytes + kPresetNameChars + 1, strnlen(bytes + kPresetNameChars + 1, kPresetTextChars));
    return true;
}

// Draws random ids until one is non-zero and unused among the object presets. id is written only
// on success.
int32_t NewObjectPresetId(int32_t& id, CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    for (int draw = 0; draw < kMaxIdDraws; ++draw) {
        const int32_t candidate = CRandom::int32_(CRandom::gs);
        if (candidate == 0)
            continue;
        // A lookup that fails answers that the id is in use.
        if (env->IsInEntry(CResRef(PresetResourceType(kObjectPresets), candidate)))
            continue;
        id = candidate;
        return kNoErr;
    }
    return FulcrumError_(env->ResResult());
}

// Lists the ids in table order, the order that FindPresetByName and ComparePresetName index.
int32_t ResourceIdsOfType(CResourceEnv* env, const char* presetType, std::vector<int32_t>& ids)
{
    ids.clear();
    if (!env || !presetType)
        return kErrInvalidParameter;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    // Clears a result left by an earlier call, so the code read after a failed lookup belongs to
    // this one.
    env->SetResResult(kNoErr);
    if (!env->GetResTypeTable(presetType, table, linkIds) || !table) {
        const int32_t err = env->ResResult();
        // A library without resources of this type is not an error: the caller gets kNoErr and an
        // empty list.
        return err == kErrNotFound ? kNoErr : err;
    }
    // The table is held while its entries are read, and let go on every way out of the function.
    CHolder hold(table);
    if (!hold.IsHeld())
        return FulcrumError_(table->lastError());
    try {
        for (uint32_t i = 0; i < table->Used(); ++i)
            ids.push_back(table->GetEntry(i)->Identity());
    } catch (const std::bad_alloc&) {
        // A partly filled list would shift no index but hide presets, so it is dropped whole.
        ids.clear();
        return kErrOutOfMemory;
    }
    return kNoErr;
}

// A failed read returns the store's code, while bytes of the wrong size give kErrDamagedData. In
// both cases out stays as it was.
int32_t ReadPresetDescription(CResourceEnv* env, CSpoolSys* scratch, const char* type, int32_t id,
                              CPresetDescription& out)
{
    if (!env || !scratch || !type)
        return kErrInvalidParameter;
    CResourceEntityStore store(env, scratch);
    std::vector<uint8_t> bytes;
    if (int32_t err = store.ReadResEntry(CResRef(type, id), bytes))
        return err;
    return out.Decode(bytes.data(), uint32_t(bytes.size())) ? kNoErr : kErrDamagedData;
}

namespace {
// The same text as the material row's description type above; the two must change together.
constexpr const char* kPresetLibraryDescriptionType = "CPresetDescr";
} // namespace

// Returns the first exact, case-sensitive match as a list position. Descriptions that cannot be
// read are passed over, and a failure to list the ids gives -1, just like no match.
int32_t FindPresetByName(CResourceEnv* env, CSpoolSys* scratch, const char* presetType, const char* name)
{
    std::vector<int32_t> ids;
    if (!name || ResourceIdsOfType(env, presetType, ids) != kNoErr)
        return -1;
    for (size_t i = 0; i < ids.size(); ++i) {
        CPresetDescription d;
        if (ReadPresetDescription(env, scratch, kPresetLibraryDescriptionType, ids[i], d) == kNoErr && d.Name() == name)
            return int32_t(i);
    }
    return -1;
}

int32_t ComparePresetName(int32_t index, CResourceEnv* env, CSpoolSys* scratch, const char* presetType,
                          const char* name)
{
    // Kept apart from -1, which is a real answer: the stored name sorts before the given one.
    constexpr int32_t kNoComparison = -2;
    std::vector<int32_t> ids;
    if (!name || ResourceIdsOfType(env, presetType, ids) != kNoErr || index < 0 || size_t(index) >= ids.size())
        return kNoComparison;
    CPresetDescription d;
    if (ReadPresetDescription(env, scratch, kPresetLibraryDescriptionType, ids[size_t(index)], d) != kNoErr)
        return kNoComparison;
    const int32_t order = std::strcmp(d.Name().c_str(), name);
    // strcmp promises only a sign, so the result is reduced to -1, 0 or 1; a stored "Alpha"
    // against "Beta" gives -1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The numbers are positions in the preset file list that ReservedMaterialPresetName receives. The
// strings are literals, so callers must not free them.
const char* MaterialPresetName(int32_t entry)
{
    switch (entry) {
    case 44:
        return "Mile High Boulder";
    case 50:
        return "Terranean";
    case 55:
        return "Tropical Delight";
    default:
        return nullptr;
    }
}

const char* ReservedMaterialPresetName(const std::string& libraryPath, const std::vector<std::string>& presetFiles)
{
    if (libraryPath.empty())
        return nullptr;
    // Paths are compared without regard to case, and entries beyond the list are skipped: a list
    // of 51 files is tested at 50 and 44 but not at 55.
    for (int32_t entry : {50, 44, 55})
        if (size_t(entry) < presetFiles.size() && strcasecmp(presetFiles[size_t(entry)].c_str(), libraryPath.c_str()) == 0)
            return MaterialPresetName(entry);
    return nullptr;
}

int32_t OpenMaterialPresetFile(const char* path, std::unique_ptr<CResourceEnv>& env, std::vector<int32_t>& ids)
{
    ids.clear();
    // The previous library is dropped before anything can fail, so even a null path leaves env
    // empty.
    env.reset();
    if (!path)
        return kErrInvalidParameter;
    env.reset(new (std::nothrow) CResourceEnv(CFileSp(path), CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), CResourceEnv::DefType(), nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true));
    if (!env)
        return kErrOutOfMemory;
    if (!env->IsValid()) {
        int32_t err = FulcrumError_(env->ResResult());
        // An invalid environment is not handed out; its code is fetched first because the reset
        // destroys it.
        env.reset();
        return err ? err : kErrFailedCreation;
    }
    if (int32_t err = ResourceIdsOfType(env.get(), PresetResourceType(kMaterialPresets), ids))
        return err;
    // An empty library is reported as kErrNotFound, yet env still holds the opened file, as it
    // does when listing the ids fails. Callers must go by the code and not by whether env is set.
    return ids.empty() ? int32_t(kErrNotFound) : int32_t(kNoErr);
}

int32_t ImportImageResource(CImage*& image, const CImCreation& creation, const CImParms& parms)
{
    return SubscribePrivate<CImage>(image, creation, parms);
}
